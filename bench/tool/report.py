#!/usr/bin/python3
"""Reads bench_tool's Google Benchmark JSON and prints, from the medians of
its repetitions, per mesh file and for
the default outputs and --no-view, the limit (Gmsh's read plus a copy of that
output folder), the tool's time, their ratio, the peak memory per million
triangles and each stage's share of the tool's time (from the last run's
summary.json, medians too; "other" is process start and exit and the time between
stages; the edge table's time is its own work, beside the sides, and so is left
out of the sum that "other" completes), as Markdown tables."""
import json
import sys

scale = {"ns": 1e-9, "us": 1e-6, "ms": 1e-3, "s": 1.0}
runs = {}
for b in json.load(open(sys.argv[1]))["benchmarks"]:
    if b.get("aggregate_name") != "median":
        continue
    case, _, fmt = b["run_name"].partition("/")
    runs.setdefault(fmt.split("/")[0], {})[case] = b

seconds = lambda b: b["real_time"] * scale[b["time_unit"]]
variants = [("", "all outputs"), ("_no_view", "--no-view")]
print("| file | outputs | Gmsh read s | copy of output s | limit s | kestrom s | ratio "
      "| peak MB per M triangles |")
print("|---|---|---|---|---|---|---|---|")
for fmt, cases in runs.items():
    for suffix, label in variants:
        read, tool, copy = cases["gmsh_read"], cases["kestrom" + suffix], cases["copy_output" + suffix]
        limit = seconds(read) + seconds(copy)
        mega = tool["triangles"] / 1e6
        print(f"| {fmt} | {label} | {seconds(read):.3f} | {seconds(copy):.3f} | {limit:.3f} | "
              f"{seconds(tool):.3f} | {seconds(tool) / limit:.2f} | {tool['peak_rss_MB'] / mega:.0f} |")
print()
order = ["reading", "sides", "edge table", "counting", "filling", "writing"]
print("Seconds per stage:")
print()
print("| file | outputs | " + " | ".join(order) + " | other |")
print("|---" * (len(order) + 3) + "|")
for fmt, cases in runs.items():
    for suffix, label in variants:
        tool = cases["kestrom" + suffix]
        stages = [tool.get("stage " + s, 0.0) for s in order]
        print(f"| {fmt} | {label} | " + " | ".join(f"{s:.3f}" for s in stages) +
              f" | {seconds(tool) - sum(stages):.3f} |")
print()
print("Shares of the run:")
print()
print("| file | outputs | " + " | ".join(order) + " | other |")
print("|---" * (len(order) + 3) + "|")
for fmt, cases in runs.items():
    for suffix, label in variants:
        tool = cases["kestrom" + suffix]
        total = seconds(tool)
        shares = [tool.get("stage " + s, 0.0) / total for s in order]
        print(f"| {fmt} | {label} | " + " | ".join(f"{100 * s:.0f} %" for s in shares) +
              f" | {100 * (1 - sum(shares) + shares[order.index('edge table')]):.0f} % |")
