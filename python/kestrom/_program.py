"""The console command kestrom that pip installs: it runs the kestrom program
bundled in this package, with the same arguments and standard streams."""

import os
import sys
from typing import List, NoReturn, Optional


def bundled_program() -> Optional[str]:
    """The kestrom program inside this package, or None when it was built
    without the Gmsh SDK."""
    inside = os.path.join(os.path.dirname(os.path.abspath(__file__)), "_bin", "kestrom")
    return inside if os.access(inside, os.X_OK) else None


def main(argv: Optional[List[str]] = None) -> NoReturn:
    """Replaces this process with the bundled program, so that its status,
    its signals and its streams are the program's own."""
    program = bundled_program()
    if program is None:
        print("kestrom: this installation of the Python package has no kestrom program "
              "(it is built only where the Gmsh SDK is installed)", file=sys.stderr)
        sys.exit(1)
    args = sys.argv[1:] if argv is None else argv
    os.execv(program, ["kestrom", *args])
