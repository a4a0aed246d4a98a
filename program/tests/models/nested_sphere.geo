// Nested volumes: a dielectric sphere of radius 1 (region 2) inside a
// dielectric cube [-2,2]^3 (region 1) in free space (region 0), with a metal
// plate floating in the cube above the sphere, at z = 1.5 over
// [-1,1] x [-1,1]. The sphere's surface lies between regions 2 and 1, the
// cube's between 1 and 0, and the plate, bounding no volume, has region 1 on
// both sides.
SetFactory("OpenCASCADE");
Box(1) = {-2, -2, -2, 4, 4, 4};
Sphere(2) = {0, 0, 0, 1};
Rectangle(100) = {-1, -1, 1.5, 2, 2};
BooleanFragments{ Volume{1}; Delete; }{ Volume{2}; Surface{100}; Delete; }

e = 1e-6;
Physical Volume("sphere", 2) = Volume In BoundingBox{-1 - e, -1 - e, -1 - e, 1 + e, 1 + e, 1 + e};
shell() = Volume{:};
shell() -= Volume In BoundingBox{-1 - e, -1 - e, -1 - e, 1 + e, 1 + e, 1 + e};
Physical Volume("shell", 1) = shell();
plate() = Surface In BoundingBox{-1 - e, -1 - e, 1.5 - e, 1 + e, 1 + e, 1.5 + e};
faces() = Surface{:};
faces() -= plate();
Physical Surface("metal", 20) = plate();
Physical Surface(10) = faces();

Mesh.MeshSizeMin = 0.5;
Mesh.MeshSizeMax = 0.5;
