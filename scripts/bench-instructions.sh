#!/usr/bin/env bash
# Instructions and simulated mispredicted branches per edge of each pass
# alone, library and inline loops (the skeleton, which replays a plan, and
# the loop that decides two-triangle edges itself), from cachegrind: every
# pass runs once after the same set-up, and the set-up's own counts are
# subtracted.
#
# The library is measured as built for the benchmarks (Release) and as a
# plain `cmake -S . -B build` builds it (the default build type,
# RelWithDebInfo), both loaded with dlopen. With --against REV the library
# of that revision is measured beside them, built both ways from
# `git archive REV`, against the same inline loop. A last column gives the
# library's instructions with the two-triangle bodies and the junction
# filling body inside the caller's loop, which leaves out what the call
# boundary costs.
#
#   scripts/bench-instructions.sh [EDGES] [--against REV]
#
# EDGES (default 100000) is the size of the three junction meshes; the mesh
# with the metal band runs at 3 times that (per edge, in mesh order, the
# counts do not depend on the size).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
edges=100000
against=""
while [ $# -gt 0 ]; do
  case "$1" in
    --against) against=$2; shift 2 ;;
    *) edges=$1; shift ;;
  esac
done
band_edges=$(( edges * 3 ))
cmake -S . -B build-bench -DCMAKE_BUILD_TYPE=Release -DKESTROM_BUILD_BENCHMARKS=ON \
  -DKESTROM_BUILD_TESTS=OFF -DKESTROM_BUILD_FORTRAN=OFF >/dev/null
cmake --build build-bench -j 4 --target pass_instructions pass_instructions_inlined >/dev/null
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# build_library SOURCE DIR [cmake options]: the shared library alone.
build_library() {
  local source=$1 dir=$2
  shift 2
  cmake -S "$source" -B "$dir" -DKESTROM_BUILD_TESTS=OFF -DKESTROM_BUILD_FORTRAN=OFF \
    -DKESTROM_BUILD_PROGRAM=OFF -DKESTROM_BUILD_PYTHON=OFF "$@" >/dev/null
  cmake --build "$dir" -j 4 --target kestrom >/dev/null
}
build_library . build-bench-default
libraries=("release=$PWD/build-bench/libkestrom.so" "default=$PWD/build-bench-default/libkestrom.so")
if [ -n "$against" ]; then
  mkdir "$work/src"
  git archive "$against" | tar -x -C "$work/src"
  build_library "$work/src" "$work/release" -DCMAKE_BUILD_TYPE=Release
  build_library "$work/src" "$work/default"
  libraries+=("before=$work/release/libkestrom.so" "before_default=$work/default/libkestrom.so")
fi

probe=build-bench/bench/pass_instructions
inlined=build-bench/bench/pass_instructions_inlined
size() { if [ "$1" = 3 ]; then echo "$band_edges"; else echo "$edges"; fi; }
runs=()
for mesh in 0 1 2 3; do
  for layout in 0 1; do
    "$probe" "$(size $mesh)" $mesh $layout 0 count check >/dev/null
    for entry in "${libraries[@]}"; do
      name=${entry%%=*}
      runs+=("$mesh $layout count none $name")
      for pass in count fill; do runs+=("$mesh $layout $pass library $name"); done
    done
    for pass in count fill; do
      runs+=("$mesh $layout $pass skeleton release" "$mesh $layout $pass deciding release")
    done
    runs+=("$mesh $layout count none-inlined release")
    for pass in count fill; do runs+=("$mesh $layout $pass inlined release"); done
  done
done
# Each run: MESH LAYOUT PASS SIDE LIBRARY, with the library's path looked up.
for entry in "${libraries[@]}"; do echo "$entry"; done >"$work/libraries"
printf '%s\n' "${runs[@]}" | xargs -P 4 -L 1 sh -c '
  mesh=$0 layout=$1 pass=$2 side=$3 name=$4
  edges='"$edges"'; [ "$mesh" = 3 ] && edges='"$band_edges"'
  library=$(grep "^$name=" '"$work"'/libraries | cut -d= -f2-)
  case "$side" in *inlined) p='"$inlined"' what=${side%-inlined} ;; *) p='"$probe"' what=$side ;; esac
  KESTROM_BENCH_LIBRARY=$library valgrind --tool=cachegrind --cache-sim=no --branch-sim=yes \
    --cachegrind-out-file=/dev/null "$p" "$edges" "$mesh" "$layout" 0 "$pass" "$what" \
    2>"'"$work"'/$mesh-$layout-$pass-$side-$name" >/dev/null'
/usr/bin/python3 - "$work" "$edges" "$band_edges" "${libraries[@]}" <<'PY'
import os, re, sys
work, edges, band_edges = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
names = [entry.split("=", 1)[0] for entry in sys.argv[4:]]
def counts(name):
    text = open(os.path.join(work, name)).read()
    num = lambda label: int(re.search(label + r":\s+([\d,]+)", text).group(1).replace(",", ""))
    return num(r"I\s+refs"), num("Mispredicts")
meshes = {"0": "3% junctions", "1": "30% junctions", "2": "10% T-junctions",
          "3": "metal band and fins"}
layouts = {"0": "C", "1": "Fortran"}
titles = {"release": "library", "default": "library, default build",
          "before": "before", "before_default": "before, default build"}
header = ["mesh", "layout", "pass", "skeleton instr/edge"]
for n in names:
    header += [f"{titles[n]} instr/edge", "ratio"]
header += ["deciding loop instr/edge", "library / deciding loop",
           "library mispredicts/edge", "skeleton mispredicts/edge", "library, bodies inlined"]
print("| " + " | ".join(header) + " |")
print("|" + "---|" * len(header))
for mesh in "0123":
    size = band_edges if mesh == "3" else edges
    for layout in "01":
        key = f"{mesh}-{layout}"
        for p in ("count", "fill"):
            base_i, base_m = counts(f"{key}-count-none-release")
            si, sm = counts(f"{key}-{p}-skeleton-release")
            si, sm = (si - base_i) / size, (sm - base_m) / size
            row = [meshes[mesh], layouts[layout], p, f"{si:.0f}"]
            for n in names:
                b, _ = counts(f"{key}-count-none-{n}")
                li, _ = counts(f"{key}-{p}-library-{n}")
                row += [f"{(li - b) / size:.0f}", f"**{(li - b) / size / si:.2f}**"]
            li, lm = counts(f"{key}-{p}-library-release")
            lm = (lm - base_m) / size
            inlined_base, _ = counts(f"{key}-count-none-inlined-release")
            ii = (counts(f"{key}-{p}-inlined-release")[0] - inlined_base) / size
            di = (counts(f"{key}-{p}-deciding-release")[0] - base_i) / size
            row += [f"{di:.0f}", f"**{(li - counts(f'{key}-count-none-release')[0]) / size / di:.2f}**",
                    f"{lm:.2f}", f"{sm:.2f}", f"{ii:.0f}"]
            print("| " + " | ".join(row) + " |")
PY
