// The STL reader and the regions found from its shells, on any bytes: it
// returns a prepared mesh or refuses by model_error, and never reads outside
// the bytes it is given nor crashes on what the shells make of them.
#include "../prep/stl_file.hpp"

#include "kestrom/prep.hpp"

#include <cstdint>
#include <cstdlib>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, std::size_t size) {
    const std::vector<char> bytes(data, data + size);
    try {
        const kestrom::prep::options opts;
        kestrom::prep::prepare_model(
            kestrom::prep::model_from_surfaces(kestrom::prep::read_stl_bytes(bytes, "fuzz.stl"), opts, {}),
            opts, {});
    } catch (const kestrom::prep::model_error &) {
    }
    return 0;
}
