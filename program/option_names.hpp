// The options as the program's command line names them, for every message
// the program shows or reports.
#pragma once

#include "kestrom/option_words.hpp"

#include <nlohmann/json.hpp>

#include <string>

namespace kestrom::program {

// The option's flag: "--mesh-size", and with a value "--mesh-size 0.11".
std::string flag_words(prep::option key, const std::string &value = "");

// The words with every option named by its flag.
std::string in_program_terms(const prep::message &words);

// The words as the --report file carries them, for a front end that names
// the options in its own terms: an array of pieces, each words (a string)
// or an option ({"option": its field_name(), "value": the value given, or
// "" for none}).
nlohmann::ordered_json keyed_json(const prep::message &words);

}  // namespace kestrom::program
