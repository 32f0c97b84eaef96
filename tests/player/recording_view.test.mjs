// What the player page and the SVG show of a recording beyond its cells:
// the chapters its markers make (marks on the seek bar, their labels, the
// [ and ] keys), the terminal's cursor, the theme's colours, and frames of
// a smaller screen after a resize. Recordings are written here as
// asciicast files and converted by the built textreel; every expectation
// is worked out by hand from the events written, never from the page's
// data.

import assert from 'node:assert/strict';
import { readFileSync, writeFileSync, mkdirSync } from 'node:fs';
import { createRequire } from 'node:module';
import path from 'node:path';
import { pathToFileURL } from 'node:url';
import { after, before, describe, it } from 'node:test';
import {
  BlurFocus, ConvertRecording, LaunchBrowser, RunTextreel, WithPlayerPage, outDir,
} from './support.mjs';
import { CssColour, kPalette } from './text_model.mjs';

let browser;
before(async () => {
  browser = await LaunchBrowser();
});
after(async () => {
  await browser?.close();
});

// A screen of 10 x 4 in the theme's colours, a frame a second: "ab" with
// the cursor a block after it; "cd" below, the cursor after it; the cursor
// an underline (DECSCUSR 4); a bar at row 1, column 5 (CUP); hidden
// (DECTCEM); shown again as a block on the "c"; a "z" written on the last
// row, the cursor back on the "c"; a red "R" after the "z", the cursor
// back on it (CUB). Markers at the second,
// fourth and sixth frames' times, the second without a label.
const kForeground = 0xf0f0f0;
const kBackground = 0x102030;
const kRecording = [
  {version: 2, width: 10, height: 4, title: 'cursor and chapters',
   theme: {fg: '#f0f0f0', bg: '#102030'}},
  [0, 'o', 'ab'],
  [1, 'm', 'first'],
  [1, 'o', '\r\ncd'],
  [2, 'o', '\x1b[4 q'],
  [3, 'm', ''],
  [3, 'o', '\x1b[6 q\x1b[1;5H'],
  [4, 'o', '\x1b[?25l'],
  [5, 'm', 'last'],
  [5, 'o', '\x1b[?25h\x1b[2 q\x1b[2;1H'],
  [6, 'o', '\x1b[4;1Hz\x1b[2;1H'],
  [7, 'o', '\x1b[4;3H\x1b[31mR\x1b[m\x1b[D'],
];
// Each frame's rows and cursor ([column, row, shape] from 0, or null).
const kTop = ['ab', '', '', ''];
const kBoth = ['ab', 'cd', '', ''];
const kFrames = [
  {rows: kTop, cursor: [2, 0, 'block']},
  {rows: kBoth, cursor: [2, 1, 'block']},
  {rows: kBoth, cursor: [2, 1, 'underline']},
  {rows: kBoth, cursor: [4, 0, 'bar']},
  {rows: kBoth, cursor: null},
  {rows: kBoth, cursor: [0, 1, 'block']},
  {rows: ['ab', 'cd', '', 'z'], cursor: [0, 1, 'block']},
  {rows: ['ab', 'cd', '', 'z R'], cursor: [2, 3, 'block'], colour: kPalette[1]},
];
const kStartMs = [0, 1000, 2000, 3000, 4000, 5000, 6000, 7000];
// The chapter each frame is in, as the counter's line names it: one
// without a label by its number.
const kChapterOf = ['', 'first', 'first', 'chapter 2', 'chapter 2', 'last', 'last', 'last'];
const ScreenText = (rows) => rows.map((row) => row.padEnd(10)).join('\n');

let recordingPage, recordingSvg;
function RecordingPage() {
  recordingPage ??= ConvertRecording('cursor-chapters', kRecording, 'player');
  return recordingPage;
}
function RecordingSvg() {
  recordingSvg ??= ConvertRecording('cursor-chapters', kRecording, 'svg');
  return recordingSvg;
}

const WithPage = (pagePath, options, body) => WithPlayerPage(browser, pagePath, options, body);

const Screen = (page) => page.$eval('#screen', (screen) => screen.textContent);
const Counter = async (page) =>
  Number((await page.$eval('#counter', (e) => e.textContent)).match(/frame (\d+)/)[1]);
async function PressKey(page, key) {
  await BlurFocus(page);
  await page.keyboard.press(key);
}

// In the page: the box of the cell at `column`, `row` of the screen, from
// the screen's text (one-column cells, rows of `width` joined by newlines),
// and the look of what is drawn at its centre: its ground (the first not
// transparent up from the element there), its text colour and its shadow.
function CellLook([column, row, width]) {
  const screen = document.querySelector('text-reel').shadowRoot.getElementById('screen');
  const offset = row * (width + 1) + column;
  const walker = document.createTreeWalker(screen, NodeFilter.SHOW_TEXT);
  let at = 0;
  for (let node = walker.nextNode(); node; node = walker.nextNode()) {
    if (offset < at + node.length) {
      const range = document.createRange();
      range.setStart(node, offset - at);
      range.setEnd(node, offset - at + 1);
      const r = range.getBoundingClientRect();
      const element =
          screen.getRootNode().elementFromPoint((r.left + r.right) / 2, (r.top + r.bottom) / 2);
      let ground = 'none';
      for (let e = element; e; e = e.parentElement) {
        const g = getComputedStyle(e).backgroundColor;
        if (g !== 'rgba(0, 0, 0, 0)') {
          ground = g;
          break;
        }
      }
      const style = getComputedStyle(element);
      const box = element.getBoundingClientRect();
      return {
        ground, colour: style.color, shadow: style.boxShadow, text: element.textContent,
        cell: {left: r.left, top: r.top, width: r.width},
        box: {left: box.left, top: box.top, width: box.width, height: box.height},
      };
    }
    at += node.length;
  }
  throw new Error(`no cell at ${column}, ${row}`);
}

describe('the player page of a recording', () => {
  it('draws the cursor at its cell in each frame, in its shape, and none when hidden',
     async () => {
       // A window in which the whole screen shows, fitted to its width.
       const contextOptions = {viewport: {width: 640, height: 800}};
       await WithPage(RecordingPage(), {contextOptions}, async ({page}) => {
         const fg = CssColour(kForeground), bg = CssColour(kBackground);
         for (let f = 0; f < kFrames.length; ++f) {
           await page.evaluate((n) => { location.hash = `#frame=${n}`; }, f + 1);
           await page.waitForFunction((n) => document.querySelector('text-reel').shadowRoot
               .getElementById('counter').textContent.startsWith(`frame ${n} `), f + 1);
           const what = `frame ${f + 1}`;
           assert.equal(await Screen(page), ScreenText(kFrames[f].rows), what);
           // Every cell of the frame but the cursor's shows on the theme's ground.
           const looks = [];
           for (let row = 0; row < 4; ++row) {
             for (let column = 0; column < 10; ++column) {
               looks.push(await page.evaluate(CellLook, [column, row, 10]));
             }
           }
           const cursor = kFrames[f].cursor;
           const at = cursor ? cursor[1] * 10 + cursor[0] : -1;
           looks.forEach((look, i) => {
             if (i === at) return;
             assert.deepEqual([look.ground, look.shadow], [bg, 'none'],
                              `${what}: cell ${i % 10}, ${Math.floor(i / 10)} is no cursor`);
           });
           if (!cursor) continue;
           const look = looks[at];
           const [column, row, shape] = cursor;
           assert.equal(look.text, kFrames[f].rows[row][column] ?? ' ', `${what}: the cell's text`);
           // The cursor is its cell's box, a column wide.
           assert.ok(Math.abs(look.box.left - look.cell.left) < 0.5 &&
                     Math.abs(look.box.width - look.cell.width) < 0.5,
                     `${what}: the cursor's box ${JSON.stringify(look.box)} is its cell's ` +
                     JSON.stringify(look.cell));
           if (shape === 'block') {
             // A block inverts its cell: the cell's text colour is its ground.
             const colour = kFrames[f].colour === undefined ? fg : CssColour(kFrames[f].colour);
             assert.deepEqual([look.ground, look.colour], [colour, bg], `${what}: a block inverts`);
           } else {
             assert.equal(look.ground, bg, `${what}: ${shape} on the ground`);
             const [x, y] = look.shadow.match(/(-?[\d.]+)px (-?[\d.]+)px/).slice(1).map(Number);
             assert.ok(look.shadow.startsWith(fg) && look.shadow.includes('inset'),
                       `${what}: ${look.shadow}`);
             // An underline along the cell's foot, a bar along its left edge.
             assert.ok(shape === 'underline' ? x === 0 && y < 0 : x > 0 && y === 0,
                       `${what}: ${shape} drawn as ${look.shadow}`);
           }
         }
       });
     });

  it('shows the screen in the theme\'s colours, in a dark and a light scheme', async () => {
    for (const colorScheme of ['dark', 'light']) {
      await WithPage(RecordingPage(), {contextOptions: {colorScheme}}, async ({page}) => {
        const [colour, ground] = await page.$eval('#screen', (e) =>
          [getComputedStyle(e).color, getComputedStyle(e).backgroundColor]);
        assert.deepEqual([colour, ground], [CssColour(kForeground), CssColour(kBackground)],
                         colorScheme);
      });
    }
  });

  it('names the chapter of the frame shown beside the counter and in the bar\'s value',
     async () => {
       await WithPage(RecordingPage(), {fragment: '#frame=1'}, async ({page}) => {
         for (let f = 0; f < kFrames.length; ++f) {
           if (f > 0) await PressKey(page, 'ArrowRight');
           const [line, value] = await page.evaluate(() => {
             const root = document.querySelector('text-reel').shadowRoot;
             return [root.getElementById('counter').parentElement.innerText,
                     root.getElementById('position').getAttribute('aria-valuetext')];
           });
           const count = kFrames.length;
           assert.match(line, new RegExp(`frame ${f + 1} / ${count}\\s*${kChapterOf[f]}\\s*\\d:`),
                        `frame ${f + 1}`);
           assert.equal(value,
                        `frame ${f + 1} / ${count}${kChapterOf[f] ? `, ${kChapterOf[f]}` : ''}`);
         }
       });
     });

  // Each row opens the page paused at frame `from`, presses the keys in
  // turn and expects the frames after each.
  const kKeys = [
    {from: 1, keys: [']', ']', ']', ']'], to: [2, 4, 6, 6]},
    // At a chapter's start, [ goes to the chapter before, and from the
    // first chapter to the film's start.
    {from: 6, keys: ['[', '[', '[', '['], to: [4, 2, 1, 1]},
    // Exactly a second into a chapter is not more than a moment.
    {from: 3, keys: ['['], to: [1]},
    {from: 5, keys: ['[', ']'], to: [2, 4]},
  ];
  for (const c of kKeys) {
    it(`from frame ${c.from}, ${c.keys.join(' ')} go to frames ${c.to.join(', ')}, paused`,
       async () => {
         await WithPage(RecordingPage(), {fragment: `#frame=${c.from}`}, async ({page}) => {
           for (let k = 0; k < c.keys.length; ++k) {
             await PressKey(page, c.keys[k]);
             assert.equal(await Counter(page), c.to[k], `after ${c.keys.slice(0, k + 1).join(' ')}`);
             assert.equal(await Screen(page), ScreenText(kFrames[c.to[k] - 1].rows));
           }
           assert.equal(await page.evaluate(() => location.hash), `#frame=${c.to.at(-1)}`);
         });
       });
  }

  it('[ more than a second into a chapter goes to its start and plays on', async () => {
    await WithPage(RecordingPage(), {fragment: '#frame=4'}, async ({page}) => {
      await PressKey(page, 'Space');
      await page.clock.runFor(1500);  // 4500 ms: frame 5, in the chapter from frame 4
      assert.equal(await Counter(page), 5);
      await PressKey(page, '[');
      assert.equal(await Counter(page), 4);
      await page.clock.runFor(1200);
      assert.equal(await Counter(page), 5, 'still playing');
    });
  });

  it('lists [ and ] among the keys, and axe finds no violation (dark, light)', async () => {
    const require = createRequire(import.meta.url);
    const axe = readFileSync(require.resolve('axe-core/axe.min.js'), 'utf8');
    for (const colorScheme of ['dark', 'light']) {
      await WithPage(RecordingPage(), {contextOptions: {colorScheme, bypassCSP: true}},
                     async ({page}) => {
        await page.clock.resume();
        await page.addScriptTag({content: axe});
        const Violations = () => page.evaluate(async () => (await window.axe.run()).violations.map(
            (v) => `${v.id}: ${v.nodes.map((n) => n.target.join(' ')).join(', ')}`));
        assert.deepEqual(await Violations(), [], 'as loaded');
        await PressKey(page, '?');
        assert.match(await page.$eval('#keys', (e) => e.innerText), /\[ \]\s*previous or next chapter/);
        assert.deepEqual(await Violations(), [], 'with the keys shown');
      });
    }
  });
});

describe('chapters on the seek bar', () => {
  // 201 frames of one line, chapters at frames 1, 57 and 201: at about 4.5
  // px a frame, a mark a few pixels off seeks to another frame.
  const kMarks = [{frame: 1, label: 'opening'}, {frame: 57, label: 'middle'},
                  {frame: 201, label: 'end'}];
  let pagePath;
  const FramePage = () => {
    if (pagePath) return pagePath;
    mkdirSync(outDir, {recursive: true});
    const frameFile = path.join(outDir, 'chapter-marks.txt');
    pagePath = path.join(outDir, 'chapter-marks.html');
    writeFileSync(frameFile, Array.from({length: 201}, (_, f) => `line ${f + 1}\n`).join(''));
    const run = RunTextreel(['--format', 'player', '--lines', '1',
                             ...kMarks.flatMap((m) => ['--marker', `${m.frame}:${m.label}`]),
                             frameFile, pagePath]);
    assert.equal(run.status, 0, run.stderr);
    return pagePath;
  };

  it('a click on the bar above each mark seeks to its chapter\'s frame', async () => {
    await WithPage(FramePage(), {fragment: '#frame=100'}, async ({page}) => {
      await page.setViewportSize({width: 960, height: 500});
      const bar = await page.getByRole('slider', {name: 'Position'}).boundingBox();
      for (const {frame, label} of kMarks) {
        const mark = await page.getByText(label, {exact: true}).evaluate(
            (e) => e.parentElement.getBoundingClientRect().toJSON());
        assert.ok(mark.top >= bar.y + bar.height / 2, `${label}: the mark is under the bar`);
        await page.mouse.click((mark.left + mark.right) / 2, bar.y + bar.height / 2);
        assert.equal(await Counter(page), frame, `${label} at ${mark.left}..${mark.right}`);
      }
    });
  });

  it('a mark shows its label while the pointer is on it', async () => {
    await WithPage(FramePage(), {}, async ({page}) => {
      const label = page.getByText('middle', {exact: true});
      assert.equal(await label.isVisible(), false, 'before');
      const box = await label.evaluate((e) => e.parentElement.getBoundingClientRect().toJSON());
      await page.mouse.move((box.left + box.right) / 2, (box.top + box.bottom) / 2);
      assert.equal(await label.isVisible(), true, 'on the mark');
      await page.mouse.move(0, 0);
      assert.equal(await label.isVisible(), false, 'off it');
    });
  });

  it('a page without chapters has no marks, and [ and ] do nothing', async () => {
    mkdirSync(outDir, {recursive: true});
    const frameFile = path.join(outDir, 'no-chapters.txt');
    const noChapters = path.join(outDir, 'no-chapters.html');
    writeFileSync(frameFile, 'a\nb\nc\n');
    assert.equal(RunTextreel(['--format', 'player', '--lines', '1', frameFile, noChapters]).status,
                 0);
    await WithPage(noChapters, {fragment: '#frame=2'}, async ({page}) => {
      assert.equal(await page.locator('#marks').count(), 0);
      await PressKey(page, ']');
      await PressKey(page, '[');
      assert.equal(await Counter(page), 2);
    });
  });
});

describe('a recording resized to a smaller screen', () => {
  it('shows the smaller frames at the top left of a screen of the largest size', async () => {
    const pagePath = ConvertRecording('resize', [
      {version: 2, width: 8, height: 3},
      [0, 'o', '12345678\r\nabc'],
      [1, 'r', '4x2'],
      [1, 'o', '\x1b[H\x1b[2JXY'],
    ], 'player', ['--cursor', 'hide']);
    await WithPage(pagePath, {fragment: '#frame=1'}, async ({page}) => {
      const Box = () => page.$eval('#screen', (e) => e.getBoundingClientRect().toJSON());
      const big = await Box();
      assert.equal(await Screen(page), '12345678\nabc     \n        ');
      const first = await page.evaluate(CellLook, [0, 0, 8]);
      await PressKey(page, 'ArrowRight');
      assert.equal(await Screen(page), 'XY      \n        \n        ');
      assert.deepEqual(await Box(), big, 'the screen keeps its size');
      const after = await page.evaluate(CellLook, [0, 0, 8]);
      assert.deepEqual([after.cell.left, after.cell.top], [first.cell.left, first.cell.top],
                       'the X stands where the 1 stood');
      assert.ok(Math.abs(after.cell.width - first.cell.width) < 0.01, 'a column as wide');
    });
  });
});

// In the SVG, at `time` ms (every animation paused there): the rects drawn
// inside the screen and visible (no group around them hidden or of
// opacity 0), each with its box in the SVG's units from the screen's
// corner and its fill. A <use> stands for what it draws, with its box and
// the fill of the first rect it refers to.
function VisibleRects(time) {
  const root = document.documentElement;
  for (const a of document.getAnimations()) {
    a.pause();
    a.currentTime = time;
  }
  const inner = root.querySelector(':scope > svg');
  const outer = root.getBoundingClientRect();
  const scale = outer.width / root.viewBox.baseVal.width;
  const left = outer.left + inner.x.baseVal.value * scale;
  const top = outer.top + inner.y.baseVal.value * scale;
  const Shown = (e) => {
    for (; e && e !== root; e = e.parentElement) {
      const s = getComputedStyle(e);
      if (Number(s.opacity) === 0 || s.visibility !== 'visible' || s.display === 'none') {
        return false;
      }
    }
    return true;
  };
  const round = (v) => Math.round(v * 10) / 10;
  return [...inner.querySelectorAll('rect, use')].filter(Shown).map((unit) => {
    const b = unit.getBoundingClientRect();
    const source = unit.localName === 'use' ?
        document.querySelector(`${unit.href.baseVal} rect, rect${unit.href.baseVal}`) : unit;
    return {x: round((b.left - left) / scale), y: round((b.top - top) / scale),
            width: round(b.width / scale), height: round(b.height / scale),
            fill: source ? getComputedStyle(source).fill : 'none'};
  });
}

describe('the SVG of a recording', () => {
  it('draws the cursor at its cell while its frame shows, and none when hidden', async () => {
    const page = await browser.newPage();
    try {
      await page.goto(pathToFileURL(RecordingSvg()).href);
      const [cellWidth, lineHeight] = await page.evaluate(() => [
        Number(document.documentElement.getAttribute('data-cell-width')),
        Number(document.documentElement.getAttribute('data-line-height'))]);
      const fg = CssColour(kForeground), bg = CssColour(kBackground);
      for (let f = 0; f < kFrames.length; ++f) {
        // No row has a ground of its own: every rect not of the screen's
        // ground is the cursor's.
        const rects = (await page.evaluate(VisibleRects, kStartMs[f] + 500))
            .filter((r) => r.fill !== bg);
        const cursor = kFrames[f].cursor;
        if (!cursor) {
          assert.deepEqual(rects, [], `frame ${f + 1}: no cursor`);
          continue;
        }
        const [column, row, shape] = cursor;
        const x = Math.round(column * cellWidth * 10) / 10, y = row * lineHeight;
        const expected = {
          block: {x, y, width: cellWidth, height: lineHeight},
          underline: {x, y: y + lineHeight - 2, width: cellWidth, height: 2},
          bar: {x, y, width: 1.4, height: lineHeight},
        }[shape];
        const fill = kFrames[f].colour === undefined ? fg : CssColour(kFrames[f].colour);
        assert.deepEqual(rects, [{...expected, fill}], `frame ${f + 1}: a ${shape}`);
      }
    } finally {
      await page.close();
    }
  });

  it('takes the theme\'s colours for its ground and its text, dark or light', async () => {
    for (const colorScheme of ['dark', 'light']) {
      const context = await browser.newContext({colorScheme});
      const page = await context.newPage();
      await page.goto(pathToFileURL(RecordingSvg()).href);
      const [ground, text] = await page.evaluate(() => [
        getComputedStyle(document.querySelector('svg > rect')).fill,
        getComputedStyle(document.querySelector('.reel text')).fill]);
      assert.deepEqual([ground, text], [CssColour(kBackground), CssColour(kForeground)],
                       colorScheme);
      await context.close();
    }
  });
});
