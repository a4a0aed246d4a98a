// The look at an MSH 4 file's elements before Gmsh reads it: a node tag
// below 1 or past 2^63 - 1 is refused with the tag the file holds, and any
// other file, however damaged, is left to Gmsh's reader without a word.
#include "../msh_scan.hpp"

#include "kestrom/prep.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace {

const std::string text_head =
    "$MeshFormat\n4.1 0 8\n$EndMeshFormat\n$Nodes\n1 3 1 3\n2 1 0 3\n1\n2\n3\n"
    "0 0 -1\n1 0 -1\n0 -1 0\n$EndNodes\n";

// A binary 4.1 file's MeshFormat and an $Elements section of one block of
// triangles, each given as its tag and three node tags.
std::string binary_msh(const std::vector<std::vector<uint64_t>> &triangles, int type = 2) {
    std::string s = "$MeshFormat\n4.1 1 8\n";
    const int one = 1;
    s.append(reinterpret_cast<const char *>(&one), 4);
    s += "\n$EndMeshFormat\n$Elements\n";
    auto put = [&s](const auto &v) { s.append(reinterpret_cast<const char *>(&v), sizeof v); };
    put(uint64_t{1});
    put(static_cast<uint64_t>(triangles.size()));
    put(uint64_t{1});
    put(static_cast<uint64_t>(triangles.size()));
    put(int32_t{2});
    put(int32_t{1});
    put(int32_t{type});
    put(static_cast<uint64_t>(triangles.size()));
    for (const auto &t : triangles)
        for (uint64_t v : t) put(v);
    return s + "\n$EndElements\n";
}

std::string refusal(const std::string &bytes) {
    try {
        kestrom::prep::refuse_bad_element_nodes(bytes.data(), bytes.size(), "m.msh");
    } catch (const kestrom::prep::model_error &e) {
        return e.what();
    }
    return "";
}

TEST(msh_scan, tags_below_one_or_past_int64_are_refused_with_the_files_own_tag) {
    const uint64_t minus_three = ~uint64_t{0} - 2;
    const struct {
        const char *what;
        std::string bytes;
        std::string words;  // "" for a file left to Gmsh
    } cases[] = {
        {"text, a tag of -3", text_head + "$Elements\n1 2 1 2\n2 1 2 1\n7 1 -3 3\n8 1 2 3\n$EndElements\n",
         "m.msh: element 7 names node -3, and node tags are whole numbers from 1"},
        {"text, CR LF lines", text_head + "$Elements\r\n1 1 1 1\r\n2 1 2 1\r\n9 -1 2 3\r\n$EndElements\r\n",
         "element 9 names node -1,"},
        {"text, negative coordinates only",
         text_head + "$Elements\n1 1 1 1\n2 1 2 1\n1 1 2 3\n$EndElements\n", ""},
        {"text, a '-' after the section",
         text_head + "$Elements\n1 1 1 1\n2 1 2 1\n1 1 2 3\n$EndElements\n-1\n", ""},
        {"binary, 2^64 - 3", binary_msh({{1, 1, 2, 3}, {5, 2, minus_three, 3}}), "element 5 names node -3,"},
        {"binary, a tag of 0", binary_msh({{4, 0, 2, 3}}), "element 4 names node 0,"},
        {"binary, good tags", binary_msh({{1, 1, 2, 3}, {2, 2, 3, 4}}), ""},
        {"binary, a type it does not know", binary_msh({{1, 1, 2, 3}}, 99), ""},
        {"binary, cut short", binary_msh({{1, 1, 2, 3}, {5, 2, minus_three, 3}}).substr(0, 110), ""},
        {"binary 4.0, left to Gmsh", "$MeshFormat\n4 1 8\n$EndMeshFormat\n$Elements\n-", ""},
        {"version 2", "$MeshFormat\n2.2 0 8\n$EndMeshFormat\n$Elements\n1\n1 2 2 1 1 -3 2 3\n$EndElements\n",
         ""},
        {"no format line", "$Elements\n1 1 1 1\n2 1 2 1\n1 -1 2 3\n$EndElements\n", ""},
        {"empty", "", ""},
    };
    for (const auto &c : cases) {
        const std::string error = refusal(c.bytes);
        if (c.words.empty()) EXPECT_EQ(error, "") << c.what;
        else EXPECT_NE(error.find(c.words), std::string::npos) << c.what << ": " << error;
    }
}

}  // namespace
