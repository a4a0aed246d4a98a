#!/usr/bin/env bash
# Installs what building and testing kestrom needs on a fresh Debian machine:
# the library's toolchain, the Gmsh SDK and option, JSON and Python packages
# of the kestrom program and module, scipy and matplotlib of the solver example,
# the headless X server for the program's picture, CGAL's exact predicates,
# seccomp for the model reader's sandbox, MPI and METIS for runs across ranks,
# meshio for surface meshes in Python, and a threaded BLAS with threadpoolctl
# for the solver example. Does nothing when
# everything is already there.
set -euo pipefail

packages=(cmake make g++ gcc gfortran pkg-config binutils libgtest-dev libgmock-dev
          libbenchmark-dev clang valgrind python3
          libgmsh-dev gmsh libcli11-dev nlohmann-json3-dev
          python3-dev python3-numpy pybind11-dev python3-pybind11 python3-pytest
          python3-venv python3-setuptools python3-pip python3-gmsh
          python3-scipy python3-matplotlib mypy
          xvfb xauth
          libcgal-dev libseccomp-dev libmetis-dev libopenmpi-dev openmpi-bin
          python3-mpi4py python3-meshio python3-threadpoolctl libopenblas0-pthread)

sudo_cmd=()
[[ $(id -u) -eq 0 ]] || sudo_cmd=(sudo)
updated=0
install_missing() {
  local missing=() p
  for p in "$@"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
  done
  ((${#missing[@]})) || return 0
  echo "installing: ${missing[*]}" >&2
  if ((updated == 0)); then
    "${sudo_cmd[@]}" apt-get update -qq
    updated=1
  fi
  DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends \
    "${missing[@]}" >&2
}

install_missing "${packages[@]}"
# The sanitizer and fuzzer runtime must match the installed clang.
clang_major=$(clang -dumpversion | cut -d. -f1)
install_missing "libclang-rt-${clang_major}-dev"
