"""The build step of `pip install .`: configures the project's CMake build
for the running interpreter, builds the extension and the varnholt command,
puts the extension into the package and the command, with its manual pages,
into the environment (bin/, share/man/man1/). Everything else (metadata, the
pure-Python files) is in pyproject.toml."""

import os
import pathlib
import shutil
import subprocess
import sys

from setuptools import Extension, setup
from setuptools.command.build_ext import build_ext
from distutils.command.install_data import install_data  # setuptools has no own one

ROOT = pathlib.Path(__file__).resolve().parent
# The command as `cmake --install` lays it out, staged here by the build.
COMMAND_STAGE = pathlib.Path("build-python") / "command"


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
            "-DVARNHOLT_BUILD_TOOLS=ON",
            "-DVARNHOLT_BUILD_BENCHMARKS=OFF",
            "-DVARNHOLT_BUILD_EXAMPLES=OFF",
        ]
        subprocess.run(configure, check=True)
        jobs = os.environ.get("CMAKE_BUILD_PARALLEL_LEVEL", str(min(os.cpu_count() or 1, 4)))
        subprocess.run(["cmake", "--build", str(build), "--target", "varnholt_python",
                        "varnholt_cli", "varnholt_manual", "--parallel", jobs], check=True)
        stage = ROOT / COMMAND_STAGE
        shutil.rmtree(stage, ignore_errors=True)
        subprocess.run(["cmake", "--install", str(build), "--component", "command",
                        "--prefix", str(stage)], check=True)
        built = next((build / "python" / "varnholt").glob("_varnholt*.so"))
        target = pathlib.Path(self.get_ext_fullpath(ext.name))
        target.parent.mkdir(parents=True, exist_ok=True)
        self.copy_file(str(built), str(target))


class InstallCommand(install_data):
    """Installs the staged command's manual pages beside it; their names come
    from the build."""

    def run(self):
        pages = sorted((ROOT / COMMAND_STAGE / "share" / "man" / "man1").glob("*.1.gz"))
        self.data_files = list(self.data_files) + [
            ("share/man/man1", [str(page.relative_to(ROOT)) for page in pages])]
        super().run()


setup(
    ext_modules=[Extension("varnholt._varnholt", sources=[])],
    # The command is data, not a script: a script's first line would be read
    # as text and rewritten.
    data_files=[("bin", [str(COMMAND_STAGE / "bin" / "varnholt")])],
    cmdclass={"build_ext": CMakeBuild, "install_data": InstallCommand},
    options={"build": {"build_base": "build-python"}, "egg_info": {"egg_base": "build-python"}},
)
