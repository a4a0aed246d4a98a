// How messages name the groups of a surface mesh (the solids of an STL
// file, the property ids of a NASTRAN file, the shells of an unnamed body)
// in place of the surface entities that the checks compare.
#pragma once

#include "kestrom/prep.hpp"

#include <map>
#include <string>
#include <vector>

namespace kestrom::prep {

// A group as a message names it: its name in quotes, or, for one shell of
// an unnamed body, "shell N of the unnamed solid" (of "an unnamed group"
// when the mesh came from no file).
std::string group_words(const std::string &name, bool unnamed_shell, bool from_file);

// The groups of a surface mesh that list each surface entity of the model
// built from it; empty for a Gmsh model.
class surface_groups_of {
public:
    explicit surface_groups_of(const model &m);

    bool empty() const { return bodies_.empty(); }
    // The groups (positions in the model's bodies, ascending) that list any
    // of surfaces.
    std::vector<int32_t> groups(const std::vector<int32_t> &surfaces) const;
    // "\"a\"", "\"a\" and \"b\"", "\"a\", \"b\" and \"c\"".
    std::string words(const std::vector<int32_t> &groups) const;

private:
    const std::vector<surface_body> &bodies_;
    bool from_file_;
    std::map<int32_t, std::vector<int32_t>> of_surface_;
};

}  // namespace kestrom::prep
