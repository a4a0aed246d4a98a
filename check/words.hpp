// How the check writes numbers, lengths and materials in its messages.
#pragma once

#include <complex>
#include <cstdint>
#include <string>

namespace kestrom::check {

// "%g" with the given significant digits: 4, 0.0075, 2.5e+09.
std::string number_words(double v, int digits = 3);

// A length in wavelengths with the given significant digits, and as many
// more as it takes for a length over λ/10 or λ/5 never to read as
// that limit: 0.1003 as "0.1003", 0.0999 and 0.1 as "0.1".
std::string wavelength_words(double v, int digits = 2);

// 1234567 as "1,234,567".
std::string thousands(int64_t n);

// A length in metres with a unit that keeps it readable: "0.354 m",
// "7.5 mm", "12 µm".
std::string length_words(double metres);

// A frequency: "80 MHz", "2.4 GHz".
std::string frequency_words(double hz);

// A size in bytes, decimal units: "230 GB".
std::string bytes_words(double bytes);

// A real or complex number as Python writes it: "4", "4-0.1j".
std::string complex_words(std::complex<double> z);

}  // namespace kestrom::check
