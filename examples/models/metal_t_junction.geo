// Three metal sheets in free space meeting at one curve, the line x = z = 0
// from y = 0 to y = 1: two in the plane z = 0 (x from -1 to 0 and from 0 to
// 1) and one standing in the plane x = 0 (z from 0 to 1). Every edge on that
// curve is a junction of three metal triangles with region 0 all around.
SetFactory("OpenCASCADE");
Rectangle(1) = {-1, 0, 0, 1, 1};
Rectangle(2) = {0, 0, 0, 1, 1};
Rectangle(3) = {0, 0, 0, 1, 1};
Rotate{{0, 1, 0}, {0, 0, 0}, -Pi / 2} { Surface{3}; }
// One curve shared by the three sheets, meshed once.
BooleanFragments{ Surface{1}; Delete; }{ Surface{2, 3}; Delete; }

Physical Surface("metal", 20) = Surface{:};

// Every curve cut into 10 segments, every sheet a 10 x 10 grid of split squares.
Transfinite Curve{:} = 11;
Transfinite Surface{:};
