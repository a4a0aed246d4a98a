#include "name_notes.hpp"

#include <algorithm>
#include <cctype>
#include <map>
#include <utility>

namespace kestrom::program {

namespace {

std::string lower(std::string s) {
    for (char &c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

std::string quoted(const std::string &s) { return "\"" + s + "\""; }

}  // namespace

std::vector<std::string> name_notes(const std::vector<prep::physical_group> &groups,
                                    const std::vector<prep::surface_entity> &surfaces,
                                    const prep::options &opts,
                                    const std::vector<std::string> &unknown_names) {
    std::vector<std::string> notes;
    for (const std::string &name : unknown_names) {
        notes.push_back("physical surface " + quoted(name) +
                        " is not a metal name, so its faces stay interfaces (metal faces: "
                        "\"metal\", \"metal_quiet\" or a --metal name" +
                        (lower(name) == "pec" ? "; \"pec\" names a metal-filled volume)" : ")"));
    }

    std::vector<std::string> metal{"metal"};
    for (const std::string &n : opts.metal_names) metal.push_back(lower(n));
    for (const std::string &n : opts.metal_names) {
        const std::string key = lower(n);
        auto named = [&](int32_t dim) {
            return std::any_of(groups.begin(), groups.end(), [&](const prep::physical_group &g) {
                return g.dim == dim && lower(g.name) == key;
            });
        };
        if (named(2)) continue;
        if (named(3))
            notes.push_back("--metal " + n + " is the name of a physical volume, not of a surface, "
                            "and makes no face metal (a volume named \"pec\" or \"metal\" is "
                            "metal-filled)");
        else
            notes.push_back("--metal " + n + " matches no physical surface of the model");
    }

    std::map<int32_t, std::string> surface_names;
    for (const prep::physical_group &g : groups)
        if (g.dim == 2) surface_names[g.tag] = lower(g.name);
    std::string both;
    for (const prep::surface_entity &s : surfaces) {
        bool quiet = false, loud = false;
        for (int32_t tag : s.physical_tags) {
            const std::string &key = surface_names[tag];
            quiet |= key == "metal_quiet";
            loud |= std::find(metal.begin(), metal.end(), key) != metal.end();
        }
        if (quiet && loud) both += (both.empty() ? "" : ", ") + std::to_string(s.tag);
    }
    if (!both.empty())
        notes.push_back(both.find(',') == std::string::npos
                            ? "surface " + both + " is in a metal group and in \"metal_quiet\" too: "
                              "it is a quiet metal face, never warned about"
                            : "surfaces " + both + " are in a metal group and in \"metal_quiet\" "
                              "too: they are quiet metal faces, never warned about");
    return notes;
}

}  // namespace kestrom::program
