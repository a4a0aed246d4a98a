#!/usr/bin/env bash
# Meshing on 1, 4 and every thread: bench/program/boxes_with_plate_free.geo
# (14 faces meshed freely) at --mesh-size 0.0045, about 1.46 million
# triangles, --prepare-only, one run each in a row, with the wall time, the
# CPU time of the program and its readers, the speedup against one thread,
# and whether the prepared arrays are byte for byte those of one thread.
# Then, at --mesh-size 0.05 (a small mesh), the instructions of each under
# callgrind, the readers included.
#   bench/program/meshing.sh [mesh size]
# KESTROM_BENCH_BUILD names the build folder (build by default).
set -euo pipefail
cd "$(dirname "$0")/../.."
build="${KESTROM_BENCH_BUILD:-build}"
cmake --build "$build" -j 4 --target kestrom_program >/dev/null
program="$build/program/kestrom"
model=bench/program/boxes_with_plate_free.geo
size="${1:-0.0045}"
work="$build/meshing-work"
rm -rf "$work"
mkdir -p "$work"
cores="$(nproc)"
echo "load average before: $(cut -d' ' -f1-3 /proc/loadavg), $cores cores"
echo "| --threads | triangles | wall s | CPU s | speedup | arrays as on 1 thread |"
echo "|---|---|---|---|---|---|"
one=""
for threads in 1 4 0; do
  out="$work/t$threads"
  /usr/bin/time -f "%e %U %S" -o "$work/time$threads" \
    "$program" "$model" -o "$out" --prepare-only --quiet --mesh-size "$size" --threads "$threads"
  read -r wall user sys < "$work/time$threads"
  triangles="$(/usr/bin/python3 -c "import numpy; print(f'{numpy.load(\"$out/triangles.npy\", mmap_mode=\"r\").shape[0]:,}')")"
  [[ -z "$one" ]] && one="$wall"
  same=yes
  for f in "$work/t1"/*.npy; do cmp -s "$f" "$out/$(basename "$f")" || same=no; done
  label="$threads"; [[ "$threads" == 0 ]] && label="0 ($(( cores < 16 ? cores : 16 )))"
  printf '| %s | %s | %.2f | %.2f | %.2f | %s |\n' "$label" "$triangles" "$wall" "$(echo "$user + $sys" | bc)" \
    "$(echo "$one / $wall" | bc -l)" "$same"
  [[ "$threads" != 1 ]] && rm -rf "$out"
done
echo "load average after: $(cut -d' ' -f1-3 /proc/loadavg)"
echo
echo "instructions at --mesh-size 0.05 (callgrind, the program and its readers, unsandboxed:"
echo "the sandbox refuses what valgrind needs):"
for threads in 1 4 0; do
  rm -rf "$work/cg"
  mkdir -p "$work/cg"
  KESTROM_NO_SANDBOX=1 valgrind --tool=callgrind --trace-children=yes --callgrind-out-file="$work/cg/out.%p" \
    "$program" "$model" -o "$work/cg/run" --prepare-only --quiet --mesh-size 0.05 --threads "$threads" 2>/dev/null
  total="$(cat "$work/cg"/out.* | awk '/^summary:/ { n += $2 } END { printf "%.0f", n }')"
  printf '  --threads %s: %s instructions\n' "$threads" "$total"
done
