// What the model's physical names leave undone: notes for the user about
// names that the face rules pass over, so that a name meant to make faces
// metal never turns them into interfaces unsaid.
#pragma once

#include "kestrom/prep.hpp"

#include <string>
#include <vector>

namespace kestrom::program {

// One note per physical-surface name the rules do not know (its surfaces
// stay interfaces), per --metal name that no physical surface has (saying
// so when it is a volume's name), and one for the surfaces that are in a
// metal group and in "metal_quiet" too (they are quiet metal faces). Names
// are compared case-insensitively, as the face rules compare them.
std::vector<std::string> name_notes(const std::vector<prep::physical_group> &groups,
                                    const std::vector<prep::surface_entity> &surfaces,
                                    const prep::options &opts,
                                    const std::vector<std::string> &unknown_names);

}  // namespace kestrom::program
