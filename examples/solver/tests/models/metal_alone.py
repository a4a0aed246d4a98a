"""Writes the metal of a model alone: the same triangles, every other face
and every volume left out, so that a solve of the two differs only by what
the left-out regions do. Used to make plate_alone.msh from
examples/models/plate_through_cube.msh and fin_cap_alone.msh from
examples/models/combined.msh:

    python3 metal_alone.py ../../../models/plate_through_cube.msh plate_alone.msh
"""

import sys

import gmsh


def main(source, target, group="metal"):
    gmsh.initialize(["metal_alone", "-v", "0"])  # argv[0] first, as Gmsh reads it
    try:
        gmsh.open(source)
        surfaces = [s for dim, tag in gmsh.model.getPhysicalGroups(2)
                    if gmsh.model.getPhysicalName(dim, tag) == group
                    for s in gmsh.model.getEntitiesForPhysicalGroup(dim, tag)]
        triangles = {}
        for s in surfaces:
            types, elements, nodes = gmsh.model.mesh.getElements(2, s)
            triangles[s] = (elements[0], nodes[0])
        used = sorted({int(n) for _, nodes in triangles.values() for n in nodes})
        coords = {int(t): gmsh.model.mesh.getNode(int(t))[0] for t in used}
        gmsh.model.add("metal alone")
        for s, (elements, nodes) in triangles.items():
            gmsh.model.addDiscreteEntity(2, s)
        first = surfaces[0]
        gmsh.model.mesh.addNodes(2, first, used, [x for t in used for x in coords[t]])
        for s, (elements, nodes) in triangles.items():
            gmsh.model.mesh.addElementsByType(s, 2, elements, nodes)
        gmsh.model.addPhysicalGroup(2, surfaces, 20)
        gmsh.model.setPhysicalName(2, 20, group)
        gmsh.option.setNumber("Mesh.MshFileVersion", 4.1)
        gmsh.write(target)
    finally:
        gmsh.finalize()


if __name__ == "__main__":
    main(*sys.argv[1:3])
