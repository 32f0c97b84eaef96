// Programs recorded on this machine (tests/terminal/recordings.mjs: a
// progress bar, a full-screen program in the alternate screen) played in
// the player page in headless Chromium, checked as the player page suite
// checks frame files: the screen's text and every cell's computed style at
// each frame, stepped through one by one, and the screen while the page
// plays under a paused fake clock, against the reel `textreel --format
// json` makes of the same recording (whose cells the terminal suites
// compare with a reference emulator). No page or console error. The
// cursor, which the reel of a recording draws, is the player's own suite's
// to check; here it is hidden in both.

import assert from 'node:assert/strict';
import { mkdirSync, mkdtempSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { after, before, describe, it } from 'node:test';

import { fullScreen, progressBar } from '../terminal/recordings.mjs';
import { reelOf } from '../terminal/reel_screens.mjs';
import { StyleMismatches } from './page_cells.mjs';
import {
  BlurFocus, FirstDifference, LaunchBrowser, OpenPage, PlayerText, RunTextreel, outDir,
} from './support.mjs';
import { RowText } from './text_model.mjs';

const work = mkdtempSync(path.join(tmpdir(), 'player-recordings-'));

let browser;
before(async () => {
  browser = await LaunchBrowser();
});
after(async () => {
  await browser?.close();
});

// The JSON reel in the shape text_model.mjs gives a frame file's: each
// frame's rows of cells with their styles, its screen text, and its
// milliseconds.
function ModelReel(reel) {
  const Colour = (spelled) => (spelled === 'default' ? null : parseInt(spelled.slice(1), 16));
  const styles = reel.styles.map((style) => ({
    fg: Colour(style.foreground),
    bg: Colour(style.background),
    ...Object.fromEntries(['bold', 'faint', 'italic', 'underline', 'inverse', 'strike']
      .map((name) => [name, style.attributes.includes(name)])),
  }));
  const frames = reel.frames.map((frame) => {
    const rows = frame.rows.map((index) =>
      reel.rows[index].map(([text, width, style]) => ({ text, width, style: styles[style] })));
    return {
      rows,
      text: rows.map((cells) => RowText(cells, reel.width)).join('\n'),
      start: frame.start,
      duration: frame.duration,
    };
  });
  return { width: reel.width, height: reel.height, frames };
}

const Screen = (page) => page.$eval('#screen', (screen) => screen.textContent);

async function Counter(page) {
  const match = (await PlayerText(page)).match(/frame (\d+) \/ (\d+)/);
  return match ? [Number(match[1]), Number(match[2])] : null;
}

async function AssertFrame(page, model, f, what) {
  const shown = await Screen(page);
  assert.ok(shown === model.frames[f].text,
    `${what}: frame ${f + 1}: ${FirstDifference([shown], [model.frames[f].text])}`);
}

async function WithRecording(recorded, body) {
  mkdirSync(outDir, { recursive: true });
  const page = path.join(outDir, `${recorded.name}-recording.html`);
  const run = RunTextreel(['--format', 'player', '--cursor', 'hide', ...recorded.options, recorded.path, page]);
  assert.equal(run.status, 0, run.stderr);
  const model = ModelReel(reelOf(recorded.path, ['--cursor', 'hide', ...recorded.options]));
  assert.ok(model.frames.length > 1, 'a recording of several frames');
  const session = await OpenPage(browser, page, { fragment: '#frame=1' });
  try {
    // The keys reach the player once it shows its first frame.
    await session.page.waitForFunction(() =>
      document.querySelector('text-reel')?.shadowRoot?.getElementById('screen').textContent);
    await body(session.page, model);
    assert.deepEqual(session.errors, [], 'the page reported an error');
  } finally {
    await session.context.close();
  }
}

const kRecordings = [['a progress bar', progressBar], ['a full-screen program', fullScreen]];

describe('recorded programs in the player page', () => {
  for (const [what, record] of kRecordings) {
    it(`${what}: every frame's cells, stepped through`, async () => {
      await WithRecording(record(work), async (page, model) => {
        for (let f = 0; f < model.frames.length; ++f) {
          if (f > 0) {
            await BlurFocus(page);
            await page.keyboard.press('ArrowRight');
          }
          await AssertFrame(page, model, f, 'stepped');
          assert.deepEqual(await Counter(page), [f + 1, model.frames.length]);
          assert.deepEqual(await StyleMismatches(page, model, f), []);
        }
      });
    });

    it(`${what}: each frame at its time while the page plays`, async () => {
      await WithRecording(record(work), async (page, model) => {
        await page.keyboard.press('Home');
        await BlurFocus(page);
        await page.keyboard.press(' ');
        // Frames long enough to be seen between the fake clock's animation
        // frames (every 16 ms) are read in their middle: the progress bar's
        // steps (60 ms) and the full-screen program's screens.
        let now = 0, seen = 0;
        for (let f = 0; f < model.frames.length; ++f) {
          const { start, duration } = model.frames[f];
          if (duration < 50) continue;
          await page.clock.runFor(start + duration / 2 - now);
          now = start + duration / 2;
          await AssertFrame(page, model, f, `at ${now} ms`);
          ++seen;
        }
        assert.ok(seen >= 2, `${seen} frames long enough to be seen`);
      });
    });
  }
});
