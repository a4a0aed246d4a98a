#!/usr/bin/env bash
# Instructions and simulated mispredicted branches per edge of each pass
# alone, library and inline loop, from cachegrind: every pass runs once
# after the same set-up, and the set-up's own counts are subtracted. A
# further column gives the library's instructions with the two-triangle
# bodies and the junction filling body inside the caller's loop, which
# leaves out what the call boundary costs.
#   scripts/bench-instructions.sh [EDGES]   (default 100000, mesh order)
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
edges=${1:-100000}
cmake -S . -B build-bench -DCMAKE_BUILD_TYPE=Release -DKESTROM_BUILD_BENCHMARKS=ON \
  -DKESTROM_BUILD_TESTS=OFF -DKESTROM_BUILD_FORTRAN=OFF >/dev/null
cmake --build build-bench -j 4 --target pass_instructions pass_instructions_inlined >/dev/null
probe=build-bench/bench/pass_instructions
inlined=build-bench/bench/pass_instructions_inlined
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
runs=()
for mesh in 0 1 2; do
  for layout in 0 1; do
    "$probe" "$edges" $mesh $layout 0 count check >/dev/null
    runs+=("$mesh $layout count none")
    for pass in count fill; do
      for side in library skeleton; do runs+=("$mesh $layout $pass $side"); done
    done
  done
done
for mesh in 0 1 2; do
  for layout in 0 1; do
    runs+=("$mesh $layout count none-inlined")
    for pass in count fill; do runs+=("$mesh $layout $pass inlined"); done
  done
done
printf '%s\n' "${runs[@]}" | xargs -P 4 -L 1 sh -c \
  'case "$3" in *inlined) p='"$inlined"' side=${3%-inlined} ;; *) p='"$probe"' side=$3 ;; esac
   valgrind --tool=cachegrind --cache-sim=no --branch-sim=yes --cachegrind-out-file=/dev/null \
     "$p" '"$edges"' "$0" "$1" 0 "$2" "$side" 2>"'"$work"'/$0-$1-$2-$3" >/dev/null'
/usr/bin/python3 - "$work" "$edges" <<'PY'
import os, re, sys
work, edges = sys.argv[1], int(sys.argv[2])
def counts(name):
    text = open(os.path.join(work, name)).read()
    num = lambda label: int(re.search(label + r":\s+([\d,]+)", text).group(1).replace(",", ""))
    return num(r"I\s+refs"), num("Mispredicts")
meshes = {"0": "3% junctions", "1": "30% junctions", "2": "10% T-junctions"}
layouts = {"0": "C", "1": "Fortran"}
print("| mesh | layout | pass | library instr/edge | skeleton instr/edge | ratio "
      "| library mispredicts/edge | skeleton mispredicts/edge | library, bodies inlined |")
print("|---|---|---|---|---|---|---|---|---|")
for mesh in "012":
    for layout in "01":
        base_i, base_m = counts(f"{mesh}-{layout}-count-none")
        inlined_base, _ = counts(f"{mesh}-{layout}-count-none-inlined")
        for p in ("count", "fill"):
            li, lm = counts(f"{mesh}-{layout}-{p}-library")
            si, sm = counts(f"{mesh}-{layout}-{p}-skeleton")
            ii = (counts(f"{mesh}-{layout}-{p}-inlined")[0] - inlined_base) / edges
            li, lm, si, sm = [(x - b) / edges for x, b in
                              ((li, base_i), (lm, base_m), (si, base_i), (sm, base_m))]
            print(f"| {meshes[mesh]} | {layouts[layout]} | {p} | {li:.0f} | {si:.0f} | "
                  f"{li / si:.2f} | {lm:.2f} | {sm:.2f} | {ii:.0f} |")
PY
