// A sheet inside a box, fragmented with it, so that the box's region lies
// on both its sides. No physical groups: sheet_in_box_grouped.geo adds them.
SetFactory("OpenCASCADE");
Box(1) = {0, 0, 0, 1, 1, 1};
Rectangle(10) = {0.2, 0.2, 0.5, 0.6, 0.6};
BooleanFragments{ Volume{1}; Delete; }{ Surface{10}; Delete; }
Mesh.MeshSizeMax = 0.3;
