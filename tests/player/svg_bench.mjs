// Measures how smoothly the animated SVG (textreel --format svg) plays in
// headless Chromium: a film of 3411 frames is played in real time, and at
// every animation frame the frame shown (the chunk that is visible, and
// the frame of it its --n names) is compared with the frame due at the
// animation's current time. It prints the largest lateness in frames and in milliseconds beside
// the goal (no frame first shown more than one display frame, 16.7 ms,
// after its start), the frames never shown and the longest gap between
// animation frames. It checks nothing and fails on nothing but an SVG that
// does not load; svg.test.mjs tests behaviour.
//
//   TEXTREEL=build/programs/textreel/textreel node tests/player/svg_bench.mjs [SECONDS]
//
// SECONDS is how long the film plays (default 60).

import { mkdirSync, statSync, writeFileSync } from 'node:fs';
import path from 'node:path';
import { pathToFileURL } from 'node:url';
import { LaunchBrowser, PlayerArgs, RunTextreel, outDir } from './support.mjs';
import { LongFilm } from './stand_ins.mjs';

const kFrames = 3411;
const kTicks = 16034;
const kTick = 67;
const kDisplayFrame = 1000 / 60;

const seconds = Number(process.argv[2] ?? 60);
if (!(seconds > 0)) {
  console.error(`usage: node svg_bench.mjs [SECONDS]: not a duration: ${process.argv[2]}`);
  process.exit(2);
}

// Each frame's ticks: 1 to 8 by turns, the last frame taking what is left
// of kTicks.
function FilmTicks() {
  const ticks = Array.from({length: kFrames}, (_, f) => 1 + (f * 7) % 8);
  ticks[kFrames - 1] = kTicks - ticks.slice(0, -1).reduce((a, b) => a + b, 0);
  return ticks;
}


// In the page: plays for `duration` ms, and at each animation frame reads
// the animation's time and the frame shown. Returns, over the
// samples: how many showed another frame than the one due and by how many
// frames at most (an offset in the keyframes that is off), how long after
// the change was due the screen changed at most (late), how long before
// its start a frame showed at most (early), the frames never shown, and the
// longest gap between animation frames.
function Sample({starts, total, duration}) {
  const reel = document.querySelector('g.reel');
  const animation = document.getAnimations()[0];
  const count = starts.length;
  const Due = (within) => {
    let low = 0, high = count - 1;
    while (low < high) {
      const middle = (low + high + 1) >> 1;
      if (starts[middle] <= within) low = middle;
      else high = middle - 1;
    }
    return low;
  };
  return new Promise((resolve) => {
    const result = {samples: 0, wrong: 0, behind: 0, lateMs: 0, earlyMs: 0, skipped: 0, gap: 0};
    let first = null, last = null, previous = null;
    const Step = (now) => {
      const within = animation.currentTime % total;
      // The frames are in chunks; the one shown is visible, and its --n
      // is the frame of it shown.
      let shown = -1;
      let before = 0;
      for (const chunk of reel.children) {
        const style = getComputedStyle(chunk);
        if (style.visibility === 'visible' && style.display !== 'none') {
          shown = before + Number(style.getPropertyValue('--n') || 0);
          break;
        }
        before += chunk.children.length;
      }
      const due = Due(within);
      ++result.samples;
      if (shown !== due) {
        ++result.wrong;
        const behind = (due - shown + count) % count;
        result.behind = Math.max(result.behind, Math.min(behind, count - behind));
      }
      if (previous !== null && shown !== previous) {
        // The screen has just changed: how long after the frame following
        // the one shown before was due (or how long before the frame now
        // shown), and how many frames in between never showed.
        const changeDue = previous + 1 < count ? starts[previous + 1] : total;
        let late = within - changeDue;
        if (late < -total / 2) late += total;
        result.lateMs = Math.max(result.lateMs, late);
        if (within < starts[shown]) {
          result.earlyMs = Math.max(result.earlyMs, starts[shown] - within);
        }
        result.skipped += (shown - previous - 1 + count) % count;
      }
      previous = shown;
      if (first === null) first = now;
      else result.gap = Math.max(result.gap, now - last);
      last = now;
      if (now - first < duration) requestAnimationFrame(Step);
      else resolve(result);
    };
    requestAnimationFrame(Step);
  });
}

mkdirSync(outDir, {recursive: true});
const ticks = FilmTicks();
const frameFile = path.join(outDir, 'svg-bench-film.txt');
const svgPath = path.join(outDir, 'svg-bench-film.svg');
writeFileSync(frameFile, LongFilm(ticks));
const args = PlayerArgs({lines: 14, countLine: true, delay: kTick});
args[args.indexOf('player')] = 'svg';
const run = RunTextreel([...args, frameFile, svgPath]);
if (run.status !== 0) {
  console.error(`textreel ${args.join(' ')} exited ${run.status}: ${run.stderr}`);
  process.exit(1);
}

const starts = [];
let total = 0;
for (const count of ticks) {
  starts.push(total);
  total += count * kTick;
}

const browser = await LaunchBrowser();
try {
  const page = await browser.newPage();
  const loadStart = Date.now();
  await page.goto(pathToFileURL(svgPath).href, {timeout: 300000});
  const loaded = Date.now() - loadStart;
  const animations = await page.evaluate(() => document.getAnimations().length);
  if (animations === 0) throw new Error(`${svgPath} has no animation`);
  const r = await page.evaluate(Sample, {starts, total, duration: seconds * 1000});
  const size = (statSync(svgPath).size / 1024).toFixed(0);
  console.log(`13x132 film, ${kFrames} frames, ${kTicks} ticks of ${kTick} ms: ` +
              `SVG ${size} KiB, loaded in ${loaded} ms, played ${seconds} s`);
  console.log(`  samples     ${r.samples}, ${r.wrong} showing another frame than the one due, ` +
              `by ${r.behind} frames at most`);
  console.log(`  late        ${r.lateMs.toFixed(1)} ms at most from a frame change due to the ` +
              `screen changing (goal ${kDisplayFrame.toFixed(1)} ms, one display frame)`);
  console.log(`  early       ${r.earlyMs.toFixed(1)} ms at most before a frame's start (goal 0)`);
  console.log(`  skipped     ${r.skipped} frames never shown (goal 0)`);
  console.log(`  frame gap   ${r.gap.toFixed(1)} ms at most between animation frames`);
} finally {
  await browser.close();
}
