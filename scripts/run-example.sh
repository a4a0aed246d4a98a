#!/usr/bin/env bash
# Installs what is missing, builds the kestrom program and runs it on the
# bundled model that has metal and dielectric junctions together (or on the
# model given), writing every output into out/combined (or the folder given).
# The build shows how far it has got; its full log is build/run-example-build.log.
#   scripts/run-example.sh [MODEL [OUTPUT_FOLDER]]
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
model="${1:-examples/models/combined.msh}"
out="${2:-out/combined}"
program=build/program/kestrom
log=build/run-example-build.log

echo "building the kestrom program in build/ (a minute or two the first time)" >&2
cmake -S . -B build >/dev/null
# CMake's own progress, "[ 42%]" (Makefiles) or "[12/40]" (Ninja), on one
# line on a terminal; in a log, one line per tenth.
show_progress() {
  local line percent shown=-10
  while IFS= read -r line; do
    printf '%s\n' "$line" >>"$log"
    if [[ $line =~ ^\[\ *([0-9]+)%\] ]]; then
      percent=${BASH_REMATCH[1]}
    elif [[ $line =~ ^\[([0-9]+)/([0-9]+)\] ]]; then
      percent=$((100 * BASH_REMATCH[1] / BASH_REMATCH[2]))
    else
      continue
    fi
    # Parallel jobs report out of order: only the furthest point counts.
    ((percent > shown)) || continue
    if [[ -t 2 ]]; then
      printf '\r  building %3d %%' "$percent" >&2
    elif ((percent / 10 > shown / 10)); then
      printf '  building %3d %%\n' "$percent" >&2
    fi
    shown=$percent
  done
  if [[ -t 2 ]]; then printf '\r  building done \n' >&2; else printf '  building done\n' >&2; fi
}
: >"$log"
if ! cmake --build build -j "$(nproc)" --target kestrom_program 2>&1 | show_progress; then
  echo "the build failed; the last lines of $log:" >&2
  tail -n 30 "$log" >&2
  exit 1
fi

# The paths as given, never read as options: the folder in its option's own
# argument, the model after "--".
"$program" --output="$out" -- "$model"
echo
echo "files in $out:"
ls "$out"
echo
echo "The program is $program; to put it on the PATH, install it:"
# sudo only where it is needed: root runs the install as it is, and a
# machine with root alone often has no sudo.
system_install="cmake --install build --component program"
[[ $(id -u) -eq 0 ]] || system_install="sudo $system_install"
printf '  %-61s # into %s\n' "cmake --install build --component program --prefix ~/.local" "~/.local/bin" \
  "$system_install" "/usr/local/bin"
