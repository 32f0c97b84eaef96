// Reels that `textreel --format json` writes, read back as screens in the
// shape terminal_cells prints, and recordings played on the reference
// instant by instant, so that each of our frames can be compared with the
// reference's screen at the instant the frame starts. The recordings are
// read here from the files themselves (asciicast v2 and v3, typescripts
// with either timing form), sharing nothing with textreel's readers.

import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';

import { compare } from './compare.mjs';
import { ReferenceTerminal } from './reference.mjs';

export const TEXTREEL = process.env.TEXTREEL ?? '../../build/programs/textreel/textreel';

// The reel textreel makes of the file `path`, with `options` before it.
export function reelOf(path, options = []) {
  const text = execFileSync(TEXTREEL, ['--format', 'json', '--quiet', ...options, path, '-'], {
    encoding: 'utf8',
    maxBuffer: 1 << 28,
  });
  return JSON.parse(text);
}

const FLAGS = { bold: 1, faint: 2, italic: 4, underline: 8, inverse: 16, strike: 32 };

// Frame `f` of `reel` as a screen of the reel's size (its frames are
// padded to the largest screen the input takes).
export function frameScreen(reel, f) {
  const frame = reel.frames[f];
  const lines = frame.rows.map((index) => {
    const cells = [];
    for (const [text, width, styleIndex] of reel.rows[index]) {
      const style = reel.styles[styleIndex];
      const cell = {
        text,
        width,
        fg: style.foreground,
        bg: style.background,
        flags: style.attributes.reduce((sum, name) => sum | FLAGS[name], 0),
      };
      cells.push(cell);
      if (width === 2) cells.push({ ...cell, text: '', width: 0 });
    }
    return cells;
  });
  const cursor = frame.cursor ?? { row: 0, column: 0, visible: false };
  return {
    padded: true,
    columns: reel.width,
    rows: reel.height,
    cursor: { row: cursor.row, column: cursor.column, visible: cursor.visible },
    lines,
  };
}

/**
 * A recording as this file reads it: the first size and the events in
 * order, each at its time in microseconds from the start.
 * @typedef {{columns: number, rows: number, events: {time: number,
 *            code: string, data: (string|Uint8Array)}[]}} Recording
 */

const Micro = (seconds) => Math.round(Number(seconds) * 1e6);

// An asciicast recording of version 2 (times from the start) or 3
// (intervals, comments, the size under `term`).
export function readAsciicast(text) {
  const lines = text.split('\n').filter((line) => line.trim() !== '');
  const header = JSON.parse(lines[0]);
  const v3 = header.version === 3;
  const recording = {
    columns: v3 ? header.term.cols : header.width,
    rows: v3 ? header.term.rows : header.height,
    events: [],
  };
  let time = 0;
  for (const line of lines.slice(1)) {
    if (v3 && line.startsWith('#')) continue;
    const [at, code, data] = JSON.parse(line);
    time = v3 ? time + Micro(at) : Micro(at);
    recording.events.push({ time, code, data });
  }
  return recording;
}

// A typescript and its timing file: `DELAY BYTES` lines, or the advanced
// form's `O DELAY BYTES` (output), `I` (input, not in the typescript
// unless logged there too), `S DELAY SIGWINCH ROWS=R COLS=C` and `H`
// lines (header facts: the size as COLUMNS and LINES). The typescript's
// first line is script's own and no output.
export function readTypescript(typescript, timing) {
  const recording = { columns: 80, rows: 24, events: [] };
  let at = typescript.indexOf(0x0a) + 1;
  let time = 0;
  for (const line of timing.split('\n')) {
    const words = line.trim().split(/\s+/);
    if (words[0] === '') continue;
    if (/^[0-9.]+$/.test(words[0])) words.unshift('O');
    const [kind, delay, ...rest] = words;
    time += Micro(delay);
    if (kind === 'H') {
      if (rest[0] === 'COLUMNS') recording.columns = Number(rest[1]);
      if (rest[0] === 'LINES') recording.rows = Number(rest[1]);
    } else if (kind === 'O') {
      const count = Number(rest[0]);
      recording.events.push({ time, code: 'o', data: typescript.subarray(at, at + count) });
      at += count;
    } else if (kind === 'S') {
      const size = Object.fromEntries(rest.slice(1).map((word) => word.split('=')));
      recording.events.push({ time, code: 'r', data: `${size.COLS}x${size.ROWS}` });
    }
  }
  return recording;
}

// The reference's screen after each instant of `recording` (all the
// events of one time together), in time order.
export async function referenceInstants(recording) {
  const terminal = new ReferenceTerminal(recording.columns, recording.rows);
  const instants = [];
  const events = recording.events;
  for (let k = 0; k < events.length;) {
    const time = events[k].time;
    for (; k < events.length && events[k].time === time; ++k) {
      const { code, data } = events[k];
      if (code === 'o') {
        await terminal.write(data);
      } else if (code === 'r') {
        const [columns, rows] = data.split('x').map(Number);
        terminal.resize(columns, rows);
      }
    }
    instants.push({ time, screen: terminal.screen() });
  }
  terminal.dispose();
  return instants;
}

// Whether `mine` agrees with the reference's screen `theirs`.
function agrees(options, mine, theirs) {
  try {
    compare(options, mine, theirs);
    return true;
  } catch {
    return false;
  }
}

// Compares every frame of `reel` with the reference's screen at the
// instant it starts. A frame starts at its instant's time in whole
// milliseconds, or a millisecond after the frame before when two instants
// fall in one; the first frame starts at 0. Instants the reference shows
// between two of our frames are not compared (a synchronized update
// shows none of them). The reference's screen after the last instant is
// the last frame. Returns the index of each frame's instant.
export function compareFrames(reel, instants, options = {}) {
  assert.ok(reel.frames.length > 0, 'no frame');
  const matched = [];
  let after = -1;
  for (let f = 0; f < reel.frames.length; ++f) {
    const mine = frameScreen(reel, f);
    const start = reel.frames[f].start;
    const before = f === 0 ? -Infinity : reel.frames[f - 1].start;
    // The instants whose time gives this frame's start.
    const candidates = [];
    for (let k = after + 1; k < instants.length; ++k) {
      const expected = f === 0 ? 0 : Math.max(before + 1, Math.round(instants[k].time / 1000));
      if (Math.abs(expected - start) <= 1) candidates.push(k);
      else if (expected > start + 1) break;
    }
    const where = `frame ${f} at ${start} ms`;
    assert.ok(candidates.length > 0, `${where}: no instant of the recording starts there`);
    const found = candidates.find((k) => agrees(options, mine, instants[k].screen));
    if (found === undefined) {
      // Says where the frame and the instant most likely its own differ.
      const k = candidates.at(-1);
      compare({ ...options, where: `${where} (instant ${instants[k].time} us)` }, mine, instants[k].screen);
    }
    matched.push(found);
    after = found;
  }
  compare({ ...options, where: 'the last frame, at the end' },
    frameScreen(reel, reel.frames.length - 1), instants.at(-1).screen);
  return matched;
}

// The text of a screen's row `y`, trailing blanks dropped.
export function rowText(screen, y) {
  return screen.lines[y].map((cell) => cell.text).join('').trimEnd();
}
