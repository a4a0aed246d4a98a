"""The reader, the helper program that runs Gmsh for the kestrom program and
the preparation library: a .geo it reads can neither run a program nor
write a file; where no sandbox can be set up such a .geo is refused; the
time and triangle limits stop it; and it dies with whatever started it."""
import os
import signal
import subprocess
import time
from pathlib import Path

import numpy as np
import pytest

KESTROM = os.environ["KESTROM"]
# A C caller of kestrom_prepare: the preparation library's own test program.
C_CALLER = os.environ.get("KESTROM_PREP_C_CALLER")
BOX = """SetFactory("OpenCASCADE");
Box(1) = {0, 0, 0, 1, 1, 1};
Physical Volume(1) = {1};
Physical Surface(2) = {1:6};
Mesh.MeshSizeMax = 0.5;
"""
# A sphere that Gmsh meshes for minutes.
SLOW = """SetFactory("OpenCASCADE");
Sphere(1) = {0, 0, 0, 1};
Physical Volume(1) = {1};
Physical Surface(2) = {1};
Mesh.MeshSizeMax = 0.003;
Mesh.MeshSizeMin = 0.003;
"""


def run(*args, env=None, cwd=None):
    return subprocess.run([KESTROM, *map(str, args)], capture_output=True, timeout=120,
                          env=None if env is None else {**os.environ, **env}, cwd=cwd)


def files_under(folder):
    return sorted(str(p.relative_to(folder)) for p in Path(folder).rglob("*"))


# Each command of a .geo that runs a program or writes a file, aimed at
# the folder "target" beside the model.
HOSTILE = {
    "System": 'System "touch target/ran";',
    "SystemCall": 'SystemCall "touch target/ran";',
    "Printf to a file": 'Printf("words") > "target/printed";',
    "Printf appending": 'Printf("words") >> "target/kept";',
    "Save": 'Save "target/saved.msh";',
    "CreateDir": 'CreateDir "target/made";',
    "DeleteFile": 'DeleteFile "target/kept";',
    "RenameFile": 'RenameFile "target/kept", "target/renamed";',
}


def hostile_model(tmp_path, command):
    (tmp_path / "target").mkdir()
    (tmp_path / "target" / "kept").write_text("the user's file\n")
    model = tmp_path / "hostile.geo"
    model.write_text(command + "\n" + BOX)
    return model


@pytest.mark.parametrize("name", HOSTILE)
def test_a_sandboxed_geo_writes_nothing_and_runs_nothing(tmp_path, name):
    model = hostile_model(tmp_path, HOSTILE[name])
    r = run(model, "-o", tmp_path / "out", "--quiet", cwd=tmp_path)
    assert files_under(tmp_path / "target") == ["kept"]
    assert (tmp_path / "target" / "kept").read_text() == "the user's file\n"
    # Gmsh stops at the command it cannot carry out, or goes on past it.
    if r.returncode != 0:
        line = r.stderr.decode()
        assert "which runs a program or writes a file, and the reader is sandboxed" in line
        assert "--trust-geo" in line and not (tmp_path / "out").exists()


@pytest.mark.parametrize("name", HOSTILE)
def test_without_a_sandbox_such_a_geo_is_refused_before_gmsh_reads_it(tmp_path, name):
    model = hostile_model(tmp_path, HOSTILE[name])
    r = run(model, "-o", tmp_path / "out", env={"KESTROM_NO_SANDBOX": "1"}, cwd=tmp_path)
    assert r.returncode == 1
    assert files_under(tmp_path / "target") == ["kept"]
    words = r.stderr.decode()
    assert f"uses {name.split(' appending')[0]}" in words or "uses Printf to a file" in words
    assert "on line 1 of" in words and "cannot be sandboxed on this machine" in words
    assert "--trust-geo" in words


def test_the_scan_follows_includes_and_sees_through_comments_and_strings(tmp_path):
    (tmp_path / "parts").mkdir()
    (tmp_path / "parts" / "inner.geo").write_text('// System "no";\nx = 1;\n/* Save "no"; */\n'
                                                   'Printf("System Save") ;\nSystem "touch ran";\n')
    model = tmp_path / "outer.geo"
    model.write_text('Include "parts/inner.geo";\n' + BOX)
    r = run(model, "-o", tmp_path / "out", env={"KESTROM_NO_SANDBOX": "1"})
    assert r.returncode == 1
    assert "uses System on line 5 of " + str(tmp_path / "parts" / "inner.geo") in r.stderr.decode()
    computed = tmp_path / "computed.geo"
    computed.write_text('Include StrCat("parts/", "inner.geo");\n' + BOX)
    r = run(computed, "-o", tmp_path / "out", env={"KESTROM_NO_SANDBOX": "1"})
    assert "uses Include of a file name the model computes on line 1" in r.stderr.decode()


def test_trust_geo_reads_the_model_as_it_is(tmp_path):
    model = hostile_model(tmp_path, HOSTILE["Printf to a file"])
    r = run(model, "-o", tmp_path / "out", "--quiet", "--trust-geo", cwd=tmp_path)
    assert r.returncode == 0, r.stderr
    assert (tmp_path / "target" / "printed").read_text() == "words\n"


def test_a_sandboxed_geo_still_includes_and_merges_the_files_beside_it(tmp_path):
    """Reading stays open: an Include of a .geo and a Merge of a mesh."""
    (tmp_path / "box.geo").write_text(BOX)
    subprocess.run(["gmsh", "-2", str(tmp_path / "box.geo"), "-o", str(tmp_path / "box.msh"),
                    "-format", "msh41", "-v", "0"], check=True)
    for text in ['Include "box.geo";\n', 'Merge "box.msh";\n']:
        (tmp_path / "outer.geo").write_text(text)
        r = run(tmp_path / "outer.geo", "-o", tmp_path / "out", "--quiet", "--prepare-only")
        assert r.returncode == 0, (text, r.stderr)
        assert files_under(tmp_path) == sorted(["box.geo", "box.msh", "outer.geo", "out"] +
                                               [f"out/{f}" for f in os.listdir(tmp_path / "out")])
        subprocess.run(["rm", "-r", str(tmp_path / "out")], check=True)


def readers_of(marker):
    """The processes whose command line names marker."""
    found = []
    for entry in Path("/proc").iterdir():
        try:
            if entry.name.isdigit() and str(marker).encode() in (entry / "cmdline").read_bytes():
                if (entry / "stat").read_text().split(") ")[1][0] != "Z":
                    found.append(int(entry.name))
        except OSError:
            pass
    return found


def wait_for(condition, seconds=20):
    end = time.monotonic() + seconds
    while time.monotonic() < end:
        if condition():
            return True
        time.sleep(0.05)
    return False


@pytest.mark.parametrize("options, words", [
    (["--timeout", "1"], "Gmsh was still meshing {model} after the time limit of 1 s (--timeout)"),
    (["--max-triangles", "1000"], "MB meshing {model}, more than a mesh within the limit of 1000 "
                                  "triangles (--max-triangles) needs"),
])
def test_a_limit_stops_the_mesher_and_leaves_no_reader(tmp_path, options, words):
    model = tmp_path / "slow.geo"
    model.write_text(SLOW)
    start = time.monotonic()
    r = run(model, "-o", tmp_path / "out", *options)
    assert time.monotonic() - start < 60
    assert r.returncode == 1
    assert words.format(model=model) in r.stderr.decode()
    assert not (tmp_path / "out").exists()
    assert readers_of(model) == []


def test_a_mesh_past_the_triangle_limit_is_refused_naming_it(tmp_path):
    model = tmp_path / "box.geo"
    model.write_text(BOX)
    r = run(model, "-o", tmp_path / "out", "--quiet", "--prepare-only")
    assert r.returncode == 0
    triangles = np.load(tmp_path / "out" / "triangles.npy").shape[0]
    assert run(model, "-o", tmp_path / "again", "--quiet", "--max-triangles", triangles).returncode == 0
    r = run(model, "-o", tmp_path / "over", "--max-triangles", triangles - 1)
    assert r.returncode == 1
    assert f"has more than the limit of {triangles - 1} triangles (--max-triangles)" in r.stderr.decode()


@pytest.mark.parametrize("option, value, words", [
    ("--timeout", "0", "a time in seconds above 0, not 0"),
    ("--timeout", "-1", "a time in seconds above 0, not -1"),
    ("--timeout", "soon", "a time in seconds above 0, not soon"),
    ("--max-triangles", "0", "a whole number above 0, not 0"),
    ("--max-triangles", "1.5", "a whole number above 0, not 1.5"),
])
def test_a_bad_limit_is_a_usage_error(tmp_path, option, value, words):
    r = run(tmp_path / "any.msh", "-o", tmp_path / "out", option, value)
    assert r.returncode == 2
    assert words in r.stderr.decode()


def test_a_missing_reader_is_named_with_the_way_to_give_it(tmp_path):
    model = tmp_path / "box.geo"
    model.write_text(BOX)
    r = run(model, "-o", tmp_path / "out", env={"KESTROM_READER": str(tmp_path / "nothing")})
    assert r.returncode == 1
    assert "KESTROM_READER names " + str(tmp_path / "nothing") in r.stderr.decode()


@pytest.mark.parametrize("caller", ["program", "C caller"])
def test_a_caller_killed_while_gmsh_meshes_leaves_no_reader(tmp_path, caller):
    if caller == "C caller" and not C_CALLER:
        pytest.skip("KESTROM_PREP_C_CALLER names no C caller of kestrom_prepare")
    model = tmp_path / "slow.geo"
    model.write_text(SLOW)
    command = [KESTROM, str(model), "-o", str(tmp_path / "out")] if caller == "program" else \
        [C_CALLER, "figures", str(model)]
    p = subprocess.Popen(command, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    try:
        assert wait_for(lambda: len(readers_of(model)) == 2)
        time.sleep(0.5)
        p.send_signal(signal.SIGKILL)
        p.wait()
        assert wait_for(lambda: readers_of(model) == [], 10), "the reader outlived its caller"
    finally:
        p.kill()
        p.wait()
