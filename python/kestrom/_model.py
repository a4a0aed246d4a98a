"""kestrom.prepare: a Gmsh model's arrays, made by the kestrom program.

The Gmsh work runs in a child process, the kestrom program started with exec
(never a bare fork), for two reasons: Gmsh's reader can die of a signal on a
damaged file, which must not take the caller's interpreter with it, and Gmsh
keeps process-wide state that a gmsh session of the caller's shares.
"""

import errno
import fcntl
import json
import numbers
import operator
import os
import shutil
import signal
import subprocess
import tempfile
import time
import warnings
from typing import (Any, Callable, Dict, Iterable, List, Mapping, Optional, Sequence, Tuple, TypedDict,
                    Union)

import numpy as np
import numpy.typing as npt

from . import _kestrom
from ._program import bundled_program
from ._result import Result

_MODEL_ARRAYS = ("triangles", "edges", "nodes", "triangle_nodes")
_INT32_MAX = 2**31 - 1
_SHARED_MEMORY = "/dev/shm"
# A scratch folder's name, and the file its process holds locked while it
# lives: a later prepare removes the folders of processes that died.
_SCRATCH_PREFIX = "kestrom-prepare-"
_SCRATCH_LOCK = "lock"
# A scratch folder without its lock file is its maker's for this long.
_UNLOCKED_GRACE_SECONDS = 3600


class RegionEntry(TypedDict):
    """A row of Model.regions: the region's number, its physical name ("" when
    it has none) and whether metal fills it."""
    region: int
    name: str
    metal_filled: bool


class CheckRegion(TypedDict):
    """A region's figures in Model.check's result."""
    region: int
    name: str
    metal_filled: bool
    material_given: bool
    eps: Optional[List[float]]
    mu: Optional[List[float]]
    wavelength_m: Optional[float]
    edges: int
    longest_edge: int
    longest_edge_m: float
    longest_edge_wavelengths: float
    edges_over_tenth: int


class CheckSurface(TypedDict):
    """A surface's figures in Model.check's result."""
    surface: int
    name: str
    regions: List[int]
    triangles: int
    wavelength_m: Optional[float]
    edges: int
    longest_edge_m: float
    longest_edge_wavelengths: float
    edges_over_tenth: int
    edges_over_fifth: int
    slivers: int


class CheckReport(TypedDict):
    """What Model.check returns, the program's check.json: the verdict and its
    reasons, notes, the edge figures of the whole model, the unknowns and the
    dense matrix's bytes, and the figures by region and by surface. Edge and
    triangle numbers count from 1; lengths are in metres, or in wavelengths of
    the regions on the edge's sides."""
    frequency_hz: float
    unit_m: float
    fit: bool
    reasons: List[str]
    notes: List[str]
    unknowns: int
    dense_matrix_bytes: int
    edges: int
    edges_over_tenth: int
    edges_over_fifth: int
    longest_edge: int
    longest_edge_m: float
    longest_edge_wavelengths: float
    shortest_edge: int
    shortest_edge_m: float
    shortest_edge_wavelengths: float
    edges_under_thousandth: int
    sliver_count: int
    slivers: List[int]
    regions: List[CheckRegion]
    surfaces: List[CheckSurface]


class ModelError(ValueError):
    """A model that cannot be prepared; the message is the kestrom program's
    reason, without the program's "kestrom: ", its options named as
    prepare's arguments (mesh_size=, trust_geo=True)."""


class ModelWarning(UserWarning):
    """A note on a prepared model: a physical name that no rule knows, a metal
    name that matches no surface, an inactive region not in the model, ..."""


def _program() -> str:
    """The kestrom program: $KESTROM_PROGRAM, the copy inside this package, or
    the first on PATH."""
    named = os.environ.get("KESTROM_PROGRAM")
    if named:
        return named
    inside = bundled_program()
    if inside:
        return inside
    on_path = shutil.which("kestrom")
    if on_path:
        return on_path
    raise RuntimeError("kestrom.prepare needs the kestrom program, which this installation "
                       "lacks (build it with the Gmsh SDK, or set KESTROM_PROGRAM)")


def _metal_names(metal: Union[str, Iterable[str]]) -> List[str]:
    names = (metal,) if isinstance(metal, str) else metal
    try:
        names = list(names)
    except TypeError:
        raise TypeError(f"metal: expected a name or names, got {type(metal).__name__} "
                        f"{metal!r}") from None
    for i, name in enumerate(names):
        if not isinstance(name, str):
            raise TypeError(f"metal: element {i}: expected a name, got "
                            f"{type(name).__name__} {name!r}")
    return names


def _inactive_regions(inactive: Iterable[int]) -> List[int]:
    try:
        if isinstance(inactive, (str, bytes)):  # iterable, but one value, not a list of them
            raise TypeError
        items = list(inactive)
    except TypeError:
        raise TypeError(f"inactive: expected region numbers, got {type(inactive).__name__} "
                        f"{inactive!r}") from None
    regions = []
    for i, item in enumerate(items):
        try:
            r = operator.index(item)
        except TypeError:
            raise TypeError(f"inactive: element {i}: expected a region number, got "
                            f"{type(item).__name__} {item!r}") from None
        if not (-2**63 <= r < 2**63 and _kestrom.inactive_region_fits(r)):
            raise ValueError(f"inactive: element {i}: {_kestrom.INACTIVE_REGION_WORDS}, not {r!r}")
        regions.append(r)
    return regions


def _optional_real(name: str, value: Optional[float], what: str) -> Optional[float]:
    """value as a float, None left as None; a TypeError naming the argument
    and what it should be where value is no real number (a bool is none)."""
    if value is None:
        return None
    if not isinstance(value, numbers.Real) or isinstance(value, bool):
        raise TypeError(f"{name}: expected {what}, got {type(value).__name__} {value!r}")
    return float(value)


def _whole_number(name: str, value: Any) -> int:
    try:
        return operator.index(value)
    except TypeError:
        raise TypeError(f"{name}: expected a whole number, got {type(value).__name__} "
                        f"{value!r}") from None


def _mesh_size(mesh_size: Optional[float]) -> Optional[float]:
    size = _optional_real("mesh_size", mesh_size, "a length")
    if size is not None and not _kestrom.mesh_size_fits(size):
        raise ValueError(f"mesh_size: {_kestrom.MESH_SIZE_WORDS}, not {mesh_size!r}")
    return size


def _timeout(timeout: Optional[float]) -> Optional[float]:
    seconds = _optional_real("timeout", timeout, "seconds")
    if seconds is not None and not _kestrom.timeout_fits(seconds):
        raise ValueError(f"timeout: {_kestrom.TIMEOUT_WORDS}, not {timeout!r}")
    return seconds


def _max_triangles(max_triangles: Optional[int]) -> Optional[int]:
    if max_triangles is None:
        return None
    n = _whole_number("max_triangles", max_triangles)
    if not (-2**63 <= n < 2**63 and _kestrom.max_triangles_fit(n)):
        raise ValueError(f"max_triangles: {_kestrom.MAX_TRIANGLES_WORDS}, not {max_triangles!r}")
    return n


_ORDERS = ("table", "hilbert")


def _order(order: str) -> str:
    if not isinstance(order, str) or order not in _ORDERS:
        raise ValueError(f"order: {' or '.join(map(repr, _ORDERS))}, not {order!r}")
    return order


def _threads(threads: int) -> int:
    n = _whole_number("threads", threads)
    if not (-2**63 <= n < 2**63 and _kestrom.threads_fit(n)):
        raise ValueError(f"threads: {_kestrom.THREADS_WORDS}, not {threads!r}")
    return n


def _merge_tolerance(tolerance: Optional[float]) -> Optional[float]:
    value = _optional_real("merge_tolerance", tolerance, "a number")
    if value is not None and not _kestrom.merge_tolerance_fits(value):
        raise ValueError(f"merge_tolerance: {_kestrom.MERGE_TOLERANCE_WORDS}, not {tolerance!r}")
    return value


def _command(program: str, path: str, out_dir: str, report: str, metal: Sequence[str],
             inactive: Sequence[int], mesh_size: Optional[float], threads: int = 0,
             timeout: Optional[float] = None, max_triangles: Optional[int] = None,
             trust_geo: bool = False, merge_tolerance: Optional[float] = None,
             order: str = "table") -> List[str]:
    # A metal name rides in its option's own argument, and the path comes
    # after "--": a name or path that starts with "-" is never read as an
    # option. The other values are this module's own or numbers.
    command = [program, "-o", out_dir, "--prepare-only", "--quiet"]
    if order != "table":
        command += ["--order", order]
    for name in metal:
        command += ["--metal=" + name]
    for region in inactive:
        command += ["--inactive", str(region)]
    if mesh_size is not None:
        command += ["--mesh-size", repr(mesh_size)]
    if threads != 0:
        command += ["--threads", str(threads)]
    if merge_tolerance is not None:
        command += ["--merge-tolerance", repr(merge_tolerance)]
    if timeout is not None:
        command += ["--timeout", repr(timeout)]
    if max_triangles is not None:
        command += ["--max-triangles", str(max_triangles)]
    if trust_geo:
        command.append("--trust-geo")
    return command + ["--report", report, "--", path]


def _failure(status: int, reason: Optional[str], stderr_lines: List[str], path: str) -> ModelError:
    if status < 0:
        try:
            name = signal.Signals(-status).name
        except ValueError:
            name = str(-status)
        return ModelError(f"{path}: the model reader died of signal {name}; "
                          "the file is damaged or not a model")
    if reason is None:
        # No report: the program's last own line, or the first line of a
        # usage error (before CLI11's pointer to --help).
        own = [line[len("kestrom: "):] for line in stderr_lines if line.startswith("kestrom: ")]
        usage = [stderr_lines[i - 1] for i, line in enumerate(stderr_lines)
                 if i > 0 and line.startswith("Run with --help")]
        # A full file system: the first write that failed, not the
        # report that could not be written after it.
        full = [line for line in own if os.strerror(errno.ENOSPC) in line]
        reason = usage[0] if usage else full[0] if full else own[-1] if own else None
    if reason is None:
        return ModelError(f"{path}: preparation failed with status {status}")
    return ModelError(reason)


def _run(command: List[str]) -> Tuple[int, List[str]]:
    """Runs the program with its standard error held, never shown: Gmsh's
    lines and the program's own come back through the report. Returns the
    status and the lines."""
    # The program ends with this process (KESTROM_PARENT_PID: it asks for
    # SIGTERM on its parent's death), and its reader with it.
    env = dict(os.environ, KESTROM_PARENT_PID=str(os.getpid()))
    child = subprocess.Popen(command, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                             stderr=subprocess.PIPE, close_fds=True, env=env)
    try:
        _, err = child.communicate()
    except BaseException:
        child.kill()
        child.wait()
        raise
    return child.returncode, err.decode("utf-8", "replace").splitlines()


def _report_words(report: Dict[str, Any]) -> Tuple[List[str], Optional[str]]:
    """The report's notes and reason, their options named as prepare's
    arguments: the keyed form, where each option is a key, else the texts."""
    keyed_notes, keyed_error = report.get("keyed_notes"), report.get("keyed_error")
    if keyed_notes is None:
        return report.get("notes", []), report.get("error")
    notes = [_kestrom.keyed_words(note) for note in keyed_notes]
    return notes, None if keyed_error is None else _kestrom.keyed_words(keyed_error)


def _read_report(path: str) -> Optional[Dict[str, Any]]:
    try:
        with open(path, encoding="utf-8") as f:
            report: Dict[str, Any] = json.load(f)
            return report
    except (OSError, ValueError):
        return None


class Model:
    """A prepared model: the kestrom program's arrays and region table.

    triangles       int32 (T, 6), the library's triangle records
    edges           int32 (E, 3 + 2m), the edge table, triangles in ring order
    nodes           float64 (N, 4): node tag, x, y, z
    triangle_nodes  int64 (T, 3): each triangle's node tags
    edge_order      int32 (E,): the edges in the order enumerate() takes them,
                    with order="hilbert"; None for the edge table's order
    regions         the region table of the program's summary
    unknown_names   physical names that no rule knows
    """

    def __init__(self, path: str, arrays: Dict[str, npt.NDArray[Any]], summary: Dict[str, Any]) -> None:
        self.path = path
        self.triangles: npt.NDArray[np.int32] = arrays["triangles"]
        self.edges: npt.NDArray[np.int32] = arrays["edges"]
        self.nodes: npt.NDArray[np.float64] = arrays["nodes"]
        self.triangle_nodes: npt.NDArray[np.int64] = arrays["triangle_nodes"]
        self.edge_order: Optional[npt.NDArray[np.int32]] = arrays.get("edge_order")
        self.summary = summary
        self.regions: List[RegionEntry] = summary.get("regions", [])
        self.unknown_names: List[str] = summary.get("unknown_names", [])

    def enumerate(self, start: int = 0, source_id: int = 1) -> Result:
        """Every region's lists, for the regions of the region table, as the
        kestrom program builds them: result.basis equals its basis.npy. The
        edges are taken in edge_order; result.unknowns() needs no nodes."""
        from . import enumerate as enumerate_lists
        regions = [r["region"] for r in self.regions] or None
        return enumerate_lists(self.triangles, self.edges, regions=regions, start=start,
                               source_id=source_id, edge_order=self.edge_order, nodes=self.nodes)

    def check(self, frequency: float, materials: Optional[Mapping[int, "_Material"]] = None,
              unit: float = 1.0) -> CheckReport:
        """Is the mesh fit for this frequency? The kestrom program's model check
        (its --frequency, --material and --unit): the same object as its
        check.json.

        frequency: in Hz, above 0. materials: {region: eps}, {region: (eps, mu)}
        or {region: "EPS[,MU]"}, relative values, real or complex; fields vary
        as e^{jwt}, so a lossy material has a negative imaginary part (4-0.1j).
        A region given none is vacuum. unit: metres per model length unit.
        Raises ValueError for a frequency or unit at or below 0, a material
        that cannot be read, is 0, has gain or carries no wave, and a region
        not in the model or filled with metal.
        """
        from . import _kestrom
        from ._arrays import as_edges, as_triangles
        entries = _material_entries(materials)
        regions = [(r["region"], r["name"], bool(r["metal_filled"])) for r in self.regions]
        surfaces = [(s["surface"], s["name"]) for s in self.summary.get("surfaces", [])]
        text = _kestrom.check(as_triangles(self.triangles), as_edges(self.edges), self.nodes,
                              self.triangle_nodes, regions, surfaces, float(frequency), float(unit),
                              entries)
        result: CheckReport = json.loads(text)
        return result

    def __repr__(self) -> str:
        return (f"<kestrom.Model {self.path!r}: {self.triangles.shape[0]} triangles, "
                f"{self.edges.shape[0]} edges, {len(self.regions)} regions>")


def _scratch_root(path: str) -> Optional[str]:
    """Where the program's arrays are handed over: $KESTROM_SCRATCH when set;
    else a memory file system when there is one with room for them, so that
    they cross as pages of memory that the arrays then map, without a write
    to disk or a copy; otherwise the default temporary folder ($TMPDIR)."""
    named = os.environ.get("KESTROM_SCRATCH")
    if named:
        return named
    try:
        needed = (1 << 30) + 4 * os.stat(path).st_size
        shared = os.statvfs(_SHARED_MEMORY)
        if os.access(_SHARED_MEMORY, os.W_OK | os.X_OK) and \
                shared.f_bavail * shared.f_frsize >= needed:
            return _SHARED_MEMORY
    except OSError:
        pass
    return None


def _remove_abandoned(root: str) -> None:
    """Removes the scratch folders under root that processes which died
    during a prepare left: those whose lock no process holds."""
    try:
        names = [n for n in os.listdir(root) if n.startswith(_SCRATCH_PREFIX)]
    except OSError:
        return
    for name in names:
        folder = os.path.join(root, name)
        try:
            st = os.lstat(folder)
            if not os.path.isdir(folder) or os.path.islink(folder) or st.st_uid != os.getuid():
                continue
            fd = os.open(os.path.join(folder, _SCRATCH_LOCK), os.O_RDONLY | os.O_NOFOLLOW)
        except FileNotFoundError:
            # Its maker may not have made the lock yet, or came before locks.
            if time.time() - st.st_mtime > _UNLOCKED_GRACE_SECONDS:
                shutil.rmtree(folder, ignore_errors=True)
            continue
        except OSError:
            continue
        try:
            fcntl.flock(fd, fcntl.LOCK_EX | fcntl.LOCK_NB)
        except OSError:
            continue  # alive
        finally:
            os.close(fd)
        shutil.rmtree(folder, ignore_errors=True)


class _Scratch:
    """A scratch folder of this prepare under root (None: the default
    temporary folder), locked while it lives, removed at the end."""

    def __init__(self, root: Optional[str]) -> None:
        _remove_abandoned(root if root is not None else tempfile.gettempdir())
        self.path = tempfile.mkdtemp(prefix=_SCRATCH_PREFIX, dir=root)
        self._lock = os.open(os.path.join(self.path, _SCRATCH_LOCK), os.O_RDWR | os.O_CREAT | os.O_CLOEXEC,
                             0o600)
        fcntl.flock(self._lock, fcntl.LOCK_EX)

    def __enter__(self) -> str:
        return self.path

    def __exit__(self, *_: Any) -> None:
        shutil.rmtree(self.path, ignore_errors=True)
        os.close(self._lock)


def _mapped(path: str) -> npt.NDArray[Any]:
    """The .npy file's array, mapped copy-on-write: reading it takes no copy,
    writing into it changes the caller's pages only. The file is removed as
    soon as it is mapped: the mapping outlives it, and nothing of it stays
    in memory after the array is gone, whatever ends this process."""
    array = np.asarray(np.load(path, mmap_mode="c"))
    os.unlink(path)
    return array


_Material = Union[complex, float, str, Tuple[complex, complex]]


def _material_of(value: _Material, region: int) -> Tuple[complex, complex]:
    """(eps, mu) as complex numbers from a number, a pair or "EPS[,MU]"; the
    program's own rules (finite, not 0, no gain) are applied by the check."""
    from . import _kestrom
    if isinstance(value, str):
        try:
            return _kestrom.parse_material_value(value)
        except ValueError as e:
            raise ValueError(f"check: materials: region {region}: {e}") from None
    parts = value if isinstance(value, (tuple, list)) else (value, 1)
    if len(parts) != 2:
        raise ValueError(f"check: materials: region {region}: a material is eps or (eps, mu), "
                         f"not {value!r}")
    pair: List[complex] = []
    for part in parts:
        if isinstance(part, bool) or not isinstance(part, numbers.Complex):
            raise TypeError(f"check: materials: region {region}: expected a number, a pair of "
                            f"numbers or \"EPS[,MU]\", got {type(part).__name__} {part!r}")
        pair.append(complex(part))
    return pair[0], pair[1]


def _material_entries(materials: Optional[Mapping[int, _Material]]) -> List[Tuple[int, complex, complex]]:
    """materials as (region, eps, mu) for the check; TypeError or ValueError
    naming materials for anything but {region number: material}."""
    if materials is None:
        return []
    if not isinstance(materials, Mapping):
        raise TypeError(f"check: materials: expected a dict {{region: material}}, got "
                        f"{type(materials).__name__}")
    entries = []
    for region, value in materials.items():
        try:
            r = operator.index(region)
        except TypeError:
            raise TypeError(f"check: materials: expected region numbers as keys, got "
                            f"{type(region).__name__} {region!r}") from None
        if not 0 <= r <= _INT32_MAX:
            raise ValueError(f"check: materials: region {r} is outside 0..{_INT32_MAX}")
        eps, mu = _material_of(value, r)
        entries.append((r, eps, mu))
    return entries


def parse_material(text: str) -> Tuple[int, complex, complex]:
    """Reads "REGION=EPS[,MU]", the kestrom program's --material, as
    (region, eps, mu) with complex eps and mu (mu = 1 when left out). Raises
    ValueError with the program's words."""
    from . import _kestrom
    return _kestrom.parse_material(text)


def _out_of_room(reason: Optional[str], lines: List[str]) -> bool:
    """Whether a failed run ran out of room in its scratch folder."""
    words = os.strerror(errno.ENOSPC)
    return words in (reason or "") or any(words in line for line in lines)


def prepare(path: Union[str, "os.PathLike[str]"], metal: Union[str, Iterable[str]] = (),
            inactive: Iterable[int] = (), mesh_size: Optional[float] = None,
            threads: int = 0, merge_tolerance: Optional[float] = None, order: str = "table",
            timeout: Optional[float] = None, max_triangles: Optional[int] = None,
            trust_geo: bool = False) -> Model:
    """Reads a Gmsh model (.msh, or .geo, .step, .brep meshed first) or a surface
    mesh (.stl, or a NASTRAN .bdf or .nas; its closed groups the bodies) and
    makes the library's arrays by the kestrom program's rules.

    metal: physical-surface names (or a surface mesh's group names) taken as
    metal, besides "metal". inactive: region numbers whose sides take no basis
    functions. mesh_size: element size for models meshed here. threads: meshing
    threads for a model meshed here, 0 for one per core (up to 16); the mesh is
    the same on any number.
    merge_tolerance: for a surface mesh, nodes closer than this fraction of
    the model's size are one node (1e-8 when not given). order: "table" takes
    the edges in the edge table's order, "hilbert" along a Hilbert curve
    through their midpoints (Model.edge_order), so that nearby basis functions
    get nearby global numbers. timeout: the most seconds Gmsh may take to read
    and mesh the model. max_triangles: the most triangles taken (default one
    per KiB of the machine's memory). trust_geo: read a .geo unsandboxed, its
    commands free to run programs and write files. The program's notes come
    as ModelWarning, each once; a model that cannot be prepared raises
    ModelError with the reason.
    """
    return _prepare(os.fspath(path), metal, inactive, mesh_size, threads, merge_tolerance, order,
                    timeout, max_triangles, trust_geo, None)


def _prepare(path: str, metal: Union[str, Iterable[str]], inactive: Iterable[int],
             mesh_size: Optional[float], threads: int, merge_tolerance: Optional[float],
             order: str, timeout: Optional[float], max_triangles: Optional[int], trust_geo: bool,
             places: Optional[Callable[[str], str]]) -> Model:
    """prepare(), with places (when given) rewording the places in the file
    that the notes and the reason name, for a file the caller never saw."""
    metal, inactive = _metal_names(metal), _inactive_regions(inactive)
    mesh_size = _mesh_size(mesh_size)
    threads = _threads(threads)
    merge_tolerance = _merge_tolerance(merge_tolerance)
    order = _order(order)
    timeout, max_triangles = _timeout(timeout), _max_triangles(max_triangles)
    if not isinstance(trust_geo, bool):
        raise TypeError(f"trust_geo: expected True or False, got {type(trust_geo).__name__} "
                        f"{trust_geo!r}")
    program = _program()
    root = _scratch_root(path)
    while True:
        with _Scratch(root) as scratch:
            out_dir = os.path.join(scratch, "model")
            report_path = os.path.join(scratch, "report.json")
            status, lines = _run(_command(program, path, out_dir, report_path, metal, inactive,
                                          mesh_size, threads, timeout, max_triangles,
                                          trust_geo, merge_tolerance, order))
            report = _read_report(report_path)
            if report is None:
                notes = [line[len("kestrom: "):] for line in lines if line.startswith("kestrom: ")]
                reason = None
            else:
                notes, reason = _report_words(report)
            if places is not None:
                notes = [places(note) for note in notes]
                reason = None if reason is None else places(reason)
                lines = [places(line) for line in lines]
            if status != 0 and root == _SHARED_MEMORY and _out_of_room(reason, lines):
                root = None  # the memory file system filled up: again in $TMPDIR
                continue
            if status != 0:
                raise _failure(status, reason, lines, path)
            return _model_of(path, out_dir, notes, order)


def _model_of(path: str, out_dir: str, notes: List[str], order: str) -> Model:
    """The Model of a successful run whose output is out_dir; its notes as
    warnings of prepare's caller."""
    for note in notes:
        warnings.warn(f"kestrom.prepare: {note}", ModelWarning, stacklevel=3)
    arrays = {name: _mapped(os.path.join(out_dir, name + ".npy")) for name in _MODEL_ARRAYS}
    if order != "table":
        arrays["edge_order"] = _mapped(os.path.join(out_dir, "edge_order.npy"))
    with open(os.path.join(out_dir, "summary.json"), encoding="utf-8") as f:
        summary = json.load(f)
    return Model(path, arrays, summary)
