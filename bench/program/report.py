#!/usr/bin/python3
"""Reads bench_program's Google Benchmark JSON and prints, from the medians of
its repetitions, per mesh file and for
the default outputs and --no-view, the limit (Gmsh's read plus a copy of that
output folder), the program's time, their ratio, the peak memory per million
triangles and each stage's share of the program's time (from the last run's
summary.json, medians too; "other" is process start and exit and the time between
stages; the edge table's time is its own work, beside the sides, and so is left
out of the sum that "other" completes), as Markdown tables; then what the model check adds to a --no-view
run: the two medians, their ratio and the check's own stage; and, when the run
had a baseline build (KESTROM_BENCH_BASELINE), both builds' --no-view medians
and their ratio."""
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
        read, program, copy = cases["gmsh_read"], cases["kestrom" + suffix], cases["copy_output" + suffix]
        limit = seconds(read) + seconds(copy)
        mega = program["triangles"] / 1e6
        print(f"| {fmt} | {label} | {seconds(read):.3f} | {seconds(copy):.3f} | {limit:.3f} | "
              f"{seconds(program):.3f} | {seconds(program) / limit:.2f} | {program['peak_rss_MB'] / mega:.0f} |")
print()
order = ["reading", "sides", "edge table", "counting", "filling", "writing"]
print("Seconds per stage:")
print()
print("| file | outputs | " + " | ".join(order) + " | other |")
print("|---" * (len(order) + 3) + "|")
for fmt, cases in runs.items():
    for suffix, label in variants:
        program = cases["kestrom" + suffix]
        stages = [program.get("stage " + s, 0.0) for s in order]
        print(f"| {fmt} | {label} | " + " | ".join(f"{s:.3f}" for s in stages) +
              f" | {seconds(program) - sum(stages):.3f} |")
print()
print("Shares of the run:")
print()
print("| file | outputs | " + " | ".join(order) + " | other |")
print("|---" * (len(order) + 3) + "|")
for fmt, cases in runs.items():
    for suffix, label in variants:
        program = cases["kestrom" + suffix]
        total = seconds(program)
        shares = [program.get("stage " + s, 0.0) / total for s in order]
        print(f"| {fmt} | {label} | " + " | ".join(f"{100 * s:.0f} %" for s in shares) +
              f" | {100 * (1 - sum(shares) + shares[order.index('edge table')]):.0f} % |")
print()
print("| file | --no-view s | --no-view and the check s | ratio | check stage s | check stage share |")
print("|---|---|---|---|---|---|")
for fmt, cases in runs.items():
    if "kestrom_no_view_check" not in cases:
        continue
    plain, checked = cases["kestrom_no_view"], cases["kestrom_no_view_check"]
    stage = checked.get("stage check", 0.0)
    print(f"| {fmt} | {seconds(plain):.3f} | {seconds(checked):.3f} | "
          f"{seconds(checked) / seconds(plain):.3f} | {stage:.3f} | {100 * stage / seconds(plain):.1f} % |")
if any("kestrom_baseline_no_view" in cases for cases in runs.values()):
    print()
    print("| file | baseline --no-view s | kestrom --no-view s | ratio | sides stage s, baseline | "
          "sides stage s, kestrom |")
    print("|---|---|---|---|---|---|")
    for fmt, cases in runs.items():
        if "kestrom_baseline_no_view" not in cases:
            continue
        base, plain = cases["kestrom_baseline_no_view"], cases["kestrom_no_view"]
        print(f"| {fmt} | {seconds(base):.3f} | {seconds(plain):.3f} | "
              f"{seconds(plain) / seconds(base):.3f} | {base.get('stage sides', 0.0):.3f} | "
              f"{plain.get('stage sides', 0.0):.3f} |")
