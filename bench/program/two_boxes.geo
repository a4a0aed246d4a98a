// Two dielectric boxes sharing a face, with a metal face on the top of the
// second, for the scaling benchmarks of the program and the Python module.
// Every face is a structured grid of n by n squares, two triangles each:
// 11 faces, 22 n^2 triangles (n = 301: 1,993,222; n = 953: 19,980,598).
// The rim of the shared face is junction edges of three triangles: all
// interface on three of its sides, interface and metal on the fourth.
SetFactory("OpenCASCADE");
DefineConstant[ n = 301 ];
Box(1) = {0, 0, 0, 1, 1, 1};
Box(2) = {1, 0, 0, 1, 1, 1};
BooleanFragments{ Volume{1, 2}; Delete; }{}
Transfinite Curve{:} = n + 1;
Transfinite Surface{:};
Physical Volume("glass", 1) = {1};
Physical Volume("resin", 2) = {2};
top() = Surface In BoundingBox{0.99, -0.01, 0.99, 2.01, 1.01, 1.01};
Physical Surface("metal", 10) = {top()};
rest() = Surface{:};
rest() -= {top()};
Physical Surface(11) = {rest()};
