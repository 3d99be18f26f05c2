"""Loopback HTTP servers that fail on purpose, for the tests of remote reads
and writes. Each binds 127.0.0.1 on a port of the kernel's choice, prints
"listening on 127.0.0.1:PORT" once it accepts connections, and serves until
it is terminated.

serve ROOT [--cut SUFFIX]... [--drop SUFFIX]...
    Serves the files under ROOT with byte ranges, as a web server does. A GET
    of a file whose name ends in a --cut suffix gets its status line, its
    headers and half of its body, then the connection is closed: a server
    that dies in the middle of a transfer. A GET of a --drop file gets no
    answer at all, its connection closed at once: a server killed between a
    file's size query (HEAD) and its read.

proxy UPSTREAM [--replace-before-put SUFFIX FILE] [--replace-after-put SUFFIX FILE]
      [--honour-if-match] [--record DIR]
    A proxy in front of the S3-compatible server at UPSTREAM (HOST:PORT) that
    forwards one request at a time, so that the server, which writes an
    object in place, behaves as a store that replaces objects atomically.
    Requests go through unchanged. With --replace-after-put, once an upload
    (PUT) of a key that ends in SUFFIX has been answered by the server, and
    before that answer is relayed, FILE's bytes are uploaded to the same key
    through GDAL: another writer whose upload lands right after the
    client's; with --replace-before-put, the same before the client's upload
    is passed on. With --honour-if-match, an upload whose If-Match is not the
    object's ETag is refused (412), as a store that honours the condition
    does; the server itself ignores it. With --record, every upload and
    every answered download is kept in DIR in the order the server handled them, as NNNNNN.PUT.NAME or
    NNNNNN.GET.NAME (NAME the key's last part) holding the object's bytes.
"""

import http.client
import http.server
import os
import re
import socket
import sys
import threading


class RangeServer(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    root, cut, drop = "", (), ()

    def log_message(self, *args):
        pass

    def do_HEAD(self):
        self.answer(send_body=False)

    def do_GET(self):
        self.answer(send_body=True)

    def answer(self, send_body):
        path = os.path.join(self.root, self.path.split("?")[0].lstrip("/"))
        if not os.path.isfile(path):
            self.send_response(404)
            self.send_header("Content-Length", "0")
            self.end_headers()
            return
        if send_body and path.endswith(self.drop):
            self.close_connection = True
            self.connection.shutdown(socket.SHUT_RDWR)
            return
        with open(path, "rb") as file:
            data = file.read()
        status, first, last = 200, 0, len(data) - 1
        wanted = re.match(r"bytes=(\d+)-(\d*)$", self.headers.get("Range", ""))
        if wanted:
            status, first = 206, int(wanted[1])
            last = min(int(wanted[2]) if wanted[2] else last, len(data) - 1)
        body = data[first:last + 1]
        self.send_response(status)
        self.send_header("Accept-Ranges", "bytes")
        self.send_header("Content-Length", str(len(body)))
        if status == 206:
            self.send_header("Content-Range", f"bytes {first}-{last}/{len(data)}")
        self.end_headers()
        if not send_body:
            return
        if path.endswith(self.cut):
            self.wfile.write(body[:len(body) // 2])
            self.wfile.flush()
            self.close_connection = True
            self.connection.shutdown(socket.SHUT_RDWR)
            return
        self.wfile.write(body)


class Proxy(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    upstream, before, after, honour_if_match, record = ("", 0), None, None, False, None
    turn = threading.Lock()
    recorded = 0

    def log_message(self, *args):
        pass

    def forward(self):
        length = int(self.headers.get("Content-Length") or 0)
        body = self.rfile.read(length) if length else None
        key = self.path.split("?")[0]
        upload = self.command == "PUT"
        with self.turn:
            if upload and self.before is not None and key.endswith(self.before[0]):
                self.upload(key, self.before[1])
            condition = self.headers.get("If-Match")
            if upload and self.honour_if_match and condition and condition != self.etag(key):
                status, reason = 412, "Precondition Failed"
                headers = [("Content-Type", "application/xml")]
                answer = (b'<?xml version="1.0" encoding="UTF-8"?><Error><Code>PreconditionFailed'
                          b'</Code><Message>At least one of the pre-conditions you specified did'
                          b' not hold</Message><Condition>If-Match</Condition></Error>')
            else:
                status, reason, headers, answer = self.pass_on(body)
            if upload and status == 200:
                self.keep("PUT", key, body or b"")
            elif self.command == "GET" and status in (200, 206) and "?" not in self.path:
                self.keep("GET", key, answer)
            if upload and self.after is not None and key.endswith(self.after[0]):
                self.upload(key, self.after[1])
        self.send_response_only(status, reason)
        for name, value in headers:
            if name.lower() not in ("connection", "transfer-encoding", "content-length"):
                self.send_header(name, value)
        if self.command != "HEAD":
            self.send_header("Content-Length", str(len(answer)))
        else:
            self.send_header("Content-Length", dict(headers).get("Content-Length", "0"))
        self.end_headers()
        if self.command != "HEAD":
            self.wfile.write(answer)

    def pass_on(self, body):
        connection = http.client.HTTPConnection(*self.upstream, timeout=10)
        # The Host header goes through as the client signed it.
        connection.putrequest(self.command, self.path, skip_host=True, skip_accept_encoding=True)
        for name, value in self.headers.items():
            if name.lower() not in ("expect", "connection"):
                connection.putheader(name, value)
        connection.endheaders(body)
        response = connection.getresponse()
        answer = response.read()
        connection.close()
        return response.status, response.reason, response.getheaders(), answer

    def keep(self, kind, key, data):
        if self.record is None:
            return
        Proxy.recorded += 1
        name = f"{Proxy.recorded:06d}.{kind}.{key.rsplit('/', 1)[-1]}"
        with open(os.path.join(self.record, name), "wb") as file:
            file.write(data)

    def gdal(self):
        from osgeo import gdal
        for name, value in (("AWS_S3_ENDPOINT", "%s:%d" % self.upstream), ("AWS_HTTPS", "NO"),
                            ("AWS_VIRTUAL_HOSTING", "FALSE"),
                            ("AWS_ACCESS_KEY_ID", os.environ.get("AWS_ACCESS_KEY_ID", "S3RVER")),
                            ("AWS_SECRET_ACCESS_KEY",
                             os.environ.get("AWS_SECRET_ACCESS_KEY", "S3RVER")),
                            ("AWS_REGION", "us-east-1"),
                            ("CPL_AWS_CREDENTIALS_FILE", "/nonexistent"),
                            ("AWS_CONFIG_FILE", "/nonexistent")):
            gdal.SetConfigOption(name, value)
        gdal.VSICurlClearCache()
        return gdal

    def upload(self, key, data):
        gdal = self.gdal()
        handle = gdal.VSIFOpenL("/vsis3" + key, "wb")
        gdal.VSIFWriteL(data, 1, len(data), handle)
        gdal.VSIFCloseL(handle)
        self.keep("PUT", key, data)

    def etag(self, key):
        return (self.gdal().GetFileMetadata("/vsis3" + key, "HEADERS") or {}).get("ETag")

    do_GET = do_HEAD = do_PUT = do_POST = do_DELETE = forward


def main(argv):
    if argv[:1] == ["serve"]:
        handler = RangeServer
        handler.root = argv[1]
        options = argv[2:]
        handler.cut = tuple(options[i + 1] for i, o in enumerate(options) if o == "--cut")
        handler.drop = tuple(options[i + 1] for i, o in enumerate(options) if o == "--drop")
    elif argv[:1] == ["proxy"] and len(argv) >= 2:
        handler = Proxy
        host, port = argv[1].rsplit(":", 1)
        handler.upstream = (host, int(port))
        options = argv[2:]
        for option in ("--replace-before-put", "--replace-after-put"):
            if option in options:
                at = options.index(option)
                with open(options[at + 2], "rb") as file:
                    replacement = (options[at + 1], file.read())
                if option == "--replace-before-put":
                    handler.before = replacement
                else:
                    handler.after = replacement
        handler.honour_if_match = "--honour-if-match" in options
        if "--record" in options:
            handler.record = options[options.index("--record") + 1]
    else:
        sys.exit(__doc__)
    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), handler)
    server.daemon_threads = True
    print(f"listening on 127.0.0.1:{server.server_address[1]}", flush=True)
    server.serve_forever()


if __name__ == "__main__":
    main(sys.argv[1:])
