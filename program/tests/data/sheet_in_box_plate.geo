// sheet_in_box_grouped.geo with the sheet in a group whose name is not metal.
sheet_name = "plate";
Include "sheet_in_box_grouped.geo";
