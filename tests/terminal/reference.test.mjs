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

// A blank with the default background and no underline, inverse or strike
// looks the same whatever its other attributes: such blanks are compared
// as one kind.
function normal(cell) {
  if (cell.width === 0) return { width: 0 };
  if (cell.text === ' ' && cell.bg === 'default' && (cell.flags & 56) === 0) {
    return { text: ' ', width: 1, blank: true };
  }
  return cell;
}

// Compares one case and returns the cells left out. The cursor is
// compared unless its row had cells left out, where the two disagree on
// the columns the clusters take.
function compare(testCase, mine, theirs) {
  assert.equal(mine.columns, theirs.columns, 'columns');
  assert.equal(mine.rows, theirs.rows, 'rows');
  assert.equal(mine.alternate, theirs.alternate, 'alternate screen');
  assert.equal(mine.synchronized, theirs.synchronized, 'synchronized update');
  let leftOut = 0;
  const rowsLeftOut = new Set();
  for (let y = 0; y < mine.rows; ++y) {
    for (let x = 0; x < mine.columns; ++x) {
      const a = normal(mine.lines[y][x]);
      const b = normal(theirs.lines[y][x]);
      if (testCase.joins && a.text !== undefined && [...a.text].length > 1 &&
          a.text !== b.text) {
        leftOut += mine.columns - x;
        rowsLeftOut.add(y);
        break;
      }
      assert.deepEqual(a, b, `row ${y} column ${x}`);
    }
  }
  if (!rowsLeftOut.has(mine.cursor.row)) {
    assert.deepEqual(mine.cursor, theirs.cursor, 'cursor');
  }
  return leftOut;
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
