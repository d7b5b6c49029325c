#!/usr/bin/env python3
"""The page in a real browser: headless Chromium loads it from a static
server on 127.0.0.1, types the README's key script, and the screen text and
the downloaded image must be what the host program shows and saves for the
same keys on the same board with a fresh image and a fixed clock. Keeps
screenshots in the artefacts folder. Exits 77 (skipped) with a message when
the page was not built or no Chromium is found."""

import argparse
import os
import re
import shutil
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import browser as web  # noqa: E402

SKIPPED = 77
KEYS = '{Esc}F4{Enter}E2{Enter}D8{Enter}{Enter}{Enter}'
CLOCK = '2026-03-14T15:09:26'
FIRST_SCREEN = 'window.atsetupFirstScreenMillis'
SCREEN_TEXT = "document.getElementById('screen').textContent"
CURSOR = ("(c => c.hidden ? null : [Number(c.dataset.row), Number(c.dataset.column)])"
          "(document.getElementById('cursor'))")

failures = []


def check(condition, what):
    if not condition:
        failures.append(what)
        print('FAIL: ' + what)
    return condition


def host_run(atsetup, cmos, keys, *extra):
    """The host's batch run: (screen rows, the lines after them, stderr, status)."""
    run = subprocess.run([atsetup, '--cmos', cmos, '--keys', keys, '--clock', CLOCK] + list(extra),
                         capture_output=True, text=True, timeout=60)
    lines = run.stdout.split('\n')
    return lines[:25], lines[25:], run.stderr.strip(), run.returncode


def page_rows(browser):
    text = browser.evaluate(SCREEN_TEXT)
    return [row.rstrip(' ') for row in text.split('\n')]


def shown_seconds(browser):
    """The live clock's time of day on the menu, in seconds; None if not shown."""
    for row in page_rows(browser):
        match = re.search(r'CURRENT TIME IS (\d\d):(\d\d):(\d\d)', row)
        if match:
            hours, minutes, seconds = (int(part) for part in match.groups())
            return hours * 3600 + minutes * 60 + seconds
    return None


def show_difference(name, got, expected):
    for r, (g, e) in enumerate(zip(got, expected)):
        if g != e:
            print('  %s row %d: page %r, host %r' % (name, r, g, e))
    if len(got) != len(expected):
        print('  %s: %d rows on the page, %d from the host' % (name, len(got), len(expected)))


def type_keys(browser, script):
    for event in web.key_events(script):
        browser.call('Input.dispatchKeyEvent', event)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument('--page', required=True, help='the folder atsetup_web made')
    parser.add_argument('--atsetup', required=True, help='the host program')
    parser.add_argument('--artefacts', required=True, help='where screenshots go')
    args = parser.parse_args()

    if not os.path.isfile(os.path.join(args.page, 'atsetup.wasm')):
        print('skipped: the page is not built (emscripten missing?): ' + args.page)
        return SKIPPED
    chromium = web.find_chromium()
    if not chromium:
        print('skipped: no Chromium found (install chromium, or set ATSETUP_CHROMIUM)')
        return SKIPPED

    args.artefacts = os.path.abspath(args.artefacts)
    os.makedirs(args.artefacts, exist_ok=True)
    work = tempfile.mkdtemp(prefix='atsetup-web-', dir=args.artefacts)
    downloads = os.path.join(work, 'downloads')
    os.makedirs(downloads)

    # What the host shows and saves.
    host_image = os.path.join(work, 'host.nvr')
    fresh_rows, _, _, _ = host_run(args.atsetup, os.path.join(work, 'missing.nvr'), '')
    host_rows, host_after, host_error, status = host_run(args.atsetup, host_image, KEYS)
    if not check(status == 0 and os.path.isfile(host_image),
                 'the host run ends with 0 and saves (%d: %s)' % (status, host_error)):
        return 1
    with open(host_image, 'rb') as saved:
        host_bytes = saved.read()
    kept_rows, _, _, _ = host_run(args.atsetup, host_image, '', '--dry-run')

    server = web.StaticServer(args.page)
    browser = web.Browser(chromium)
    try:
        browser.call('Browser.setDownloadBehavior', {'behavior': 'allow', 'downloadPath': downloads,
                                                     'eventsEnabled': True}, session=False)
        browser.open_page()
        url = server.url('index.html?clock=' + CLOCK)
        browser.navigate(url)
        load_millis = browser.wait_for(FIRST_SCREEN)
        print('page load to first screen: %.0f ms' % load_millis)

        rows = page_rows(browser)
        check(rows == fresh_rows, 'the first screen of a fresh image is the host\'s')
        show_difference('first screen', rows, fresh_rows)

        type_keys(browser, KEYS[:5])  # {Esc}: on to the menu
        browser.wait_for(SCREEN_TEXT + ".includes('SELECT AN ITEM')")
        check(browser.evaluate(CURSOR) is None, 'the cursor is hidden at the menu, as the '
              'program hides it')
        browser.screenshot(os.path.join(args.artefacts, 'web-menu.png'))

        type_keys(browser, KEYS[5])  # F: the diskette prompt
        browser.wait_for(SCREEN_TEXT + ".includes('DISK TYPE =')")
        prompt_row = next(r for r, row in enumerate(page_rows(browser))
                          if row.startswith(' DISK TYPE ='))
        cursor = browser.evaluate(CURSOR)
        check(cursor == [prompt_row, len(' DISK TYPE = ')],
              'the cursor waits after the diskette prompt (%r, prompt on row %d)' %
              (cursor, prompt_row))

        type_keys(browser, KEYS[6:])
        browser.wait_for("document.body.dataset.run === 'ended'")
        check(browser.evaluate('document.body.dataset.end') == 'restarted',
              'the key script ends in a restart')
        rows = page_rows(browser)
        check(rows == host_rows, 'the screen after the keys is the host\'s')
        show_difference('final screen', rows, host_rows)
        check(host_after[0].endswith('the machine restarts.'), 'the host restarts too')
        browser.screenshot(os.path.join(args.artefacts, 'web-restart.png'))

        check(browser.evaluate("!document.getElementById('download').hidden"),
              'the page offers the image for download')
        browser.evaluate("document.getElementById('download').click()")
        done = browser.wait_event('Browser.downloadProgress',
                                  lambda p: p.get('state') in ('completed', 'canceled'))
        check(done.get('state') == 'completed', 'the download completes')
        downloaded = os.path.join(downloads, 'cmos.bin')
        page_bytes = open(downloaded, 'rb').read() if os.path.isfile(downloaded) else b''
        check(page_bytes == host_bytes, 'the downloaded image is the host\'s, byte for byte '
              '(%d bytes from the page, %d from the host)' % (len(page_bytes), len(host_bytes)))
        if page_bytes and page_bytes != host_bytes:
            print('  differing bytes at ' + ', '.join(
                '%02Xh' % i for i in range(min(len(page_bytes), len(host_bytes)))
                if page_bytes[i] != host_bytes[i]))

        # The next visit starts from the image the browser kept.
        browser.navigate(url)
        browser.wait_for("document.readyState === 'complete' && " + FIRST_SCREEN)
        browser.wait_for(SCREEN_TEXT + ".includes('SELECT AN ITEM')")
        rows = page_rows(browser)
        check(rows == kept_rows, 'the next visit shows the kept image as the host shows its file')
        show_difference('next visit', rows, kept_rows)

        # Images the host refuses, the page refuses with the same words.
        document = browser.call('DOM.getDocument')
        node = browser.call('DOM.querySelector', {'nodeId': document['root']['nodeId'],
                                                  'selector': '#open'})
        for size in (100, 64):
            bad = os.path.join(work, 'size%d.nvr' % size)
            with open(bad, 'wb') as out:
                out.write(bytes(size))
            _, _, refusal, status = host_run(args.atsetup, bad, '')
            expected = refusal.replace('atsetup: ' + work + '/', '').replace(
                'use --chipset none', 'choose a board without the chipset')
            browser.call('DOM.setFileInputFiles', {'files': [bad], 'nodeId': node['nodeId']})
            message = browser.wait_for(
                "(m => !m.hidden && m.textContent.startsWith('size%d.nvr') && m.textContent)"
                "(document.getElementById('message'))" % size)
            check(status == 2 and message == expected,
                  'a %d-byte image is refused as the host refuses it: %r, host %r' %
                  (size, message, expected))
            check(browser.evaluate("document.body.dataset.run") == 'running',
                  'the running board goes on after a refused image')

        # Without a fixed start time the live clock follows the browser's.
        browser.navigate(server.url('index.html'))
        browser.wait_for("document.readyState === 'complete' && " + FIRST_SCREEN)
        browser.wait_for(SCREEN_TEXT + ".includes('SELECT AN ITEM')")
        first = shown_seconds(browser)
        time.sleep(2.5)
        later = shown_seconds(browser)
        check(first is not None and later is not None and 2 <= (later - first) % 86400 <= 3,
              'the live clock moves with the browser\'s time (%r, then %r 2.5 s later)' %
              (first, later))

        # More keys the terminal maps: the page's screen is the host's for them.
        for script in ('{Esc}H{PgDn}{PgUp}{PgDn}', '{Esc}A07-2{Bksp}{Bksp}1', '{Esc}{Alt-Z}{F5}'):
            copy = os.path.join(work, 'copy.nvr')
            shutil.copyfile(host_image, copy)
            expected, _, _, status = host_run(args.atsetup, copy, script, '--dry-run')
            browser.navigate(url)
            browser.wait_for("document.readyState === 'complete' && " + FIRST_SCREEN)
            browser.wait_for('window.atsetupWaitingForKey()')
            type_keys(browser, script)
            browser.wait_for('window.atsetupWaitingForKey() || document.body.dataset.run === "ended"')
            rows = page_rows(browser)
            check(rows == expected, 'the screen after %s is the host\'s' % script)
            running = browser.evaluate('document.body.dataset.run') == 'running'
            check(running == (status == 3), 'the program goes on after %s as on the host '
                  '(host status %d)' % (script, status))
            show_difference(script, rows, expected)

        browser.navigate(server.url('index.html?clock=2026-02-30T10:00:00'))
        message = browser.wait_for("document.body.dataset.run === 'ended' && "
                                   "document.getElementById('message').textContent")
        check(message == "clock= in the address takes a date and time as YYYY-MM-DDTHH:MM:SS, "
              "not '2026-02-30T10:00:00'", 'a start time that is no date is refused: %r' % message)
    except web.BrowserError as error:
        check(False, str(error))
    finally:
        browser.close()
        server.close()

    if failures:
        print('%d check(s) failed; artefacts in %s' % (len(failures), args.artefacts))
        return 1
    shutil.rmtree(work, ignore_errors=True)
    print('the page shows and saves what the host does; screenshots in ' + args.artefacts)
    return 0


if __name__ == '__main__':
    sys.exit(main())
