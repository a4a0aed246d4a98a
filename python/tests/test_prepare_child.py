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
    for threads, given in ((0, ["--threads", "0"]), (4, ["--threads", "4"]), (1, [])):
        args = kestrom.prepare(tmp_path / "in.geo", threads=threads).summary["args"]
        assert args[4:-4] == given


def test_the_programs_message_is_the_model_error(tmp_path, monkeypatch, capsys):
    _program(tmp_path, monkeypatch, """
        print("kestrom: in.msh: volume 2's boundary is not closed (surface 7)", file=sys.stderr)
        sys.exit(1)
    """)
    with pytest.raises(kestrom.ModelError) as caught:
        kestrom.prepare("in.msh")
    assert str(caught.value) == "kestrom: in.msh: volume 2's boundary is not closed (surface 7)"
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


def test_the_reports_notes_are_model_warnings_and_its_error_the_model_error(tmp_path, monkeypatch,
                                                                             capfd):
    _program(tmp_path, monkeypatch, """
        report = args[args.index("--report") + 1]
        with open(report, "w") as f:
            json.dump({"notes": ["--metal fin matches no physical surface of the model"],
                       "error": "in.msh: the mesh size applies only to models meshed here"}, f)
        print("kestrom: something else", file=sys.stderr)
        sys.exit(1)
    """)
    with pytest.raises(kestrom.ModelError) as caught:
        kestrom.prepare("in.msh", metal="fin")
    assert str(caught.value) == "kestrom: in.msh: mesh_size applies only to models meshed here"
    assert capfd.readouterr().err == ""


def test_a_usage_error_names_the_argument(tmp_path, monkeypatch):
    _program(tmp_path, monkeypatch, """
        print("--inactive: a region number, not x", file=sys.stderr)
        print("Run with --help for more information.", file=sys.stderr)
        sys.exit(2)
    """)
    with pytest.raises(kestrom.ModelError, match="^kestrom: inactive: a region number, not x$"):
        kestrom.prepare("in.msh")


@pytest.mark.parametrize("options, error, message", [
    ({"mesh_size": -1}, ValueError, "mesh_size: a length above 0, not -1"),
    ({"mesh_size": float("nan")}, ValueError, "mesh_size: a length above 0, not nan"),
    ({"mesh_size": "0.1"}, TypeError, "mesh_size: expected a length, got str '0.1'"),
    ({"inactive": ["left"]}, TypeError, "inactive: element 0: expected a region number, got str 'left'"),
    ({"inactive": 3}, TypeError, "inactive: expected region numbers, got int 3"),
    ({"inactive": [-1]}, ValueError, "inactive: element 0: region -1 is outside 0..2147483647"),
    ({"metal": ["fin", 2]}, TypeError, "metal: element 1: expected a name, got int 2"),
    ({"threads": -1}, ValueError, "threads: -1 is outside 0..4096 (0: one per core)"),
    ({"threads": 2.0}, TypeError, "threads: expected a whole number, got float 2.0"),
])
def test_bad_arguments_are_named_before_the_program_runs(tmp_path, monkeypatch, options, error,
                                                         message):
    _program(tmp_path, monkeypatch, "raise SystemExit('the program must not run')")
    with pytest.raises(error) as caught:
        kestrom.prepare("in.msh", **options)
    assert str(caught.value) == message
