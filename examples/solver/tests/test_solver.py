"""The solver against physics: Mie series, transparency across junctions,
the optical theorem, and the command line's handling of bad input."""

import json
import os
import subprocess
import sys

import numpy as np
import pytest

from conftest import EXAMPLE_MODELS, K_TWO_HZ, KA_ONE_HZ, MODELS, SOLVER, solved
from scattering import mie, quadrature


# The longest solves carry the mark slow (the ctest label slow): the combined
# model, the fine sphere, two of the three Mie spheres, the second numbering
# and the transparent sphere's currents. The quick run keeps one case of
# each check against physics.
SLOW = pytest.mark.slow


def worst_db(solution, reference_e, reference_h, window_db=20.0):
    """The largest |10 log10(sigma / reference)| over both planes, at the
    angles where the reference lies within window_db of its peak."""
    worst = 0.0
    for key, ref in (("rcs_e_plane_m2", reference_e), ("rcs_h_plane_m2", reference_h)):
        shown = ref >= ref.max() * 10 ** (-window_db / 10)
        worst = max(worst, np.max(np.abs(10 * np.log10(solution[key][shown] / ref[shown]))))
    return worst


@pytest.mark.parametrize("r", [
    [0.4, 0.4, 0.9],     # above the triangle
    [1.5, -0.5, 0.3],    # off to one side
    [0.45, 0.4, 0.15],   # just above, near the middle
    [1.1, 0.35, 0.2],    # beside a corner
])
def test_closed_forms_match_fine_quadrature(r):
    vertices = np.array([[0.1, 0.0, 0.2], [1.0, 0.3, 0.1], [0.2, 0.9, -0.1]])
    r = np.array(r)
    rule = quadrature.collapsed_gauss(300)
    p = quadrature.points(vertices[None], rule)[0]
    w = rule[1] * np.linalg.norm(np.cross(vertices[1] - vertices[0], vertices[2] - vertices[0])) / 2
    d = r - p
    R = np.linalg.norm(d, axis=1)
    expected = {
        "inv_r": np.sum(w / R), "r": np.sum(w * R),
        "rp_inv_r": (w / R) @ p, "rp_r": (w * R) @ p,
        "grad_inv_r": -(w / R ** 3) @ d, "grad_r": (w / R) @ d,
    }
    got = quadrature.potentials(r[None], vertices[None])
    for name, value in expected.items():
        assert np.allclose(got[name][0], value, rtol=1e-6, atol=1e-9), name


def test_principal_value_on_the_plane():
    """A point in the plane of the triangle: no normal part of the gradient
    of int 1/R (the principal value), whether inside or outside it."""
    vertices = np.array([[[0, 0, 0], [1, 0, 0], [0, 1, 0]]] * 2, float)
    got = quadrature.potentials(np.array([[0.2, 0.3, 0.0], [1.2, 0.7, 0.0]]), vertices)
    assert np.all(got["grad_inv_r"][:, 2] == 0)


@SLOW
def test_pec_sphere_against_mie_and_converging():
    """EFIE on a metal sphere, ka = 1: both planes within 1 dB of Mie, and
    closer on the finer mesh."""
    theta = np.radians(np.arange(181))
    e, h = mie.bistatic_rcs(1.0, 1.0, theta)
    errors = []
    for name in ("pec_sphere_coarse", "pec_sphere_fine"):
        solution = solved(os.path.join(MODELS, name + ".msh"), KA_ONE_HZ)
        assert solution["unknowns"] <= 2000
        errors.append(worst_db(solution, e, h))
        ext, sca = solution["extinction_cross_section_m2"], solution["scattering_cross_section_m2"]
        assert ext == pytest.approx(sca, rel=0.01)
    assert errors[1] < 1.0
    assert errors[1] < 0.7 * errors[0]


# The lossy sphere stays in the quick run; the lossless one and the
# magnetically lossy one run with the long tests.
@pytest.mark.parametrize("eps,mu", [pytest.param(4 + 0j, 1 + 0j, marks=SLOW), (4 - 1j, 1 + 0j),
                                    pytest.param(2 + 0j, 2 - 0.5j, marks=SLOW)])
def test_dielectric_sphere_against_mie(eps, mu):
    """PMCHWT on a dielectric sphere, k0 a = 1: both planes within 1 dB of
    Mie; a lossy one, electrically or magnetically, absorbs what Mie says."""
    theta = np.radians(np.arange(181))
    e, h = mie.bistatic_rcs(1.0, 1.0, theta, eps=eps, mu=mu)
    solution = solved(os.path.join(MODELS, "dielectric_sphere.msh"), KA_ONE_HZ, ((1, eps, mu),))
    assert solution["unknowns"] <= 2000
    assert worst_db(solution, e, h) < 1.0
    c_ext, c_sca, c_abs = mie.cross_sections(1.0, 1.0, eps=eps, mu=mu)
    assert solution["extinction_cross_section_m2"] == pytest.approx(c_ext, rel=0.1)
    if eps.imag or mu.imag:
        assert solution["absorption_cross_section_m2"] > 0
        assert solution["absorption_cross_section_m2"] == pytest.approx(c_abs, rel=0.1)
    else:
        assert abs(solution["absorption_cross_section_m2"]) < 0.01 * c_ext


TRANSPARENT = [
    ("plate_through_cube", "plate_alone", ((1, 1 + 0j, 1 + 0j),)),
    pytest.param("combined", "fin_cap_alone", ((1, 1 + 0j, 1 + 0j), (2, 1 + 0j, 1 + 0j)), marks=SLOW),
]


@pytest.mark.parametrize("model,alone,vacuum", TRANSPARENT)
def test_regions_at_vacuum_leave_only_the_metal(model, alone, vacuum):
    """Dielectrics at eps = 1 around junctions give the RCS of their metal
    alone, meshed the same: the junction rows carry the current across."""
    full = solved(os.path.join(EXAMPLE_MODELS, model + ".msh"), K_TWO_HZ, vacuum)
    metal = solved(os.path.join(MODELS, alone + ".msh"), K_TWO_HZ)
    assert full["unknowns"] > metal["unknowns"]
    assert worst_db(full, metal["rcs_e_plane_m2"], metal["rcs_h_plane_m2"]) < 0.5


@pytest.mark.parametrize("model,materials", [
    pytest.param("combined", ((1, 2 + 0j, 1 + 0j), (2, 2 + 0j, 1 + 0j)), marks=SLOW),
    pytest.param("combined", ((1, 4 + 0j, 1 + 0j), (2, 4 + 0j, 1 + 0j)), marks=SLOW),
    ("plate_through_cube", ((1, 3 + 0j, 1 + 0j),)),
])
def test_optical_theorem_on_junction_models(model, materials):
    """Lossless: what the forward amplitude takes out of the wave is what the
    far field carries away."""
    solution = solved(os.path.join(EXAMPLE_MODELS, model + ".msh"), K_TWO_HZ, materials)
    ext, sca = solution["extinction_cross_section_m2"], solution["scattering_cross_section_m2"]
    assert ext == pytest.approx(sca, rel=0.03)


@SLOW
def test_the_hilbert_numbering_leaves_the_rcs_as_it_was(monkeypatch):
    """The unknowns numbered along the Hilbert curve (the solver's own
    choice) and in the edge table's order give the same RCS."""
    import kestrom
    from scattering import model, scatter
    path = os.path.join(EXAMPLE_MODELS, "metal_t_junction.msh")
    hilbert = scatter.solve(path, K_TWO_HZ)
    prepare = kestrom.prepare
    monkeypatch.setattr(model.kestrom, "prepare", lambda p, **kw: prepare(p, **{**kw, "order": "table"}))
    table = scatter.solve(path, K_TWO_HZ)
    for key in ("rcs_e_plane_m2", "rcs_h_plane_m2"):
        assert np.allclose(hilbert[key], table[key], rtol=1e-10, atol=0), key


def run(*args, cwd):
    return subprocess.run([sys.executable, os.path.join(SOLVER, "solve.py"), *args],
                          cwd=cwd, capture_output=True, text=True)


def current_views(text):
    """{view name: (corners (t, 3, 3), |current| at them (t, 3))} of a
    currents.pos."""
    views, name, rows = {}, None, []
    for line in text.splitlines():
        if line.startswith("View \""):
            name, rows = line.split('"')[1], []
        elif line.startswith("ST("):
            coordinates, values = line[3:-2].split("){")
            rows.append([float(x) for x in coordinates.split(",")] +
                        [float(x) for x in values.split(",")])
        elif line == "};":
            a = np.array(rows)
            views[name] = (a[:, :9].reshape(-1, 3, 3), a[:, 9:])
    return views


@SLOW
def test_currents_of_a_transparent_sphere_are_the_incident_field():
    """A dielectric sphere at eps = 1: region 0's equivalent currents on the
    surface are those of the incident wave alone, |J| = |n x H_inc| and
    |M| = |E_inc x n|, and region 1's are the same currents seen from the
    other side. The view holds them at every triangle's corners."""
    solution = solved(os.path.join(MODELS, "dielectric_sphere.msh"), KA_ONE_HZ)
    views = current_views(solution["currents_pos"])
    assert sorted(views) == ["J_region_0 (A/m)", "J_region_1 (A/m)",
                             "M_region_0 (V/m)", "M_region_1 (V/m)"]
    eta0 = 376.730313668
    for name, expected in (("J", lambda n: np.sqrt(1 - n[..., 1] ** 2) / eta0),
                           ("M", lambda n: np.sqrt(1 - n[..., 0] ** 2))):
        for region in (0, 1):
            corners, magnitude = views[f"{name}_region_{region} ({'A/m' if name == 'J' else 'V/m'})"]
            n = corners / np.linalg.norm(corners, axis=2, keepdims=True)
            error = np.abs(magnitude - expected(n)) / expected(n).max()
            assert len(corners) == 540
            assert np.median(error) < 0.05 and error.max() < 0.2, (name, region, error.max())


def test_command_line_writes_the_four_files(tmp_path):
    model = os.path.join(MODELS, "plate_alone.msh")
    # A mesh size for a mesh read from a file: kestrom's note, as one line of the solver's.
    done = run(model, "--frequency", str(K_TWO_HZ), "--unit", "1", "--mesh-size", "0.5", cwd=tmp_path)
    assert done.returncode == 0, done.stderr
    out = tmp_path / "out" / "plate_alone-solve"
    assert sorted(os.listdir(out)) == ["currents.pos", "rcs.csv", "rcs.png", "summary.json"]
    # A metal plate: an electric current only, on both faces from region 0.
    assert sorted(current_views((out / "currents.pos").read_text())) == ["J_region_0 (A/m)"]
    lines = (out / "rcs.csv").read_text().splitlines()
    assert lines[0] == "theta_deg,rcs_e_plane_m2,rcs_h_plane_m2"
    assert [int(line.split(",")[0]) for line in lines[1:]] == list(range(181))
    summary = json.loads((out / "summary.json").read_text())
    assert summary["unknowns"] == 205
    assert summary["regions"] == [{"region": 0, "name": "", "material": "vacuum",
                                   "eps": [1.0, 0.0], "mu": [1.0, 0.0]}]
    assert set(summary["seconds"]) >= {"assembly", "solve"}
    assert summary["blas"]["threads"] >= 1 and summary["blas"]["library"]
    assert summary["matrix_bytes"] == 16 * 205 ** 2 < summary["peak_memory_bytes"]
    for key in ("extinction", "scattering", "absorption"):
        assert np.isfinite(summary[f"{key}_cross_section_m2"])
    assert "assembly: region 0" in done.stderr
    notes = [line for line in done.stderr.splitlines() if "the mesh size applies only" in line]
    assert len(notes) == 1 and notes[0].startswith("scatter: note: "), done.stderr
    assert (out / "rcs.png").read_bytes()[:8] == b"\x89PNG\r\n\x1a\n"


BAD = [
    # (model, arguments, words in the message)
    ("plate_through_cube", ["--material", "2=4"], "region 2, which is not in the model"),
    ("metal_cube", ["--material", "1=4"], "region 1, which is metal-filled"),
    ("plate_through_cube", ["--material", "1=four"], "material \"1=four\": \"four\" is not a number"),
    ("plate_through_cube", ["--material", "one=4"], "is not REGION=EPS[,MU]"),
    ("plate_through_cube", ["--material", "1=4+1j"], "positive imaginary part"),
    ("plate_through_cube", ["--material", "1=4,0"], "μ must not be 0"),
    ("plate_through_cube", ["--material", "1=inf"], "\"inf\" is not a number"),
    ("plate_through_cube", ["--material", "1=4", "--material", "1=2"], "given a material twice"),
    ("plate_through_cube", ["--frequency", "0"], "must be a finite number above 0 Hz"),
    ("plate_through_cube", ["--frequency=-1e8"], "must be a finite number above 0 Hz"),
    ("plate_through_cube", ["--frequency", "nan"], "must be a finite number above 0 Hz"),
    ("plate_through_cube", ["--max-unknowns", "1000"], "1685 unknowns, more than --max-unknowns "
                                                        "1000; the solve would peak at about 0.30 GB "
                                                        "(the matrix 0.05 GB)"),
    ("plate_through_cube", ["--mesh-size", "0"], "mesh size 0.0: must be a finite length above 0"),
    ("plate_through_cube", ["--material", "0=2-0.1j"], "region 0 must be lossless"),
    ("no_such_model", [], "scatter: cannot open "),
]


@pytest.mark.parametrize("model,arguments,words", BAD)
def test_bad_input_is_one_line_and_writes_nothing(tmp_path, model, arguments, words):
    path = os.path.join(EXAMPLE_MODELS, model + ".msh")
    if not any(a.startswith("--frequency") for a in arguments):
        arguments = arguments + ["--frequency", "1e8"]
    done = run(path, *arguments, "--out", str(tmp_path / "result"), cwd=tmp_path)
    assert done.returncode != 0
    assert words in done.stderr
    assert len(done.stderr.strip().splitlines()) == 1, done.stderr
    assert os.listdir(tmp_path) == []
