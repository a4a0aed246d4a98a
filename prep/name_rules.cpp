#include "name_rules.hpp"

#include "group_words.hpp"

#include <algorithm>
#include <cctype>
#include <map>
#include <utility>

namespace kestrom::prep {

namespace {

std::string lower(std::string s) {
    for (char &c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

std::string quoted(const std::string &s) { return "\"" + s + "\""; }

// The fewest letters put in, taken out or changed that turn a into b.
std::size_t edit_distance(const std::string &a, const std::string &b) {
    std::vector<std::size_t> row(b.size() + 1);
    for (std::size_t j = 0; j <= b.size(); ++j) row[j] = j;
    for (std::size_t i = 1; i <= a.size(); ++i) {
        std::size_t diagonal = row[0];
        row[0] = i;
        for (std::size_t j = 1; j <= b.size(); ++j) {
            const std::size_t above = row[j];
            row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] == b[j - 1] ? 0 : 1)});
            diagonal = above;
        }
    }
    return row[b.size()];
}

// A name that looks meant as metal: a typing slip away from a metal name.
bool near_metal_name(const std::string &key, const std::vector<std::string> &metal) {
    if (key.find("metal") != std::string::npos) return true;
    // Short names are a slip away from many others: one letter for them.
    const std::size_t slip = key.size() >= 5 ? 2 : 1;
    return std::any_of(metal.begin(), metal.end(),
                       [&](const std::string &m) { return edit_distance(key, m) <= slip; });
}

}  // namespace

void check_metal_names(const std::vector<physical_group> &groups, const options &opts,
                       const std::vector<surface_body> &bodies) {
    for (const std::string &n : opts.metal_names) {
        const std::string key = lower(n);
        auto named = [&](int32_t dim) {
            return std::any_of(groups.begin(), groups.end(),
                               [&](const physical_group &g) { return g.dim == dim && lower(g.name) == key; });
        };
        if (named(2)) continue;
        if (!bodies.empty()) {
            std::string names;
            for (std::size_t i = 0; i < bodies.size(); ++i)
                names += (i == 0                   ? ""
                          : i + 1 == bodies.size() ? " and "
                                                   : ", ") +
                         group_words(bodies[i].name, bodies[i].unnamed_shell, true);
            throw option_error("metal name " + quoted(n) +
                               " matches no group of the surface mesh, whose groups are " + names + "; give " +
                               message::named(option::metal_names) +
                               " the name of a solid (or \"PID n\" for a NASTRAN property, "
                               "or a shell's number for an unnamed solid)");
        }
        std::string has;
        for (const physical_group &g : groups)
            if (g.dim == 2 && !g.name.empty()) has += (has.empty() ? "" : ", ") + quoted(g.name);
        const std::string surfaces = has.empty() ? "the model has no named physical surface"
                                                 : "the model's physical surfaces are " + has;
        if (named(3))
            throw option_error("metal name " + quoted(n) + " is the name of a physical volume, not of a " +
                               "surface, and would make no face metal (a volume named \"pec\" or \"metal\" " +
                               "is metal-filled); " + surfaces);
        throw option_error("metal name " + quoted(n) + " matches no physical surface of the model; " +
                           surfaces);
    }
}

std::vector<message> name_notes(const std::vector<physical_group> &groups,
                                    const std::vector<surface_entity> &surfaces, const options &opts,
                                    const std::vector<std::string> &unknown_names, bool any_metal) {
    std::vector<std::string> metal{"metal"};
    for (const std::string &n : opts.metal_names) metal.push_back(lower(n));
    std::vector<std::string> near{"metal", "metal_quiet", "pec"};
    near.insert(near.end(), metal.begin() + 1, metal.end());

    std::vector<message> notes;
    for (const std::string &name : unknown_names) {
        const std::string key = lower(name);
        if (any_metal && !near_metal_name(key, near)) continue;
        notes.push_back("physical surface " + quoted(name) +
                        " is not a metal name, so its faces stay interfaces (metal faces: "
                        "\"metal\", \"metal_quiet\" or a " +
                        message::named(option::metal_names) + " name" +
                        (key == "pec" ? "; \"pec\" names a metal-filled volume)" : ")"));
    }

    std::map<int32_t, std::string> surface_names;
    for (const physical_group &g : groups)
        if (g.dim == 2) surface_names[g.tag] = lower(g.name);
    std::string both;
    for (const surface_entity &s : surfaces) {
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
                            ? "surface " + both +
                                  " is in a metal group and in \"metal_quiet\" too: "
                                  "it is a quiet metal face, never warned about"
                            : "surfaces " + both +
                                  " are in a metal group and in \"metal_quiet\" "
                                  "too: they are quiet metal faces, never warned about");
    return notes;
}

}  // namespace kestrom::prep
