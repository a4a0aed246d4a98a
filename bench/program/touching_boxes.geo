// Many touching bodies for the tool's benchmark: a 4 x 4 x 4 stack of unit
// boxes, fragmented so that neighbours share the faces between them, each
// box a region of its own. Every face is a structured grid of n by n
// squares, two triangles each: 240 faces, 480 n^2 triangles (n = 46:
// 1,015,680). Most faces meet eight others or more at their rims, so the
// preparation's contact checks see many pairs of surfaces side by side.
SetFactory("OpenCASCADE");
DefineConstant[ n = 46 ];
v = 0;
For i In {0:3}
  For j In {0:3}
    For l In {0:3}
      v += 1;
      Box(v) = {i, j, l, 1, 1, 1};
    EndFor
  EndFor
EndFor
BooleanFragments{ Volume{1:64}; Delete; }{}
For r In {1:64}
  Physical Volume(r) = {r};
EndFor
Physical Surface(1000) = Surface{:};
Transfinite Curve{:} = n + 1;
Transfinite Surface{:};
