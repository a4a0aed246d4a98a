"""The kestrom program as a user runs it: bad input gives one clear line on
standard error, a status other than 0 and no output; good input gives every
output in its shape, put in place whole."""
import json
import os
import shutil
import signal
import subprocess
import time
from pathlib import Path

import numpy as np
import pytest

KESTROM = os.environ["KESTROM"]
DATA = Path(__file__).parent / "data"
EXAMPLES = Path(__file__).resolve().parents[2] / "examples" / "models"


def run(*args, cwd=None):
    return subprocess.run([KESTROM, *map(str, args)], capture_output=True, cwd=cwd, timeout=120)


def truncated_mesh(tmp_path):
    """A valid mesh cut off in its element section."""
    text = (DATA / "overlapping_ring.msh").read_text()
    cut = tmp_path / "truncated.msh"
    cut.write_text(text[: text.index("$Elements") + 20])
    return cut


def node_at_nan(tmp_path):
    """The two-cube example with its first node's x set to NaN."""
    lines = (EXAMPLES / "two_cubes.msh").read_text().splitlines()
    start = lines.index("$Nodes")
    first = next(i for i in range(start + 1, len(lines))
                 if len(lines[i].split()) == 3 and "." in lines[i])
    lines[first] = "nan " + " ".join(lines[first].split()[1:])
    broken = tmp_path / "nan.msh"
    broken.write_text("\n".join(lines) + "\n")
    return broken


def stl_file(tmp_path):
    """One triangle as ASCII STL: an open solid, not a metal sheet."""
    stl = tmp_path / "part.stl"
    stl.write_text("solid part\nfacet normal 0 0 1\nouter loop\nvertex 0 0 0\nvertex 1 0 0\n"
                   "vertex 0 1 0\nendloop\nendfacet\nendsolid part\n")
    return stl


def cube_facets(low=0.0, high=1.0):
    """The 12 triangles of a cube, facing out."""
    quads = [[(0, 0, 0), (0, 0, 1), (0, 1, 1), (0, 1, 0)], [(1, 0, 0), (1, 1, 0), (1, 1, 1), (1, 0, 1)],
             [(0, 0, 0), (1, 0, 0), (1, 0, 1), (0, 0, 1)], [(0, 1, 0), (0, 1, 1), (1, 1, 1), (1, 1, 0)],
             [(0, 0, 0), (0, 1, 0), (1, 1, 0), (1, 0, 0)], [(0, 0, 1), (1, 0, 1), (1, 1, 1), (0, 1, 1)]]
    at = lambda c: [high if k else low for k in c]
    return [[at(q[0]), at(q[i]), at(q[i + 1])] for q in quads for i in (1, 2)]


def stl_solids(tmp_path, solids, name="bodies.stl"):
    """Solids as ASCII STL: (name, facets) each, "" for an unnamed one."""
    text = ""
    for solid, facets in solids:
        text += "solid %s\n" % solid
        for f in facets:
            text += "facet normal 0 0 0\nouter loop\n" + "".join("vertex %r %r %r\n" % tuple(v) for v in f)
            text += "endloop\nendfacet\n"
        text += "endsolid %s\n" % solid
    path = tmp_path / name
    path.write_text(text)
    return path


def moved(facets, shift):
    return [[[c + d for c, d in zip(v, shift)] for v in f] for f in facets]


def dented_cube(splits=0):
    """One closed shell crossing itself: a unit cube, each triangle split
    into four `splits` times, with its corner (1, 1, 1) pulled through the
    opposite face to below the cube."""
    facets = cube_facets()
    mid = lambda p, q: [(x + y) / 2 for x, y in zip(p, q)]
    for _ in range(splits):
        facets = [t for a, b, c in facets
                  for t in ([a, mid(a, b), mid(c, a)], [mid(a, b), b, mid(b, c)], [mid(c, a), mid(b, c), c],
                            [mid(a, b), mid(b, c), mid(c, a)])]
    pulled = lambda v: [0.3, 0.3, -0.5] if v == [1.0, 1.0, 1.0] else v
    return [[pulled(v) for v in f] for f in facets]


def nastran_overlapping_cubes(tmp_path):
    """Two overlapping cubes as a NASTRAN bulk file, properties 1 and 2."""
    lines, nodes = ["BEGIN BULK"], 0
    for pid, shift in ((1, (0, 0, 0)), (2, (0.5, 0.5, 0.5))):
        for f in moved(cube_facets(), shift):
            for v in f:
                nodes += 1
                lines.append("GRID,%d,,%r,%r,%r" % (nodes, *v))
            lines.append("CTRIA3,%d,%d,%d,%d,%d" % (nodes // 3, pid, nodes - 2, nodes - 1, nodes))
    lines.append("ENDDATA")
    path = tmp_path / "bodies.bdf"
    path.write_text("\n".join(lines) + "\n")
    return path


def binary_stl(tmp_path, count=None, cut=0):
    """A unit cube as binary STL, its header's facet count or its length
    changed when asked."""
    import struct
    facets = cube_facets()
    data = b"solid made by a test".ljust(80) + struct.pack("<I", len(facets) if count is None else count)
    for f in facets:
        data += struct.pack("<12fH", 0, 0, 0, *[c for v in f for c in v], 0)
    path = tmp_path / "cube.stl"
    path.write_bytes(data[:len(data) - cut])
    return path


def a_folder(tmp_path):
    folder = tmp_path / "folder.msh"
    folder.mkdir()
    return folder


# (case, input, words the message must contain, case-insensitively)
BAD_INPUTS = [
    ("missing file", lambda t: t / "no_such_model.msh", ["no_such_model.msh"]),
    ("unreadable: a folder", a_folder, ["folder.msh"]),
    ("not a mesh", lambda t: DATA / "not_a_mesh.msh", ["not_a_mesh.msh"]),
    ("truncated mesh", truncated_mesh, ["truncated.msh"]),
    ("quadrangles", lambda t: DATA / "quadrangles.msh", ["quadrangle"]),
    ("volume without region", lambda t: DATA / "volume_without_region.geo", ["volume 2"]),
    ("overlapping ring", lambda t: DATA / "overlapping_ring.msh", ["edge", "1", "2"]),
    # Boxes drawn overlapping, never fragmented: faces cross one another.
    ("overlapping bodies", lambda t: DATA / "overlapping_boxes.geo",
     ["surfaces 2 and 9 cross one another", "BooleanFragments"]),
    ("a node at NaN", node_at_nan, ["node 13 is at (nan, 0, 0.166667), not a point of space"]),
    ("a patch drawn on a face", lambda t: DATA / "patch_on_substrate.geo",
     ["surfaces 6 and 10 lie on one another over part of a face", "BooleanFragments"]),
    # A node tag of 2^31 overruns the reader's dense tag cache.
    ("reader dies of a signal", lambda t: DATA / "reader_dies.msh", ["reader_dies.msh"]),
    ("mesher dies of a signal", lambda t: DATA / "mesher_dies.geo", ["mesh"]),
    ("unmeshable model", lambda t: DATA / "unmeshable.geo", ["mesh"]),
    ("an open STL solid", lambda t: stl_file(t), ["\"part\" is not closed", "line 2", "name it metal"]),
    ("truncated binary STL", lambda t: binary_stl(t, cut=20), ["cube.stl", "counts 12 facets", "truncated"]),
    ("STL facet count against the size", lambda t: binary_stl(t, count=13), ["counts 13 facets", "room for 12"]),
    # Surface meshes: the groups named, a place, and the fix in their terms.
    ("overlapping STL solids",
     lambda t: stl_solids(t, [("box", cube_facets()), ("lid", moved(cube_facets(), (0.5, 0.5, 0.5)))]),
     ["\"box\" and \"lid\" cross one another", "(near (", "matching triangles"]),
    ("an STL solid crossing itself", lambda t: stl_solids(t, [("dent", dented_cube())]),
     ["\"dent\" crosses itself", "(near (", "mend it into a shell that bounds its solid without crossing itself"]),
    # Flat faces of many triangles, crossed where the corner passes through.
    ("a finely meshed STL solid crossing itself", lambda t: stl_solids(t, [("dent", dented_cube(2))]),
     ["\"dent\" crosses itself", "(near ("]),
    ("overlapping shells of an unnamed solid",
     lambda t: stl_solids(t, [("", cube_facets() + moved(cube_facets(), (0.5, 0.5, 0.5)))]),
     ["shell 1 of the unnamed solid and shell 2 of the unnamed solid cross", "(near ("]),
    ("STL solids touching without matching triangles",
     lambda t: stl_solids(t, [("left", cube_facets()), ("right", moved(cube_facets(), (1, 0.5, 0)))]),
     ["\"left\" and \"right\" lie on one another", "(near (1, ", "write the touching bodies with matching triangles"]),
    ("overlapping NASTRAN properties", nastran_overlapping_cubes,
     ["\"PID 1\" and \"PID 2\" cross one another", "(near (", "matching triangles"]),
]


@pytest.mark.parametrize("case,make_input,words", BAD_INPUTS, ids=[c[0] for c in BAD_INPUTS])
def test_bad_input_is_one_clear_line_and_writes_nothing(tmp_path, case, make_input, words):
    model = make_input(tmp_path)
    before = sorted(tmp_path.iterdir())
    out = tmp_path / "out"
    r = run(model, "-o", out)
    assert r.returncode == 1, (case, r.stderr)
    assert r.stdout == b""
    lines = r.stderr.decode().splitlines()
    ours = [l for l in lines if l.startswith("kestrom: ")]
    assert len(ours) == 1, r.stderr.decode()
    for w in words:
        assert w.lower() in ours[0].lower(), ours[0]
    assert sorted(tmp_path.iterdir()) == before  # no output, no temporary folder


def test_failed_run_keeps_existing_output_folder_intact(tmp_path):
    out = tmp_path / "out"
    out.mkdir()
    (out / "summary.json").write_text("earlier result")
    r = run(DATA / "quadrangles.msh", "-o", out)
    assert r.returncode == 1
    assert [p.name for p in out.iterdir()] == ["summary.json"]
    assert (out / "summary.json").read_text() == "earlier result"
    assert sorted(p.name for p in tmp_path.iterdir()) == ["out"]


@pytest.mark.parametrize("args", [[], ["-o"], ["model.msh"], ["model.msh", "-o", "x", "--start", "one"],
                                  ["model.msh", "-o", "x", "--bogus"]])
def test_usage_errors_are_status_2(tmp_path, args):
    r = run(*args, cwd=tmp_path)
    assert r.returncode == 2
    assert list(tmp_path.iterdir()) == []


@pytest.fixture(scope="module")
def two_boxes(tmp_path_factory):
    """One run on a .geo meshed end to end, with every optional output."""
    tmp = tmp_path_factory.mktemp("two_boxes")
    out = tmp / "out"
    r = run(DATA / "two_boxes.geo", "-o", out, "--csv", "--text", "--start", "100",
            "--source-id", "7")
    assert r.returncode == 0, r.stderr.decode()
    return out, r


def test_geo_model_meshed_end_to_end_gives_consistent_outputs(two_boxes):
    out, _ = two_boxes
    s = json.loads((out / "summary.json").read_text())
    triangles = np.load(out / "triangles.npy")
    nodes_of = np.load(out / "triangle_nodes.npy")
    nodes = np.load(out / "nodes.npy")
    edges = np.load(out / "edges.npy")
    basis = np.load(out / "basis.npy")
    assert (triangles.dtype, nodes_of.dtype, nodes.dtype, edges.dtype, basis.dtype) == (
        np.int32, np.int64, np.float64, np.int32, np.int32)
    t, e = s["triangles"], s["edges"]
    assert triangles.shape == (t, 6) and nodes_of.shape == (t, 3)
    assert nodes.shape[1] == 4 and set(nodes_of.ravel()) <= set(nodes[:, 0].astype(np.int64))
    m = int(edges[:, 0].max())
    assert edges.shape == (e, 3 + 2 * m)
    assert {str(k): int(v) for k, v in zip(*np.unique(edges[:, 0], return_counts=True))} == \
        s["edges_by_triangle_count"]
    assert "3" in s["edges_by_triangle_count"]  # the shared face's rim
    regions = {r["region"]: r for r in s["regions"]}
    assert sorted(regions) == [0, 1, 2]
    assert (regions[1]["name"], regions[2]["name"]) == ("glass", "water")
    # basis.npy: ordered by region, then list, then row, with the counts
    # the summary states; numbering goes on from --start.
    assert basis.shape == (sum(r["list_1"] + r["list_2"] for r in s["regions"]), 13)
    order = np.lexsort((np.arange(len(basis)), basis[:, 1], basis[:, 0]))
    assert (order == np.arange(len(basis))).all()
    for r in s["regions"]:
        mine = basis[basis[:, 0] == r["region"]]
        assert (mine[:, 1] == 1).sum() == r["list_1"] and (mine[:, 1] == 2).sum() == r["list_2"]
        assert (mine[mine[:, 1] == 1][:, 2 + 7] == np.arange(1, r["list_1"] + 1)).all()
    assert basis[:, 2 + 8].min() == 101 and basis[:, 2 + 8].max() == s["basis_total"]
    assert (basis[:, 2 + 9] == 7).all()
    assert set(s["junctions_by_class"]) == {"single_region", "all_interface", "mixed"}
    assert sum(s["junctions_by_class"].values()) == s["edges_by_triangle_count"]["3"]
    assert set(s["timings"]) >= {"counting", "filling", "writing"}


def test_text_and_csv_forms_match_the_arrays(two_boxes):
    out, _ = two_boxes
    triangles = np.load(out / "triangles.npy")
    edges = np.load(out / "edges.npy")
    basis = np.load(out / "basis.npy")
    lines = (out / "triangles.txt").read_text().splitlines()
    assert int(lines[0]) == len(triangles)
    assert (np.array([l.split() for l in lines[1:]], dtype=np.int32) == triangles).all()
    lines = (out / "edges.txt").read_text().splitlines()
    assert [int(x) for x in lines[0].split()] == list(edges.shape)
    assert (np.array([l.split() for l in lines[1:]], dtype=np.int32) == edges).all()
    csv = (out / "basis.csv").read_text().splitlines()
    assert csv[0].split(",")[:3] == ["region", "list", "edge"] and len(csv[0].split(",")) == 13
    assert (np.array([l.split(",") for l in csv[1:]], dtype=np.int32) == basis).all()


def test_picture_holds_the_views(two_boxes):
    """Read back by Gmsh: the junction classes first, then every triangle in
    order with the number of its colour, which the legend names by the pair
    of regions on its two sides and whether the face is metal."""
    gmsh = pytest.importorskip("gmsh")
    out, _ = two_boxes
    triangles = np.load(out / "triangles.npy")
    nodes = np.load(out / "nodes.npy")
    corners = np.load(out / "triangle_nodes.npy")
    gmsh.initialize()
    try:
        gmsh.option.setNumber("General.Terminal", 0)
        gmsh.merge(str(out / "basis.pos"))
        tags = gmsh.view.getTags()
        names = [gmsh.option.getString(f"View[{i}].Name") for i in range(len(tags))]
        # No warnings here.
        assert names == ["junction_edges", "faces:region_a|region_b", "legend"]
        types, counts, data = gmsh.view.getListData(tags[1])
        faces = np.asarray(data[types.index("ST")]).reshape(-1, 12)
        assert len(faces) == len(triangles)
        _, labels, _ = gmsh.view.getListDataStrings(tags[2], 2)
    finally:
        gmsh.finalize()
    # Corners as x, then y, then z of the triangle's three nodes.
    where = {int(t): i for i, t in enumerate(nodes[:, 0])}
    xyz = nodes[[[where[int(n)] for n in row] for row in corners]][:, :, 1:]
    assert (faces[:, :9] == xyz.transpose(0, 2, 1).reshape(-1, 9)).all()
    kinds = {0: ":metal", 1: "", 3: ":metal_quiet"}
    named = [labels[int(v)] for v in faces[:, 9]]
    assert named == [f"{a}|{b}{kinds[k]}" for a, b, k in triangles[:, 1:4]]


def read_picture(gmsh, folder):
    """The views of folder's picture as Gmsh opens it: their names, the
    number of colours of each scale and the legend's strings in order."""
    gmsh.initialize()
    try:
        gmsh.option.setNumber("General.Terminal", 0)
        gmsh.merge(str(folder / "basis.pos"))
        tags = gmsh.view.getTags()
        names = [gmsh.option.getString(f"View[{i}].Name") for i in range(len(tags))]
        number = lambda i, o: gmsh.option.getNumber(f"View[{i}].{o}")
        # Discrete colours and scales apart.
        for i in range(len(tags) - 1):
            assert number(i, "IntervalsType") == 3 and number(i, "AutoPosition") == 0, names[i]
        assert len({number(i, "PositionY") for i in range(len(tags) - 1)}) == len(tags) - 1
        assert number(len(tags) - 1, "ShowScale") == 0
        colours = [int(number(i, "NbIso")) for i in range(len(tags) - 1)]
        _, labels, _ = gmsh.view.getListDataStrings(tags[-1], 2)
        return names, colours, labels
    finally:
        gmsh.finalize()


# (model, view names, colours per scale, legend strings): the legend names
# the regions of every face colour below it, and lists only the junction
# classes and the warnings that the model has; a metal surface whose
# triangles face both ways has one colour.
PICTURES = [
    ("one_region_two_boxes.geo",
     ["junction_edges", "warned_edges", "faces:region_a|region_b", "legend"], [1, 1, 2],
     ["1|0", "1|1", "glass|-", "glass|glass", "all_interface", "redundant_interface"]),
    ("metal_box_face_reversed.geo", ["faces:region_a|region_b", "legend"], [1],
     ["1|0:metal", "pec|-"]),
    (EXAMPLES / "combined.msh", ["junction_edges", "faces:region_a|region_b", "legend"], [3, 4],
     ["0|0:metal", "1|0", "1|2", "2|0", "-|-", "left|-", "left|right", "right|-",
      "single_region", "all_interface", "mixed"]),
    (EXAMPLES / "metal_t_junction.msh", ["junction_edges", "faces:region_a|region_b", "legend"],
     [1, 1], ["0|0:metal", "single_region"]),
]


@pytest.mark.parametrize("model,names,colours,labels", PICTURES, ids=[str(c[0]).split("/")[-1] for c in PICTURES])
def test_picture_opens_with_its_own_view_options(tmp_path, model, names, colours, labels):
    gmsh = pytest.importorskip("gmsh")
    out = tmp_path / "out"
    r = run(DATA / model, "-o", out, "--quiet")
    assert r.returncode == 0, r.stderr.decode()
    assert read_picture(gmsh, out) == (names, colours, labels)


def test_stages_go_to_stderr_and_results_to_stdout(two_boxes):
    _, r = two_boxes
    err = r.stderr.decode()
    for stage in ("counting", "filling", "writing"):
        assert stage in err
    assert "basis_total" in r.stdout.decode()


def test_quiet_run_prints_no_stages(tmp_path):
    r = run(DATA / "two_boxes.geo", "-o", tmp_path / "out", "--quiet")
    assert r.returncode == 0, r.stderr.decode()
    assert r.stderr == b""


def test_a_geo_syntax_error_is_our_line_alone_and_gmsh_warnings_still_show(tmp_path):
    start = 'SetFactory("OpenCASCADE");\nBox(1) = {0, 0, 0, 1, 1, 1};\nWarning("drawn in haste");\n'
    broken = tmp_path / "broken.geo"
    broken.write_text(start + "Box(2) = {0, 0, 0, 1, 1 1};\n")
    r = run(broken, "-o", tmp_path / "out", "--quiet")
    assert r.returncode == 1
    assert r.stderr.decode().splitlines() == [
        "Warning : drawn in haste",
        f"kestrom: Gmsh cannot read {broken}: '{broken}', line 4: syntax error (1)"]


# (model, --metal names, the refusal's words): a name no physical surface
# (or no group of a surface mesh) has is a usage error, told with the names
# the model has, and nothing is written.
@pytest.mark.parametrize("model, names, words", [
    (lambda t: DATA / "two_boxes.geo", ["coper"],
     'kestrom: metal name "coper" matches no physical surface of the model; the '
     "model has no named physical surface"),
    (lambda t: DATA / "two_boxes.geo", ["Glass"],
     'kestrom: metal name "Glass" is the name of a physical volume, not of a surface'),
    (lambda t: stl_solids(t, [("box", cube_facets()), ("", moved(cube_facets(), (3, 0, 0)))]), ["wing"],
     'kestrom: metal name "wing" matches no group of the surface mesh, whose groups are "box" and '
     "shell 1 of the unnamed solid; give --metal the name of a solid"),
])
def test_a_metal_name_the_model_lacks_is_refused(tmp_path, model, names, words):
    metal = [a for n in names for a in ("--metal", n)]
    r = run(model(tmp_path), "-o", tmp_path / "out", "--quiet", *metal)
    assert r.returncode == 2, r.stderr.decode()
    lines = r.stderr.decode().splitlines()
    assert len(lines) == 1 and lines[0].startswith(words), lines
    assert not (tmp_path / "out").exists()


def test_quiet_silences_the_notes_but_the_report_keeps_them(tmp_path):
    report = tmp_path / "report.json"
    r = run(DATA / "two_boxes.geo", "-o", tmp_path / "out", "--quiet", "--inactive", "9",
            "--report", report)
    assert r.returncode == 0 and r.stderr == b"", r.stderr.decode()
    assert json.loads(report.read_text())["notes"] == [
        "region 9 given as inactive is not in the model"]


def test_each_stage_line_comes_when_its_stage_ends(tmp_path):
    # The note about an unknown inactive region is made while the sides are
    # worked out: after the reading stage's line, before the sides' line.
    r = run(DATA / "two_boxes.geo", "-o", tmp_path / "out", "--inactive", "42")
    assert r.returncode == 0, r.stderr.decode()
    lines = r.stderr.decode().splitlines()
    stage = {l.split()[0]: i for i, l in enumerate(lines) if l.startswith("  ")}
    note = next(i for i, l in enumerate(lines) if "42" in l)
    assert stage["reading"] < note < stage["sides"] < stage["edge"] < stage["counting"], lines
    assert "3 regions" in lines[stage["sides"]] and "730 triangles" in lines[stage["reading"]]


def test_warnings_come_in_words_never_as_raw_bytes(tmp_path):
    out = tmp_path / "out"
    r = run(DATA / "one_region_two_boxes.geo", "-o", out)
    assert r.returncode == 0, r.stderr.decode()
    assert all(b < 0x80 for b in r.stdout), "raw warning bytes on standard output"
    assert all(b < 0x80 for b in r.stderr)
    s = json.loads((out / "summary.json").read_text())
    warned = s["warnings"]["redundant_interface"]
    assert warned and warned == sorted(set(warned))
    words = [l for l in r.stderr.decode().splitlines() if "redundant interface" in l]
    assert words and "region 1" in words[0] and "on both sides" in words[0]
    assert str(warned[0]) in words[0]
    assert (out / "basis.pos").read_text().count('View "warned_edge_') == 1


def test_existing_output_folder_is_replaced_whole(tmp_path):
    out = tmp_path / "out"
    r = run(DATA / "two_boxes.geo", "-o", out, "--quiet")
    assert r.returncode == 0, r.stderr.decode()
    assert (out / "basis_faces.pos").exists()
    # An earlier run's outputs that this run does not write go with the rest.
    (out / "basis.csv").write_text("from before")
    r = run(DATA / "two_boxes.geo", "-o", out, "--quiet", "--no-view")
    assert r.returncode == 0, r.stderr.decode()
    assert not (out / "basis.csv").exists() and not (out / "basis.pos").exists()
    assert not (out / "basis_faces.pos").exists()
    assert (out / "basis.npy").exists()
    assert sorted(p.name for p in tmp_path.iterdir()) == ["out"]


def test_empty_output_folder_is_filled(tmp_path):
    (tmp_path / "out").mkdir()
    r = run(DATA / "two_boxes.geo", "-o", tmp_path / "out", "--quiet")
    assert r.returncode == 0, r.stderr.decode()
    assert (tmp_path / "out" / "basis.npy").exists()


# (case, -o relative to the working folder D, words of the message); D holds
# the model M.msh and a file of the user's, and every case must leave all of
# it as it was.
UNSAFE_OUTPUT = [
    ("the working folder by another name", "../D", "working folder"),
    ("a folder above the working folder", "..", "working folder"),
    ("the working folder by a longer name", "mine/..", "working folder"),
    ("a folder holding the input from outside", None, "input"),
    ("a folder with a file of the user's", "mine", "notes.txt"),
    ("a folder with a subfolder", "nested", "sub"),
]


@pytest.mark.parametrize("case,target,words", UNSAFE_OUTPUT, ids=[c[0] for c in UNSAFE_OUTPUT])
def test_output_folder_holding_other_files_is_refused_and_kept(tmp_path, case, target, words):
    work = tmp_path / "D"
    work.mkdir()
    shutil.copy(EXAMPLES / "two_cubes.msh", work / "M.msh")
    (work / "important.txt").write_text("keep me")
    (work / "mine").mkdir()
    (work / "mine" / "summary.json").write_text("{}")
    (work / "mine" / "notes.txt").write_text("keep me")
    (work / "nested" / "sub").mkdir(parents=True)
    def everything():
        return sorted((str(p), p.read_bytes() if p.is_file() else b"") for p in tmp_path.rglob("*"))
    before = everything()
    if target is None:
        r = run(work / "M.msh", "-o", work, cwd=tmp_path)
    else:
        r = run("M.msh", "-o", target, cwd=work)
    assert r.returncode == 1, (case, r.stderr.decode())
    ours = [l for l in r.stderr.decode().splitlines() if l.startswith("kestrom: ")]
    assert len(ours) == 1 and words in ours[0], r.stderr.decode()
    assert r.stdout == b""
    assert everything() == before


def test_numbers_past_int32_are_refused_before_anything_is_written(tmp_path):
    out = tmp_path / "out"
    r = run(EXAMPLES / "two_cubes.msh", "-o", out, "--start", "2147483647")
    assert r.returncode == 1
    ours = [l for l in r.stderr.decode().splitlines() if l.startswith("kestrom: ")]
    assert len(ours) == 1 and "2147483647" in ours[0], r.stderr.decode()
    assert list(tmp_path.iterdir()) == []
    # The largest start the message names is taken, and its numbers fit.
    largest = int(ours[0].rsplit(" ", 1)[1])
    r = run(EXAMPLES / "two_cubes.msh", "-o", out, "--start", largest, "--quiet")
    assert r.returncode == 0, r.stderr.decode()
    numbers = np.load(out / "basis.npy")[:, 2 + 8]
    assert numbers.min() == largest + 1 and 0 < numbers.max() <= 2147483647


# (option values, what the message must say); CLI11's own range checks print
# a double's limit in 300 digits.
BAD_VALUES = [
    (["--start", "-1"], "--start: a whole number from 0 to 2147483647, not -1"),
    (["--start", "2147483648"], "--start: a whole number from 0 to 2147483647, not 2147483648"),
    (["--source-id", "99999999999"],
     "--source-id: a whole number from -2147483648 to 2147483647, not 99999999999"),
    (["--source-id", "-2147483649"],
     "--source-id: a whole number from -2147483648 to 2147483647, not -2147483649"),
    (["--inactive", "-2"], "--inactive: a region number"),
    (["--inactive", "1.5"], "--inactive: a region number"),
    (["--mesh-size", "0"], "--mesh-size: a length above 0, not 0"),
    (["--mesh-size", "-0.1"], "--mesh-size: a length above 0, not -0.1"),
    (["--mesh-size", "inf"], "--mesh-size: a length above 0, not inf"),
    (["--threads", "-1"], "--threads: a whole number of threads from 0 (one per core) to 4096, not -1"),
    (["--threads", "2.5"], "--threads: a whole number of threads from 0 (one per core) to 4096, not 2.5"),
    (["--threads", "4097"], "--threads: a whole number of threads from 0 (one per core) to 4096, not 4097"),
    (["--merge-tolerance", "-1e-9"], "--merge-tolerance: a number from 0 up, not -1e-9"),
    (["--merge-tolerance", "nan"], "--merge-tolerance: a number from 0 up, not nan"),
    (["--timeout", "inf"], "--timeout: a time in seconds above 0, not inf"),
    (["--max-triangles", "-5"], "--max-triangles: a whole number above 0, not -5"),
]


@pytest.mark.parametrize("values,words", BAD_VALUES, ids=[" ".join(v) for v, _ in BAD_VALUES])
def test_bad_option_values_are_named_in_words(tmp_path, values, words):
    r = run(DATA / "two_boxes.geo", "-o", tmp_path / "out", *values)
    assert r.returncode == 2
    err = r.stderr.decode()
    assert words in err and max(len(l) for l in err.splitlines()) < 100, err
    assert list(tmp_path.iterdir()) == []


def test_prepare_only_writes_the_model_arrays_and_summary(tmp_path):
    out = tmp_path / "out"
    r = run(DATA / "two_boxes.geo", "-o", out, "--prepare-only", "--quiet")
    assert r.returncode == 0, r.stderr.decode()
    assert sorted(p.name for p in out.iterdir()) == sorted(
        ["edges.npy", "nodes.npy", "summary.json", "triangle_nodes.npy", "triangles.npy"])
    s = json.loads((out / "summary.json").read_text())
    assert s["prepare_only"] is True
    assert "basis_total" not in s and all("list_1" not in r for r in s["regions"])
    assert np.load(out / "triangles.npy").shape == (s["triangles"], 6)


def test_report_holds_the_notes_and_the_failure_as_json(tmp_path):
    report = tmp_path / "report.json"
    r = run(DATA / "two_boxes.geo", "-o", tmp_path / "out", "--prepare-only", "--quiet",
            "--inactive", "9", "--report", report)
    assert r.returncode == 0, r.stderr.decode()
    assert json.loads(report.read_text()) == {
        "notes": ["region 9 given as inactive is not in the model"], "error": None,
        "keyed_notes": [["region 9 given as inactive is not in the model"]], "keyed_error": None}
    r = run(tmp_path / "missing.msh", "-o", tmp_path / "out2", "--report", report)
    assert r.returncode == 1 and not (tmp_path / "out2").exists()
    got = json.loads(report.read_text())
    assert got["notes"] == [] and "missing.msh" in got["error"]
    assert got["keyed_error"] == [got["error"]]
    assert r.stderr.decode() == f"kestrom: {got['error']}\n"


# (case, --report relative to the working folder D, words): D holds the model
# M.msh and an earlier run's output folder out; every case is refused before
# any work, with D left as it was.
UNSAFE_REPORTS = [
    ("the input", "M.msh", "is the input, which the run reads"),
    ("the input by another name", "./sub/../M.msh", "is the input"),
    ("a file of the output folder", "out/basis.npy", "lies in the output folder out"),
    ("the output folder", "out", "lies in the output folder out"),
    ("a new file in the output folder", "out/report.json", "lies in the output folder out"),
    ("a folder", "sub", "is a folder"),
    ("a missing folder", "missing/report.json", "its folder missing does not exist"),
]


@pytest.mark.parametrize("case,report,words", UNSAFE_REPORTS, ids=[c[0] for c in UNSAFE_REPORTS])
def test_report_that_would_destroy_a_file_is_refused_before_any_work(tmp_path, case, report, words):
    work = tmp_path / "D"
    work.mkdir()
    shutil.copy(EXAMPLES / "two_cubes.msh", work / "M.msh")
    (work / "sub").mkdir()
    assert run("M.msh", "-o", "out", "-q", cwd=work).returncode == 0
    def everything():
        return sorted((str(p), p.read_bytes() if p.is_file() else b"") for p in tmp_path.rglob("*"))
    before = everything()
    r = run("M.msh", "-o", "out", "-q", "--report", report, cwd=work)
    assert r.returncode == 1, (case, r.stderr.decode())
    assert r.stderr.decode().splitlines() == [r.stderr.decode().splitlines()[0]]
    assert words in r.stderr.decode() and r.stdout == b""
    assert everything() == before


def test_report_replaces_an_earlier_one_in_one_step(tmp_path):
    report = tmp_path / "report.json"
    report.write_text("an earlier report")
    link = tmp_path / "link.json"
    link.symlink_to(report)
    r = run(EXAMPLES / "two_cubes.msh", "-o", tmp_path / "out", "-q", "--report", report)
    assert r.returncode == 0, r.stderr.decode()
    assert json.loads(report.read_text()) == {"notes": [], "error": None, "keyed_notes": [], "keyed_error": None}
    # Only the report and the output: no temporary name is left behind.
    assert sorted(p.name for p in tmp_path.iterdir()) == ["link.json", "out", "report.json"]
    # A link to the input is the input.
    (tmp_path / "model.msh").symlink_to(EXAMPLES / "two_cubes.msh")
    r = run(EXAMPLES / "two_cubes.msh", "-o", tmp_path / "out", "-q", "--report", tmp_path / "model.msh")
    assert r.returncode == 1 and "is the input" in r.stderr.decode()


def test_check_only_keeps_an_earlier_full_output(tmp_path):
    """A check writes check.json and the pictures alone: over an earlier full
    run's folder it is refused, and the lists stay; over an earlier check it
    replaces it."""
    out = tmp_path / "out"
    assert run(DATA / "check_box.geo", "-o", out, "-q").returncode == 0
    before = sorted((p.name, p.read_bytes()) for p in out.iterdir())
    r = run(DATA / "check_box.geo", "-o", out, "-q", "--frequency", "80e6", "--check-only")
    assert r.returncode == 1, r.stderr.decode()
    assert "holds an earlier run's basis.npy and" in r.stderr.decode()
    assert "which --check-only does not write" in r.stderr.decode()
    assert sorted((p.name, p.read_bytes()) for p in out.iterdir()) == before
    checked = tmp_path / "checked"
    for _ in range(2):
        r = run(DATA / "check_box.geo", "-o", checked, "-q", "--frequency", "80e6", "--check-only")
        assert r.returncode in (0, 3), r.stderr.decode()
    assert (checked / "check.json").exists()


def test_output_names_at_the_limits(tmp_path):
    """A 235-byte name, legal in itself, is written (the temporary folder's
    name stays short); a symbolic link is named as one."""
    long_name = tmp_path / ("a" * 235)
    r = run(EXAMPLES / "two_cubes.msh", "-o", long_name, "-q")
    assert r.returncode == 0, r.stderr.decode()
    assert (long_name / "basis.npy").exists()
    (tmp_path / "real").mkdir()
    (tmp_path / "linkdir").symlink_to(tmp_path / "real")
    r = run(EXAMPLES / "two_cubes.msh", "-o", tmp_path / "linkdir", "-q")
    assert r.returncode == 1
    assert "linkdir is a symbolic link" in r.stderr.decode()
    assert list((tmp_path / "real").iterdir()) == []


# (model, whether the no-metal note comes, words it must hold): a sheet in a
# box, with the box's region on both sides, is a redundant interface unless
# it is metal.
NO_METAL = [
    ("sheet_in_box.geo", True, "(it has no physical surfaces)"),
    ("sheet_in_box_plate.geo", True, "no surface of the model is metal: if the redundant interfaces"),
    ("sheet_in_box_grouped.geo", False, None),
]


@pytest.mark.parametrize("model,noted,words", NO_METAL, ids=[c[0] for c in NO_METAL])
def test_no_metal_note_says_how_to_make_a_surface_metal(tmp_path, model, noted, words):
    r = run(DATA / model, "-o", tmp_path / "out", "--quiet")
    assert r.returncode == 0, r.stderr.decode()
    warned = json.loads((tmp_path / "out" / "summary.json").read_text())["warnings"]["redundant_interface"]
    notes = [l for l in r.stderr.decode().splitlines() if "no surface of the model is metal" in l]
    assert bool(warned) == noted and len(notes) == (1 if noted else 0), r.stderr.decode()
    if noted:
        assert words in notes[0] and 'physical surface named "metal"' in notes[0] and "--metal" in notes[0]


@pytest.fixture(scope="module")
def big_mesh(tmp_path_factory):
    """A cube of 480,000 triangles: a run long enough to be interrupted."""
    tmp = tmp_path_factory.mktemp("big")
    geo = tmp / "cube.geo"
    geo.write_text('SetFactory("OpenCASCADE");\nBox(1) = {0, 0, 0, 1, 1, 1};\n'
                   "Transfinite Curve{:} = 201;\nTransfinite Surface{:};\n"
                   'Physical Volume("glass", 1) = {1};\nPhysical Surface(10) = {1:6};\n')
    mesh = tmp / "cube.msh"
    subprocess.run(["gmsh", "-2", str(geo), "-format", "msh41", "-bin", "-o", str(mesh), "-v", "1"],
                   check=True, timeout=120)
    return mesh


def children_of(pid):
    found = []
    for task in Path(f"/proc/{pid}/task").iterdir():
        try:
            found += [int(c) for c in (task / "children").read_text().split()]
        except FileNotFoundError:  # a thread that has just ended
            pass
    return found


def alive(pid):
    try:
        return Path(f"/proc/{pid}/stat").read_text().split(") ")[1][0] != "Z"
    except FileNotFoundError:
        return False


# (signal, when it is sent): while Gmsh reads in its child process, before
# any output exists; and once the temporary folder exists and the passes and
# the picture are under way.
INTERRUPTIONS = [(signal.SIGINT, "reading"), (signal.SIGTERM, "writing"), (signal.SIGINT, "writing")]


@pytest.mark.parametrize("sig,when", INTERRUPTIONS, ids=[f"{s.name} {w}" for s, w in INTERRUPTIONS])
def test_interrupted_run_leaves_nothing_behind(tmp_path, big_mesh, sig, when):
    work = tmp_path / "work"
    work.mkdir()
    p = subprocess.Popen([KESTROM, big_mesh, "-o", work / "out"], stdout=subprocess.PIPE,
                         stderr=subprocess.PIPE)
    children = set()
    deadline = time.monotonic() + 60
    while time.monotonic() < deadline and p.poll() is None:
        children.update(children_of(p.pid))
        started = any(work.iterdir())
        if (when == "reading" and children and not started) or (when == "writing" and started):
            break
        time.sleep(0.005)
    assert p.poll() is None, "the run ended before the signal"
    p.send_signal(sig)
    out, err = p.communicate(timeout=60)
    assert p.returncode == 128 + sig, err.decode()
    assert out == b""
    assert err.decode().splitlines()[-1].startswith("kestrom: stopped by "), err.decode()
    assert list(work.iterdir()) == []
    # Ended and reaped before the program exits; a moment's grace for the
    # kernel to finish with them.
    deadline = time.monotonic() + 2
    while [c for c in children if alive(c)] and time.monotonic() < deadline:
        time.sleep(0.01)
    assert children and not [c for c in children if alive(c)]


def test_stale_temporary_folders_of_dead_runs_are_removed(tmp_path):
    finished = subprocess.Popen(["true"])
    finished.wait()
    dead, live = finished.pid, os.getpid()
    # A run killed outright and not yet reaped (a zombie) writes no more.
    zombie = subprocess.Popen(["true"])
    stat = Path(f"/proc/{zombie.pid}/stat")
    while stat.read_text().rsplit(")", 1)[1].split()[0] != "Z":
        time.sleep(0.01)
    stale = [tmp_path / f".out.kestrom-{dead}-abcdef", tmp_path / f".other.kestrom-{dead}-ghijkl.old",
             tmp_path / f".out.kestrom-{zombie.pid}-zombie"]
    kept = [tmp_path / f".out.kestrom-{live}-abcdef", tmp_path / f".mine.kestrom-{dead}", tmp_path / "notes"]
    for folder in stale + kept:
        folder.mkdir()
        (folder / "basis.npy").write_text("left behind")
    if os.geteuid() == 0:
        # Another user's folder is not this run's to judge, dead or not.
        theirs = tmp_path / f".theirs.kestrom-{dead}-abcdef"
        theirs.mkdir()
        os.chown(theirs, 65534, 65534)
        kept.append(theirs)
    r = run(DATA / "two_boxes.geo", "-o", tmp_path / "out", "--quiet", "--no-view")
    zombie.wait()
    assert r.returncode == 0, r.stderr.decode()
    assert sorted(p.name for p in tmp_path.iterdir()) == sorted([p.name for p in kept] + ["out"])


@pytest.mark.parametrize("count,words", [
    (3, "holds 3 entries that no run of kestrom writes: a.txt, b.txt and sub;"),
    (12, "holds 12 entries that no run of kestrom writes: a.txt, b.txt, f0, f1, f2, f3, f4, f5 and 4 more;"),
])
def test_refused_output_folder_names_every_foreign_entry_or_their_count(tmp_path, count, words):
    out = tmp_path / "out"
    out.mkdir()
    (out / "summary.json").write_text("{}")  # an earlier run's, not foreign
    (out / "a.txt").write_text("mine")
    (out / "b.txt").write_text("mine")
    if count == 3:
        (out / "sub").mkdir()
    for i in range(count - 2 if count != 3 else 0):
        (out / f"f{i}").write_text("mine")
    r = run(EXAMPLES / "two_cubes.msh", "-o", out)
    assert r.returncode == 1
    assert words in r.stderr.decode(), r.stderr.decode()


def test_help_says_which_meshes_are_read():
    text = run("--help").stdout.decode()
    assert "MSH 4" in text and "MSH 2" in text and "any version" not in text, text


def test_edge_table_stage_shows_the_tables_own_time(tmp_path, big_mesh):
    out = tmp_path / "out"
    r = run(big_mesh, "-o", out, "--no-view")
    assert r.returncode == 0, r.stderr.decode()
    timings = json.loads((out / "summary.json").read_text())["timings"]
    line = next(l for l in r.stderr.decode().splitlines() if l.startswith("  edge table"))
    # 1.2 million edges take some hundredths of a second, never none.
    assert timings["edge table"] > 0.002 and not line.endswith(" 0.000 s"), (timings, line)


def test_node_table_longer_than_a_written_piece_keeps_tags_with_their_points(tmp_path):
    # The node table is written a piece of 2^15 nodes at a time; a node's
    # tag and point must stay together across the pieces.
    out = tmp_path / "out"
    r = run(DATA / "two_boxes.geo", "-o", out, "--prepare-only", "--quiet", "--mesh-size", "0.015")
    assert r.returncode == 0, r.stderr.decode()
    nodes = np.load(out / "nodes.npy")
    corners = np.load(out / "triangle_nodes.npy")
    assert nodes.shape[0] > 1 << 15
    tags = nodes[:, 0].astype(np.int64)
    assert (np.diff(tags) > 0).all() and set(np.unique(corners)) == set(tags)
    points = nodes[np.searchsorted(tags, corners), 1:]  # (T, 3 corners, xyz)
    # Every triangle lies in a face of the boxes: its three corners share
    # one coordinate, and that coordinate is a face's plane.
    planes = [(0, 0.0), (0, 1.0), (0, 2.0), (1, 0.0), (1, 1.0), (2, 0.0), (2, 1.0)]
    on_a_face = np.zeros(len(points), dtype=bool)
    for axis, value in planes:
        on_a_face |= (np.abs(points[:, :, axis] - value) < 1e-9).all(axis=1)
    assert on_a_face.all()


def test_binary_stl_of_one_body_is_region_1_inside_and_0_outside(tmp_path):
    r = run(binary_stl(tmp_path), "-o", tmp_path / "out", "--frequency", "1e8")
    assert r.returncode == 0, r.stderr.decode()
    out = r.stdout.decode()
    assert "bodies found from the shells:" in out
    assert [l.split() for l in out.splitlines() if l.startswith("  1 ")] == [["1", "1", "closed", "0", "12"]]
    s = json.loads((tmp_path / "out" / "summary.json").read_text())
    assert [(x["region"], x["name"]) for x in s["regions"]] == [(0, ""), (1, "1")]
    assert s["bodies"] == [{"name": "1", "region": 1, "closed": True, "around": 0, "triangles": 12}]
    triangles = np.load(tmp_path / "out" / "triangles.npy")
    corners = np.load(tmp_path / "out" / "triangle_nodes.npy")
    xyz = {int(n[0]): n[1:] for n in np.load(tmp_path / "out" / "nodes.npy")}
    for t, c in zip(triangles, corners):
        p = [xyz[int(n)] for n in c]
        normal = np.cross(p[1] - p[0], p[2] - p[0])
        outward = np.dot(normal, (p[0] + p[1] + p[2]) / 3 - 0.5) > 0
        assert (t[1], t[2]) == ((1, 0) if outward else (0, 1))  # the normal runs from region_a to region_b
    assert (tmp_path / "out" / "check.json").exists()
