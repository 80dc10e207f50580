#!/usr/bin/python3
"""A loopback stand-in of the model hub for the download tests.

  fake_hub.py ROOT PORT_FILE LOG_FILE MODE

Serves ROOT/{owner}/{name}/{file} at /{owner}/{name}/resolve/{revision}/{file} for any
revision, with the hub's headers: X-Repo-Commit always; for .onnx files a redirect to
/blobs/... whose first response carries X-Linked-Etag (the sha256) and X-Linked-Size;
other files answer directly with a git-style ETag. Writes the port it listens on to
PORT_FILE and one line per request ("METHOD PATH STATUS") to LOG_FILE.

MODE: normal; truncated (the .onnx body stops half-way); corrupt (one byte of the .onnx
body changed); missing (404 for everything); flaky (the first request of each path
answers 503); stalled (the .onnx body stops half-way and the connection stays open).
"""
import hashlib
import http.server
import os
import sys
import time

COMMIT = "0123456789abcdef0123456789abcdef01234567"


def main(root, port_file, log_file, mode):
    seen = set()

    class Hub(http.server.BaseHTTPRequestHandler):
        protocol_version = "HTTP/1.1"

        def log_message(self, *args):
            pass

        def log(self, status):
            with open(log_file, "a") as log:
                log.write(f"{self.command} {self.path} {status}\n")

        def answer(self, status, headers=(), body=b"", length=None):
            self.log(status)
            self.send_response(status)
            for name, value in headers:
                self.send_header(name, value)
            self.send_header("Content-Length", str(len(body) if length is None else length))
            self.end_headers()
            self.wfile.write(body)
            if length is not None and length != len(body):
                self.close_connection = True

        def do_GET(self):
            if mode == "missing":
                return self.answer(404, body=b"Entry not found")
            if mode == "flaky" and self.path not in seen:
                seen.add(self.path)
                return self.answer(503, body=b"busy")
            if self.path.startswith("/blobs/"):
                return self.blob(self.path[len("/blobs/"):])
            parts = self.path.lstrip("/").split("/", 4)
            if len(parts) < 5 or parts[2] != "resolve":
                return self.answer(404, body=b"Repository not found")
            repo, file = parts[0] + "/" + parts[1], parts[4]
            path = os.path.join(root, repo, file)
            if not os.path.isfile(path):
                return self.answer(404, [("X-Repo-Commit", COMMIT)], b"Entry not found")
            data = open(path, "rb").read()
            if file.endswith(".onnx"):
                return self.answer(302, [
                    ("X-Repo-Commit", COMMIT),
                    ("X-Linked-Etag", '"%s"' % hashlib.sha256(data).hexdigest()),
                    ("X-Linked-Size", str(len(data))),
                    ("ETag", '"%s"' % hashlib.sha1(data).hexdigest()),
                    ("Location", f"/blobs/{repo}/{file}"),
                ])
            return self.answer(200, [("X-Repo-Commit", COMMIT),
                                     ("ETag", '"%s"' % hashlib.sha1(data).hexdigest())], data)

        def blob(self, name):
            data = open(os.path.join(root, name), "rb").read()
            if mode == "truncated":
                return self.answer(200, body=data[: len(data) // 2], length=len(data))
            if mode == "stalled":
                self.log(200)
                self.send_response(200)
                self.send_header("Content-Length", str(len(data)))
                self.end_headers()
                self.wfile.write(data[: len(data) // 2])
                self.wfile.flush()
                time.sleep(30)
                return
            if mode == "corrupt":
                data = data[:-1] + bytes([data[-1] ^ 0xFF])
            return self.answer(200, [("ETag", '"blob"')], data)

    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Hub)
    with open(port_file + ".part", "w") as f:
        f.write(str(server.server_address[1]))
    os.replace(port_file + ".part", port_file)
    server.serve_forever()


if __name__ == "__main__":
    if len(sys.argv) != 5:
        sys.stderr.write(__doc__)
        sys.exit(2)
    main(*sys.argv[1:])
