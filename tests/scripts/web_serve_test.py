#!/usr/bin/env python3
"""The page's server: it answers only requests for its own host, and idle
connections beyond its bound take no thread each."""

import os
import socket
import subprocess
import sys
import tempfile
import time
import unittest
import urllib.request

ROOT = sys.argv.pop(1) if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), '..', '..')


class WebServeTest(unittest.TestCase):
    def setUp(self):
        self.folder = tempfile.TemporaryDirectory()
        with open(os.path.join(self.folder.name, 'index.html'), 'w') as page:
            page.write('<p>page</p>')
        self.server = subprocess.Popen(
            [sys.executable, os.path.join(ROOT, 'scripts', 'web_serve.py'), self.folder.name, '0'],
            stdout=subprocess.PIPE, text=True)
        self.url = self.server.stdout.readline().strip()
        self.port = int(self.url.rsplit(':', 1)[1].strip('/'))

    def tearDown(self):
        self.server.terminate()
        self.server.wait()
        self.server.stdout.close()
        self.folder.cleanup()

    def status(self, host):
        request = urllib.request.Request(self.url, headers={'Host': host})
        try:
            with urllib.request.urlopen(request, timeout=5) as answer:
                return answer.status
        except urllib.error.HTTPError as error:
            return error.code

    def threads(self):
        with open('/proc/%d/status' % self.server.pid) as status:
            for line in status:
                if line.startswith('Threads:'):
                    return int(line.split()[1])
        return 0

    def test_only_its_own_host(self):
        for host, expected in [('127.0.0.1:%d' % self.port, 200), ('localhost:%d' % self.port, 200),
                               ('evil.example', 421), ('127.0.0.1.evil.example:%d' % self.port, 421),
                               ('', 421)]:
            with self.subTest(host=host):
                self.assertEqual(self.status(host), expected)

    def test_idle_connections_are_bounded(self):
        idle = [socket.create_connection(('127.0.0.1', self.port)) for _ in range(200)]
        try:
            time.sleep(1)
            self.assertLessEqual(self.threads(), 16 + 2)
        finally:
            for connection in idle:
                connection.close()


if __name__ == '__main__':
    unittest.main()
