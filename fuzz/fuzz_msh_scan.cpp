// The look at an MSH file's elements before Gmsh reads it, on any bytes: it
// returns, or refuses by model_error naming an element and its node, and
// never reads outside the bytes it is given (AddressSanitizer sees to that:
// the bytes are copied into a buffer of their exact size).
#include "../prep/msh_scan.hpp"

#include "kestrom/prep.hpp"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, std::size_t size) {
    const std::unique_ptr<char[]> bytes(new char[size]);
    if (size > 0) std::memcpy(bytes.get(), data, size);
    try {
        kestrom::prep::refuse_bad_element_nodes(bytes.get(), size, "fuzz.msh");
    } catch (const kestrom::prep::model_error &e) {
        if (std::strstr(e.what(), "fuzz.msh: element ") == nullptr ||
            std::strstr(e.what(), " names node ") == nullptr) {
            std::fprintf(stderr, "a refusal that names no element: %s\n", e.what());
            std::abort();
        }
    }
    return 0;
}
