"""python3 -m scattering MODEL --frequency HZ ...: the solver's command line."""

import sys

from .scatter import main

sys.exit(main())
