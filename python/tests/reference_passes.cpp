// The C++ passes over arrays read from .npy files, through the public C++
// header and the shared library: the reference that the Python tests compare
// the module with, and the C++ side of the module's benchmark. Built with
// KESTROM_DRIVER_CORE, it runs the whole passes of kestrom_core instead, the
// very loop the module runs, so that the benchmark also shows the module's
// own overhead (checks, arrays, Python) on its own.
//
//   reference_passes TRIANGLES.npy EDGES.npy OUT.npy [options] [REGION...]
//     --start N        basis_total before the filling pass
//     --source-id N    column 9
//     --order FILE     the edge order, an int32 .npy
//     --fortran        the edge table in Fortran order, and the triangles
//                      gathered from a Fortran-order copy on every run
//     --repeat N       run the protocol N times, print the fastest in ns
// OUT.npy gets the (R, 13) rows of the given regions (region, list, row),
// ordered by region, list and row; basis_total goes to standard output.
#include <kestrom.hpp>
#ifdef KESTROM_DRIVER_CORE
#  include "passes/passes.hpp"
namespace core = kestrom::core;
#endif

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

struct int32_table {
    std::vector<int32_t> cells;  // row-major
    int64_t rows = 0, columns = 0;
};

// A C-order little-endian int32 .npy of rank 1 or 2.
int32_table read_npy(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    char magic[8];
    if (!in.read(magic, 8) || std::memcmp(magic, "\x93NUMPY", 6) != 0)
        throw std::runtime_error(path + ": not a .npy file");
    uint32_t header_size = 0;
    unsigned char size_bytes[4] = {0, 0, 0, 0};
    const int width = magic[6] == 1 ? 2 : 4;
    in.read(reinterpret_cast<char *>(size_bytes), width);
    for (int i = width - 1; i >= 0; --i) header_size = header_size * 256 + size_bytes[i];
    std::string header(header_size, ' ');
    in.read(&header[0], header_size);
    if (header.find("'<i4'") == std::string::npos ||
        header.find("'fortran_order': False") == std::string::npos)
        throw std::runtime_error(path + ": expected a C-order <i4 array");
    const std::size_t open = header.find('(', header.find("'shape'"));
    std::istringstream shape(header.substr(open + 1, header.find(')', open) - open - 1));
    int32_table t;
    char comma;
    shape >> t.rows;
    t.columns = 1;
    if (shape >> comma >> t.columns) {
    }
    t.cells.resize(static_cast<std::size_t>(t.rows * t.columns));
    in.read(reinterpret_cast<char *>(t.cells.data()), static_cast<std::streamsize>(t.cells.size() * 4));
    if (!in) throw std::runtime_error(path + ": short file");
    return t;
}

void write_npy(const std::string &path, const std::vector<int32_t> &cells, int64_t columns) {
    std::string header = "{'descr': '<i4', 'fortran_order': False, 'shape': (" +
                         std::to_string(cells.size() / columns) + ", " + std::to_string(columns) + "), }";
    header.append(63 - (10 + header.size()) % 64, ' ');
    header += '\n';
    std::ofstream out(path, std::ios::binary);
    out.write("\x93NUMPY\x01\x00", 8);
    const uint16_t size = static_cast<uint16_t>(header.size());
    out.put(static_cast<char>(size & 0xff)).put(static_cast<char>(size >> 8));
    out << header;
    out.write(reinterpret_cast<const char *>(cells.data()), static_cast<std::streamsize>(cells.size() * 4));
}

}  // namespace

int main(int argc, char **argv) try {
    if (argc < 4) {
        std::fprintf(stderr, "usage: %s TRIANGLES.npy EDGES.npy OUT.npy [options] [REGION...]\n", argv[0]);
        return 2;
    }
    int32_table tris = read_npy(argv[1]), table = read_npy(argv[2]);
    int32_t start = 0, source_id = 1;
    int repeat = 0;
    bool fortran = false;
    std::vector<int32_t> order, regions;
    for (int i = 4; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--start") start = std::atoi(argv[++i]);
        else if (a == "--source-id") source_id = std::atoi(argv[++i]);
        else if (a == "--order") order = read_npy(argv[++i]).cells;
        else if (a == "--fortran") fortran = true;
        else if (a == "--repeat") repeat = std::atoi(argv[++i]);
        else regions.push_back(std::atoi(a.c_str()));
    }
    if (order.empty())
        for (int32_t e = 1; e <= table.rows; ++e) order.push_back(e);
    if (regions.empty()) regions.push_back(0);

    // Fortran order: the edge table column by column, and the triangles as
    // six columns that the run gathers into records, as a caller must.
    std::vector<int32_t> fortran_cells, fortran_tris;
    if (fortran) {
        fortran_cells.resize(table.cells.size());
        fortran_tris.resize(tris.cells.size());
        for (int64_t r = 0; r < table.rows; ++r)
            for (int64_t c = 0; c < table.columns; ++c)
                fortran_cells[c * table.rows + r] = table.cells[r * table.columns + c];
        for (int64_t r = 0; r < tris.rows; ++r)
            for (int64_t c = 0; c < 6; ++c) fortran_tris[c * tris.rows + r] = tris.cells[r * 6 + c];
    }

    const auto [low, high] = std::minmax_element(regions.begin(), regions.end());
    const int32_t first = *low, last = *high;
    // The lists of regions first..last, allocated from the counts without
    // being cleared, as a caller that fills them at once would.
    struct owned_lists {
        std::vector<region_basis> records;
        std::vector<std::unique_ptr<basis_row[]>> rows;
        std::vector<int32_t> seen, seq;
        region_set set{};
    };
    auto run = [&](owned_lists &lists) {
        lists.records.assign(static_cast<std::size_t>(last - first + 1), region_basis{});
        lists.rows.clear();
        lists.rows.resize(2 * lists.records.size());
        lists.seen.assign(static_cast<std::size_t>(last) + 1, 0);
        lists.seq.assign(lists.seen.size(), 0);
        lists.set.regions =
            kestrom::describe(lists.records.data(), first, static_cast<int64_t>(lists.records.size()));
        std::vector<mesh_triangle> gathered;
        surface_mesh mesh;
        if (fortran) {
            gathered.resize(static_cast<std::size_t>(tris.rows));
            for (int64_t r = 0; r < tris.rows; ++r) {
                int32_t *f = &gathered[r].surface_tag;
                for (int64_t c = 0; c < 6; ++c) f[c] = fortran_tris[c * tris.rows + r];
            }
            mesh.triangles = kestrom::describe(gathered.data(), 1, tris.rows);
            mesh.edges = kestrom::describe(fortran_cells.data(), 1, table.rows, 0, table.columns,
                                           kestrom::order::column_major);
        } else {
            mesh.triangles =
                kestrom::describe(reinterpret_cast<mesh_triangle *>(tris.cells.data()), 1, tris.rows);
            mesh.edges = kestrom::describe(table.cells.data(), 1, table.rows, 0, table.columns,
                                           kestrom::order::row_major);
        }
        auto size_lists = [&](region_set &) {
            for (std::size_t i = 0; i < lists.records.size(); ++i) {
                region_basis &b = lists.records[i];
                for (int k = 0; k < 2; ++k) {
                    const int32_t count = k == 0 ? b.count_1 : b.count_2;
                    lists.rows[2 * i + k].reset(new basis_row[static_cast<std::size_t>(count)]);
                    (k == 0 ? b.list_1 : b.list_2) =
                        kestrom::describe(reinterpret_cast<int32_t *>(lists.rows[2 * i + k].get()), 1, count,
                                          0, BASIS_ROW_COLUMNS, kestrom::order::row_major);
                }
            }
        };
#ifdef KESTROM_DRIVER_CORE
        const core::edge_sequence edges{order.data(), static_cast<int64_t>(order.size())};
        core::count_pass(mesh, lists.set, edges, nullptr);
        size_lists(lists.set);
        for (region_basis &b : lists.records) b.count_1 = b.count_2 = 0;
        lists.set.basis_total = start;
        core::fill_pass(mesh, lists.set, edges, source_id, lists.seen.data(), lists.seq.data(), nullptr);
#else
        kestrom::run_protocol(mesh, lists.set, order, size_lists, source_id, lists.seen.data(),
                              lists.seq.data(), start);
#endif
    };

    if (repeat > 0) {
        double best = 1e300;
        for (int i = 0; i < repeat; ++i) {
            owned_lists lists;
            const auto t0 = std::chrono::steady_clock::now();
            run(lists);
            const auto t1 = std::chrono::steady_clock::now();
            best = std::min(best, std::chrono::duration<double, std::nano>(t1 - t0).count());
        }
        std::printf("%.0f\n", best);
        return 0;
    }
    owned_lists lists;
    run(lists);
    std::vector<int32_t> rows;
    std::sort(regions.begin(), regions.end());
    regions.erase(std::unique(regions.begin(), regions.end()), regions.end());
    for (int32_t r : regions) {
        const region_basis &b = lists.records[static_cast<std::size_t>(r - first)];
        for (int list : {1, 2})
            for (int32_t k = 0; k < (list == 1 ? b.count_1 : b.count_2); ++k) {
                const basis_row &row = lists.rows[2 * (r - first) + (list - 1)][k];
                rows.push_back(r);
                rows.push_back(list);
                const int32_t *cells = &row.edge;
                rows.insert(rows.end(), cells, cells + BASIS_ROW_COLUMNS);
            }
    }
    write_npy(argv[3], rows, 13);
    std::printf("%d\n", lists.set.basis_total);
    return 0;
} catch (const std::exception &e) {
    std::fprintf(stderr, "reference_passes: %s\n", e.what());
    return 1;
}
