"""Surface meshes: each bundled Gmsh model written as the multi-body STL a
CAD program exports (one closed solid per body, every face between two
bodies in both, the metal sheets in a solid named metal) gives the same
lists as the fragmented model it came from."""
import re
from pathlib import Path

import numpy as np
import pytest

import kestrom
from conftest import SOURCE_DIR, program_or_skip

MODELS = Path(SOURCE_DIR) / "examples" / "models"
BUNDLED = sorted(p.stem for p in MODELS.glob("*.msh"))


def multi_body_solids(model):
    """The model's bodies as a CAD program writes them: each named region a
    solid of every triangle it lies on one side of, turned to face out of
    it; the metal faces that bound no metal-filled body a solid "metal".
    Each solid as its name and its triangles' node tags."""
    tris, corners = model.triangles, model.triangle_nodes
    filled = {r["region"] for r in model.regions if r["metal_filled"]}
    solids = []
    for region in model.regions:
        r = region["region"]
        if r == 0:
            continue
        a, b = tris[:, kestrom.REGION_A], tris[:, kestrom.REGION_B]
        out_of, into = (a == r) & (b != r), (b == r) & (a != r)
        faces = np.where(out_of[:, None], corners, corners[:, ::-1])[out_of | into]
        solids.append((region["name"], faces))
    metal = ((tris[:, kestrom.FACE_KIND] == kestrom.FACE_METAL) &
             ~np.isin(tris[:, kestrom.REGION_A], list(filled)) & ~np.isin(tris[:, kestrom.REGION_B], list(filled)))
    if metal.any():
        solids.append(("metal", corners[metal]))
    return solids


def write_multi_body_stl(model, path):
    """The bodies as an ASCII STL, coordinates in full precision so that
    nodes meet exactly."""
    xyz = {int(row[0]): row[1:] for row in model.nodes}
    text = []
    for name, faces in multi_body_solids(model):
        text.append("solid %s\n" % name)
        for f in faces:
            points = "".join("vertex %r %r %r\n" % tuple(float(c) for c in xyz[int(n)]) for n in f)
            text.append("facet normal 0 0 0\nouter loop\n" + points + "endloop\nendfacet\n")
        text.append("endsolid %s\n" % name)
    Path(path).write_text("".join(text))


def prepare_from_arrays(model):
    """The bodies handed over as arrays: every solid's triangles with its
    own copies of the nodes, and a group number per triangle."""
    xyz = {int(row[0]): row[1:] for row in model.nodes}
    solids = multi_body_solids(model)
    faces = np.concatenate([f for _, f in solids])
    nodes = np.array([xyz[int(n)] for n in faces.ravel()])
    groups = np.concatenate([np.full(len(f), g) for g, (_, f) in enumerate(solids)])
    return kestrom.prepare_surface(nodes, np.arange(len(nodes)).reshape(-1, 3), groups,
                                   [name for name, _ in solids])


def translated(surface, gmsh):
    """The surface model's triangle records and edge table in the Gmsh
    model's numbering: nodes matched by position, triangles by their nodes,
    regions by name, each triangle's sides as the Gmsh model turns it, and
    each edge's ring started at its lowest triangle, so that equal models
    give equal arrays. Also the Gmsh edge number of each surface edge."""
    place = {tuple(row[1:]): int(row[0]) for row in gmsh.nodes}
    node = {int(row[0]): place[tuple(row[1:])] for row in surface.nodes}
    by_nodes = {frozenset(map(int, c)): t + 1 for t, c in enumerate(gmsh.triangle_nodes)}
    name_of = {r["region"]: r["name"] for r in surface.regions}
    number_of = {r["name"]: r["region"] for r in gmsh.regions}
    region = {r: number_of[n] for r, n in name_of.items()}

    triangle = np.zeros(len(surface.triangles) + 1, dtype=np.int64)
    records = np.zeros_like(gmsh.triangles)
    for t, c in enumerate(surface.triangle_nodes):
        mapped = [node[int(n)] for n in c]
        g = by_nodes[frozenset(mapped)]
        triangle[t + 1] = g
        row = surface.triangles[t].copy()
        ref = [int(n) for n in gmsh.triangle_nodes[g - 1]]
        turned = mapped not in (ref, ref[1:] + ref[:1], ref[2:] + ref[:2])
        a, b = region[int(row[1])], region[int(row[2])]
        fa, fb = int(row[4]), int(row[5])
        row[1:3] = (b, a) if turned else (a, b)
        row[4:6] = (fb, fa) if turned else (fa, fb)
        row[0] = gmsh.triangles[g - 1, 0]  # surface tags are numbered apart
        records[g - 1] = row

    edge_of = {}
    for e, row in enumerate(gmsh.edges):
        edge_of[(int(row[1]), int(row[2]))] = e
    edges = np.zeros_like(gmsh.edges)
    gmsh_edge = np.zeros(len(surface.edges) + 1, dtype=np.int64)
    for e, row in enumerate(surface.edges):
        n = int(row[0])
        ends = [node[int(row[1])], node[int(row[2])]]
        ring = [(int(triangle[row[3 + 2 * i]]), node[int(row[4 + 2 * i])]) for i in range(n)]
        if ends[0] > ends[1]:  # the ring turns the other way about the swapped edge
            ends.reverse()
            ring = ring[:1] + ring[1:][::-1]
        low = min(range(n), key=lambda i: ring[i][0])
        ring = ring[low:] + ring[:low]
        g = edge_of[tuple(ends)]
        gmsh_edge[e + 1] = g + 1
        edges[g, :3] = [n, *ends]
        edges[g, 3:3 + 2 * n] = [v for pair in ring for v in pair]
    return records, edges, gmsh_edge, triangle, node, region


@pytest.mark.parametrize("given", ["stl", "arrays"])
@pytest.mark.parametrize("name", BUNDLED)
def test_multi_body_surface_gives_the_lists_of_the_fragmented_model(tmp_path, name, given):
    program_or_skip()
    gmsh = kestrom.prepare(MODELS / f"{name}.msh")
    if given == "stl":
        stl = tmp_path / f"{name}.stl"
        write_multi_body_stl(gmsh, stl)
        surface = kestrom.prepare(stl)
    else:
        surface = prepare_from_arrays(gmsh)

    assert len(surface.triangles) == len(gmsh.triangles)
    assert len(surface.edges) == len(gmsh.edges)
    assert sorted((r["name"], r["metal_filled"]) for r in surface.regions) == \
        sorted((r["name"], r["metal_filled"]) for r in gmsh.regions)
    records, edges, gmsh_edge, triangle, node, region = translated(surface, gmsh)
    np.testing.assert_array_equal(records, gmsh.triangles)
    np.testing.assert_array_equal(edges[:, :gmsh.edges.shape[1]], gmsh.edges)

    ours, theirs = surface.enumerate(), gmsh.enumerate()
    assert ours.junctions_by_class == theirs.junctions_by_class
    assert ours.basis_total == theirs.basis_total
    for kind, edge_numbers in ours.warnings.items():
        assert sorted(gmsh_edge[edge_numbers]) == sorted(theirs.warnings[kind])
    for r in surface.regions:
        mine = [len(a) for a in ours.lists[r["region"]]]
        assert mine == [len(a) for a in theirs.lists[region[r["region"]]]], r["name"]

    # Rows, with the surface model's edges taken in the Gmsh model's order:
    # the same basis functions, numbered alike. Which triangle of a pair is
    # the plus side, and at a junction which pairs are made, follow from the
    # ring's first triangle, the lowest-numbered, and the two files number
    # their triangles apart: a basis function may come out with its sign
    # turned, the same way in every row that carries it, and a junction's
    # rows pair its triangles from another start.
    order = np.argsort(gmsh_edge[1:]) + 1
    rows = kestrom.enumerate(surface.triangles, surface.edges,
                             regions=[r["region"] for r in surface.regions],
                             edge_order=order.astype(np.int32)).basis.astype(np.int64)
    rows[:, kestrom.BASIS_REGION] = [region[int(r)] for r in rows[:, kestrom.BASIS_REGION]]
    at = kestrom.BASIS_ROW
    rows[:, at + kestrom.EDGE] = gmsh_edge[rows[:, at + kestrom.EDGE]]
    for column in (kestrom.NODE_1, kestrom.NODE_2, kestrom.VERTEX_PLUS, kestrom.VERTEX_MINUS):
        rows[:, at + column] = [node[int(n)] for n in rows[:, at + column]]
    for column in (kestrom.TRI_PLUS, kestrom.TRI_MINUS):
        rows[:, at + column] = triangle[rows[:, at + column]]
    ends = [at + kestrom.NODE_1, at + kestrom.NODE_2]  # ascending tags in each file
    rows[:, ends] = np.sort(rows[:, ends], axis=1)
    reference = theirs.basis.astype(np.int64)
    numbering = at + kestrom.TRI_PLUS  # region, list, edge, its nodes
    ours_rows = rows[np.lexsort(rows[:, :numbering].T[::-1])]
    their_rows = reference[np.lexsort(reference[:, :numbering].T[::-1])]
    np.testing.assert_array_equal(ours_rows[:, :numbering], their_rows[:, :numbering])
    np.testing.assert_array_equal(ours_rows[:, at + kestrom.LOCAL_INDEX:],
                                  their_rows[:, at + kestrom.LOCAL_INDEX:])
    junction = gmsh.edges[ours_rows[:, at + kestrom.EDGE] - 1, kestrom.TRI_COUNT] > 2
    plus = [at + kestrom.TRI_PLUS, at + kestrom.VERTEX_PLUS]
    minus = [at + kestrom.TRI_MINUS, at + kestrom.VERTEX_MINUS]
    pair = plus + minus
    turned = (ours_rows[:, plus] != their_rows[:, plus]).any(axis=1) & ~junction
    ours_rows[np.ix_(turned, pair)] = ours_rows[np.ix_(turned, minus + plus)]
    np.testing.assert_array_equal(ours_rows[~junction][:, pair], their_rows[~junction][:, pair])
    number = ours_rows[:, at + kestrom.GLOBAL_INDEX]
    for n in np.unique(number[turned]):
        assert turned[number == n].all(), f"basis function {n} turned in some rows only"
    def junction_triangles(rows):
        """Each junction edge's triangles in each region's list."""
        j = rows[junction]
        return {(*row[:at + kestrom.EDGE + 1], tri) for row in j
                for tri in row[[at + kestrom.TRI_PLUS, at + kestrom.TRI_MINUS]]}
    assert junction_triangles(ours_rows) == junction_triangles(their_rows)


def test_surface_arrays_are_checked_before_anything_runs():
    nodes = np.zeros((3, 3))
    cases = [((np.zeros((3, 2)), [[0, 1, 2]]), "nodes: expected an (N, 3)"),
             ((nodes, [[0, 1, 3]]), "node indices run from 0 to 2"),
             ((nodes, [[0.0, 1.0, 2.0]]), "integer array"),
             ((nodes, [[0, 1, 2]], [1], ["a"]), "group 1 has no entry in names"),
             ((nodes, [[0, 1, 2]], [0], ["two\nlines"]), "no line break"),
             ((np.array([[0, 0, 0], [1, 0, 0], [0, np.nan, 0]]), [[0, 1, 2]]), "node 2 has a coordinate")]
    for args, words in cases:
        with pytest.raises(ValueError, match=re.escape(words)):
            kestrom.prepare_surface(*args)


def cube_triangles(shift=(0.0, 0.0, 0.0), pulled=None):
    """A unit cube's 8 corners and 12 outward triangles; pulled moves the
    corner (1, 1, 1) elsewhere."""
    corners = np.array([[x, y, z] for x in (0, 1) for y in (0, 1) for z in (0, 1)], dtype=float)
    if pulled is not None:
        corners[7] = pulled
    quads = [(0, 1, 3, 2), (4, 6, 7, 5), (0, 4, 5, 1), (2, 3, 7, 6), (0, 2, 6, 4), (1, 5, 7, 3)]
    return corners + shift, np.array([t for a, b, c, d in quads for t in ((a, b, c), (a, c, d))])


# (bodies as (name, shift, pulled corner), words the refusal must hold)
@pytest.mark.parametrize("bodies, words", [
    ([("box", (0, 0, 0), None), ("lid", (0.5, 0.5, 0.5), None)],
     ['"box" and "lid" cross one another', "(near (", "matching triangles"]),
    ([("", (0, 0, 0), (0.3, 0.3, -0.5))], ["shell 1 of the unnamed solid crosses itself", "(near ("]),
])
def test_surface_arrays_that_cross_are_refused_naming_the_groups(tmp_path, monkeypatch, bodies, words):
    monkeypatch.chdir(tmp_path)
    nodes, triangles, groups = [], [], []
    for g, (_, shift, pulled) in enumerate(bodies):
        xyz, tri = cube_triangles(np.array(shift, dtype=float), pulled)
        triangles.append(tri + 8 * g)
        nodes.append(xyz)
        groups.append(np.full(len(tri), g))
    with pytest.raises(kestrom.ModelError) as refused:
        kestrom.prepare_surface(np.concatenate(nodes), np.concatenate(triangles), np.concatenate(groups),
                                [name for name, _, _ in bodies])
    for w in words:
        assert w in str(refused.value), str(refused.value)
    assert list(tmp_path.iterdir()) == []


def test_a_place_in_the_surface_arrays_is_named_by_the_callers_triangle():
    # Two cubes apart, their triangles interleaved, so that the file written
    # for the program holds them in another order than the caller's; the
    # second cube's corner (1, 1, 1) is moved a little in one triangle, which
    # leaves its shell open there.
    first, tri = cube_triangles()
    second, _ = cube_triangles(np.array([3.0, 0.0, 0.0]))
    nodes = np.vstack([first, second, second[7] + [0.0, 0.0, 1e-5]])
    other = tri + 8
    other[10] = np.where(other[10] == 15, 16, other[10])
    triangles = np.empty((24, 3), dtype=np.int64)
    triangles[0::2], triangles[1::2] = tri, other
    groups = np.tile([0, 1], 12)
    with pytest.raises(kestrom.ModelError) as refused:
        kestrom.prepare_surface(nodes, triangles, groups, ["a", "b"])
    reason = str(refused.value)
    assert "surface.stl" not in reason and "facet at line" not in reason, reason
    named = [int(i) for i in re.findall(r"triangles\[(\d+)\]", reason)]
    assert named and all(groups[i] == 1 and (15 in triangles[i] or 16 in triangles[i]) for i in named), reason
    joined = kestrom.prepare_surface(nodes, triangles, groups, ["a", "b"], merge_tolerance=1e-4)
    assert joined.path == "the surface arrays" and joined.triangles.shape[0] == 24
