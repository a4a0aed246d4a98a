// How the check writes numbers, lengths and materials in its messages.
#pragma once

#include <complex>
#include <cstdint>
#include <string>

namespace kestrom::check {

// "%g" with the given significant digits: 4, 0.0075, 2.5e+09.
std::string number_words(double v, int digits = 3);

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
