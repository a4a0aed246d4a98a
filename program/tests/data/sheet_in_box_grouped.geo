// sheet_in_box.geo with physical groups; the sheet's group is named by
// sheet_name, "metal" unless the including file sets it first.
Include "sheet_in_box.geo";
DefineConstant[ sheet_name = "metal" ];
Physical Volume("glass", 1) = Volume{:};
Physical Surface(Str(sheet_name), 20) = Surface In BoundingBox{0.1, 0.1, 0.4, 0.9, 0.9, 0.6};
Physical Surface(21) = {11:16};
