SetFactory("OpenCASCADE");
Box(1) = {0, 0, 0, 1, 1, 1};
Box(2) = {0.5, 0.3, 0.2, 1, 1, 1};
Physical Volume("a", 1) = {1};
Physical Volume("b", 2) = {2};
Physical Surface(10) = Surface{:};
