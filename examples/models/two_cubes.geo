// Two dielectric unit cubes sharing the face x = 1: region 1 on the left,
// region 2 on the right, region 0 around them. The four curves around the
// shared face carry junction edges of three interface triangles.
SetFactory("OpenCASCADE");
Box(1) = {0, 0, 0, 1, 1, 1};
Box(2) = {1, 0, 0, 1, 1, 1};
// One shared face, meshed once, instead of two coincident ones.
BooleanFragments{ Volume{1}; Delete; }{ Volume{2}; Delete; }

e = 1e-6;
Physical Volume("left", 1) = Volume In BoundingBox{-e, -e, -e, 1 + e, 1 + e, 1 + e};
Physical Volume("right", 2) = Volume In BoundingBox{1 - e, -e, -e, 2 + e, 1 + e, 1 + e};
Physical Surface(10) = Surface{:};

// Every curve cut into 6 segments, every face a 6 x 6 grid of split squares.
Transfinite Curve{:} = 7;
Transfinite Surface{:};
