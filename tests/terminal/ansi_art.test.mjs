// Stand-ins for ANSI art, frame files played through a terminal with
// `textreel --terminal --format json`, each frame compared cell by cell
// with the headless xterm.js fed the same bytes: the lines joined with
// CR LF, header lines before the first frame, and before each frame a
// clear and home (ESC [2J ESC [H) unless the frames are kept. Our clearing
// leaves a sequence that has begun unbroken, the reference's ESC would
// break it; so where a sequence runs across a clearing, the case gives the
// reference's bytes by hand: the part of the sequence before the clearing
// moved after it, which is what the rules make of it.

import { test } from 'node:test';
import assert from 'node:assert/strict';
import { mkdtempSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';

import { Framing } from '../player/support.mjs';
import { compare } from './compare.mjs';
import { ReferenceTerminal } from './reference.mjs';
import { frameScreen, reelOf } from './reel_screens.mjs';

const work = mkdtempSync(join(tmpdir(), 'terminal-ansi-art-'));
const E = '\x1b';
const CSI = '\x1b[';
const CLEAR = `${CSI}2J${CSI}H`;

// The reference's bytes for each frame of a file of `lines`, framed by the
// player suite's model of the framing options: the header (the first
// `skip` lines) before the first, each frame's lines joined with CR LF
// (its last line end not written, a count line not at all), after a
// clearing unless `keep`.
function referenceFeeds(lines, { per, separator, skip = 0, keep = false, count = false }) {
  const { frames } = Framing(lines.map((line) => [...Buffer.from(line)]),
    { linesPerFrame: per, separator, countLine: count, skipLines: skip });
  const header = lines.slice(0, skip).map((line) => line + '\r\n').join('');
  return frames.map((frame, f) => (f === 0 ? header : '') + (keep ? '' : CLEAR) +
    frame.rows.map((row) => Buffer.from(row).toString()).join('\r\n'));
}

const CASES = [
  {
    name: 'a sprite whose colour sequences run across line ends, frames between separators',
    // The first colour sequence begins at the end of a line and ends on
    // the next; 256- and 24-bit colours, a background left set across a
    // line end. The line ends inside the sequences still move the cursor
    // (C0 controls in a sequence are executed), so each frame is 4 columns
    // by 5 rows, where text with the sequences read as text would be 17
    // columns wide.
    lines: [
      `${CSI}38;5`, `;16m##${CSI}48;2;200;`, `100;0m  ${CSI}0m##`, `${CSI}1;3`, '1m/\\/\\',
      '%',
      `${CSI}38;5`, `;196m##${CSI}48;2;0;`, `100;200m  ${CSI}0m##`, `${CSI}1;3`, '2m\\/\\/',
      '%',
    ],
    options: ['--separator', '%'],
    framing: { separator: '%' },
    size: [4, 5],
  },
  {
    name: 'cursor-positioned frames of one line each: a ball that moves and bounces',
    lines: [0, 1, 2, 3, 4, 5, 6].map((t) => {
      const x = 1 + 3 * t, y = 1 + Math.abs(3 - t);
      return `${CSI}1;1H+${'-'.repeat(20)}+${CSI}${y + 1};${x + 1}H${CSI}33mo${CSI}0m${CSI}6;1Ht=${t}`;
    }),
    options: ['--lines', '1', '--terminal-size', '24x6'],
    framing: { per: 1 },
    size: [24, 6],
  },
  {
    name: '--terminal=keep frames drawing only their changes',
    lines: [
      `${CSI}44m${' '.repeat(12)}${CSI}2;1H${' '.repeat(12)}${CSI}0m${CSI}3;1Hscore 0`,
      `${CSI}1;3H${CSI}41m ${CSI}0m${CSI}3;7H1`,
      `${CSI}1;3H${CSI}44m ${CSI}1;4H${CSI}41m ${CSI}0m${CSI}3;7H2`,
      `${CSI}2;4H${CSI}42mX${CSI}0m${CSI}3;1H${CSI}Kdone`,
    ],
    options: ['--terminal=keep', '--lines', '1', '--terminal-size', '12x3'],
    framing: { per: 1, keep: true },
    size: [12, 3],
  },
  {
    name: 'header lines and count lines are not shown; frames of several lines',
    lines: [
      'ANSI ART BY NOBODY', `${CSI}1mheader${CSI}0m`,
      '3', `${CSI}36m/--\\`, `\\--/${CSI}0m`,
      '1', `${CSI}35m\\--/`, `/--\\${CSI}0m`,
    ],
    options: ['--skip-lines', '2', '--lines', '3', '--count-line'],
    framing: { per: 3, skip: 2, count: true },
    size: [4, 2],
    ticks: [3, 1],
  },
  {
    name: 'a background set in one frame stays set, and the clearing blanks to the default',
    lines: ['red', `${CSI}41mon red`, '%', 'after', '%'],
    options: ['--separator', '%', '--terminal-size', '8x2'],
    size: [8, 2],
    // ESC [2J would erase with the red background; the clearing between
    // frames gives a blank screen, the SGR state left as it was.
    feeds: [`${CLEAR}red\r\n${CSI}41mon red`, `${CSI}49m${CLEAR}${CSI}41mafter`],
  },
  {
    name: 'a header line holding a lone ESC: its sequence colours the first frame',
    lines: ['TITLE', E, '[31mred frame', 'line 2', '%', 'still red', '%'],
    options: ['--skip-lines', '2', '--separator', '%'],
    size: [9, 2],
    // The header's CR LF after the ESC is executed inside the sequence.
    feeds: [`TITLE\r\n\r\n${CLEAR}${E}[31mred frame\r\nline 2`, `${CLEAR}still red`],
  },
  {
    name: 'a sequence begun at the end of a frame ends in the next',
    lines: [`one${CSI}3`, '%', '2mtwo', '%', `${E}]0;a title`, `${E}\\three${CSI}4`, '%', 'mfour', '%'],
    options: ['--separator', '%', '--terminal-size', '6x2'],
    size: [6, 2],
    // An OSC title that runs across a line end shows nothing: the CR LF
    // inside it is no line end for the screen.
    feeds: ['one', `${CLEAR}${CSI}32mtwo`, `${CLEAR}three`, `${CLEAR}${CSI}4mfour`],
  },
];

for (const c of CASES) {
  test(c.name, async () => {
    const path = join(work, `${CASES.indexOf(c)}.ans`);
    writeFileSync(path, c.lines.join('\n') + '\n');
    const reel = reelOf(path, ['--terminal', '--cursor', 'show', '--delay', '50', ...c.options]);
    assert.deepEqual([reel.width, reel.height], c.size, 'the screen');
    const feeds = c.feeds ?? referenceFeeds(c.lines, c.framing);
    assert.equal(reel.frames.length, feeds.length, 'frames');
    const ticks = c.ticks ?? feeds.map(() => 1);
    assert.deepEqual(reel.frames.map((frame) => frame.duration), ticks.map((n) => 50 * n));
    const terminal = new ReferenceTerminal(...c.size);
    for (let f = 0; f < feeds.length; ++f) {
      await terminal.write(feeds[f]);
      compare({ where: `frame ${f}` }, frameScreen(reel, f), terminal.screen());
    }
    terminal.dispose();
  });
}
