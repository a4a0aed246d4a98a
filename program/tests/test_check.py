"""The model check as a user runs it: figures derived by hand on structured
meshes, the exit status of --check-only, the check in a full run, and bad
input that writes nothing."""
import json
import math
import os
import subprocess
from pathlib import Path

import numpy as np
import pytest

KESTROM = os.environ["KESTROM"]
DATA = Path(__file__).parent / "data"
EXAMPLES = Path(__file__).resolve().parents[2] / "examples" / "models"
C = 299792458.0


def run(*args):
    return subprocess.run([KESTROM, *map(str, args)], capture_output=True, timeout=120)


def checked(tmp_path, model, *options, status):
    out = tmp_path / "out"
    r = run(DATA / model, "-o", out, "--check-only", *options)
    assert r.returncode == status, r.stderr.decode()
    return json.loads((out / "check.json").read_text()), r.stderr.decode(), out


# The 2 x 1 x 1 m box in squares of 0.25 m: 480 edges of 0.25 m and 0.354 m,
# two unknowns on each; at 80 MHz λ/10 is 0.375 m in vacuum, 0.187 m at ε = 4.
def test_box_is_fit_in_vacuum_at_80_mhz(tmp_path):
    j, err, out = checked(tmp_path, "check_box.geo", "--frequency", "80e6", status=0)
    assert j["fit"] is True and j["reasons"] == []
    assert (j["edges"], j["edges_over_tenth"], j["edges_over_fifth"]) == (480, 0, 0)
    assert j["longest_edge_m"] == pytest.approx(0.25 * math.sqrt(2))
    assert j["shortest_edge_m"] == pytest.approx(0.25)
    assert (j["unknowns"], j["dense_matrix_bytes"]) == (960, 16 * 960 ** 2)
    assert [r["wavelength_m"] for r in j["regions"]] == pytest.approx([C / 80e6] * 2)
    assert j["notes"] == ["regions 0 and 1 have no material: vacuum (ε = 1, μ = 1)"]
    assert sorted(p.name for p in out.iterdir()) == ["basis.pos", "basis_check.pos", "basis_faces.pos",
                                                      "check.json"]
    assert "kestrom: check: fit at 80 MHz" in err


def test_box_is_unfit_with_permittivity_4_inside(tmp_path):
    j, err, _ = checked(tmp_path, "check_box.geo", "--frequency", "80e6", "--material", "1=4",
                        status=3)
    assert j["fit"] is False
    assert (j["edges_over_tenth"], j["edges_over_fifth"]) == (480, 0)  # 0.354 < λ/5 = 0.375
    body = j["regions"][1]
    assert (body["name"], body["eps"], body["edges"], body["edges_over_tenth"]) == ("body", [4.0, 0.0], 480, 480)
    assert body["wavelength_m"] == pytest.approx(C / 80e6 / 2)
    assert j["regions"][0]["edges_over_tenth"] == 0
    assert all(s["name"] == "wall" and s["edges_over_tenth"] == s["edges"] for s in j["surfaces"])
    assert sum(s["triangles"] for s in j["surfaces"]) == 320
    assert j["reasons"][0].startswith("480 of 480 edges (100%) are longer than λ/10")
    assert "(`wall`, region" in j["reasons"][1]
    assert "edges longer than λ/10 = 187 mm in region 1 (ε = 4); longest 354 mm: refine to --mesh-size 0.14" \
        in j["reasons"][1]
    assert "kestrom: unfit: surface" in err


def test_units_scale_every_length(tmp_path):
    j, _, _ = checked(tmp_path, "check_box.geo", "--frequency", "80e6", "--unit", "1e-3", "--no-view",
                      status=0)
    assert j["unit_m"] == 1e-3
    assert j["longest_edge_m"] == pytest.approx(0.25e-3 * math.sqrt(2))
    assert j["edges_under_thousandth"] == 480  # 0.354 mm < λ/1000 = 3.75 mm


def test_thin_box_slivers_are_numbered(tmp_path):
    j, _, _ = checked(tmp_path, "check_thin_box.geo", "--frequency", "80e6", status=3)
    # The thin faces' triangles, found from the geometry: not all in one z.
    prep = tmp_path / "prep"
    assert run(DATA / "check_thin_box.geo", "-o", prep, "--prepare-only", "-q").returncode == 0
    nodes = np.load(prep / "nodes.npy")
    z = dict(zip(nodes[:, 0].astype(np.int64), nodes[:, 3]))
    thin = [t + 1 for t, tri in enumerate(np.load(prep / "triangle_nodes.npy"))
            if len({z[n] for n in tri}) > 1]
    assert len(thin) == 32 and j["slivers"] == thin and j["sliver_count"] == 32
    by_name = {}
    for s in j["surfaces"]:
        by_name.setdefault(s["name"], []).append(s["slivers"])
    assert by_name == {"big faces": [0, 0], "thin faces": [8, 8, 8, 8]}
    assert sum("sliver triangles" in r and "`thin faces`" in r for r in j["reasons"]) == 4


def test_tiny_feature_has_edges_under_a_thousandth(tmp_path):
    j, _, _ = checked(tmp_path, "check_tiny_feature.geo", "--frequency", "80e6", "--no-view", status=0)
    assert j["edges_under_thousandth"] == 18  # the 2 mm cube's 12 sides and 6 diagonals
    assert j["shortest_edge_m"] == pytest.approx(0.002)
    assert j["shortest_edge_wavelengths"] == pytest.approx(0.002 / (C / 80e6))
    assert any("18 edges are shorter than λ/1000" in n for n in j["notes"])
    assert [r["edges"] for r in j["regions"]] == [306, 288, 18]


def test_full_run_goes_on_when_unfit_and_summary_holds_the_check(tmp_path):
    out = tmp_path / "out"
    r = run(DATA / "check_box.geo", "-o", out, "--frequency", "80e6", "--material", "1=4-0.1j,1")
    assert r.returncode == 0, r.stderr.decode()
    j = json.loads((out / "check.json").read_text())
    s = json.loads((out / "summary.json").read_text())
    assert s["check"] == j and j["unknowns"] == s["basis_total"] == 960 and not j["fit"]
    assert (out / "basis.npy").exists()
    assert "kestrom: check: unfit at 80 MHz" in r.stderr.decode()


def test_check_picture_names_the_junction_colours(tmp_path):
    """The check hides the region-pair legend; the junction scale, still in
    sight, keeps its names in a view after the check's."""
    out = tmp_path / "out"
    r = run(EXAMPLES / "combined.msh", "-o", out, "--check-only",
            "--frequency", "80e6")
    assert r.returncode in (0, 3), r.stderr.decode()
    text = (out / "basis.pos").read_text()
    tail = text[text.index('Merge "basis_check.pos";'):]
    legend = tail[tail.index('View "check:edge_legend"'):]
    names = [line.split('{"')[1].split('"')[0] for line in legend.splitlines() if line.startswith("T2(")]
    assert names == ["single_region", "all_interface", "mixed"]
    assert "faces" not in legend and "ShowScale = 0" in legend


def test_picture_holds_the_check_views(tmp_path):
    _, _, out = checked(tmp_path, "check_thin_box.geo", "--frequency", "80e6", status=3)
    text = (out / "basis.pos").read_text()
    assert 'Merge "basis_check.pos";' in text and 'View "check:slivers"' in text
    # Gmsh's binary view: five header lines, the number 1 and the time step,
    # then per triangle the x, y and z of its corners and a value at each.
    data = (out / "basis_check.pos").read_bytes()
    lines = data.split(b"\n", 5)
    assert lines[4].split()[:2] == [b"check:longest_edge_over_tenth_wavelength", b"1"]
    assert lines[4].split()[2 + 6] == b"96"  # the scalar triangles' count
    at = len(data) - len(lines[5])
    numbers = np.frombuffer(data[at + 12:at + 12 + 96 * 12 * 8], dtype=np.float64).reshape(96, 12)
    # One value per triangle, its longest side over λ/10: 0.354 m / 0.375 m
    # on the big faces, 0.25 m / 0.375 m on the thin ones.
    assert (numbers[:, 9:] == numbers[:, 9:10]).all()
    values = sorted({round(v, 4) for v in numbers[:, 9]})
    assert values == pytest.approx([math.hypot(0.25, 0.01) / (C / 80e6 / 10),
                                    0.25 * math.sqrt(2) / (C / 80e6 / 10)], abs=1e-4)
    assert data.endswith(b"\n$EndView\n")


# (options, status, words of the one line)
BAD = [
    (["--frequency", "0"], 2, "--frequency must be a number above 0, not 0"),
    (["--frequency", "-80e6"], 2, "--frequency must be a number above 0"),
    (["--frequency", "80MHz"], 2, "\"80MHz\" is not a number"),
    (["--frequency", "80e6", "--unit", "0"], 2, "--unit must be a number above 0"),
    (["--frequency", "80e6", "--material", "1=four"], 2, "material \"1=four\": \"four\" is not a number"),
    (["--frequency", "80e6", "--material", "body=4"], 2, "is not REGION=EPS[,MU]"),
    (["--frequency", "80e6", "--material", "1=0"], 2, "ε must not be 0"),
    (["--frequency", "80e6", "--material", "1=4+0.1j"], 2, "ε = 4+0.1j has a positive imaginary part"),
    (["--frequency", "80e6", "--material", "1=4", "--material", "1=2"], 2, "region 1 is given twice"),
    (["--material", "1=4"], 2, "--material needs --frequency"),
    (["--check-only"], 2, "--check-only needs --frequency"),
    (["--frequency", "80e6", "--check-only", "--csv"], 2, "--check-only writes no lists: leave out --csv"),
    (["--frequency", "80e6", "--prepare-only"], 2, "--prepare-only runs no check"),
    (["--frequency", "80e6", "--material", "7=4"], 1,
     "a material is given for region 7, which is not in the model (its regions: 0, 1)"),
    (["--frequency", "80e6", "--material", "7=4", "--check-only"], 1, "region 7, which is not in the model"),
    (["--frequency", ""], 2, "\"\" is not a number"),
    (["--frequency", "80e6", "--unit", ""], 2, "\"\" is not a number"),
    (["--frequency", "80e6", "--material", "1=nan"], 2, "\"nan\" is not a number"),
    (["--frequency", "1e-300", "--check-only"], 1, "at 1e-300 Hz has a wavelength of inf m"),
    (["--frequency", "1e10", "--material", "1=1e308,1e308", "--check-only"], 1,
     "the longest edge in wavelengths comes out as inf, not a finite number"),
]


@pytest.mark.parametrize("options,status,words", BAD, ids=[" ".join(o) for o, _, _ in BAD])
def test_bad_input_is_one_line_and_writes_nothing(tmp_path, options, status, words):
    r = run(DATA / "check_box.geo", "-o", tmp_path / "out", "-q", *options)
    assert r.returncode == status, r.stderr.decode()
    errors = [l for l in r.stderr.decode().splitlines() if l.startswith("kestrom: ") and "metal name" not in l]
    assert errors == ["kestrom: " + errors[0][9:]] and words in errors[0], r.stderr.decode()
    assert list(tmp_path.iterdir()) == []
