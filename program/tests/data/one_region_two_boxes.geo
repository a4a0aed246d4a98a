// Two touching boxes in one physical volume: their shared face has the same
// region on both sides, a redundant interface.
SetFactory("OpenCASCADE");
Box(1) = {0, 0, 0, 1, 1, 1};
Box(2) = {1, 0, 0, 1, 1, 1};
BooleanFragments{ Volume{1}; Delete; }{ Volume{2}; Delete; }
Physical Volume("glass", 1) = {1, 2};
Mesh.MeshSizeMax = 0.5;
