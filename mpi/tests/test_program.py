"""kestrom-mpi as a user runs it under mpirun: one rank writes what the
serial program writes, several ranks write parts that number every basis
function once, and a run that fails on any rank writes nothing and says why
on rank 0's standard error, once, without hanging."""
import json
import os
import pathlib
import subprocess

import numpy as np
import pytest

PROGRAM = os.environ["KESTROM_MPI"]
SERIAL = os.environ["KESTROM"]
MPIRUN = os.environ.get("KESTROM_MPIRUN", "mpirun").split(";")
MODELS = pathlib.Path(__file__).resolve().parents[2] / "examples" / "models"
BAD = pathlib.Path(__file__).resolve().parents[2] / "program" / "tests" / "data"


def mpi_run(ranks, *args):
    # A rank left waiting would hang the run: the timeout fails the test.
    return subprocess.run(MPIRUN + ["-np", str(ranks), PROGRAM, "-q", *map(str, args)],
                          capture_output=True, text=True, timeout=120)


def test_one_rank_writes_the_serial_programs_rows(tmp_path):
    model = MODELS / "metal_t_junction.msh"
    done = mpi_run(1, model, "-o", tmp_path / "mpi", "--start", "5", "--source-id", "2")
    assert done.returncode == 0, done.stderr
    subprocess.run([SERIAL, "-q", "--no-view", str(model), "-o", str(tmp_path / "serial"),
                    "--start", "5", "--source-id", "2"], check=True, capture_output=True)
    assert (tmp_path / "mpi/rank-0/basis.npy").read_bytes() == \
        (tmp_path / "serial/basis.npy").read_bytes()


def test_ranks_number_every_basis_function_once(tmp_path):
    out = tmp_path / "out"
    done = mpi_run(3, MODELS / "combined.msh", "-o", out)
    assert done.returncode == 0, done.stderr
    summary = json.loads((out / "summary.json").read_text())
    serial = subprocess.run([SERIAL, "-q", "--no-view", str(MODELS / "combined.msh"), "-o",
                             str(tmp_path / "serial")], check=True, capture_output=True)
    assert serial.returncode == 0
    serial_summary = json.loads((tmp_path / "serial/summary.json").read_text())
    assert summary["basis_total"] == serial_summary["basis_total"]
    assert [(r["region"], r["list_1"], r["list_2"]) for r in summary["regions"]] == \
        [(r["region"], r["list_1"], r["list_2"]) for r in serial_summary["regions"]]
    numbers = []
    for k, figures in enumerate(summary["per_rank"]):
        part = out / f"rank-{k}"
        basis = np.load(part / "basis.npy")
        assert basis.shape == (figures["rows"], 13)
        first, count = figures["first_number"], figures["number_count"]
        assert set(basis[:, 10]) == set(range(first, first + count))
        numbers += range(first, first + count)
        # The ranks of each row's triangles, as the triangle list gives them.
        rank_of = dict(zip(np.load(part / "triangle_numbers.npy"),
                           np.load(part / "triangle_ranks.npy")))
        row_ranks = np.load(part / "row_ranks.npy")
        assert [rank_of[t] for t in basis[:, 5]] == list(row_ranks[:, 0])
        assert [rank_of[t] for t in basis[:, 7]] == list(row_ranks[:, 1])
    assert sorted(numbers) == list(range(1, summary["basis_total"] + 1))
    assert summary["rows_most_over_mean"] <= 1.05


@pytest.mark.parametrize("model, reason", [
    ("missing.msh", "missing.msh"),
    (BAD / "not_a_mesh.msh", "not_a_mesh.msh"),
])
def test_a_failed_run_writes_nothing_and_says_why_once(tmp_path, model, reason):
    model = tmp_path / model if model == "missing.msh" else model
    done = mpi_run(3, model, "-o", tmp_path / "out")
    assert done.returncode != 0
    lines = [l for l in done.stderr.splitlines() if l.startswith("kestrom-mpi:")]
    assert len(lines) == 1 and reason in lines[0], done.stderr
    assert sorted(p.name for p in tmp_path.iterdir()) == []


def test_a_folder_holding_other_files_is_left_as_it_is(tmp_path):
    out = tmp_path / "out"
    out.mkdir()
    (out / "notes.txt").write_text("mine")
    done = mpi_run(2, MODELS / "metal_cube.msh", "-o", out)
    assert done.returncode != 0 and "notes.txt" in done.stderr
    assert [p.name for p in out.iterdir()] == ["notes.txt"]
