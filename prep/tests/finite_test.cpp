// A node that is not a point of space (NaN, infinity, or past 1e30, where
// the geometry's products overflow) is refused by its tag before any other
// check, which would otherwise skip it or give a wrong reason.
#include "prep_fixtures.hpp"

#include <gtest/gtest.h>

#include <limits>

using namespace prep_test;

TEST(finite_nodes, a_node_off_space_is_refused_first_by_its_tag) {
    const double nan = std::numeric_limits<double>::quiet_NaN(),
                 inf = std::numeric_limits<double>::infinity();
    struct node_case {
        std::array<double, 3> at;  // node 12's place
        const char *words;         // "" when taken
    };
    const node_case cases[] = {
        {{nan, 0, 0},
         "node 12 is at (nan, 0, 0), not a point of space: every coordinate must be a finite number"},
        {{0, -inf, 0}, "node 12 is at (0, -inf, 0), not a point of space"},
        {{0, 0, 1e308}, "node 12 is at (0, 0, 1e+308), past 1e30 in a coordinate"},
        {{0, 0, 1e30}, ""},
    };
    for (const node_case &c : cases) {
        SCOPED_TRACE(c.words);
        // Two sheets touching at an edge laid on the other, and meshed
        // apart: node 12 of the second sheet is the one off space.
        const prep::model m = hand_model({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0.5, 0, 0}, {0.5, 0, 1}, c.at},
                                         {{1, 2, 3}, {4, 5, 6}}, {1, 2, 3, 10, 11, 12}, {1, 2});
        const std::string error = error_of([&] { prep::prepare_model(m, {}, {}); });
        if (*c.words) EXPECT_EQ(error.find(c.words), 0u) << error;
        else EXPECT_EQ(error.find("node 12"), std::string::npos) << error;
    }
}
