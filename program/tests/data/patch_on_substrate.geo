// A metal patch drawn on a substrate's top face and never fragmented: the
// patch and the face each keep their own copy of the part they share.
SetFactory("OpenCASCADE");
Box(1) = {0, 0, 0, 2, 2, 0.2};
Rectangle(10) = {0.5, 0.5, 0.2, 1, 1};
Physical Volume("substrate", 1) = {1};
Physical Surface("metal", 20) = {10};
Physical Surface("substrate faces", 21) = {1:6};
Mesh.MeshSizeMax = 0.25;
