// Real programs recorded on this machine by the suite itself (see
// recordings.mjs), converted with `textreel --format json` and compared
// frame by frame with the headless xterm.js fed the same events instant by
// instant: each of our frames with the reference's screen at the instant
// it starts, the last with its screen at the end. Besides, what each
// program is known to draw is looked for in the frames, from its input
// alone: the names ls lists in the colours it was given, every step of the
// progress bar, the file in the alternate screen, the size after a resize.

import { test } from 'node:test';
import assert from 'node:assert/strict';
import { mkdtempSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';

import {
  LS_NAMES, PROGRESS_STEPS, SHOWN_FILE, fullScreen, fullScreenResized, lsColor, lsScript,
  progressBar, resizedCast, resizedScript,
} from './recordings.mjs';
import { compareFrames, frameScreen, reelOf, referenceInstants, rowText } from './reel_screens.mjs';

const work = mkdtempSync(join(tmpdir(), 'terminal-recorded-'));

async function checked(recorded) {
  const reel = reelOf(recorded.path, recorded.options);
  const instants = await referenceInstants(recorded.recording);
  compareFrames(reel, instants);
  const screens = reel.frames.map((_, f) => frameScreen(reel, f));
  return { reel, screens };
}

// The cells of the first place `word` stands on `screen`, or null.
function cellsOf(screen, word) {
  for (let y = 0; y < screen.rows; ++y) {
    const x = rowText(screen, y).indexOf(word);
    if (x >= 0) return screen.lines[y].slice(x, x + word.length);
  }
  return null;
}

const COLOURS = {
  docs: ['#0000ee', 'default', 1],
  link: ['#00cdcd', 'default', 1],
  'run.sh': ['#00cd00', 'default', 1],
  'backup.tar.gz': ['#cd0000', 'default', 1],
  'photo.png': ['#ff8700', 'default', 0],
  dangling: ['#ffffff', '#ff0000', 0],
  'notes.txt': ['default', 'default', 0],
};

for (const [what, record] of [['as an asciicast', lsColor], ['through script', lsScript]]) {
  test(`a coloured ls ${what}`, async () => {
    const { reel, screens } = await checked(record(work));
    assert.deepEqual([reel.width, reel.height], [40, 8]);
    const last = screens.at(-1);
    for (const name of LS_NAMES) {
      const cells = cellsOf(last, name);
      assert.ok(cells, `${name} listed`);
      for (const cell of cells) {
        assert.deepEqual([cell.fg, cell.bg, cell.flags], COLOURS[name], name);
      }
    }
  });
}

test('a progress bar drawn again after each CR', async () => {
  const { reel, screens } = await checked(progressBar(work));
  assert.deepEqual([reel.width, reel.height], [32, 6]);
  for (let step = 0; step <= PROGRESS_STEPS; ++step) {
    const bar = '\u2588'.repeat(step) + '\u2591'.repeat(PROGRESS_STEPS - step) +
      ` ${String(step * 5).padStart(3)}%`;
    const f = screens.findIndex((screen) => rowText(screen, 1) === bar);
    assert.ok(f >= 0, `step ${step} shown`);
    assert.equal(reel.frames[f].cursor.visible, false, 'the cursor hidden while the bar runs');
    for (const cell of screens[f].lines[1].slice(0, step)) assert.equal(cell.fg, '#00cd00');
  }
  assert.equal(rowText(screens.at(-1), 2), 'done');
  assert.equal(reel.frames.at(-1).cursor.visible, true);
});

test('a full-screen program in the alternate screen', async () => {
  const { screens } = await checked(fullScreen(work));
  // Some frame shows the file at the top of the screen, the last the main
  // screen again, without the file.
  const showing = screens.filter((screen) =>
    SHOWN_FILE.every((line, y) => rowText(screen, y).includes(line.trim())));
  assert.ok(showing.length > 0, 'the file shown');
  assert.equal(cellsOf(screens.at(-1), SHOWN_FILE[0]), null, 'the main screen back');
});

for (const [what, record] of [['through script (an S line)', resizedScript], ['as an asciicast (an "r" event)', resizedCast]]) {
  test(`a shell resized ${what}`, async () => {
    const { reel, screens } = await checked(record(work));
    assert.deepEqual([reel.width, reel.height], [30, 8], 'the screen at its largest');
    assert.ok(screens.some((screen) => cellsOf(screen, '6 20')), 'stty tells the new size');
    assert.ok(cellsOf(screens.at(-1), 'after the'), 'the lines after the resize');
  });
}

test('a full-screen program drawing again at a new size', async () => {
  const { reel, screens } = await checked(fullScreenResized(work));
  assert.deepEqual([reel.width, reel.height], [36, 9]);
  assert.ok(screens.some((screen) => cellsOf(screen, ' 36x9 ')), 'drawn at the first size');
  assert.ok(screens.some((screen) => cellsOf(screen, ' 28x7 ')), 'drawn at the new size');
});
