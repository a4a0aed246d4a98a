#!/usr/bin/env python3
"""The example solver's command line, run as a script:

    python3 examples/solver/solve.py MODEL --frequency HZ [--material REGION=EPS[,MU]]...

The package scattering beside this file holds the solver (see docs/solver.md).
"""

import sys

from scattering.scatter import main

if __name__ == "__main__":
    sys.exit(main())
