#!/usr/bin/env python3
"""Page benchmark, run by hand: load to first screen and idle cost of the page
in headless Chromium.

Loads the page from a static server on 127.0.0.1 a number of times (a fresh
browser profile, so the first load is cold) and reports the time from the
start of navigation to the first screen the program drew. Then lets the page
wait at the item prompt, whose live clock ticks, and reports the main
thread's busy time (the browser's TaskDuration and ScriptDuration) per second.

Usage: bench/web_load.py PAGE_FOLDER [LOADS] [IDLE_SECONDS]
(PAGE_FOLDER: the build's web/ folder, e.g. build-web/web after scripts/web.)
"""

import os
import statistics
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', 'tests', 'web'))
import browser as web  # noqa: E402


def metrics(browser):
    return {m['name']: m['value'] for m in browser.call('Performance.getMetrics')['metrics']}


def main():
    if len(sys.argv) < 2:
        print(__doc__)
        return 2
    folder = sys.argv[1]
    loads = int(sys.argv[2]) if len(sys.argv) > 2 else 10
    idle_seconds = float(sys.argv[3]) if len(sys.argv) > 3 else 10.0
    chromium = web.find_chromium()
    if not chromium:
        print('no Chromium found (install chromium, or set ATSETUP_CHROMIUM)')
        return 1
    server = web.StaticServer(folder)
    browser = web.Browser(chromium)
    try:
        browser.open_page()
        times = []
        for _ in range(loads):
            # about:blank between loads, so each is a whole new page.
            browser.navigate('about:blank')
            browser.wait_for("document.readyState === 'complete' && location.href === 'about:blank'")
            browser.navigate(server.url('index.html'))
            times.append(browser.wait_for('window.atsetupFirstScreenMillis', poll=0.005))
        print('page load to first screen: first (cold) %.0f ms; median of %d %.0f ms; '
              'slowest %.0f ms (target < 1000 ms: %s)' % (
                  times[0], len(times), statistics.median(times), max(times),
                  'met' if max(times) < 1000 else 'NOT met'))

        for event in web.key_events('{Esc}'):
            browser.call('Input.dispatchKeyEvent', event)
        browser.wait_for("document.getElementById('screen').textContent.includes('SELECT AN ITEM')")
        browser.call('Performance.enable')
        before = metrics(browser)
        started = time.monotonic()
        time.sleep(idle_seconds)
        after = metrics(browser)
        elapsed = time.monotonic() - started
        task = (after['TaskDuration'] - before['TaskDuration']) / elapsed * 100
        script = (after['ScriptDuration'] - before['ScriptDuration']) / elapsed * 100
        print('idle at the item prompt for %.1f s: main thread busy %.3f %% of one core, '
              'script %.3f %%; heap %.1f MiB' % (elapsed, task, script,
                                                 after['JSHeapUsedSize'] / 2**20))
    finally:
        browser.close()
        server.close()
    return 0


if __name__ == '__main__':
    sys.exit(main())
