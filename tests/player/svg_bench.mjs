// Measures how smoothly the animated SVG (textreel --format svg) plays in
// headless Chromium: a film of 3411 frames is played in real time, and at
// every animation frame the frame shown (the chunk that is visible, and
// the frame of it its --n names) is compared with the frame due at the
// animation's current time. It prints the largest lateness in frames and in milliseconds beside
// the goal (no frame first shown more than one display frame, 16.7 ms,
// after its start, at a change of chunk too), the frames never shown and
// the longest gap between animation frames; then how long the SVG takes to
// its first frame, the renderer's memory, and the share of a core the
// renderer takes while a frame is held, each beside its goal. First it
// prints the sizes of two small SVGs beside theirs: a parrot of ASCII
// shading and a braille cat (stand_ins.mjs). It checks nothing and fails
// on nothing but an SVG that does not load; svg.test.mjs tests behaviour.
//
//   TEXTREEL=build/programs/textreel/textreel node tests/player/svg_bench.mjs [SECONDS]
//
// SECONDS is how long the film plays (default 60).

import { mkdirSync, readFileSync, readdirSync, statSync, writeFileSync } from 'node:fs';
import path from 'node:path';
import { pathToFileURL } from 'node:url';
import { LaunchBrowser, PlayerArgs, RunTextreel, outDir } from './support.mjs';
import { BrailleCat, LongFilm, Parrot } from './stand_ins.mjs';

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


// The SVG sizes beside their goals: the sizes that a maker of SVGs of
// the field reaches on the animations these stand in for.
function PrintSizes() {
  const cases = [
    {name: 'parrot', what: 'a parrot, 10 frames of 18 x 50', bytes: Parrot(), lines: 18,
     goal: 10.9},
    {name: 'braille-cat', what: 'a braille cat, 2 frames of 20 x 40', bytes: BrailleCat(),
     lines: 20, goal: 8},
  ];
  console.log('SVG sizes:');
  for (const c of cases) {
    const frameFile = path.join(outDir, `svg-bench-${c.name}.txt`);
    const svgPath = path.join(outDir, `svg-bench-${c.name}.svg`);
    writeFileSync(frameFile, c.bytes);
    const run = RunTextreel(['--lines', String(c.lines), frameFile, svgPath]);
    if (run.status !== 0) throw new Error(`textreel exited ${run.status}: ${run.stderr}`);
    const size = statSync(svgPath).size / 1000;
    console.log(`  ${c.what.padEnd(36)} ${size.toFixed(1)} KB (goal ${c.goal} KB)`);
  }
}

// The processes of Chromium's renderers under `browserPid` (this node
// process, which started the browser), as /proc
// shows them: their ids.
function RendererPids(browserPid) {
  const children = new Map();
  for (const entry of readdirSync('/proc')) {
    if (!/^[0-9]+$/.test(entry)) continue;
    try {
      const stat = readFileSync(`/proc/${entry}/stat`, 'utf8');
      const parent = Number(stat.slice(stat.lastIndexOf(')') + 2).split(' ')[1]);
      if (!children.has(parent)) children.set(parent, []);
      children.get(parent).push(Number(entry));
    } catch {
      // Gone since the folder was read.
    }
  }
  const renderers = [];
  const Walk = (pid) => {
    for (const child of children.get(pid) ?? []) {
      try {
        if (readFileSync(`/proc/${child}/cmdline`, 'utf8').includes('--type=renderer')) {
          renderers.push(child);
        }
      } catch {
        // Gone.
      }
      Walk(child);
    }
  };
  Walk(browserPid);
  return renderers;
}

// The renderers' resident memory in MB, and their processor time so far
// in ms.
function RendererUse(pids) {
  let kb = 0;
  let ticks = 0;
  for (const pid of pids) {
    try {
      const status = readFileSync(`/proc/${pid}/status`, 'utf8');
      kb += Number(/VmRSS:\s+([0-9]+)/.exec(status)?.[1] ?? 0);
      const stat = readFileSync(`/proc/${pid}/stat`, 'utf8');
      const fields = stat.slice(stat.lastIndexOf(')') + 2).split(' ');
      ticks += Number(fields[11]) + Number(fields[12]);
    } catch {
      // Gone.
    }
  }
  // Linux counts processor time in ticks of 10 ms (USER_HZ 100).
  return {mb: kb / 1024, cpuMs: ticks * 10};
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
    const result = {samples: 0, wrong: 0, behind: 0, lateMs: 0, chunkLateMs: 0, earlyMs: 0,
                    skipped: 0, gap: 0};
    const chunkOf = [];
    for (const [k, chunk] of [...reel.children].entries()) {
      for (const _ of chunk.children) chunkOf.push(k);
    }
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
        if (chunkOf[shown] !== chunkOf[previous]) {
          result.chunkLateMs = Math.max(result.chunkLateMs, late);
        }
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
PrintSizes();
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
  // The first frame: loaded, then painted.
  await page.evaluate(() => new Promise((resolve) => requestAnimationFrame(() =>
    requestAnimationFrame(resolve))));
  const firstFrame = Date.now() - loadStart;
  const animations = await page.evaluate(() => document.getAnimations().length);
  if (animations === 0) throw new Error(`${svgPath} has no animation`);
  const pids = RendererPids(process.pid);
  const r = await page.evaluate(Sample, {starts, total, duration: seconds * 1000});
  const memory = RendererUse(pids).mb;
  // Held: the last frame, shown for most of the film's last minute; the
  // animations set half way into it, then nothing runs in the page but
  // them.
  const lastStart = starts[starts.length - 1];
  await page.evaluate((t) => {
    for (const a of document.getAnimations()) a.currentTime = t;
  }, lastStart + (total - lastStart) / 2);
  await new Promise((resolve) => setTimeout(resolve, 1000));
  const kHeldMs = 5000;
  const before = RendererUse(pids).cpuMs;
  await new Promise((resolve) => setTimeout(resolve, kHeldMs));
  const held = (100 * (RendererUse(pids).cpuMs - before)) / kHeldMs;
  const size = (statSync(svgPath).size / 1024).toFixed(0);
  console.log(`13x132 film, ${kFrames} frames, ${kTicks} ticks of ${kTick} ms: ` +
              `SVG ${size} KiB, played ${seconds} s`);
  console.log(`  first frame ${firstFrame} ms after the SVG was asked for (goal 1000 ms)`);
  console.log(`  memory      ${memory.toFixed(0)} MB resident in the renderers after playing ` +
              '(goal 400 MB)');
  console.log(`  held        ${held.toFixed(1)}% of a core while a frame is held (goal 5%)`);
  console.log(`  samples     ${r.samples}, ${r.wrong} showing another frame than the one due, ` +
              `by ${r.behind} frames at most`);
  console.log(`  late        ${r.lateMs.toFixed(1)} ms at most from a frame change due to the ` +
              `screen changing, ${r.chunkLateMs.toFixed(1)} ms at a change of chunk ` +
              `(goal ${kDisplayFrame.toFixed(1)} ms, one display frame)`);
  console.log(`  early       ${r.earlyMs.toFixed(1)} ms at most before a frame's start (goal 0)`);
  console.log(`  skipped     ${r.skipped} frames never shown (goal 0)`);
  console.log(`  frame gap   ${r.gap.toFixed(1)} ms at most between animation frames`);
} finally {
  await browser.close();
}
