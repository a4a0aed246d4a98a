"""prepare's child process: arguments, arrays, messages and failures, with
stand-in programs in place of the kestrom program."""

import json
import os
import stat
import sys
import textwrap

import numpy as np
import pytest

import kestrom

STAND_IN = """\
#!{python}
import json, os, signal, sys
import numpy as np
args = sys.argv[1:]
out = args[args.index("-o") + 1]
print("Info    : a message from the mesher", file=sys.stderr)
{body}
"""


def _program(tmp_path, monkeypatch, body):
    path = tmp_path / "stand-in"
    path.write_text(STAND_IN.format(python=sys.executable, body=textwrap.dedent(body)))
    path.chmod(path.stat().st_mode | stat.S_IXUSR)
    monkeypatch.setenv("KESTROM_PROGRAM", str(path))


def test_arrays_and_region_table_come_back_with_the_options_passed(tmp_path, monkeypatch, capsys):
    _program(tmp_path, monkeypatch, """
        os.makedirs(out)
        t = np.array([[10, 2, 1, 1, 1, 1]] * 4 + [[20, 1, 1, 0, 1, 1]], dtype=np.int32)
        np.save(os.path.join(out, "triangles.npy"), t)
        np.save(os.path.join(out, "edges.npy"), np.array(
            [[3, 1, 2, 1, 3, 5, 5, 2, 4], [2, 1, 3, 1, 2, 3, 4, 0, 0], [2, 1, 4, 2, 2, 3, 3, 0, 0],
             [2, 2, 3, 1, 1, 4, 4, 0, 0], [2, 2, 4, 2, 1, 4, 3, 0, 0], [2, 3, 4, 3, 1, 4, 2, 0, 0]],
            dtype=np.int32))
        np.save(os.path.join(out, "nodes.npy"), np.zeros((5, 4)))
        np.save(os.path.join(out, "triangle_nodes.npy"), np.ones((5, 3), dtype=np.int64))
        with open(os.path.join(out, "summary.json"), "w") as f:
            json.dump({"regions": [{"region": r} for r in (0, 1, 2)], "unknown_names": ["x"],
                       "args": args}, f)
    """)
    model = kestrom.prepare(tmp_path / "in.geo", metal=("fin", "plate"), inactive=[2],
                            mesh_size=0.5)
    assert model.summary["args"] == ["-o", model.summary["args"][1], "--prepare-only", "--quiet",
                                     "--metal=fin", "--metal=plate", "--inactive", "2",
                                     "--mesh-size", "0.5", "--report", model.summary["args"][-3],
                                     "--", str(tmp_path / "in.geo")]
    assert not os.path.exists(model.summary["args"][1])  # the scratch folder is gone
    assert model.triangles.shape == (5, 6) and model.triangle_nodes.dtype == np.int64
    assert model.regions == [{"region": 0}, {"region": 1}, {"region": 2}] and model.unknown_names == ["x"]
    assert model.enumerate(start=3).basis_total == 14
    assert capsys.readouterr().err == ""  # the mesher's own lines are not echoed
    for threads, given in ((1, ["--threads", "1"]), (4, ["--threads", "4"]), (0, [])):
        args = kestrom.prepare(tmp_path / "in.geo", threads=threads).summary["args"]
        assert args[4:-4] == given


def test_the_programs_message_is_the_model_error(tmp_path, monkeypatch, capsys):
    _program(tmp_path, monkeypatch, """
        print("kestrom: in.msh: volume 2's boundary is not closed (surface 7)", file=sys.stderr)
        sys.exit(1)
    """)
    with pytest.raises(kestrom.ModelError) as caught:
        kestrom.prepare("in.msh")
    # The program's line without the program's own "kestrom: ".
    assert str(caught.value) == "in.msh: volume 2's boundary is not closed (surface 7)"
    assert isinstance(caught.value, ValueError)
    assert capsys.readouterr().err == ""


def test_a_reader_that_dies_of_a_signal_is_a_model_error(tmp_path, monkeypatch):
    _program(tmp_path, monkeypatch, "os.kill(os.getpid(), signal.SIGSEGV)")
    with pytest.raises(kestrom.ModelError, match="died of signal SIGSEGV"):
        kestrom.prepare("damaged.msh")


def test_no_program_is_a_clear_error(monkeypatch, tmp_path):
    monkeypatch.setenv("KESTROM_PROGRAM", str(tmp_path / "missing"))
    with pytest.raises(FileNotFoundError):
        kestrom.prepare("in.msh")


# The report's keyed words: the notes and the failure with their options as
# keys, named as prepare's arguments; its texts name them as the program does.
KEYED_REPORT = {
    "notes": ["physical surface \"fin\" is not a metal name (a --metal name)", "region 9 is not in the model"],
    "keyed_notes": [["physical surface \"fin\" is not a metal name (a ", {"option": "metal_names", "value": ""},
                     " name)"], ["region 9 is not in the model"]],
    "error": "in.msh has more than the limit of 10 triangles (--max-triangles); read it with --trust-geo",
    "keyed_error": ["in.msh has more than the limit of 10 triangles (", {"option": "max_triangles", "value": ""},
                    "); read it with ", {"option": "trust_geo", "value": ""}],
}


@pytest.mark.parametrize("report, notes, error", [
    (KEYED_REPORT, ['physical surface "fin" is not a metal name (a metal= name)', "region 9 is not in the model"],
     "in.msh has more than the limit of 10 triangles (max_triangles=); read it with trust_geo=True"),
    # A report without keyed words (an older program's): its texts as they are.
    ({k: KEYED_REPORT[k] for k in ("notes", "error")}, KEYED_REPORT["notes"], KEYED_REPORT["error"]),
], ids=["keyed", "texts"])
def test_the_reports_notes_are_model_warnings_and_its_error_the_model_error(tmp_path, monkeypatch, capfd,
                                                                             report, notes, error):
    _program(tmp_path, monkeypatch, f"""
        report = args[args.index("--report") + 1]
        with open(report, "w") as f:
            json.dump({report!r}, f)
        print("kestrom: something else", file=sys.stderr)
        sys.exit(int(os.environ["STATUS"]))
    """)
    monkeypatch.setenv("STATUS", "1")
    with pytest.raises(kestrom.ModelError) as caught:
        kestrom.prepare("in.msh", metal="fin")
    assert str(caught.value) == error
    assert capfd.readouterr().err == ""
    monkeypatch.setenv("STATUS", "0")
    with pytest.warns(kestrom.ModelWarning) as warned, pytest.raises(FileNotFoundError):
        kestrom.prepare("in.msh")  # the stand-in writes no arrays
    assert [str(w.message) for w in warned] == ["kestrom.prepare: " + n for n in notes]


def test_a_usage_error_is_the_programs_first_line(tmp_path, monkeypatch):
    # prepare checks its arguments first: a usage error of the program is
    # told as the program words it.
    _program(tmp_path, monkeypatch, """
        print("--inactive: a region number, not x", file=sys.stderr)
        print("Run with --help for more information.", file=sys.stderr)
        sys.exit(2)
    """)
    with pytest.raises(kestrom.ModelError, match="^--inactive: a region number, not x$"):
        kestrom.prepare("in.msh")


@pytest.mark.parametrize("options, error, message", [
    ({"mesh_size": -1}, ValueError, "mesh_size: a length above 0, not -1"),
    ({"mesh_size": float("nan")}, ValueError, "mesh_size: a length above 0, not nan"),
    ({"mesh_size": "0.1"}, TypeError, "mesh_size: expected a length, got str '0.1'"),
    ({"inactive": ["left"]}, TypeError, "inactive: element 0: expected a region number, got str 'left'"),
    ({"inactive": 3}, TypeError, "inactive: expected region numbers, got int 3"),
    ({"inactive": "left"}, TypeError, "inactive: expected region numbers, got str 'left'"),
    ({"inactive": [-1]}, ValueError, "inactive: element 0: a region number from 0 to 2147483647, not -1"),
    ({"metal": ["fin", 2]}, TypeError, "metal: element 1: expected a name, got int 2"),
    ({"threads": -1}, ValueError, "threads: a whole number of threads from 0 (one per core) to 4096, not -1"),
    ({"threads": 2**70}, ValueError,
     "threads: a whole number of threads from 0 (one per core) to 4096, not 1180591620717411303424"),
    ({"threads": 2.0}, TypeError, "threads: expected a whole number, got float 2.0"),
    ({"timeout": 0}, ValueError, "timeout: a time in seconds above 0, not 0"),
    ({"timeout": float("inf")}, ValueError, "timeout: a time in seconds above 0, not inf"),
    ({"merge_tolerance": -1e-9}, ValueError, "merge_tolerance: a number from 0 up, not -1e-09"),
    ({"merge_tolerance": float("nan")}, ValueError, "merge_tolerance: a number from 0 up, not nan"),
    ({"timeout": "10"}, TypeError, "timeout: expected seconds, got str '10'"),
    ({"max_triangles": 0}, ValueError, "max_triangles: a whole number above 0, not 0"),
    ({"max_triangles": -2**64}, ValueError, "max_triangles: a whole number above 0, not -18446744073709551616"),
    ({"max_triangles": 1e6}, TypeError, "max_triangles: expected a whole number, got float 1000000.0"),
    ({"trust_geo": 1}, TypeError, "trust_geo: expected True or False, got int 1"),
])
def test_bad_arguments_are_named_before_the_program_runs(tmp_path, monkeypatch, options, error,
                                                         message):
    _program(tmp_path, monkeypatch, "raise SystemExit('the program must not run')")
    with pytest.raises(error) as caught:
        kestrom.prepare("in.msh", **options)
    assert str(caught.value) == message


def test_the_limits_and_trust_geo_reach_the_program(tmp_path, monkeypatch):
    _program(tmp_path, monkeypatch, """
        print("kestrom: " + " ".join(args[args.index("--quiet") + 1:args.index("--report")]),
              file=sys.stderr)
        sys.exit(1)
    """)
    with pytest.raises(kestrom.ModelError) as caught:
        kestrom.prepare("in.geo", timeout=2.5, max_triangles=10**9, trust_geo=True)
    assert str(caught.value) == "--timeout 2.5 --max-triangles 1000000000 --trust-geo"


# A stand-in that writes a one-triangle model into its output folder, or,
# when that is in the folder named by FULL, fails as the program does on a
# full file system; each output folder is logged.
WRITER = """
    with open(os.environ["LOG"], "a") as log:
        print(out, file=log)
    if out.startswith(os.environ["FULL"]):
        print(f"kestrom: cannot write {out}/edges.npy: No space left on device", file=sys.stderr)
        print("kestrom: cannot write the report: No space left on device", file=sys.stderr)
        sys.exit(1)
    os.makedirs(out)
    np.save(os.path.join(out, "triangles.npy"), np.array([[1, 1, 0, 1, 1, 0]], dtype=np.int32))
    np.save(os.path.join(out, "edges.npy"), np.zeros((0, 3), dtype=np.int32))
    np.save(os.path.join(out, "nodes.npy"), np.zeros((3, 4)))
    np.save(os.path.join(out, "triangle_nodes.npy"), np.ones((1, 3), dtype=np.int64))
    with open(os.path.join(out, "summary.json"), "w") as f:
        json.dump({"regions": []}, f)
"""


@pytest.fixture
def writer(tmp_path, monkeypatch):
    """The writing stand-in, a fake memory file system, and its log."""
    _program(tmp_path, monkeypatch, WRITER)
    shared, temporary = tmp_path / "shm", tmp_path / "tmp"
    shared.mkdir()
    temporary.mkdir()
    monkeypatch.setattr(kestrom._model, "_SHARED_MEMORY", str(shared))
    monkeypatch.setenv("TMPDIR", str(temporary))
    monkeypatch.setattr(kestrom._model.tempfile, "tempdir", None)
    monkeypatch.setenv("LOG", str(tmp_path / "log"))
    monkeypatch.setenv("FULL", str(tmp_path / "nowhere"))
    (tmp_path / "in.msh").write_text("x")
    return shared, temporary, tmp_path / "log"


def logged(log):
    return log.read_text().split()


def test_a_full_memory_file_system_is_left_for_the_temporary_folder(tmp_path, monkeypatch, writer):
    shared, temporary, log = writer
    monkeypatch.setenv("FULL", str(shared))
    model = kestrom.prepare(tmp_path / "in.msh")
    assert model.triangles.shape == (1, 6)
    first, second = logged(log)
    assert first.startswith(str(shared)) and second.startswith(str(temporary))
    assert os.listdir(shared) == [] and os.listdir(temporary) == []


def test_kestrom_scratch_names_the_folder_and_a_full_one_names_the_array(tmp_path, monkeypatch,
                                                                         writer):
    _, _, log = writer
    named = tmp_path / "named"
    named.mkdir()
    monkeypatch.setenv("KESTROM_SCRATCH", str(named))
    kestrom.prepare(tmp_path / "in.msh")
    assert logged(log)[0].startswith(str(named)) and os.listdir(named) == []
    monkeypatch.setenv("FULL", str(named))
    with pytest.raises(kestrom.ModelError, match=r"cannot write \S*/edges.npy: No space left"):
        kestrom.prepare(tmp_path / "in.msh")
    assert len(logged(log)) == 2  # a folder the user named is not left for another


def test_a_later_prepare_removes_the_folders_of_dead_preparations(tmp_path, monkeypatch, writer):
    shared, _, _ = writer
    dead, alive, other = (shared / name for name in ("kestrom-prepare-dead", "kestrom-prepare-alive",
                                                     "someone-else"))
    for folder in (dead, alive, other):
        (folder / "model").mkdir(parents=True)
        (folder / "model" / "edges.npy").write_bytes(b"x" * 1000)
        (folder / "lock").touch()
    import fcntl
    holder = os.open(alive / "lock", os.O_RDONLY)
    fcntl.flock(holder, fcntl.LOCK_EX)
    try:
        kestrom.prepare(tmp_path / "in.msh")
    finally:
        os.close(holder)
    assert sorted(os.listdir(shared)) == ["kestrom-prepare-alive", "someone-else"]
