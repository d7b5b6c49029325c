#!/usr/bin/env node
// Page benchmark, run by hand: load to the first screen and the idle cost of
// the page in headless Chromium (through puppeteer-core, as the page's test).
//
// Loads the page from its own server on 127.0.0.1 a number of times (a fresh
// browser profile, so the first load is cold) and reports the time from the
// start of navigation to the frame that shows the program's first screen.
// Then lets three pages sit idle, each alone in the browser: a static page of
// the same text (the menu's rows in the page's own markup and style, no
// script), the page at the item prompt (its live clock ticks each second),
// and the page in an editor (the diskette prompt, its cursor blinking). For
// each: the CPU time of every Chromium process, the renderer's main thread
// busy time (TaskDuration) and its style recalculations, per second.
//
// Each idle figure is the median of ROUNDS rounds (default 3), a new page each.
//
// Usage: bench/web_load.mjs PAGE_FOLDER [LOADS] [IDLE_SECONDS] [ROUNDS]
// (PAGE_FOLDER: the build's web/ folder, e.g. build-web/web after scripts/web;
// puppeteer-core from tests/web/install_driver.sh FOLDER, found through
// ATSETUP_NODE_PREFIX=FOLDER.)

import { readFileSync, readdirSync } from 'node:fs';
import path from 'node:path';

import { SCREEN_TEXT, findChromium, launchBrowser, loadPuppeteer, servePage, typeKeys, visit,
         waitFor } from '../tests/web/driver.mjs';

const CLOCK_TICKS = 100;  // USER_HZ: /proc's unit of CPU time on Linux

// CPU seconds of pid and every process below it.
function treeCpuSeconds(root) {
  const parents = new Map();
  const cpu = new Map();
  for (const entry of readdirSync('/proc')) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      const stat = readFileSync('/proc/' + entry + '/stat', 'utf8');
      const fields = stat.slice(stat.lastIndexOf(')') + 2).split(' ');
      parents.set(Number(entry), Number(fields[1]));
      cpu.set(Number(entry), (Number(fields[11]) + Number(fields[12])) / CLOCK_TICKS);
    } catch (error) {
      // The process ended while it was read.
    }
  }
  let total = 0;
  for (const [pid, seconds] of cpu) {
    for (let p = pid; p; p = parents.get(p)) {
      if (p === root) {
        total += seconds;
        break;
      }
    }
  }
  return total;
}

async function metrics(session) {
  const { metrics: list } = await session.send('Performance.getMetrics');
  return Object.fromEntries(list.map((m) => [m.name, m.value]));
}

// Idle cost of page for seconds: {cpu %, main thread %, recalcs/s, layouts/s}.
async function idle(browser, page, seconds) {
  const session = await page.createCDPSession();
  await session.send('Performance.enable');
  await new Promise((resolve) => setTimeout(resolve, 1000));  // settle
  const pid = browser.process().pid;
  const before = await metrics(session);
  const cpuBefore = treeCpuSeconds(pid);
  const started = performance.now();
  await new Promise((resolve) => setTimeout(resolve, seconds * 1000));
  const after = await metrics(session);
  const cpuAfter = treeCpuSeconds(pid);
  const elapsed = (performance.now() - started) / 1000;
  await session.detach();
  return {
    cpu: (cpuAfter - cpuBefore) / elapsed * 100,
    task: (after.TaskDuration - before.TaskDuration) / elapsed * 100,
    recalcs: (after.RecalcStyleCount - before.RecalcStyleCount) / elapsed,
    layouts: (after.LayoutCount - before.LayoutCount) / elapsed,
  };
}

function staticPage(folder, rows) {
  const css = readFileSync(path.join(folder, 'page.css'), 'utf8');
  const text = rows.replace(/&/g, '&amp;').replace(/</g, '&lt;').replace(/>/g, '&gt;');
  return '<!DOCTYPE html><html lang="en"><head><meta charset="utf-8"><style>' + css +
    '</style></head><body><main id="room"><div id="display"><pre id="screen">' + text +
    '</pre></div></main></body></html>';
}

async function loads(page, server, count) {
  const times = [];
  for (let i = 0; i < count; ++i) {
    await page.goto('about:blank');
    times.push(await visit(page, server.url('index.html')));
  }
  const sorted = [...times].sort((a, b) => a - b);
  console.log('page load to first screen: first (cold) %d ms; median of %d %d ms; slowest %d ms ' +
              '(target < 1000 ms: %s)', Math.round(times[0]), count,
              Math.round(sorted[Math.floor(count / 2)]), Math.round(sorted[count - 1]),
              sorted[count - 1] < 1000 ? 'met' : 'NOT met');
}

const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];

function report(name, rounds) {
  const figure = (key, digits) => median(rounds.map((r) => r[key])).toFixed(digits) + ' (' +
    rounds.map((r) => r[key].toFixed(digits)).join(' ') + ')';
  console.log('%s: Chromium CPU %s %% of one core; main thread busy %s %%; style ' +
              'recalculations %s and layouts %s per second', name, figure('cpu', 2),
              figure('task', 3), figure('recalcs', 2), figure('layouts', 2));
}

// One round: the page at the item prompt, then in an editor, then the
// static page, each alone in the browser.
async function idleRound(browser, server, folder, seconds, figures) {
  let page = await browser.newPage();
  await page.setViewport({ width: 1000, height: 760 });
  await visit(page, server.url('index.html'));
  await typeKeys(page, '{Esc}');
  await waitFor(page, SCREEN_TEXT + ".includes('SELECT AN ITEM')");
  const menu = await page.evaluate(() => document.getElementById('screen').textContent);
  figures.menu.push(await idle(browser, page, seconds));
  await typeKeys(page, 'F');
  await waitFor(page, SCREEN_TEXT + ".includes('DISK TYPE =')");
  figures.editor.push(await idle(browser, page, seconds));
  await page.close();

  page = await browser.newPage();
  await page.setViewport({ width: 1000, height: 760 });
  await page.setContent(staticPage(folder, menu));
  figures.still.push(await idle(browser, page, seconds));
  await page.close();
}

async function main() {
  const [folder, loadCount = '10', idleText = '10', roundText = '3'] = process.argv.slice(2);
  if (!folder) {
    console.log('usage: bench/web_load.mjs PAGE_FOLDER [LOADS] [IDLE_SECONDS] [ROUNDS]');
    return 2;
  }
  const puppeteer = loadPuppeteer();
  const chromium = findChromium();
  if (!puppeteer || !chromium) {
    console.log('needs Chromium and puppeteer-core (tests/web/install_driver.sh FOLDER, then ' +
                'ATSETUP_NODE_PREFIX=FOLDER)');
    return 1;
  }
  const server = await servePage(path.resolve(folder));
  const browser = await launchBrowser(puppeteer, chromium);
  try {
    const page = await browser.newPage();
    await page.setViewport({ width: 1000, height: 760 });
    await loads(page, server, Number(loadCount));
    await page.close();
    const figures = { menu: [], editor: [], still: [] };
    for (let round = 0; round < Number(roundText); ++round) {
      await idleRound(browser, server, folder, Number(idleText), figures);
    }
    console.log('idle for %s s, median of %d rounds (each round\'s figure):', idleText,
                figures.menu.length);
    report('at the item prompt', figures.menu);
    report('in an editor', figures.editor);
    report('a static page of the same text', figures.still);
  } finally {
    await browser.close();
    server.close();
  }
  return 0;
}

process.exitCode = await main();
