"""The console command kestrom, which runs the program bundled in the package."""

import subprocess
import sys

import pytest

import kestrom._program


def test_the_command_runs_the_bundled_program():
    if kestrom._program.bundled_program() is None:
        pytest.skip("this build has no kestrom program")
    run = subprocess.run([sys.executable, "-c", "import kestrom._program as p; p.main()",
                          "--version"], capture_output=True, text=True)
    assert (run.returncode, run.stdout) == (0, f"kestrom {kestrom.__version__}\n")
    run = subprocess.run([sys.executable, "-c", "import kestrom._program as p; p.main()"],
                         capture_output=True, text=True)
    assert run.returncode == 2 and "INPUT is required" in run.stderr


def test_without_a_bundled_program_the_command_says_so(monkeypatch, capsys):
    monkeypatch.setattr(kestrom._program, "bundled_program", lambda: None)
    with pytest.raises(SystemExit) as caught:
        kestrom._program.main(["--version"])
    assert caught.value.code == 1
    assert "has no kestrom program" in capsys.readouterr().err
