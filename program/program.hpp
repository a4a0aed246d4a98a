// The kestrom program's run, from the options to the finished output folder.
#pragma once

#include "kestrom/check.hpp"
#include "kestrom/prep.hpp"

#include <cstdint>
#include <string>

namespace kestrom::program {

struct run_settings {
    std::string input;
    std::string output_dir;
    prep::options model;        // metal names, inactive regions, mesh size
    int32_t start = 0;          // first value of basis_total
    int32_t source_id = 1;      // column 9 of every row
    bool csv = false;           // basis.csv too
    bool text = false;          // triangles.txt and edges.txt too
    bool quiet = false;         // no stage lines
    bool view = true;           // basis.pos
    bool prepare_only = false;  // the model's arrays and summary only
    // Both passes take the edges along a Hilbert curve through their
    // midpoints (edge_order.npy), not in edge-table order.
    bool hilbert_order = false;
    // unknowns.npy and every region's triangle incidence too.
    bool solver_arrays = false;
    std::string report;  // where the run's notes and failure go as JSON, if set
    // The model check, when check.frequency_hz is above 0: check.json, the
    // check's views and its verdict. check_only stops after it, without the
    // filling pass, with status 0 for a fit mesh and 3 for an unfit one.
    check::settings check;
    bool check_only = false;
};

// Runs the whole program and returns its exit status: 0, or 1 after one
// "kestrom: " line on standard error when the model or the output folder
// cannot be had (or a material names a region not in the model); with
// check_only, 0 for a fit mesh and 3 for an unfit one. Nothing is left in
// the output folder's place on failure. With settings.report, the file of
// that name then holds {"notes": [every note's text], "error": the
// failure's text or null, "keyed_notes": [...], "keyed_error": ...}, the
// last two the same words with their options as keys (keyed_json()), for
// callers that read the run's messages by program and name the options in
// their own terms.
int run(const run_settings &settings);

}  // namespace kestrom::program
