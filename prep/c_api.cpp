// The preparation for C and Fortran callers: prepare() behind a C function
// that returns a status and keeps the results in memory of its own, handed
// out as plain arrays.
#include "kestrom_prep.h"

#include "c_options.hpp"
#include "kestrom/prep.hpp"
#include "solver_arrays.hpp"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <exception>
#include <new>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using namespace kestrom;

// Everything a prepared model's pointers point into.
struct owned_model {
    prep::prepared_mesh mesh;
    std::vector<int32_t> edge_order;
    std::vector<kestrom_prep_region> regions;
    std::vector<std::string> notes;
    std::vector<const char *> note_texts, unknown_name_texts;
    std::string message, gmsh_output;
};

// The program's line for a failure.
std::string program_line(const std::string &message) { return "kestrom: " + message; }

// Points the caller's record at what own holds.
void hand_out(owned_model &own, kestrom_prepared_model &model) {
    prep::prepared_mesh &mesh = own.mesh;
    model.triangle_count = static_cast<int64_t>(mesh.triangles.size());
    model.triangles = mesh.triangles.data();
    model.triangle_nodes = mesh.triangle_nodes.empty() ? nullptr : mesh.triangle_nodes[0].data();
    model.edge_count = mesh.edge_count();
    model.edge_columns = mesh.edge_columns;
    model.edges = mesh.edges.data();
    model.node_count = static_cast<int64_t>(mesh.node_tags.size());
    model.node_tags = mesh.node_tags.data();
    model.node_coordinates = mesh.node_coordinates.data();

    int32_t last = 0;
    for (const prep::region_info &r : mesh.regions) {
        own.regions.push_back({r.region, r.metal_filled ? 1 : 0, r.name.c_str()});
        last = std::max(last, r.region);
    }
    for (const mesh_triangle &t : mesh.triangles) last = std::max({last, t.region_a, t.region_b});
    model.region_count = static_cast<int64_t>(own.regions.size());
    model.regions = own.regions.data();
    model.last_region = last;
    model.mesh = mesh.describe();

    for (const std::string &note : own.notes) own.note_texts.push_back(note.c_str());
    for (const std::string &name : mesh.unknown_names) own.unknown_name_texts.push_back(name.c_str());
    model.note_count = static_cast<int64_t>(own.note_texts.size());
    model.notes = own.note_texts.data();
    model.unknown_name_count = static_cast<int64_t>(own.unknown_name_texts.size());
    model.unknown_names = own.unknown_name_texts.data();
    model.edge_order = own.edge_order.empty() ? nullptr : own.edge_order.data();
}

// The edges along a Hilbert curve through their midpoints.
std::vector<int32_t> hilbert_order_of(const prep::prepared_mesh &mesh) {
    try {
        return solver::hilbert_edge_order(mesh.edges.data(), mesh.edge_count(), mesh.edge_columns,
                                          {mesh.node_tags.data(), mesh.node_coordinates.data(),
                                           static_cast<int64_t>(mesh.node_tags.size())});
    } catch (const std::invalid_argument &e) {
        throw prep::model_error(e.what());
    }
}

// What a model holds when the owner itself cannot be made.
const char no_memory_line[] = "kestrom: out of memory for this model";

}  // namespace

// kestrom_prepare() and kestrom_prep_free() of the present records (the
// library's version 4 of kestrom_prepare and version 2 of kestrom_prep_free,
// bound below).
extern "C" KESTROM_PREP_API int32_t kestrom_prepare_whole(const char *path,
                                                          const kestrom_prep_options *options,
                                                          kestrom_prepared_model *model) {
    if (!model) return KESTROM_PREP_BAD_ARGUMENT;
    *model = kestrom_prepared_model{};
    model->message = "";
    model->gmsh_output = "";
    owned_model *own = new (std::nothrow) owned_model;
    if (!own) {
        model->status = KESTROM_PREP_OUT_OF_MEMORY;
        model->message = no_memory_line;
        return model->status;
    }
    model->owner = own;
    int32_t status = KESTROM_PREP_OK;
    try {
        prep::options opts;
        const std::string bad = path ? prep::read_c_options(options, opts) : "path is a null pointer";
        if (!bad.empty()) {
            own->message = "kestrom_prepare: " + bad;
            status = KESTROM_PREP_BAD_ARGUMENT;
        } else {
            prep::progress report;
            report.say = [own](const std::string &note) { own->notes.push_back(note); };
            report.gmsh_output = [own](const std::string &text) { own->gmsh_output = text; };
            try {
                own->mesh = prep::prepare(path, opts, report);
                if (options && options->order == KESTROM_PREP_ORDER_HILBERT && own->mesh.edge_count() > 0)
                    own->edge_order = hilbert_order_of(own->mesh);
                hand_out(*own, *model);
            } catch (const prep::option_error &e) {
                own->message = program_line(e.what());
                status = KESTROM_PREP_BAD_ARGUMENT;
            } catch (const prep::model_error &e) {
                own->message = program_line(e.what());
                status = KESTROM_PREP_MODEL_ERROR;
            }
        }
    } catch (const std::bad_alloc &) {
        status = KESTROM_PREP_OUT_OF_MEMORY;
    } catch (const std::exception &e) {
        try {
            own->message = program_line(e.what());
        } catch (...) {
        }
        status = KESTROM_PREP_MODEL_ERROR;
    } catch (...) {
        status = KESTROM_PREP_MODEL_ERROR;
    }
    if (status != KESTROM_PREP_OK) {
        // Nothing but the words and Gmsh's output survives a failure.
        own->mesh = prep::prepared_mesh{};
        void *owner = model->owner;
        const char *gmsh_output = own->gmsh_output.c_str();
        *model = kestrom_prepared_model{};
        model->owner = owner;
        model->gmsh_output = gmsh_output;
        if (own->message.empty())
            model->message =
                status == KESTROM_PREP_OUT_OF_MEMORY ? no_memory_line : "kestrom: the preparation failed";
        else model->message = own->message.c_str();
    } else {
        model->message = "";
        model->gmsh_output = own->gmsh_output.c_str();
    }
    model->status = status;
    return status;
}

extern "C" KESTROM_PREP_API void kestrom_prep_free_whole(kestrom_prepared_model *model) {
    if (!model) return;
    delete static_cast<owned_model *>(model->owner);
    *model = kestrom_prepared_model{};
}

// The entry points for callers built against the layouts before the edge
// order: they read the options and write the model only as far as those
// layouts reach, through the whole records of the present ones.
namespace {

constexpr std::size_t options_before_order = offsetof(kestrom_prep_options, order);
constexpr std::size_t model_before_order = offsetof(kestrom_prepared_model, edge_order);
constexpr std::size_t options_before_threads = offsetof(kestrom_prep_options, threads);

}  // namespace

extern "C" KESTROM_PREP_API int32_t kestrom_prepare_before_order(const char *path,
                                                                 const kestrom_prep_options *options,
                                                                 kestrom_prepared_model *model) {
    if (!model) return KESTROM_PREP_BAD_ARGUMENT;
    kestrom_prep_options whole_options{};
    if (options) std::memcpy(&whole_options, options, options_before_order);
    kestrom_prepared_model whole{};
    const int32_t status = kestrom_prepare_whole(path, options ? &whole_options : nullptr, &whole);
    std::memcpy(model, &whole, model_before_order);
    return status;
}

extern "C" KESTROM_PREP_API void kestrom_prep_free_before_order(kestrom_prepared_model *model) {
    if (!model) return;
    delete static_cast<owned_model *>(model->owner);
    std::memset(model, 0, model_before_order);
}

// The entry point for callers built against the options before threads,
// whose model is the present one: threads 0, one per core, and the default
// merge tolerance.
extern "C" KESTROM_PREP_API int32_t kestrom_prepare_before_threads(const char *path,
                                                                   const kestrom_prep_options *options,
                                                                   kestrom_prepared_model *model) {
    kestrom_prep_options whole_options{};
    if (options) std::memcpy(&whole_options, options, options_before_threads);
    return kestrom_prepare_whole(path, options ? &whole_options : nullptr, model);
}

#if defined(__ELF__)
__asm__(".symver kestrom_prepare_before_order,kestrom_prepare@KESTROM_PREP_1");
__asm__(".symver kestrom_prep_free_before_order,kestrom_prep_free@KESTROM_PREP_1");
__asm__(".symver kestrom_prepare_before_threads,kestrom_prepare@KESTROM_PREP_2");
__asm__(".symver kestrom_prepare_whole,kestrom_prepare@@KESTROM_PREP_4");
__asm__(".symver kestrom_prep_free_whole,kestrom_prep_free@@KESTROM_PREP_2");
#else
extern "C" int32_t kestrom_prepare(const char *path, const kestrom_prep_options *options,
                                   kestrom_prepared_model *model) {
    return kestrom_prepare_whole(path, options, model);
}
extern "C" void kestrom_prep_free(kestrom_prepared_model *model) { kestrom_prep_free_whole(model); }
#endif
