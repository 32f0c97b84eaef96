// Escape-sequence cases run through textreel's terminal (terminal_cells)
// and through the headless xterm.js, compared cell by cell: text, width,
// colours, attributes, and the cursor. Where xterm.js splits a cluster
// that ours joins (emoji sequences, flags, an emoji with U+FE0F, a mark
// after an SGR), a case says so and the rest of that row is left out of
// the comparison. Two things are ours alone and tested in the C++ suite:
// an invalid UTF-8 sequence is one U+FFFD (xterm.js drops it), and a
// hyperlink (OSC 8) is not underlined.

import { test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';

import { CASES } from './cases.mjs';
import { compare } from './compare.mjs';
import { referenceScreen } from './reference.mjs';

const CELLS = process.env.TERMINAL_CELLS ?? '../../build/tests/terminal/terminal_cells';

function ours(run) {
  const args = [String(run.columns), String(run.rows)];
  if (run.piece) args.push('--piece', String(run.piece));
  for (const resize of run.resizes ?? []) {
    args.push('--resize', `${resize.at}:${resize.columns}x${resize.rows}`);
  }
  return JSON.parse(execFileSync(CELLS, args, { input: run.bytes }).toString());
}

for (const testCase of CASES) {
  test(testCase.name, async () => {
    const run = {
      columns: testCase.columns,
      rows: testCase.rows,
      bytes: Buffer.isBuffer(testCase.input)
        ? testCase.input : Buffer.from(testCase.input, 'utf8'),
      piece: testCase.piece,
      resizes: testCase.resizes,
    };
    const mine = ours(run);
    const theirs = await referenceScreen(run);
    const leftOut = compare(testCase, mine, theirs);
    if (testCase.joins) assert.ok(leftOut > 0, 'the reference joined it too');
  });
}
