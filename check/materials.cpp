#include "kestrom/check.hpp"

#include "words.hpp"

#include <cerrno>
#include <cmath>
#include <cstdlib>

namespace kestrom::check {

namespace {

std::string trimmed(const std::string &text) {
    const auto first = text.find_first_not_of(" \t");
    if (first == std::string::npos) return "";
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

// A finite real number filling the whole of text.
bool read_real(const std::string &text, double &value) {
    if (text.empty()) return false;
    // strtod takes hexadecimal, "inf" and "nan" too; a material is written
    // in decimals.
    for (char c : text)
        if (!(std::isdigit(static_cast<unsigned char>(c)) || c == '.' || c == 'e' || c == 'E' || c == '+' ||
              c == '-'))
            return false;
    char *end = nullptr;
    errno = 0;
    value = std::strtod(text.c_str(), &end);
    return end == text.c_str() + text.size() && errno != ERANGE && std::isfinite(value);
}

// The imaginary part of "bj", "+j" or "-j" (b = 1 when left out).
bool read_imaginary(const std::string &text, double &value) {
    if (text.empty() || (text.back() != 'j' && text.back() != 'J' && text.back() != 'i')) return false;
    const std::string coefficient = text.substr(0, text.size() - 1);
    if (coefficient.empty() || coefficient == "+") return value = 1, true;
    if (coefficient == "-") return value = -1, true;
    return read_real(coefficient, value);
}

}  // namespace

std::complex<double> parse_number(const std::string &given) {
    std::string text = trimmed(given);
    if (text.size() >= 2 && text.front() == '(' && text.back() == ')')
        text = trimmed(text.substr(1, text.size() - 2));
    double re = 0, im = 0;
    if (read_real(text, re)) return {re, 0};
    if (read_imaginary(text, im)) return {0, im};
    // a+bj: the sign that starts the imaginary part is the last one that
    // does not follow an exponent's e.
    for (std::size_t k = text.size(); k-- > 1;) {
        if ((text[k] == '+' || text[k] == '-') && text[k - 1] != 'e' && text[k - 1] != 'E') {
            if (read_real(text.substr(0, k), re) && read_imaginary(text.substr(k), im)) return {re, im};
            break;
        }
    }
    throw input_error("\"" + given + "\" is not a number (write 4, 2.2e0 or 4-0.1j)");
}

material make_material(std::complex<double> eps, std::complex<double> mu) {
    for (const auto &[symbol, value] : {std::pair{"ε", eps}, std::pair{"μ", mu}}) {
        if (!std::isfinite(value.real()) || !std::isfinite(value.imag()))
            throw input_error(std::string(symbol) + " must be a finite number, not " + complex_words(value));
        if (value == 0.0) throw input_error(std::string(symbol) + " must not be 0");
        // Fields vary as e^{jωt}: a lossy medium has ε = ε' - jε'' with ε'' > 0.
        if (value.imag() > 0)
            throw input_error(std::string(symbol) + " = " + complex_words(value) +
                              " has a positive imaginary part, a medium with gain under the "
                              "e^{jωt} convention; a lossy one is written 4-0.1j");
    }
    return {eps, mu};
}

material parse_material_value(const std::string &text) {
    const auto comma = text.find(',');
    const std::complex<double> eps = parse_number(text.substr(0, comma));
    const std::complex<double> mu = comma == std::string::npos ? 1.0 : parse_number(text.substr(comma + 1));
    return make_material(eps, mu);
}

std::pair<int32_t, material> parse_material(const std::string &text) {
    const auto equals = text.find('=');
    const std::string region_text = trimmed(text.substr(0, equals));
    bool digits = !region_text.empty() && region_text.size() <= 9;
    for (char c : region_text) digits = digits && std::isdigit(static_cast<unsigned char>(c));
    if (equals == std::string::npos || !digits)
        throw input_error("material \"" + text +
                          "\" is not REGION=EPS[,MU] with a region number (for instance 1=4-0.1j "
                          "or 2=2.2,1)");
    try {
        return {static_cast<int32_t>(std::stol(region_text)), parse_material_value(text.substr(equals + 1))};
    } catch (const input_error &e) {
        throw input_error("material \"" + text + "\": " + e.what());
    }
}

}  // namespace kestrom::check
