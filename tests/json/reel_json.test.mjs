// textreel --format json, read back with Node's own JSON parser and checked
// against the frame files the tests write: every frame's time, its rows of
// cells (text, width, colours, attributes) and the table of rows they name.
// Widths come from Unicode's East Asian Width and emoji presentation of the
// characters used, colours from xterm's default palette; the stand-ins'
// cells from the player suite's model of a frame file (text_model.mjs),
// which shares nothing with the converter.
import assert from 'node:assert/strict';
import { execFileSync, spawnSync } from 'node:child_process';
import { mkdtempSync, readFileSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { test } from 'node:test';

import { Donut, E, ShortFilm, Sprite, Utf8, WideCartoon } from '../player/stand_ins.mjs';
import { PlayerReel, RowExtent } from '../player/text_model.mjs';

const textreel = process.env.TEXTREEL;
if (!textreel) throw new Error('TEXTREEL names no textreel program');
const work = mkdtempSync(join(tmpdir(), 'reel-json-'));
const ESC = '\x1b';
const DEFAULT_STYLE = { foreground: 'default', background: 'default', attributes: [] };

// Runs textreel --format json on `content` with `options`; returns the
// parsed document and its text.
function reelOf(content, options = [], name = 'frames.txt') {
  const path = join(work, name);
  writeFileSync(path, content);
  const text = execFileSync(textreel, ['--format', 'json', '--quiet', ...options, path, '-'], {
    encoding: 'utf8',
    maxBuffer: 1 << 28,
  });
  return { reel: JSON.parse(text), text };
}

// Frame f's rows as arrays of cells, each with its style spelled out.
function frameCells(reel, f) {
  return reel.frames[f].rows.map((index) =>
    reel.rows[index].map(([text, width, style]) => ({ text, width, style: reel.styles[style] })),
  );
}

// Frame f's rows as text, trailing blanks dropped.
function frameText(reel, f) {
  return frameCells(reel, f).map((row) => row.map((cell) => cell.text).join('').trimEnd());
}

// What every document holds whatever its frames: rows exactly the width,
// each distinct and each used, frames that follow each other in time.
function checkShape(reel) {
  assert.equal(reel.version, 1);
  assert.equal(reel.styles[0].foreground, 'default');
  assert.deepEqual(reel.styles[0], DEFAULT_STYLE);
  for (const row of reel.rows) {
    assert.equal(row.reduce((sum, [, width]) => sum + width, 0), reel.width);
    for (const [, , style] of row) assert.ok(style >= 0 && style < reel.styles.length);
  }
  const spelled = reel.rows.map((row) => JSON.stringify(row));
  assert.equal(new Set(spelled).size, spelled.length, 'a row is written twice');
  const used = new Set(reel.frames.flatMap((frame) => frame.rows));
  assert.equal(used.size, reel.rows.length, 'a row no frame uses');
  let start = 0;
  for (const frame of reel.frames) {
    assert.equal(frame.rows.length, reel.height);
    assert.equal(frame.start, start);
    start += frame.duration;
    assert.equal('cursor' in frame, false, 'a frame file has no cursor');
  }
  assert.equal(reel.duration, start);
  assert.deepEqual(reel.chapters, []);
}

test('frames of plain lines: their text, times from count lines and --delay', () => {
  const lines = ['3', 'ab', 'c', '1', 'ab', 'long line', '2', 'c', 'ab'];
  const { reel } = reelOf(lines.join('\n') + '\n', ['--lines', '3', '--count-line', '--delay', '40'], 'plain.txt');
  checkShape(reel);
  assert.equal(reel.title, 'plain', 'the file name without its extension');
  assert.equal(reel.width, 'long line'.length);
  assert.equal(reel.height, 2);
  assert.deepEqual(
    reel.frames.map((frame) => [frame.start, frame.duration]),
    [[0, 120], [120, 40], [160, 80]],
  );
  assert.deepEqual([0, 1, 2].map((f) => frameText(reel, f)), [['ab', 'c'], ['ab', 'long line'], ['c', 'ab']]);
  // The same line is the same row of the table.
  assert.equal(reel.frames[0].rows[0], reel.frames[1].rows[0]);
  assert.equal(reel.frames[0].rows[1], reel.frames[2].rows[0]);
  for (const f of [0, 1, 2]) {
    for (const row of frameCells(reel, f)) {
      for (const cell of row) assert.deepEqual([cell.width, cell.style], [1, DEFAULT_STYLE]);
    }
  }
});

test('clusters and widths: combining marks, wide characters, emoji', () => {
  const cases = [
    // [line, the cells' texts and widths]
    ['e\u0301x', [['e\u0301', 1], ['x', 1]]],
    ['\u5b57a', [['\u5b57', 2], ['a', 1]]],
    ['\uff21', [['\uff21', 2]]],
    ['\u{1f44d}\u{1f3fd}.', [['\u{1f44d}\u{1f3fd}', 2], ['.', 1]]],
    ['\u{1f469}\u200d\u{1f469}\u200d\u{1f467}', [['\u{1f469}\u200d\u{1f469}\u200d\u{1f467}', 2]]],
    ['\u{1f1eb}\u{1f1f7}', [['\u{1f1eb}\u{1f1f7}', 2]]],
    ['\u2764\ufe0f', [['\u2764\ufe0f', 2]]],
    ['a\tb', [['a', 1], ...Array(7).fill([' ', 1]), ['b', 1]]],
  ];
  const { reel } = reelOf(cases.map(([line]) => line).join('\n') + '\n', ['--lines', String(cases.length)]);
  checkShape(reel);
  const rows = frameCells(reel, 0);
  cases.forEach(([line, cells], r) => {
    const own = rows[r].slice(0, cells.length).map((cell) => [cell.text, cell.width]);
    assert.deepEqual(own, cells, JSON.stringify(line));
    for (const cell of rows[r].slice(cells.length)) assert.deepEqual([cell.text, cell.width], [' ', 1]);
  });
});

test('colours and attributes from SGR sequences, as #rrggbb or default', () => {
  const sgr = (codes) => `${ESC}[${codes}m`;
  const line =
    `${sgr('1;31')}R${sgr(0)}${sgr('38;5;196')}X${sgr('48;2;1;2;3')}Y${sgr(0)}` +
    `${sgr('2;3;4')}i${sgr('0;7;9')}Z${sgr('0;38:2::16:32:48;104')}C${sgr(0)}p`;
  const { reel } = reelOf(line + '\n', ['--lines', '1']);
  checkShape(reel);
  const cells = frameCells(reel, 0)[0];
  const style = (foreground, background, attributes) => ({ foreground, background, attributes });
  assert.deepEqual(
    cells.map((cell) => [cell.text, cell.style]),
    [
      ['R', style('#cd0000', 'default', ['bold'])],
      ['X', style('#ff0000', 'default', [])],
      ['Y', style('#ff0000', '#010203', [])],
      ['i', style('default', 'default', ['faint', 'italic', 'underline'])],
      ['Z', style('default', 'default', ['inverse', 'strike'])],
      ['C', style('#102030', '#5c5cff', [])],
      ['p', DEFAULT_STYLE],
    ],
  );
  // Each style once.
  const spelled = reel.styles.map((entry) => JSON.stringify(entry));
  assert.equal(new Set(spelled).size, spelled.length);
});

test('frames of other heights are padded with blank rows; text that JSON escapes', () => {
  const content = ['say "hi"', 'a\\b', '%', 'one', '%', '%', 'x\x01y', ''].join('\n');
  const { reel } = reelOf(content, ['--separator', '%', '--title', 'a "quoted" \\ title']);
  checkShape(reel);
  assert.equal(reel.title, 'a "quoted" \\ title');
  assert.equal(reel.height, 2);
  assert.deepEqual(
    reel.frames.map((_, f) => frameText(reel, f)),
    [['say "hi"', 'a\\b'], ['one', ''], ['', ''], ['x\u2401y', '']],
  );
});

test('no frame: an empty list of frames', () => {
  const { reel } = reelOf('', ['--lines', '2']);
  checkShape(reel);
  assert.deepEqual(reel.frames, []);
  assert.deepEqual(reel.rows, []);
});

test('the same text on one thread and on many, and to a file', () => {
  // Enough lines that the reading is split in ranges across threads.
  const lines = [];
  for (let f = 0; f < 6000; f++) {
    for (let r = 0; r < 5; r++) lines.push(`${ESC}[3${(f + r) % 8}m${'#'.repeat((f * 7 + r) % 60)}|${f % 97}`);
  }
  const content = lines.join('\n') + '\n';
  const one = reelOf(content, ['--lines', '5', '--jobs', '1'], 'many.txt').text;
  const many = reelOf(content, ['--lines', '5', '--jobs', '8'], 'many.txt').text;
  assert.equal(many, one);
  const reel = JSON.parse(one);
  checkShape(reel);
  assert.equal(reel.frames.length, 6000);
  assert.deepEqual(frameText(reel, 5999), lines.slice(-5).map((line) => line.replace(/\x1b\[3\dm/, '')));
  const out = join(work, 'many.json');
  const run = spawnSync(textreel, ['--format', 'json', '--lines', '5', join(work, 'many.txt'), out]);
  assert.equal(run.status, 0, String(run.stderr));
  assert.equal(readFileSync(out, 'utf8'), one);
});

// A model cell's style as the JSON spells it.
function ModelStyle(style) {
  const colour = (rgb) => (rgb === null ? 'default' : '#' + rgb.toString(16).padStart(6, '0'));
  const names = ['bold', 'faint', 'italic', 'underline', 'inverse', 'strike'];
  return {
    foreground: colour(style.fg),
    background: colour(style.bg),
    attributes: names.filter((name) => style[name]),
  };
}

test('stand-ins: every cell as the model of the frame file has it', () => {
  const cases = [
    { name: 'film', bytes: ShortFilm(), options: { lines: 6, countLine: true }, args: ['--lines', '6', '--count-line'] },
    { name: 'donut', bytes: Donut(4), options: { lines: 9 }, args: ['--lines', '9'] },
    { name: 'wide', bytes: WideCartoon(3), options: { lines: 6 }, args: ['--lines', '6'] },
    { name: 'sprite', bytes: Utf8(...Sprite(true), ...Sprite(false)), options: { lines: 6 }, args: ['--lines', '6'] },
    {
      name: 'emoji',
      bytes: Utf8('🏃‍♀️💨 👍🏽', '🏳️‍🌈👩🏽‍💻❤️', '🇯🇵🇫🇷 1️⃣ #️⃣', '東京 ｶﾀｶﾅ ＦＵＬＬ'),
      options: { lines: 2 },
      args: ['--lines', '2'],
    },
    {
      name: 'styles',
      bytes: Utf8(`${E('1;4;38;5;33')}ab ${E('22;24;48;2;9;8;7')} c${E(0)}  `, `${E('7;93')}x${E('27;2;3;9')}y${E(0)}z`),
      options: { lines: 2 },
      args: ['--lines', '2'],
    },
  ];
  for (const c of cases) {
    const model = PlayerReel(c.bytes, c.options);
    const { reel } = reelOf(c.bytes, ['--delay', '50', ...c.args], `${c.name}.txt`);
    checkShape(reel);
    assert.equal(reel.width, model.width, c.name);
    assert.equal(reel.height, model.height, c.name);
    assert.deepEqual(reel.frames.map((frame) => frame.duration), model.frames.map((frame) => 50 * frame.ticks), c.name);
    model.frames.forEach((frame, f) => {
      const rows = frameCells(reel, f);
      for (let r = 0; r < model.height; ++r) {
        const cells = frame.rows[r] ?? [];
        const extent = RowExtent(cells);
        const expected = [];
        let column = 0;
        for (const cell of cells) {
          if (column >= extent) break;
          expected.push({ text: cell.text, width: cell.width, style: ModelStyle(cell.style) });
          column += cell.width;
        }
        for (; column < model.width; ++column) expected.push({ text: ' ', width: 1, style: DEFAULT_STYLE });
        assert.deepEqual(rows[r], expected, `${c.name}: frame ${f + 1} row ${r + 1}`);
      }
    });
  }
});
