"""Model.check: the kestrom program's model check over a prepared model, the
same object as the program's check.json, and its materials in every form."""

import json
import os
import re
import subprocess
import warnings

import numpy as np
import pytest

import kestrom
from conftest import SOURCE_DIR, program_or_skip, random_mesh

# The test models' surface names are no metal names, which prepare notes.
pytestmark = pytest.mark.filterwarnings("ignore::kestrom.ModelWarning")

DATA = os.path.join(SOURCE_DIR, "program", "tests", "data")
MODELS = os.path.join(SOURCE_DIR, "examples", "models")


def _check_json(path, out_dir, *options):
    r = subprocess.run([program_or_skip(), path, "-o", str(out_dir), "--quiet", "--check-only",
                        "--no-view", *options], capture_output=True)
    assert r.returncode in (0, 3), r.stderr.decode()
    with open(os.path.join(out_dir, "check.json"), encoding="utf-8") as f:
        report = json.load(f)
    # The mesh size the check advises, named by each front end in its own
    # terms: the program's flag, Model.check's caller's argument.
    report["reasons"] = [r.replace("refine to --mesh-size ", "refine to mesh_size=") for r in report["reasons"]]
    return report


@pytest.mark.parametrize("model,options,materials", [
    (os.path.join(DATA, "check_box.geo"), ["--frequency", "80e6", "--material", "1=4-0.1j"],
     {1: 4 - 0.1j}),
    (os.path.join(DATA, "check_thin_box.geo"), ["--frequency", "80e6"], {}),
    (os.path.join(MODELS, "combined.msh"), ["--frequency", "3e8", "--unit", "0.1", "--material", "2=2.2,1.5"],
     {2: (2.2, 1.5)}),
])
def test_dict_is_the_programs_check_json(tmp_path, model, options, materials):
    unit = float(options[options.index("--unit") + 1]) if "--unit" in options else 1.0
    found = kestrom.prepare(model).check(float(options[1]), materials=materials, unit=unit)
    assert found == _check_json(model, tmp_path / "out", *options)
    assert found["surfaces"] and all("name" in s for s in found["surfaces"])


def test_the_advice_names_the_mesh_size_as_prepares_argument(tmp_path):
    path = os.path.join(DATA, "check_box.geo")
    reasons = kestrom.prepare(path).check(80e6, materials={1: 4})["reasons"]
    advice = [r for r in reasons if "refine to" in r]
    assert advice and all(re.search(r": refine to mesh_size=\d[\d.e-]*$", r) for r in advice), reasons
    assert not any("--" in r for r in reasons)
    # The program advises its flag for the same mesh.
    program = subprocess.run([program_or_skip(), path, "-o", str(tmp_path / "out"), "--check-only",
                              "--no-view", "--frequency", "80e6", "--material", "1=4"], capture_output=True)
    told = program.stderr.decode()
    for r in advice:
        assert r.replace(": refine to mesh_size=", ": refine to --mesh-size ") in told


def test_materials_in_every_form_are_the_same():
    model = kestrom.prepare(os.path.join(DATA, "check_box.geo"))
    forms = [{1: 4}, {1: 4 + 0j}, {1: (4, 1)}, {1: "4"}, {1: "4,1"}, {1: "(4+0j),1"}]
    results = [model.check(80e6, materials=m) for m in forms]
    assert all(r == results[0] for r in results)
    assert results[0]["regions"][1]["eps"] == [4.0, 0.0]
    assert not results[0]["fit"]


def test_report_has_exactly_the_typed_keys():
    found = kestrom.prepare(os.path.join(MODELS, "combined.msh")).check(3e8, materials={2: 2.2})
    assert set(found) == set(kestrom.CheckReport.__annotations__)
    assert all(set(r) == set(kestrom.CheckRegion.__annotations__) for r in found["regions"])
    assert all(set(s) == set(kestrom.CheckSurface.__annotations__) for s in found["surfaces"])


@pytest.mark.parametrize("key", ["1", 1.0, None])
def test_region_key_not_a_number_is_named(key):
    model = kestrom.prepare(os.path.join(DATA, "check_box.geo"))
    with pytest.raises(TypeError, match=r"check: materials: expected region numbers as keys, got "):
        model.check(1e9, materials={key: 4})


@pytest.mark.parametrize("call,words", [
    (lambda m: m.check(0), "frequency must be above 0"),
    (lambda m: m.check(-1e9), "frequency must be above 0"),
    (lambda m: m.check(1e9, unit=0), "unit must be"),
    (lambda m: m.check(1e9, materials={7: 4}), "region 7, which is not in the model"),
    (lambda m: m.check(1e9, materials={1: "four"}), "\"four\" is not a number"),
    (lambda m: m.check(1e9, materials={1: 0}), "ε must not be 0"),
    (lambda m: m.check(1e9, materials={1: 4 + 0.1j}), "a medium with gain under the e^{jωt} convention"),
    (lambda m: m.check(1e9, materials={1: (4, 1, 1)}), "a material is eps or (eps, mu)"),
])
def test_bad_input_is_a_value_error(call, words):
    model = kestrom.prepare(os.path.join(DATA, "check_box.geo"))
    with pytest.raises(ValueError) as caught:
        call(model)
    assert words in str(caught.value)


# Each refused the way the program refuses the same material, with materials
# named: never a verdict over a region left unmeasured, never a pybind11
# signature dump or an AttributeError.
NAN, INF = float("nan"), float("inf")


@pytest.mark.parametrize("materials,error,words", [
    ({1: NAN}, ValueError, "materials: region 1: ε must be a finite number, not nan"),
    ({1: complex(4, NAN)}, ValueError, "ε must be a finite number, not 4+nanj"),
    ({1: INF}, ValueError, "ε must be a finite number, not inf"),
    ({1: (4, NAN)}, ValueError, "μ must be a finite number"),
    ({1: "nan"}, ValueError, "materials: region 1: \"nan\" is not a number"),
    ({2**31: 2}, ValueError, "materials: region 2147483648 is outside 0..2147483647"),
    ({-1: 2}, ValueError, "materials: region -1 is outside"),
    ({"1": 2}, TypeError, "materials: expected region numbers as keys, got str"),
    ([(1, 2)], TypeError, "materials: expected a dict {region: material}, got list"),
    ({1: object()}, TypeError, "materials: region 1: expected a number"),
    ({1: True}, TypeError, "materials: region 1: expected a number"),
])
def test_materials_are_the_programs_rules(materials, error, words):
    model = kestrom.prepare(os.path.join(DATA, "check_box.geo"))
    with pytest.raises(error) as caught:
        model.check(1e9, materials=materials)
    assert words in str(caught.value)


def test_a_lossy_or_negative_medium_is_measured_by_its_field_length(tmp_path):
    """2π/|k| with k = k0 √(εμ): for ε = -4 - 0.1j the field varies on about
    λ0/(2·2π), so the combined model is as unfit at 100 MHz as with ε = 4,
    not measured against the 120 m that Re √(εμ) gives."""
    model = kestrom.prepare(os.path.join(MODELS, "combined.msh"))
    plasma = model.check(100e6, materials={1: -4 - 0.1j})
    dielectric = model.check(100e6, materials={1: 4})
    region = plasma["regions"][1]
    wavelength = 299792458.0 / 100e6 / abs((-4 - 0.1j) ** 0.5)
    assert region["wavelength_m"] == pytest.approx(wavelength, rel=1e-12)
    assert region["wavelength_m"] == pytest.approx(dielectric["regions"][1]["wavelength_m"], rel=1e-3)
    assert not plasma["fit"] and not dielectric["fit"]
    assert plasma["edges_over_tenth"] == dielectric["edges_over_tenth"] > 0
    # A lossless plasma and a material whose Re √(εμ) underflows are
    # measured as well; the program gives the same figures.
    for eps in (-4, -4 - 3e-308j):
        assert model.check(100e6, materials={1: eps})["regions"][1]["wavelength_m"] == \
            pytest.approx(dielectric["regions"][1]["wavelength_m"])
    assert plasma == _check_json(os.path.join(MODELS, "combined.msh"), tmp_path / "out",
                                 "--frequency", "100e6", "--material", "1=-4-0.1j")


@pytest.mark.parametrize("frequency,materials,words", [
    (1e-300, {}, "region 0 (ε = 1) at 1e-300 Hz has a wavelength of inf m"),
    (1e300, {1: (1e300, 1e300)}, "has a wavelength of 0 m"),
    (1e10, {1: (1e308, 1e308)}, "the longest edge in wavelengths comes out as inf"),
])
def test_figures_past_a_double_are_refused(frequency, materials, words):
    model = kestrom.prepare(os.path.join(DATA, "check_box.geo"))
    with pytest.raises(ValueError) as caught:
        model.check(frequency, materials=materials)
    assert words in str(caught.value)


def test_nodes_in_any_order_and_arrays_beyond_int32():
    """Nodes out of order are sorted, not indexed past the end; values that
    int32 cannot hold are refused, never wrapped."""
    model = kestrom.prepare(os.path.join(MODELS, "combined.msh"))
    expected = model.check(100e6, materials={1: 4})
    model.nodes = model.nodes[::-1].copy()
    assert model.check(100e6, materials={1: 4}) == expected
    model.nodes[[0, 1]] = model.nodes[[1, 0]]
    assert model.check(100e6, materials={1: 4}) == expected
    for bad, words in ((model.nodes[0, 0] + 0.5, "is not a node number"), (-3, "tag -3.0 is not a node number"),
                       (model.nodes[1, 0], "is in two rows")):
        nodes = model.nodes.copy()
        nodes[0, 0] = bad
        with pytest.raises(ValueError, match="nodes: ") as caught:
            kestrom.Model(model.path, {"triangles": model.triangles, "edges": model.edges, "nodes": nodes,
                                       "triangle_nodes": model.triangle_nodes}, model.summary).check(1e8)
        assert words in str(caught.value)
    nodes = model.nodes.copy()
    nodes[3, 2] = NAN
    with pytest.raises(ValueError, match="coordinate nan is not a finite number"):
        kestrom.Model(model.path, {"triangles": model.triangles, "edges": model.edges, "nodes": nodes,
                                   "triangle_nodes": model.triangle_nodes}, model.summary).check(1e8)
    for name, array in (("edges", model.edges), ("triangles", model.triangles)):
        wide = array.astype(np.int64)
        wide[0, 1] += 2**32
        arrays = {"triangles": model.triangles, "edges": model.edges, "nodes": model.nodes,
                  "triangle_nodes": model.triangle_nodes, name: wide}
        with pytest.raises(ValueError, match=f"{name}: row 0, column 1: .* does not fit in int32"):
            kestrom.Model(model.path, arrays, model.summary).check(1e8)
    with pytest.raises(TypeError, match="expected a native int32 array"):
        kestrom._kestrom.check(model.triangles, model.edges.astype(np.int64), model.nodes,
                               model.triangle_nodes, [], [], 1e8, 1.0, [])


def test_parse_material_is_the_programs_syntax():
    assert kestrom.parse_material("3=4-0.1j,1.5") == (3, 4 - 0.1j, 1.5 + 0j)
    assert kestrom.parse_material("0=(2.2+0j)") == (0, 2.2 + 0j, 1 + 0j)
    with pytest.raises(ValueError, match="REGION=EPS"):
        kestrom.parse_material("4-0.1j")


@pytest.mark.parametrize("seed", range(6))
def test_unknowns_are_the_filling_pass_basis_total(seed):
    """Junctions, metal, inactive sides and face kinds the routines pass
    over: the numbers the check counts are those a filling pass hands out."""
    triangles, edges = random_mesh(seed)
    nodes = np.zeros((1000, 4))
    nodes[:, 0] = np.arange(1, 1001)
    nodes[:, 1:] = np.random.default_rng(seed).random((1000, 3))
    triangle_nodes = np.random.default_rng(seed + 1).choice(1000, (len(triangles), 3)) + 1
    regions = [(r, "", False) for r in range(5)]
    found = json.loads(kestrom._kestrom.check(triangles, edges, nodes, triangle_nodes.astype(np.int64),
                                              regions, [], 1e9, 1.0, []))
    with warnings.catch_warnings():
        warnings.simplefilter("ignore", kestrom.MeshWarning)
        expected = kestrom.enumerate(triangles, edges, regions=range(5)).basis_total
    assert found["unknowns"] == expected > 0
