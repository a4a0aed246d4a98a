"""Part files of a split chosen by hand, in the layout of Gmsh's split files
(gmsh -part P -part_split): for a test that cuts junction edges across
more ranks than Gmsh's partitioner ever does.

    write_parts(whole_msh, rank_of, folder) -> folder / "part.msh"

whole_msh is an MSH 4.1 text file of triangles; rank_of[t - 1] is the rank
(from 0) of triangle t in the file's own order (surface by surface, by
ascending surface tag, then as the file lists them), -1 for a triangle
left out of every part. part_(k + 1).msh holds
the whole $Entities section, a partition's own surface under each surface
of the model, and the nodes and triangles of rank k, with their tags.
"""
import pathlib


def sections(text):
    out, name, lines = {}, None, []
    for line in text.splitlines():
        if line.startswith("$End"):
            out[name] = lines
            name, lines = None, []
        elif line.startswith("$"):
            name = line[1:]
        elif name is not None:
            lines.append(line)
    return out


def triangles(s):
    """Per surface tag, its triangles as (element tag, three node tags)."""
    lines, at, by_surface = s["Elements"], 1, {}
    for _ in range(int(lines[0].split()[0])):
        dim, tag, kind, count = map(int, lines[at].split())
        rows = [list(map(int, l.split())) for l in lines[at + 1:at + 1 + count]]
        at += 1 + count
        if dim == 2 and kind == 2:
            by_surface.setdefault(tag, []).extend((r[0], r[1:4]) for r in rows)
    return dict(sorted(by_surface.items()))


def nodes(s):
    lines, at, xyz = s["Nodes"], 1, {}
    for _ in range(int(lines[0].split()[0])):
        count = int(lines[at].split()[3])
        tags = [int(l) for l in lines[at + 1:at + 1 + count]]
        for tag, l in zip(tags, lines[at + 1 + count:at + 1 + 2 * count]):
            xyz[tag] = l
        at += 1 + 2 * count
    return xyz


def surface_groups(s):
    """Per surface tag, its physical tags, from $Entities."""
    lines = s["Entities"]
    points, curves, surfaces, _ = map(int, lines[0].split())
    groups = {}
    for l in lines[1 + points + curves:1 + points + curves + surfaces]:
        w = l.split()
        groups[int(w[0])] = w[8:8 + int(w[7])]
    return groups


def write_parts(whole_msh, rank_of, folder):
    text = pathlib.Path(whole_msh).read_text()
    s = sections(text)
    by_surface, xyz, groups = triangles(s), nodes(s), surface_groups(s)
    parts = max(rank_of) + 1
    first_tag = max(groups) + 1
    folder = pathlib.Path(folder)
    folder.mkdir(parents=True, exist_ok=True)
    for k in range(parts):
        number, mine = 0, []
        for surface, tris in by_surface.items():
            own = []
            for element in tris:
                number += 1
                if rank_of[number - 1] == k:
                    own.append(element)
            if own:
                mine.append((surface, first_tag + len(mine), own))
        entities, node_blocks, element_blocks, placed = [], [], [], set()
        for surface, tag, own in mine:
            entities.append(f"{tag} 2 {surface} 1 {k + 1} 0 0 0 1 1 1 {len(groups[surface])} "
                            + " ".join(groups[surface]) + " 0")
            fresh = sorted({n for _, corners in own for n in corners} - placed)
            placed.update(fresh)
            node_blocks.append((tag, fresh))
            element_blocks.append((tag, own))
        all_nodes = sorted(placed)
        all_elements = [e for _, own in element_blocks for e, _ in own]
        out = ["$MeshFormat", "4.1 0 8", "$EndMeshFormat"]
        if "PhysicalNames" in s:
            out += ["$PhysicalNames", *s["PhysicalNames"], "$EndPhysicalNames"]
        out += ["$Entities", *s["Entities"], "$EndEntities",
                "$PartitionedEntities", str(parts), "0", f"0 0 {len(entities)} 0", *entities,
                "$EndPartitionedEntities",
                "$Nodes", f"{len(node_blocks)} {len(all_nodes)} {all_nodes[0]} {all_nodes[-1]}"]
        for tag, fresh in node_blocks:
            out += [f"2 {tag} 0 {len(fresh)}", *map(str, fresh), *(xyz[n] for n in fresh)]
        out += ["$EndNodes", "$Elements",
                f"{len(element_blocks)} {len(all_elements)} {min(all_elements)} {max(all_elements)}"]
        for tag, own in element_blocks:
            out += [f"2 {tag} 2 {len(own)}", *(f"{e} {c[0]} {c[1]} {c[2]}" for e, c in own)]
        out += ["$EndElements"]
        (folder / f"part_{k + 1}.msh").write_text("\n".join(out) + "\n")
    return folder / "part.msh"


def junction_split(whole_msh, parts):
    """The k-th triangle (by number) of every edge of three or more
    triangles to rank k mod parts, the rest by surface tag mod parts; and
    the count of junction edges whose triangles lie on three ranks or more."""
    by_surface = triangles(sections(pathlib.Path(whole_msh).read_text()))
    surface_of, edges = [], {}
    for surface, tris in by_surface.items():
        for _, c in tris:
            surface_of.append(surface)
            for a, b in ((c[0], c[1]), (c[1], c[2]), (c[2], c[0])):
                edges.setdefault((min(a, b), max(a, b)), []).append(len(surface_of))
    rank_of = [-1] * len(surface_of)
    for ring in edges.values():
        for k, t in enumerate(sorted(ring)):
            if len(ring) > 2 and rank_of[t - 1] < 0:
                rank_of[t - 1] = k % parts
    rank_of = [r if r >= 0 else surface_of[t] % parts for t, r in enumerate(rank_of)]
    across = sum(len({rank_of[t - 1] for t in ring}) >= 3 for ring in edges.values() if len(ring) > 2)
    return rank_of, across
