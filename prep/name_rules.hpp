// What the model's physical names leave undone: a metal name the caller
// gave that the model lacks is refused, and names that the face rules pass
// over are told when they can reveal a mistake, so that a name meant to
// make faces metal never turns them into interfaces unsaid.
#pragma once

#include "kestrom/prep.hpp"

#include <string>
#include <vector>

namespace kestrom::prep {

// Throws option_error for the first of opts.metal_names that no physical
// surface of groups has (compared case-insensitively, as the face rules
// compare names): its words name the model's physical surfaces, and say
// so when the name is a physical volume's. For a model built from a
// surface mesh (bodies not empty) they name the mesh's groups instead.
void check_metal_names(const std::vector<physical_group> &groups, const options &opts,
                       const std::vector<surface_body> &bodies = {});

// One note per physical-surface name the rules do not know (its surfaces
// stay interfaces) when it can reveal a mistake: the model has no metal
// face and no metal-filled volume (any_metal false), or the name is close
// to a metal name (holding "metal", or two letters off "metal",
// "metal_quiet", "pec" or one of opts.metal_names; one letter for a name
// of four letters or fewer). One note for the surfaces that
// are in a metal group and in "metal_quiet" too (they are quiet metal
// faces).
std::vector<message> name_notes(const std::vector<physical_group> &groups,
                                    const std::vector<surface_entity> &surfaces, const options &opts,
                                    const std::vector<std::string> &unknown_names, bool any_metal);

}  // namespace kestrom::prep
