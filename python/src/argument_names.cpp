#include "argument_names.hpp"

#include <iterator>

namespace kestrom::python {

std::string argument_words(prep::option key, const std::string &value) {
    static const char *const arguments[] = {"metal",   "inactive",      "mesh_size",
                                            "threads", "merge_tolerance", "timeout",
                                            "max_triangles", "trust_geo", "unit"};
    static_assert(std::size(arguments) == std::size(prep::all_options));
    const std::string name = std::string(arguments[static_cast<int>(key)]) + "=";
    return key == prep::option::trust_geo ? name + "True" : name + value;
}

}  // namespace kestrom::python
