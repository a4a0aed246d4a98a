// A 1 m cube in 0.25 m squares and, apart from it, a 2 mm cube of one cell
// a side: at 80 MHz the small cube's 18 edges are shorter than λ/1000.
Point(1) = {0, 0, 0};
line[] = Extrude {1, 0, 0} { Point{1}; Layers{4}; };
face[] = Extrude {0, 1, 0} { Line{line[1]}; Layers{4}; };
big[] = Extrude {0, 0, 1} { Surface{face[1]}; Layers{4}; };
Point(100) = {2, 0, 0};
tline[] = Extrude {0.002, 0, 0} { Point{100}; Layers{1}; };
tface[] = Extrude {0, 0.002, 0} { Line{tline[1]}; Layers{1}; };
tiny[] = Extrude {0, 0, 0.002} { Surface{tface[1]}; Layers{1}; };
Physical Volume("cube", 1) = {big[1]};
Physical Volume("grain", 2) = {tiny[1]};
Physical Surface("walls") = Surface{:};
