// Plays pages that `textreel --format player` writes in headless Chromium,
// under a paused fake clock, and compares what the page shows (the screen's
// text, each cell's computed colours and place, the controls' state) with
// the reel worked out from the frame file by text_model.mjs. The tests read
// the page's DOM only, never its data. Every page must stay within its
// Content-Security-Policy, load nothing and report no error.

import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { createRequire } from 'node:module';
import path from 'node:path';
import { pathToFileURL } from 'node:url';
import { after, before, describe, it } from 'node:test';
import {
  BlurFocus, Bytes, ConvertPlayer, FirstDifference, ItRefuses, LaunchBrowser, OpenPage, PlayerArgs,
  PlayerText, RunTextreel, ScreenTextSoFar, Timeline, outDir,
} from './support.mjs';
import {
  Donut, E, SeparatedFrames, ShortFilm, Sprite, ThousandLineFrames, Utf8, WideCartoon,
} from './stand_ins.mjs';
import { InspectCells, StyleMismatches } from './page_cells.mjs';
import { CellPlaces, PlayerReel } from './text_model.mjs';

// Milliseconds a tick in every page here unless a case says otherwise. The
// screen is read in the middle of a tick, so that the fake clock's
// animation frames (every 16 ms) cannot fall on the wrong side of a frame
// change, however the page schedules its work.
const kTick = 100;

let browser;
before(async () => {
  browser = await LaunchBrowser();
});
after(async () => {
  await browser?.close();
});

// Runs in the page before its own script: records CSP violations, and the
// calls of requestFullscreen, which it answers without going full screen, as
// headless Chromium has no screen to fill.
const kWatch = `(() => {
  const watch = {violations: [], fullscreen: []};
  Object.defineProperty(window, '__watch', {value: watch});
  document.addEventListener('securitypolicyviolation', (event) => {
    watch.violations.push(event.violatedDirective + ' ' + event.blockedURI);
  }, true);
  Element.prototype.requestFullscreen = function () {
    watch.fullscreen.push(this.id || this.tagName.toLowerCase());
    return Promise.resolve();
  };
})();`;

// Opens a page paused at fake time 1000 and waits until its screen shows
// text. `fragment` goes after the address; `reducedMotion` and
// `colorScheme` are emulated; `bypassCSP` lets a test add a script.
async function Open(pagePath, {fragment = '', reducedMotion, colorScheme, bypassCSP = false} = {}) {
  const address = pathToFileURL(pagePath).href;
  const requests = [], dialogs = [];
  const session = await OpenPage(browser, pagePath, {
    contextOptions: {bypassCSP},
    fragment,
    setup: async (page) => {
      if (reducedMotion || colorScheme) await page.emulateMedia({reducedMotion, colorScheme});
      await page.addInitScript(kWatch);
      page.on('request', (request) => {
        if (request.url().split('#')[0] !== address) requests.push(request.url());
      });
      page.on('dialog', async (dialog) => {
        dialogs.push(`dialog: ${dialog.message()}`);
        await dialog.dismiss();
      });
    },
  });
  const {page} = session;
  const deadline = Date.now() + 5000;
  while (!(await ScreenTextSoFar(page))) {
    if (Date.now() > deadline) throw new Error(`${pagePath}: #screen stayed empty`);
    await new Promise((resolve) => setTimeout(resolve, 20));
  }
  return {...session, requests, dialogs};
}

// Opens the page, runs `body` with the session, then checks what every page
// must keep to: no page or console error, no dialog, no CSP violation, no
// request but the page's own.
async function WithPage(pagePath, options, body) {
  const session = await Open(pagePath, options);
  try {
    await body(session);
    const violations = await session.page.evaluate(() => window.__watch.violations);
    assert.deepEqual(
        [...session.errors, ...session.dialogs, ...violations.map((v) => `CSP violation: ${v}`),
         ...session.requests.map((url) => `request: ${url}`)],
        [], 'the page reported an error, broke its CSP or made a request');
  } finally {
    await session.context.close();
  }
}

const Screen = (page) => page.$eval('#screen', (screen) => screen.textContent);

// The screen in the middle of each of the next `ticks` ticks, starting half
// a tick from now: from a page just loaded, or from a frame's start.
async function SampleTicks(page, ticks, tick = kTick) {
  const shown = [];
  await page.clock.runFor(tick / 2);
  shown.push(await Screen(page));
  while (shown.length < ticks) {
    await page.clock.runFor(tick);
    shown.push(await Screen(page));
  }
  return shown;
}

// What the screen shows at ticks 1 to `ticks`: the frames, each for its
// ticks, played forever or `loop` times ("once" is 1), then the last frame.
function ExpectedTicks(reel, ticks, loop = 'forever') {
  const one = Timeline(reel.frames.map((f) => f.text), reel.frames.map((f) => f.ticks));
  const plays = loop === 'forever' ? Infinity : loop === 'once' ? 1 : Number(loop);
  return Array.from({length: ticks},
                    (_, k) => (k < plays * one.length ? one[k % one.length] : one.at(-1)));
}

function AssertTicks(shown, expected) {
  assert.ok(shown.length === expected.length && shown.every((s, k) => s === expected[k]),
            FirstDifference(shown, expected));
}

function AssertFrame(shown, reel, frame, what) {
  const expected = reel.frames[frame].text;
  assert.ok(shown === expected,
            `${what}: expected frame ${frame + 1}; ${FirstDifference([shown], [expected])}`);
}

// The counter "frame n / N" as [n, N], and the time "m:ss / m:ss".
async function Counter(page) {
  const match = (await PlayerText(page)).match(/frame (\d+) \/ (\d+)/);
  return match ? [Number(match[1]), Number(match[2])] : null;
}
async function TimeText(page) {
  const match = (await PlayerText(page)).match(/\d+:\d\d(\.\d)? \/ \d+:\d\d(\.\d)?/);
  return match?.[0] ?? null;
}

const Button = (page, name) => page.getByRole('button', {name, exact: true});

// Opens the Settings menu, where the frame buttons, Speed and Loop are,
// unless it is open.
async function OpenMenu(page) {
  const open = await page.locator('#menu').evaluate((menu) => menu.matches(':popover-open'));
  if (!open) await Button(page, 'Settings').click();
}

// "Pause" while the page plays, "Play" while it is paused.
async function PlayButtonName(page) {
  const pause = await Button(page, 'Pause').count();
  const play = await Button(page, 'Play').count();
  return pause === 1 && play === 0 ? 'Pause' : play === 1 && pause === 0 ? 'Play' : 'neither';
}

// Keys go to the page, not to a control that had the focus.
async function PressKey(page, key) {
  await BlurFocus(page);
  await page.keyboard.press(key);
}

const Fragment = (page) => page.evaluate(() => location.hash);

// Converts and plays `c` for `c.ticks` ticks (two loops unless told),
// checking the screen at every tick, the title and the frame count.
async function PlayCase(c) {
  const reel = PlayerReel(c.bytes, c.options);
  const loopTicks = reel.frames.reduce((sum, f) => sum + f.ticks, 0);
  const ticks = c.ticks ?? 2 * loopTicks;
  const {page: pagePath} = ConvertPlayer(c.name, c.bytes, {delay: kTick, ...c.options});
  await WithPage(pagePath, {}, async ({page}) => {
    AssertTicks(await SampleTicks(page, ticks), ExpectedTicks(reel, ticks));
    assert.equal(await page.title(), c.options?.title ?? c.name, 'the title');
    assert.deepEqual((await Counter(page))?.[1], reel.frames.length, 'the frame count');
    assert.equal(await page.locator('img').count(), 0, 'no markup from the frames or title');
  });
}





// Every C0 control but the tab, those that end a line or the data, and the
// escape.
const kC0 = Array.from({length: 32}, (_, b) => b)
                .filter((b) => ![0x09, 0x0A, 0x0D, 0x1A, 0x1B].includes(b));

const kTextCases = [
  // Stand-ins for the kinds of animation people convert.
  {
    name: 'ascii-film', what: 'an ASCII film with count lines holds each frame for its count',
    bytes: ShortFilm(), options: {lines: 6, countLine: true},
  },
  {
    name: 'braille-spinner', what: 'a braille spinner with a label',
    bytes: Utf8(...[...'⠋⠙⠹⠸⠼⠴⠦⠧⠇⠏'].map((dot) => `${dot} Loading…`)), options: {lines: 1},
  },
  {
    name: 'emoji', what: 'emoji: ZWJ sequences, skin tones, VS16, flags and keycaps',
    bytes: Utf8('🌑🌒🌓🌔', '🏃‍♀️💨 👍🏽', '🌒🌓🌔🌕', ' 🏃‍♀️💨👍🏿', '🌓🌔🌕🌖', '🏳️‍🌈👩🏽‍💻❤️',
                '🇯🇵🇫🇷🇩🇪', '👨‍👩‍👧‍👦 ✔️ 1️⃣ #️⃣'),
    options: {lines: 2},
  },
  {
    name: 'donut', what: 'a block-shaded donut of ░▒▓█ turning',
    bytes: Donut(4), options: {lines: 9},
  },
  {
    name: 'wide-cartoon', what: 'a cartoon 300 columns wide',
    bytes: WideCartoon(4), options: {lines: 6},
  },
  {
    name: 'cjk', what: 'CJK, kana, Hangul and fullwidth forms beside ASCII',
    bytes: Utf8('東京 → 大阪', 'ひらがな カタカナ', '한국어 ＦＵＬＬ１２３ ｶﾀｶﾅ',
                '大阪 → 京都', 'カタカナ ひらがな', 'ＦＵＬＬ 한국어 ｶﾀｶﾅ１'),
    options: {lines: 3},
  },
  {
    name: 'box-drawing', what: 'a box-drawn window with a growing progress bar',
    bytes: Utf8(...[0, 3, 7, 12].flatMap((done) => [
      '┌─ copying ──────┐', `│${'█'.repeat(done)}${'░'.repeat(14 - Math.min(done, 14))}│`,
      '├────────┬───────┤', `│ ${String(done * 8).padStart(3)} %  │ ╔═╗ ║ │`, '└────────┴───────┘',
    ])),
    options: {lines: 5},
  },
  {
    name: 'windows-1252', what: 'windows-1252 text (not UTF-8) with its 0x80-0x9F letters',
    bytes: Bytes('Gr\xFC\xDFe \x96 \x93Zitat\x94\n', '\x805 \xA9 \xBD \x8Cuvre\x99 \x85\n',
                 'Gr\xFC\xDFe \x97 \x84Zitat\x93\n', '\x9C\x8A\x9E \xB0 \xE9\xE8 \x89\n'),
    options: {lines: 2},
  },
  // Characters and bytes.
  {
    name: 'combining', what: 'combining marks and Hangul jamo stay in their cluster',
    bytes: Utf8('e\u0301 a\u0308\u0323 o\u0302\u0303 n\u0303|',
                'Z\u0324\u0354a\u0308\u0356l\u036Eg\u030C|',
                '\u1100\u1161\u11A8 \u1112\u1161\u11AB|'),
    options: {lines: 3},
  },
  {
    name: 'invalid-utf8',
    what: 'invalid UTF-8 with --encoding utf-8: one U+FFFD per maximal subpart',
    bytes: Bytes('a\x80b \xC3d \xE2\x82f \xBF\xBFg\n',
                 '\xC0\xAF \xED\xA0\x80 \xF4\x90\x80\x80 \xFF\xFE\n',
                 '\xF0\x9F\x98 \xE2\x9C\x93 caf\xC3\xA9 \xF0\x9F\x98\n'),
    options: {lines: 3, encoding: 'utf-8'},
  },
  {
    name: 'auto-mostly-utf8',
    what: 'a UTF-8 film with a cut character in its leftover line stays UTF-8',
    bytes: Bytes('\xE2\x94\x8C\xE2\x94\x80\xE2\x94\x90\n', '\xE2\x94\x82o\xE2\x94\x82\n',
                 '\xE2\x94\x8C\xE2\x94\x80\xE2\x94\x90\n', '\xE2\x94\x82x\xE2\x94\x82\n',
                 '\xE2\x94\n'),
    options: {lines: 2},
  },
  {
    name: 'auto-fallback',
    what: 'a file with more bytes that are not UTF-8 than UTF-8 characters is windows-1252',
    bytes: Bytes('\xC3\xA9t\xE9\n', 'K\xE4se\n'), options: {lines: 1},
  },
  {
    name: 'auto-utf8', what: 'a file that is all valid UTF-8 reads as UTF-8',
    bytes: Utf8('✓ café', 'Käse'), options: {lines: 1},
  },
  {
    name: 'forced-1252', what: '--encoding windows-1252 reads valid UTF-8 bytes as windows-1252',
    bytes: Utf8('✓ café', 'Käse'), options: {lines: 1, encoding: 'windows-1252'},
  },
  {
    name: 'undefined-1252', what: 'the five bytes windows-1252 leaves undefined show as U+FFFD',
    bytes: Bytes('\x81\x8D\x8F\x90\x9D|\x80\x9F\xFF\n'), options: {lines: 1},
  },
  {
    name: 'tabs', what: 'tabs fill with blanks to the next multiple of 8 columns',
    bytes: Utf8('a\tb\tc|', '\tx|', 'abcdefgh\tx|', '漢\tx|', 'e\u0301\tx|', '👍🏽ab\t\t|', 'ab\t'),
    options: {lines: 7},
  },
  {
    name: 'controls-utf8', what: 'C0 controls and DEL as Control Pictures, C1 controls as U+FFFD',
    bytes: Bytes('<', Buffer.from(kC0), '\x7F>\n', '<\xC2\x80\xC2\x85\xC2\x9B\xC2\x9F>\n'),
    options: {lines: 2},
  },
  {
    name: 'controls-1252', what: 'C0 controls and DEL as Control Pictures in a windows-1252 file',
    bytes: Bytes('<', Buffer.from(kC0), '\x7F>\xFF\n'), options: {lines: 1},
  },
  {
    name: 'escapes-dropped', what: 'escape sequences other than SGR show nothing',
    bytes: Bytes('a\x1B[2Jb\x1B[10;5Hc\x1B[?25ld\x1B]0;a title\x07e\x1B(Bf',
                 '\x1B]2;t\x1B\\g\x1B[1Ah\n'),
    options: {lines: 1},
  },
  {
    name: 'html-text', what: 'markup in frames and title shows as text and runs nothing',
    bytes: Bytes('<img src=x onerror=alert(1)>\n', '</script><!-- &amp; &lt;\n',
                 '"quoted" \'and\' <b>\n'),
    options: {lines: 1, title: '<img src=x onerror=alert(1)> </script> <!-- &amp; "Käse" ✓'},
  },
  // Durations and framing.
  {
    name: 'count-lines', what: 'count lines "x" and "0" hold 1 tick, " 2 " 2, "20000" 10000',
    bytes: Bytes('x\nA\n', '0\nB\n', ' 2 \nC\n', '20000\nD\n', '1\nE\n'),
    options: {lines: 2, countLine: true}, ticks: 12,
  },
  {
    name: 'separators',
    what: 'separator frames of different heights, skipped lines and a frame range',
    bytes: SeparatedFrames(),
    options: {separator: '%', countLine: true, skipLines: 1, firstFrame: 2, lastFrame: 4},
  },
  {
    name: 'separator-heights',
    what: 'separator frames shorter than the tallest show blank rows past their own',
    // A frame of one row between two of three, and an empty frame: the
    // third frame's "y" and "z" follow a frame that had no row there.
    bytes: Utf8('x', 'y', 'z', '%', 'x', '%', 'x', 'y', 'z', '%', '%', 'q', '%'),
    options: {separator: '%'},
  },
  // Limits.
  {
    name: 'thousand-lines', what: '--lines 1000 makes frames of 1000 rows',
    bytes: ThousandLineFrames(),
    options: {lines: 1000}, ticks: 3,
  },
  {
    name: 'row-cut', what: 'rows are cut at 1000 columns, a wide cell kept when it ends there',
    bytes: Utf8('a'.repeat(1200), 'b'.repeat(998) + '漢x', 'c'.repeat(996) + '\tyz', 'short'),
    options: {lines: 2}, ticks: 3,
  },
  {
    name: 'frame-cut', what: 'frames are cut at 1000 rows',
    bytes: Utf8(...Array.from({length: 1003}, (_, i) => `r${i}`), '%', 'next', 'frame'),
    options: {separator: '%'}, ticks: 3,
  },
];

describe('the screen shows every frame, tick by tick', () => {
  for (const c of kTextCases) it(c.what, () => PlayCase(c));
});

describe('a file of no whole frame', () => {
  it('shows one blank frame of --lines rows, and textreel says the page holds no frame',
     async () => {
       const {page: pagePath, stderr} =
           ConvertPlayer('no-frame', Utf8('ab', 'cd', 'ef'), {delay: kTick, lines: 25});
       assert.match(stderr, /^textreel: the page holds no frame$/m);
       const blank = Array(25).fill('').join('\n');
       await WithPage(pagePath, {}, async ({page}) => {
         assert.equal(await Screen(page), blank);
         assert.deepEqual(await Counter(page), [1, 1]);
         await page.clock.runFor(10 * kTick);
         assert.equal(await Screen(page), blank);
       });
     });
});

// 150 frames of 100 rows of 100 letters, drawn by a fixed generator, each
// row with two letters changed from the frame before: about 1.5 MB of rows
// that are new in every frame, more data than one gzip member of the page
// holds.
function NewRowsFilm() {
  let state = 0x2545F491;
  const next = () => {
    state ^= state << 13;
    state ^= state >>> 17;
    state ^= state << 5;
    return state >>> 0;
  };
  const screen = Array.from({length: 100}, () =>
    Array.from({length: 100}, () => String.fromCharCode(97 + next() % 26)));
  const lines = [];
  for (let frame = 0; frame < 150; ++frame) {
    for (const row of screen) {
      for (let change = 0; change < 2; ++change) {
        row[next() % 100] = String.fromCharCode(97 + next() % 26);
      }
      lines.push(row.join('') + '\n');
    }
  }
  return Bytes(...lines);
}

describe('separator frames at their own height', () => {
  // 1000 rows of "x", then 500,000 frames of no row: padded to the tallest
  // frame, the page's index of the frames' rows would be 500 million rows.
  it('a page of 500,001 frames, the first of 1000 rows and the others of none, ' +
     'shows each of them with a small heap', async () => {
    const bytes = Bytes('x\n'.repeat(1000), '%\n'.repeat(500001));
    const {page: pagePath} = ConvertPlayer('separator-heights-large', bytes,
                                           {delay: kTick, separator: '%'});
    const Rows = (row) => Array(1000).fill(row).join('\n');
    for (const [frame, text] of [[1, Rows('x')], [2, Rows(' ')], [500001, Rows(' ')]]) {
      await WithPage(pagePath, {fragment: `#frame=${frame}`}, async ({page}) => {
        assert.ok(await Screen(page) === text, `frame ${frame} shows its rows`);
        assert.deepEqual(await Counter(page), [frame, 500001]);
        const cdp = await page.context().newCDPSession(page);
        const {usedSize} = await cdp.send('Runtime.getHeapUsage');
        assert.ok(usedSize < 64e6, `the page's heap holds ${usedSize} bytes`);
      });
    }
  });
});

describe('the reel\'s data in several gzip members', () => {
  it('a page whose data is several gzip members, one a line, shows every frame', async () => {
    const c = {name: 'new-rows', bytes: NewRowsFilm(), options: {lines: 100}, ticks: 160};
    const {page: pagePath} = ConvertPlayer(c.name, c.bytes, {delay: kTick, ...c.options});
    const data = readFileSync(pagePath, 'latin1')
        .match(/<script type="application\/octet-stream">([^<]*)</)[1];
    assert.ok(data.trim().split('\n').length > 1, 'the page holds its data in several members');
    await PlayCase(c);
  });
});

const kSixteen = [...'01234567'].map((d) => `${E(`3${d}`)}F${E(`4${d}`)}B`).join('') + E(0) +
                 [...'01234567'].map((d) => `${E(`9${d}`)}F${E(`10${d}`)}B`).join('');


const kStyleCases = [
  {
    name: 'sixteen-colours', what: 'the 16 colours as foreground and ground',
    bytes: Bytes(kSixteen, '\n', E('0'), 'plain\n'), options: {lines: 2},
  },
  {
    name: '256-colours', what: '256 colours: palette, cube and greys, with ; and :',
    bytes: Bytes([0, 7, 8, 15, 16, 21, 46, 67, 124, 196, 231, 232, 244, 255]
                     .map((n) => `${E(`38;5;${n}`)}F${E(`48;5;${255 - n}`)}B`).join(''),
                 E(0), ' ', E('38:5:160'), 'c', E('48:5:33'), 'd\n'),
    options: {lines: 1},
  },
  {
    name: 'truecolour', what: 'direct colours with ; and : and mixed into one sequence',
    bytes: Bytes(E('38;2;10;20;30'), 'a', E('48;2;200;100;50'), 'b', E(0), ' ',
                 E('38:2::1:2:3'), 'c', E('48:2::250:251:252'), 'd', E(0), ' ',
                 E('1;38;2;9;99;199;48;5;100;4'), 'e\n'),
    options: {lines: 1},
  },
  {
    name: 'attributes', what: 'bold, faint, italic, underline, inverse and strike, and their ends',
    bytes: Bytes(E(1), 'B', E(22), 'b', E(2), 'F', E(22), 'f', E(3), 'I', E(23), 'i',
                 E(4), 'U', E(24), 'u', E(21), 'U', E(24), 'u', E(9), 'S', E(29), 's ',
                 E(7), 'R', E(27), 'r', E('7;31'), 'R', E('42'), 'R', E('39'), 'R', E(0), 'r\n'),
    options: {lines: 1},
  },
  {
    name: 'resets', what: '0, an empty SGR, 39 and 49 restore the defaults',
    bytes: Bytes(E('1;31;42'), 'X', E(0), 'Y ', E('3;31;42'), 'X', E(''), 'Y ',
                 E('31;42'), 'X', E(39), 'Y', E(49), 'Z\n'),
    options: {lines: 1},
  },
  {
    name: 'carry-and-reset', what: 'SGR state carries to the next row and resets at each frame',
    bytes: Bytes(E('31;4'), 'red\n', 'still\n', E(0), 'plain\n', 'new frame\n', E(44), 'blue\n',
                 'ground\n'),
    options: {lines: 3},
  },
  // The widest row ends in blanks of one kind that shows; a longer run of
  // plain ones (coloured and bold, on the default ground) sets no width.
  ...[['41', 'a ground'], ['7', 'inverse'], ['4', 'underline'], ['9', 'strike']].map(
      ([sgr, kind]) => ({
        name: `blanks-${sgr}`,
        what: `trailing blanks with ${kind} set the width, plain ones do not`,
        bytes: Bytes('ab', E(sgr), '       ', E(0), '\n',
                     E('1;31'), 'cdefg            ', E(0), '\n',
                     'xy', E(sgr), '\t', E(0), '\n'),
        options: {lines: 3},
      })),
  {
    name: 'ansi-sprite', what: 'an ANSI-coloured sprite of 256-colour grounds',
    bytes: Utf8(...Sprite(true), ...Sprite(false)), options: {lines: 6},
  },
];

describe('each cell shows its SGR colours and attributes', () => {
  for (const c of kStyleCases) {
    it(c.what, async () => {
      const reel = PlayerReel(c.bytes, c.options);
      const {page: pagePath} = ConvertPlayer(c.name, c.bytes, {delay: kTick, ...c.options});
      await WithPage(pagePath, {}, async ({page}) => {
        await page.clock.runFor(kTick / 2);
        for (let f = 0; f < reel.frames.length; ++f) {
          AssertFrame(await Screen(page), reel, f, `at frame ${f + 1}`);
          assert.deepEqual(await StyleMismatches(page, reel, f), []);
          await page.clock.runFor(reel.frames[f].ticks * kTick);
        }
      });
    });
  }
});

describe('each cell stands at its column', () => {
  // Each string ends with "|", so that every cell is followed by one whose
  // place shows the width of the one before.
  const kWidths = [
    ['ASCII', 'plain ascii|'],
    ['CJK and kana', '漢字かなカナ|'],
    ['Hangul syllables and jamo', '한국어 \u1100\u1161\u11A8|'],
    ['fullwidth and halfwidth forms', 'ＡＢＣ１２ ｶﾀｶﾅ|'],
    ['ZWJ sequences', '👨‍👩‍👧‍👦 🏳️‍🌈 👩🏽‍💻|'],
    ['skin tones', '👍🏽👋🏿 👍|'],
    ['VS16 and text presentation', '❤️☀️✔️ ❤☀✔ ☺|'],
    ['flags and keycaps', '🇯🇵🇫🇷 1️⃣#️⃣ 1⃣|'],
    ['Emoji_Presentation without VS16', '⌚⏰🎉|'],
    ['combining marks', 'e\u0301a\u0308\u0323o\u0302 Z\u0324\u0354|'],
    ['East Asian ambiguous as narrow', '±°…é─│|'],
    ['box drawing, blocks and braille', '┌─┐░▒▓█⠿⣿|'],
    ['tabs after wide cells', '漢\tx\t👍🏽|'],
    ['control pictures and U+FFFD', '\x01\x7F\uFFFD\u0085|'],
  ];
  it('for wide, narrow, combined and emoji cells', async () => {
    const reference = '0123456789'.repeat(4);
    const bytes = Utf8(reference, ...kWidths.map(([, text]) => text));
    const options = {lines: kWidths.length + 1};
    const reel = PlayerReel(bytes, options);
    assert.equal(reel.width, reference.length, 'the reference row is the widest');
    const {page: pagePath} = ConvertPlayer('widths', bytes, {delay: kTick, ...options});
    await WithPage(pagePath, {}, async ({page}) => {
      AssertFrame(await Screen(page), reel, 0, 'the frame');
      const places = CellPlaces(reel, 0);
      const {cells} = await page.evaluate(InspectCells, places.map((p) => [p.start, p.end]));
      const x0 = cells[0].left;
      const cellWidth = (cells[reference.length - 1].right - x0) / reference.length;
      assert.ok(cellWidth > 4, `a cell is ${cellWidth} px wide`);
      const wrong = [];
      const Columns = (x) => ((x - x0) / cellWidth).toFixed(2);
      places.forEach(({row, column, cell}, i) => {
        const {left, right} = cells[i];
        const [from, to] = [x0 + column * cellWidth, x0 + (column + cell.width) * cellWidth];
        // A glyph's right edge can stand past its column; its start cannot.
        if (Math.abs(left - from) > 0.5 || right < to - 0.5) {
          wrong.push(`${kWidths[row - 1]?.[0] ?? 'reference'}: ${JSON.stringify(cell.text)} ` +
                     `from ${Columns(left)} to ${Columns(right)} columns, ` +
                     `expected ${column} to ${column + cell.width}`);
        }
      });
      assert.deepEqual(wrong, []);
    });
  });
});

describe('--loop', () => {
  const bytes = Bytes('1\none\n', '2\ntwo\n', '1\nthree\n');
  const options = {lines: 2, countLine: true};
  const reel = PlayerReel(bytes, options);
  for (const loop of [undefined, 'forever', 'once', '3']) {
    const plays = loop ?? 'forever';
    it(`${loop ?? 'unset'} plays ${plays}, then rests on the last frame`, async () => {
      const {page: pagePath} =
          ConvertPlayer(`loop-${loop}`, bytes, {delay: kTick, loop, ...options});
      await WithPage(pagePath, {}, async ({page}) => {
        const ticks = 5 * 4 + 2;
        AssertTicks(await SampleTicks(page, ticks), ExpectedTicks(reel, ticks, plays));
        const stopped = plays !== 'forever';
        assert.equal(await PlayButtonName(page), stopped ? 'Play' : 'Pause');
        if (stopped) assert.deepEqual(await Counter(page), [3, 3]);
      });
    });
  }
});

// The reel the controls are tried on: frames of 1, 10, 1, 1 and 2 ticks,
// so that frame 2 starts 100 ms into the loop and lasts 1000 ms.
const kControlBytes = Bytes('1\none\n', '10\ntwo\n', '1\nthree\n', '1\nfour\n', '2\nfive\n');
const kControlOptions = {lines: 2, countLine: true, delay: kTick};
const kControlReel = PlayerReel(kControlBytes, kControlOptions);

function ControlPage(name, options = {}) {
  return ConvertPlayer(name, kControlBytes, {...kControlOptions, ...options}).page;
}

// Sets the Position slider to frame `frame` (from 0), whatever its steps
// are: one a frame, a tick or a millisecond.
async function Seek(page, frame, reel) {
  const slider = page.getByRole('slider', {name: 'Position', exact: true});
  const [min, max] = await slider.evaluate((e) => [Number(e.min), Number(e.max)]);
  const starts = reel.frames.map(
      (_, f) => reel.frames.slice(0, f).reduce((sum, g) => sum + g.ticks, 0));
  const total = starts.at(-1) + reel.frames.at(-1).ticks;
  let value;
  if (max - min === reel.frames.length - 1) value = min + frame;
  else if (max - min === total) value = min + starts[frame];
  else if (max - min === total * kTick) value = min + starts[frame] * kTick;
  else throw new Error(`Position runs from ${min} to ${max}: no frames, ticks or ms of this reel`);
  await slider.fill(String(value));
}

describe('the controls and keys', () => {
  it('every control has its accessible name', async () => {
    await WithPage(ControlPage('names'), {}, async ({page}) => {
      const missing = [];
      const Buttons = async (names) => {
        for (const name of names) {
          if ((await Button(page, name).count()) !== 1) missing.push(`button ${name}`);
        }
      };
      await Buttons(['Pause', 'Full screen', 'Settings']);
      await OpenMenu(page);
      await Buttons(['Previous frame', 'Next frame', 'First frame', 'Last frame', 'Keys']);
      if ((await page.getByRole('slider', {name: 'Position', exact: true}).count()) !== 1) {
        missing.push('slider Position');
      }
      for (const name of ['Speed', 'Loop']) {
        let count = 0;
        for (const role of ['button', 'slider', 'combobox', 'spinbutton', 'checkbox', 'switch']) {
          count += await page.getByRole(role, {name, exact: true}).count();
        }
        if (count !== 1) missing.push(`control ${name}`);
      }
      assert.deepEqual(missing, []);
      await Button(page, 'Pause').click();
      assert.equal(await PlayButtonName(page), 'Play');
    });
  });

  // Each row opens the page paused at frame `from` (#frame=) and steps.
  const kSteps = [
    {press: 'ArrowRight', from: 3, to: 4}, {press: '.', from: 3, to: 4},
    {button: 'Next frame', from: 3, to: 4},
    {press: 'ArrowLeft', from: 3, to: 2}, {press: ',', from: 3, to: 2},
    {button: 'Previous frame', from: 3, to: 2},
    {press: 'Home', from: 3, to: 1}, {button: 'First frame', from: 3, to: 1},
    {press: 'End', from: 3, to: 5}, {button: 'Last frame', from: 3, to: 5},
    // Stepping back at the first frame stays there.
    {press: 'ArrowLeft', from: 1, to: 1}, {button: 'Previous frame', from: 1, to: 1},
  ];
  for (const step of kSteps) {
    const how = step.press ? `key ${step.press}` : `button ${step.button}`;
    const title = `${how} from #frame=${step.from} shows frame ${step.to}, paused, in the fragment`;
    it(title, async () => {
      await WithPage(ControlPage('steps'), {fragment: `#frame=${step.from}`}, async ({page}) => {
        AssertFrame(await Screen(page), kControlReel, step.from - 1, 'opened');
        await page.clock.runFor(3000);
        AssertFrame(await Screen(page), kControlReel, step.from - 1, 'opened and paused');
        assert.equal(await PlayButtonName(page), 'Play');
        if (step.press) {
          await PressKey(page, step.press);
        } else {
          await OpenMenu(page);
          await Button(page, step.button).click();
        }
        AssertFrame(await Screen(page), kControlReel, step.to - 1, how);
        assert.deepEqual(await Counter(page), [step.to, 5]);
        assert.equal(await Fragment(page), `#frame=${step.to}`);
        await page.clock.runFor(3000);
        AssertFrame(await Screen(page), kControlReel, step.to - 1, `${how}, still paused`);
      });
    });
  }

  for (const toggle of [{press: 'Space'}, {press: 'k'}, {button: true}]) {
    const how = toggle.press ? `key ${toggle.press}` : 'the Play and Pause button';
    it(`${how} plays from the frame shown and pauses again`, async () => {
      await WithPage(ControlPage('toggle'), {fragment: '#frame=2'}, async ({page}) => {
        const Toggle = async () => {
          if (toggle.press) await PressKey(page, toggle.press);
          else await Button(page, await PlayButtonName(page)).click();
        };
        await Toggle();
        assert.equal(await PlayButtonName(page), 'Pause');
        // Frame 2 lasts 1000 ms from its start.
        AssertTicks(await SampleTicks(page, 11), ExpectedTicks(kControlReel, 12).slice(1));
        await Toggle();
        assert.equal(await PlayButtonName(page), 'Play');
        await page.clock.runFor(3000);
        AssertFrame(await Screen(page), kControlReel, 2, 'paused again');
      });
    });
  }

  it('pausing in a long frame keeps its place: play shows the rest of it', async () => {
    await WithPage(ControlPage('pause'), {}, async ({page}) => {
      await page.clock.runFor(450);  // 350 ms into frame 2
      await Button(page, 'Pause').click();
      assert.equal(await Fragment(page), '#frame=2');
      await page.clock.runFor(5000);
      AssertFrame(await Screen(page), kControlReel, 1, 'paused');
      await Button(page, 'Play').click();
      await page.clock.runFor(600);
      AssertFrame(await Screen(page), kControlReel, 1, '950 ms into frame 2');
      await page.clock.runFor(100);
      AssertFrame(await Screen(page), kControlReel, 2, '50 ms into frame 3');
    });
  });

  it('> and < change the speed mid-frame from where it is, within 0.25x to 4x', async () => {
    await WithPage(ControlPage('speed'), {}, async ({page}) => {
      await page.clock.runFor(450);  // 350 ms into frame 2, which ends at 1100 ms
      for (let press = 0; press < 20; ++press) await PressKey(page, '>');
      await page.clock.runFor(120);  // 4x: 930 ms
      AssertFrame(await Screen(page), kControlReel, 1, 'at 4x, 930 ms');
      await page.clock.runFor(80);  // 1250 ms: frame 4 runs from 1200 to 1300
      AssertFrame(await Screen(page), kControlReel, 3, 'at 4x, 1250 ms');
      for (let press = 0; press < 20; ++press) await PressKey(page, '<');
      await page.clock.runFor(150);  // 0.25x: 1287.5 ms
      AssertFrame(await Screen(page), kControlReel, 3, 'at 0.25x, 1287.5 ms');
      await page.clock.runFor(100);  // 1312.5 ms
      AssertFrame(await Screen(page), kControlReel, 4, 'at 0.25x, 1312.5 ms');
    });
  });

  it('the Speed and Loop lists change the speed mid-frame and the plays', async () => {
    await WithPage(ControlPage('lists'), {}, async ({page}) => {
      const Choose = async (name, label) => {
        await OpenMenu(page);
        const list = page.getByRole('combobox', {name, exact: true});
        const labels = await list.evaluate((e) => [...e.options].map((o) => o.label));
        assert.ok(labels.includes(label), `${name} offers ${labels.join(', ')}`);
        await list.selectOption({label});
      };
      await page.clock.runFor(450);  // 350 ms into frame 2, which ends at 1100 ms
      await Choose('Speed', '4x');
      await page.clock.runFor(120);
      AssertFrame(await Screen(page), kControlReel, 1, 'at 4x, 930 ms');
      await page.clock.runFor(80);
      AssertFrame(await Screen(page), kControlReel, 3, 'at 4x, 1250 ms');
      // Played once, the page rests on the last frame instead of looping.
      await Choose('Loop', 'once');
      await page.clock.runFor(1000);
      AssertFrame(await Screen(page), kControlReel, 4, 'once, past the end');
      assert.equal(await PlayButtonName(page), 'Play');
    });
  });

  it('seeking with Position, then playing, goes on from the frame sought', async () => {
    await WithPage(ControlPage('seek'), {}, async ({page}) => {
      await Button(page, 'Pause').click();
      await Seek(page, 3, kControlReel);
      AssertFrame(await Screen(page), kControlReel, 3, 'sought');
      assert.deepEqual(await Counter(page), [4, 5]);
      assert.equal(await Fragment(page), '#frame=4');
      await Button(page, 'Play').click();
      // Frame 4 (1 tick), frame 5 (2 ticks), then the loop from frame 1.
      AssertTicks(await SampleTicks(page, 6), ExpectedTicks(kControlReel, 18).slice(12));
    });
  });

  it('the counter and the time show the frame and its start', async () => {
    // Ticks of 500 ms: the frames start at 0, 1 and 3 s and at 1:03, of 1:04.
    const bytes = Bytes('2\na\n', '4\nb\n', '120\nc\n', '2\nd\n');
    const {page: pagePath} =
        ConvertPlayer('counter', bytes, {lines: 2, countLine: true, delay: 500});
    await WithPage(pagePath, {}, async ({page}) => {
      await Button(page, 'Pause').click();
      assert.deepEqual([await Counter(page), await TimeText(page)], [[1, 4], '0:00 / 1:04']);
      await PressKey(page, 'End');
      assert.deepEqual([await Counter(page), await TimeText(page)], [[4, 4], '1:03 / 1:04']);
      await PressKey(page, ',');
      assert.deepEqual([await Counter(page), await TimeText(page)], [[3, 4], '0:03 / 1:04']);
      await PressKey(page, 'Space');
      await page.clock.runFor(30250);
      assert.deepEqual([await Counter(page), await TimeText(page)], [[3, 4], '0:33 / 1:04']);
    });
  });

  it('a long film ends on time: 3411 frames, 16034 ticks of 67 ms, 17:54', async () => {
    // Frames of 1 to 9 ticks; the last takes what is left of 16034.
    const kFrames = 3411, kTicks = 16034;
    const ticks = Array.from({length: kFrames}, (_, f) => 1 + (f * 7) % 8);
    ticks[kFrames - 1] = kTicks - ticks.slice(0, -1).reduce((a, b) => a + b, 0);
    assert.ok(ticks.at(-1) >= 1);
    const bytes = Bytes(...ticks.map((t, f) => `${t}\nframe ${f + 1}\n`));
    const {page: pagePath} = ConvertPlayer('long-film', bytes,
        {lines: 2, countLine: true, delay: 67, loop: 'once'});
    await WithPage(pagePath, {}, async ({page}) => {
      // Just before the last frame's start, then just before the end.
      const lastStart = (kTicks - ticks.at(-1)) * 67;
      await page.clock.runFor(lastStart - 30);
      assert.deepEqual(await Counter(page), [kFrames - 1, kFrames]);
      await page.clock.runFor(60);
      assert.deepEqual(await Counter(page), [kFrames, kFrames]);
      assert.equal(await PlayButtonName(page), 'Pause');
      await page.clock.runFor(kTicks * 67 - lastStart);
      assert.equal(await PlayButtonName(page), 'Play', 'stopped at the end');
      assert.equal(await TimeText(page), '17:54 / 17:54');
    });
  });

  it('F and the Full screen button ask for full screen', async () => {
    await WithPage(ControlPage('full-screen'), {}, async ({page}) => {
      const Requests = () => page.evaluate(() => window.__watch.fullscreen.length);
      await PressKey(page, 'f');
      assert.equal(await Requests(), 1, 'after F');
      await Button(page, 'Full screen').click();
      assert.equal(await Requests(), 2, 'after the button');
    });
  });

  it('? shows the keys', async () => {
    await WithPage(ControlPage('keys'), {}, async ({page}) => {
      const KeysShown = async () => {
        const text = await PlayerText(page);
        return ['Space', 'Home', 'End'].every((key) => text.includes(key));
      };
      assert.equal(await KeysShown(), false, 'before ?');
      await PressKey(page, '?');
      assert.equal(await KeysShown(), true, 'after ?');
    });
  });
});

describe('the page and its surroundings', () => {
  it('under reduced motion it starts paused on the poster frame', async () => {
    const pagePath = ControlPage('poster', {poster: 3});
    await WithPage(pagePath, {reducedMotion: 'reduce'}, async ({page}) => {
      AssertFrame(await Screen(page), kControlReel, 2, 'at load');
      await page.clock.runFor(3000);
      AssertFrame(await Screen(page), kControlReel, 2, 'three seconds on');
      assert.equal(await PlayButtonName(page), 'Play');
      assert.deepEqual(await Counter(page), [3, 5]);
    });
  });

  const SetVisibility = (page, state) => page.evaluate((state) => {
    Object.defineProperty(document, 'visibilityState', {value: state, configurable: true});
    Object.defineProperty(document, 'hidden', {value: state === 'hidden', configurable: true});
    document.dispatchEvent(new Event('visibilitychange'));
  }, state);

  it('a hidden tab pauses and, shown again, goes on from there', async () => {
    await WithPage(ControlPage('hidden'), {}, async ({page}) => {
      await page.clock.runFor(450);  // 350 ms into frame 2
      await SetVisibility(page, 'hidden');
      await page.clock.runFor(5000);
      AssertFrame(await Screen(page), kControlReel, 1, 'hidden');
      await SetVisibility(page, 'visible');
      await page.clock.runFor(600);
      AssertFrame(await Screen(page), kControlReel, 1, 'shown, 950 ms into frame 2');
      await page.clock.runFor(100);
      AssertFrame(await Screen(page), kControlReel, 2, 'shown, 50 ms into frame 3');
    });
  });

  it('a page paused before its tab was hidden stays paused when shown', async () => {
    await WithPage(ControlPage('hidden-paused'), {}, async ({page}) => {
      await page.clock.runFor(450);
      await Button(page, 'Pause').click();
      await SetVisibility(page, 'hidden');
      await SetVisibility(page, 'visible');
      await page.clock.runFor(3000);
      AssertFrame(await Screen(page), kControlReel, 1, 'shown again');
      assert.equal(await PlayButtonName(page), 'Play');
    });
  });

  for (const colorScheme of ['dark', 'light']) {
    it(`axe finds no violation (${colorScheme}), keys or the Settings menu shown or not`,
       async () => {
      const require = createRequire(import.meta.url);
      const axe = readFileSync(require.resolve('axe-core/axe.min.js'), 'utf8');
      // The page's CSP would refuse axe's script: this test alone bypasses it.
      await WithPage(ControlPage('axe'), {colorScheme, bypassCSP: true}, async ({page}) => {
        await page.clock.resume();  // axe waits on timers of its own
        await page.addScriptTag({content: axe});
        const Violations = () => page.evaluate(async () => (await window.axe.run()).violations.map(
            (v) => `${v.id}: ${v.nodes.map((n) => n.target.join(' ')).join(', ')}`));
        assert.deepEqual(await Violations(), [], 'as loaded');
        await PressKey(page, '?');
        assert.deepEqual(await Violations(), [], 'with the keys shown');
        await page.keyboard.press('Escape');
        await OpenMenu(page);
        assert.deepEqual(await Violations(), [], 'with the Settings menu open');
      });
    });
  }

  it('dark and light screenshots, saved as player-dark.png and player-light.png', async () => {
    // Two frames of a sampler: the invader beside characters, colours and
    // attributes, held for 25 ticks each.
    const Sampler = (f) => {
      const sprite = Sprite(f === 0).map(
          (row) => row.replace(/ \x1B\[1;38;5;208mrow \d\x1B\[0m$/, ''));
      const spinner = [...'⠋⠙⠹⠸⠼⠴⠦⠧'].slice(4 * f, 4 * f + 4).join('');
      return ['25', '─'.repeat(64), ...[
        `${E('1;38;5;208')}textreel --format player${E(0)}`,
        'Unicode  Käse café ß → ½ ∑ Ω ★ ♥ ✓',
        'Emoji    🚀 ✨ 👍🏽 👨‍👩‍👧‍👦 🇯🇵',
        `Braille  ${spinner}   Blocks  ░▒▓█`,
        `Colours  ${Array.from({length: 16}, (_, i) => `${E(`38;5;${i}`)}██`).join('')}${E(0)}`,
        `${E(1)}bold${E(22)} ${E(2)}faint${E(22)} ${E(3)}italic${E(23)} ${E(4)}underline${E(24)} ` +
            `${E(7)}inverse${E(27)} ${E(9)}strike${E(29)}`,
      ].map((text, r) => `${sprite[r]}  ${text}`), '─'.repeat(64)];
    };
    const bytes = Utf8(...Sampler(0), ...Sampler(1));
    const {page: pagePath} = ConvertPlayer('screenshot', bytes, {
      lines: 9, countLine: true, delay: 200, title: 'sampler.txt'});
    for (const colorScheme of ['dark', 'light']) {
      await WithPage(pagePath, {colorScheme}, async ({page}) => {
        await page.setViewportSize({width: 960, height: 400});
        await page.clock.runFor(6100);
        // The pointer over the picture shows the bar, which fades in in real time.
        const box = await page.locator('#screen').boundingBox();
        await page.mouse.move(box.x + box.width / 2, box.y + box.height / 2);
        await new Promise((resolve) => setTimeout(resolve, 500));
        await page.screenshot({path: path.join(outDir, `player-${colorScheme}.png`)});
      });
    }
  });
});

ItRefuses(describe, it, 'options textreel refuses for the player page', PlayerArgs({lines: 1}),
    '.html', [
      {args: ['--lines', '1001'], what: 'more than 1000 lines a frame'},
      {args: ['--encoding', 'latin-1'], what: 'an encoding other than auto, utf-8, windows-1252'},
      {args: ['--loop', 'sometimes'], what: 'a loop that is neither forever, once nor a number'},
      {args: ['--poster', '0'], what: 'a poster frame before frame 1'},
    ]);
