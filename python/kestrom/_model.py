"""kestrom.prepare: a Gmsh model's arrays, made by the kestrom program.

The Gmsh work runs in a child process, the kestrom program started with exec
(never a bare fork), for two reasons: Gmsh's reader can die of a signal on a
damaged file, which must not take the caller's interpreter with it, and Gmsh
keeps process-wide state that a gmsh session of the caller's shares.
"""

import json
import operator
import os
import shutil
import signal
import subprocess
import sys
import tempfile

import numpy as np

_MODEL_ARRAYS = ("triangles", "edges", "nodes", "triangle_nodes")


class ModelError(ValueError):
    """A model that cannot be prepared; the message is the kestrom program's."""


def _program():
    """The kestrom program: $KESTROM_PROGRAM, the copy inside this package, or
    the first on PATH."""
    named = os.environ.get("KESTROM_PROGRAM")
    if named:
        return named
    inside = os.path.join(os.path.dirname(os.path.abspath(__file__)), "_bin", "kestrom")
    if os.access(inside, os.X_OK):
        return inside
    on_path = shutil.which("kestrom")
    if on_path:
        return on_path
    raise RuntimeError("kestrom.prepare needs the kestrom program, which this installation "
                       "lacks (build it with the Gmsh SDK, or set KESTROM_PROGRAM)")


def _command(program, path, out_dir, metal, inactive, mesh_size):
    command = [program, path, "-o", out_dir, "--prepare-only", "--quiet"]
    for name in (metal,) if isinstance(metal, str) else metal:
        command += ["--metal", str(name)]
    for region in inactive:
        command += ["--inactive", str(operator.index(region))]
    if mesh_size is not None:
        command += ["--mesh-size", repr(float(mesh_size))]
    return command


def _failure(status, message_lines, path):
    if status < 0:
        try:
            name = signal.Signals(-status).name
        except ValueError:
            name = str(-status)
        return ModelError(f"kestrom: {path}: the model reader died of signal {name}; "
                          "the file is damaged or not a model")
    messages = [line for line in message_lines if line.startswith("kestrom: ")]
    if messages:
        return ModelError(messages[-1])
    return ModelError(f"kestrom: {path}: preparation failed with status {status}")


def _run(command):
    """Runs the program, passing its messages on to sys.stderr as they come,
    except its own "kestrom: " lines, which are held back: on failure the
    last of them is the error. Returns the status and those lines."""
    held = []
    child = subprocess.Popen(command, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                             stderr=subprocess.PIPE, close_fds=True)
    try:
        for raw in child.stderr:
            line = raw.decode("utf-8", "replace").rstrip("\n")
            if line.startswith("kestrom: "):
                held.append(line)
            else:
                print(line, file=sys.stderr, flush=True)
        status = child.wait()
    except BaseException:
        child.kill()
        child.wait()
        raise
    finally:
        child.stderr.close()
    if status == 0:
        for line in held:
            print(line, file=sys.stderr)
    return status, held


class Model:
    """A prepared model: the kestrom program's arrays and region table.

    triangles       int32 (T, 6), the library's triangle records
    edges           int32 (E, 3 + 2m), the edge table, triangles in ring order
    nodes           float64 (N, 4): node tag, x, y, z
    triangle_nodes  int64 (T, 3): each triangle's node tags
    regions         the region table of the program's summary
    unknown_names   physical names that no rule knows
    """

    def __init__(self, path, arrays, summary):
        self.path = path
        self.triangles = arrays["triangles"]
        self.edges = arrays["edges"]
        self.nodes = arrays["nodes"]
        self.triangle_nodes = arrays["triangle_nodes"]
        self.summary = summary
        self.regions = summary.get("regions", [])
        self.unknown_names = summary.get("unknown_names", [])

    def enumerate(self, start=0, source_id=1):
        """Every region's lists, for the regions of the region table, as the
        kestrom program builds them: result.basis equals its basis.npy."""
        from . import enumerate as enumerate_lists
        regions = [r["region"] for r in self.regions] or None
        return enumerate_lists(self.triangles, self.edges, regions=regions, start=start,
                               source_id=source_id)

    def check(self, frequency, materials=None, unit=1.0):
        """Is the mesh fit for this frequency? The kestrom program's model check
        (its --frequency, --material and --unit): the same object as its
        check.json.

        frequency: in Hz, above 0. materials: {region: eps}, {region: (eps, mu)}
        or {region: "EPS[,MU]"}, relative values, real or complex; fields vary
        as e^{jwt}, so a lossy material has a negative imaginary part (4-0.1j).
        A region given none is vacuum. unit: metres per model length unit.
        Raises ValueError for a frequency or unit at or below 0, a material
        that cannot be read or carries no wave, and a region not in the model.
        """
        from . import _kestrom
        entries = []
        for region, value in (materials or {}).items():
            eps, mu = _material_of(value, region)
            entries.append((operator.index(region), eps, mu))
        regions = [(r["region"], r["name"], bool(r["metal_filled"])) for r in self.regions]
        surfaces = [(s["surface"], s["name"]) for s in self.summary.get("surfaces", [])]
        text = _kestrom.check(self.triangles, self.edges, self.nodes, self.triangle_nodes, regions,
                              surfaces, float(frequency), float(unit), entries)
        return json.loads(text)

    def __repr__(self):
        return (f"<kestrom.Model {self.path!r}: {self.triangles.shape[0]} triangles, "
                f"{self.edges.shape[0]} edges, {len(self.regions)} regions>")


def _material_of(value, region):
    """(eps, mu) as complex numbers from a number, a pair or "EPS[,MU]"."""
    from . import _kestrom
    if isinstance(value, str):
        return _kestrom.parse_material_value(value)
    if isinstance(value, (tuple, list)):
        if len(value) != 2:
            raise ValueError(f"check: region {region}: a material is eps or (eps, mu), not {value!r}")
        return complex(value[0]), complex(value[1])
    return complex(value), 1 + 0j


def parse_material(text):
    """Reads "REGION=EPS[,MU]", the kestrom program's --material, as
    (region, eps, mu) with complex eps and mu (mu = 1 when left out). Raises
    ValueError with the program's words."""
    from . import _kestrom
    return _kestrom.parse_material(text)


def prepare(path, metal=(), inactive=(), mesh_size=None):
    """Reads a Gmsh model (.msh, or .geo, .step, .brep meshed first) and makes
    the library's arrays by the kestrom program's rules.

    metal: physical-surface names taken as metal, besides "metal". inactive:
    region numbers whose sides take no basis functions. mesh_size: element size
    for models meshed here. Raises ModelError with the program's message.
    """
    path = os.fspath(path)
    program = _program()
    with tempfile.TemporaryDirectory(prefix="kestrom-") as scratch:
        out_dir = os.path.join(scratch, "model")
        status, messages = _run(_command(program, path, out_dir, metal, inactive, mesh_size))
        if status != 0:
            raise _failure(status, messages, path)
        arrays = {name: np.load(os.path.join(out_dir, name + ".npy")) for name in _MODEL_ARRAYS}
        with open(os.path.join(out_dir, "summary.json"), encoding="utf-8") as f:
            summary = json.load(f)
    return Model(path, arrays, summary)
