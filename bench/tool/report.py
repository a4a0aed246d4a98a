#!/usr/bin/python3
"""Reads bench_tool's Google Benchmark JSON and prints, per mesh file, the
limit (Gmsh's read plus a copy of the output folder), the tool's time, their
ratio, the peak memory per million triangles and each stage's share of the
tool's time, as Markdown tables."""
import json
import sys

scale = {"ns": 1e-9, "us": 1e-6, "ms": 1e-3, "s": 1.0}
runs = {}
for b in json.load(open(sys.argv[1]))["benchmarks"]:
    if b.get("run_type") == "aggregate":
        continue
    case, _, fmt = b["name"].partition("/")
    runs.setdefault(fmt.split("/")[0], {})[case] = b

seconds = lambda b: b["real_time"] * scale[b["time_unit"]]
print("| file | Gmsh read s | copy of output s | limit s | kestrom s | ratio | peak MB per M triangles |")
print("|---|---|---|---|---|---|---|")
for fmt, cases in runs.items():
    read, tool, copy = cases["gmsh_read"], cases["kestrom"], cases["copy_output"]
    limit = seconds(read) + seconds(copy)
    mega = tool["triangles"] / 1e6
    print(f"| {fmt} | {seconds(read):.3f} | {seconds(copy):.3f} | {limit:.3f} | "
          f"{seconds(tool):.3f} | {seconds(tool) / limit:.2f} | {tool['peak_rss_MB'] / mega:.0f} |")
print()
stages = [k[len("stage "):] for k in next(iter(runs.values()))["kestrom"] if k.startswith("stage ")]
print("| file | " + " | ".join(stages) + " | other |")
print("|---" * (len(stages) + 2) + "|")
for fmt, cases in runs.items():
    tool = cases["kestrom"]
    total = seconds(tool)
    shares = [tool["stage " + s] / total for s in stages]
    print(f"| {fmt} | " + " | ".join(f"{100 * s:.0f} %" for s in shares) +
          f" | {100 * (1 - sum(shares)):.0f} % |")
