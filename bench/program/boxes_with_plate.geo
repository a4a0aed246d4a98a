// Two touching dielectric boxes with a metal plate, for the program's benchmark:
// the boxes [0,1]^3 (region 1) and [1,2] x [0,1] x [0,1] (region 2) share the
// face x = 1; a metal fin stands on the top edge of that face (x = 1, z from
// 1 to 1.5) and a metal plate in the plane z = 1.5 (x from 0.5 to 1.5) meets
// the fin's upper edge in its middle. So every kind of edge is there:
// interfaces, metal faces, and single-region, all-interface and mixed
// junctions. Every face is a structured grid of n by n squares, two
// triangles each: 14 faces, 28 n^2 triangles (n = 189: 1,000,188).
SetFactory("OpenCASCADE");
DefineConstant[ n = 189 ];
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

Transfinite Curve{:} = n + 1;
Transfinite Surface{:};
