// Helpers for the browser suite: writing frame files, converting them with
// the built textreel, working out from the frame file alone what the player
// must show at every tick, and loading a page in headless Chromium under a
// fake clock. The expected frames never come from the converter's streams,
// so a fault in the encoder cannot hide in its own expectation.

import { spawnSync } from 'node:child_process';
import { accessSync, constants, mkdirSync, writeFileSync } from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { pathToFileURL } from 'node:url';
import { chromium } from 'playwright-core';

// Where the pages, frame files and the screenshot go: the build folder when
// ctest runs the suite.
export const outDir = path.resolve(
    process.env.TEXTREEL_PLAYER_OUT ?? path.join(os.tmpdir(), 'textreel-player'));
export const textreelPath = process.env.TEXTREEL ?? '';

function IsExecutable(file) {
  try {
    accessSync(file, constants.X_OK);
    return true;
  } catch {
    return false;
  }
}

// Debian's chromium: the CHROMIUM setting, else the first on PATH.
export function FindChromium() {
  if (process.env.CHROMIUM) return process.env.CHROMIUM;
  for (const dir of (process.env.PATH ?? '').split(path.delimiter)) {
    for (const name of ['chromium', 'chromium-browser']) {
      const candidate = path.join(dir, name);
      if (dir && IsExecutable(candidate)) return candidate;
    }
  }
  throw new Error('no chromium on PATH; install it or set CHROMIUM');
}

export async function LaunchBrowser() {
  return chromium.launch({
    executablePath: FindChromium(),
    headless: true,
    args: ['--headless', '--disable-gpu', '--disable-quic', '--no-first-run',
           '--disable-background-networking', '--disable-component-update',
           '--disable-sync'],
  });
}

// Bytes of a frame file from strings (each char one byte, taken as Latin-1
// so that '\xA7' is the byte 0xA7) and Buffers.
export function Bytes(...parts) {
  return Buffer.concat(parts.map(
      (part) => Buffer.isBuffer(part) ? part : Buffer.from(part, 'latin1')));
}

// Writes `bytes` as a frame file and converts it; returns the page's path and
// what textreel said on standard error.
export function Convert(name, bytes, {mode = 'delta', lines = 25, delay = '300',
                                      unlimited = false} = {}) {
  if (!textreelPath) throw new Error('TEXTREEL is not set to the textreel binary');
  mkdirSync(outDir, {recursive: true});
  const frameFile = path.join(outDir, `${name}.txt`);
  const page = path.join(outDir, `${name}-${mode}${unlimited ? '-unlimited' : ''}.htm`);
  writeFileSync(frameFile, bytes);
  const args = ['--mode', mode, '--lines', String(lines), '--delay', String(delay)];
  if (unlimited) args.push('--unlimited');
  const run = spawnSync(textreelPath, [...args, frameFile, page], {encoding: 'utf8'});
  if (run.status !== 0) {
    throw new Error(`textreel ${args.join(' ')} ${frameFile} exited ${run.status}: ${run.stderr}`);
  }
  return {page, stderr: run.stderr};
}

// The characters that the bytes 0x80..0x9F stand for in windows-1252, as
// browsers decode them (every other byte is the code point of its value).
// Node's own TextDecoder('windows-1252') decodes these as Latin-1, so the
// table is written out here.
const kWindows1252High = [
  0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
  0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
  0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
  0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
];

export function Windows1252(bytes) {
  let text = '';
  for (const byte of bytes) {
    text += String.fromCodePoint(
        byte >= 0x80 && byte <= 0x9F ? kWindows1252High[byte - 0x80] : byte);
  }
  return text;
}

// The frame file's lines as byte arrays: CR LF, CR and LF each end a line,
// 0x1A ends the data, a line keeps at most its first 255 bytes.
export function SplitLines(bytes) {
  const lines = [];
  let line = [];
  let open = false;  // bytes seen since the last line end
  for (let i = 0; i < bytes.length; ++i) {
    const byte = bytes[i];
    if (byte === 0x1A) break;
    if (byte === 0x0D || byte === 0x0A) {
      lines.push(line);
      line = [];
      open = false;
      if (byte === 0x0D && bytes[i + 1] === 0x0A) ++i;
      continue;
    }
    if (line.length < 255) line.push(byte);
    open = true;
  }
  if (open) lines.push(line);
  return lines;
}

function Pad(row, width) {
  const padded = row.slice();
  while (padded.length < width) padded.push(0x20);
  return padded;
}

// One frame as the text area shows it: rows joined by newlines, a double
// quote shown as an apostrophe, each byte one windows-1252 character.
function FrameText(rows) {
  return rows.map((row) => Windows1252(row.map((b) => (b === 0x22 ? 0x27 : b))))
      .join('\n');
}

// What the player shows: `first` at tick 1, and `frames` (frames[0] being
// the first frame) in a loop when the file holds two or more whole frames.
export function ExpectedFrames(bytes, linesPerFrame) {
  const lines = SplitLines(bytes);
  const width = Math.max(0, ...lines.map((line) => line.length));
  const firstRows = [];
  for (let r = 0; r < linesPerFrame; ++r) {
    // A file without lines shows "DDD" in row 1; rows past the file are blank.
    const row = r < lines.length ? lines[r] : r === 0 ? [...Buffer.from('DDD')] : [];
    firstRows.push(Pad(row, width));
  }
  const frameCount = Math.floor(lines.length / linesPerFrame);
  const frames = [FrameText(firstRows)];
  for (let f = 1; f < frameCount; ++f) {
    frames.push(FrameText(lines.slice(f * linesPerFrame, (f + 1) * linesPerFrame)
                              .map((row) => Pad(row, width))));
  }
  return {frames, width, frameCount};
}

// Tick k (from 1) of a player that loops over `frames`.
export function Cycle(frames, ticks) {
  return Array.from({length: ticks}, (_, k) => frames[k % frames.length]);
}

// Loads a page under Playwright's clock, paused, so that nothing but runFor
// moves the player. Any page error or console error is collected in
// `errors`, which the caller checks.
export async function OpenPage(browser, pagePath) {
  const context = await browser.newContext();
  const page = await context.newPage();
  const errors = [];
  page.on('pageerror', (error) => errors.push(`page error: ${error.message}`));
  page.on('console', (message) => {
    if (message.type() === 'error') errors.push(`console error: ${message.text()}`);
  });
  await page.clock.install({time: 0});
  await page.clock.pauseAt(1000);
  await page.goto(pathToFileURL(pagePath).href);
  return {page, context, errors};
}

// The text area's value at ticks 1 to `ticks`: tick 1 ran at load, each
// further tick comes `delay` milliseconds after the one before.
export async function PlayTicks(page, delay, ticks) {
  const shown = [await page.inputValue('textarea')];
  while (shown.length < ticks) {
    await page.clock.runFor(delay);
    shown.push(await page.inputValue('textarea'));
  }
  return shown;
}

// Makes a failed comparison readable: the first differing tick and cell,
// with the code point of each side's character there, since many cells
// (U+00A0, U+0081, U+0000) look like nothing when printed.
export function FirstDifference(shown, expected) {
  const CodePoint = (text) => text === '' ? 'nothing' :
      `U+${text.codePointAt(0).toString(16).toUpperCase().padStart(4, '0')}`;
  for (let k = 0; k < Math.max(shown.length, expected.length); ++k) {
    if (shown[k] === expected[k]) continue;
    const a = shown[k] ?? '', b = expected[k] ?? '';
    let c = 0;
    while (c < a.length && a[c] === b[c]) ++c;
    return `tick ${k + 1}, cell ${c}: shown ${CodePoint(a.slice(c))} ` +
           `${JSON.stringify(a.slice(c, c + 12))}, expected ${CodePoint(b.slice(c))} ` +
           `${JSON.stringify(b.slice(c, c + 12))}`;
  }
  return 'no difference';
}

