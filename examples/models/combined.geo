// Two touching dielectric cubes with a metal fin joining them, capped by a
// metal T in free space:
// - cube [0,1]^3 is region 1, cube [1,2] x [0,1] x [0,1] region 2, sharing
//   the face x = 1;
// - a metal fin stands on the top edge of that shared face, in the plane
//   x = 1 from z = 1 to z = 1.5, so the top edge joins four triangles: the
//   fin, both cubes' top faces and the shared face;
// - a metal cap in the plane z = 1.5, from x = 0.5 to x = 1.5, meets the fin's
//   upper edge in its middle: three metal triangles in region 0 alone.
// The other three edges of the shared face join three interface triangles.
// So the model has single-region, all-interface and mixed junctions.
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
cap() = Surface In BoundingBox{0.5 - e, -e, 1.5 - e, 1.5 + e, 1 + e, 1.5 + e};
faces() = Surface{:};
faces() -= fin();
faces() -= cap();
Physical Surface("metal", 20) = {fin(), cap()};
Physical Surface(10) = faces();

// Every curve cut into 6 segments, every face a 6 x 6 grid of split squares.
Transfinite Curve{:} = 7;
Transfinite Surface{:};
