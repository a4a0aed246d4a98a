// A sphere of radius 1 m in free space, meshed with elements of size 0.3:
// region 1 inside, metal-filled ("pec"), so every edge carries one basis
// function, in region 0.
SetFactory("OpenCASCADE");
Sphere(1) = {0, 0, 0, 1};
Physical Volume("pec", 1) = {1};
Physical Surface(10) = {1};
Mesh.MeshSizeMin = 0.3;
Mesh.MeshSizeMax = 0.3;
