"""Plane-wave scattering by a kestrom model: method of moments over the basis lists.

    python3 examples/solver/solve.py MODEL --frequency HZ [--material REGION=EPS[,MU]]...
            [--unit METRES] [--max-unknowns N] [--out DIR]

or, from examples/solver, python3 -m scattering with the same arguments.

EFIE on metal faces, PMCHWT on interfaces, assembled region by region from
each region's own rows (see assemble.py). Time convention e^{jwt}: a lossy
medium is eps' - j eps''. The incident wave travels along +z with E along +x
at 1 V/m. Writes rcs.csv, summary.json and rcs.png into DIR.
"""

import argparse
import json
import math
import os
import sys
import time

try:
    import numpy as np
    import scipy.linalg

    import kestrom
    from .assemble import system
    from .farfield import Radiator, bistatic_rcs, cross_sections
    from .model import C0, InputError, load, parse_material
    from .rwg import Functions
except ImportError as error:
    sys.exit(f"scatter: {error}: run this with a Python that has numpy, scipy, matplotlib "
             f"and the kestrom package (see docs/solver.md)")

THETA_DEG = np.arange(181)


def log(message):
    print(f"scatter: {message}", file=sys.stderr, flush=True)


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


def solve(path, frequency, materials=(), unit=1.0, max_unknowns=6000, progress=None):
    """Solves the model and returns a dict of every result: 'theta_deg',
    'rcs_e_plane_m2', 'rcs_h_plane_m2' and the summary's entries."""
    if not (frequency > 0 and math.isfinite(frequency)):
        raise InputError(f"frequency {frequency!r}: must be a finite number above 0 Hz")
    if not (unit > 0 and math.isfinite(unit)):
        raise InputError(f"unit {unit!r}: must be a finite number of metres above 0")
    model, result, regions, geometry = load(path, materials, unit)
    n = result.basis_total
    if n > max_unknowns:
        raise InputError(f"{path}: {n} unknowns, more than --max-unknowns {max_unknowns}; "
                         f"the matrix alone would take {matrix_bytes(n) / 1e9:.2f} GB")
    if n == 0:
        raise InputError(f"{path}: no basis functions, nothing to solve")
    k0 = 2 * math.pi * frequency / C0
    outside = regions[0]
    k_out, eta_out = outside.wavenumber(k0).real, outside.impedance().real

    start = time.perf_counter()
    Z, b, per_region = system(result.lists, n, regions, geometry, k0, progress)
    assembly = time.perf_counter() - start
    start = time.perf_counter()
    c = scipy.linalg.solve(Z, b, assume_a="sym", overwrite_a=True, check_finite=False)
    solving = time.perf_counter() - start
    del Z

    list_1, list_2 = result.lists.get(0, (np.zeros((0, 11), np.int32),) * 2)
    radiator = Radiator(Functions(list_1, geometry), Functions(list_2, geometry), c,
                        geometry, k_out, eta_out)
    e_plane, h_plane = bistatic_rcs(radiator, np.radians(THETA_DEG))
    extinction, scattering = cross_sections(radiator)
    table = {r["region"]: r for r in model.regions}
    return {
        "theta_deg": THETA_DEG,
        "rcs_e_plane_m2": e_plane,
        "rcs_h_plane_m2": h_plane,
        "model": path,
        "frequency_hz": frequency,
        "wavelength_m": C0 / frequency,
        "unit_m": unit,
        "time_convention": "exp(+j omega t); lossy media have eps = eps' - j eps''",
        "incident": "plane wave along +z, E along +x, 1 V/m",
        "unknowns": int(n),
        "regions": [region_entry(r, table[r.number]) for r in regions.values()],
        "seconds": {"assembly": assembly, "solve": solving,
                    "assembly_by_region": {str(r): s for r, s in per_region.items()}},
        "seconds_per_matrix_entry": assembly / n ** 2,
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
    """rcs.csv, summary.json and rcs.png, each written whole and then renamed."""
    os.makedirs(out, exist_ok=True)
    rows = ["theta_deg,rcs_e_plane_m2,rcs_h_plane_m2"]
    rows += [f"{t},{e:.9e},{h:.9e}" for t, e, h in
             zip(results["theta_deg"], results["rcs_e_plane_m2"], results["rcs_h_plane_m2"])]
    summary = {k: v for k, v in results.items() if not k.startswith(("theta", "rcs_"))}
    texts = {"rcs.csv": "\n".join(rows) + "\n", "summary.json": json.dumps(summary, indent=2) + "\n"}
    for name, text in texts.items():
        with open(os.path.join(out, name + ".part"), "w", encoding="utf-8") as f:
            f.write(text)
    plot(os.path.join(out, "rcs.png.part"), results)
    for name in ("rcs.csv", "summary.json", "rcs.png"):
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
    parser.add_argument("--max-unknowns", type=int, default=6000, metavar="N")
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
        results = solve(args.model, args.frequency, materials, args.unit, args.max_unknowns,
                        progress=Progress())
    except InputError as error:
        log(str(error))
        return 2
    except kestrom.ModelError as error:
        print(error, file=sys.stderr)
        return 1
    try:
        write(out, results)
    except OSError as error:
        log(f"cannot write {out}: {error.strerror or error}")
        return 1
    log(f"{results['unknowns']} unknowns, assembly {results['seconds']['assembly']:.1f} s, "
        f"solve {results['seconds']['solve']:.1f} s; written to {out}")
    return 0

