// Measures how long headless Chromium takes to first show a player page and
// an SVG as they grow: frames of 25 rows of 1000 columns, of wide emoji or
// of letters, no row shown twice, and a film of 80 columns, in files of a
// few sizes. For each it prints the
// output's size (for the player page, its data before compression too) and
// the time from navigation until the first frame is drawn: for the player
// page, until #screen holds text and a frame has been painted after it; for
// the SVG, until its load and a painted frame after it. These are the
// figures textreel's warning about outputs a browser is slow to show is
// set from. It checks nothing; a page that has not shown after the limit
// is printed as such.
//
//   TEXTREEL=build/programs/textreel/textreel node tests/player/first_show_bench.mjs [MB...]
//
// MB are the frame files' sizes in megabytes (default 1 2 5 10 20);
// FIRST_SHOW_LIMIT_S is how long a page may take (default 120 s),
// FIRST_SHOW_KINDS the frames (default "emoji letters film") and
// FIRST_SHOW_FORMATS the outputs (default "player svg").

import { mkdirSync, readFileSync, statSync, writeFileSync } from 'node:fs';
import { gunzipSync } from 'node:zlib';
import path from 'node:path';
import { pathToFileURL } from 'node:url';
import { LaunchBrowser, RunTextreel, outDir } from './support.mjs';

const kRows = 25;
const kColumns = 1000;
const kLimitMs = Number(process.env.FIRST_SHOW_LIMIT_S ?? 120) * 1000;

// A frame file of about `megabytes` MB, 1000 columns a row: wide emoji
// (U+1F600 to U+1F64F) or letters, drawn by one generator over the whole
// file, so that rows are not shown twice; or a film of 80 columns that
// changes a little from frame to frame.
function Frames(kind, megabytes) {
  let state = 0x9E3779B9;
  const Next = () => {
    state ^= state << 13;
    state ^= state >>> 17;
    state ^= state << 5;
    return state >>> 0;
  };
  // A film: frames of 80 columns in which three rows change two letters
  // each from the frame before.
  if (kind === 'film') {
    const screen = Array.from({length: kRows}, () =>
      Array.from({length: 80}, () => String.fromCharCode(0x61 + Next() % 26)));
    const frames = Math.max(1, Math.round(megabytes * 1e6 / (81 * kRows)));
    const lines = [];
    for (let f = 0; f < frames; ++f) {
      for (let k = 0; k < 6; ++k) {
        screen[Next() % kRows][Next() % 80] = String.fromCharCode(0x61 + Next() % 26);
      }
      for (const row of screen) lines.push(row.join('') + '\n');
    }
    return Buffer.from(lines.join(''), 'utf8');
  }
  const Row = () => {
    let text = '';
    if (kind === 'emoji') {
      for (let c = 0; c < kColumns / 2; ++c) text += String.fromCodePoint(0x1F600 + Next() % 80);
    } else {
      for (let c = 0; c < kColumns; ++c) text += String.fromCharCode(0x41 + Next() % 26);
    }
    return text + '\n';
  };
  const rowBytes = Buffer.byteLength(Row());
  const rows = Math.max(kRows, Math.round(megabytes * 1e6 / rowBytes / kRows) * kRows);
  const lines = [];
  for (let n = 0; n < rows; ++n) lines.push(Row());
  return Buffer.from(lines.join(''), 'utf8');
}

// The bytes of a player page's data once decompressed: each line of its
// data element is a gzip member in base64.
function DataSize(pagePath) {
  const html = readFileSync(pagePath, 'latin1');
  const data = /<script type="application\/octet-stream">([^<]*)</.exec(html)[1];
  let size = 0;
  for (const line of data.split('\n')) {
    if (line.trim()) size += gunzipSync(Buffer.from(line.trim(), 'base64')).length;
  }
  return size;
}

// Runs textreel; returns the output's path and what it said.
function Convert(name, format, frameFile) {
  const output = path.join(outDir, `${name}.${format === 'svg' ? 'svg' : 'html'}`);
  const run = RunTextreel(['--format', format, '--lines', String(kRows), '--verbose',
                           frameFile, output]);
  if (run.status !== 0) throw new Error(`textreel exited ${run.status}: ${run.stderr}`);
  return {output, stderr: run.stderr.trim()};
}

// Milliseconds from navigation until `ready` holds in the page and a frame
// has been painted after it, or undefined past kLimitMs.
async function TimeToShow(browser, file, ready) {
  const context = await browser.newContext();
  const page = await context.newPage();
  const start = Date.now();
  try {
    await page.goto(pathToFileURL(file).href, {waitUntil: 'load', timeout: kLimitMs});
    const left = Math.max(1, kLimitMs - (Date.now() - start));
    await page.waitForFunction(ready, null, {timeout: left, polling: 50});
    await page.evaluate(() => new Promise(
        (resolve) => requestAnimationFrame(() => requestAnimationFrame(resolve))));
    return Date.now() - start;
  } catch {
    return undefined;
  } finally {
    await context.close().catch(() => {});
  }
}

const sizes = process.argv.slice(2).map(Number);
const browser = await LaunchBrowser();
try {
  mkdirSync(outDir, {recursive: true});
  for (const kind of (process.env.FIRST_SHOW_KINDS ?? 'emoji letters film').split(' ')) {
    for (const megabytes of sizes.length ? sizes : [1, 2, 5, 10, 20]) {
      const name = `first-show-${kind}-${megabytes}mb`;
      const frameFile = path.join(outDir, `${name}.txt`);
      writeFileSync(frameFile, Frames(kind, megabytes));
      const input = (statSync(frameFile).size / 1e6).toFixed(1);
      for (const format of (process.env.FIRST_SHOW_FORMATS ?? 'player svg').split(' ')) {
        const {output, stderr} = Convert(name, format, frameFile);
        let size = `${(statSync(output).size / 1e6).toFixed(1)} MB`;
        if (format === 'player') size += `, data ${(DataSize(output) / 1e6).toFixed(1)} MB`;
        const ready = format === 'player'
            ? () => document.querySelector('text-reel')?.shadowRoot?.getElementById('screen')
                  .textContent.length > 0
            : () => document.readyState === 'complete';
        const ms = await TimeToShow(browser, output, ready);
        const shown = ms === undefined ? `not shown after ${kLimitMs / 1000} s`
                                       : `${(ms / 1000).toFixed(2)} s`;
        console.log(`${input} MB of ${kind}, ${format}: ${size}, first shown ${shown}` +
                    ` (${stderr.replace(/\n/g, '; ')})`);
      }
    }
  }
} finally {
  await browser.close();
}
