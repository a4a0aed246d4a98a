// A dielectric sphere of radius 1 in free space: region 1 inside, region 0
// outside. Every edge of the closed surface is an ordinary interface edge
// with both sides active, so each one carries two basis functions.
SetFactory("OpenCASCADE");
Sphere(1) = {0, 0, 0, 1};

Physical Volume("dielectric", 1) = {1};
// Without a physical group the surface's triangles would not be saved.
Physical Surface(10) = {1};

Mesh.MeshSizeMin = 0.2;
Mesh.MeshSizeMax = 0.2;
