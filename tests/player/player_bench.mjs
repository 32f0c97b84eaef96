// Measures the player page (textreel --format player) in headless Chromium
// and prints the figures beside their goals: the size of the page's style
// and script, the first frame after load, a step to the next frame, a
// seek with the Position slider and a keystroke in the find box. Steps and
// seeks are each timed twice with performance.now() inside the page: the
// script's own time (the change's synchronous call, its layout left undone)
// and the time until the layout is done. The steps come first and show
// most frames for the first time; the seeks then jump about the reel. It
// checks nothing and fails on nothing but a page that does not load; the
// browser suite tests behaviour.
//
//   TEXTREEL=build/programs/textreel/textreel node tests/player/player_bench.mjs

import { readFileSync, statSync } from 'node:fs';
import { pathToFileURL } from 'node:url';
import { gzipSync } from 'node:zlib';
import { Bytes, ConvertPlayer, LaunchBrowser } from './support.mjs';
import { LongFilm } from './stand_ins.mjs';

// Frames of 60 rows of 200 columns in which every cell changes from one
// frame to the next: letters moving one place a frame, plain or in runs of
// ten cells whose colour moves too.
function EveryCellChanging(frames, coloured) {
  const kLetters = 'ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789';
  const lines = [];
  for (let f = 0; f < frames; ++f) {
    for (let r = 0; r < 60; ++r) {
      let row = '';
      for (let c = 0; c < 200; ++c) {
        if (coloured && c % 10 === 0) row += `\x1B[${31 + ((c / 10 + f + r) % 7)}m`;
        row += kLetters[(r * 7 + c + f) % kLetters.length];
      }
      lines.push(row + (coloured ? '\x1B[0m\n' : '\n'));
    }
  }
  return Bytes(...lines);
}

// Frames of 60 rows of 200 box-drawing characters (U+2500 to U+257E), every
// cell changing from one frame to the next and no row shown twice.
function BoxDrawingChanging(frames) {
  const lines = [];
  for (let f = 0; f < frames; ++f) {
    for (let r = 0; r < 60; ++r) {
      let row = '';
      for (let c = 0; c < 200; ++c) {
        row += String.fromCodePoint(0x2500 + (c * (r + 2) + f * 7) % 127);
      }
      lines.push(row + '\n');
    }
  }
  return Buffer.from(lines.join(''), 'utf8');
}

// Frames of 60 rows of 200 letters, each cell in a colour of its own (of the
// 216 of the 256-colour cube), every cell and colour changing from one
// frame to the next.
function OwnColourChanging(frames) {
  const kLetters = 'ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789';
  const lines = [];
  for (let f = 0; f < frames; ++f) {
    for (let r = 0; r < 60; ++r) {
      let row = '';
      for (let c = 0; c < 200; ++c) {
        const colour = 16 + (c + r * 5 + f * 11) % 216;
        row += `\x1B[38;5;${colour}m${kLetters[(r * 7 + c + f) % kLetters.length]}`;
      }
      lines.push(row + '\x1B[0m\n');
    }
  }
  return Bytes(...lines);
}


const kReels = [
  {name: 'bench-every-cell', what: '200x60, every cell changing, 60 frames',
   bytes: EveryCellChanging(60, false), options: {lines: 60, delay: 50}, frames: 60},
  {name: 'bench-every-cell-coloured', what: '200x60, every cell and colour changing, 60 frames',
   bytes: EveryCellChanging(60, true), options: {lines: 60, delay: 50}, frames: 60},
  {name: 'bench-box-drawing', what: '200x60, every box-drawing cell changing, 60 frames',
   bytes: BoxDrawingChanging(60), options: {lines: 60, delay: 50}, frames: 60},
  {name: 'bench-own-colour', what: '200x60, every cell its own colour, all changing, 60 frames',
   bytes: OwnColourChanging(60), options: {lines: 60, delay: 50}, frames: 60},
  {name: 'bench-film', what: '13x132 film with count lines, 3411 frames',
   bytes: LongFilm(Array.from({length: 3411}, (_, f) => 1 + (f % 7))), options: {lines: 14, countLine: true, delay: 67}, frames: 3411},
];

function Summary(times) {
  const sorted = [...times].sort((a, b) => a - b);
  const At = (q) => sorted[Math.min(sorted.length - 1, Math.floor(q * sorted.length))];
  return `median ${At(0.5).toFixed(2)} ms, p95 ${At(0.95).toFixed(2)} ms, ` +
         `max ${sorted.at(-1).toFixed(2)} ms (${times.length})`;
}

// Records, from the page's start, when the screen first holds text: the
// screen is in the element's shadow root, watched once the element has one.
const kFirstFrameWatch = `(() => {
  const what = {childList: true, subtree: true, characterData: true};
  let watched = null;
  const observer = new MutationObserver(() => {
    const root = document.querySelector('text-reel')?.shadowRoot;
    if (root && root !== watched) observer.observe(watched = root, what);
    if (root?.getElementById('screen')?.textContent) {
      window.__firstFrame = performance.now();
      observer.disconnect();
    }
  });
  observer.observe(document, what);
})();`;

// In the page: times `count` changes made by `act(i)`, each twice: the
// script's own time, the change's synchronous call without forcing a
// layout, and the time until the screen's text has changed and its layout
// is done. A page that draws in the next animation frame is timed to the
// end of that frame, and its script time leaves out the drawing.
async function TimeChanges(page, kind, count, frameCount) {
  return page.evaluate(async ({kind, count, frameCount}) => {
    const screen = document.querySelector('text-reel').shadowRoot.getElementById('screen');
    const slider = screen.getRootNode().querySelector('input[type="range"]');
    const min = Number(slider.min), max = Number(slider.max);
    const Act = (i) => {
      if (kind === 'seek') {
        // Frames spread over the reel, in an order that jumps about.
        const target = (i * 7919) % frameCount;
        slider.value = String(Math.round(min + (max - min) * target / Math.max(1, frameCount - 1)));
        slider.dispatchEvent(new Event('input', {bubbles: true}));
        slider.dispatchEvent(new Event('change', {bubbles: true}));
      } else {
        document.body.dispatchEvent(new KeyboardEvent('keydown', {key: '.', bubbles: true}));
      }
    };
    const script = [], layout = [];
    let deferred = 0;
    for (let i = 0; i < count; ++i) {
      const before = screen.textContent;
      // Whatever the last change left undone is done before the clock starts.
      screen.getBoundingClientRect();
      const start = performance.now();
      Act(i);
      const acted = performance.now();
      const changed = screen.textContent !== before;
      const checked = performance.now();
      screen.getBoundingClientRect();
      if (!changed) {
        await new Promise((resolve) => requestAnimationFrame(() => resolve()));
        screen.getBoundingClientRect();
        ++deferred;
      }
      script.push(acted - start);
      // The text comparison is the bench's own work, not the page's.
      layout.push(performance.now() - start - (checked - acted));
    }
    return {script, layout, deferred};
  }, {kind, count, frameCount});
}

// In the page: opens the find box and types each of `queries` into it a
// letter at a time, from an empty box; times each keystroke's search, from
// the input event to the end of its layout (the marks on the screen and
// the seek bar included).
async function TimeFind(page, queries) {
  return page.evaluate((queries) => {
    const root = document.querySelector('text-reel').shadowRoot;
    document.body.dispatchEvent(new KeyboardEvent('keydown', {key: '/', bubbles: true}));
    const input = root.getElementById('find-text');
    const times = [];
    for (const query of queries) {
      for (let length = 1; length <= query.length; ++length) {
        root.getElementById('screen').getBoundingClientRect();
        const start = performance.now();
        input.value = query.slice(0, length);
        input.dispatchEvent(new Event('input', {bubbles: true}));
        root.getElementById('screen').getBoundingClientRect();
        times.push(performance.now() - start);
      }
      input.value = '';
      input.dispatchEvent(new Event('input', {bubbles: true}));
    }
    return times;
  }, queries);
}

// The bytes of the page's one <style> and of its last <script>, the player's.
function StyleAndScript(pagePath) {
  const html = readFileSync(pagePath, 'utf8');
  const style = /<style>([\s\S]*?)<\/style>/.exec(html)[1];
  const scripts = [...html.matchAll(/<script>([\s\S]*?)<\/script>/g)];
  return Buffer.from(style + scripts.at(-1)[1]);
}

// Prints the two times of `times` beside their goals: the script's and
// the one until the layout is done, which may have none.
function Report(what, times, scriptGoal, layoutGoal) {
  const drawn = times.deferred ? `, ${times.deferred} drawn in the next animation frame` : '';
  console.log(`  ${what.padEnd(11)} script       ${Summary(times.script)} (goal ${scriptGoal})` +
              drawn);
  console.log(`  ${''.padEnd(11)} until layout ${Summary(times.layout)}` +
              (layoutGoal ? ` (goal ${layoutGoal})` : ' (no goal: the 2 ms are the script\'s)'));
}

const browser = await LaunchBrowser();
try {
  let sized = false;
  for (const reel of kReels) {
    const {page: pagePath} = ConvertPlayer(reel.name, reel.bytes, reel.options);
    if (!sized) {
      sized = true;
      const own = StyleAndScript(pagePath);
      console.log(`style and script: ${own.length} bytes (goal 30000 at most), ` +
                  `${gzipSync(own, {level: 9}).length} in gzip -9 (goal 10000 at most)`);
    }
    const context = await browser.newContext();
    const page = await context.newPage();
    await page.addInitScript(kFirstFrameWatch);
    await page.goto(pathToFileURL(pagePath).href);
    await page.waitForFunction(() => window.__firstFrame !== undefined, null, {timeout: 30000});
    const firstFrame = await page.evaluate(() => window.__firstFrame);
    await page.getByRole('button', {name: 'Pause', exact: true}).click();
    // Steps from the first frame, never onto the last one's end.
    await page.getByRole('button', {name: 'First frame', exact: true}).click();
    const step = await TimeChanges(page, 'step', Math.min(500, reel.frames - 1), reel.frames);
    const seek = await TimeChanges(page, 'seek', 200, reel.frames);
    // Texts found in every frame, in some, in one and in none.
    const find = await TimeFind(page, ['(o_o)', 'frame 12', 'frame 3410', 'ABC', 'zebra']);
    // Seeks again with the box open on a letter found in every frame, whose
    // marks each frame shown makes anew.
    await page.evaluate(() => {
      const input = document.querySelector('text-reel').shadowRoot.getElementById('find-text');
      input.value = 'a';
      input.dispatchEvent(new Event('input', {bubbles: true}));
    });
    const seekFound = await TimeChanges(page, 'seek', 200, reel.frames);
    const size = (statSync(pagePath).size / 1024).toFixed(0);
    console.log(`${reel.what}: page ${size} KiB`);
    console.log(`  first frame ${firstFrame.toFixed(1)} ms from navigation (goal 300 ms)`);
    Report('next frame', step, '2 ms');
    Report('seek', seek, '10 ms', '10 ms');
    console.log(`  find        a keystroke  ${Summary(find)} (goal 50 ms)`);
    Report('seek, find', seekFound, '10 ms', '10 ms');
    await context.close();
  }
} finally {
  await browser.close();
}
