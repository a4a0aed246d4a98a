// The wording of counts and lists shared by the preparation, the model
// check and the program.
#include "words/words.hpp"

#include <gtest/gtest.h>

#include <limits>

namespace {

using kestrom::words::joined;
using kestrom::words::thousands;

// The smallest int64_t has no positive counterpart in its type, so an implementation that simply
// negates the number overflows on the last case.
TEST(words, thousands_group_every_three_digits_with_the_sign_outside) {
    const struct {
        int64_t n;
        const char *words;
    } cases[] = {{0, "0"},
                 {999, "999"},
                 {1000, "1,000"},
                 {-1234567, "-1,234,567"},
                 {std::numeric_limits<int64_t>::max(), "9,223,372,036,854,775,807"},
                 {std::numeric_limits<int64_t>::min(), "-9,223,372,036,854,775,808"}};
    for (const auto &c : cases) EXPECT_EQ(thousands(c.n), c.words) << c.n;
}

// The second field caps how many numbers are written out. Three numbers with a cap of 3 are listed
// in full; a fourth turns the ending into "and 1 more".
TEST(words, lists_join_with_and_before_the_last_and_count_what_is_left_out) {
    const struct {
        std::vector<int32_t> numbers;
        std::size_t listed;
        const char *words;
    } cases[] = {{{}, 5, ""},
                 {{3}, 5, "3"},
                 {{3, 5}, 5, "3 and 5"},
                 {{3, 5, 7}, 5, "3, 5 and 7"},
                 {{3, 5, 7}, 3, "3, 5 and 7"},
                 {{3, 5, 7, 9}, 3, "3, 5, 7 and 1 more"},
                 {{3, 5, 7, 9, 11}, 1, "3 and 4 more"}};
    for (const auto &c : cases) EXPECT_EQ(joined(c.numbers, c.listed), c.words) << c.words;
    // Strings are joined without a cap, by the same rule of commas and a final "and".
    EXPECT_EQ(joined(std::vector<std::string>{"a.txt", "b.txt", "f0"}), "a.txt, b.txt and f0");
}

}  // namespace
