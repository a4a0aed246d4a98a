// A 1 x 1 x 0.01 m box, 4 by 4 squares across and one layer through: the
// 32 triangles of its four thin faces are 0.25 m long and 0.01 m wide.
Point(1) = {0, 0, 0};
line[] = Extrude {1, 0, 0} { Point{1}; Layers{4}; };
face[] = Extrude {0, 1, 0} { Line{line[1]}; Layers{4}; };
body[] = Extrude {0, 0, 0.01} { Surface{face[1]}; Layers{1}; };
Physical Volume("plate", 1) = {body[1]};
Physical Surface("big faces") = {face[1], body[0]};
Physical Surface("thin faces") = {body[2], body[3], body[4], body[5]};
