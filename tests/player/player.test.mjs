// Plays pages that textreel writes in headless Chromium, tick by tick under
// a paused fake clock, and compares the text area with the frames worked out
// from the frame file itself.

import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import path from 'node:path';
import { after, before, describe, it } from 'node:test';
import {
  Bytes, Convert, Cycle, ExpectedFrames, FirstDifference, LaunchBrowser,
  OpenPage, PlayTicks, Timeline, Windows1252, outDir,
} from './support.mjs';

const kModes = ['delta', 'keyframe'];
const kDelay = 300;

// Frame k (from 0) of a run of frames that each change every cell: frame 0
// is all dots, later frames cycle through the letters, so no two frames in a
// row share a cell and none equals frame 0.
function EveryCellChanges(frameCount, lines, width) {
  const parts = [];
  for (let f = 0; f < frameCount; ++f) {
    const fill = f === 0 ? '.' : String.fromCharCode(0x41 + ((f - 1) % 26));
    for (let r = 0; r < lines; ++r) parts.push(fill.repeat(width) + '\n');
  }
  return Bytes(...parts);
}

// How many frames stay within the stream limits when every frame from the
// second on changes every cell: each changed cell costs a comma and its
// decimal index in the position stream and one byte in the character
// stream; each frame adds a closing pair; the streams open with one byte
// and close with one more pair.
function KeptWithinLimits(frameCount, lines, width) {
  let position = 1;
  for (let r = 0; r < lines; ++r) {
    for (let c = 0; c < width; ++c) position += 1 + String((width + 1) * r + c).length;
  }
  const perFramePosition = position;  // the cells plus the closing comma
  const perFrameCharacter = lines * width + 1;
  let kept = 1;
  while (kept < frameCount &&
         1 + kept * perFramePosition + 1 <= 28000 &&
         1 + kept * perFrameCharacter + 1 <= 8000) {
    ++kept;
  }
  return kept;
}

// Rows of `lines` lines of `width` bytes, each row's text made from `seed`.
function Block(lines, width, seed) {
  const parts = [];
  for (let r = 0; r < lines; ++r) {
    let row = '';
    for (let c = 0; c < width; ++c) row += String.fromCharCode(0x21 + ((seed + r * 7 + c) % 90));
    parts.push(row.replaceAll('\\', '/') + '\r\n');
  }
  return Bytes(...parts);
}

// The same rows with the cells at the given [row, column] places (from 0)
// set to `byte`.
function WithCells(block, cells, byte) {
  const rows = block.toString('latin1').split('\r\n');
  for (const [r, c] of cells) {
    rows[r] = rows[r].slice(0, c) + String.fromCharCode(byte) + rows[r].slice(c + 1);
  }
  return Bytes(rows.join('\r\n'));
}

const kFiftyRows = Block(50, 100, 0);

const kUtf8Frames = Buffer.from(
    '┌──┐ café\n│▒▒│ à la\n└──┘ über\n' +
    '┌──┐ Café\n│░▒│ À LA\n└──┘ Über\n' +
    '╔══╗ naïve\n║▓▓║ ölig\n╚══╝ éèê\n', 'utf8');

// A spinner of one braille character a frame: a snake of dots grows to
// four, runs round the cell and shrinks. All ten are E2 A0 xx in UTF-8;
// the seventh, U+2827, ends in 0xA7, and the sixth before it differs only
// in that last byte, so in both modes that frame's one changed cell is 0xA7.
const kBrailleSpinner = Buffer.from([...'⠁⠉⠙⠹⠼⠶⠧⠏⠛⠘'].join('\n') + '\n', 'utf8');

// A braille cat's head in three lines: its second frame twitches an ear
// (a middle byte to 0xA0), blinks (two eyes, each a last byte to 0xA7) and
// moves its tail (a last byte to 0x92), so the 0xA7 bytes stand between
// other changes.
const kBrailleCat = Buffer.from(
    '⡎⢱⠀⡎⢱\n⡇⠶⠀⠶⢸\n⠣⣀⣀⣀⠜⠤\n' +
    '⡎⢱⠀⡎⠱\n⡇⠧⠀⠧⢸\n⠣⣀⣀⣀⠜⠒\n', 'utf8');

// Every byte a cell can hold (all but LF, CR and 0x1A) in rows of 64; frame
// `rotation` (from 0) has them turned by that many places, so that each
// byte stands in the first frame and, in both modes, as a changed cell.
function EveryByteFrame(rotation) {
  const cells = [];
  for (let byte = 0; byte < 256; ++byte) {
    if (byte !== 0x0A && byte !== 0x0D && byte !== 0x1A) cells.push(byte);
  }
  const turned = [...cells.slice(rotation), ...cells.slice(0, rotation)];
  const parts = [];
  for (let i = 0; i < turned.length; i += 64) {
    parts.push(Buffer.from(turned.slice(i, i + 64)), '\n');
  }
  return Bytes(...parts);
}

// A stand-in for an ASCII film: frames of 14 lines, a count line and then
// 13 rows of 40 columns. A walker crosses the park under a flying bird,
// stops and waves; the border, the title, the sun and the ground are the
// same rows in every frame, and some frames are the one before again.
function FilmFrame(moment) {
  const inside = Array.from({length: 9}, () => Array(38).fill(' '));
  const Put = (row, column, text) => {
    [...text].forEach((c, i) => inside[row][column + i] = c);
  };
  Put(0, 30, '\\ | /');
  Put(1, 30, '- O -');
  Put(2, 4 + (3 * moment) % 30, 'v');
  const x = 2 + 2 * Math.min(moment, 12);
  const standing = moment >= 12;
  Put(6, x, ' o ');
  Put(7, x, moment >= 13 ? (moment % 2 ? '\\|/' : '-|-') : '/|\\');
  Put(8, x, standing || moment % 2 === 0 ? '/ \\' : ' | ');
  if (moment >= 13) Put(5, x + 3, '"hi!"');
  const title = 'A WALK IN THE PARK';
  return [
    '.' + '-'.repeat(38) + '.',
    '|' + title.padStart(28).padEnd(38) + '|',
    ...inside.map((row) => '|' + row.join('') + '|'),
    '|' + '_'.repeat(38) + '|',
    "'" + '-'.repeat(38) + "'",
  ];
}

// The film's frames as [ticks, moment]: counts from 1 to 12, and frames
// held by repeating them as well as by their counts. Two count lines have
// a tab or blanks around the number; the one with blanks is wider than the
// art, and sets no width, as it is no row.
const kFilmScript = [
  [12, 0], [2, 1], [2, 2], [1, 3], [1, 3], [3, 4], [1, 5], [1, 6], [6, 7], [6, 7],
  [2, 8], [1, 9], [4, 10], [10, 11], [1, 12], [1, 12], [1, 13], [3, 14], [5, 15], [8, 13],
];
const kFilm = Bytes(...kFilmScript.flatMap(([ticks, moment], f) => {
  const count = f === 12 ? `\t${ticks}` : f === 13 ? `  ${ticks}`.padEnd(60) : String(ticks);
  return [count, ...FilmFrame(moment)].map((line) => line + '\r\n');
}));

// The player's stream gives 0xA7 (end of frame) and 0xE4 (a backslash) a
// meaning of their own; these cases put each of the two bytes wherever that
// meaning could show instead of the byte.
function SpecialByteCases(byte) {
  const x = String.fromCharCode(byte);
  const hex = byte.toString(16).toUpperCase();
  // Each of these frames comes after the first frame again, so it changes
  // the same cells in both modes.
  const changed = [`ab${x}def`, `${x}bCdEf`, `aBcDe${x}`, `aB${x}Def`, `a\\${x}def`,
                   `a${x}\\def`];
  return [
    {
      name: `changed-${hex}`, lines: 1, ticks: 2 * changed.length + 2,
      what: `0x${hex} as a frame's only, first, last and middle change, and beside ` +
            `a changed backslash on either side`,
      bytes: Bytes(...changed.flatMap((frame) => ['abcdef\n', `${frame}\n`])),
    },
    {
      name: `first-frame-${hex}`, lines: 1, ticks: 6,
      what: `0x${hex} in the first frame, first and around a backslash: kept, ` +
            `changed away and changed back`,
      // The last frame is the first one again: in keyframe mode it changes
      // nothing, in delta mode it changes both cells back, as its first and
      // last change.
      bytes: Bytes(`${x}\\${x}ab\n`, `${x}\\${x}Ab\n`, '-\\-ab\n', `${x}\\${x}ab\n`),
    },
  ];
}

// Each case plays in both modes, against the frames worked out from its bytes.
const kCases = [
  {
    name: 'worked-example', lines: 2, ticks: 7,
    what: 'three frames show frame 1, 2, 3, then frame 1 again',
    bytes: Bytes('abc\r\nde \r\n', 'abX\r\nd\\ \r\n', 'ab"\r\nd\\ \r\n'),
  },
  {
    name: 'held-frame', lines: 2, ticks: 7,
    what: 'a held frame (A, A, B) shows A, A, B, A',
    bytes: Bytes('/\\\n\\/\n', '/\\\n\\/\n', '\\/\n/\\\n'),
  },
  {
    name: 'held-last-frame', lines: 1, ticks: 7,
    what: 'a frame held at the end (A, B, B) shows A, B, B, A',
    bytes: Bytes('a-b\n', 'a+b\n', 'a+b\n'),
  },
  {
    name: 'backslash-quote', lines: 1, ticks: 5,
    what: 'backslash and double quote, first and changed, show as backslash and apostrophe',
    bytes: Bytes('a\\"b\n', 'x"\\y\n', '""\\\\\n'),
  },
  {
    name: 'script-text', lines: 2, ticks: 6,
    what: '"</script>", "<!--", "<script" and a zero byte play as text',
    // Frames 2 and 3 change every cell in both modes, so that "</script>",
    // "<!--" and "<script" stand whole in the character stream as well as in
    // the first frame.
    bytes: Bytes('.........\r\n</script>\r\n', '</script>\r\n<!-- <scr\r\n',
                 'a<!--<scr\r\nipt>\x00    \r\n', '</script>\r\n<!--\r\n'),
  },
  {
    name: 'utf8-text', lines: 3, ticks: 5,
    what: 'UTF-8 box drawing and accented letters change byte by byte',
    bytes: kUtf8Frames,
  },
  {
    name: 'no-whole-frame', lines: 3, ticks: 3,
    what: 'fewer lines than a frame shows the first frame at every tick',
    bytes: Bytes('ab\r\nc\r\n'),
  },
  {
    name: 'one-frame', lines: 2, ticks: 3,
    what: 'one whole frame holding 0xA7, 0xE4, "<" and "&" shows it unchanged',
    bytes: Bytes('\xA7\xE4<&\r\nab\r\nc\r\n'),
  },
  {
    name: 'empty-file', lines: 3, ticks: 3,
    what: 'an empty frame file shows "DDD" at every tick',
    bytes: Bytes(''),
  },
  {
    name: 'end-byte-first', lines: 1, ticks: 3,
    what: 'a file starting with 0x1A is empty',
    bytes: Bytes('\x1Aabc\r\nabd\r\n'),
  },
  {
    name: 'line-ends', lines: 2, ticks: 5,
    what: 'CR LF, CR and LF end lines; 0x1A ends the data',
    bytes: Bytes('ab\r\ncd\rxy\nzw\r\n\r\nq\x1Arest\r\nmore\r\n'),
  },
  {
    name: 'special-bytes', lines: 1, ticks: 8,
    what: '0xE4, then 0xE4 and 0xA7 side by side, as changed cells between letters',
    bytes: Bytes('abcd\n', 'a\xE4cd\n', 'X\xE4\xA7Y\n', 'abcd\n'),
  },
  {
    name: 'separator-first', lines: 1, ticks: 4,
    what: '0xA7 as the first cell of a row and a frame\'s only change',
    bytes: Bytes('ab\n', '\xA7b\n', 'ab\n'),
  },
  {
    name: 'braille-spinner', lines: 1, ticks: 12,
    what: 'a UTF-8 braille spinner whose seventh frame changes one byte, to 0xA7',
    bytes: kBrailleSpinner,
  },
  {
    name: 'braille-cat', lines: 3, ticks: 4,
    what: 'a UTF-8 braille cat whose second frame has 0xA7 among its changed bytes',
    bytes: kBrailleCat,
  },
  {
    name: 'windows-1252-words', lines: 1, ticks: 4,
    what: 'windows-1252 "Hase" then "Käse §1", with 0xE4 and 0xA7 among the changes',
    // Bytes takes each character as its Latin-1 byte: ä is 0xE4, § is 0xA7.
    bytes: Bytes('Hase\n', 'Käse §1\n'),
  },
  ...[0xA7, 0xE4].flatMap(SpecialByteCases),
  {
    name: 'only-special-cells', lines: 1, ticks: 6,
    what: 'frames made of 0xA7 and 0xE4 alone, each shown twice, play and hold',
    bytes: Bytes('\xA7\xE4\n', '\xA7\xE4\n', '\xE4\xA7\n', '\xE4\xA7\n'),
  },
  {
    name: 'every-byte', lines: 4, ticks: 5,
    what: 'every byte but the line ends and 0x1A, zero included, first and changed',
    bytes: Bytes(EveryByteFrame(0), EveryByteFrame(1), EveryByteFrame(2)),
  },
  {
    name: 'wide-rows', lines: 2, ticks: 5,
    what: 'rows of 180 bytes and a line past 255 bytes (cut)',
    bytes: Bytes(Block(2, 180, 0), Block(1, 300, 3), Block(1, 180, 9), Block(2, 180, 5)),
  },
  {
    name: 'fifty-rows', lines: 50, ticks: 5,
    what: 'frames of 50 rows of 100 bytes',
    // Corners and the middle change, the last cell (index 5049) included.
    bytes: Bytes(kFiftyRows,
                 WithCells(kFiftyRows, [[0, 0], [0, 99], [24, 50], [49, 0], [49, 99]], 0x23),
                 WithCells(kFiftyRows, [[1, 1], [24, 51], [48, 98], [49, 99]], 0x40)),
  },
  // The framing options. These cases give no tick count: each plays two
  // whole loops, every frame for the ticks of its count.
  {
    name: 'film', lines: 14, delay: 67, framing: {countLine: true},
    what: 'a film of 14-line frames, a count line and 13 rows, each held for its count',
    bytes: kFilm,
  },
  {
    name: 'junk-counts', lines: 2, framing: {countLine: true},
    what: 'count lines "x", "0", "-3", "2x" and an empty one hold a frame for 1 tick, ' +
          '" 2 ", tab 3 tab and "03" for their number',
    bytes: Bytes('x\nAB\n', '0\nCD\n', '-3\nEF\n', ' 2 \nGH\n', '\t3\t\nIJ\n', '2x\nKL\n',
                 '\nMN\n', '03\nOP\n'),
  },
  {
    name: 'separators', framing: {separator: '%'},
    what: '"%" lines end frames of 2, 1, 0 and 3 rows; the last "%" opens no frame',
    // "%x" and " %" are rows; the separator ending with CR LF is one too.
    bytes: Bytes('ab\ncd\n%\n', '%x\n%\r\n', '%\n', ' %\nq\nr s\n%\n'),
  },
  {
    name: 'separated-counts', framing: {separator: '%', countLine: true},
    what: 'count lines between "%" lines: a blank first frame, a frame of its count ' +
          'line alone, a last frame without a "%"',
    bytes: Bytes('%\n', '3\nAB\n%\n', '2\n%\n', '1\nC\nDE\nF\n'),
  },
  {
    name: 'header', lines: 2, framing: {skipLines: 3},
    what: 'three header lines, wider than any row, are left out',
    bytes: Bytes('A header line wider than the frames\r\n', 'by nobody\r\n', '\r\n',
                 'ab\r\ncd\r\n', 'ab\r\nce\r\n', 'xy\r\nzz\r\n'),
  },
  {
    name: 'frame-range', lines: 3, framing: {countLine: true, firstFrame: 2, lastFrame: 4},
    what: 'frames 2 to 4 of 6 play with their counts; the wider frames 1 and 5 set no width',
    bytes: Bytes('1\nframe one\n.\n', '2\nab\ncd\n', '3\nab\nCd\n', '1\nxy\nCd\n',
                 '4\nframe five\n.\n', '2\nq\nr\n'),
  },
];

let browser;
before(async () => {
  browser = await LaunchBrowser();
});
after(async () => {
  await browser?.close();
});

// Converts, loads and plays one page; returns what the text area showed.
async function Play(name, bytes, options, ticks, delay = kDelay) {
  const {page: pagePath, stderr} = Convert(name, bytes, {...options, delay: String(delay)});
  const {page, context, errors} = await OpenPage(browser, pagePath);
  try {
    const shown = await PlayTicks(page, delay, ticks);
    const charset = await page.evaluate(() => document.characterSet);
    const rows = Number(await page.getAttribute('textarea', 'rows'));
    const cols = Number(await page.getAttribute('textarea', 'cols'));
    assert.deepEqual(errors, [], 'the page reported errors');
    return {shown, charset, rows, cols, stderr};
  } finally {
    await context.close();
  }
}

function AssertTicks(shown, expected) {
  assert.ok(shown.length === expected.length && shown.every((s, k) => s === expected[k]),
            FirstDifference(shown, expected));
}

describe('the expected frames', () => {
  // Every case leans on Windows1252 for what a byte shows as. A page's
  // bytes go through Chromium's windows-1252 decoder, which TextDecoder
  // reaches directly; a page of raw bytes would not do, as its HTML parser
  // turns a zero byte into U+FFFD.
  it('decode each byte 0x00 to 0xFF as Chromium decodes windows-1252', async () => {
    const all = Array.from({length: 256}, (_, byte) => byte);
    const context = await browser.newContext();
    try {
      const page = await context.newPage();
      const decoded = await page.evaluate(
          (bytes) => new TextDecoder('windows-1252').decode(new Uint8Array(bytes)), all);
      const CodePoints = (text) => [...text].map((c) => c.codePointAt(0).toString(16));
      assert.deepEqual(CodePoints(Windows1252(all)), CodePoints(decoded));
    } finally {
      await context.close();
    }
  });
});

describe('the player shows every frame in its cells', () => {
  for (const c of kCases) {
    for (const mode of kModes) {
      it(`${c.what} (${mode})`, async () => {
        const {frames, counts, width, height} = ExpectedFrames(c.bytes, c.lines, c.framing);
        const loop = Timeline(frames, counts);
        const ticks = c.ticks ?? 2 * loop.length;
        const played = await Play(c.name, c.bytes, {mode, lines: c.lines, ...c.framing},
                                  ticks, c.delay);
        AssertTicks(played.shown, Cycle(loop, ticks));
        assert.equal(played.charset, 'windows-1252');
        assert.equal(played.rows, height + 2, 'text area ROWS');
        assert.equal(played.cols, width + 2, 'text area COLS');
        // textreel may warn of a cut line, lines left over or a count line
        // without a number; only this warning says that frames were left out.
        assert.doesNotMatch(played.stderr, /kept \d+ of \d+ frames/, 'textreel kept every frame');
      });
    }
  }
});

describe('frames past the stream limits', () => {
  const kLimitCases = [
    // 100 cells a frame: the character stream fills first.
    {name: 'character-limit', frames: 100, lines: 1, width: 100},
    // 500 cells of three-digit indices: the position stream fills first.
    {name: 'position-limit', frames: 20, lines: 2, width: 250},
  ];
  for (const c of kLimitCases) {
    const bytes = EveryCellChanges(c.frames, c.lines, c.width);
    const kept = KeptWithinLimits(c.frames, c.lines, c.width);
    for (const mode of kModes) {
      it(`${c.name}: the ${kept} kept frames, then the loop (${mode})`, async () => {
        assert.ok(kept < c.frames, 'the case must go past a limit');
        const {frames} = ExpectedFrames(bytes, c.lines);
        const played = await Play(c.name, bytes, {mode, lines: c.lines}, kept + 2);
        AssertTicks(played.shown, Cycle(frames.slice(0, kept), kept + 2));
        assert.match(played.stderr,
                     new RegExp(`kept ${kept} of ${c.frames} frames; --unlimited keeps them all`));
      });
      it(`${c.name}: --unlimited plays all ${c.frames} frames (${mode})`, async () => {
        const {frames} = ExpectedFrames(bytes, c.lines);
        const played = await Play(c.name, bytes, {mode, lines: c.lines, unlimited: true},
                                  c.frames + 2);
        AssertTicks(played.shown, Cycle(frames, c.frames + 2));
        assert.equal(played.stderr, '');
      });
    }
  }
});

describe('the delay buttons', () => {
  const bytes = Bytes('abc\r\nde \r\n', 'abX\r\nd\\ \r\n', 'ab"\r\nd\\ \r\n');
  for (const mode of kModes) {
    it(`halve and double the delay from the next scheduling on (${mode})`, async () => {
      const {frames} = ExpectedFrames(bytes, 2);
      const {page: pagePath} = Convert('buttons', bytes, {mode, lines: 2});
      const {page, context, errors} = await OpenPage(browser, pagePath);
      try {
        const Shown = () => page.inputValue('textarea');
        assert.equal(await Shown(), frames[0]);
        const slower = page.getByRole('button', {name: 'Delay +'});
        const faster = page.getByRole('button', {name: 'Delay -'});
        for (let press = 0; press < 3; ++press) await faster.click();
        assert.equal(await page.evaluate(() => delay), 37.5);

        // The tick scheduled at load keeps its 300 ms.
        await page.clock.runFor(299);
        assert.equal(await Shown(), frames[0]);
        await page.clock.runFor(1);
        assert.equal(await Shown(), frames[1]);
        // The next one is the first to use 37.5 ms.
        await page.clock.runFor(37);
        assert.equal(await Shown(), frames[1]);
        await page.clock.runFor(1);
        assert.equal(await Shown(), frames[2]);

        await slower.click();
        assert.equal(await page.evaluate(() => delay), 75);
        // Scheduled with 37.5 ms before the press: due 37 ms from now.
        await page.clock.runFor(36);
        assert.equal(await Shown(), frames[2]);
        await page.clock.runFor(1);
        assert.equal(await Shown(), frames[0]);
        await page.clock.runFor(74);
        assert.equal(await Shown(), frames[0]);
        await page.clock.runFor(1);
        assert.equal(await Shown(), frames[1]);
        await slower.click();
        await slower.click();
        assert.equal(await page.evaluate(() => delay), 300);
        assert.deepEqual(errors, []);
      } finally {
        await context.close();
      }
    });
  }
});

describe('a page to look at', () => {
  it('the example animation in mid-play, saved as mid-play.png', async () => {
    const here = path.dirname(new URL(import.meta.url).pathname);
    const bytes = readFileSync(path.join(here, '..', '..', 'examples', 'bouncing-ball.txt'));
    const lines = 8, delay = 200, ticks = 4;
    const {frames} = ExpectedFrames(bytes, lines);
    const {page: pagePath} = Convert('bouncing-ball', bytes, {lines, delay: String(delay)});
    const {page, context, errors} = await OpenPage(browser, pagePath);
    try {
      AssertTicks(await PlayTicks(page, delay, ticks), Cycle(frames, ticks));
      await page.screenshot({path: path.join(outDir, 'mid-play.png')});
      assert.deepEqual(errors, []);
    } finally {
      await context.close();
    }
  });
});
