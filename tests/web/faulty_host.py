"""A static host that misbehaves on request, for the walks: web/serve.py's
answers (HTTP/1.1 as RFC 9110 and 9111 describe them: 200 with a
Content-Length and an ETag, 304 to a matching If-None-Match), except for the
files it is told to break, the way real hosts and networks break them:

- "cut": status 200 with only the first half of the bytes and a matching
  Content-Length, as a host mid-way through an upload sends a file;
- "fallback": the host's index.html with status 200 in place of the file, as
  hosts that answer every missing address with their page do;
- "drop": 404;
- ("from", FOLDER): the file of the same name in another folder (another
  build's), as a deploy seen half-way gives it.

It also serves the folder under each of its mounts ("/a/", "/b/"), as two
installs on one site, and notes every answer it gives.
"""

import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__)))), "web"))
import serve  # noqa: E402


class FaultyHost(serve.Handler):
    def translate_path(self, path):
        for mount in self.server.mounts:
            if path.startswith(mount):
                path = path[len(mount) - 1:]
                break
        return super().translate_path(path)

    def fault(self):
        return self.server.faults.get(os.path.basename(self.file_path()))

    def send_response(self, code, message=None):
        self.answered = code
        super().send_response(code, message)

    def body(self, path):
        fault = self.fault()
        if fault == "cut":
            data = super().body(path)
            return data[:len(data) // 2]
        if fault == "fallback":
            return super().body(os.path.join(self.directory, "index.html"))
        if isinstance(fault, tuple) and fault[0] == "from":
            return super().body(os.path.join(fault[1], os.path.basename(path)))
        return super().body(path)

    def guess_type(self, path):
        return "text/html; charset=utf-8" if self.fault() == "fallback" else super().guess_type(path)

    def send_head(self):
        name = os.path.basename(self.file_path())
        if self.fault() == "drop":
            self.send_error(404)
            self.server.answers.append((self.path, name, 404, 0))
            return None
        self.answered = None
        head = super().send_head()
        size = len(head.getvalue()) if hasattr(head, "getvalue") else 0
        self.server.answers.append((self.path, name, self.answered, size))
        return head


def start(folder, mounts=()):
    """The host serving the folder (and under each mount); server.faults maps
    a file's name to its fault, server.answers lists (address, file name,
    status, bytes sent) of every answer."""
    server = serve.start(folder, handler_class=FaultyHost)
    server.faults = {}
    server.answers = []
    server.mounts = tuple(mounts)
    return server
