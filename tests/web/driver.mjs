// What the page's tests and benchmark share: the system Chromium driven by
// puppeteer-core (which downloads no browser), the page's own server
// (scripts/web_serve.py) on 127.0.0.1, waits that outlive a navigation, and
// keys typed from the --keys syntax on a keyboard or on the page's key row.

import { spawn } from 'node:child_process';
import { accessSync, constants, mkdtempSync, rmSync } from 'node:fs';
import { createRequire } from 'node:module';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

const here = path.dirname(fileURLToPath(import.meta.url));
export const projectRoot = path.resolve(here, '..', '..');
export const SKIPPED = 77;

// puppeteer-core from the folder `npm ci` installed it in (ATSETUP_NODE_PREFIX,
// else this folder).
export function loadPuppeteer() {
  const base = path.resolve(process.env.ATSETUP_NODE_PREFIX || here);
  try {
    return createRequire(path.join(base, 'package.json'))('puppeteer-core');
  } catch (error) {
    return null;
  }
}

function executable(file) {
  try {
    accessSync(file, constants.X_OK);
    return true;
  } catch (error) {
    return false;
  }
}

// The browser named by ATSETUP_CHROMIUM, else the first Chromium on PATH.
export function findChromium() {
  const names = process.env.ATSETUP_CHROMIUM ? [process.env.ATSETUP_CHROMIUM]
    : ['chromium', 'chromium-browser', 'google-chrome'];
  for (const name of names) {
    if (name.includes('/')) {
      if (executable(name)) return name;
      continue;
    }
    for (const folder of (process.env.PATH || '').split(':')) {
      if (folder && executable(path.join(folder, name))) return path.join(folder, name);
    }
  }
  return null;
}

// One headless Chromium with a fresh profile, talking over a pipe.
export async function launchBrowser(puppeteer, chromium) {
  const profile = mkdtempSync(path.join(os.tmpdir(), 'atsetup-chromium-'));
  const args = ['--disable-gpu', '--disable-quic', '--no-first-run', '--disable-sync',
                '--disable-background-networking', '--disable-component-update',
                '--disable-dev-shm-usage', '--disable-features=Translate,MediaRouter'];
  // The sandbox needs user namespaces that root does not get here.
  if (process.getuid && process.getuid() === 0) args.push('--no-sandbox');
  const browser = await puppeteer.launch({
    executablePath: chromium, headless: true, pipe: true, userDataDir: profile, args: args,
    defaultViewport: null, protocolTimeout: 60000,
  });
  const close = browser.close.bind(browser);
  browser.close = async () => {
    await close().catch(() => {});
    rmSync(profile, { recursive: true, force: true });
  };
  return browser;
}

// scripts/web_serve.py on a free port: {url(path), close()}.
export function servePage(folder) {
  const server = spawn('python3', [path.join(projectRoot, 'scripts', 'web_serve.py'), folder, '0'],
                       { stdio: ['ignore', 'pipe', 'inherit'] });
  return new Promise((resolve, reject) => {
    let seen = '';
    server.on('error', reject);
    server.on('exit', (code) => reject(new Error('the page server ended (' + code + ')')));
    server.stdout.on('data', (chunk) => {
      seen += chunk;
      const line = seen.split('\n')[0];
      if (!seen.includes('\n')) return;
      resolve({
        url: (file) => line + file,
        close: () => server.kill('SIGTERM'),
      });
    });
  });
}

// Waits until the expression is truthy in the page and gives its value. The
// expression is evaluated anew in each document, and one that throws (as in
// a document that has no body yet) counts as false, so a navigation under way
// is waited out rather than ending the wait.
export async function waitFor(page, expression, timeout = 30000) {
  const guarded = '(() => { try { return (' + expression + '); } catch (e) { return false; } })()';
  let handle;
  try {
    handle = await page.waitForFunction(guarded, { timeout: timeout, polling: 20 });
  } catch (error) {
    const state = await page.evaluate(() => [document.body.dataset.run,
      document.getElementById('status').textContent, document.getElementById('message').textContent,
      document.getElementById('screen').textContent.replace(/ +\n/g, '\n').trim()].join('\n'))
      .catch(() => '(no page to read)');
    throw new Error('still false after ' + timeout + ' ms: ' + expression + '\nthe page:\n' +
                    state);
  }
  const value = await handle.jsonValue();
  await handle.dispose();
  return value;
}

// Loads url and waits for the page's program to have drawn its first screen.
export async function visit(page, url) {
  await page.goto(url, { waitUntil: 'load' });
  return waitFor(page, "document.readyState === 'complete' && window.atsetupFirstScreenMillis");
}

const NAMED_KEYS = {
  Enter: 'Enter', Esc: 'Escape', Bksp: 'Backspace', Tab: 'Tab', PgUp: 'PageUp', PgDn: 'PageDown',
  Home: 'Home', End: 'End', Up: 'ArrowUp', Down: 'ArrowDown', Left: 'ArrowLeft',
  Right: 'ArrowRight', Ins: 'Insert', Del: 'Delete',
};
for (let n = 1; n <= 12; ++n) NAMED_KEYS['F' + n] = 'F' + n;

// The keys of a --keys script: one character or a name such as "Esc", "Alt-Z".
export function keyTokens(script) {
  const tokens = [];
  for (let i = 0; i < script.length;) {
    if (script.startsWith('{{', i)) {
      tokens.push({ character: '{' });
      i += 2;
    } else if (script[i] === '{') {
      const end = script.indexOf('}', i);
      tokens.push({ name: script.slice(i + 1, end) });
      i = end + 1;
    } else {
      tokens.push({ character: script[i] });
      i += 1;
    }
  }
  return tokens;
}

// Types script on the keyboard, or (touch) through the page's own key row
// for named keys and the input that raises the device's keyboard for the
// rest, as a phone's keyboard inserts text.
export async function typeKeys(page, script, { touch = false } = {}) {
  for (const token of keyTokens(script)) {
    if (token.character !== undefined) {
      if (touch) {
        await page.tap('#type');
        await page.keyboard.sendCharacter(token.character);
      } else {
        await page.keyboard.press(token.character);
      }
    } else if (token.name.startsWith('Alt-')) {
      await page.keyboard.down('Alt');
      await page.keyboard.press('Key' + token.name.slice(4).toUpperCase());
      await page.keyboard.up('Alt');
    } else if (touch) {
      await page.tap('#keys button[data-key="{' + token.name + '}"]');
    } else {
      await page.keyboard.press(NAMED_KEYS[token.name]);
    }
  }
}

export const SCREEN_TEXT = "document.getElementById('screen').textContent";

export async function screenRows(page) {
  const text = await page.evaluate(() => document.getElementById('screen').textContent);
  return text.split('\n').map((row) => row.replace(/ +$/, ''));
}
