// Two touching boxes; only the first is in a physical volume, so the
// second has no region.
SetFactory("OpenCASCADE");
Box(1) = {0, 0, 0, 1, 1, 1};
Box(2) = {1, 0, 0, 1, 1, 1};
BooleanFragments{ Volume{1}; Delete; }{ Volume{2}; Delete; }
Physical Volume("glass", 1) = {1};
// Saved with the mesh, so that a .msh made from this file reads the same.
Physical Surface(10) = Surface{:};
Mesh.MeshSizeMax = 0.5;
