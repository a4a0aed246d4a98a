#!/bin/sh
# Remakes every example's .msh from its .geo: a 2D mesh in MSH 4.1, as the
# committed meshes were made (Gmsh 4.8.4).
set -eu
cd "$(dirname "$0")"
for geo in *.geo; do
    gmsh -2 -format msh41 "$geo" -o "${geo%.geo}.msh" >/dev/null
    echo "${geo%.geo}.msh"
done
