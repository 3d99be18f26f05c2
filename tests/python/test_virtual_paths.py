"""The package on GDAL's virtual paths: the sample library in a zip archive,
on nginx and in a bucket of an S3-compatible server, both servers started on
127.0.0.1 by the tests. Everything read equals the same files read locally."""

import contextlib
import os
import re
import shutil
import sys
import zipfile

import numpy as np
import pytest

import varnholt
from conftest import SAMPLE_DATA
from web_server import STOP_LIMIT, accepts, nginx_serving, server, wait_until

def assert_same_as_local(remote, local):
    """The header's values and every spectrum, through `remote` and `local`."""
    remote_header, local_header = varnholt.read_header(remote), varnholt.read_header(local)
    for name in ("samples", "lines", "data_type", "byte_order", "spectra_names", "description",
                 "wavelength_units"):
        assert getattr(remote_header, name) == getattr(local_header, name), name
    np.testing.assert_array_equal(remote_header.wavelength, local_header.wavelength)
    remote_lib, local_lib = varnholt.SpectralLibrary(remote), varnholt.SpectralLibrary(local)
    assert remote_lib.names == local_lib.names
    np.testing.assert_array_equal(remote_lib.to_numpy(), local_lib.to_numpy())
    np.testing.assert_array_equal(remote_lib["Kaolinite"], local_lib["Kaolinite"])
    np.testing.assert_array_equal(remote_lib.raw(11), local_lib.raw(11))


LOCAL = SAMPLE_DATA / "surfaces.sli"


def test_zip_archive(tmp_path):
    archive = tmp_path / "splib.zip"
    with zipfile.ZipFile(archive, "w") as zipped:
        for name in ("surfaces.sli", "surfaces.hdr"):
            zipped.write(SAMPLE_DATA / name, "ASD/" + name)
    assert_same_as_local(f"/vsizip/{archive}/ASD/surfaces.sli", LOCAL)
    before = archive.read_bytes()
    with pytest.raises(OSError):
        varnholt.update_header(f"/vsizip/{archive}/ASD/surfaces.sli", description="new")
    assert archive.read_bytes() == before


@pytest.fixture
def nginx(tmp_path):
    root = tmp_path / "www"
    (root / "libraries").mkdir(parents=True)
    for name in ("surfaces.sli", "surfaces.hdr"):
        shutil.copy(SAMPLE_DATA / name, root / "libraries" / name)
    with nginx_serving(root, tmp_path / "nginx") as url:
        yield f"{url}/libraries"


def test_web_server(nginx, monkeypatch):
    assert_same_as_local(f"/vsicurl/{nginx}/surfaces.sli", LOCAL)
    # The cloud setting: no listing, each candidate asked for by name.
    monkeypatch.setenv("GDAL_DISABLE_READDIR_ON_OPEN", "EMPTY_DIR")
    assert_same_as_local(f"/vsicurl/{nginx}/surfaces.sli", LOCAL)


@pytest.fixture
def bucket(tmp_path, monkeypatch):
    node = os.environ.get("VARNHOLT_NODE") or shutil.which("node") or ""
    script = os.environ.get("VARNHOLT_S3RVER", "")
    if not (os.access(node, os.X_OK) and os.path.isfile(script)):
        pytest.skip("the S3 test server is not installed (node and the npm package s3rver; the "
                    "build installs it into the build folder when npm is present)")
    gdal = pytest.importorskip("osgeo.gdal")
    objects, log = tmp_path / "objects", tmp_path / "s3rver.log"
    objects.mkdir()
    with server([node, script, "--directory", str(objects), "--address", "127.0.0.1",
                 "--port", "0", "--configure-bucket", "spectra"], log) as process:
        found = wait_until(lambda: re.search(r"listening on 127\.0\.0\.1:(\d+)", log.read_text()),
                           process)
        if not found or not wait_until(lambda: accepts(int(found[1])), process):
            pytest.fail("the S3 test server did not come up: " + log.read_text())
        # GDAL reads its settings from the environment, for the package as
        # for GDAL's own bindings, which upload the files.
        for name, value in (("AWS_S3_ENDPOINT", f"127.0.0.1:{found[1]}"), ("AWS_HTTPS", "NO"),
                            ("AWS_VIRTUAL_HOSTING", "FALSE"), ("AWS_ACCESS_KEY_ID", "S3RVER"),
                            ("AWS_SECRET_ACCESS_KEY", "S3RVER"), ("AWS_REGION", "us-east-1"),
                            ("CPL_AWS_CREDENTIALS_FILE", "/nonexistent"),
                            ("AWS_CONFIG_FILE", "/nonexistent")):
            monkeypatch.setenv(name, value)
        for name in ("surfaces.sli", "surfaces.hdr"):
            data = (SAMPLE_DATA / name).read_bytes()
            handle = gdal.VSIFOpenL(f"/vsis3/spectra/libraries/{name}", "wb")
            assert handle is not None
            assert gdal.VSIFWriteL(data, 1, len(data), handle) == len(data)
            assert gdal.VSIFCloseL(handle) == 0
        yield "/vsis3/spectra/libraries"


def test_bucket(bucket):
    assert_same_as_local(f"{bucket}/surfaces.sli", LOCAL)
    varnholt.update_header(f"{bucket}/surfaces.sli", description="rewritten in the bucket")
    assert varnholt.read_header(f"{bucket}/surfaces.sli").description == "rewritten in the bucket"


FAULT_SERVER = os.path.join(os.path.dirname(__file__), os.pardir, "http_fault_server.py")


@contextlib.contextmanager
def python_server(args, port_pattern, work):
    """A server run by this interpreter; yields its "http://127.0.0.1:PORT"."""
    work.mkdir(exist_ok=True)
    log = work / "server.log"
    log.unlink(missing_ok=True)
    with server([sys.executable, "-u", *args], log) as process:
        found = wait_until(lambda: re.search(port_pattern, log.read_text()), process)
        if not found or not wait_until(lambda: accepts(int(found[1])), process):
            pytest.fail("the Python test server did not come up: " + log.read_text())
        yield f"http://127.0.0.1:{found[1]}", process


def test_web_server_without_byte_ranges(tmp_path):
    # GDAL takes a whole file for a range only at its beginning: the header
    # reads, a spectrum far into the data file is refused with the reason.
    www = tmp_path / "www"
    www.mkdir()
    (www / "big.hdr").write_text("ENVI\nsamples = 480\nlines = 256\nbands = 1\nheader offset = 0\n"
                                 "file type = ENVI Spectral Library\ndata type = 4\n"
                                 "interleave = bsq\nbyte order = 0\n")
    np.full((256, 480), 0.5, dtype="<f4").tofile(www / "big.sli")
    with python_server(["-m", "http.server", "0", "--bind", "127.0.0.1", "--directory", str(www)],
                       r"Serving HTTP on 127\.0\.0\.1 port (\d+)", tmp_path / "http") as (url, _):
        library = varnholt.SpectralLibrary(f"/vsicurl/{url}/big.sli")
        with pytest.raises(OSError, match="the server does not serve byte ranges"):
            library[255]


@pytest.mark.parametrize("fault, read", [
    (["--cut", ".hdr"], lambda path: varnholt.read_header(path)),
    (["--drop", ".hdr"], lambda path: varnholt.SpectralLibrary(path)),
    (["--cut", ".sli"], lambda path: varnholt.SpectralLibrary(path)[11]),
    (["--drop", ".sli"], lambda path: varnholt.SpectralLibrary(path).raw(0)),
])
def test_server_that_breaks_off_is_a_network_failure(tmp_path, fault, read):
    www = tmp_path / "www"
    www.mkdir()
    for name in ("surfaces.sli", "surfaces.hdr"):
        shutil.copy(SAMPLE_DATA / name, www / name)
    with python_server([FAULT_SERVER, "serve", str(www), *fault],
                       r"listening on 127\.0\.0\.1:(\d+)", tmp_path / "faulty") as (url, _):
        with pytest.raises(ConnectionError, match="network failure"):
            read(f"/vsicurl/{url}/surfaces.sli")


def test_server_gone_is_a_network_failure(tmp_path):
    with python_server(["-m", "http.server", "0", "--bind", "127.0.0.1", "--directory",
                        str(SAMPLE_DATA)], r"Serving HTTP on 127\.0\.0\.1 port (\d+)",
                       tmp_path / "http") as (url, process):
        process.terminate()
        process.wait(STOP_LIMIT)
        with pytest.raises(ConnectionError, match="network failure"):
            varnholt.read_header(f"/vsicurl/{url}/surfaces.sli")


def test_bucket_object_replaced_right_after_its_upload(bucket, tmp_path, monkeypatch):
    # A proxy of the S3 test server uploads another header right after ours.
    other = b"ENVI\ndescription = {another writer}\nsamples = 301\n"
    (tmp_path / "other.hdr").write_bytes(other)
    endpoint = os.environ["AWS_S3_ENDPOINT"]
    with python_server([FAULT_SERVER, "proxy", endpoint, "--replace-after-put",
                        "/libraries/surfaces.hdr", str(tmp_path / "other.hdr")],
                       r"listening on 127\.0\.0\.1:(\d+)", tmp_path / "proxy") as (url, _):
        monkeypatch.setenv("AWS_S3_ENDPOINT", url[len("http://"):])
        with pytest.raises(OSError, match="another writer replaced the object right after"):
            varnholt.update_header(f"{bucket}/surfaces.sli", description="mine")
    monkeypatch.setenv("AWS_S3_ENDPOINT", endpoint)
    gdal = pytest.importorskip("osgeo.gdal")
    gdal.VSICurlClearCache()
    assert varnholt.read_header(f"{bucket}/surfaces.sli").description == "another writer"
