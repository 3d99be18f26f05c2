"""The build step of `pip install .`: configures the project's CMake build
for the running interpreter, builds only the extension, and puts it into the
package. Everything else (metadata, the pure-Python files) is in
pyproject.toml."""

import os
import pathlib
import shutil
import subprocess
import sys

from setuptools import Extension, setup
from setuptools.command.build_ext import build_ext

ROOT = pathlib.Path(__file__).resolve().parent


class CMakeBuild(build_ext):
    def build_extension(self, ext):
        build = pathlib.Path(self.build_temp).resolve() / "cmake"
        # Ninja where CMAKE_GENERATOR does not choose: scripts/setup.sh
        # installs it, and a minimal Debian has no make.
        generator = []
        if not os.environ.get("CMAKE_GENERATOR") and shutil.which("ninja"):
            generator = ["-G", "Ninja"]
        configure = [
            "cmake", "-S", str(ROOT), "-B", str(build), *generator,
            "-DCMAKE_BUILD_TYPE=Release",
            f"-DPython3_EXECUTABLE={sys.executable}",
            "-DVARNHOLT_BUILD_PYTHON=ON",
            "-DVARNHOLT_BUILD_TESTS=OFF",
            "-DVARNHOLT_BUILD_TOOLS=OFF",
            "-DVARNHOLT_BUILD_BENCHMARKS=OFF",
            "-DVARNHOLT_BUILD_EXAMPLES=OFF",
        ]
        subprocess.run(configure, check=True)
        jobs = os.environ.get("CMAKE_BUILD_PARALLEL_LEVEL", str(min(os.cpu_count() or 1, 4)))
        subprocess.run(["cmake", "--build", str(build), "--target", "varnholt_python",
                        "--parallel", jobs], check=True)
        built = next((build / "python" / "varnholt").glob("_varnholt*.so"))
        target = pathlib.Path(self.get_ext_fullpath(ext.name))
        target.parent.mkdir(parents=True, exist_ok=True)
        self.copy_file(str(built), str(target))


setup(
    ext_modules=[Extension("varnholt._varnholt", sources=[])],
    cmdclass={"build_ext": CMakeBuild},
    options={"build": {"build_base": "build-python"}, "egg_info": {"egg_base": "build-python"}},
)
