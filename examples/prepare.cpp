// Both passes over a Gmsh model that the preparation reads, from C++:
//
//   prepare_cpp MODEL [METAL_NAME]...
//
// Prints the number of basis functions and every region's list sizes.
#include <kestrom.hpp>
#include <kestrom/prep.hpp>

#include <algorithm>
#include <cstdio>
#include <numeric>
#include <vector>

int main(int argc, char **argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: prepare_cpp MODEL [METAL_NAME]...\n");
        return 2;
    }
    kestrom::prep::options options;
    options.metal_names.assign(argv + 2, argv + argc);
    kestrom::prep::progress report;  // stages unseen; notes and Gmsh's words to standard error
    report.say = [](const std::string &note) { std::fprintf(stderr, "note: %s\n", note.c_str()); };
    try {
        const kestrom::prep::prepared_mesh model = kestrom::prep::prepare(argv[1], options, report);

        int32_t last = 0;  // regions 0..last, as the routines index them
        for (const kestrom::prep::region_info &r : model.regions) last = std::max(last, r.region);
        for (const mesh_triangle &t : model.triangles) last = std::max({last, t.region_a, t.region_b});
        std::vector<int32_t> edges(static_cast<std::size_t>(model.edge_count()));
        std::iota(edges.begin(), edges.end(), 1);

        kestrom::basis_lists lists(0, last);
        lists.build(model.describe(), edges, /*source_id=*/1);

        std::printf("%lld edges, %zu triangles, %d basis functions\n",
                    static_cast<long long>(model.edge_count()), model.triangles.size(),
                    lists.set().basis_total);
        for (int32_t r = 0; r <= last; ++r)
            for (int list = 1; list <= 2; ++list)
                std::printf("region %d list_%d: %d row%s\n", r, list, lists.count(r, list),
                            lists.count(r, list) == 1 ? "" : "s");
    } catch (const kestrom::prep::model_error &e) {
        std::fprintf(stderr, "kestrom: %s\n", e.what());
        return 1;
    }
    return 0;
}
