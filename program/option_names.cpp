#include "option_names.hpp"

namespace kestrom::program {

std::string flag_words(prep::option key, const std::string &value) {
    static const char *const flags[] = {"--metal",         "--inactive", "--mesh-size",
                                        "--threads",       "--merge-tolerance", "--timeout",
                                        "--max-triangles", "--trust-geo",       "--unit"};
    static_assert(std::size(flags) == std::size(prep::all_options));
    const std::string flag = flags[static_cast<int>(key)];
    return value.empty() ? flag : flag + " " + value;
}

std::string in_program_terms(const prep::message &words) { return words.text(flag_words); }

nlohmann::ordered_json keyed_json(const prep::message &words) {
    nlohmann::ordered_json pieces = nlohmann::ordered_json::array();
    for (const prep::message::part &p : words.parts()) {
        if (!p.names_option) pieces.push_back(p.words);
        else pieces.push_back({{"option", prep::field_name(p.key)}, {"value", p.words}});
    }
    return pieces;
}

}  // namespace kestrom::program
