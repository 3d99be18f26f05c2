"""Fixtures of the Python package's tests: sample data, the corpus, files
written in each test's own temporary directory, and a child process that runs
as another user."""

import os
import pathlib
import pickle
import shutil
import tempfile

import pytest

ROOT = pathlib.Path(__file__).resolve().parents[2]
SAMPLE_DATA = ROOT / "examples" / "data"


def corpus_dir():
    """$VARNHOLT_CORPUS_DIR, else ../shared/corpus beside the checkout; None when absent."""
    configured = os.environ.get("VARNHOLT_CORPUS_DIR")
    path = pathlib.Path(configured) if configured else ROOT.parent / "shared" / "corpus"
    return path if path.is_dir() else None


@pytest.fixture
def corpus():
    path = corpus_dir()
    if path is None:
        pytest.skip("corpus not found: set VARNHOLT_CORPUS_DIR or place it at ../shared/corpus")
    return path


@pytest.fixture
def samples(tmp_path):
    """A copy of the bundled sample data, free to be rewritten."""
    for name in ("surfaces.hdr", "surfaces.sli", "surfaces_be.hdr", "surfaces_be.sli",
                 "scene.hdr", "scene.img"):
        shutil.copy(SAMPLE_DATA / name, tmp_path / name)
    return tmp_path


@pytest.fixture
def open_dir():
    """A fresh directory that other users may enter and read (mode 0755),
    outside pytest's own private one."""
    path = pathlib.Path(tempfile.mkdtemp(prefix="varnholt-"))
    path.chmod(0o755)
    yield path
    shutil.rmtree(path)


def write(path, content):
    """Writes text (UTF-8) or bytes to `path` and returns it as a str."""
    data = content.encode() if isinstance(content, str) else content
    pathlib.Path(path).write_bytes(data)
    return str(path)


def as_other_user(function, *args, **kwargs):
    """Runs function(*args, **kwargs) in a forked child whose user and group are
    nobody's, and returns its result; an exception it raises is raised here
    again. Skips unless the suite runs as root."""
    if os.geteuid() != 0:
        pytest.skip("needs root to run a child as another user")
    read_end, write_end = os.pipe()
    child = os.fork()
    if child == 0:
        os.close(read_end)
        try:
            os.setgroups([])
            os.setgid(65534)
            os.setuid(65534)
            outcome = ("ok", function(*args, **kwargs))
        except BaseException as error:  # handed to the parent, which raises it
            outcome = ("error", error)
        with os.fdopen(write_end, "wb") as out:
            pickle.dump(outcome, out)
        os._exit(0)
    os.close(write_end)
    with os.fdopen(read_end, "rb") as results:
        outcome = pickle.load(results)
    os.waitpid(child, 0)
    kind, value = outcome
    if kind == "error":
        raise value
    return value
