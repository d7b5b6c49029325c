#!/usr/bin/env python3
"""Serves the page's folder on 127.0.0.1 only: its files as they are, or
gzip-compressed when the browser says it takes gzip (Accept-Encoding).
Requests must name this server as their Host (127.0.0.1 or localhost, with
its port): a page elsewhere cannot reach it through a name that points here.
At most MAX_CONNECTIONS connections are served at a time; an idle one is
closed after IDLE_SECONDS.
Usage: scripts/web_serve.py FOLDER [PORT]   (PORT 0: any free port)
Prints the address it serves on as its first line."""

import gzip
import http.server
import mimetypes
import os
import sys
import threading

LOOPBACK = '127.0.0.1'
MAX_CONNECTIONS = 16
IDLE_SECONDS = 10
TYPES = {'.html': 'text/html; charset=utf-8', '.js': 'text/javascript; charset=utf-8',
         '.css': 'text/css; charset=utf-8', '.wasm': 'application/wasm',
         '.png': 'image/png'}


def takes_gzip(accept_encoding):
    """Whether an Accept-Encoding header allows gzip (q=0 refuses it)."""
    for part in (accept_encoding or '').split(','):
        fields = [field.strip() for field in part.split(';')]
        if fields[0].lower() not in ('gzip', '*'):
            continue
        quality = 1.0
        for field in fields[1:]:
            if field.lower().startswith('q='):
                try:
                    quality = float(field[2:])
                except ValueError:
                    quality = 0.0
        return quality > 0
    return False


def host_allowed(host, port):
    """Whether a Host header names this server."""
    names = ('127.0.0.1', 'localhost')
    return host in names or host in ['%s:%d' % (name, port) for name in names]


class PageHandler(http.server.BaseHTTPRequestHandler):
    folder = '.'
    compressed = {}  # (path, size, mtime) -> gzip bytes
    lock = threading.Lock()
    timeout = IDLE_SECONDS

    def log_message(self, *args):
        pass

    def file_for(self, path):
        """The file under the folder a request path names; None when none."""
        path = path.split('?', 1)[0].split('#', 1)[0]
        if path.endswith('/'):
            path += 'index.html'
        parts = [part for part in path.split('/') if part]
        if any(part in ('.', '..') or '\\' in part for part in parts):
            return None
        full = os.path.join(self.folder, *parts)
        return full if os.path.isfile(full) else None

    def gzipped(self, full, body):
        st = os.stat(full)
        key = (full, st.st_size, st.st_mtime_ns)
        with self.lock:
            if key not in self.compressed:
                self.compressed[key] = gzip.compress(body, compresslevel=9, mtime=0)
            return self.compressed[key]

    def answer(self, with_body):
        if not host_allowed(self.headers.get('Host', ''), self.server.server_address[1]):
            self.send_error(421, 'Misdirected Request')
            return
        full = self.file_for(self.path)
        if full is None:
            self.send_error(404)
            return
        with open(full, 'rb') as source:
            body = source.read()
        kind = TYPES.get(os.path.splitext(full)[1]) or (
            mimetypes.guess_type(full)[0] or 'application/octet-stream')
        compress = takes_gzip(self.headers.get('Accept-Encoding'))
        if compress:
            body = self.gzipped(full, body)
        self.send_response(200)
        self.send_header('Content-Type', kind)
        self.send_header('Content-Length', str(len(body)))
        self.send_header('Vary', 'Accept-Encoding')
        self.send_header('Cache-Control', 'no-cache')
        if compress:
            self.send_header('Content-Encoding', 'gzip')
        self.end_headers()
        if with_body:
            self.wfile.write(body)

    def do_GET(self):
        self.answer(True)

    def do_HEAD(self):
        self.answer(False)


class PageServer(http.server.ThreadingHTTPServer):
    """A thread per connection, up to MAX_CONNECTIONS: a connection beyond
    them is closed at once."""
    daemon_threads = True

    def __init__(self, *args):
        super().__init__(*args)
        self.slots = threading.BoundedSemaphore(MAX_CONNECTIONS)

    def process_request(self, request, client_address):
        if not self.slots.acquire(blocking=False):
            self.shutdown_request(request)
            return
        super().process_request(request, client_address)

    def process_request_thread(self, request, client_address):
        try:
            super().process_request_thread(request, client_address)
        finally:
            self.slots.release()


def main():
    if len(sys.argv) < 2:
        print(__doc__)
        return 2
    PageHandler.folder = os.path.abspath(sys.argv[1])
    port = int(sys.argv[2]) if len(sys.argv) > 2 else 8080
    server = PageServer((LOOPBACK, port), PageHandler)
    print('http://%s:%d/' % (LOOPBACK, server.server_address[1]), flush=True)
    try:
        server.serve_forever()
    except KeyboardInterrupt:
        pass
    return 0


if __name__ == '__main__':
    sys.exit(main())
