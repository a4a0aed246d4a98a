// Two touching dielectric cubes, region 1 ([0,1]^3) and region 2
// ([1,2] x [0,1]^2), with their top faces in named groups: the left one in
// "Lid", a name the rules do not know (metal only when given with --metal),
// the right one in "METAL_QUIET", a metal face never warned about.
SetFactory("OpenCASCADE");
Box(1) = {0, 0, 0, 1, 1, 1};
Box(2) = {1, 0, 0, 1, 1, 1};
BooleanFragments{ Volume{1}; Delete; }{ Volume{2}; Delete; }

e = 1e-6;
Physical Volume("left", 1) = Volume In BoundingBox{-e, -e, -e, 1 + e, 1 + e, 1 + e};
Physical Volume("right", 2) = Volume In BoundingBox{1 - e, -e, -e, 2 + e, 1 + e, 1 + e};
left_lid() = Surface In BoundingBox{-e, -e, 1 - e, 1 + e, 1 + e, 1 + e};
right_lid() = Surface In BoundingBox{1 - e, -e, 1 - e, 2 + e, 1 + e, 1 + e};
faces() = Surface{:};
faces() -= left_lid();
faces() -= right_lid();
Physical Surface("Lid", 20) = left_lid();
Physical Surface("METAL_QUIET", 30) = right_lid();
Physical Surface(10) = faces();

// Every curve cut into 3 segments, every face a 3 x 3 grid of split squares.
Transfinite Curve{:} = 4;
Transfinite Surface{:};
