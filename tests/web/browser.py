"""A headless Chromium driven over the DevTools protocol on a pipe, and a
static file server on 127.0.0.1: what the page's tests and benchmarks need,
from the Python standard library alone."""

import functools
import http.server
import json
import os
import queue
import shutil
import subprocess
import tempfile
import threading
import time


def find_chromium():
    """The browser named by ATSETUP_CHROMIUM, else the first Chromium on PATH."""
    named = os.environ.get('ATSETUP_CHROMIUM')
    if named:
        return shutil.which(named)
    for name in ('chromium', 'chromium-browser', 'google-chrome'):
        found = shutil.which(name)
        if found:
            return found
    return None


class _QuietHandler(http.server.SimpleHTTPRequestHandler):
    def log_message(self, *args):
        pass


class StaticServer:
    """Serves a folder on 127.0.0.1 at a free port, in a thread."""

    def __init__(self, folder):
        handler = functools.partial(_QuietHandler, directory=folder)
        self._server = http.server.ThreadingHTTPServer(('127.0.0.1', 0), handler)
        self.port = self._server.server_address[1]
        self._thread = threading.Thread(target=self._server.serve_forever, daemon=True)
        self._thread.start()

    def url(self, path):
        return 'http://127.0.0.1:%d/%s' % (self.port, path)

    def close(self):
        self._server.shutdown()
        self._server.server_close()


class BrowserError(Exception):
    pass


class Browser:
    """One headless Chromium with a fresh profile; commands go over fds 3/4."""

    def __init__(self, executable, width=1100, height=760):
        self._profile = tempfile.mkdtemp(prefix='atsetup-chromium-')
        flags = ['--headless', '--disable-gpu', '--disable-quic', '--no-first-run',
                 '--disable-background-networking', '--disable-component-update',
                 '--disable-sync', '--disable-dev-shm-usage', '--user-data-dir=' + self._profile,
                 '--remote-debugging-pipe', '--window-size=%d,%d' % (width, height)]
        if os.getuid() == 0:
            flags.append('--no-sandbox')
        to_browser_read, self._to_browser = os.pipe()
        self._from_browser, from_browser_write = os.pipe()

        def wire_pipe():
            os.dup2(to_browser_read, 3)
            os.dup2(from_browser_write, 4)

        self._process = subprocess.Popen([executable] + flags + ['about:blank'],
                                         preexec_fn=wire_pipe, close_fds=False,
                                         stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                         stderr=subprocess.DEVNULL)
        os.close(to_browser_read)
        os.close(from_browser_write)
        self._next_id = 0
        self._messages = queue.Queue()
        self.events = []
        self._reader = threading.Thread(target=self._read, daemon=True)
        self._reader.start()
        self.session = None

    def _read(self):
        pending = b''
        while True:
            chunk = os.read(self._from_browser, 65536)
            if not chunk:
                self._messages.put(None)
                return
            pending += chunk
            while b'\0' in pending:
                message, pending = pending.split(b'\0', 1)
                self._messages.put(json.loads(message))

    def _take(self, timeout):
        try:
            message = self._messages.get(timeout=timeout)
        except queue.Empty:
            return None
        if message is None:
            raise BrowserError('the browser went away')
        return message

    def call(self, method, params=None, session=True, timeout=30):
        """Sends a command (to the page's session unless session is False)
        and returns its result."""
        self._next_id += 1
        command = {'id': self._next_id, 'method': method, 'params': params or {}}
        if session and self.session:
            command['sessionId'] = self.session
        os.write(self._to_browser, json.dumps(command).encode() + b'\0')
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            message = self._take(deadline - time.monotonic())
            if message is None:
                break
            if message.get('id') == self._next_id:
                if 'error' in message:
                    raise BrowserError('%s: %s' % (method, message['error']))
                return message.get('result', {})
            if 'method' in message:
                self.events.append(message)
        raise BrowserError('%s: no answer in %d s' % (method, timeout))

    def wait_event(self, method, predicate=lambda params: True, timeout=30):
        """The params of the first event named method that predicate accepts."""
        deadline = time.monotonic() + timeout
        while True:
            for i, event in enumerate(self.events):
                if event['method'] == method and predicate(event.get('params', {})):
                    del self.events[i]
                    return event.get('params', {})
            remaining = deadline - time.monotonic()
            if remaining <= 0:
                raise BrowserError('no %s event in %d s' % (method, timeout))
            message = self._take(min(remaining, 0.5))
            if message is not None and 'method' in message:
                self.events.append(message)

    def open_page(self):
        target = self.call('Target.createTarget', {'url': 'about:blank'}, session=False)
        attached = self.call('Target.attachToTarget',
                             {'targetId': target['targetId'], 'flatten': True}, session=False)
        self.session = attached['sessionId']
        self.call('Page.enable')
        self.call('Runtime.enable')

    def navigate(self, url):
        self.call('Page.navigate', {'url': url})

    def evaluate(self, expression):
        result = self.call('Runtime.evaluate', {'expression': expression, 'returnByValue': True,
                                                'awaitPromise': True})
        if 'exceptionDetails' in result:
            raise BrowserError('%s: %s' % (expression, result['exceptionDetails']))
        return result['result'].get('value')

    def wait_for(self, expression, timeout=20, poll=0.02):
        """Polls expression until it is truthy; returns its value."""
        deadline = time.monotonic() + timeout
        while True:
            value = self.evaluate(expression)
            if value:
                return value
            if time.monotonic() > deadline:
                raise BrowserError('still false after %d s: %s' % (timeout, expression))
            time.sleep(poll)

    def screenshot(self, path):
        import base64
        shot = self.call('Page.captureScreenshot', {'format': 'png'})
        with open(path, 'wb') as out:
            out.write(base64.b64decode(shot['data']))

    def close(self):
        try:
            self.call('Browser.close', session=False, timeout=5)
        except BrowserError:
            pass
        try:
            self._process.wait(timeout=10)
        except subprocess.TimeoutExpired:
            self._process.kill()
            self._process.wait()
        os.close(self._to_browser)
        shutil.rmtree(self._profile, ignore_errors=True)


# Keys as a keyboard sends them, for the --keys names the tests type.
_NAMED_KEYS = {
    'Enter': ('Enter', 'Enter', 13, '\r'), 'Esc': ('Escape', 'Escape', 27, ''),
    'Bksp': ('Backspace', 'Backspace', 8, ''), 'Tab': ('Tab', 'Tab', 9, ''),
    'PgUp': ('PageUp', 'PageUp', 33, ''), 'PgDn': ('PageDown', 'PageDown', 34, ''),
    'End': ('End', 'End', 35, ''), 'Home': ('Home', 'Home', 36, ''),
    'Left': ('ArrowLeft', 'ArrowLeft', 37, ''), 'Up': ('ArrowUp', 'ArrowUp', 38, ''),
    'Right': ('ArrowRight', 'ArrowRight', 39, ''), 'Down': ('ArrowDown', 'ArrowDown', 40, ''),
    'Ins': ('Insert', 'Insert', 45, ''), 'Del': ('Delete', 'Delete', 46, ''),
}
for _n in range(1, 13):
    _NAMED_KEYS['F%d' % _n] = ('F%d' % _n, 'F%d' % _n, 111 + _n, '')


def key_events(script):
    """The keyDown/keyUp pairs for a key script: characters and {Name}s."""
    events = []
    i = 0
    while i < len(script):
        modifiers = 0
        if script[i] == '{' and script.startswith('{{', i):
            name, i = '{', i + 2
        elif script[i] == '{':
            end = script.index('}', i)
            name, i = script[i + 1:end], end + 1
        else:
            name, i = script[i], i + 1
        if len(name) == 1:
            upper = name.upper()
            code = ('Key' + upper if name.isalpha() else
                    'Digit' + name if name.isdigit() else '')
            key, text, vk = name, name, ord(upper) if name.isalnum() else 0
        elif name.startswith('Alt-'):
            letter = name[4:].upper()
            key, code, vk, text, modifiers = letter.lower(), 'Key' + letter, ord(letter), '', 1
        else:
            key, code, vk, text = _NAMED_KEYS[name]
        down = {'type': 'keyDown' if text else 'rawKeyDown', 'key': key, 'code': code,
                'windowsVirtualKeyCode': vk, 'modifiers': modifiers}
        if text:
            down['text'] = text
        events.append(down)
        events.append({'type': 'keyUp', 'key': key, 'code': code, 'windowsVirtualKeyCode': vk,
                       'modifiers': modifiers})
    return events
