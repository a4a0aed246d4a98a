"""scripts/run-example.sh, the README's first command, with CMake and the
setup replaced by stand-ins: it shows how far the build has got, fails with
the build's own last lines, and says where the program is and how to put it
on the PATH."""
import os
import shutil
import subprocess
from pathlib import Path

import pytest

SCRIPT = Path(__file__).resolve().parents[2] / "scripts" / "run-example.sh"

# A cmake that prints what CMake's Makefiles print while they build, and
# puts a program in place that writes one output file.
FAKE_CMAKE = r"""#!/bin/sh
case "$1" in
  -S) exit 0 ;;
  --build)
    for p in "  3" " 41" " 38" " 45" " 87" "100"; do echo "[$p%] Building CXX object part$p.o"; done
    echo "some compiler line"
    [ -n "$FAIL" ] && { echo "error: the build broke here"; exit 2; }
    mkdir -p build/program
    printf '#!/bin/sh\n[ "$2" = -- ] && [ "$3" = model.msh ] || exit 2\nout="${1#--output=}"; mkdir -p "$out"; echo summary > "$out/summary.json"; echo "the program ran"\n' \
      > build/program/kestrom
    chmod +x build/program/kestrom ;;
esac
"""


@pytest.fixture
def tree(tmp_path):
    """A copy of the script in a tree of its own, with the stand-ins."""
    (tmp_path / "scripts").mkdir()
    shutil.copy(SCRIPT, tmp_path / "scripts" / "run-example.sh")
    (tmp_path / "scripts" / "setup.sh").write_text("#!/bin/sh\nexit 0\n")
    (tmp_path / "scripts" / "setup.sh").chmod(0o755)
    (tmp_path / "build").mkdir()
    bin_dir = tmp_path / "bin"
    bin_dir.mkdir()
    (bin_dir / "cmake").write_text(FAKE_CMAKE)
    (bin_dir / "cmake").chmod(0o755)
    return tmp_path


def run_script(tree, **env):
    return subprocess.run([str(tree / "scripts" / "run-example.sh"), "model.msh", "out/x"],
                          capture_output=True, text=True, timeout=60,
                          env={**os.environ, "PATH": f"{tree / 'bin'}:{os.environ['PATH']}", **env})


def test_build_progress_and_where_the_program_is(tree):
    r = run_script(tree)
    assert r.returncode == 0, r.stderr
    # Not a terminal: one line per tenth reached, never going back, and
    # the end said.
    assert [l.split()[1] for l in r.stderr.splitlines() if l.startswith("  building")] == \
        ["3", "41", "87", "100", "done"], r.stderr
    assert "building the kestrom program" in r.stderr
    assert "the program ran" in r.stdout and "summary.json" in r.stdout
    assert "The program is build/program/kestrom" in r.stdout
    # The install into the system's prefix: through sudo unless this is root.
    install = [l.split("#")[0].split() for l in r.stdout.splitlines() if "# into /usr/local/bin" in l]
    assert install == [(["sudo"] if os.getuid() != 0 else []) + "cmake --install build --component program".split()]
    assert "cmake --install build --component program --prefix ~/.local" in r.stdout
    assert "some compiler line" in (tree / "build" / "run-example-build.log").read_text()


def test_failed_build_shows_its_last_lines(tree):
    r = run_script(tree, FAIL="1")
    assert r.returncode == 1
    assert "the build failed" in r.stderr and "error: the build broke here" in r.stderr
    assert not (tree / "out").exists()
