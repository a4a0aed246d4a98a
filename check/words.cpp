#include "words.hpp"

#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace kestrom::check {

std::string number_words(double v, int digits) {
    char text[64];
    std::snprintf(text, sizeof text, "%.*g", digits, v);
    return text;
}

std::string wavelength_words(double v, int digits) {
    std::string text = number_words(v, digits);
    for (const double limit : {0.1, 0.2})
        while (v > limit && std::strtod(text.c_str(), nullptr) <= limit && digits < 17)
            text = number_words(v, ++digits);
    return text;
}

namespace {

// v in the first of the units (value, name, largest first) that it reaches.
template <std::size_t N>
std::string scaled(double v, const std::pair<double, const char *> (&units)[N]) {
    for (const auto &[size, name] : units)
        if (std::fabs(v) >= size) return number_words(v / size) + " " + name;
    return number_words(v / units[N - 1].first) + " " + units[N - 1].second;
}

}  // namespace

std::string length_words(double metres) {
    static const std::pair<double, const char *> units[] = {
        {1, "m"}, {1e-3, "mm"}, {1e-6, "µm"}, {1e-9, "nm"}};
    if (metres == 0) return "0 m";
    return scaled(metres, units);
}

std::string frequency_words(double hz) {
    static const std::pair<double, const char *> units[] = {
        {1e12, "THz"}, {1e9, "GHz"}, {1e6, "MHz"}, {1e3, "kHz"}, {1, "Hz"}};
    return scaled(hz, units);
}

std::string bytes_words(double bytes) {
    static const std::pair<double, const char *> units[] = {{1e15, "PB"}, {1e12, "TB"}, {1e9, "GB"},
                                                            {1e6, "MB"},  {1e3, "kB"},  {1, "bytes"}};
    if (bytes < 1000) return number_words(bytes) + " bytes";
    return scaled(bytes, units);
}

std::string complex_words(std::complex<double> z) {
    if (z.imag() == 0) return number_words(z.real(), 6);
    const std::string im = number_words(std::fabs(z.imag()), 6) + "j";
    if (z.real() == 0) return (z.imag() < 0 ? "-" : "") + im;
    return number_words(z.real(), 6) + (z.imag() < 0 ? "-" : "+") + im;
}

}  // namespace kestrom::check
