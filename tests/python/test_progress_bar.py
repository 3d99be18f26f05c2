"""The command's progress bar, on a real pseudo-terminal: drawn on standard
error only when it is a terminal, the work outlasts the delay and --quiet is
off; cleared when the work ends."""

import os
import select
import subprocess

import pytest

COMMAND = os.environ.get("VARNHOLT_COMMAND")
pytestmark = pytest.mark.skipif(not COMMAND, reason="no varnholt command built")


def run(args, delay, terminal):
    """Runs the command with standard error on a pty (or a pipe); returns
    what it wrote there."""
    env = dict(os.environ, VARNHOLT_PROGRESS_DELAY=delay, COLUMNS="80")
    if not terminal:
        done = subprocess.run([COMMAND] + args, env=env, stdout=subprocess.DEVNULL,
                              stderr=subprocess.PIPE, timeout=60, check=True)
        return done.stderr.decode()
    master, slave = os.openpty()
    try:
        process = subprocess.Popen([COMMAND] + args, env=env, stdout=subprocess.DEVNULL,
                                   stderr=slave)
        os.close(slave)
        seen = b""
        while True:
            ready, _, _ = select.select([master], [], [], 60)
            assert ready, "the command wrote nothing for 60 s"
            try:
                chunk = os.read(master, 4096)
            except OSError:  # the child closed its end (EIO on Linux)
                break
            if not chunk:
                break
            seen += chunk
        assert process.wait(timeout=60) == 0
        return seen.decode()
    finally:
        os.close(master)


def resample_args(samples, name, *extra):
    (samples / "bands.csv").write_text("wavelength_nm,fwhm_nm\n600,150\n750,150\n")
    return ["resample", str(samples / "scene.img"), str(samples / name), "--bands",
            str(samples / "bands.csv"), "--threads", "1"] + list(extra)


@pytest.mark.parametrize("delay,terminal,extra,drawn", [
    ("0", True, [], True),             # a terminal and work past the delay: a bar
    ("0", True, ["--quiet"], False),   # --quiet silences it
    ("0", False, [], False),           # standard error redirected: no bar
    ("1000", True, [], False),         # work shorter than the delay: no bar
])
def test_bar_drawn_only_on_a_terminal_past_the_delay(samples, delay, terminal, extra, drawn):
    seen = run(resample_args(samples, "out.img", *extra), delay, terminal)
    assert ("resampling [" in seen) == drawn, seen
    if drawn:
        assert "100%" in seen
        # The last thing written clears the bar's line.
        last = seen.rsplit("\r", 2)
        assert last[-1] == "" and last[-2].strip() == "", repr(seen[-200:])
        assert max(len(part) for part in seen.split("\r")) < 80
