#!/usr/bin/env node
// The page in a real browser: headless Chromium (through puppeteer-core)
// loads it from the page's own server on 127.0.0.1 at several window sizes,
// with and without touch, types the README's key script on the keyboard or on
// the page's key row, and the screen text and the downloaded image must be
// what the host program shows and saves for the same keys on the same board
// with a fresh image and a fixed clock. Then, once: the next visit, refusals
// in the host's words, the live clock, two tabs on one image, the backup, a
// save that changes nothing, a bad kept image, a damaged kept image run again
// (its backup stays), an emulator configuration applied over the defaults
// written over it (its backup stays too), ?clock= against the kept image's own clock, the boards
// whose chipset ports float. Keeps screenshots in the artefacts folder. Exits
// 77 (skipped) with a message when the page was not built, or no Chromium or
// puppeteer-core is found.

import { spawnSync } from 'node:child_process';
import { copyFileSync, existsSync, mkdirSync, mkdtempSync, readdirSync, readFileSync, rmSync,
         writeFileSync } from 'node:fs';
import path from 'node:path';
import { parseArgs } from 'node:util';

import { SCREEN_TEXT, SKIPPED, findChromium, launchBrowser, loadPuppeteer, screenRows,
         servePage, typeKeys, visit, waitFor } from './driver.mjs';

const KEYS = '{Esc}F4{Enter}E2{Enter}D8{Enter}{Enter}{Enter}';
const CLOCK = '2026-03-14T15:09:26';
const DISKETTE_CHANGE = '{Esc}F4{Enter}{Enter}{Enter}';
const DISPLAY_CHANGE = '{Esc}E2{Enter}{Enter}{Enter}';
const MENU = SCREEN_TEXT + ".includes('SELECT AN ITEM')";
const ENDED = "document.body.dataset.run === 'ended'";
// A small emulator configuration that Open emulator configuration and --match take.
const BOCHSRC = 'megs: 8\nfloppya: 1_44=a.img\nfloppyb: 720k=b.img\n' +
  'ata0-master: type=disk, cylinders=615, heads=4, spt=17\nboot: disk\n';
const KEY_ROW = ['Esc', 'Enter', 'Bksp', 'PgUp', 'PgDn', 'F1', 'F2', 'F3', 'F4', 'F5', 'F6', 'F7',
                 'F8', 'F9', 'F10', 'Up', 'Down', 'Left', 'Right'];
// Window sizes the page must fit: every column in view, no row wrapped.
const VIEWS = [
  { width: 1000, height: 760, touch: false },
  { width: 600, height: 900, touch: true },
  { width: 375, height: 667, touch: true },
  { width: 320, height: 568, touch: true },
  { width: 1000, height: 420, touch: false },
];

const failures = [];
function check(condition, what) {
  if (!condition) {
    failures.push(what);
    console.log('FAIL: ' + what);
  }
  return condition;
}

function showDifference(name, got, expected) {
  for (let r = 0; r < Math.max(got.length, expected.length); ++r) {
    if (got[r] !== expected[r]) {
      console.log('  %s row %d: page %j, host %j', name, r, got[r], expected[r]);
    }
  }
}

function sameRows(name, got, expected, what) {
  const same = JSON.stringify(got) === JSON.stringify(expected);
  if (!check(same, what)) showDifference(name, got, expected);
}

const options = parseArgs({ options: {
  page: { type: 'string' }, atsetup: { type: 'string' }, artefacts: { type: 'string' },
} }).values;
const work = {};

// The host's batch run: {rows, after, error, status}.
function hostRun(cmos, keys, ...extra) {
  const run = spawnSync(options.atsetup,
                        ['--cmos', cmos, '--keys', keys, '--clock', CLOCK, ...extra],
                        { encoding: 'utf8', timeout: 60000 });
  const lines = run.stdout.split('\n');
  return { rows: lines.slice(0, 25), after: lines.slice(25), error: run.stderr.trim(),
           status: run.status };
}

// What --cpu and --chipset take, as the host's --help says.
function boardNamesOfHelp() {
  const help = spawnSync(options.atsetup, ['--help'], { encoding: 'utf8' }).stdout;
  const choices = (option) => help.match(new RegExp(option + ' (\\S+)'))[1].split('|');
  return { cpu: choices('--cpu'), chipset: choices('--chipset') };
}

function hostImage(name, ...scripts) {
  const file = path.join(work.folder, name);
  rmSync(file, { force: true });
  for (const [keys, ...extra] of scripts) hostRun(file, keys, ...extra);
  return readFileSync(file);
}

async function newContext(browser) {
  return browser.createBrowserContext();
}

async function newPage(context, view) {
  const page = await context.newPage();
  await page.setViewport({ width: view.width, height: view.height, hasTouch: view.touch,
                           isMobile: view.touch });
  page.on('pageerror', (error) => check(false, 'the page has no script errors: ' + error.message));
  return page;
}

// Clicks what selector names in page and gives the file it downloads.
async function download(browser, context, page, selector) {
  const folder = mkdtempSync(path.join(work.folder, 'download-'));
  const session = await browser.target().createCDPSession();
  await session.send('Browser.setDownloadBehavior', { behavior: 'allow', downloadPath: folder,
                                                      browserContextId: context.id });
  await page.click(selector);
  const deadline = Date.now() + 20000;
  while (Date.now() < deadline) {
    const names = readdirSync(folder);
    if (names.length === 1 && !names[0].endsWith('.crdownload')) {
      await session.detach();
      return { name: names[0], bytes: readFileSync(path.join(folder, names[0])) };
    }
    await new Promise((resolve) => setTimeout(resolve, 50));
  }
  await session.detach();
  return { name: '', bytes: Buffer.alloc(0) };
}

function differingBytes(a, b) {
  const at = [];
  for (let i = 0; i < Math.min(a.length, b.length); ++i) {
    if (a[i] !== b[i]) at.push(i.toString(16).toUpperCase().padStart(2, '0') + 'h');
  }
  return at.join(', ');
}

function sameBytes(got, expected, what) {
  const same = Buffer.compare(got, expected) === 0;
  if (!check(same, what + ' (' + got.length + ' bytes from the page, ' + expected.length +
             ' from the host)') && got.length) {
    console.log('  differing bytes at ' + differingBytes(got, expected));
  }
}

const CURSOR = `(c => c.hidden ? null : [Number(c.dataset.row), Number(c.dataset.column)])
  (document.getElementById('cursor'))`;

// The screen in view whole: no horizontal scroll bar, all 80 columns inside
// the window, each row on one line, the whole screen within the window's
// height, its text selectable.
async function checkFit(page, view, when) {
  const fit = await page.evaluate(() => {
    const screen = document.getElementById('screen');
    const box = document.getElementById('display').getBoundingClientRect();
    const lines = [];
    for (const node of screen.childNodes) {
      if (node.nodeValue === '\n' || node.nodeValue === '') continue;
      const range = document.createRange();
      range.selectNodeContents(node);
      lines.push(range.getClientRects().length);
    }
    const selection = window.getSelection();
    selection.selectAllChildren(screen);
    const selected = String(selection);
    selection.removeAllRanges();
    const probe = document.createElement('span');
    probe.textContent = 'X'.repeat(80);
    screen.appendChild(probe);
    const eighty = probe.getBoundingClientRect();
    probe.remove();
    return {
      scrollWidth: document.documentElement.scrollWidth,
      clientWidth: document.documentElement.clientWidth,
      left: box.left, right: box.right, top: box.top, bottom: box.bottom,
      eightyRight: eighty.right, screenRight: screen.getBoundingClientRect().right,
      wrapped: lines.filter((count) => count !== 1).length,
      selected: selected, text: screen.textContent,
      fontPx: parseFloat(getComputedStyle(screen).fontSize),
      innerWidth: window.innerWidth, innerHeight: window.innerHeight,
    };
  });
  const where = ' at ' + view.width + 'x' + view.height + ' ' + when;
  check(fit.scrollWidth <= fit.clientWidth, 'no horizontal scroll bar' + where + ' (' +
        fit.scrollWidth + ' px wide in ' + fit.clientWidth + ')');
  check(fit.left >= 0 && fit.right <= fit.innerWidth, 'the screen is inside the window' + where +
        ' (' + fit.left.toFixed(1) + ' to ' + fit.right.toFixed(1) + ')');
  check(fit.eightyRight <= fit.screenRight + 0.5, '80 columns fit on the screen' + where);
  check(fit.wrapped === 0, 'no row wraps' + where + ' (' + fit.wrapped + ' do)');
  check(fit.top >= 0 && fit.bottom <= fit.innerHeight, 'the screen is inside the window\'s ' +
        'height' + where + ' (' + fit.top.toFixed(1) + ' to ' + fit.bottom.toFixed(1) + ')');
  check(fit.selected.replace(/\s+$/, '') === fit.text.replace(/\s+$/, '') &&
        fit.selected.split('\n').length >= 20, 'the screen\'s text is text, selectable' + where);
  return fit;
}

// The cursor blinks with at most two changes a period and no animation the
// browser would run every frame.
async function checkBlink(page) {
  const blink = await page.evaluate(() => new Promise((resolve) => {
    const cursor = document.getElementById('cursor');
    let changes = 0;
    const watch = new MutationObserver(() => ++changes);
    watch.observe(cursor, { attributes: true });
    const started = performance.now();
    setTimeout(() => {
      watch.disconnect();
      resolve({ changes: changes, seconds: (performance.now() - started) / 1000,
                animations: document.getAnimations().length,
                animated: getComputedStyle(cursor).animationName });
    }, 3000);
  }));
  check(blink.changes >= 2 && blink.changes <= Math.ceil(blink.seconds / 1.07 * 2) + 1,
        'the cursor blinks by two changes a period (' + blink.changes + ' in ' +
        blink.seconds.toFixed(1) + ' s)');
  check(blink.animations === 0 && blink.animated === 'none', 'no animation runs while the ' +
        'program waits in an editor (' + blink.animations + ', ' + blink.animated + ')');
}

async function checkKeyRow(page, view) {
  const row = await page.evaluate(() => ({
    shown: !document.getElementById('keys').hidden,
    names: [...document.querySelectorAll('#keys button[data-key]')].map((b) => b.textContent),
    keys: [...document.querySelectorAll('#keys button[data-key]')].map((b) => b.dataset.key),
  }));
  check(row.shown === view.touch, 'the key row is shown ' + (view.touch ? 'on a touch screen'
        : 'only when asked for, without touch') + ' at ' + view.width + ' px');
  check(JSON.stringify(row.names) === JSON.stringify(KEY_ROW) &&
        row.keys.every((key, i) => key === '{' + KEY_ROW[i] + '}'),
        'the key row names its keys as --keys does: ' + row.names.join(' '));
  if (!view.touch) {
    await page.click('#key-row');
    check(await page.evaluate(() => !document.getElementById('keys').hidden),
          'the Keys button shows the key row without touch');
  }
}

// The README's key script at one window size: on the keyboard, or with touch
// on the key row and the input the device's keyboard types into.
async function keyScriptAt(browser, view, host) {
  const context = await newContext(browser);
  const page = await newPage(context, view);
  const size = view.width + 'x' + view.height;
  let compressed = null;
  page.on('response', (response) => {
    if (response.url().endsWith('/atsetup.wasm')) {
      compressed = response.headers()['content-encoding'] || '';
    }
  });
  const loadMillis = await visit(page, work.server.url('index.html?clock=' + CLOCK));
  console.log('page load to first screen at %s: %d ms', size, Math.round(loadMillis));
  check(compressed === 'gzip', 'the page\'s server sends the program compressed (' + compressed +
        ')');
  const firstText = await page.evaluate(() => window.atsetupFirstScreenText);
  sameRows('first screen', firstText.split('\n').map((row) => row.replace(/ +$/, '')),
           host.freshRows, 'the first-screen marker fires with the first screen in the page');
  sameRows('first screen', await screenRows(page), host.freshRows,
           'the first screen of a fresh image is the host\'s at ' + size);
  const first = await checkFit(page, view, 'on the first screen');
  await checkKeyRow(page, view);

  const touch = { touch: view.touch };
  await typeKeys(page, KEYS.slice(0, 5), touch);  // {Esc}: on to the menu
  await waitFor(page, MENU);
  check(await page.evaluate(CURSOR) === null, 'the cursor is hidden at the menu, as the program ' +
        'hides it');
  await page.screenshot({ path: path.join(options.artefacts, 'web-menu-' + size + '.png') });

  await typeKeys(page, KEYS[5], touch);  // F: the diskette prompt
  await waitFor(page, SCREEN_TEXT + ".includes('DISK TYPE =')");
  const rows = await screenRows(page);
  const promptRow = rows.findIndex((row) => row.startsWith(' DISK TYPE ='));
  const cursor = await page.evaluate(CURSOR);
  check(JSON.stringify(cursor) === JSON.stringify([promptRow, ' DISK TYPE = '.length]),
        'the cursor waits after the diskette prompt (' + cursor + ', prompt on row ' + promptRow +
        ')');
  const spoken = await page.evaluate(() => document.getElementById('spoken').textContent);
  check(spoken.split('\n').includes('DISK TYPE =') && !spoken.includes('CURRENT TIME'),
        'the live region reads out what the key brought, not the clock: ' + JSON.stringify(spoken));
  await checkFit(page, view, 'at the diskette prompt');
  if (!view.touch) await checkBlink(page);

  await typeKeys(page, KEYS.slice(6), touch);
  await waitFor(page, ENDED);
  check(await page.evaluate(() => document.body.dataset.end) === 'restarted',
        'the key script ends in a restart at ' + size);
  sameRows('final screen', await screenRows(page), host.rows,
           'the screen after the keys is the host\'s at ' + size);
  await page.screenshot({ path: path.join(options.artefacts, 'web-restart-' + size + '.png') });
  check(!(await page.evaluate(() => document.getElementById('download').hidden)),
        'the page offers the image for download');
  const ended = await checkFit(page, view, 'after the restart');
  check(Math.abs(ended.top - first.top) < 0.5, 'the screen stays where it was when the ' +
        'buttons of the end of the run appear at ' + size + ' (top ' + first.top.toFixed(1) +
        ' px, then ' + ended.top.toFixed(1) + ')');
  const saved = await download(browser, context, page, '#download');
  check(saved.name === 'cmos.bin', 'the download is named as a fresh image is (' + saved.name +
        ')');
  sameBytes(saved.bytes, host.bytes, 'the downloaded image is the host\'s, byte for byte, at ' +
            size);
  await context.close();
  return first.fontPx;
}

// The rest, at one size: the next visit, refusals, the clock, more keys.
async function visitsAndRefusals(browser, host) {
  const context = await newContext(browser);
  const page = await newPage(context, VIEWS[0]);
  const url = work.server.url('index.html?clock=' + CLOCK);
  await visit(page, url);
  await typeKeys(page, KEYS);
  await waitFor(page, ENDED);

  // The next visit starts from the image the browser kept.
  await visit(page, url);
  await waitFor(page, MENU);
  sameRows('next visit', await screenRows(page), host.keptRows,
           'the next visit shows the kept image as the host shows its file');

  // Images the host refuses, the page refuses with the same words. (Their
  // standard checksum fails: a valid 64-byte file is an emulator's, which
  // both open on the board whose chipset ports float.)
  const input = await page.$('#open');
  for (const size of [100, 64]) {
    const bad = path.join(work.folder, 'size' + size + '.nvr');
    writeFileSync(bad, Buffer.alloc(size, 1));
    const refused = hostRun(bad, '');
    const expected = refused.error.replace('atsetup: ' + work.folder + '/', '')
      .replace('use --chipset none', 'choose a board without the chipset');
    await input.uploadFile(bad);
    const message = await waitFor(page, `(m => !m.hidden &&
      m.textContent.startsWith('size${size}.nvr') && m.textContent)
      (document.getElementById('message'))`);
    check(refused.status === 2 && message === expected, 'a ' + size + '-byte image is refused as ' +
          'the host refuses it: ' + JSON.stringify(message) + ', host ' + JSON.stringify(expected));
    check(await page.evaluate(() => document.body.dataset.run) === 'running',
          'the running board goes on after a refused image');
  }

  // Without a fixed start time the live clock follows the browser's.
  await visit(page, work.server.url('index.html'));
  await waitFor(page, MENU);
  const first = shownSeconds(await screenRows(page));
  await new Promise((resolve) => setTimeout(resolve, 2500));
  const later = shownSeconds(await screenRows(page));
  check(first !== null && later !== null && (later - first + 86400) % 86400 >= 2 &&
        (later - first + 86400) % 86400 <= 3, 'the live clock moves with the browser\'s time (' +
        first + ', then ' + later + ' 2.5 s later)');

  // More keys the terminal maps: the page's screen is the host's for them.
  const scripts = ['{Esc}H{PgDn}{PgUp}{PgDn}', '{Esc}A07-2{Bksp}{Bksp}1', '{Esc}{Alt-Z}{F5}'];
  for (const script of scripts) {
    const copy = path.join(work.folder, 'copy.nvr');
    writeFileSync(copy, host.bytes);
    const expected = hostRun(copy, script, '--dry-run');
    await visit(page, url);
    await waitFor(page, 'window.atsetupWaitingForKey()');
    await typeKeys(page, script);
    await waitFor(page, 'window.atsetupWaitingForKey() || ' + ENDED);
    sameRows(script, await screenRows(page), expected.rows,
             'the screen after ' + script + ' is the host\'s');
    const running = await page.evaluate(() => document.body.dataset.run) === 'running';
    check(running === (expected.status === 3), 'the program goes on after ' + script +
          ' as on the host (host status ' + expected.status + ')');
  }

  // A start time that is no date: the navigation starts while the last
  // page's program runs, and the wait outlives it.
  const going = page.goto(work.server.url('index.html?clock=2026-02-30T10:00:00'));
  const message = await waitFor(page, "location.search.includes('2026-02-30') && " + ENDED +
                                " && document.getElementById('message').textContent");
  await going;
  check(message === "clock= in the address takes a date and time as YYYY-MM-DDTHH:MM:SS, not " +
        "'2026-02-30T10:00:00'", 'a start time that is no date is refused: ' + message);
  await context.close();
}

function shownSeconds(rows) {
  for (const row of rows) {
    const match = /CURRENT TIME IS (\d\d):(\d\d):(\d\d)/.exec(row);
    if (match) return Number(match[1]) * 3600 + Number(match[2]) * 60 + Number(match[3]);
  }
  return null;
}

function keptImage(page) {
  return page.evaluate(() => localStorage.getItem('atsetup.image'));
}

function decodeKept(text) {
  return text ? Buffer.from(JSON.parse(text).bytes, 'base64') : Buffer.alloc(0);
}

// Two tabs on one image: the second says where it is open and takes it over
// with the first tab's change in it; the first lets it go; a change made
// elsewhere is never overwritten.
async function twoTabs(browser) {
  const expected = hostImage('tabs.nvr', [DISKETTE_CHANGE], [DISPLAY_CHANGE]);
  const keptRows = hostRun(path.join(work.folder, 'tabs.nvr'), '', '--dry-run').rows;
  const context = await newContext(browser);
  const view = VIEWS[2];
  const a = await newPage(context, view);
  const url = work.server.url('index.html?clock=' + CLOCK);
  await visit(a, url);
  await typeKeys(a, DISKETTE_CHANGE, { touch: true });
  await waitFor(a, ENDED);

  const b = await newPage(context, view);
  await b.bringToFront();
  await b.goto(url, { waitUntil: 'load' });
  const where = await waitFor(b, `document.body.dataset.owner === 'elsewhere' &&
    document.getElementById('where').textContent.includes('cmos.bin') &&
    document.getElementById('where').textContent`);
  check(/open in another tab/.test(where) && /80286 with the chipset/.test(where),
        'the second tab says where the image is open: ' + where);
  check(await b.evaluate(() => document.body.dataset.run) !== 'running',
        'the second tab does not run the board the first one holds');
  await b.screenshot({ path: path.join(options.artefacts, 'web-elsewhere.png') });

  // A tab in the background draws no frames: what is tapped must be in front.
  await b.bringToFront();
  await b.tap('#take-over');
  await waitFor(b, "document.body.dataset.owner === 'here' && window.atsetupWaitingForKey()");
  await waitFor(a, "document.body.dataset.owner === 'elsewhere'");
  check(await a.evaluate(() => !document.getElementById('elsewhere').hidden),
        'the first tab offers to take the image back');
  await typeKeys(b, DISPLAY_CHANGE, { touch: true });
  await waitFor(b, ENDED);
  const saved = await download(browser, context, b, '#download');
  sameBytes(saved.bytes, expected, 'after a change in each tab the image holds both, as the host ' +
            'saves the two runs');
  sameBytes(decodeKept(await keptImage(b)), expected, 'the kept image holds both changes');

  await a.bringToFront();
  await a.tap('#take-over');
  await waitFor(a, "document.body.dataset.owner === 'here' && " + MENU);
  sameRows('taken back', await screenRows(a), keptRows,
           'the first tab takes the image back with the second tab\'s change');
  await waitFor(b, "document.body.dataset.owner === 'elsewhere'");

  // A change the owner did not make (another window without the lock, say).
  const foreign = JSON.stringify({ name: 'other.bin', modifiedAt: Date.now(),
                                   bytes: Buffer.alloc(128, 0x11).toString('base64') });
  await b.evaluate((text) => localStorage.setItem('atsetup.image', text), foreign);
  await typeKeys(a, 'F2{Enter}{Enter}{Enter}', { touch: true });
  await waitFor(a, ENDED);
  check(await keptImage(a) === foreign, 'a change made elsewhere is not overwritten');
  const message = await a.evaluate(() => document.getElementById('message').textContent);
  check(/not kept/.test(message) && /changed in another tab/.test(message),
        'the tab says its change was not kept, and why: ' + message);
  check(await a.evaluate(() => !document.getElementById('download').hidden),
        'the change not kept can still be downloaded');
  await context.close();
}

// Start fresh over a kept image asks first and keeps the kept one as the
// backup; a run that saves what is kept already writes nothing.
async function backups(browser, host) {
  const context = await newContext(browser);
  const page = await newPage(context, VIEWS[0]);
  // Real time here: what is kept has its clock advanced to now.
  const url = work.server.url('index.html');
  await visit(page, url);
  await typeKeys(page, KEYS);
  await waitFor(page, ENDED);
  const kept = await keptImage(page);
  check(await page.evaluate(() => localStorage.getItem('atsetup.backup')) === null,
        'a fresh image has no backup');

  await visit(page, url);
  await waitFor(page, MENU);
  await typeKeys(page, KEYS.slice(5));
  await waitFor(page, ENDED);
  check(await keptImage(page) === kept, 'a run that saves the bytes kept already (clock ' +
        'advanced to now) writes nothing');
  check(await page.evaluate(() => localStorage.getItem('atsetup.backup')) === null,
        'and keeps no backup');

  await visit(page, work.server.url('index.html?clock=' + CLOCK));
  await waitFor(page, MENU);
  await page.click('#fresh');
  check(await page.evaluate(() => document.getElementById('fresh-dialog').open),
        'Start fresh over a kept image asks first');
  await page.click('#fresh-dialog button[value=cancel]');
  check(await keptImage(page) === kept && await page.evaluate(() => document.body.dataset.run) ===
        'running', 'Cancel leaves the board and the kept image as they were');
  await page.click('#fresh');
  await page.click('#fresh-dialog button[value=fresh]');
  await waitFor(page, "document.getElementById('status').textContent.includes('flat battery') && " +
                'window.atsetupWaitingForKey()');
  sameRows('fresh', await screenRows(page), host.freshRows, 'Start fresh powers on with no image');

  check(await keptImage(page) === kept, 'the kept image stays until the program saves');
  await typeKeys(page, '{Esc}');
  await waitFor(page, "!document.getElementById('download-backup').hidden");
  const backup = await download(browser, context, page, '#download-backup');
  check(backup.name === 'cmos.bin.bak', 'the backup is named as the command line names it (' +
        backup.name + ')');
  sameBytes(backup.bytes, decodeKept(kept), 'the backup is the image kept before Start fresh');

  // Asked again, Esc says no, whatever was answered the last time.
  await waitFor(page, MENU);
  await page.click('#fresh');
  await page.keyboard.press('Escape');
  await waitFor(page, "!document.getElementById('fresh-dialog').open");
  await new Promise((resolve) => setTimeout(resolve, 500));
  check(await page.evaluate(MENU) && await page.evaluate(() => window.atsetupWaitingForKey()),
        'Esc at the question starts nothing: the menu stays');

  // A kept image the board cannot take ends the loading with the reason.
  await page.evaluate(() => localStorage.setItem('atsetup.image', JSON.stringify(
    { name: 'odd.bin', modifiedAt: Date.now(), bytes: btoa('\0'.repeat(100)) })));
  await visit(page, url).catch(() => {});
  const status = await waitFor(page, ENDED + " && document.getElementById('status').textContent");
  const message = await page.evaluate(() => document.getElementById('message').textContent);
  const bad = path.join(work.folder, 'odd.bin');
  writeFileSync(bad, Buffer.alloc(100));
  const refused = hostRun(bad, '').error.replace('atsetup: ' + work.folder + '/', '');
  check(!status.includes('Loading') && message === refused, 'a bad kept image ends the loading ' +
        'with the host\'s reason: ' + JSON.stringify(status) + ' ' + JSON.stringify(message));
  await context.close();
}

// Puts image in the browser's storage as the kept one, named name, with no
// backup (the next visit starts from it); gives the text kept.
async function keepInBrowser(page, url, image, name) {
  await visit(page, url);
  const text = JSON.stringify({ name: name, modifiedAt: Date.now(), bytes: image.toString('base64') });
  await page.evaluate((kept) => {
    localStorage.setItem('atsetup.image', kept);
    localStorage.removeItem('atsetup.backup');
  }, text);
  return text;
}

// One run on the kept image: the keys, then the page's status line, the
// kept image's text and the backup's bytes.
async function keptRun(page, url, keys) {
  await visit(page, url);
  await waitFor(page, 'window.atsetupWaitingForKey()');
  await typeKeys(page, keys);
  const status = await waitFor(page, ENDED + " && document.getElementById('status').textContent");
  const backup = await page.evaluate(() => localStorage.getItem('atsetup.backup'));
  return { status: status, kept: await keptImage(page), backup: decodeKept(backup) };
}

// A damaged kept image: the backup keeps the user's configuration through the
// runs that follow, as FILE.bak does on the host, and the page says what the
// host says of it.
async function damagedKept(browser) {
  const damaged = Buffer.from(hostImage('damaged.nvr', [DISKETTE_CHANGE]));
  damaged[0x2F] ^= 0x5A;  // the standard checksum
  const file = path.join(work.folder, 'damaged.nvr');
  writeFileSync(file, damaged);
  const runs = [['{Esc}Z', true], ['{Esc}Z', false], ['{Esc}A01-02-1999{Enter}Z', true]];
  const hostLines = runs.map(([keys]) => hostRun(file, keys).error.split('\n').pop());
  const hostImageAfter = readFileSync(file);
  check(readFileSync(file + '.bak').equals(damaged), 'the host keeps the damaged image in ' +
        'its backup through the runs');

  const context = await newContext(browser);
  const page = await newPage(context, VIEWS[0]);
  const url = work.server.url('index.html?clock=' + CLOCK);
  let before = await keepInBrowser(page, url, damaged, 'damaged.nvr');
  for (let i = 0; i < runs.length; ++i) {
    const [keys, writes] = runs[i];
    const ran = await keptRun(page, url, keys);
    const what = 'run ' + (i + 1) + ' (' + keys + ') on a damaged kept image';
    check((ran.kept !== before) === writes, what + (writes ? ' keeps a new image'
      : ' writes nothing, as the host does'));
    sameBytes(ran.backup, damaged, what + ': the backup holds the user\'s configuration');
    const expected = hostLines[i] && pageWords(hostLines[i], 'damaged.nvr', 'damaged.nvr',
                                               'the backup (damaged.nvr.bak, Download backup)');
    check(expected ? ran.status.includes(expected) : !/\.bak/.test(ran.status),
          what + ': the page says what the host says: ' + JSON.stringify(ran.status) +
          ', host ' + JSON.stringify(hostLines[i]));
    before = ran.kept;
  }
  check(hostLines[2].includes('keeps the content from before the defaults'),
        'the host says its backup keeps the content from before the defaults: ' + hostLines[2]);
  sameBytes(decodeKept(before), hostImageAfter, 'the kept image is the host\'s after the runs');
  await context.close();
}

// Open emulator configuration over a kept image that holds only the defaults
// a run wrote over a damaged one: the backup keeps the damaged image, as
// FILE.bak does under --match; the same configuration again keeps nothing new.
async function matchOverDefaults(browser) {
  const damaged = Buffer.from(hostImage('match-damaged.nvr', [DISKETTE_CHANGE]));
  damaged[0x2F] ^= 0x5A;  // the standard checksum
  const file = path.join(work.folder, 'match-damaged.nvr');
  const bochsrc = path.join(work.folder, 'bochsrc-defaults');
  writeFileSync(file, damaged);
  writeFileSync(bochsrc, BOCHSRC);
  hostRun(file, '{Esc}Z');
  const match = () => spawnSync(options.atsetup, ['--cmos', file, '--match', bochsrc],
                                { encoding: 'utf8', timeout: 60000 });
  const hostMatched = [match(), match()];
  check(hostMatched[1].stdout.includes('already holds this configuration') &&
        readFileSync(file + '.bak').equals(damaged), 'the host\'s --match over the defaults ' +
        'leaves the damaged image in its backup, and the same match again writes nothing');

  const context = await newContext(browser);
  const page = await newPage(context, VIEWS[0]);
  const url = work.server.url('index.html?clock=' + CLOCK);
  await keepInBrowser(page, url, damaged, 'match-damaged.nvr');
  const defaults = await keptRun(page, url, '{Esc}Z');
  sameBytes(defaults.backup, damaged, 'a run over the damaged kept image keeps it as the backup');
  let before = defaults.kept;
  for (const [i, what] of ['the configuration applied', 'the same configuration again'].entries()) {
    await page.evaluate(() => { document.getElementById('matched').hidden = true; });
    await (await page.$('#open-config')).uploadFile(bochsrc);
    await waitFor(page, "!document.getElementById('matched').hidden && " +
                  'window.atsetupWaitingForKey()');
    const kept = await keptImage(page);
    const backup = decodeKept(await page.evaluate(() => localStorage.getItem('atsetup.backup')));
    check((kept !== before) === (i === 0), what + (i === 0 ? ' keeps the matched image'
      : ' keeps nothing new, as the host writes nothing'));
    sameBytes(backup, damaged, what + ': the backup still holds the damaged image');
    sameBytes(decodeKept(kept).subarray(0x0E), readFileSync(file).subarray(0x0E),
              what + ': the kept image is the host\'s from 0Eh up');
    before = kept;
  }
  await context.close();
}

// ?clock= is the run's clock, not the kept image's: a date and time typed
// equal to it but unlike the image's own clock is saved; a run that types
// nothing writes nothing.
async function addressClock(browser) {
  const old = hostImage('old-clock.nvr', ['{Esc}{Enter}{Enter}', '--clock=1987-01-01T00:00:00']);
  const [date, time] = CLOCK.split('T');
  const [year, month, day] = date.split('-');
  const keys = 'A' + month + '-' + day + '-' + year + '{Enter}B' + time + '{Enter}{Enter}{Enter}';
  const file = path.join(work.folder, 'old-clock.nvr');
  const typed = hostRun(file, keys);
  check(typed.status === 0 && !readFileSync(file).equals(old), 'the host saves the date and ' +
        'time typed equal to --clock (' + typed.status + ': ' + typed.error + ')');

  const context = await newContext(browser);
  const page = await newPage(context, VIEWS[0]);
  const url = work.server.url('index.html?clock=' + CLOCK);
  const kept = await keepInBrowser(page, url, old, 'old-clock.nvr');
  const idle = await keptRun(page, url, 'Z');
  check(idle.kept === kept && idle.backup.length === 0, 'a run under ?clock= that types ' +
        'nothing writes nothing: ' + JSON.stringify(idle.status));
  const ran = await keptRun(page, url, keys);
  check(ran.kept !== kept && ran.status.startsWith('Configuration saved') &&
        ran.status.includes('kept in this browser'), 'a date and time typed equal to ?clock= ' +
        'but unlike the kept image\'s clock are saved: ' + JSON.stringify(ran.status));
  sameBytes(decodeKept(ran.kept), readFileSync(file), 'the kept image is the host\'s for the ' +
            'typed date and time');
  sameBytes(ran.backup, old, 'the backup is the image before the typed clock');
  await context.close();
}

// The boards whose chipset ports float take an emulator's file and leave its
// 40h-7Fh as they are.
async function floatingBoards(browser) {
  const file = path.join(work.folder, 'emulator.nvr');
  rmSync(file, { force: true });
  hostRun(file, '{Esc}{Enter}{Enter}', '--chipset', 'floating');
  const bytes = readFileSync(file);
  for (let i = 0x40; i < 0x80; ++i) bytes[i] = (i * 7 + 3) & 0xFF;
  writeFileSync(file, bytes);
  const copy = path.join(work.folder, 'emulator-host.nvr');
  copyFileSync(file, copy);
  hostRun(copy, KEYS.slice(5), '--chipset', 'floating', '--cpu', '386');
  const expected = readFileSync(copy);

  const context = await newContext(browser);
  const page = await newPage(context, VIEWS[0]);
  await visit(page, work.server.url('index.html?clock=' + CLOCK));
  const boards = await page.evaluate(() =>
    [...document.querySelectorAll('#board option')].map((option) => option.value));
  check(boards.includes('286-floating') && boards.includes('386-floating'),
        'the board chooser offers the boards whose chipset ports float: ' + boards.join(' '));
  const help = boardNamesOfHelp();
  const parts = boards.map((board) => board.split('-'));
  check(parts.every(([cpu, chipset]) => help.cpu.includes(cpu) && help.chipset.includes(chipset)) &&
        help.cpu.every((cpu) => parts.some((part) => part[0] === cpu)) &&
        help.chipset.every((chipset) => parts.some((part) => part[1] === chipset)),
        'the board chooser offers the boards of --cpu and --chipset: ' + boards.join(' '));
  await page.select('#board', '386-floating');
  await waitFor(page, 'window.atsetupWaitingForKey()');
  await (await page.$('#open')).uploadFile(file);
  await waitFor(page, "document.getElementById('status').textContent.includes('emulator.nvr') && " +
                'window.atsetupWaitingForKey()');
  await typeKeys(page, KEYS.slice(5));
  await waitFor(page, ENDED);
  const saved = await download(browser, context, page, '#download');
  sameBytes(saved.bytes, expected, 'an emulator\'s file on the 80386 whose chipset ports float ' +
            'is saved as the host saves it with --chipset floating');
  check(saved.bytes.subarray(0x40, 0x80).equals(bytes.subarray(0x40, 0x80)),
        'its 40h-7Fh are left as they were');

  // Opened with no board chosen for it, as without --chipset, the file goes
  // on the board whose chipset ports float, and a line says so.
  await page.select('#board', '286-extended');
  await waitFor(page, 'window.atsetupWaitingForKey()');
  await (await page.$('#open')).uploadFile(file);
  await waitFor(page, "document.getElementById('status').textContent.includes('emulator.nvr')" +
                ' && window.atsetupWaitingForKey()');
  const chosen = await page.evaluate(() => [document.getElementById('board').value,
    document.getElementById('message').textContent]);
  check(chosen[0] === '286-floating' && chosen[1].includes('as an emulator\'s file, so it is ' +
        'opened on the board whose chipset ports float (80286, chipset ports float)'),
        'an emulator\'s file opens on the board whose chipset ports float: ' + chosen.join(' | '));
  await typeKeys(page, KEYS.slice(5));
  await waitFor(page, ENDED);
  const unchosen = await download(browser, context, page, '#download');
  check(unchosen.bytes.subarray(0x40, 0x80).equals(bytes.subarray(0x40, 0x80)),
        'an emulator\'s file opened without a board chosen keeps 40h-7Fh');

  // On a board with the chipset, chosen, the page says what the host says of
  // them, naming the boards that leave them alone.
  for (const keys of [KEYS.slice(5), '{Esc}Z']) {
    copyFileSync(file, copy);
    const line = hostRun(copy, keys, '--chipset', 'extended').error.split('\n').pop();
    const expected = pageWords(line, 'emulator-host.nvr', 'emulator.nvr',
                               'the opened file, which the page leaves as it was');
    await (await page.$('#open')).uploadFile(file);
    await waitFor(page, "document.getElementById('status').textContent.includes('emulator.nvr')" +
                  ' && window.atsetupWaitingForKey()');
    await page.select('#board', '286-extended');
    await waitFor(page, "document.getElementById('status').textContent.includes('with the " +
                  "chipset') && window.atsetupWaitingForKey()");
    await typeKeys(page, keys);
    const status = await waitFor(page, ENDED + " && document.getElementById('status').textContent");
    check(expected.includes('40h-7Fh') && status.includes(expected), 'after ' + keys +
          ' the page says what the host says: ' + JSON.stringify(status) + ', host ' +
          JSON.stringify(line));
  }

  // Open emulator configuration: --match on the page's image, with the same
  // lines and the same image as the host's from 0Eh up.
  const bochsrc = path.join(work.folder, 'bochsrc');
  writeFileSync(bochsrc, BOCHSRC);
  const matchedFile = path.join(work.folder, 'matched.nvr');
  rmSync(matchedFile, { force: true });
  const hostMatch = spawnSync(options.atsetup, ['--cmos', matchedFile, '--match', bochsrc],
                              { encoding: 'utf8', timeout: 60000 });
  const hostLines = hostMatch.stdout.split('\n').filter((line) => line.includes('  # '))
    .map((line) => line.split(bochsrc).join('bochsrc')).join('\n') + '\n';
  const matchContext = await newContext(browser);
  const matchPage = await newPage(matchContext, VIEWS[0]);
  await visit(matchPage, work.server.url('index.html?clock=' + CLOCK));
  await waitFor(matchPage, 'window.atsetupWaitingForKey()');
  await (await matchPage.$('#open-config')).uploadFile(bochsrc);
  const shownLines = await waitFor(matchPage, "(m => !m.hidden && m.textContent)" +
                                   "(document.getElementById('matched'))");
  check(hostMatch.status === 0 && shownLines === hostLines, 'the page shows the lines of ' +
        '--match: ' + JSON.stringify(shownLines) + ', host ' + JSON.stringify(hostLines));
  await waitFor(matchPage, 'window.atsetupWaitingForKey()');
  const pageMatched = await download(browser, matchContext, matchPage, '#download');
  check(pageMatched.bytes.subarray(0x0E).equals(readFileSync(matchedFile).subarray(0x0E)),
        'the page\'s image is the host\'s from 0Eh up');
  await matchContext.close();

  // A fresh image: the defaults written at start.
  const fresh = path.join(work.folder, 'fresh-notice.nvr');
  rmSync(fresh, { force: true });
  const freshLine = pageWords(hostRun(fresh, '{Esc}Z').error, 'fresh-notice.nvr', 'cmos.bin', '');
  await page.click('#fresh');
  if (await page.evaluate(() => document.getElementById('fresh-dialog').open)) {
    await page.click('#fresh-dialog button[value=fresh]');
  }
  await waitFor(page, "document.getElementById('status').textContent.includes('flat battery') && " +
                'window.atsetupWaitingForKey()');
  await typeKeys(page, '{Esc}Z');
  const status = await waitFor(page, ENDED + " && document.getElementById('status').textContent");
  check(freshLine.includes('was new') && status.includes(freshLine),
        'a fresh run says what the host says: ' + JSON.stringify(status));

  // The address names the board as --cpu and --chipset do.
  await visit(page, work.server.url('index.html?cpu=386&chipset=floating&clock=' + CLOCK));
  await waitFor(page, "document.getElementById('board').value === '386-floating'");
  await context.close();
}

// The host's notice as the page words it: the image by its name in the page,
// where its previous content is, the boards that leave 40h-7Fh alone.
function pageWords(line, hostName, pageName, previous) {
  return line.replace('atsetup: ' + work.folder + '/' + hostName, pageName)
    .replace(work.folder + '/' + hostName + '.bak', previous)
    .replace('--chipset floating leaves', 'a board whose chipset ports float (80286 or 80386) ' +
             'leaves') + '.';
}

async function main() {
  if (!options.page || !options.atsetup || !options.artefacts) {
    console.log('usage: browser_test.mjs --page FOLDER --atsetup PROGRAM --artefacts FOLDER');
    return 2;
  }
  if (!existsSync(path.join(options.page, 'atsetup.wasm'))) {
    console.log('skipped: the page is not built (emscripten missing?): ' + options.page);
    return SKIPPED;
  }
  const chromium = findChromium();
  if (!chromium) {
    console.log('skipped: no Chromium found (install chromium, or set ATSETUP_CHROMIUM)');
    return SKIPPED;
  }
  const puppeteer = loadPuppeteer();
  if (!puppeteer) {
    console.log('skipped: puppeteer-core is not installed (npm ci in tests/web)');
    return SKIPPED;
  }
  options.artefacts = path.resolve(options.artefacts);
  mkdirSync(options.artefacts, { recursive: true });
  work.folder = mkdtempSync(path.join(options.artefacts, 'atsetup-web-'));

  // What the host shows and saves.
  const host = {};
  host.freshRows = hostRun(path.join(work.folder, 'missing.nvr'), '').rows;
  const hostFile = path.join(work.folder, 'host.nvr');
  const run = hostRun(hostFile, KEYS);
  if (!check(run.status === 0 && existsSync(hostFile), 'the host run ends with 0 and saves (' +
             run.status + ': ' + run.error + ')')) return 1;
  host.rows = run.rows;
  host.bytes = readFileSync(hostFile);
  host.keptRows = hostRun(hostFile, '', '--dry-run').rows;
  check(run.after[0].endsWith('the machine restarts.'), 'the host restarts too');

  work.server = await servePage(options.page);
  const browser = await launchBrowser(puppeteer, chromium);
  try {
    const sizes = [];
    for (const view of VIEWS) sizes.push(await keyScriptAt(browser, view, host));
    check(sizes[3] < sizes[0], 'the type shrinks in a narrow window (' + sizes.join(', ') +
          ' px)');
    await visitsAndRefusals(browser, host);
    await twoTabs(browser);
    await backups(browser, host);
    await damagedKept(browser);
    await matchOverDefaults(browser);
    await addressClock(browser);
    await floatingBoards(browser);
  } catch (error) {
    check(false, String(error && error.stack || error));
  } finally {
    await browser.close();
    work.server.close();
  }
  if (failures.length) {
    console.log('%d check(s) failed; artefacts in %s', failures.length, options.artefacts);
    return 1;
  }
  rmSync(work.folder, { recursive: true, force: true });
  console.log('the page shows and saves what the host does; screenshots in ' + options.artefacts);
  return 0;
}

Error.stackTraceLimit = 40;
process.exitCode = await main();
