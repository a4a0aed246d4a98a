"""Builds the extension with the project's own CMake build, from the same
sources as `cmake --build`, so that nothing is compiled twice by different
rules and nothing is fetched."""

import atexit
import os
import shutil
import subprocess
import sys
import tempfile

from setuptools import Extension, setup
from setuptools.command.build_ext import build_ext

HERE = os.path.dirname(os.path.abspath(__file__))
PROJECT = os.path.dirname(HERE)


class cmake_build_ext(build_ext):
    def build_extension(self, ext):
        build_dir = os.path.abspath(os.path.join(self.build_temp, "cmake"))
        jobs = os.environ.get("CMAKE_BUILD_PARALLEL_LEVEL", str(min(4, os.cpu_count() or 1)))
        subprocess.run(["cmake", "-S", PROJECT, "-B", build_dir, "-DCMAKE_BUILD_TYPE=Release",
                        "-DKESTROM_BUILD_TESTS=OFF", "-DKESTROM_BUILD_FORTRAN=OFF",
                        "-DKESTROM_BUILD_PYTHON=ON", f"-DPython3_EXECUTABLE={sys.executable}"],
                       check=True)
        subprocess.run(["cmake", "--build", build_dir, "--target", "_kestrom", "-j", jobs],
                       check=True)
        built = os.path.join(build_dir, "python", "kestrom")
        target = os.path.dirname(os.path.abspath(self.get_ext_fullpath(ext.name)))
        os.makedirs(target, exist_ok=True)
        shutil.copy2(os.path.join(built, os.path.basename(self.get_ext_filename(ext.name))),
                     self.get_ext_fullpath(ext.name))
        # The program and the reader that runs Gmsh for it, side by side.
        for name in ("kestrom", "kestrom-reader"):
            program = os.path.join(built, "_bin", name)
            if os.path.exists(program):
                os.makedirs(os.path.join(target, "_bin"), exist_ok=True)
                shutil.copy2(program, os.path.join(target, "_bin", name))


# Build folders and the egg-info go to a scratch folder of this run, so that
# pip install ./python leaves the source tree as it found it.
scratch = tempfile.mkdtemp(prefix="kestrom-setup-")
atexit.register(shutil.rmtree, scratch, ignore_errors=True)

setup(ext_modules=[Extension("kestrom._kestrom", sources=[])],
      cmdclass={"build_ext": cmake_build_ext},
      options={"build": {"build_base": os.path.join(scratch, "build")},
               "egg_info": {"egg_base": scratch}})
