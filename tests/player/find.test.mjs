// Find in the film, in the player page: the find box that `/` opens, the
// frames it goes to on Enter and Shift+Enter, the count it tells, and the
// marks of what it found on the screen and under the seek bar. The frames
// that hold a text, and where in each frame's screen text it stands, are
// worked out from the frame file (text_model.mjs) or, for a recording, by
// hand from the events written; never from the page's data.

import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { createRequire } from 'node:module';
import { after, before, describe, it } from 'node:test';
import {
  BlurFocus, ConvertPlayer, ConvertRecording, LaunchBrowser, WithPlayerPage,
} from './support.mjs';
import { Utf8 } from './stand_ins.mjs';
import { PlayerReel } from './text_model.mjs';

// Ten frames of two rows: letters of either case, wide characters and
// emoji; frame 9 shows frame 1's rows again.
const kFrameRows = [
  ['Alpha beta', 'one'],
  ['nothing', 'here'],
  ['ALPHA', '漢字の猫 and cat'],
  ['a rocket 🚀 flies', 'two'],
  ['plain', 'text'],
  ['alphabet soup', 'x'],
  ['猫 cat', 'y'],
  ['🚀🚀 go', 'z'],
  ['Alpha beta', 'one'],
  ['the end', ''],
];
const kBytes = Utf8(...kFrameRows.flat());
const kReel = PlayerReel(kBytes, {lines: 2});
let reelPage;
const ReelPage = () =>
  reelPage ??= ConvertPlayer('find', kBytes, {lines: 2, delay: 100}).page;

// Where `query` stands in a frame's screen text (the rows padded, joined by
// newlines), letters of either case alike: [start, end) in UTF-16 units, in
// each row from its left, one after another without overlapping.
function Matches(text, query) {
  const found = [];
  const haystack = text.toLowerCase(), needle = query.toLowerCase();
  let rowStart = 0;
  for (const row of haystack.split('\n')) {
    for (let at = row.indexOf(needle); at >= 0; at = row.indexOf(needle, at + needle.length)) {
      found.push([rowStart + at, rowStart + at + needle.length]);
    }
    rowStart += row.length + 1;
  }
  return found;
}
// The frames (from 1) whose screen text holds `query`.
const FramesHolding = (texts, query) =>
  texts.flatMap((text, f) => Matches(text, query).length ? [f + 1] : []);
const kTexts = kReel.frames.map((frame) => frame.text);

let browser;
before(async () => {
  browser = await LaunchBrowser();
});
after(async () => {
  await browser?.close();
});

const WithPage = (pagePath, options, body) => WithPlayerPage(browser, pagePath, options, body);
const Root = 'document.querySelector("text-reel").shadowRoot';
const Screen = (page) => page.$eval('#screen', (screen) => screen.textContent);
const Counter = async (page) =>
  Number((await page.$eval('#counter', (e) => e.textContent)).match(/frame (\d+)/)[1]);
const CountText = (page) => page.$eval('#find-count', (e) => e.textContent);
const FindBox = (page) => page.getByRole('searchbox', {name: 'Find'});
const PlayName = (page) => page.$eval('#play', (e) => e.getAttribute('aria-label'));
async function OpenFind(page, query) {
  await BlurFocus(page);
  await page.keyboard.press('/');
  await FindBox(page).fill(query);
}
// The count the box tells for `frames` found, paused on frame `shown`.
const Told = (frames, shown) => !frames.length ? 'no frame' :
    `${frames.includes(shown) ? `${frames.indexOf(shown) + 1} / ` : ''}${frames.length} ` +
    `frame${frames.length > 1 ? 's' : ''}`;

// In the page: the ranges of the found highlight that lie in the screen,
// as [start, end) in the screen's text, in order.
function MarkedRanges() {
  const screen = document.querySelector('text-reel').shadowRoot.getElementById('screen');
  const highlight = CSS.highlights.get('text-reel-found');
  const offset = (node, at) => {
    const range = document.createRange();
    range.setStart(screen, 0);
    range.setEnd(node, at);
    return range.toString().length;
  };
  return [...(highlight ?? [])].filter((range) => screen.contains(range.startContainer))
      .map((range) => [offset(range.startContainer, range.startOffset),
                       offset(range.endContainer, range.endOffset)])
      .sort((a, b) => a[0] - b[0]);
}

describe('find in the film', () => {
  // Each query's count and marks under the bar, from frame 2, which holds
  // none of them. A text of blanks alone finds nothing.
  const kQueries = ['alpha', 'ALPHA', 'Beta', '猫', '字の', '🚀', '🚀🚀', 'cket 🚀 fl', 'cat',
                    'one ', 'cat  ', 'zzz', '漢字の猫 and cat', 'soup x'];
  it('tells how many frames hold each text and marks them under the seek bar', async () => {
    await WithPage(ReelPage(), {fragment: '#frame=2'}, async ({page}) => {
      for (const query of [...kQueries, '   ']) {
        const frames = query.trim() ? FramesHolding(kTexts, query) : [];
        await OpenFind(page, query);
        assert.equal(await CountText(page), query.trim() ? Told(frames, 2) : '', query);
        assert.equal(await page.locator('#found > span').count(), frames.length, query);
        assert.equal(await page.$eval('#found', (e) => e.getAttribute('aria-hidden')), 'true');
      }
      assert.equal(await Counter(page), 2, 'typing moves nothing');
    });
  });

  it('each mark under the bar sits at its frame\'s place on the bar', async () => {
    await WithPage(ReelPage(), {fragment: '#frame=2'}, async ({page}) => {
      await page.setViewportSize({width: 960, height: 500});
      await OpenFind(page, 'alpha');
      const frames = FramesHolding(kTexts, 'alpha');
      const bar = await page.getByRole('slider', {name: 'Position'}).boundingBox();
      const marks = await page.$$eval('#found > span',
                                      (spans) => spans.map((s) => s.getBoundingClientRect().toJSON()));
      assert.equal(marks.length, frames.length);
      for (const [i, mark] of marks.entries()) {
        assert.ok(mark.top >= bar.y + bar.height / 2, `mark ${i}: under the bar`);
        // Chromium's own slider says which frame stands there.
        await page.mouse.click((mark.left + mark.right) / 2, bar.y + bar.height / 2);
        assert.equal(await Counter(page), frames[i], `mark ${i} at ${mark.left}..${mark.right}`);
      }
    });
  });

  // From frame `from`, the keys pressed in the box and the frames after
  // each; the count says when it went round.
  const kSteps = [
    {query: 'alpha', from: 5, keys: ['Enter', 'Enter', 'Enter', 'Enter', 'Enter']},
    {query: 'alpha', from: 5, keys: ['Shift+Enter', 'Shift+Enter', 'Shift+Enter', 'Shift+Enter']},
    {query: 'alpha', from: 6, keys: ['Enter', 'Shift+Enter', 'Shift+Enter']},
    {query: '🚀', from: 8, keys: ['Enter', 'Shift+Enter']},
    {query: '猫', from: 10, keys: ['Shift+Enter', 'Enter', 'Enter']},
  ];
  for (const c of kSteps) {
    it(`"${c.query}" from frame ${c.from}: ${c.keys.join(' ')}`, async () => {
      const frames = FramesHolding(kTexts, c.query);
      await WithPage(ReelPage(), {fragment: `#frame=${c.from}`}, async ({page}) => {
        await OpenFind(page, c.query);
        let shown = c.from;
        for (const key of c.keys) {
          const forward = key === 'Enter';
          const next = forward ? frames.find((f) => f > shown) : frames.findLast((f) => f < shown);
          const expected = next ?? (forward ? frames[0] : frames.at(-1));
          await page.keyboard.press(key);
          assert.equal(await Counter(page), expected, `${key} from ${shown}`);
          assert.equal(await Screen(page), kTexts[expected - 1]);
          const round = next === undefined ? `, from the ${forward ? 'first' : 'last'} again` : '';
          assert.equal(await CountText(page), Told(frames, expected) + round);
          shown = expected;
        }
      });
    });
  }

  it('going to a frame found pauses a playing film, as the buttons do', async () => {
    await WithPage(ReelPage(), {}, async ({page}) => {
      await page.clock.runFor(250);  // playing, on frame 3
      assert.equal(await PlayName(page), 'Pause');
      await OpenFind(page, 'cat');
      assert.equal(await CountText(page), Told(FramesHolding(kTexts, 'cat'), 0), 'playing');
      await page.keyboard.press('Enter');
      assert.equal(await Counter(page), 7);
      assert.equal(await PlayName(page), 'Play');
      await page.clock.runFor(1000);
      assert.equal(await Counter(page), 7, 'paused');
      await page.getByRole('button', {name: 'Previous match'}).click();
      assert.equal(await Counter(page), 3);
      await page.getByRole('button', {name: 'Next match'}).click();
      assert.equal(await Counter(page), 7);
    });
  });

  // Each query's marks on the screen in every frame that holds it, reached
  // by Enter from frame 1, and none in a frame that does not; the screen's
  // text stays the frame's.
  const kMarked = ['alpha', '猫', '字の', '🚀', 'cket 🚀 fl', 'cat ', 'a'];
  for (const query of kMarked) {
    it(`marks "${query}" on the screen where each frame holds it`, async () => {
      const frames = FramesHolding(kTexts, query);
      await WithPage(ReelPage(), {fragment: '#frame=2'}, async ({page}) => {
        await OpenFind(page, query);
        assert.deepEqual(await page.evaluate(MarkedRanges),
                         Matches(kTexts[1], query), 'frame 2');
        for (const frame of frames.filter((f) => f > 2).concat(frames.filter((f) => f <= 2))) {
          await page.keyboard.press('Enter');
          assert.equal(await Counter(page), frame);
          assert.equal(await Screen(page), kTexts[frame - 1], `frame ${frame}: its text`);
          assert.deepEqual(await page.evaluate(MarkedRanges), Matches(kTexts[frame - 1], query),
                           `frame ${frame}`);
        }
        // A frame without it shows no mark.
        const without = kTexts.findIndex((text) => !Matches(text, query).length);
        if (without >= 0) {
          await BlurFocus(page);
          await page.evaluate(`${Root}.host.currentFrame = ${without}`);
          assert.deepEqual(await page.evaluate(MarkedRanges), [], `frame ${without + 1}`);
        }
      });
    });
  }

  it('paints the cells found, and only those', async () => {
    await WithPage(ReelPage(), {fragment: '#frame=1'}, async ({page}) => {
      await page.setViewportSize({width: 960, height: 500});
      // The box of the cell at `offset` of the screen's text, which a
      // screenshot then shows; its most common colour.
      const CellColour = async (offset) => {
        const box = await page.evaluate((at) => {
          const screen = document.querySelector('text-reel').shadowRoot.getElementById('screen');
          const walker = document.createTreeWalker(screen, NodeFilter.SHOW_TEXT);
          for (let node = walker.nextNode(), start = 0; node; node = walker.nextNode()) {
            if (at < start + node.length) {
              const range = document.createRange();
              range.setStart(node, at - start);
              range.setEnd(node, at - start + 1);
              return range.getBoundingClientRect().toJSON();
            }
            start += node.length;
          }
        }, offset);
        const png = await page.screenshot({clip: box});
        return MostCommonColour(png);
      };
      // On the second row, away from the box over the first row's right.
      const [[start, end]] = Matches(kTexts[0], 'on');
      const before = [await CellColour(start), await CellColour(end - 1)];
      const outside = await CellColour(end);
      await OpenFind(page, 'on');
      await BlurFocus(page);  // no caret, no focus ring near the screen
      const marked = [await CellColour(start), await CellColour(end - 1)];
      assert.notDeepEqual(marked[0], before[0], 'the first cell found is painted');
      assert.deepEqual(marked[1], marked[0], 'the last as the first');
      assert.deepEqual(await CellColour(end), outside, 'a cell not found is not');
      await page.keyboard.press('/');
      await page.keyboard.press('Escape');
      assert.deepEqual(await CellColour(start), before[0], 'closing the box takes the marks away');
    });
  });

  it('the box lies inside the stage on a phone\'s screen', async () => {
    await WithPage(ReelPage(), {fragment: '#frame=3'}, async ({page}) => {
      await page.setViewportSize({width: 390, height: 844});
      await OpenFind(page, 'alpha');
      const [box, stage] = await page.evaluate(() => ['find', 'stage'].map((id) =>
        document.querySelector('text-reel').shadowRoot.getElementById(id)
            .getBoundingClientRect().toJSON()));
      assert.ok(box.left >= stage.left && box.right <= stage.right, JSON.stringify({box, stage}));
      for (const name of ['Find', 'Previous match', 'Next match', 'Close find']) {
        const control = await page.getByRole(name === 'Find' ? 'searchbox' : 'button', {name})
            .last().boundingBox();
        assert.ok(control.x >= box.left && control.x + control.width <= box.right, name);
      }
      assert.equal(await CountText(page), '2 / 4 frames');
    });
  });

  it('Escape closes the box, takes its marks away and gives the focus back', async () => {
    await WithPage(ReelPage(), {fragment: '#frame=1'}, async ({page}) => {
      // Opened by its button, the focus goes back to the button.
      await page.getByRole('button', {name: 'Find', exact: true}).click();
      assert.equal(await FindBox(page).isVisible(), true);
      await page.keyboard.type('alpha');
      // Keys typed in the box are text, not the player's.
      await page.keyboard.type(' k.');
      await FindBox(page).fill('alpha');
      assert.equal(await Counter(page), 1);
      assert.equal(await PlayName(page), 'Play');
      await page.keyboard.press('Escape');
      assert.equal(await FindBox(page).isVisible(), false);
      assert.equal(await page.evaluate(`${Root}.activeElement?.textContent`), 'Find');
      assert.deepEqual(await page.evaluate(MarkedRanges), []);
      assert.equal(await page.locator('#found > span').count(), 0);
      // Opened again by its key, it holds the text and its marks again,
      // and the focus goes back to the element that had it.
      await BlurFocus(page);
      await page.keyboard.press('/');
      assert.equal(await FindBox(page).inputValue(), 'alpha');
      assert.deepEqual(await page.evaluate(MarkedRanges), Matches(kTexts[0], 'alpha'));
      assert.equal(await page.locator('#found > span').count(), 4);
      await page.keyboard.press('Escape');
      assert.equal(await page.evaluate(() => document.activeElement?.tagName), 'TEXT-REEL');
      assert.equal(await page.evaluate(`${Root}.activeElement`), null);
      // The player's keys are its own again.
      await page.keyboard.press('.');
      assert.equal(await Counter(page), 2);
    });
  });

  it('lists / among the keys, and axe finds no violation with the box open', async () => {
    const require = createRequire(import.meta.url);
    const axe = readFileSync(require.resolve('axe-core/axe.min.js'), 'utf8');
    for (const colorScheme of ['dark', 'light']) {
      await WithPage(ReelPage(), {contextOptions: {colorScheme, bypassCSP: true},
                                  fragment: '#frame=1'}, async ({page}) => {
        await page.clock.resume();  // axe waits on timers of its own
        await page.addScriptTag({content: axe});
        await OpenFind(page, 'alpha');
        const violations = await page.evaluate(async () => (await window.axe.run()).violations.map(
            (v) => `${v.id}: ${v.nodes.map((n) => n.target.join(' ')).join(', ')}`));
        assert.deepEqual(violations, [], colorScheme);
        assert.equal(await page.$eval('#find-count', (e) => e.getAttribute('aria-live')), 'polite');
        assert.equal(await page.$eval('#find-count', (e) => e.closest('#screen')), null);
        await page.keyboard.press('Escape');
        await BlurFocus(page);
        await page.keyboard.press('?');
        assert.match(await page.$eval('#keys', (e) => e.innerText), /\/\s*find/);
      });
    }
  });
});

describe('find in a recording', () => {
  // A screen of 12 x 2: "hello"; "error here" below it; the cursor moved
  // back onto the last "r" of "error"; the screen cleared for "ok"; then
  // "ERROR again" below it. A frame a second.
  const kRecording = [
    {version: 2, width: 12, height: 2},
    [0, 'o', 'hello'],
    [1, 'o', '\r\nerror here'],
    [2, 'o', '\x1b[6D'],
    [3, 'o', '\x1b[2J\x1b[Hok'],
    [4, 'o', '\r\nERROR again'],
  ];
  const Text = (rows) => rows.map((row) => row.padEnd(12)).join('\n');
  const kRecordingTexts = [Text(['hello', '']), Text(['hello', 'error here']),
                           Text(['hello', 'error here']), Text(['ok', '']),
                           Text(['ok', 'ERROR again'])];
  let recordingPage;
  const RecordingPage = () =>
    recordingPage ??= ConvertRecording('find-recording', kRecording, 'player');

  it('finds a text in the frames that hold it, the cursor\'s among them', async () => {
    const frames = FramesHolding(kRecordingTexts, 'error');
    assert.deepEqual(frames, [2, 3, 5]);
    await WithPage(RecordingPage(), {fragment: '#frame=1'}, async ({page}) => {
      await OpenFind(page, 'error');
      assert.equal(await CountText(page), '3 frames');
      assert.equal(await page.locator('#found > span').count(), 3);
      for (const frame of [2, 3, 5]) {
        await page.keyboard.press('Enter');
        assert.equal(await Counter(page), frame);
        assert.equal(await Screen(page), kRecordingTexts[frame - 1]);
        assert.deepEqual(await page.evaluate(MarkedRanges),
                         Matches(kRecordingTexts[frame - 1], 'error'), `frame ${frame}`);
      }
      // Frame 3's cursor stands on a cell found.
      await page.keyboard.press('Shift+Enter');
      assert.equal(await Counter(page), 3);
      assert.equal(await page.locator('#screen .k').textContent(), 'r');
      assert.deepEqual(await page.evaluate(MarkedRanges), [[13, 18]]);
    });
  });
});

// The most common colour of a PNG, as "r,g,b", decoded by Chromium in a
// page of its own (the player page's policy would refuse the image).
async function MostCommonColour(png) {
  const page = await browser.newPage();
  try {
    return await page.evaluate(async (data) => {
      const image = new Image();
      image.src = `data:image/png;base64,${data}`;
      await image.decode();
      const canvas = document.createElement('canvas');
      [canvas.width, canvas.height] = [image.width, image.height];
      const context = canvas.getContext('2d');
      context.drawImage(image, 0, 0);
      const pixels = context.getImageData(0, 0, image.width, image.height).data;
      const counts = new Map();
      for (let i = 0; i < pixels.length; i += 4) {
        const key = `${pixels[i]},${pixels[i + 1]},${pixels[i + 2]}`;
        counts.set(key, (counts.get(key) ?? 0) + 1);
      }
      return [...counts].sort((a, b) => b[1] - a[1])[0][0];
    }, png.toString('base64'));
  } finally {
    await page.close();
  }
}
