#!/usr/bin/env python3
"""Reads Google Benchmark JSON and prints, for each mesh and pass, the time per
edge of the library and of the inline loop (the skeleton), their ratio, the
same for the other build of the library when the run measured one ("before",
KESTROM_BENCH_BEFORE), for counting the inline loop that decides two-triangle
edges itself ("deciding") and the library's ratio to it, the time per edge of the junction routines' ring tables
alone (allocated and released as the pass does) and the ratio with that time
taken out, as a Markdown table."""
import json
import sys

data = json.load(open(sys.argv[1]))
runs = {}
# With repetitions, the median stands for the runs; without, the one run.
for b in data["benchmarks"]:
    median = b.get("run_type") == "aggregate"
    if median and b.get("aggregate_name") != "median":
        continue
    name, _, args = b.get("run_name", b["name"]).partition("/edges:")
    pass_name, kind = name.split("/")
    slot = runs.setdefault(("edges:" + args, pass_name), {})
    if median or kind not in slot or slot[kind].get("run_type") != "aggregate":
        slot[kind] = b

with_before = any("before" in kinds for kinds in runs.values())
with_deciding = any("deciding" in kinds for kinds in runs.values())
header = ["mesh", "pass", "library ns/edge", "skeleton ns/edge", "ratio"]
if with_deciding:
    header += ["deciding ns/edge", "ratio to deciding"]
if with_before:
    header += ["before ns/edge", "before ratio"]
header += ["ring tables ns/edge", "ratio without ring tables", "library GB/s"]
print("| " + " | ".join(header) + " |")
print("|" + "---|" * len(header))
scale = {"ns": 1, "us": 1e3, "ms": 1e6, "s": 1e9}
for (mesh, pass_name), kinds in runs.items():
    if "library" not in kinds or "skeleton" not in kinds:
        continue
    lib, skel = kinds["library"], kinds["skeleton"]
    edges = int(mesh.split("/")[0].split(":")[1])
    per_edge = lambda b: b["real_time"] * scale[b["time_unit"]] / edges
    tables = per_edge(kinds["ring_table"]) if "ring_table" in kinds else 0.0
    ratio = per_edge(lib) / per_edge(skel)
    without = (per_edge(lib) - tables) / per_edge(skel)
    row = [mesh, pass_name, f"{per_edge(lib):.1f}", f"{per_edge(skel):.1f}", f"{ratio:.2f}"]
    if with_deciding:
        deciding = kinds.get("deciding")
        row += [f"{per_edge(deciding):.1f}", f"{per_edge(lib) / per_edge(deciding):.2f}"] if deciding \
            else ["", ""]
    if with_before:
        before = kinds.get("before")
        row += [f"{per_edge(before):.1f}", f"{per_edge(before) / per_edge(skel):.2f}"] if before \
            else ["", ""]
    row += [f"{tables:.1f}", f"{without:.2f}", f"{lib['bytes_per_second'] / 1e9:.2f}"]
    print("| " + " | ".join(row) + " |")
