// Helpers for the browser suite: writing frame files, converting them with
// the built textreel, working out from the frame file alone what the player
// must show at every tick, and loading a page in headless Chromium under a
// fake clock. The expected frames never come from the converter's streams,
// so a fault in the encoder cannot hide in its own expectation.

import { spawnSync } from 'node:child_process';
import assert from 'node:assert/strict';
import { accessSync, constants, existsSync, mkdirSync, rmSync, writeFileSync } from 'node:fs';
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
// what textreel said on standard error. The framing options are those of
// ExpectedFrames; with a separator, textreel takes no --lines.
export function Convert(name, bytes, {mode = 'delta', lines = 25, delay = '300',
                                      unlimited = false, separator, countLine = false,
                                      skipLines, firstFrame, lastFrame} = {}) {
  if (!textreelPath) throw new Error('TEXTREEL is not set to the textreel binary');
  mkdirSync(outDir, {recursive: true});
  const frameFile = path.join(outDir, `${name}.txt`);
  const page = path.join(outDir, `${name}-${mode}${unlimited ? '-unlimited' : ''}.htm`);
  writeFileSync(frameFile, bytes);
  const args = ['--mode', mode, '--delay', String(delay)];
  if (separator === undefined) args.push('--lines', String(lines));
  else args.push('--separator', separator);
  if (countLine) args.push('--count-line');
  if (skipLines !== undefined) args.push('--skip-lines', String(skipLines));
  if (firstFrame !== undefined) args.push('--first-frame', String(firstFrame));
  if (lastFrame !== undefined) args.push('--last-frame', String(lastFrame));
  if (unlimited) args.push('--unlimited');
  const run = spawnSync(textreelPath, [...args, frameFile, page], {encoding: 'utf8'});
  if (run.status !== 0) {
    throw new Error(`textreel ${args.join(' ')} ${frameFile} exited ${run.status}: ${run.stderr}`);
  }
  return {page, stderr: run.stderr};
}

// Runs the built textreel with `args`; returns its exit status and what it
// wrote to standard error.
export function RunTextreel(args) {
  if (!textreelPath) throw new Error('TEXTREEL is not set to the textreel binary');
  const run = spawnSync(textreelPath, args, {encoding: 'utf8'});
  if (run.error) throw run.error;
  return {status: run.status, stderr: run.stderr};
}

// The options of `textreel --format player` for the framing options of
// Framing (`lines` for its linesPerFrame) and the page's own: `delay` (the
// tick), `encoding`, `title`, `loop` and `poster`. Without a separator
// --lines is always given, 25 unless told.
export function PlayerArgs({lines = 25, separator, countLine = false, skipLines, firstFrame,
                            lastFrame, delay, encoding, title, loop, poster} = {}) {
  const args = ['--format', 'player'];
  const Add = (option, value) => {
    if (value !== undefined) args.push(option, String(value));
  };
  if (separator === undefined) Add('--lines', lines);
  else Add('--separator', separator);
  if (countLine) args.push('--count-line');
  Add('--skip-lines', skipLines);
  Add('--first-frame', firstFrame);
  Add('--last-frame', lastFrame);
  Add('--delay', delay);
  Add('--encoding', encoding);
  Add('--title', title);
  Add('--loop', loop);
  Add('--poster', poster);
  return args;
}

// Writes `bytes` as the frame file `name`.txt (or `fileName`) and converts
// it into a player page; returns the page's path and what textreel said on
// standard error.
export function ConvertPlayer(name, bytes, options = {}) {
  mkdirSync(outDir, {recursive: true});
  const frameFile = path.join(outDir, options.fileName ?? `${name}.txt`);
  const page = path.join(outDir, `${name}-player.html`);
  writeFileSync(frameFile, bytes);
  const args = [...PlayerArgs(options), frameFile, page];
  const run = RunTextreel(args);
  if (run.status !== 0) {
    throw new Error(`textreel ${args.join(' ')} exited ${run.status}: ${run.stderr}`);
  }
  return {page, stderr: run.stderr};
}

// Writes `lines` (a header object, then events, each as JSON) as
// `name`.cast and converts it to `format` with `args`; returns the
// output's path.
export function ConvertRecording(name, lines, format, args = []) {
  mkdirSync(outDir, {recursive: true});
  const cast = path.join(outDir, `${name}.cast`);
  const output = path.join(outDir, `${name}.${format === 'svg' ? 'svg' : 'html'}`);
  writeFileSync(cast, lines.map((line) => JSON.stringify(line) + '\n').join(''));
  const run = RunTextreel(['--format', format, ...args, cast, output]);
  assert.equal(run.status, 0, run.stderr);
  return output;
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
// 0x1A ends the data, a line keeps at most its first `maxLineBytes` bytes
// (255 for the classic page; the player page cuts none).
export function SplitLines(bytes, {maxLineBytes = 255} = {}) {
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
    if (line.length < maxLineBytes) line.push(byte);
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

// The ticks a count line stands for: a decimal number with blanks or tabs
// around it, at most 10000; a line that holds anything else, or 0, stands
// for 1.
export function CountLineTicks(line) {
  const number = /^[ \t]*([0-9]+)[ \t]*$/.exec(Buffer.from(line).toString('latin1'));
  if (!number) return 1;
  const ticks = Number(number[1]);
  return ticks === 0 ? 1 : Math.min(ticks, 10000);
}

// How the lines make frames. Every `linesPerFrame` lines are a frame, a
// shorter group at the end none; or, with a separator, a line equal to it
// ends a frame (so two in a row make a frame without rows, and one at the
// end opens none) and the lines after the last one are a frame too. The
// first `skipLines` lines are left out before either. With `countLine`, a
// frame's first line is its count and not a row. Of the frames, those from
// `firstFrame` to `lastFrame` (from 1) are converted.
//
// Returns the frames converted, each as its rows (not padded) and ticks,
// and the rows of a shorter group at the end when its place lies in the
// range: they are no frame, but they count for the width, and stand in for
// the first frame of a file without a whole one.
export function Framing(lines, {linesPerFrame = 25, separator, countLine = false, skipLines = 0,
                                firstFrame = 1, lastFrame = Infinity} = {}) {
  const body = lines.slice(skipLines);
  const groups = [];
  let rest = [];
  if (separator !== undefined) {
    let group = [];
    for (const line of body) {
      if (Buffer.from(line).toString('latin1') === separator) {
        groups.push(group);
        group = [];
      } else {
        group.push(line);
      }
    }
    if (group.length > 0) groups.push(group);
  } else {
    const whole = Math.floor(body.length / linesPerFrame);
    for (let f = 0; f < whole; ++f) {
      groups.push(body.slice(f * linesPerFrame, (f + 1) * linesPerFrame));
    }
    rest = body.slice(whole * linesPerFrame);
  }
  const Split = (group) => countLine && group.length > 0 ?
      {rows: group.slice(1), ticks: CountLineTicks(group[0])} : {rows: group, ticks: 1};
  const InRange = (number) => number >= firstFrame && number <= lastFrame;
  return {
    frames: groups.map(Split).filter((_, f) => InRange(f + 1)),
    restRows: rest.length > 0 && InRange(groups.length + 1) ? Split(rest).rows : [],
  };
}

// What the player shows: `frames`, each for the ticks in `counts`, in a
// loop when the file holds two or more frames converted; frames[0] is the
// first frame, shown at tick 1. `framing` holds the options of Framing
// other than the lines per frame. Every frame has `height` rows of `width`
// cells: the widest row of the frames converted, and the tallest frame
// with a separator.
export function ExpectedFrames(bytes, linesPerFrame, framing = {}) {
  const {frames: converted, restRows} =
      Framing(SplitLines(bytes), {linesPerFrame, ...framing});
  const rows = [...converted.flatMap((frame) => frame.rows), ...restRows];
  const width = Math.max(0, ...rows.map((row) => row.length));
  const height = framing.separator !== undefined ?
      Math.max(1, ...converted.map((frame) => frame.rows.length)) :
      linesPerFrame - (framing.countLine ? 1 : 0);
  const Text = (frameRows) =>
      FrameText(Array.from({length: height}, (_, r) => Pad(frameRows[r] ?? [], width)));
  if (converted.length === 0) {
    // A file without a frame shows "DDD" in row 1 unless its lines fill it.
    const first = restRows.length > 0 ? restRows : [[...Buffer.from('DDD')]];
    return {frames: [Text(first)], counts: [1], width, height, frameCount: 0};
  }
  return {
    frames: converted.map((frame) => Text(frame.rows)),
    counts: converted.map((frame) => frame.ticks),
    width, height, frameCount: converted.length,
  };
}

// One loop of the player tick by tick: each frame repeated for its count.
export function Timeline(frames, counts) {
  return frames.flatMap((frame, f) => Array(counts[f]).fill(frame));
}

// Tick k (from 1) of a player that loops over `frames`.
export function Cycle(frames, ticks) {
  return Array.from({length: ticks}, (_, k) => frames[k % frames.length]);
}

// The player page is one <text-reel> element, whose open shadow root holds
// the screen and the controls: these reach into it from the test.
// The player's text as a reader sees it (the shadow root's, which the
// body's innerText leaves out).
export const PlayerText = (page) => page.evaluate(
    () => document.querySelector('text-reel').shadowRoot.getElementById('player').innerText);
// The screen's text, or '' before the element has one.
export const ScreenTextSoFar = (page) => page.evaluate(
    () => document.querySelector('text-reel')?.shadowRoot?.getElementById('screen').textContent ??
        '');
// Takes the focus from whatever holds it, also inside the shadow root.
export const BlurFocus = (page) => page.evaluate(() => {
  let focused = document.activeElement;
  while (focused?.shadowRoot?.activeElement) focused = focused.shadowRoot.activeElement;
  focused?.blur();
});

// Loads a page under Playwright's clock, paused, so that nothing but runFor
// moves the player. Any page error or console error is collected in
// `errors`, which the caller checks. `contextOptions` go to the browser
// context, `fragment` (with its "#") to the page's address, and `setup`
// runs with the page and the context before the page loads.
export async function OpenPage(browser, pagePath,
                               {contextOptions = {}, fragment = '', setup} = {}) {
  const context = await browser.newContext(contextOptions);
  const page = await context.newPage();
  const errors = [];
  page.on('pageerror', (error) => errors.push(`page error: ${error.message}`));
  page.on('console', (message) => {
    if (message.type() === 'error') errors.push(`console error: ${message.text()}`);
  });
  await setup?.(page, context);
  await page.clock.install({time: 0});
  await page.clock.pauseAt(1000);
  await page.goto(pathToFileURL(pagePath).href + fragment);
  return {page, context, errors};
}

// Opens the player page at `pagePath` as OpenPage does, waits until its
// screen shows a frame, runs `body` with the session, then checks that the
// page reported no error, and closes it.
export async function WithPlayerPage(browser, pagePath, options, body) {
  const session = await OpenPage(browser, pagePath, options);
  const {page} = session;
  try {
    const deadline = Date.now() + 5000;
    while (!(await ScreenTextSoFar(page))) {
      if (Date.now() > deadline) throw new Error(`${pagePath}: #screen stayed empty`);
      await new Promise((resolve) => setTimeout(resolve, 20));
    }
    await body(session);
    assert.deepEqual(session.errors, []);
  } finally {
    await session.context.close();
  }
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


// The options a format refuses: each row's arguments, added to `baseArgs`,
// must fail and write nothing at the output path (`name` + `extension`).
export function ItRefuses(describe, it, title, baseArgs, extension, cases) {
  describe(title, () => {
    for (const c of cases) {
      it(`${c.what} (${c.args.join(' ')}) fails and writes nothing`, () => {
        const frameFile = path.join(outDir, 'refused.txt');
        const output = path.join(outDir, `refused${extension}`);
        mkdirSync(outDir, {recursive: true});
        writeFileSync(frameFile, 'a\nb\n');
        rmSync(output, {force: true});
        const run = RunTextreel([...baseArgs, ...c.args, frameFile, output]);
        assert.notEqual(run.status, 0, run.stderr);
        assert.ok(!existsSync(output), 'nothing written');
      });
    }
  });
}
