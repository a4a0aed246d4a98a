// A metal-filled box whose faces are one physical surface, one of them
// meshed facing the other way: its triangles have the box on their other
// side, yet it is the same metal surface.
SetFactory("OpenCASCADE");
Box(1) = {0, 0, 0, 1, 1, 1};
Physical Volume("pec", 1) = {1};
Physical Surface("hull", 10) = Surface{:};
Reverse Surface{1};
Mesh.MeshSizeMax = 0.5;
