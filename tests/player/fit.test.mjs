// How the player page fits its screen: both ways into the window, an
// iframe or the element's own box, for films of every shape, with the
// controls in view, no horizontal scroll bar, whole device pixels a column
// and a font of at most 3 times the page's base size; --fit, --font-size
// and the element's fit attribute. The shapes are the frame files' own;
// the room is the viewport's or the box given, never read from the page's
// data.

import assert from 'node:assert/strict';
import { mkdirSync, writeFileSync } from 'node:fs';
import path from 'node:path';
import { pathToFileURL } from 'node:url';
import { after, before, describe, it } from 'node:test';
import { ConvertPlayer, LaunchBrowser, RunTextreel, WithPlayerPage, outDir } from './support.mjs';
import { Utf8 } from './stand_ins.mjs';

let browser;
before(async () => {
  browser = await LaunchBrowser();
});
after(async () => {
  await browser?.close();
});

// A film of `rows` x `columns`, two frames: each row a wide character (two
// columns) and then letters to the last column.
function Shape(rows, columns) {
  const lines = [];
  for (let f = 0; f < 2; ++f) {
    for (let r = 0; r < rows; ++r) {
      lines.push('漢' + String.fromCharCode(97 + (r + f) % 26).repeat(columns - 2));
    }
  }
  return Utf8(...lines);
}

const kShapes = [[1, 10], [18, 50], [20, 40], [64, 64], [49, 163], [13, 132]];
const kWindows = [
  {width: 1280, height: 800}, {width: 1920, height: 1080},
  // A phone: its scroll bars overlay the page.
  {width: 390, height: 844, deviceScaleFactor: 3, isMobile: true},
];

let pages = new Map();
function ShapePage(rows, columns, args = []) {
  const name = `fit-${rows}x${columns}${args.join('').replace(/[^a-z0-9]/g, '')}`;
  if (!pages.has(name)) {
    const bytes = Shape(rows, columns);
    if (args.length) {
      mkdirSync(outDir, {recursive: true});
      const frameFile = path.join(outDir, `${name}.txt`);
      const page = path.join(outDir, `${name}.html`);
      writeFileSync(frameFile, bytes);
      const run = RunTextreel(['--format', 'player', '--lines', String(rows), ...args,
                               frameFile, page]);
      assert.equal(run.status, 0, run.stderr);
      pages.set(name, page);
    } else {
      pages.set(name, ConvertPlayer(name, bytes, {lines: rows}).page);
    }
  }
  return pages.get(name);
}

// In the player's document: the boxes of the screen, the controls, the
// view that holds the screen and a wide cell; the screen's font size, the
// page's base size, the viewport and what scrolls sideways.
function Measure() {
  const host = document.querySelector('text-reel');
  const root = host.shadowRoot;
  const box = (e) => e.getBoundingClientRect().toJSON();
  const screen = root.getElementById('screen');
  const transforms = [];
  for (let e = screen; e; e = e.parentElement ?? e.getRootNode().host) {
    if (getComputedStyle(e).transform !== 'none') transforms.push(e.id || e.localName);
  }
  const view = root.getElementById('view');
  return {
    screen: box(screen), controls: box(root.getElementById('controls')), view: box(view),
    wide: box(screen.querySelector('.w')), font: parseFloat(getComputedStyle(screen).fontSize),
    base: parseFloat(getComputedStyle(document.documentElement).fontSize),
    viewport: {width: document.documentElement.clientWidth, height: innerHeight},
    ratio: devicePixelRatio, transforms,
    sideways: document.documentElement.scrollWidth > document.documentElement.clientWidth ||
        view.scrollWidth > view.clientWidth,
  };
}

const Inside = (inner, outer) => inner.left >= outer.left - 0.01 &&
    inner.top >= outer.top - 0.01 && inner.right <= outer.right + 0.01 &&
    inner.bottom <= outer.bottom + 0.01;

// What every fit both ways keeps to, for a film of `rows` x `columns`
// measured as `m`, in a room of `room` (a box in the same coordinates).
function AssertFits(m, rows, columns, room, what) {
  const problems = [];
  if (!Inside(m.screen, room)) problems.push(`screen ${JSON.stringify(m.screen)} outside`);
  if (!Inside(m.controls, room)) problems.push(`controls ${JSON.stringify(m.controls)} outside`);
  if (m.sideways) problems.push('a horizontal scroll bar');
  if (m.font > 3 * m.base + 1e-6) problems.push(`font ${m.font} over 3 x ${m.base}`);
  if (m.transforms.length) problems.push(`transformed: ${m.transforms}`);
  // A column is whole device pixels; a wide cell exactly two.
  const column = m.screen.width / columns;
  if (Math.abs(column * m.ratio - Math.round(column * m.ratio)) > 0.02) {
    problems.push(`a column of ${column} px at ${m.ratio} device pixels a px`);
  }
  if (Math.abs(m.wide.width - 2 * column) > 0.01) problems.push(`a wide cell ${m.wide.width} px`);
  // The largest such size: a step more a column would not fit, or the
  // font is at its cap. A step is the fewest device pixels that Chromium's
  // layout, in 64ths of a px, holds exactly (at 3 device pixels a px, 3).
  let pixels = 1;
  while (Math.abs(pixels / m.ratio * 64 - Math.round(pixels / m.ratio * 64)) > 1e-6) ++pixels;
  const step = pixels / m.ratio;
  const capped = m.font > 3 * m.base * (1 - step / column) - 1e-6;
  if (!capped && (column + step) * columns <= m.view.width &&
      (m.screen.height / rows + 2 * step + 1.17 * 100 / 60 * step) * rows <= m.view.height) {
    problems.push(`a font of ${m.font} px leaves room: screen ${m.screen.width} x ` +
                  `${m.screen.height} in ${m.view.width} x ${m.view.height}`);
  }
  assert.deepEqual(problems, [], what);
}

describe('the screen fits the window both ways, with the controls in view', () => {
  for (const viewport of kWindows) {
    for (const [rows, columns] of kShapes) {
      const what = `${rows} x ${columns} in ${viewport.width} x ${viewport.height}`;
      it(what, async () => {
        const {deviceScaleFactor = 1, isMobile = false, ...size} = viewport;
        const contextOptions = {viewport: size, deviceScaleFactor, isMobile};
        await WithPlayerPage(browser, ShapePage(rows, columns), {contextOptions},
            async ({page}) => {
              const m = await page.evaluate(Measure);
              AssertFits(m, rows, columns,
                         {left: 0, top: 0, right: m.viewport.width, bottom: m.viewport.height},
                         what);
            });
      });
    }
  }

  it('a one-row film shows centred in its room', async () => {
    await WithPlayerPage(browser, ShapePage(1, 10), {contextOptions: {viewport: kWindows[0]}},
        async ({page}) => {
          const {screen, view} = await page.evaluate(Measure);
          const centre = (b) => [(b.left + b.right) / 2, (b.top + b.bottom) / 2];
          const [x, y] = centre(screen), [cx, cy] = centre(view);
          assert.ok(Math.abs(x - cx) <= 1 && Math.abs(y - cy) <= 1,
                    `the screen's centre ${x}, ${y}; the room's ${cx}, ${cy}`);
        });
  });
});

describe('the screen fits an iframe and the element\'s own box', () => {
  for (const [rows, columns] of kShapes) {
    it(`${rows} x ${columns} in a 720 x 405 iframe`, async () => {
      const host = path.join(outDir, `fit-frame-${rows}x${columns}.html`);
      writeFileSync(host, '<!doctype html><body style="margin:0"><iframe width="720" ' +
          `height="405" style="border:0" src="${pathToFileURL(ShapePage(rows, columns))}">` +
          '</iframe>');
      const context = await browser.newContext({viewport: {width: 1280, height: 800}});
      try {
        const page = await context.newPage();
        await page.goto(pathToFileURL(host).href);
        const frame = page.frames()[1];
        await frame.waitForFunction(() =>
          document.querySelector('text-reel')?.shadowRoot.getElementById('screen').textContent);
        const m = await frame.evaluate(Measure);
        assert.deepEqual(m.viewport, {width: 720, height: 405});
        AssertFits(m, rows, columns, {left: 0, top: 0, right: 720, bottom: 405}, 'in the iframe');
      } finally {
        await context.close();
      }
    });
  }

  // The page gives the element a box of its own; a change of the box refits.
  for (const [rows, columns] of [[18, 50], [13, 132]]) {
    it(`${rows} x ${columns} in an element's box of 600 x 300, then 300 x 400`, async () => {
      const contextOptions = {viewport: {width: 1280, height: 800}, bypassCSP: true};
      await WithPlayerPage(browser, ShapePage(rows, columns), {contextOptions},
          async ({page}) => {
            for (const [width, height] of [[600, 300], [300, 400]]) {
              await page.evaluate(([width, height]) => {
                const host = document.querySelector('text-reel');
                Object.assign(host.style, {width: `${width}px`, height: `${height}px`,
                                           minHeight: '0'});
              }, [width, height]);
              // The resize is told at the page's next rendering, which the
              // fake clock leaves to run.
              await new Promise((resolve) => setTimeout(resolve, 200));
              const m = await page.evaluate(Measure);
              const room = await page.evaluate(() =>
                document.querySelector('text-reel').getBoundingClientRect().toJSON());
              AssertFits(m, rows, columns, room, `in ${width} x ${height}`);
            }
          });
    });
  }
});

describe('--fit, --font-size and the fit attribute', () => {
  const kCases = [
    // A film as tall as the window's width allows: taller than the window,
    // the bar still in it.
    {what: '--fit width: the width alone', shape: [64, 64], args: ['--fit', 'width'],
     check: (m) => m.screen.width + 64 > m.view.width && m.screen.bottom > m.viewport.height &&
         m.controls.bottom <= m.viewport.height},
    {what: '--fit height: the height alone, wider than the window', shape: [13, 132],
     args: ['--fit', 'height'], viewport: {width: 390, height: 844},
     check: (m) => m.screen.height + 13 * 3 > m.view.height && m.screen.width > m.view.width},
    {what: '--font-size 20: a font of 20 px, to the column\'s whole pixel', shape: [18, 50],
     args: ['--font-size', '20'], check: (m) => Math.abs(m.font - 20) < 1},
    {what: '--fit none: the page\'s base size', shape: [18, 50], args: ['--fit', 'none'],
     check: (m) => Math.abs(m.font - m.base) < 1},
    {what: 'the attribute fit="none" over --fit width', shape: [64, 64],
     args: ['--fit', 'width'], attribute: 'none', check: (m) => Math.abs(m.font - m.base) < 1},
    {what: 'the attribute fit="both" over --font-size 30', shape: [64, 64],
     args: ['--font-size', '30'], attribute: 'both',
     check: (m) => m.screen.bottom <= m.viewport.height},
  ];
  for (const c of kCases) {
    it(c.what, async () => {
      const contextOptions = {viewport: c.viewport ?? {width: 1280, height: 800}};
      await WithPlayerPage(browser, ShapePage(...c.shape, c.args), {contextOptions},
          async ({page}) => {
            if (c.attribute) {
              await page.evaluate((value) =>
                document.querySelector('text-reel').setAttribute('fit', value), c.attribute);
            }
            const m = await page.evaluate(Measure);
            assert.ok(c.check(m), `${c.what}: ${JSON.stringify(m)}`);
            assert.ok(!m.transforms.length, 'no transform');
          });
    });
  }
});
