"""Plane-wave scattering by a kestrom model: method of moments over the basis lists.

    python3 examples/solver/solve.py MODEL --frequency HZ [--material REGION=EPS[,MU]]...
            [--unit METRES] [--mesh-size SIZE] [--max-unknowns N] [--out DIR]

or, from examples/solver, python3 -m scattering with the same arguments.

EFIE on metal faces, PMCHWT on interfaces, assembled region by region from
each region's own rows (see assemble.py). Time convention e^{jwt}: a lossy
medium is eps' - j eps''. The incident wave travels along +z with E along +x
at 1 V/m. Writes rcs.csv, summary.json, rcs.png and currents.pos into DIR.
"""

import argparse
import json
import math
import os
import resource
import sys
import time
import warnings

try:
    import numpy as np
    import scipy.linalg

    import kestrom
    from .assemble import system
    from .currents import currents_view
    from .farfield import Radiator, bistatic_rcs, cross_sections
    from .model import C0, InputError, load, parse_material
    from .rwg import Functions
except ImportError as error:
    sys.exit(f"scatter: {error}: run this with a Python that has numpy, scipy, matplotlib "
             f"and the kestrom package (see docs/solver.md)")

THETA_DEG = np.arange(181)


def log(message):
    print(f"scatter: {message}", file=sys.stderr, flush=True)


def notes_as_lines(show):
    """A warnings.showwarning that writes the kestrom package's notes on the
    model and its mesh as the solver's own lines, without Python's file and
    source line, and hands every other warning to show."""
    def shown(message, category, filename, lineno, file=None, line=None):
        if issubclass(category, (kestrom.ModelWarning, kestrom.MeshWarning)):
            log(f"note: {message}")
        else:
            show(message, category, filename, lineno, file, line)
    return shown


class Progress:
    """Assembly progress on standard error, about every tenth of a region."""

    def __init__(self):
        self.shown = {}

    def __call__(self, region, done, of):
        step = int(10 * done / of)
        if self.shown.get(region, -1) < step:
            self.shown[region] = step
            log(f"assembly: region {region}: {done}/{of} triangles")


def matrix_bytes(unknowns):
    return 16 * unknowns ** 2


# What the process holds besides the matrix at its peak, the factorisation:
# the interpreter with numpy, scipy and the model (about 0.2 GB), and the
# assembly's rows of N that are freed by then. Measured, docs/solver.md.
BASE_BYTES = 250e6


def peak_bytes(unknowns):
    """The solve's peak memory, predicted: the one matrix and the rest."""
    return matrix_bytes(unknowns) + BASE_BYTES


def measured_peak_bytes():
    """The process's peak resident memory so far (Linux counts in kB)."""
    return resource.getrusage(resource.RUSAGE_SELF).ru_maxrss * 1024


def single_threaded_blas():
    """A context in which BLAS runs on one thread (none without threadpoolctl)."""
    try:
        from threadpoolctl import threadpool_limits
    except ImportError:
        import contextlib
        return contextlib.nullcontext()
    return threadpool_limits(limits=1, user_api="blas")


def blas_in_use():
    """Which BLAS numpy and scipy call, and with how many threads."""
    try:
        from threadpoolctl import threadpool_info
    except ImportError:
        return {"library": "unknown (threadpoolctl is missing)", "threads": None}
    found = [i for i in threadpool_info() if i.get("user_api") == "blas"]
    if not found:
        return {"library": "unknown", "threads": None}
    info = found[0]
    return {"library": info.get("internal_api"), "version": info.get("version"),
            "threading_layer": info.get("threading_layer"), "threads": info.get("num_threads"),
            "file": os.path.basename(info.get("filepath", ""))}


def solve(path, frequency, materials=(), unit=1.0, max_unknowns=6000, progress=None,
          mesh_size=None):
    """Solves the model and returns a dict of every result: 'theta_deg',
    'rcs_e_plane_m2', 'rcs_h_plane_m2', 'currents_pos' (the text of the
    currents' view) and the summary's entries. mesh_size: the element size
    for a model meshed here (kestrom.prepare's mesh_size)."""
    if not (frequency > 0 and math.isfinite(frequency)):
        raise InputError(f"frequency {frequency!r}: must be a finite number above 0 Hz")
    if not (unit > 0 and math.isfinite(unit)):
        raise InputError(f"unit {unit!r}: must be a finite number of metres above 0")
    if mesh_size is not None and not (mesh_size > 0 and math.isfinite(mesh_size)):
        raise InputError(f"mesh size {mesh_size!r}: must be a finite length above 0")
    model, result, regions, geometry = load(path, materials, unit, mesh_size)
    n = result.basis_total
    if n > max_unknowns:
        raise InputError(f"{path}: {n} unknowns, more than --max-unknowns {max_unknowns}; "
                         f"the solve would peak at about {peak_bytes(n) / 1e9:.2f} GB "
                         f"(the matrix {matrix_bytes(n) / 1e9:.2f} GB)")
    if n == 0:
        raise InputError(f"{path}: no basis functions, nothing to solve")
    k0 = 2 * math.pi * frequency / C0
    outside = regions[0]
    k_out, eta_out = outside.wavenumber(k0).real, outside.impedance().real

    start = time.perf_counter()
    # The assembly's BLAS calls are small: threads would only spin there.
    # The factorisation takes them all.
    with single_threaded_blas():
        Z, b, per_region = system(result.lists, n, regions, geometry, k0, result.incidence(),
                                  progress)
    assembly = time.perf_counter() - start
    start = time.perf_counter()
    # Z is symmetric and C-ordered, so Z.T is the same matrix in the column
    # order LAPACK takes: it is factorised where it lies, with no copy.
    c = scipy.linalg.solve(Z.T, b, assume_a="sym", overwrite_a=True, check_finite=False)
    solving = time.perf_counter() - start
    del Z

    empty = np.zeros((0, 11), np.int32)
    currents = {number: (Functions(pair[0], geometry), Functions(pair[1], geometry), c)
                for number, pair in result.lists.items()}
    electric, magnetic, _ = currents.get(0, (Functions(empty, geometry),
                                             Functions(empty, geometry), c))
    radiator = Radiator(electric, magnetic, c, geometry, k_out, eta_out)
    e_plane, h_plane = bistatic_rcs(radiator, np.radians(THETA_DEG))
    extinction, scattering = cross_sections(radiator)
    view = currents_view(currents, geometry)
    peak = measured_peak_bytes()
    table = {r["region"]: r for r in model.regions}
    return {
        "theta_deg": THETA_DEG,
        "rcs_e_plane_m2": e_plane,
        "rcs_h_plane_m2": h_plane,
        "currents_pos": view,
        "model": path,
        "frequency_hz": frequency,
        "wavelength_m": C0 / frequency,
        "unit_m": unit,
        "mesh_size": mesh_size,
        "time_convention": "exp(+j omega t); lossy media have eps = eps' - j eps''",
        "incident": "plane wave along +z, E along +x, 1 V/m",
        "unknowns": int(n),
        "regions": [region_entry(r, table[r.number]) for r in regions.values()],
        "seconds": {"assembly": assembly, "solve": solving,
                    "assembly_by_region": {str(r): s for r, s in per_region.items()}},
        "seconds_per_matrix_entry": assembly / n ** 2,
        "blas": blas_in_use(),
        "matrix_bytes": matrix_bytes(n),
        "peak_memory_bytes": peak,
        "extinction_cross_section_m2": extinction,
        "scattering_cross_section_m2": scattering,
        "absorption_cross_section_m2": extinction - scattering,
    }


def region_entry(region, row):
    entry = {"region": region.number, "name": region.name}
    if row.get("metal_filled"):
        entry["material"] = "metal-filled"
        return entry
    entry["material"] = "given" if region.given else "vacuum"
    entry["eps"] = [region.eps.real, region.eps.imag]
    entry["mu"] = [region.mu.real, region.mu.imag]
    return entry


def write(out, results):
    """rcs.csv, summary.json, rcs.png and currents.pos, each written whole
    and then renamed."""
    os.makedirs(out, exist_ok=True)
    rows = ["theta_deg,rcs_e_plane_m2,rcs_h_plane_m2"]
    rows += [f"{t},{e:.9e},{h:.9e}" for t, e, h in
             zip(results["theta_deg"], results["rcs_e_plane_m2"], results["rcs_h_plane_m2"])]
    summary = {k: v for k, v in results.items() if not k.startswith(("theta", "rcs_", "currents"))}
    texts = {"rcs.csv": "\n".join(rows) + "\n", "summary.json": json.dumps(summary, indent=2) + "\n",
             "currents.pos": results["currents_pos"]}
    for name, text in texts.items():
        with open(os.path.join(out, name + ".part"), "w", encoding="utf-8") as f:
            f.write(text)
    plot(os.path.join(out, "rcs.png.part"), results)
    for name in ("rcs.csv", "summary.json", "rcs.png", "currents.pos"):
        os.replace(os.path.join(out, name + ".part"), os.path.join(out, name))


def plot(path, results, reference=None):
    """Both planes in dBsm against theta; reference: optional (label, e, h)."""
    import matplotlib
    matplotlib.use("Agg")
    import matplotlib.pyplot as plt
    fig, ax = plt.subplots(figsize=(7, 4.2), dpi=110)
    theta = results["theta_deg"]
    for key, label, colour in (("rcs_e_plane_m2", "E-plane (phi = 0)", "tab:blue"),
                               ("rcs_h_plane_m2", "H-plane (phi = 90)", "tab:red")):
        ax.plot(theta, 10 * np.log10(results[key]), color=colour, label=f"solver, {label}")
    if reference:
        label, e, h = reference
        ax.plot(theta, 10 * np.log10(e), "k--", lw=1, label=f"{label}, E-plane")
        ax.plot(theta, 10 * np.log10(h), "k:", lw=1.3, label=f"{label}, H-plane")
    ax.set_xlabel("theta (degrees; 0 = forward)")
    ax.set_ylabel("bistatic RCS (dBsm)")
    ax.set_xlim(0, 180)
    # An exact null (a plate seen edge-on) is -300 dB and more: the axis
    # stops 60 dB under the peak, where the rest of the pattern stays readable.
    peak = 10 * np.log10(max(results["rcs_e_plane_m2"].max(), results["rcs_h_plane_m2"].max()))
    if ax.get_ylim()[0] < peak - 60:
        ax.set_ylim(peak - 60, peak + 5)
    ax.set_title(f"{os.path.basename(results['model'])}: {results['unknowns']} unknowns, "
                 f"{results['frequency_hz'] / 1e6:.4g} MHz", fontsize=10)
    ax.grid(alpha=0.3)
    ax.legend(fontsize=8)
    fig.tight_layout()
    fig.savefig(path, format="png")
    plt.close(fig)


class _Parser(argparse.ArgumentParser):
    def error(self, message):
        log(message)
        sys.exit(2)


def main(argv=None):
    parser = _Parser(prog="solve.py", description=__doc__.split("\n")[0])
    parser.add_argument("model", help="anything the kestrom program takes (.msh, .geo, ...)")
    parser.add_argument("--frequency", type=float, required=True, metavar="HZ")
    parser.add_argument("--material", action="append", default=[], metavar="REGION=EPS[,MU]",
                        help="relative permittivity and permeability of a region, "
                             "complex as 4-0.1j (e^{jwt}); regions given none are vacuum")
    parser.add_argument("--unit", type=float, default=1.0, metavar="METRES",
                        help="metres per model unit (default 1)")
    parser.add_argument("--mesh-size", type=float, metavar="SIZE",
                        help="element size, in model units, for a model meshed here (.geo, ...)")
    parser.add_argument("--max-unknowns", type=int, default=6000, metavar="N",
                        help="refuse larger models (default 6000: a peak of about "
                             f"{peak_bytes(6000) / 1e9:.1f} GB)")
    parser.add_argument("--out", metavar="DIR", help="default out/<model>-solve")
    args = parser.parse_args(argv)
    out = args.out or os.path.join(
        "out", os.path.splitext(os.path.basename(args.model.rstrip("/")))[0] + "-solve")
    try:
        materials = [parse_material(text) for text in args.material]
        seen = set()
        for region, _, _ in materials:
            if region in seen:
                raise InputError(f"region {region} is given a material twice")
            seen.add(region)
        with warnings.catch_warnings():
            warnings.showwarning = notes_as_lines(warnings.showwarning)
            results = solve(args.model, args.frequency, materials, args.unit, args.max_unknowns,
                            progress=Progress(), mesh_size=args.mesh_size)
    except InputError as error:
        log(str(error))
        return 2
    except kestrom.ModelError as error:
        log(str(error))
        return 1
    try:
        write(out, results)
    except OSError as error:
        log(f"cannot write {out}: {error.strerror or error}")
        return 1
    blas = results["blas"]
    log(f"{results['unknowns']} unknowns, assembly {results['seconds']['assembly']:.1f} s, "
        f"solve {results['seconds']['solve']:.1f} s on {blas['library']} with "
        f"{blas['threads']} threads, peak memory {results['peak_memory_bytes'] / 1e9:.2f} GB "
        f"(the matrix {results['matrix_bytes'] / 1e9:.2f} GB); written to {out}")
    return 0

