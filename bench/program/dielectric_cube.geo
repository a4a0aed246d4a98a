// An all-dielectric model for the program's benchmark: a glass cube in free
// space, its six faces meshed as structured grids of n by n squares, two
// triangles each, so 12 n^2 triangles (n = 290: 1,009,200 triangles,
// 504,602 nodes, 1,513,800 edges of two triangles each).
SetFactory("OpenCASCADE");
DefineConstant[ n = 290 ];
Box(1) = {0, 0, 0, 1, 1, 1};
Transfinite Curve{:} = n + 1;
Transfinite Surface{:};
Physical Volume("glass", 1) = {1};
Physical Surface(10) = {1:6};
