// The limit's first part: Gmsh's own read of a mesh file, and nothing else.
// No tool that reads the file through Gmsh can take less.
#include <gmsh.h>

#include <cstdio>

int main(int argc, char **argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: gmsh_read MESH\n");
        return 2;
    }
    gmsh::initialize(0, nullptr, false);
    gmsh::option::setNumber("General.Terminal", 0);
    gmsh::open(argv[1]);
    gmsh::finalize();
    return 0;
}
