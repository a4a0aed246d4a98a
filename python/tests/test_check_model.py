"""Model.check: the kestrom program's model check over a prepared model, the
same object as the program's check.json, and its materials in every form."""

import json
import os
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
        return json.load(f)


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


def test_materials_in_every_form_are_the_same():
    model = kestrom.prepare(os.path.join(DATA, "check_box.geo"))
    forms = [{1: 4}, {1: 4 + 0j}, {1: (4, 1)}, {1: "4"}, {1: "4,1"}, {1: "(4+0j),1"}]
    results = [model.check(80e6, materials=m) for m in forms]
    assert all(r == results[0] for r in results)
    assert results[0]["regions"][1]["eps"] == [4.0, 0.0]
    assert not results[0]["fit"]


@pytest.mark.parametrize("call,words", [
    (lambda m: m.check(0), "frequency must be above 0"),
    (lambda m: m.check(-1e9), "frequency must be above 0"),
    (lambda m: m.check(1e9, unit=0), "unit must be"),
    (lambda m: m.check(1e9, materials={7: 4}), "region 7, which is not in the model"),
    (lambda m: m.check(1e9, materials={1: "four"}), "\"four\" is not a number"),
    (lambda m: m.check(1e9, materials={1: -1}), "no propagating wave"),
    (lambda m: m.check(1e9, materials={1: 0}), "ε must not be 0"),
    (lambda m: m.check(1e9, materials={1: 4 + 0.1j}), "a medium with gain under the e^{jωt} convention"),
    (lambda m: m.check(1e9, materials={1: (4, 1, 1)}), "a material is eps or (eps, mu)"),
])
def test_bad_input_is_a_value_error(call, words):
    model = kestrom.prepare(os.path.join(DATA, "check_box.geo"))
    with pytest.raises(ValueError) as caught:
        call(model)
    assert words in str(caught.value)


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
