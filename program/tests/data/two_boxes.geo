// Two touching dielectric boxes in free space: the edges around their
// shared face are junctions of three surfaces.
SetFactory("OpenCASCADE");
Box(1) = {0, 0, 0, 1, 1, 1};
Box(2) = {1, 0, 0, 1, 1, 1};
BooleanFragments{ Volume{1}; Delete; }{ Volume{2}; Delete; }
Physical Volume("glass", 1) = {1};
Physical Volume("water", 2) = {2};
// Saved with the mesh, so that a .msh made from this file reads the same.
Physical Surface(10) = Surface{:};
Mesh.MeshSizeMax = 0.5;
