// Whether two builds of the library give the same results: fills every
// benchmark mesh, in both layouts and both edge orders, with each library
// named on the command line (paths to shared libraries, loaded with
// dlopen), and compares the lists, counts, sequence numbers and basis_total
// of each with those of the first, word for word. The lists are filled with
// a marker first, so a cell one library leaves unwritten differs too.
//
//   compare_libraries LIBRARY LIBRARY...
#include "bench_mesh.hpp"

#include <cstdio>

int main(int argc, char **argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s LIBRARY LIBRARY...\n", argv[0]);
        return 2;
    }
    std::vector<bench::routines> libraries;
    for (int a = 1; a < argc; ++a) libraries.push_back(bench::load_routines(argv[a]));
    for (int kind = 0; kind < 4; ++kind)
        for (int layout = 0; layout < 2; ++layout) {
            auto m = bench::generate(kind == 3 ? 300000 : 100000, static_cast<bench::mesh_kind>(kind),
                                     static_cast<bench::layout_kind>(layout));
            std::vector<int32_t> first[2];
            for (std::size_t l = 0; l < libraries.size(); ++l)
                for (int shuffled = 0; shuffled < 2; ++shuffled) {
                    for (auto &cells : m->storage) std::fill(cells.begin(), cells.end(), -7);
                    bench::reset(*m);
                    std::fill(m->seq.begin(), m->seq.end(), 3);
                    bench::library_fill(*m, shuffled ? m->shuffled_order : m->mesh_order, libraries[l]);
                    std::vector<int32_t> all;
                    for (auto &cells : m->storage) all.insert(all.end(), cells.begin(), cells.end());
                    for (auto &b : m->records) all.insert(all.end(), {b.count_1, b.count_2});
                    all.insert(all.end(), m->seq.begin(), m->seq.end());
                    all.push_back(m->set.basis_total);
                    if (l == 0) {
                        first[shuffled] = std::move(all);
                    } else if (all != first[shuffled]) {
                        std::printf("mesh %d, layout %d, %s order: %s differs from %s\n", kind, layout,
                                    shuffled ? "shuffled" : "mesh", argv[l + 1], argv[1]);
                        return 1;
                    }
                }
            std::printf("mesh %d, layout %d: the same\n", kind, layout);
        }
}
