#include "../name_rules.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using kestrom::prep::name_notes;
using kestrom::prep::options;
using kestrom::prep::physical_group;
using kestrom::prep::surface_entity;

// A model of a glass block (volume group 1) whose faces are in groups
// named PEC (20), Metal (21), metal_quiet (22), copper (23), walls (24)
// and Metl (25): surface 1 in PEC, 2 in Metal and metal_quiet, 3 in Metal
// only, 4 and 5 in copper and metal_quiet, 6 in walls, 7 in Metl.
const std::vector<physical_group> groups{{3, 1, "glass"},        {2, 20, "PEC"},    {2, 21, "Metal"},
                                         {2, 22, "metal_quiet"}, {2, 23, "copper"}, {2, 24, "walls"},
                                         {2, 25, "Metl"}};
const std::vector<surface_entity> surfaces{{1, {20}},     {2, {21, 22}}, {3, {21}}, {4, {23, 22}},
                                           {5, {22, 23}}, {6, {24}},     {7, {25}}};

TEST(names, a_name_passed_over_is_told_only_where_it_can_reveal_a_mistake) {
    struct case_ {
        std::vector<std::string> metal_names;
        std::vector<std::string> unknown;  // as the preparation reports them
        bool any_metal;
        std::vector<std::string> words;  // what each note says, one per note
    };
    const std::vector<case_> cases{
        // With metal in the model, "walls" is an interface group named as
        // such; "copper" is not a slip either; "PEC" and "Metl" look meant.
        {{},
         {"PEC", "copper", "walls", "Metl"},
         true,
         {"physical surface \"PEC\" is not a metal name, so its faces stay interfaces",
          "physical surface \"Metl\" is not a metal name",
          "surface 2 is in a metal group and in \"metal_quiet\" too: it is a quiet metal face"}},
        // Without any metal every name passed over may be the mistake.
        {{},
         {"copper", "walls"},
         false,
         {"physical surface \"copper\" is not a metal name", "physical surface \"walls\" is not",
          "surface 2 is"}},
        // With copper a metal name, surfaces 4 and 5 are loud and quiet
        // too, and "coppr" is a slip of it.
        {{"COPPER"},
         {"coppr", "walls"},
         true,
         {"physical surface \"coppr\"", "surfaces 2, 4, 5 are in a metal group"}},
        {{}, {"Metal_1", "pcb", "gnd"}, true, {"physical surface \"Metal_1\"", "surface 2 is"}},
    };
    for (const case_ &c : cases) {
        options opts;
        opts.metal_names = c.metal_names;
        std::vector<std::string> notes;
        for (const kestrom::prep::message &note : name_notes(groups, surfaces, opts, c.unknown, c.any_metal))
            notes.push_back(note);
        ASSERT_EQ(notes.size(), c.words.size()) << testing::PrintToString(notes);
        for (std::size_t i = 0; i < notes.size(); ++i)
            EXPECT_NE(notes[i].find(c.words[i]), std::string::npos) << notes[i];
    }
    // "pec" names a metal-filled volume: a surface group so named is told so.
    EXPECT_NE(std::string(name_notes(groups, surfaces, {}, {"PEC"}, true)[0]).find("\"pec\" names a metal-filled volume"),
              std::string::npos);
    // A model whose names all do something gets no note.
    EXPECT_TRUE(name_notes({{2, 21, "metal"}}, {{3, {21}}}, {}, {}, true).empty());
}

TEST(names, a_metal_name_the_model_lacks_is_refused_with_the_names_it_has) {
    struct case_ {
        std::vector<std::string> metal_names;
        const char *words;  // "" when taken
    };
    const std::vector<case_> cases{
        {{"copper", "METAL"}, ""},
        {{"copper", "coper"},
         "metal name \"coper\" matches no physical surface of the model; the model's physical surfaces are "
         "\"PEC\", \"Metal\", \"metal_quiet\", \"copper\", \"walls\", \"Metl\""},
        {{"Glass"}, "metal name \"Glass\" is the name of a physical volume, not of a surface"},
    };
    for (const case_ &c : cases) {
        options opts;
        opts.metal_names = c.metal_names;
        try {
            kestrom::prep::check_metal_names(groups, opts);
            EXPECT_STREQ(c.words, "") << "taken";
        } catch (const kestrom::prep::option_error &e) {
            EXPECT_NE(std::string(e.what()).find(c.words), std::string::npos) << e.what();
            EXPECT_NE(*c.words, '\0') << e.what();
        }
    }
    options opts;
    opts.metal_names = {"ground"};
    try {
        kestrom::prep::check_metal_names({{3, 1, "glass"}}, opts);
        ADD_FAILURE() << "taken";
    } catch (const kestrom::prep::option_error &e) {
        EXPECT_NE(std::string(e.what()).find("the model has no named physical surface"), std::string::npos)
            << e.what();
    }
}

}  // namespace
