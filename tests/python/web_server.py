"""Servers the Python tests start themselves on 127.0.0.1 (nginx, the S3
test server, small Python servers), each stopped within bounded waits on
every way out of the test that needs it."""

import contextlib
import os
import shutil
import socket
import subprocess
import time

import pytest

START_LIMIT = 20  # seconds
STOP_LIMIT = 5


def free_port():
    with socket.socket() as probe:
        probe.bind(("127.0.0.1", 0))
        return probe.getsockname()[1]


def accepts(port):
    with socket.socket() as probe:
        probe.settimeout(0.5)
        return probe.connect_ex(("127.0.0.1", port)) == 0


@contextlib.contextmanager
def server(argv, log):
    """A server process that is stopped, within bounded waits, on every way out."""
    with open(log, "ab") as out:
        process = subprocess.Popen(argv, stdin=subprocess.DEVNULL, stdout=out,
                                   stderr=subprocess.STDOUT)
    try:
        yield process
    finally:
        process.terminate()
        try:
            process.wait(STOP_LIMIT)
        except subprocess.TimeoutExpired:
            process.kill()
            process.wait()


def wait_until(condition, process):
    """condition()'s first true value within START_LIMIT while `process` runs; None else."""
    deadline = time.monotonic() + START_LIMIT
    while time.monotonic() < deadline and process.poll() is None:
        value = condition()
        if value:
            return value
        time.sleep(0.02)
    return None


@contextlib.contextmanager
def nginx_serving(root, work):
    """nginx on 127.0.0.1 serving `root` with listings; yields "http://127.0.0.1:PORT"."""
    program = os.environ.get("VARNHOLT_NGINX") or shutil.which("nginx") or "/usr/sbin/nginx"
    if not os.access(program, os.X_OK):
        pytest.skip("nginx not installed (Debian package nginx-light; scripts/setup.sh installs it)")
    temp = work / "tmp"
    temp.mkdir(parents=True, exist_ok=True)
    for _ in range(5):  # a port taken between the pick and nginx's bind: pick again
        port = free_port()
        (work / "nginx.conf").write_text(
            "daemon off;\nmaster_process off;\n"
            f"pid {work}/nginx.pid;\nerror_log {work}/error.log;\n"
            "events { worker_connections 64; }\n"
            "http {\n"
            f"  access_log {work}/access.log;\n"
            f"  client_body_temp_path {temp}; proxy_temp_path {temp}; fastcgi_temp_path {temp};"
            f" uwsgi_temp_path {temp}; scgi_temp_path {temp};\n"
            f"  server {{ listen 127.0.0.1:{port}; root {root}; autoindex on; }}\n"
            "}\n")
        with server([program, "-e", str(work / "error.log"), "-p", str(work), "-c",
                     str(work / "nginx.conf")], work / "nginx.out") as process:
            if wait_until(lambda: accepts(port), process):
                yield f"http://127.0.0.1:{port}"
                return
    pytest.fail("nginx did not come up: " + (work / "error.log").read_text())
