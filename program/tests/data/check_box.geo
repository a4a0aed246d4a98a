// A 2 x 1 x 1 m box in squares of 0.25 m, each cut along a diagonal:
// 320 triangles, 480 edges of 0.25 m and 0.354 m.
Point(1) = {0, 0, 0};
line[] = Extrude {2, 0, 0} { Point{1}; Layers{8}; };
face[] = Extrude {0, 1, 0} { Line{line[1]}; Layers{4}; };
body[] = Extrude {0, 0, 1} { Surface{face[1]}; Layers{4}; };
Physical Volume("body", 1) = {body[1]};
Physical Surface("wall") = {face[1], body[0], body[2], body[3], body[4], body[5]};
