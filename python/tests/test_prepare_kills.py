"""A Python process killed while kestrom.prepare meshes leaves nothing
running, and what it left in its scratch folder goes at the next prepare."""

import os
import signal
import subprocess
import sys
import textwrap
import time
from pathlib import Path

import pytest

import kestrom
from conftest import program_or_skip

MODELS = Path(os.environ.get("KESTROM_SOURCE_DIR", Path(__file__).parents[2])) / "examples" / "models"
# A sphere that Gmsh meshes for minutes.
SLOW = """SetFactory("OpenCASCADE");
Sphere(1) = {0, 0, 0, 1};
Physical Volume(1) = {1};
Physical Surface(2) = {1};
Mesh.MeshSizeMax = 0.003;
Mesh.MeshSizeMin = 0.003;
"""


def running(marker):
    """The live processes whose command line names marker."""
    found = []
    for entry in Path("/proc").iterdir():
        try:
            if entry.name.isdigit() and str(marker).encode() in (entry / "cmdline").read_bytes():
                if (entry / "stat").read_text().split(") ")[1][0] != "Z":
                    found.append(int(entry.name))
        except OSError:
            pass
    return found


def wait_for(condition, seconds):
    end = time.monotonic() + seconds
    while time.monotonic() < end:
        if condition():
            return True
        time.sleep(0.05)
    return False


# How the caller dies: a signal it does not catch, and Ctrl-C after
# import gmsh, whose handler Gmsh sets back to the default.
ENDINGS = [("SIGTERM", False), ("SIGKILL", False), ("SIGINT", True)]


@pytest.mark.parametrize("ending, with_gmsh", ENDINGS, ids=[e for e, _ in ENDINGS])
def test_a_killed_caller_leaves_no_process_and_its_folder_goes_next_time(tmp_path, ending,
                                                                        with_gmsh):
    program_or_skip()
    if with_gmsh:
        pytest.importorskip("gmsh")
    model = tmp_path / "slow.geo"
    model.write_text(SLOW)
    scratch = tmp_path / "scratch"
    scratch.mkdir()
    script = textwrap.dedent(f"""
        import kestrom
        {"import gmsh" if with_gmsh else ""}
        kestrom.prepare({str(model)!r})
    """)
    env = dict(os.environ, KESTROM_SCRATCH=str(scratch))
    caller = subprocess.Popen([sys.executable, "-c", script], env=env,
                              stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    try:
        # The program and its reader, both naming the model, beside the caller.
        assert wait_for(lambda: len(set(running(model)) - {caller.pid}) == 2, 30)
        time.sleep(0.5)
        caller.send_signal(getattr(signal, ending))
        caller.wait(timeout=30)
        assert caller.returncode == -getattr(signal, ending)
        assert wait_for(lambda: running(model) == [], 10), "the program or its reader outlived prepare"
    finally:
        caller.kill()
        caller.wait()
    left = os.listdir(scratch)
    assert [name.startswith("kestrom-prepare-") for name in left] == [True]
    os.environ["KESTROM_SCRATCH"] = str(scratch)
    try:
        kestrom.prepare(MODELS / "metal_cube.msh")
    finally:
        del os.environ["KESTROM_SCRATCH"]
    assert os.listdir(scratch) == []
