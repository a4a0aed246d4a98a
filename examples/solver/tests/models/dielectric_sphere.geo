// A sphere of radius 1 m in free space, meshed with elements of size 0.25:
// region 1 inside, a dielectric, so every edge carries two basis functions.
SetFactory("OpenCASCADE");
Sphere(1) = {0, 0, 0, 1};
Physical Volume("dielectric", 1) = {1};
Physical Surface(10) = {1};
Mesh.MeshSizeMin = 0.25;
Mesh.MeshSizeMax = 0.25;
