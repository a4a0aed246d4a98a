// A zero-thickness metal plate through a dielectric unit cube. The plate lies
// in the plane z = 0.5, from x = -0.5 to x = 1.5 and across the whole cube in
// y, so it cuts the cube into two halves, both in region 1, and sticks out of
// the faces x = 0 and x = 1 into free space (region 0). Where it crosses those
// faces four triangles meet at each edge; where its inner part ends on the
// faces y = 0 and y = 1, three.
SetFactory("OpenCASCADE");
Box(1) = {0, 0, 0, 1, 1, 1};
Rectangle(100) = {-0.5, 0, 0.5, 2, 1};
BooleanFragments{ Volume{1}; Delete; }{ Surface{100}; Delete; }

e = 1e-6;
// Both halves of the cube are one region.
Physical Volume("dielectric", 1) = Volume{:};
plate() = Surface In BoundingBox{-0.5 - e, -e, 0.5 - e, 1.5 + e, 1 + e, 0.5 + e};
faces() = Surface{:};
faces() -= plate();
Physical Surface("metal", 20) = plate();
Physical Surface(10) = faces();

// Every curve cut into 5 segments, every face a 5 x 5 grid of split squares.
Transfinite Curve{:} = 6;
Transfinite Surface{:};
