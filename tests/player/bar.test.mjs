// The player page's control bar and its keys, in Chromium under a paused
// fake clock: the bar shown and hidden, a click and a double click on the
// picture, the keys that seek, the time under the pointer on the seek bar,
// the time's form, and one row of controls at a phone's width. Every
// expected frame and time is worked out from the frame file's count lines.

import assert from 'node:assert/strict';
import path from 'node:path';
import { after, before, describe, it } from 'node:test';
import { BlurFocus, Bytes, ConvertPlayer, LaunchBrowser, WithPlayerPage, outDir } from './support.mjs';
import { Donut } from './stand_ins.mjs';

let browser;
before(async () => {
  browser = await LaunchBrowser();
});
after(async () => {
  await browser?.close();
});

// Answers requestFullscreen without going full screen (headless Chromium
// has no screen to fill), counting the calls.
const kWatchFullScreen = `Object.defineProperty(window, '__fullScreen', {value: [], writable: false});
Element.prototype.requestFullscreen = function () {
  window.__fullScreen.push(this.localName);
  return Promise.resolve();
};`;

// Each frame's start in ms, and the end, for frames of `ticks` of `delay` ms.
function Starts(ticks, delay) {
  const starts = [0];
  for (const t of ticks) starts.push(starts.at(-1) + t * delay);
  return starts;
}

// A film of count lines: frame f (from 0) holds `frame f + 1` for ticks[f]
// ticks of `delay` ms. Returns the page and each frame's start in ms.
function Film(name, ticks, delay, options = {}) {
  const bytes = Bytes(...ticks.map((t, f) => `${t}\nframe ${f + 1}\n`));
  const {page} = ConvertPlayer(name, bytes, {lines: 2, countLine: true, delay, ...options});
  return {page, starts: Starts(ticks, delay)};
}

// 90 frames of 1, 2 and 3 ticks of 500 ms in turn: 1:30.
const kLongTicks = Array.from({length: 90}, (_, f) => 1 + f % 3);
let longFilm;
const LongFilm = () => (longFilm ??= Film('bar-long', kLongTicks, 500));

// The frame (from 1) that shows at `ms` of a film whose frames start at `starts`.
const FrameAt = (starts, ms) => starts.findLastIndex((start, f) => f < starts.length - 1 &&
                                                     start <= ms) + 1;

const Root = (page, code) => page.evaluate(
    `(() => { const root = document.querySelector('text-reel').shadowRoot; ${code} })()`);
const Counter = async (page) =>
  Number((await Root(page, "return root.getElementById('counter').textContent"))
      .match(/frame (\d+)/)[1]);
const Clock = (page) => Root(page, "return root.getElementById('clock').textContent");
const Paused = (page) => page.evaluate(() => document.querySelector('text-reel').paused);
const BarShown = async (page) =>
  (await Root(page, "return getComputedStyle(root.getElementById('controls')).opacity")) === '1';
const Button = (page, name) => page.getByRole('button', {name, exact: true});
async function PressKey(page, key) {
  await BlurFocus(page);
  await page.keyboard.press(key);
}
// The box of the shadow root's element `id`.
const Box = (page, id) =>
  Root(page, `return root.getElementById('${id}').getBoundingClientRect().toJSON()`);
const Centre = (box) => [(box.left + box.right) / 2, (box.top + box.bottom) / 2];

// Opens `pagePath` with the full screen watched; `options` go to WithPlayerPage.
const WithPage = (pagePath, options, body) => WithPlayerPage(browser, pagePath, {
  ...options,
  setup: (page) => page.addInitScript(kWatchFullScreen),
}, body);

describe('the bar shows while paused, and while the pointer or the keys are at work', () => {
  // Each row, under reduced motion (no fade; the page opens paused): what
  // is done, then whether the bar shows.
  const kCases = [
    {what: 'paused, it stays', steps: [['run', 5000]], shown: true},
    {what: 'playing, it stays 2 s', steps: [['key', 'Space'], ['run', 1900]], shown: true},
    {what: 'playing, it goes after 2 s', steps: [['key', 'Space'], ['run', 2100]], shown: false},
    {what: 'the pointer moved over the picture brings it back',
     steps: [['key', 'Space'], ['run', 2500], ['move'], ['run', 1000]], shown: true},
    {what: 'and it goes 2 s after the pointer stops',
     steps: [['key', 'Space'], ['run', 2500], ['move'], ['run', 2100]], shown: false},
    {what: 'a touch brings it back', touch: true,
     steps: [['key', 'Space'], ['run', 2500], ['tap'], ['run', 1000]], shown: true},
    {what: 'pausing brings it back',
     steps: [['key', 'Space'], ['run', 2500], ['key', 'Space'], ['run', 5000]], shown: true},
    {what: 'the focus moved into it by Tab holds it',
     steps: [['key', 'Space'], ['tab'], ['run', 5000]], shown: true},
    {what: 'a button clicked with the pointer does not hold it',
     steps: [['click', 'Play'], ['run', 2100]], shown: false},
    {what: 'the Settings menu open holds it',
     steps: [['key', 'Space'], ['click', 'Settings'], ['run', 5000]], shown: true},
  ];
  for (const c of kCases) {
    it(c.what, async () => {
      const contextOptions = {reducedMotion: 'reduce', hasTouch: Boolean(c.touch)};
      await WithPage(LongFilm().page, {contextOptions}, async ({page}) => {
        assert.equal(await Paused(page), true, 'opened paused');
        for (const [step, value] of c.steps) {
          if (step === 'run') await page.clock.runFor(value);
          if (step === 'key') await PressKey(page, value);
          if (step === 'click') await Button(page, value).click();
          if (step === 'tab') {
            await BlurFocus(page);
            await page.keyboard.press('Tab');
          }
          if (step === 'move' || step === 'tap') {
            const [x, y] = Centre(await Box(page, step === 'tap' ? 'clock' : 'screen'));
            if (step === 'tap') {
              await page.touchscreen.tap(x, y);
            } else {
              await page.mouse.move(x - 20, y);
              await page.mouse.move(x, y);
            }
          }
        }
        assert.equal(await BarShown(page), c.shown);
      });
    });
  }

  it('fades, but not under reduced motion', async () => {
    for (const [reducedMotion, fades] of [['no-preference', true], ['reduce', false]]) {
      await WithPage(LongFilm().page, {contextOptions: {reducedMotion}}, async ({page}) => {
        const duration = await Root(page,
            "return getComputedStyle(root.getElementById('controls')).transitionDuration");
        assert.equal(parseFloat(duration) > 0, fades, `${reducedMotion}: ${duration}`);
      });
    }
  });
});

describe('the picture', () => {
  // Each row: the film playing or paused, what the pointer does on the
  // picture, then whether it plays and how often full screen was asked for.
  // A double click goes full screen and leaves the film as it was.
  const kCases = [
    {playing: true, action: 'click', after: false, fullScreen: 0},
    {playing: false, action: 'click', after: true, fullScreen: 0},
    {playing: true, action: 'dblclick', after: true, fullScreen: 1},
    {playing: false, action: 'dblclick', after: false, fullScreen: 1},
    // A drag that selects text is no click.
    {playing: false, action: 'drag', after: false, fullScreen: 0},
  ];
  for (const c of kCases) {
    it(`a ${c.action} while ${c.playing ? 'playing' : 'paused'}`, async () => {
      await WithPage(LongFilm().page, {fragment: c.playing ? '' : '#frame=2'}, async ({page}) => {
        assert.equal(await Paused(page), !c.playing);
        const box = await Box(page, 'screen');
        const [x, y] = Centre(box);
        if (c.action === 'click') await page.mouse.click(x, y);
        if (c.action === 'dblclick') await page.mouse.dblclick(x, y);
        if (c.action === 'drag') {
          await page.mouse.move(box.left + 1, y);
          await page.mouse.down();
          await page.mouse.move(box.right - 1, y, {steps: 4});
          await page.mouse.up();
        }
        await page.clock.runFor(100);
        assert.deepEqual([!(await Paused(page)), await page.evaluate(() => __fullScreen.length)],
                         [c.after, c.fullScreen]);
      });
    });
  }
});

describe('the keys', () => {
  // Each row opens the long film paused at frame 31 (30 s in), or playing
  // from there, presses the keys, and expects the film's time after them
  // (the frame shown is the one due then), still paused or playing.
  const starts = Starts(kLongTicks, 500);
  const end = starts.at(-1);
  const kFrom = 30000;
  const kCases = [
    {keys: ['ArrowRight'], ms: kFrom + 5000},
    {keys: ['ArrowLeft'], ms: kFrom - 5000},
    {keys: ['ArrowRight'], ms: kFrom + 5000, playing: true},
    {keys: ['Shift+ArrowRight'], ms: kFrom + end / 10},
    {keys: ['Shift+ArrowLeft', 'Shift+ArrowLeft'], ms: kFrom - end / 5},
    {keys: ['0'], ms: 0},
    {keys: ['5'], ms: end / 2},
    {keys: ['9'], ms: end * 0.9},
    {keys: ['9'], ms: end * 0.9, playing: true},
    {keys: [','], ms: starts[29]},
    {keys: ['.'], ms: starts[31]},
    {keys: ['Home'], ms: 0},
    {keys: ['End'], ms: starts[89]},
    // Seeking back past the start stops at the start.
    {keys: ['0', 'ArrowLeft'], ms: 0},
  ];
  for (const c of kCases) {
    it(`${c.keys.join(' ')} from ${kFrom / 1000} s, ${c.playing ? 'playing' : 'paused'}`,
       async () => {
         await WithPage(LongFilm().page, {fragment: '#frame=31'}, async ({page}) => {
           if (c.playing) await PressKey(page, 'Space');
           for (const key of c.keys) await PressKey(page, key);
           const seconds = Math.floor(c.ms / 1000);
           const time = `${Math.floor(seconds / 60)}:${String(seconds % 60).padStart(2, '0')}`;
           assert.deepEqual([await Counter(page), await Clock(page), await Paused(page)],
                            [FrameAt(starts, c.ms), `${time} / 1:30`, !c.playing]);
         });
       });
  }

  it('? lists the keys, Escape closes the list and the Settings menu', async () => {
    await WithPage(LongFilm().page, {}, async ({page}) => {
      await PressKey(page, '?');
      const list = await Root(page, "return root.getElementById('keys').innerText");
      for (const key of ['Space', 'K', 'Shift', '0', '9', ',', '.', 'Home', 'End', '<', '>', 'F',
                         '?', 'Esc']) {
        assert.ok(list.includes(key), `the list names ${key}: ${list}`);
      }
      await page.keyboard.press('Escape');
      assert.equal(await Root(page, "return root.getElementById('keys').open"), false);
      await Button(page, 'Settings').click();
      assert.equal(await Button(page, 'Keys').isVisible(), true, 'the menu is open');
      await page.keyboard.press('Escape');
      assert.equal(await Button(page, 'Keys').isVisible(), false, 'the menu is closed');
    });
  });
});

describe('the seek bar', () => {
  it('shows the time and the frame under the pointer, where a click goes', async () => {
    const {page: pagePath, starts} = LongFilm();
    await WithPage(pagePath, {fragment: '#frame=1'}, async ({page}) => {
      const bar = await page.getByRole('slider', {name: 'Position'}).boundingBox();
      for (const at of [0.1, 0.5, 0.93]) {
        const x = bar.x + 8 + at * (bar.width - 16), y = bar.y + bar.height / 2;
        await page.mouse.move(x, y);
        const tip = await Root(page, "return root.getElementById('tip').textContent");
        const [, minutes, seconds, frame] = tip.match(/^(\d+):(\d\d)\s+frame (\d+)$/) ?? [];
        assert.ok(frame, `the tip reads ${tip}`);
        await page.mouse.click(x, y);
        assert.equal(Number(frame), await Counter(page), `at ${at}: the tip names the frame`);
        assert.equal(Number(minutes) * 60 + Number(seconds),
                     Math.floor(starts[Number(frame) - 1] / 1000), `at ${at}: its start`);
      }
    });
  });
});

describe('the time', () => {
  // Each row: a film's ticks of 100 ms, the frame opened at (#frame=), then
  // the time shown, and after playing 1250 ms from there.
  const kCases = [
    {what: 'under a second', ticks: [2, 2, 2, 2, 2, 2], frame: 5,
     shown: '0:00.8 / 0:01.2', played: '0:01.2 / 0:01.2'},
    {what: 'under a minute', ticks: [1, 300, 149], frame: 2,
     shown: '0:00.1 / 0:45.0', played: '0:01.3 / 0:45.0'},
    {what: 'over a minute', ticks: [1, 1199, 1], frame: 2,
     shown: '0:00 / 2:00', played: '0:01 / 2:00'},
  ];
  for (const c of kCases) {
    it(`${c.what}: ${c.shown}, and ${c.played} 1.25 s later`, async () => {
      const {page: pagePath} = Film(`bar-time-${c.ticks.length}-${c.ticks[1]}`, c.ticks, 100,
                                    {loop: 'once'});
      await WithPage(pagePath, {fragment: `#frame=${c.frame}`}, async ({page}) => {
        assert.equal(await Clock(page), c.shown);
        await PressKey(page, 'Space');
        await page.clock.runFor(1250);
        assert.equal(await Clock(page), c.played);
      });
    });
  }
});

describe('at a phone\'s width', () => {
  const kPhone = {viewport: {width: 390, height: 844}, deviceScaleFactor: 3, isMobile: true,
                  hasTouch: true};
  // Films whose time is of either form, the longest each can be.
  const kFilms = [() => LongFilm().page,
                  () => Film('bar-phone-tenths', [1, 300, 298], 100).page];
  for (const [i, film] of kFilms.entries()) {
    it(`one row of controls: play, time, seek bar, settings, full screen (film ${i + 1})`,
       async () => {
         await WithPage(film(), {contextOptions: kPhone, fragment: '#frame=3'}, async ({page}) => {
           const bar = await Box(page, 'controls');
           const boxes = [];
           for (const id of ['play', 'clock', 'seek', 'settings', 'full-screen']) {
             boxes.push({id, ...(await Box(page, id))});
           }
           const problems = [];
           if (bar.left < 0 || bar.right > 390 || bar.bottom > 844) problems.push('bar outside');
           boxes.forEach((box, k) => {
             const [, y] = Centre(box);
             if (box.width <= 0 || box.left < bar.left || box.right > bar.right || y < bar.top ||
                 y > bar.bottom) {
               problems.push(`${box.id} ${JSON.stringify(box)} is not in the bar's row`);
             }
             if (k && box.left < boxes[k - 1].right) problems.push(`${box.id} overlaps`);
           });
           assert.deepEqual(problems, [], await Clock(page));
           assert.ok(boxes[2].width >= 48, `a seek bar of ${boxes[2].width} px`);
         });
       });
  }

  it('a screenshot, saved as player-phone.png', async () => {
    const {page: pagePath} = ConvertPlayer('bar-phone-donut', Donut(8),
                                           {lines: 9, delay: 120, title: 'donut'});
    await WithPage(pagePath, {contextOptions: {...kPhone, colorScheme: 'dark'}},
        async ({page}) => {
          await page.clock.runFor(500);
          await page.screenshot({path: path.join(outDir, 'player-phone.png')});
        });
  });
});
