// kestrom: from a Gmsh model to every region's basis lists.
#include <CLI/CLI.hpp>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

int main(int argc, char **argv) {
    CLI::App app{"From a Gmsh model to every region's RWG basis lists", "kestrom"};
    std::string input, out_dir;
    app.add_option("INPUT", input, "a .msh mesh, or a .geo, .step or .brep model")->required();
    app.add_option("-o,--output", out_dir, "the output folder")->required();
    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError &e) {
        const int status = app.exit(e);
        return status == 0 ? 0 : 2;  // every usage error is status 2
    }
    std::fprintf(stderr, "kestrom: reading models is not available in this build\n");
    return 1;
}
