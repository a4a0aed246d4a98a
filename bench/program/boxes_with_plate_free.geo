// The model of boxes_with_plate.geo meshed freely, for the meshing
// benchmark: Gmsh's 2D mesher on each of its 14 faces, at the element size
// given with --mesh-size (0.0045: about 1.46 million triangles).
SetFactory("OpenCASCADE");
Box(1) = {0, 0, 0, 1, 1, 1};
Box(2) = {1, 0, 0, 1, 1, 1};
Rectangle(100) = {1, 0, 1, 0.5, 1};
Rotate{{0, 1, 0}, {1, 0, 1}, -Pi / 2} { Surface{100}; }
Rectangle(101) = {0.5, 0, 1.5, 1, 1};
BooleanFragments{ Volume{1, 2}; Delete; }{ Surface{100, 101}; Delete; }

e = 1e-6;
Physical Volume("left", 1) = Volume In BoundingBox{-e, -e, -e, 1 + e, 1 + e, 1 + e};
Physical Volume("right", 2) = Volume In BoundingBox{1 - e, -e, -e, 2 + e, 1 + e, 1 + e};
fin() = Surface In BoundingBox{1 - e, -e, 1 - e, 1 + e, 1 + e, 1.5 + e};
plate() = Surface In BoundingBox{0.5 - e, -e, 1.5 - e, 1.5 + e, 1 + e, 1.5 + e};
faces() = Surface{:};
faces() -= fin();
faces() -= plate();
Physical Surface("metal", 20) = {fin(), plate()};
Physical Surface(10) = faces();
