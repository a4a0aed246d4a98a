// A metal-filled unit cube in free space. The volume named "pec" is region 1:
// its faces are metal and its own side takes no basis functions, so every
// edge carries one basis function, in region 0.
SetFactory("OpenCASCADE");
Box(1) = {0, 0, 0, 1, 1, 1};

Physical Volume("pec", 1) = {1};
Physical Surface(10) = Surface{:};

// A structured mesh: every curve cut into 8 segments, every face an 8 x 8
// grid of squares, each split into two triangles.
Transfinite Curve{:} = 9;
Transfinite Surface{:};
