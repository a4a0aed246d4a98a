"""prepare over the kestrom program on real models: the same arrays as the
program's outputs, the same lists, and failures that leave this process and
a caller's Gmsh session alone."""

import glob
import json
import os
import subprocess
import sys
import warnings

import numpy as np
import pytest

import kestrom
from conftest import SOURCE_DIR, program_or_skip

MODELS = os.path.join(SOURCE_DIR, "examples", "models")


def _program_outputs(path, out_dir, *options):
    subprocess.run([program_or_skip(), path, "-o", str(out_dir), "--quiet", *options], check=True,
                   stdout=subprocess.DEVNULL)
    arrays = {name: np.load(os.path.join(out_dir, name + ".npy"))
              for name in ("triangles", "edges", "nodes", "triangle_nodes", "basis")}
    with open(os.path.join(out_dir, "summary.json"), encoding="utf-8") as f:
        return arrays, json.load(f)


def _models():
    return sorted(glob.glob(os.path.join(MODELS, "*.msh"))) + \
        [os.path.join(MODELS, "dielectric_sphere.geo")]


@pytest.mark.filterwarnings("ignore::kestrom.MeshWarning")
@pytest.mark.parametrize("path", _models(), ids=os.path.basename)
def test_prepare_equals_the_programs_outputs(tmp_path, path):
    if not os.path.exists(path):
        pytest.skip("no example models")
    arrays, summary = _program_outputs(path, tmp_path / "out", "--start", "7", "--source-id", "3")
    model = kestrom.prepare(path)
    for name in ("triangles", "edges", "nodes", "triangle_nodes"):
        np.testing.assert_array_equal(getattr(model, name), arrays[name], err_msg=name)
        assert getattr(model, name).dtype == arrays[name].dtype
    assert [r["region"] for r in model.regions] == [r["region"] for r in summary["regions"]]
    assert model.unknown_names == summary["unknown_names"]
    result = model.enumerate(start=7, source_id=3)
    np.testing.assert_array_equal(result.basis, arrays["basis"])
    assert result.basis_total == summary["basis_total"]
    assert result.warnings == summary["warnings"]
    assert result.junctions_by_class == summary["junctions_by_class"]
    for r in summary["regions"]:
        assert tuple(len(a) for a in result.lists[r["region"]]) == (r["list_1"], r["list_2"])


def test_a_damaged_file_is_a_model_error(tmp_path):
    program_or_skip()
    damaged = tmp_path / "damaged.msh"
    damaged.write_text("$MeshFormat\n4.1 0 8\n$EndMeshFormat\n$Nodes\n1 1 1 1\n2 1 0 1\n1\n"
                       "0 0 0\n$EndNodes\n$Elements\n1 1 1 1\n2 1 2 1\n1 1 7 9\n$EndElements\n")
    # The program's reason, without the program's own "kestrom: ".
    with pytest.raises(kestrom.ModelError, match="^Gmsh cannot read .*damaged.msh: "):
        kestrom.prepare(damaged)
    with pytest.raises(kestrom.ModelError, match="^cannot open .*missing.msh"):
        kestrom.prepare(tmp_path / "missing.msh")


# (file name, its text, the refusal's words): a node at infinity, and a
# patch drawn on a substrate's face without fragmenting.
MISDRAWN = [
    ("infinite.msh", "$MeshFormat\n4.1 0 8\n$EndMeshFormat\n$Nodes\n1 3 1 3\n2 1 0 3\n1\n2\n3\n"
     "0 0 0\ninf 0 0\n0 1 0\n$EndNodes\n$Elements\n1 1 1 1\n2 1 2 1\n1 1 2 3\n$EndElements\n",
     "node 2 is at (inf, 0, 0), not a point of space"),
    ("patch.geo", 'SetFactory("OpenCASCADE");\nBox(1) = {0, 0, 0, 2, 2, 0.2};\n'
     "Rectangle(10) = {0.5, 0.5, 0.2, 1, 1};\nPhysical Volume(1) = {1};\n"
     'Physical Surface("metal") = {10};\nPhysical Surface(21) = {1:6};\n',
     "surfaces 6 and 10 lie on one another over part of a face"),
]


@pytest.mark.parametrize("name, text, words", MISDRAWN, ids=[m[0] for m in MISDRAWN])
def test_a_misdrawn_model_is_a_model_error(tmp_path, name, text, words):
    program_or_skip()
    path = tmp_path / name
    path.write_text(text)
    with pytest.raises(kestrom.ModelError) as caught:
        kestrom.prepare(path)
    assert str(caught.value).startswith(words)


def test_a_callers_gmsh_session_is_left_alone():
    gmsh = pytest.importorskip("gmsh")
    program_or_skip()
    gmsh.initialize()
    try:
        gmsh.option.setNumber("General.Terminal", 0)
        gmsh.model.add("caller")
        gmsh.model.occ.addBox(0, 0, 0, 1, 1, 1)
        gmsh.model.occ.synchronize()
        kestrom.prepare(os.path.join(MODELS, "metal_cube.msh"))
        assert gmsh.model.getCurrent() == "caller"
        assert len(gmsh.model.getEntities(3)) == 1 and len(gmsh.model.getEntities(2)) == 6
    finally:
        gmsh.finalize()


def test_quickstart_prints_every_region_and_saves_the_lists(tmp_path):
    program_or_skip()
    script = os.path.join(SOURCE_DIR, "examples", "python", "quickstart.py")
    run = subprocess.run([sys.executable, script, os.path.join(MODELS, "combined.msh"),
                          str(tmp_path / "lists")], check=True, capture_output=True, text=True)
    model = kestrom.prepare(os.path.join(MODELS, "combined.msh"))
    result = model.enumerate()
    lines = run.stdout.splitlines()
    assert lines[0].endswith(f"{result.basis_total} basis functions")
    assert len(lines) == 2 + len(result.lists)
    for line, (region, (list_1, list_2)) in zip(lines[2:], result.lists.items()):
        fields = line.split()
        assert (int(fields[0]), int(fields[-2]), int(fields[-1])) == (region, len(list_1), len(list_2))
        saved = np.load(tmp_path / "lists" / f"region_{region}_list_1.npy")
        np.testing.assert_array_equal(saved, list_1)


def test_notes_are_model_warnings_in_prepares_terms(tmp_path, capfd):
    program_or_skip()
    geo = tmp_path / "shell.geo"
    geo.write_text('SetFactory("OpenCASCADE");\nBox(1) = {0, 0, 0, 1, 1, 1};\n'
                   'Physical Volume("inner") = {1};\nPhysical Surface("shell") = {1:6};\n')
    with pytest.warns(kestrom.ModelWarning) as caught:
        kestrom.prepare(geo, inactive=[9], mesh_size=0.5)
    assert [str(w.message) for w in caught] == [
        "kestrom.prepare: region 9 given as inactive is not in the model",
        'kestrom.prepare: physical surface "shell" is not a metal name, so its faces stay '
        'interfaces (metal faces: "metal", "metal_quiet" or a metal= name)']
    # A metal name the model lacks is the caller's mistake, not a note.
    with pytest.raises(kestrom.ModelError, match='metal name "nothing" matches no physical '
                       'surface of the model; the model\'s physical surfaces are "shell"'):
        kestrom.prepare(geo, metal=["nothing"])
    assert capfd.readouterr().err == ""  # neither the notes nor Gmsh's lines
    with warnings.catch_warnings():
        warnings.simplefilter("error", kestrom.ModelWarning)
        with pytest.raises(kestrom.ModelWarning, match="the mesh size applies only to models meshed"):
            kestrom.prepare(os.path.join(MODELS, "metal_cube.msh"), mesh_size=0.5)
    with pytest.raises(kestrom.ModelError, match="^cannot open .*missing.msh"):
        kestrom.prepare(tmp_path / "missing.msh")


@pytest.mark.parametrize("fixed, noted", [
    ("Transfinite Curve{:} = 3;\nTransfinite Surface{:};\n", True),  # 2 x 2 squares a face
    ("", False),  # sized by Gmsh: every edge near the mesh size
])
def test_a_mesh_size_the_model_overrides_is_a_note(tmp_path, fixed, noted):
    program_or_skip()
    geo = tmp_path / "box.geo"
    geo.write_text('SetFactory("OpenCASCADE");\nBox(1) = {0, 0, 0, 1, 1, 1};\n' + fixed +
                   'Physical Volume("inner") = {1};\n')
    with warnings.catch_warnings(record=True) as caught:
        warnings.simplefilter("always", kestrom.ModelWarning)
        model = kestrom.prepare(geo, mesh_size=0.1)
    notes = [str(w.message) for w in caught if "over twice" in str(w.message)]
    if noted:
        assert len(model.triangles) == 6 * 8
        assert notes == ["kestrom.prepare: surfaces 1, 2, 3, 4, 5 and 6 have edges up to 0.707 "
                         "long, over twice the size asked for (mesh_size=0.1): the model fixes "
                         "their mesh itself (transfinite or extruded curves, or sizes of its "
                         "own), which the mesh size does not change"]
    else:
        assert notes == []


def test_prepared_arrays_are_the_callers_to_change():
    # The arrays map the program's files copy-on-write: writable, and a
    # change stays in this model alone.
    program_or_skip()
    path = os.path.join(MODELS, "combined.msh")
    if not os.path.exists(path):
        pytest.skip("no example models")
    model = kestrom.prepare(path)
    before = model.triangles.copy(), model.edges.copy()
    model.triangles[:, 4:6] = 0
    model.edges[:, 0] = 0
    again = kestrom.prepare(path)
    np.testing.assert_array_equal(again.triangles, before[0])
    np.testing.assert_array_equal(again.edges, before[1])
    assert (model.triangles[:, 4:6] == 0).all()


@pytest.mark.filterwarnings("ignore::kestrom.ModelWarning")
def test_paths_and_names_that_look_like_options(tmp_path, monkeypatch):
    """The path is handed over after "--" and every value in its option's own
    argument: nothing the caller names is read as one of the program's
    options."""
    monkeypatch.chdir(tmp_path)
    source = os.path.join(MODELS, "metal_cube.msh")
    expected = kestrom.prepare(source)
    for name in ("-o.msh", "--help.msh", "--report.msh"):
        with open(source, "rb") as f, open(name, "wb") as g:
            g.write(f.read())
        found = kestrom.prepare(name)
        assert np.array_equal(found.edges, expected.edges)
    # A metal name that looks like an option is a name: the model lacks it.
    with pytest.raises(kestrom.ModelError, match='metal name "--quiet" matches no physical surface'):
        kestrom.prepare(source, metal=["--quiet"])
    with pytest.raises(kestrom.ModelError, match="cannot open --help: No such file"):
        kestrom.prepare("--help")
    assert sorted(os.listdir(tmp_path)) == ["--help.msh", "--report.msh", "-o.msh"]
