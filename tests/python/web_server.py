"""nginx on 127.0.0.1 for the Python tests, started and stopped by the test
that needs it, with bounded waits."""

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
def nginx_serving(root, work):
    """nginx on 127.0.0.1 serving `root` with listings; stopped on every way out."""
    program = os.environ.get("VARNHOLT_NGINX") or shutil.which("nginx") or "/usr/sbin/nginx"
    if not os.access(program, os.X_OK):
        pytest.skip("nginx not installed (Debian package nginx-light; scripts/setup.sh installs it)")
    temp = work / "tmp"
    temp.mkdir(parents=True)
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
    with open(work / "nginx.out", "ab") as out:
        process = subprocess.Popen([program, "-e", str(work / "error.log"), "-p", str(work), "-c",
                                    str(work / "nginx.conf")], stdin=subprocess.DEVNULL,
                                   stdout=out, stderr=subprocess.STDOUT)
    try:
        deadline = time.monotonic() + START_LIMIT
        while not accepts(port):
            if process.poll() is not None or time.monotonic() > deadline:
                pytest.fail("nginx did not come up: " + (work / "error.log").read_text())
            time.sleep(0.02)
        yield f"http://127.0.0.1:{port}"
    finally:
        process.terminate()
        try:
            process.wait(STOP_LIMIT)
        except subprocess.TimeoutExpired:
            process.kill()
            process.wait()
