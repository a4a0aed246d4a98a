// Two touching unit cubes put in one physical volume, with a metal lid on the
// left cube's top face: a model with the two flaws the library warns about.
// - The shared face x = 1 has region 1 on both sides: a redundant interface.
// - With region 1 inactive (--inactive 1), the lid beside the left cube's
//   side faces is a superfluous metal face.
SetFactory("OpenCASCADE");
Box(1) = {0, 0, 0, 1, 1, 1};
Box(2) = {1, 0, 0, 1, 1, 1};
BooleanFragments{ Volume{1}; Delete; }{ Volume{2}; Delete; }

e = 1e-6;
Physical Volume("dielectric", 1) = Volume{:};
lid() = Surface In BoundingBox{-e, -e, 1 - e, 1 + e, 1 + e, 1 + e};
faces() = Surface{:};
faces() -= lid();
Physical Surface("metal", 20) = lid();
Physical Surface(10) = faces();

// Every curve cut into 3 segments, every face a 3 x 3 grid of split squares.
Transfinite Curve{:} = 4;
Transfinite Surface{:};
