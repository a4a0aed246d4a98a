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
    assert model.summary["args"] == [str(tmp_path / "in.geo"), "-o", model.summary["args"][2],
                                     "--prepare-only", "--quiet", "--metal", "fin", "--metal",
                                     "plate", "--inactive", "2", "--mesh-size", "0.5"]
    assert not os.path.exists(model.summary["args"][2])  # the scratch folder is gone
    assert model.triangles.shape == (5, 6) and model.triangle_nodes.dtype == np.int64
    assert model.regions == [{"region": 0}, {"region": 1}, {"region": 2}] and model.unknown_names == ["x"]
    assert model.enumerate(start=3).basis_total == 14
    assert "a message from the mesher" in capsys.readouterr().err


def test_the_programs_message_is_the_model_error(tmp_path, monkeypatch, capsys):
    _program(tmp_path, monkeypatch, """
        print("kestrom: in.msh: volume 2's boundary is not closed (surface 7)", file=sys.stderr)
        sys.exit(1)
    """)
    with pytest.raises(kestrom.ModelError) as caught:
        kestrom.prepare("in.msh")
    assert str(caught.value) == "kestrom: in.msh: volume 2's boundary is not closed (surface 7)"
    assert isinstance(caught.value, ValueError)
    err = capsys.readouterr().err
    assert "a message from the mesher" in err and "not closed" not in err


def test_a_reader_that_dies_of_a_signal_is_a_model_error(tmp_path, monkeypatch):
    _program(tmp_path, monkeypatch, "os.kill(os.getpid(), signal.SIGSEGV)")
    with pytest.raises(kestrom.ModelError, match="died of signal SIGSEGV"):
        kestrom.prepare("damaged.msh")


def test_no_program_is_a_clear_error(monkeypatch, tmp_path):
    monkeypatch.setenv("KESTROM_PROGRAM", str(tmp_path / "missing"))
    with pytest.raises(FileNotFoundError):
        kestrom.prepare("in.msh")
