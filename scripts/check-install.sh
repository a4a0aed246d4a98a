#!/usr/bin/env bash
# Installs kestrom into a fresh prefix and builds a caller's project against
# the installed tree, once with CMake and once with pkg-config, then runs it.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
prefix="$work/prefix"
jobs=$(nproc)

cmake -S . -B "$work/build" -DKESTROM_BUILD_TESTS=OFF -DCMAKE_INSTALL_PREFIX="$prefix" >/dev/null
cmake --build "$work/build" -j "$jobs" --target kestrom >/dev/null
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
for p in consumer_c consumer_cpp consumer_fortran; do expect "$work/consumer/$p"; done

echo "== pkg-config consumer"
export PKG_CONFIG_PATH="$prefix/lib/pkgconfig:$prefix/lib64/pkgconfig:$prefix/lib/x86_64-linux-gnu/pkgconfig"
libdir=$(pkg-config --variable=libdir kestrom)
[[ $(pkg-config --modversion kestrom) == 1.0.0 ]]
cc -std=c99 -Wall -Wextra -pedantic examples/example.c $(pkg-config --cflags --libs kestrom) \
   -Wl,-rpath,"$libdir" -o "$work/pc_c"
c++ -std=c++17 -Wall -Wextra examples/example.cpp $(pkg-config --cflags --libs kestrom) \
   -Wl,-rpath,"$libdir" -o "$work/pc_cpp"
(cd "$work" && gfortran "$(pkg-config --variable=fortransource kestrom)" \
   "$OLDPWD/examples/example.f90" -L"$libdir" -lkestrom -Wl,-rpath,"$libdir" -o pc_fortran)
for p in pc_c pc_cpp pc_fortran; do expect "$work/$p"; done
echo "install check passed"
