"""kestrom-mpi as a user runs it under mpirun: one rank writes what the
serial program writes, several ranks write parts that number every basis
function once, and a run that fails on any rank writes nothing and says why
on rank 0's standard error, once, without hanging."""
import json
import os
import pathlib
import signal
import subprocess
import time

import numpy as np
import pytest

PROGRAM = os.environ["KESTROM_MPI"]
SERIAL = os.environ["KESTROM"]
MPIRUN = os.environ.get("KESTROM_MPIRUN", "mpirun").split(";")
MODELS = pathlib.Path(__file__).resolve().parents[2] / "examples" / "models"
BAD = pathlib.Path(__file__).resolve().parents[2] / "program" / "tests" / "data"
PARTS = pathlib.Path(__file__).resolve().parent / "data"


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


@pytest.mark.parametrize("model, options, reason", [
    ("missing.msh", [], "missing.msh"),
    (BAD / "not_a_mesh.msh", [], "not_a_mesh.msh"),
    # Gmsh's partitions, in one file and split in a file per part (part 2
    # of 2 here), are not read as the mesh before the partition.
    (PARTS / "metal_cube_parts.msh", [], "Gmsh has partitioned"),
    (PARTS / "metal_cube_2.msh", [], "Gmsh has partitioned"),
    # A refused option is named by its flag, as the serial program names it.
    (MODELS / "touching_cubes.stl", ["--metal", "nosuch"], "give --metal the name of a solid"),
])
def test_a_failed_run_writes_nothing_and_says_why_once(tmp_path, model, options, reason):
    model = tmp_path / model if model == "missing.msh" else model
    done = mpi_run(3, model, *options, "-o", tmp_path / "out")
    assert done.returncode != 0
    lines = [l for l in done.stderr.splitlines() if l.startswith("kestrom-mpi:")]
    assert len(lines) == 1 and reason in lines[0], done.stderr
    assert sorted(p.name for p in tmp_path.iterdir()) == []


@pytest.mark.parametrize("option, value", [
    ("--mesh-size", "inf"), ("--mesh-size", "0"), ("--start", "-1"), ("--inactive", "-2"),
    ("--source-id", "99999999999")])
def test_a_bad_option_value_is_refused_as_the_serial_program_refuses_it(tmp_path, option, value):
    done = mpi_run(2, MODELS / "combined.msh", option, value, "-o", tmp_path / "out")
    serial = subprocess.run([SERIAL, MODELS / "combined.msh", option, value, "-o", tmp_path / "out"],
                            capture_output=True, text=True)
    assert done.returncode == 2 and serial.returncode == 2
    assert done.stderr.splitlines()[0] == serial.stderr.splitlines()[0]
    assert not (tmp_path / "out").exists()


def test_a_split_given_in_a_file_is_the_ranks_triangles(tmp_path):
    # metal_cube's 768 triangles, the first 500 on rank 1 and the rest on
    # rank 0: not a split METIS would make.
    ranks = np.zeros(768, dtype=np.int32)
    ranks[:500] = 1
    np.save(tmp_path / "split.npy", ranks)
    out = tmp_path / "out"
    done = mpi_run(2, MODELS / "metal_cube.msh", "--triangle-ranks", tmp_path / "split.npy", "-o", out)
    assert done.returncode == 0, done.stderr
    for k in (0, 1):
        assert list(np.load(out / f"rank-{k}/own_triangles.npy")) == \
            [t + 1 for t in range(768) if ranks[t] == k]
    summary = json.loads((out / "summary.json").read_text())
    assert summary["basis_total"] == 1152


# (what the file holds, what the refusal says)
BAD_SPLITS = [
    (np.zeros(3, dtype=np.int32), "split.npy has 3 entries for a model of 768 triangles"),
    (np.full(768, 2, dtype=np.int32), "split.npy gives triangle 1 rank 2, not one of the 2 ranks"),
    (np.full(768, -1, dtype=np.int32), "split.npy gives triangle 1 rank -1, not one of the 2 ranks"),
    (np.zeros(768, dtype=np.int64), "not int32 ('<i4'): save the ranks as numpy.int32"),
    (np.zeros((768, 1), dtype=np.int32), "shape (768, 1), not one dimension"),
    (np.zeros(0, dtype=np.int32), "split.npy holds no ranks"),
    (b"0 1 0 1\n", "split.npy is not a .npy file"),
    (None, "cannot read"),
]


@pytest.mark.parametrize("held, reason", BAD_SPLITS, ids=[r for _, r in BAD_SPLITS])
def test_a_split_file_that_does_not_fit_is_refused_with_its_reason(tmp_path, held, reason):
    split = tmp_path / "split.npy"
    if isinstance(held, bytes):
        split.write_bytes(held)
    elif held is not None:
        np.save(split, held)
    done = mpi_run(2, MODELS / "metal_cube.msh", "--triangle-ranks", split, "-o", tmp_path / "out")
    assert done.returncode != 0
    lines = [l for l in done.stderr.splitlines() if l.startswith("kestrom-mpi:")]
    assert len(lines) == 1 and reason in lines[0] and "--triangle-ranks" in lines[0], done.stderr
    assert not (tmp_path / "out").exists()


def test_a_note_of_the_preparation_is_the_mpi_programs(tmp_path):
    done = mpi_run(2, MODELS / "metal_cube.msh", "--mesh-size", "0.1", "-o", tmp_path / "out")
    assert done.returncode == 0, done.stderr
    notes = [l for l in done.stderr.splitlines() if "mesh size applies only" in l]
    assert len(notes) == 1 and notes[0].startswith("kestrom-mpi: "), done.stderr


def test_a_folder_holding_other_files_is_left_as_it_is(tmp_path):
    out = tmp_path / "out"
    out.mkdir()
    (out / "notes.txt").write_text("mine")
    (out / "draft.geo").write_text("mine")
    done = mpi_run(2, MODELS / "metal_cube.msh", "-o", out)
    # Every entry that is not a run's is named, not only the first met.
    assert done.returncode != 0 and "draft.geo and notes.txt" in done.stderr
    assert sorted(p.name for p in out.iterdir()) == ["draft.geo", "notes.txt"]


def rank_processes(mpirun_pid):
    """The ranks mpirun started, by rank: its children running the program."""
    ranks = {}
    for entry in pathlib.Path("/proc").iterdir():
        if not entry.name.isdigit():
            continue
        try:
            stat = (entry / "stat").read_text()
            environ = (entry / "environ").read_bytes().split(b"\0")
        except OSError:
            continue
        if int(stat[stat.rindex(")") + 2:].split()[1]) != mpirun_pid:
            continue
        for variable in environ:
            if variable.startswith(b"OMPI_COMM_WORLD_RANK="):
                ranks[int(variable.split(b"=")[1])] = int(entry.name)
    return ranks


def has_child(pid):
    """Whether the process has a child: rank 0's reader, once it reads."""
    try:
        return any(task.joinpath("children").read_text().split()
                   for task in pathlib.Path(f"/proc/{pid}/task").iterdir())
    except OSError:
        return False


def start_and_kill(tmp_path, ranks, killed):
    """Starts a run that meshes a sphere on rank 0, and once the run's
    temporary folder is there and every rank has been told its name (rank 0
    reads only after that), sends SIGKILL to the ranks named in killed.
    Returns the finished mpirun, the folder's name and the run's standard
    error."""
    run = subprocess.Popen(MPIRUN + ["-np", str(ranks), PROGRAM, "-q", "--mesh-size", "0.02",
                                     MODELS / "dielectric_sphere.geo", "-o", tmp_path / "out"],
                           stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
    try:
        deadline = time.monotonic() + 60
        while time.monotonic() < deadline:
            made = [p for p in tmp_path.iterdir() if p.name.startswith(".out.kestrom-")]
            pids = rank_processes(run.pid)
            if made and len(pids) == ranks and has_child(pids[0]):
                break
            time.sleep(0.01)
        # The others take the name from a broadcast that rank 0 has sent by
        # now; this gives them the moment to take it in.
        time.sleep(0.2)
        assert made and run.poll() is None, "the run ended before its folder could be seen"
        # Stopped first, so that none of them sees the others go.
        for k in killed:
            os.kill(pids[k], signal.SIGSTOP)
        for k in killed:
            os.kill(pids[k], signal.SIGKILL)
        _, stderr = run.communicate(timeout=60)
    finally:
        if run.poll() is None:
            run.kill()
            run.communicate()
    return run, made[0].name, stderr


@pytest.mark.parametrize("killed", [[1], [0]])
def test_the_ranks_left_remove_the_folder_of_a_rank_killed_outright(tmp_path, killed):
    # mpirun ends the other ranks with SIGTERM: whichever rank made the
    # folder, a rank still alive removes it.
    run, _, stderr = start_and_kill(tmp_path, 3, killed)
    assert run.returncode != 0
    assert "kestrom-mpi: stopped by SIGTERM" in stderr
    assert sorted(p.name for p in tmp_path.iterdir()) == []


def test_the_next_run_removes_the_folder_of_a_run_killed_whole(tmp_path):
    # Every rank killed at once: none is left to remove the folder, and the
    # next run into the same folder takes it away, but not the folders of a
    # live run or of another name.
    run, left, _ = start_and_kill(tmp_path, 2, [0, 1])
    assert run.returncode != 0 and (tmp_path / left).is_dir()
    live = tmp_path / f".out.kestrom-{os.getpid()}-abcdef"
    other = tmp_path / ".out.kestrom-notes"
    live.mkdir()
    other.mkdir()
    done = mpi_run(2, MODELS / "metal_cube.msh", "-o", tmp_path / "out")
    assert done.returncode == 0, done.stderr
    assert sorted(p.name for p in tmp_path.iterdir()) == sorted([live.name, other.name, "out"])
