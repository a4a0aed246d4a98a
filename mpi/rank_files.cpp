#include "rank_files.hpp"

#include "npy.hpp"
#include "words/words.hpp"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <stdexcept>

namespace kestrom::mpi {

namespace fs = std::filesystem;
using program::npy_type;
using program::write_npy;

const char *const rank_file_names[] = {"basis.npy",
                                       "row_ranks.npy",
                                       "own_edges.npy",
                                       "own_triangles.npy",
                                       "triangle_numbers.npy",
                                       "triangle_ranks.npy",
                                       "triangles.npy",
                                       "triangle_nodes.npy",
                                       "nodes.npy",
                                       "rank.json",
                                       nullptr};

void write_rank_files(const std::string &dir, const rank_part &part) {
    std::error_code ec;
    fs::create_directory(dir, ec);
    if (ec) throw std::runtime_error("cannot make " + dir + ": " + ec.message());
    auto n = [](std::size_t size) { return static_cast<int64_t>(size); };
    write_npy(dir + "/basis.npy", npy_type::int32, {part.row_count(), ROW_COLUMNS}, part.rows.data());
    write_npy(dir + "/row_ranks.npy", npy_type::int32, {n(part.row_ranks.size()), 2}, part.row_ranks.data());
    write_npy(dir + "/own_edges.npy", npy_type::int32, {n(part.edges.size())}, part.edges.data());
    write_npy(dir + "/own_triangles.npy", npy_type::int32, {n(part.own_triangles.size())},
              part.own_triangles.data());
    write_npy(dir + "/triangle_numbers.npy", npy_type::int32, {n(part.triangles.size())},
              part.triangles.data());
    write_npy(dir + "/triangle_ranks.npy", npy_type::int32, {n(part.triangle_ranks.size())},
              part.triangle_ranks.data());
    write_npy(dir + "/triangles.npy", npy_type::int32, {n(part.triangle_records.size()), 6},
              part.triangle_records.data());
    write_npy(dir + "/triangle_nodes.npy", npy_type::int64, {n(part.triangle_nodes.size()), 3},
              part.triangle_nodes.data());
    std::vector<double> nodes;
    nodes.reserve(4 * part.node_tags.size());
    for (std::size_t i = 0; i < part.node_tags.size(); ++i) {
        nodes.push_back(static_cast<double>(part.node_tags[i]));
        nodes.insert(nodes.end(), &part.node_coordinates[3 * i], &part.node_coordinates[3 * i + 3]);
    }
    write_npy(dir + "/nodes.npy", npy_type::float64, {n(part.node_tags.size()), 4}, nodes.data());

    nlohmann::ordered_json rank;
    rank["rank"] = part.rank;
    rank["ranks"] = part.ranks;
    rank["first_number"] = part.first_number;
    rank["number_count"] = part.number_count;
    rank["regions"] = nlohmann::ordered_json::array();
    for (const region_part &r : part.regions)
        rank["regions"].push_back({{"region", r.region},
                                   {"list_1", {{"first_row", r.first_row_1}, {"rows", r.count_1}}},
                                   {"list_2", {{"first_row", r.first_row_2}, {"rows", r.count_2}}}});
    const std::string text = rank.dump(2) + "\n";
    program::write_file(dir + "/rank.json", text.data(), text.size());
}

void check_run_folder(const std::string &dir) {
    std::error_code ec;
    if (!fs::is_directory(fs::symlink_status(dir, ec))) return;
    std::vector<std::string> foreign;
    for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        bool ours = name == "summary.json" && it->is_regular_file();
        if (name.rfind("rank-", 0) == 0 && name.size() > 5 && it->is_directory()) {
            ours = true;
            for (std::size_t i = 5; i < name.size(); ++i)
                ours = ours && std::isdigit(static_cast<unsigned char>(name[i]));
        }
        if (!ours) foreign.push_back(name);
    }
    if (ec) throw std::runtime_error("cannot read the output folder " + dir + ": " + ec.message());
    if (foreign.empty()) return;
    std::sort(foreign.begin(), foreign.end());
    const bool one = foreign.size() == 1;
    throw std::runtime_error(
        "the output folder " + dir + " holds " +
        (one ? "" : std::to_string(foreign.size()) + " entries that no run of kestrom-mpi writes: ") +
        words::joined(foreign, 8) + (one ? ", which no run of kestrom-mpi writes" : "") +
        "; it is left as it is (name a new or empty folder, or one of an earlier run)");
}

}  // namespace kestrom::mpi
