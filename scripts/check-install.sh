#!/usr/bin/env bash
# Installs kestrom into a fresh prefix and builds a caller's project against
# the installed tree, once with CMake and once with pkg-config, then runs it.
# The same for callers of the preparation (the component prep, pkg-config
# kestrom-prep), each of which prepares a bundled model and must find its
# figures derived by hand. Then stages an install with prefix /usr and
# Debian's multiarch libdir under DESTDIR, as a package build does, and
# builds the C, C++ and Fortran callers through pkg-config alone from the
# staging area.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
prefix="$work/prefix"
jobs=${JOBS:-$(nproc)}

cmake -S . -B "$work/build" -DKESTROM_BUILD_TESTS=OFF -DCMAKE_INSTALL_PREFIX="$prefix" >/dev/null
cmake --build "$work/build" -j "$jobs" --target kestrom kestrom_prep_shared >/dev/null
# The enumeration across MPI ranks, when this machine has MPI and METIS.
targets=$(cmake --build "$work/build" --target help)
if grep -qw kestrom_mpi_shared <<<"$targets"; then
  cmake --build "$work/build" -j "$jobs" --target kestrom_mpi_shared >/dev/null
fi
cmake --install "$work/build" >/dev/null
echo "installed:"
(cd "$prefix" && find . -type f -o -type l | sort | sed 's/^/  /')

expect() {  # program: prints 11 basis functions
  local out
  out=$("$@") || { echo "FAILED: $* exited non-zero" >&2; exit 1; }
  [[ ${out%%$'\n'*} == "11 basis functions" ]] || { echo "FAILED: $*" >&2; exit 1; }
  echo "ok: $(basename "$1")"
}

echo "== CMake consumer"
cmake -S tests/consumer -B "$work/consumer" -DCMAKE_PREFIX_PATH="$prefix" \
      -DEXAMPLES="$PWD/examples" >/dev/null
cmake --build "$work/consumer" -j "$jobs" >/dev/null
for p in consumer_c consumer_cpp consumer_cpp11 consumer_fortran; do expect "$work/consumer/$p"; done
# A caller of the routines alone needs no Gmsh.
for p in consumer_c consumer_cpp consumer_fortran; do
  if ldd "$work/consumer/$p" | grep -q gmsh; then echo "FAILED: $p needs Gmsh" >&2; exit 1; fi
done

# The figures of the bundled model, as the preparing callers print them,
# from the ones derived by hand beside the model.
model=examples/models/combined
figures=$(/usr/bin/python3 - "$model.expected.json" <<'PY'
import json, sys
e = json.load(open(sys.argv[1]))
print(f"{e['edges']} edges, {e['triangles']} triangles, {e['basis_total']} basis functions")
for r in e["regions"]:
    for k in (1, 2):
        n = r[f"list_{k}"]
        print(f"region {r['region']} list_{k}: {n} row{'' if n == 1 else 's'}")
PY
)
expect_figures() {  # program: prepares the model and prints its figures
  local out
  out=$("$1" "$model.msh") || { echo "FAILED: $1 exited non-zero" >&2; exit 1; }
  [[ $out == "$figures" ]] || { echo "FAILED: $1 printed"$'\n'"$out"$'\n'"not"$'\n'"$figures" >&2; exit 1; }
  echo "ok: $(basename "$1") ($model.msh: ${figures%%$'\n'*})"
}

echo "== CMake consumer of the component prep"
cmake -S tests/consumer_prep -B "$work/consumer_prep" -DCMAKE_PREFIX_PATH="$prefix" \
      -DEXAMPLES="$PWD/examples" >/dev/null
cmake --build "$work/consumer_prep" -j "$jobs" >/dev/null
for p in prepare_c prepare_cpp prepare_fortran; do expect_figures "$work/consumer_prep/$p"; done

# The program installed alone, as scripts/run-example.sh tells a newcomer
# to, into a prefix of its own: it must bring the reader that runs Gmsh.
if grep -qw kestrom_program <<<"$targets"; then
  echo "== the program installed alone (component program)"
  cmake --build "$work/build" -j "$jobs" --target kestrom_program >/dev/null
  cmake --install "$work/build" --component program --prefix "$work/program" >/dev/null
  "$work/program/bin/kestrom" --quiet --no-view -o "$work/program-out" -- "$model.msh" >/dev/null ||
    { echo "FAILED: the program installed alone cannot run on $model.msh" >&2; exit 1; }
  /usr/bin/python3 - "$model.expected.json" "$work/program-out/summary.json" <<'PY' ||
import json, sys
expected, summary = (json.load(open(p)) for p in sys.argv[1:])
sys.exit(summary["basis_total"] != expected["basis_total"])
PY
    { echo "FAILED: the program installed alone gives another basis_total" >&2; exit 1; }
  echo "ok: kestrom installed alone ($model.msh)"
fi

if [[ -f $(find "$prefix" -name kestromMpiTargets.cmake | head -1) ]]; then
  echo "== CMake consumer of the component mpi, on four ranks and on three"
  cmake -S mpi/consumer -B "$work/consumer_mpi" -DCMAKE_PREFIX_PATH="$prefix" \
        -DKESTROM_SOURCE="$PWD" >/dev/null
  cmake --build "$work/consumer_mpi" -j "$jobs" >/dev/null
  mpirun=(mpirun --allow-run-as-root --oversubscribe)
  out=$("${mpirun[@]}" -np 4 "$work/consumer_mpi/count_and_fill" "$model.msh")
  basis_total=$(/usr/bin/python3 -c 'import json,sys; print(json.load(open(sys.argv[1]))["basis_total"])' \
                "$model.expected.json")
  [[ $(grep -c "of $basis_total\$" <<<"$out") == 4 ]] ||
    { echo "FAILED: count_and_fill printed"$'\n'"$out" >&2; exit 1; }
  echo "ok: count_and_fill on 4 ranks"
  [[ $("${mpirun[@]}" -np 3 "$work/consumer_mpi/c_api_test" "$model.msh") == ok ]] ||
    { echo "FAILED: c_api_test" >&2; exit 1; }
  echo "ok: c_api_test on 3 ranks"
fi

# Builds and runs the three examples with nothing but what pkg-config gives
# for the kestrom.pc in folder $1; $2 names the outputs. Every path it gives
# must lie below $3, the tree that was installed.
pkg_config_consumers() {
  local pcdir=$1 name=$2 tree=$3 libdir source path out="$work/$2"
  export PKG_CONFIG_PATH="$pcdir"
  [[ $(pkg-config --modversion kestrom) == 1.0.0 ]]
  libdir=$(pkg-config --variable=libdir kestrom)
  source=$(pkg-config --variable=fortransource kestrom)
  for path in "$libdir" "$(pkg-config --variable=includedir kestrom)" "$source"; do
    [[ -e $path && $(realpath "$path") == "$(realpath "$tree")"/* ]] ||
      { echo "FAILED: pkg-config names $path, not inside $tree" >&2; exit 1; }
  done
  mkdir -p "$out"
  cc -std=c99 -Wall -Wextra -pedantic examples/example.c $(pkg-config --cflags --libs kestrom) \
     -Wl,-rpath,"$libdir" -o "$out/pc_c"
  c++ -std=c++17 -Wall -Wextra examples/example.cpp $(pkg-config --cflags --libs kestrom) \
     -Wl,-rpath,"$libdir" -o "$out/pc_cpp"
  (cd "$out" && gfortran "$source" "$OLDPWD/examples/example.f90" $(pkg-config --libs kestrom) \
     -Wl,-rpath,"$libdir" -o pc_fortran)
  for p in pc_c pc_cpp pc_fortran; do expect "$out/$p"; done

  [[ $(pkg-config --modversion kestrom-prep) == 1.0.0 ]]
  local prep_source
  prep_source=$(pkg-config --variable=fortransource kestrom-prep)
  [[ -e $prep_source && $(realpath "$prep_source") == "$(realpath "$tree")"/* ]] ||
    { echo "FAILED: pkg-config kestrom-prep names $prep_source, not inside $tree" >&2; exit 1; }
  cc -std=c99 -Wall -Wextra -pedantic examples/prepare.c $(pkg-config --cflags --libs kestrom-prep) \
     -Wl,-rpath,"$libdir" -o "$out/pc_prepare_c"
  c++ -std=c++17 -Wall -Wextra examples/prepare.cpp $(pkg-config --cflags --libs kestrom-prep) \
     -Wl,-rpath,"$libdir" -o "$out/pc_prepare_cpp"
  (cd "$out" && gfortran "$source" "$prep_source" "$OLDPWD/examples/f90/basis_lists_prepared.f90" \
     $(pkg-config --libs kestrom-prep) -Wl,-rpath,"$libdir" -o pc_prepare_fortran)
  for p in pc_prepare_c pc_prepare_cpp pc_prepare_fortran; do expect_figures "$out/$p"; done
}

echo "== pkg-config consumer"
pc=$(dirname "$(find "$prefix" -name kestrom.pc)")
pkg_config_consumers "$pc" prefix "$prefix"

echo "== pkg-config consumer of a staged install under /usr with a multiarch libdir"
multiarch=$(gcc -print-multiarch)
multiarch=${multiarch:-x86_64-linux-gnu}
stage="$work/stage"
cmake -S . -B "$work/build-usr" -DKESTROM_BUILD_TESTS=OFF -DCMAKE_INSTALL_PREFIX=/usr \
      -DCMAKE_INSTALL_LIBDIR="lib/$multiarch" >/dev/null
cmake --build "$work/build-usr" -j "$jobs" --target kestrom kestrom_prep_shared >/dev/null
DESTDIR="$stage" cmake --install "$work/build-usr" >/dev/null
[[ -f "$stage/usr/lib/$multiarch/pkgconfig/kestrom.pc" ]] ||
  { echo "FAILED: no kestrom.pc in usr/lib/$multiarch/pkgconfig" >&2; exit 1; }
pkg_config_consumers "$stage/usr/lib/$multiarch/pkgconfig" staged "$stage/usr"
echo "install check passed"
