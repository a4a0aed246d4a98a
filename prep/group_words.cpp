#include "group_words.hpp"

#include "words/words.hpp"

#include <algorithm>

namespace kestrom::prep {

std::string group_words(const std::string &name, bool unnamed_shell, bool from_file) {
    if (unnamed_shell)
        return "shell " + name + " of " + (from_file ? std::string("the unnamed solid") : "an unnamed group");
    return name.empty() ? std::string("an unnamed group") : "\"" + name + "\"";
}

surface_groups_of::surface_groups_of(const model &m) : bodies_(m.bodies), from_file_(!m.source.empty()) {
    if (bodies_.empty()) return;
    // A closed group is the physical volume of its region; a metal group
    // is the physical surface of its name.
    std::map<int32_t, int32_t> by_region;
    std::map<std::string, int32_t> by_name;
    for (std::size_t b = 0; b < bodies_.size(); ++b) {
        if (bodies_[b].region > 0) by_region.emplace(bodies_[b].region, static_cast<int32_t>(b));
        by_name.emplace(bodies_[b].name, static_cast<int32_t>(b));
    }
    std::map<int32_t, int32_t> metal_group;  // physical surface tag -> body
    for (const physical_group &g : m.physical_groups) {
        const auto it = by_name.find(g.name);
        if (g.dim == 2 && it != by_name.end()) metal_group[g.tag] = it->second;
    }
    for (const volume_entity &v : m.volumes)
        for (int32_t region : v.physical_tags) {
            const auto it = by_region.find(region);
            if (it == by_region.end()) continue;
            for (int32_t s : v.surfaces) of_surface_[s].push_back(it->second);
        }
    for (const surface_entity &s : m.surfaces)
        for (int32_t tag : s.physical_tags) {
            const auto it = metal_group.find(tag);
            if (it != metal_group.end()) of_surface_[s.tag].push_back(it->second);
        }
}

std::vector<int32_t> surface_groups_of::groups(const std::vector<int32_t> &surfaces) const {
    std::vector<int32_t> out;
    for (int32_t s : surfaces) {
        const auto it = of_surface_.find(s);
        if (it != of_surface_.end()) out.insert(out.end(), it->second.begin(), it->second.end());
    }
    std::sort(out.begin(), out.end());
    out.erase(std::unique(out.begin(), out.end()), out.end());
    return out;
}

std::string surface_groups_of::words(const std::vector<int32_t> &groups) const {
    std::vector<std::string> named;
    for (int32_t g : groups) {
        const surface_body &b = bodies_[static_cast<std::size_t>(g)];
        named.push_back(group_words(b.name, b.unnamed_shell, from_file_));
    }
    return named.empty() ? std::string("an unnamed group") : words::joined(named);
}

}  // namespace kestrom::prep
