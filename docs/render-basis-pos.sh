#!/usr/bin/env bash
# Renders a kestrom output folder's basis.pos over its mesh into a PNG,
# headless under Xvfb: the picture in the README. VIEW names another view
# file of the folder: the solver's currents.pos for docs/solver.md.
#   docs/render-basis-pos.sh MESH OUTPUT_FOLDER PNG [VIEW]
set -euo pipefail
mesh="$1" folder="$2" view="${4:-basis.pos}"
png="$(cd "$(dirname "$3")" && pwd)/$(basename "$3")"  # Gmsh prints relative to its own folder
script=$(mktemp --suffix=.geo)
trap 'rm -f "$script"' EXIT
cat > "$script" <<EOF_SCRIPT
General.GraphicsWidth = 1000;
General.GraphicsHeight = 700;
General.Trackball = 0;
General.RotationX = -65;
General.RotationY = 0;
General.RotationZ = -30;
General.ScaleX = 0.85;
General.ScaleY = 0.85;
General.ScaleZ = 0.85;
General.SmallAxes = 0;
Geometry.Points = 0;
Geometry.Curves = 0;
Mesh.SurfaceEdges = 0;
Mesh.SurfaceFaces = 0;
Mesh.Lines = 0;
Mesh.Points = 0;
// The view file carries its own view options: colours, legend, edge widths.
Print "$png";
Exit;
EOF_SCRIPT
xvfb-run -a -s "-screen 0 1280x1024x24" gmsh "$mesh" "$folder/$view" "$script" >/dev/null
