// Compares a screen of ours with the reference's, cell by cell: text,
// width, colours, attributes, and the cursor. Ours comes from
// terminal_cells, or from a frame of `textreel --format json`
// (reel_screens.mjs), whose frames are padded to the reel's largest size:
// there the cells past the reference's screen must be plain blanks.

import assert from 'node:assert/strict';

// A blank with the default background and no underline, inverse or strike
// looks the same whatever its other attributes: such blanks are compared
// as one kind.
export function normal(cell) {
  if (cell.width === 0) return { width: 0 };
  if (cell.text === ' ' && cell.bg === 'default' && (cell.flags & 56) === 0) {
    return { text: ' ', width: 1, blank: true };
  }
  return cell;
}

const BLANK = { text: ' ', width: 1, blank: true };

// Compares one screen and returns the cells left out. Where `joins` is
// set, the reference may split a cluster that ours joins (emoji sequences,
// flags, an emoji with U+FE0F, a mark after an SGR): the rest of that row
// is left out. The cursor is compared unless its row had cells left out,
// where the two disagree on the columns the clusters take. `where` names
// the screen in messages.
export function compare({ joins = false, where = '' }, mine, theirs) {
  const at = where ? `${where}: ` : '';
  if (mine.padded) {
    assert.ok(mine.columns >= theirs.columns && mine.rows >= theirs.rows,
      `${at}a screen of ${mine.columns}x${mine.rows} for ${theirs.columns}x${theirs.rows}`);
  } else {
    assert.equal(mine.columns, theirs.columns, `${at}columns`);
    assert.equal(mine.rows, theirs.rows, `${at}rows`);
  }
  if (mine.alternate !== undefined) {
    assert.equal(mine.alternate, theirs.alternate, `${at}alternate screen`);
    assert.equal(mine.synchronized, theirs.synchronized, `${at}synchronized update`);
  }
  let leftOut = 0;
  const rowsLeftOut = new Set();
  for (let y = 0; y < mine.rows; ++y) {
    for (let x = 0; x < mine.columns; ++x) {
      const a = normal(mine.lines[y][x]);
      if (y >= theirs.rows || x >= theirs.columns) {
        assert.deepEqual(a, BLANK, `${at}row ${y} column ${x}, past the reference's screen`);
        continue;
      }
      const b = normal(theirs.lines[y][x]);
      if (joins && a.text !== undefined && [...a.text].length > 1 && a.text !== b.text) {
        leftOut += theirs.columns - x;
        rowsLeftOut.add(y);
        break;
      }
      assert.deepEqual(a, b, `${at}row ${y} column ${x}`);
    }
  }
  if (!rowsLeftOut.has(mine.cursor.row)) {
    assert.deepEqual(mine.cursor, theirs.cursor, `${at}cursor`);
  }
  return leftOut;
}
