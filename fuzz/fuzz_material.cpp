// The --material parser on any text: it either refuses by input_error, or
// gives a region from 0 and a material that the check can measure (finite,
// not 0, no gain under e^{jωt}), and the same text always gives the same.
#include "kestrom/check.hpp"

#include <cmath>
#include <complex>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

bool measurable(std::complex<double> z) {
    return std::isfinite(z.real()) && std::isfinite(z.imag()) && z != 0.0 && z.imag() <= 0;
}

[[noreturn]] void fail(const std::string &text, const char *why) {
    std::fprintf(stderr, "material \"%s\": %s\n", text.c_str(), why);
    std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, std::size_t size) {
    namespace check = kestrom::check;
    const std::string text(reinterpret_cast<const char *>(data), size);
    try {
        const auto [region, m] = check::parse_material(text);
        if (region < 0) fail(text, "a region below 0");
        if (!measurable(m.eps) || !measurable(m.mu)) fail(text, "a material the check cannot measure");
        const auto again = check::parse_material(text);
        if (again.first != region || again.second.eps != m.eps || again.second.mu != m.mu)
            fail(text, "read twice, two results");
    } catch (const check::input_error &) {
    }
    try {
        const check::material m = check::parse_material_value(text);
        if (!measurable(m.eps) || !measurable(m.mu)) fail(text, "a value the check cannot measure");
    } catch (const check::input_error &) {
    }
    return 0;
}
