// kestrom/option_words.hpp - words for the user in which options are keys.
//
// A note or a reason that names one of the caller's options (a metal name,
// the time limit, the mesh size the check advises) holds the option as a
// key, with the value it gives it, and each front end names the option in
// its own terms: the program's --mesh-size 0.11, Python's mesh_size=0.11,
// the field mesh_size of kestrom_prep_options in C and of options in C++.
// Header-only and free of all but the standard library, so that the model
// check names the options it advises by the same keys.
#pragma once

#include <iterator>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace kestrom::prep {

// The options that messages name. New keys are only ever added at the end.
enum class option {
    metal_names,
    inactive_regions,
    mesh_size,
    threads,
    merge_tolerance,
    timeout_seconds,
    max_triangles,
    trust_geo,
    unit,  // the model check's metres per model length unit
};

// Every key, in the order of the enumeration.
inline constexpr option all_options[] = {option::metal_names,     option::inactive_regions, option::mesh_size,
                                         option::threads,         option::merge_tolerance,  option::timeout_seconds,
                                         option::max_triangles,   option::trust_geo,        option::unit};

// The option's stable name, that of its field in options (kestrom/prep.hpp),
// in kestrom_prep_options where C has it, and of check's unit_m for unit;
// the key of the option in the program's --report file.
inline const char *field_name(option key) {
    static const char *const names[] = {"metal_names",     "inactive_regions", "mesh_size",
                                        "threads",         "merge_tolerance",  "timeout_seconds",
                                        "max_triangles",   "trust_geo",        "unit_m"};
    static_assert(std::size(names) == std::size(all_options));
    return names[static_cast<int>(key)];
}

// The key whose field_name() is name, if any.
inline std::optional<option> option_of_field(const std::string &name) {
    for (option key : all_options)
        if (name == field_name(key)) return key;
    return std::nullopt;
}

// The option in the terms of the fields of options and kestrom_prep_options:
// "mesh_size", and with a value "mesh_size = 0.11". A flag (trust_geo) is
// named alone: the words name it as set.
inline std::string field_words(option key, const std::string &value) {
    return value.empty() ? field_name(key) : std::string(field_name(key)) + " = " + value;
}

// Words in which options are keys: a sequence of pieces, each either words
// or an option with the value the words give it ("" for none). Built from
// plain words (implicitly) and named(), joined with +.
class message {
public:
    struct part {
        bool names_option;  // false: words holds the piece
        option key;         // when names_option
        std::string words;  // the words, or the value given to the option
    };

    message() = default;
    message(std::string words) { add_words(std::move(words)); }
    message(const char *words) : message(std::string(words)) {}

    // The option key, with the value the words give it ("" for none).
    static message named(option key, std::string value = "") {
        message m;
        m.parts_.push_back({true, key, std::move(value)});
        return m;
    }

    message &operator+=(const message &more) {
        for (const part &p : more.parts_) {
            if (p.names_option) parts_.push_back(p);
            else add_words(p.words);
        }
        return *this;
    }
    friend message operator+(message a, const message &b) { return a += b; }

    const std::vector<part> &parts() const { return parts_; }
    bool empty() const { return parts_.empty(); }

    // Whether the words name any option.
    bool names_options() const {
        for (const part &p : parts_)
            if (p.names_option) return true;
        return false;
    }

    // The words with each option named by name_of(key, value), a front end's
    // own naming.
    template <class Naming>
    std::string text(Naming name_of) const {
        std::string s;
        for (const part &p : parts_) s += p.names_option ? std::string(name_of(p.key, p.words)) : p.words;
        return s;
    }

    // The words in the terms of the fields (field_words), for a C++ caller
    // that takes messages as text.
    operator std::string() const { return text(field_words); }

private:
    void add_words(std::string words) {
        if (words.empty()) return;
        if (!parts_.empty() && !parts_.back().names_option) parts_.back().words += words;
        else parts_.push_back({false, option::metal_names, std::move(words)});
    }

    std::vector<part> parts_;
};

}  // namespace kestrom::prep
