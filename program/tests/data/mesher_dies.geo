// A box whose faces Gmsh 4.8's mesher is asked to recombine with an
// algorithm it crashes on: the mesher dies of a signal.
SetFactory("OpenCASCADE");
Box(1) = {0, 0, 0, 1, 1, 1};
Mesh.RecombineAll = 1;
Mesh.Algorithm = 8;
Mesh.RecombinationAlgorithm = 3;
