"""Runs every example block of the README and of docs/*.md, so that none
rots. A block is an example when the line before its opening fence is one of
  <!-- example: sh -->             run by bash (-e, -u, pipefail)
  <!-- example: python -->         run by the Python the build is for
  <!-- example: file PATH -->      the text of PATH in the source tree
Each block runs in a fresh directory holding a copy of examples/data/, with
the build's varnholt command first on PATH and its Python package on
PYTHONPATH; it must exit with status 0. Blocks run one after another within
a page, each in its own directory.
Usage: doc_examples.py SOURCE_DIR COMMAND_DIR PYTHON_PACKAGE_DIR PYTHON WORK_DIR"""

import os
import pathlib
import re
import shutil
import subprocess
import sys

MARK = re.compile(r"^<!-- example: (sh|python|file (\S+)) -->$")
FENCE = re.compile(r"^(```+|~~~+)")


def blocks(page):
    """(line, kind, argument, text) of each marked block of a page."""
    lines = page.read_text(encoding="utf-8").split("\n")
    found = []
    i = 0
    while i < len(lines):
        mark = MARK.match(lines[i])
        i += 1
        if not mark:
            continue
        if i >= len(lines) or not FENCE.match(lines[i]):
            raise SystemExit(f"{page}:{i}: an example mark must stand right above a fenced block")
        fence = FENCE.match(lines[i]).group(1)
        start = i + 1
        end = start
        while end < len(lines) and not lines[end].startswith(fence):
            end += 1
        if end == len(lines):
            raise SystemExit(f"{page}:{start}: the example's block is never closed")
        kind = mark.group(1).split()[0]
        found.append((start, kind, mark.group(2), "\n".join(lines[start:end]) + "\n"))
        i = end + 1
    return found


def main():
    source, command_dir, package_dir, python, work = sys.argv[1:6]
    source = pathlib.Path(source)
    work = pathlib.Path(work)
    shutil.rmtree(work, ignore_errors=True)
    pages = [source / "README.md", *sorted((source / "docs").glob("*.md"))]
    environment = dict(os.environ, PATH=command_dir + os.pathsep + os.environ["PATH"],
                       PYTHONPATH=package_dir, PYTHONDONTWRITEBYTECODE="1")
    failures = 0
    count = 0
    for page in pages:
        for line, kind, argument, text in blocks(page):
            count += 1
            where = f"{page.relative_to(source)}:{line}"
            if kind == "file":
                if (source / argument).read_text(encoding="utf-8") != text:
                    print(f"FAIL {where}: the block differs from {argument}")
                    failures += 1
                continue
            directory = work / f"{page.stem}-{line}"
            shutil.copytree(source / "examples" / "data", directory / "examples" / "data")
            program = ["bash", "-euo", "pipefail", "-c", text] if kind == "sh" else [python, "-c", text]
            run = subprocess.run(program, cwd=directory, env=environment, capture_output=True,
                                 text=True, timeout=120)
            if run.returncode != 0:
                print(f"FAIL {where} (exit status {run.returncode}):\n{text}"
                      f"--- stdout\n{run.stdout}--- stderr\n{run.stderr}")
                failures += 1
    if count == 0:
        print("no example blocks found")
        failures += 1
    print(f"{count} example blocks, {failures} failed")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
