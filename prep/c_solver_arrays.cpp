// The solver arrays for C and Fortran callers: each unknown's place and
// each region's triangle incidence from the rows of a caller's filled
// region set, in memory of the library's own, handed out as plain arrays.
#include "kestrom_prep.h"

#include "kestrom.hpp"
#include "passes/basis_block.hpp"
#include "solver_arrays.hpp"

#include <new>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace {

using namespace kestrom;

// Everything a kestrom_solver_arrays record points into: the entries of
// all regions one after the other, and each region's offsets from 0.
struct owned_arrays {
    std::vector<double> unknowns;
    std::vector<int32_t> rows, numbers;
    std::vector<int8_t> halves;
    std::vector<std::vector<int64_t>> offsets;
    std::vector<kestrom_prep_incidence> records;
    std::string message;
};

// The rows of regions 0..last_region of set as one block laid out as the
// program's basis.npy (region, list, the 11 columns; by region, list, row),
// read through each list's bounds and strides.
std::vector<int32_t> gather_rows(const region_set &set, int32_t last_region) {
    int64_t rows = 0;
    for (int32_t r = 0; r <= last_region; ++r) {
        const region_basis &b = element<region_basis>(set.regions, r);
        if (b.count_1 < 0 || b.count_2 < 0)
            throw std::invalid_argument("region " + std::to_string(r) + " has a count below 0");
        if ((b.count_1 > 0 && !b.list_1.base) || (b.count_2 > 0 && !b.list_2.base))
            throw std::invalid_argument("region " + std::to_string(r) + " has rows in a list whose base is null");
        rows += int64_t{b.count_1} + b.count_2;
    }
    std::vector<int32_t> block(static_cast<std::size_t>(rows * core::BLOCK_COLUMNS));
    int32_t *out = block.data();
    for (int32_t r = 0; r <= last_region; ++r) {
        const region_basis &b = element<region_basis>(set.regions, r);
        const bounded_array_2 *lists[2] = {&b.list_1, &b.list_2};
        const int32_t counts[2] = {b.count_1, b.count_2};
        for (int32_t list = 0; list < 2; ++list)
            for (int32_t k = 1; k <= counts[list]; ++k) {
                out[core::BLOCK_REGION] = r;
                out[core::BLOCK_LIST] = list + 1;
                for (int c = 0; c < BASIS_ROW_COLUMNS; ++c)
                    out[core::BLOCK_FIRST_BASIS_COLUMN + c] = element<int32_t>(*lists[list], k, c);
                out += core::BLOCK_COLUMNS;
            }
    }
    return block;
}

// The arguments' faults that no row is needed to see, or "".
std::string argument_fault(const kestrom_prepared_model *model, const region_set *set, int32_t start) {
    if (!model) return "model is a null pointer";
    if (!set) return "set is a null pointer";
    if (model->status != KESTROM_PREP_OK) return "the model was not prepared";
    if (model->last_region < 0) return "the model's last_region is below 0";
    if (model->triangle_count < 0 || model->node_count < 0 || model->region_count < 0)
        return "the model has a count below 0";
    if (model->region_count > 0 && !model->regions) return "the model's regions are a null pointer";
    if (model->node_count > 0 && (!model->node_tags || !model->node_coordinates))
        return "the model's nodes are a null pointer";
    if (model->last_region > 0 && !set->regions.base) return "the region set's records are a null pointer";
    if (set->basis_total < start)
        return "basis_total " + std::to_string(set->basis_total) + " is below start " + std::to_string(start);
    for (int64_t i = 1; i < model->region_count; ++i)
        if (model->regions[i].region <= model->regions[i - 1].region)
            return "the model's regions are not in ascending order";
    for (int64_t i = 0; i < model->region_count; ++i)
        if (model->regions[i].region < 0 || model->regions[i].region > model->last_region)
            return "the model's region " + std::to_string(model->regions[i].region) + " is outside 0.." +
                   std::to_string(model->last_region);
    return "";
}

// Fills own from the rows of set; throws std::invalid_argument for a row
// that does not fit the model.
void make_arrays(const kestrom_prepared_model &model, const region_set &set, int32_t start,
                 owned_arrays &own) {
    const std::vector<int32_t> block = gather_rows(set, model.last_region);
    const auto row_count = static_cast<int64_t>(block.size() / core::BLOCK_COLUMNS);
    const solver::node_places nodes(model.node_tags, model.node_coordinates, model.node_count);

    own.unknowns.resize(static_cast<std::size_t>(4 * (int64_t{set.basis_total} - start)));
    solver::unknown_places(block.data(), row_count, start + 1, set.basis_total, nodes, own.unknowns.data());

    std::vector<int32_t> regions;
    for (int64_t i = 0; i < model.region_count; ++i) regions.push_back(model.regions[i].region);
    const int64_t width = model.triangle_count + 1;
    const solver::incidence_counts counts =
        solver::count_incidence(block.data(), row_count, regions, model.triangle_count);
    const auto entries = static_cast<std::size_t>(counts.entries());
    own.rows.resize(entries);
    own.numbers.resize(entries);
    own.halves.resize(entries);
    solver::fill_incidence(block.data(), row_count, regions, model.triangle_count, counts, own.rows.data(),
                           own.halves.data(), own.numbers.data());

    // Each region's offsets from 0: the shared ones run on from one region
    // to the next, each region's first where its entries start.
    own.offsets.resize(regions.size());
    for (std::size_t i = 0; i < regions.size(); ++i) {
        const int64_t *o = counts.offsets.data() + static_cast<int64_t>(i) * width;
        const int64_t first = o[0];
        std::vector<int64_t> &mine = own.offsets[i];
        mine.resize(static_cast<std::size_t>(width));
        mine[0] = 0;
        for (int64_t t = 1; t < width; ++t) mine[static_cast<std::size_t>(t)] = o[t] - first;
        const int64_t count = mine.back();
        own.records.push_back({regions[i], count / 2, count, mine.data(),
                               count ? own.rows.data() + first : nullptr,
                               count ? own.halves.data() + first : nullptr,
                               count ? own.numbers.data() + first : nullptr});
    }
}

const char no_memory_line[] = "kestrom_prep_solver_arrays: out of memory for these arrays";

}  // namespace

extern "C" KESTROM_PREP_API int32_t kestrom_prep_solver_arrays(const kestrom_prepared_model *model,
                                                               const region_set *set, int32_t start,
                                                               kestrom_solver_arrays *arrays) {
    if (!arrays) return KESTROM_PREP_BAD_ARGUMENT;
    *arrays = kestrom_solver_arrays{};
    arrays->message = "";
    owned_arrays *own = new (std::nothrow) owned_arrays;
    if (!own) {
        arrays->status = KESTROM_PREP_OUT_OF_MEMORY;
        arrays->message = no_memory_line;
        return arrays->status;
    }
    arrays->owner = own;
    int32_t status = KESTROM_PREP_OK;
    try {
        const std::string fault = argument_fault(model, set, start);
        if (!fault.empty()) throw std::invalid_argument(fault);
        make_arrays(*model, *set, start, *own);
    } catch (const std::invalid_argument &e) {
        status = KESTROM_PREP_BAD_ARGUMENT;
        try {
            own->message = std::string("kestrom_prep_solver_arrays: ") + e.what();
        } catch (...) {
        }
    } catch (const std::bad_alloc &) {
        status = KESTROM_PREP_OUT_OF_MEMORY;
    } catch (const std::length_error &) {
        status = KESTROM_PREP_OUT_OF_MEMORY;
    }
    if (status != KESTROM_PREP_OK) {
        // Nothing but the words survives a failure.
        std::string message = std::move(own->message);
        *own = owned_arrays{};
        own->message = std::move(message);
        arrays->status = status;
        arrays->message = own->message.empty() ? no_memory_line : own->message.c_str();
        return status;
    }
    arrays->unknown_count = static_cast<int64_t>(own->unknowns.size() / 4);
    arrays->unknowns = own->unknowns.empty() ? nullptr : own->unknowns.data();
    arrays->region_count = static_cast<int64_t>(own->records.size());
    arrays->incidence = own->records.empty() ? nullptr : own->records.data();
    return KESTROM_PREP_OK;
}

extern "C" KESTROM_PREP_API void kestrom_prep_free_solver_arrays(kestrom_solver_arrays *arrays) {
    if (!arrays) return;
    delete static_cast<owned_arrays *>(arrays->owner);
    *arrays = kestrom_solver_arrays{};
}
