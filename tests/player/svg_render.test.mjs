// Renders the SVGs that `textreel --format svg` writes with two renderers
// that are not ours, librsvg (rsvg-convert, which runs no animation and no
// CSS variables) and Chromium (the SVG inside an <img>, as a README shows
// it), and compares what each draws with the cells of the frame file, cell
// by cell: the colour in the middle of a blank cell's ground, and ink of
// the text's colour where a glyph is. A renderer without animations shows
// the first frame; --still shows its frame alone in both.
//
// Then the seams: cells of one ground colour side by side, or one above
// the other, must show as one area at any scale. At 0.75x, 1x, 1.5x and
// 2.37x, every pixel on the border between two such cells lies within 15%
// of their colour.

import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import { mkdirSync, readFileSync, writeFileSync } from 'node:fs';
import path from 'node:path';
import { pathToFileURL } from 'node:url';
import { after, before, describe, it } from 'node:test';
import { LaunchBrowser, PlayerArgs, RunTextreel, outDir } from './support.mjs';
import { E } from './stand_ins.mjs';
import { kPalette } from './text_model.mjs';

// The SVG's grid in its own units, as its root's data attributes say.
const kMargin = 8;

// The themes' default colours, as --theme documents them.
const kThemes = {
  dark: {fg: 0xe6e6e6, bg: 0x141414},
  light: {fg: 0x161616, bg: 0xfafafa},
};

let browser;
let decoder;  // a blank page that decodes PNGs
before(async () => {
  browser = await LaunchBrowser();
  decoder = await (await browser.newContext()).newPage();
});
after(async () => {
  await browser?.close();
});

// A cell of a picture: its character, and its colours 0xRRGGBB (undefined
// for the default ones); `inverse` swaps them.
const C = (ch, {fg, bg, inverse = false} = {}) => ({ch, fg, bg, inverse});

// The frame file's line for a row of cells, each cell's colours given in
// full (24-bit SGR).
function Line(cells) {
  return cells.map(({ch, fg, bg, inverse}) => {
    const sgr = ['0'];
    if (fg !== undefined) sgr.push(`38;2;${fg >> 16};${(fg >> 8) & 255};${fg & 255}`);
    if (bg !== undefined) sgr.push(`48;2;${bg >> 16};${(bg >> 8) & 255};${bg & 255}`);
    if (inverse) sgr.push('7');
    return E(sgr.join(';')) + ch;
  }).join('') + E(0);
}

// Converts frames (each an array of rows of cells) into svg-render-`name`.svg
// with `extra` options; returns its path and its grid.
function ConvertFrames(name, frames, extra = []) {
  mkdirSync(outDir, {recursive: true});
  const lines = frames[0].length;
  const frameFile = path.join(outDir, `svg-render-${name}.txt`);
  const svgPath = path.join(outDir, `svg-render-${name}.svg`);
  writeFileSync(frameFile, frames.flatMap((rows) => rows.map((row) => Line(row) + '\n')).join(''));
  const args = PlayerArgs({lines, delay: 10000});
  args[args.indexOf('player')] = 'svg';
  const run = RunTextreel([...args, ...extra, frameFile, svgPath]);
  if (run.status !== 0) throw new Error(`textreel exited ${run.status}: ${run.stderr}`);
  const svg = readFileSync(svgPath, 'utf8');
  const Number_ = (name) => Number(new RegExp(`${name}="([0-9.]+)"`).exec(svg)[1]);
  return {
    svgPath, cellWidth: Number_('data-cell-width'), lineHeight: Number_('data-line-height'),
    width: Number(/viewBox="0 0 ([0-9.]+) ([0-9.]+)"/.exec(svg)[1]),
    height: Number(/viewBox="0 0 ([0-9.]+) ([0-9.]+)"/.exec(svg)[2]),
  };
}

// The SVG drawn by librsvg at `scale`, as a PNG.
function RenderRsvg(svgPath, scale) {
  const run = spawnSync('rsvg-convert', ['-z', String(scale), svgPath], {maxBuffer: 1 << 28});
  if (run.error) throw new Error(`rsvg-convert (Debian's librsvg2-bin): ${run.error.message}`);
  assert.equal(run.status, 0, `rsvg-convert: ${run.stderr}`);
  return run.stdout;
}

// The SVG drawn by Chromium inside an <img> scaled to `scale`, in
// `scheme`, as a PNG.
async function RenderChromium(svg, scale, scheme = 'dark') {
  const width = Math.round(svg.width * scale);
  const height = Math.round(svg.height * scale);
  const htmlPath = svg.svgPath.replace(/\.svg$/, `-${scale}.html`);
  writeFileSync(htmlPath, '<!DOCTYPE html><body style="margin:0;background:#808080">' +
                `<img src="${path.basename(svg.svgPath)}" style="display:block;width:` +
                `${svg.width * scale}px;height:${svg.height * scale}px">`);
  const context = await browser.newContext({viewport: {width: width + 8, height: height + 8},
                                            colorScheme: scheme});
  try {
    const page = await context.newPage();
    await page.goto(pathToFileURL(htmlPath).href);
    await page.waitForFunction(() => document.images[0].complete &&
                                     document.images[0].naturalWidth > 0);
    return await page.screenshot({clip: {x: 0, y: 0, width, height}});
  } finally {
    await context.close();
  }
}

// A PNG's pixels, decoded by Chromium: {width, height, at(x, y)} with
// at() giving [r, g, b].
async function Pixels(png) {
  const decoded = await decoder.evaluate(async (base64) => {
    const bytes = Uint8Array.from(atob(base64), (c) => c.charCodeAt(0));
    const bitmap = await createImageBitmap(new Blob([bytes], {type: 'image/png'}));
    const canvas = new OffscreenCanvas(bitmap.width, bitmap.height);
    const g = canvas.getContext('2d');
    g.drawImage(bitmap, 0, 0);
    const data = g.getImageData(0, 0, bitmap.width, bitmap.height).data;
    let text = '';
    for (let i = 0; i < data.length; i += 0x8000) {
      text += String.fromCharCode(...data.subarray(i, i + 0x8000));
    }
    return {width: bitmap.width, height: bitmap.height, data: btoa(text)};
  }, png.toString('base64'));
  const data = Buffer.from(decoded.data, 'base64');
  return {
    width: decoded.width, height: decoded.height,
    at: (x, y) => {
      const i = 4 * (y * decoded.width + x);
      return [data[i], data[i + 1], data[i + 2]];
    },
  };
}

const Rgb = (color) => [color >> 16, (color >> 8) & 255, color & 255];
const Distance = (a, b) => Math.max(...a.map((v, i) => Math.abs(v - b[i])));
const Hex = (rgb) => '#' + rgb.map((v) => v.toString(16).padStart(2, '0')).join('');

// The colours a cell shows in `theme`: its ground and its ink.
function Shown(cell, theme) {
  const fg = cell.fg ?? theme.fg;
  const bg = cell.bg ?? theme.bg;
  return cell.inverse ? {ground: fg, ink: bg} : {ground: bg, ink: fg};
}

// What `pixels` (drawn at `scale`) show wrong of `rows` in `theme`: a
// blank cell whose middle is not its ground, a glyph's cell whose corner is
// not its ground or that holds no ink of its text's colour.
function WrongCells(pixels, svg, scale, rows, theme) {
  const wrong = [];
  rows.forEach((row, r) => row.forEach((cell, c) => {
    const x0 = (kMargin + c * svg.cellWidth) * scale;
    const y0 = (kMargin + r * svg.lineHeight) * scale;
    const x1 = x0 + svg.cellWidth * scale;
    const y1 = y0 + svg.lineHeight * scale;
    const {ground, ink} = Shown(cell, theme);
    const middle = pixels.at(Math.floor((x0 + x1) / 2), Math.floor((y0 + y1) / 2));
    const corner = pixels.at(Math.ceil(x0) + 1, Math.ceil(y0) + 1);
    const seen = cell.ch === ' ' ? middle : corner;
    if (Distance(seen, Rgb(ground)) > 8) {
      wrong.push(`cell ${r},${c} ground ${Hex(seen)}, not ${Hex(Rgb(ground))}`);
    }
    if (cell.ch === ' ') return;
    // The pixel of the cell farthest from its ground is the glyph's ink.
    let inked = middle;
    for (let y = Math.ceil(y0) + 1; y < Math.floor(y1) - 1; ++y) {
      for (let x = Math.ceil(x0) + 1; x < Math.floor(x1) - 1; ++x) {
        const p = pixels.at(x, y);
        if (Distance(p, Rgb(ground)) > Distance(inked, Rgb(ground))) inked = p;
      }
    }
    if (Distance(inked, Rgb(ink)) > 48) {
      wrong.push(`cell ${r},${c} "${cell.ch}" ink ${Hex(inked)}, not ${Hex(Rgb(ink))}`);
    }
  }));
  return wrong;
}

const kRed = 0xc81e1e;
const kBlue = 0x1e3cc8;
const kYellow = 0xf0dc28;
const kGreen = 0x28a050;

// Two frames of grounds, texts of their own colours, inverse cells and
// the default colours; the second unlike the first in every cell.
const kFirst = [
  [C(' ', {bg: kRed}), C(' ', {bg: kRed}), C('M', {fg: kYellow, bg: kBlue}),
   C('#', {fg: kYellow, bg: kBlue}), C(' '), C('W'), C('#', {fg: kGreen})],
  [C('W', {inverse: true}), C(' ', {bg: kPalette[4]}), C('M', {fg: kPalette[9]}),
   C('M', {fg: kBlue, bg: kYellow}), C(' ', {bg: kGreen}), C('#', {fg: kRed, inverse: true}),
   C(' ', {bg: kRed})],
];
const kSecond = [
  [C('M', {fg: kRed}), C(' ', {bg: kGreen}), C(' ', {bg: kYellow}), C(' '),
   C('#', {fg: kBlue, bg: kRed}), C(' ', {bg: kBlue}), C('W', {inverse: true})],
  [C(' ', {bg: kBlue}), C('#', {fg: kGreen, bg: kYellow}), C(' '), C('M', {fg: kYellow}),
   C(' ', {bg: kRed}), C(' ', {bg: kPalette[4]}), C('M')],
];

describe('librsvg draws what Chromium draws, cell by cell', () => {
  const cases = [
    {what: 'an animation\'s first frame, dark', frames: [kFirst, kSecond], shown: kFirst,
     extra: ['--theme', 'dark'], theme: kThemes.dark},
    {what: 'an animation\'s first frame, light', frames: [kFirst, kSecond], shown: kFirst,
     extra: ['--theme', 'light'], theme: kThemes.light},
    {what: 'the system\'s scheme: dark whole where a renderer knows none',
     frames: [kFirst, kSecond], shown: kFirst, extra: [], theme: kThemes.dark},
    {what: '--still 2 shows the second frame alone', frames: [kFirst, kSecond], shown: kSecond,
     extra: ['--still', '2'], theme: kThemes.dark},
    {what: 'a theme file\'s colours', frames: [kFirst, kSecond], shown: kFirst,
     theme: {fg: 0x204080, bg: 0xf0e0c0}, themeFile: {fg: '#204080', bg: '#f0e0c0'}},
  ];
  for (const c of cases) {
    it(c.what, async () => {
      const name = c.what.replace(/[^a-z0-9]+/gi, '-').toLowerCase();
      const extra = [...(c.extra ?? [])];
      if (c.themeFile) {
        const themePath = path.join(outDir, `svg-render-${name}.json`);
        mkdirSync(outDir, {recursive: true});
        writeFileSync(themePath, JSON.stringify({...c.themeFile, palette: kPalette.map(
            (p) => Hex(Rgb(p))).join(':')}));
        extra.push('--theme', themePath);
      }
      const svg = ConvertFrames(name, c.frames, extra);
      const scale = 2;
      const drawn = {
        librsvg: await Pixels(RenderRsvg(svg.svgPath, scale)),
        Chromium: await Pixels(await RenderChromium(svg, scale)),
      };
      for (const [renderer, pixels] of Object.entries(drawn)) {
        assert.deepEqual(WrongCells(pixels, svg, scale, c.shown, c.theme), [],
                         `${renderer} draws ${svg.svgPath} wrong`);
      }
    });
  }
});

// A picture of patches of two by two cells in three colours and the page's
// ground, and its line of cells.
function Patches(rows, columns) {
  const kColours = [kRed, undefined, kBlue, kGreen];
  return Array.from({length: rows}, (_, r) => Array.from({length: columns}, (_, c) => {
    const colour = kColours[(Math.floor(r / 2) + Math.floor(c / 2)) % kColours.length];
    return C(' ', {bg: colour});
  }));
}

// The colour of each part of the picture of `rows` in `theme`, `parts`
// parts high a cell: the cell's ground for a blank and for a full block, a
// half block's colour in each half, the ink of a line through the middle
// of the cell where the line runs (`along` 'row' or 'column').
function Areas(rows, theme, parts) {
  return rows.flatMap((row) => Array.from({length: parts}, (_, part) => row.map((cell) => {
    const {ground, ink} = Shown(cell, theme);
    if (cell.ch === '\u2588') return ink;
    if (cell.ch === '\u2580') return part < parts / 2 ? ink : ground;
    if (cell.ch === '\u2584') return part < parts / 2 ? ground : ink;
    return ground;
  })));
}

// The borders between neighbouring parts of one colour, each part of
// `areas` a cell's width and `height` units high, where a pixel differs
// from that colour by more than 15% (of 255, in a channel).
function Seams(pixels, svg, scale, areas, height) {
  const found = [];
  const Check = (what, colour, xs, ys) => {
    let worst = null;
    for (const y of ys) {
      for (const x of xs) {
        const p = pixels.at(x, y);
        if (Distance(p, Rgb(colour)) > 0.15 * 255 &&
            (worst === null || Distance(p, Rgb(colour)) > Distance(worst, Rgb(colour)))) {
          worst = p;
        }
      }
    }
    if (worst) found.push(`${what}: ${Hex(worst)} on ${Hex(Rgb(colour))}`);
  };
  const Range = (from, to) => {
    const out = [];
    for (let v = Math.ceil(from); v < Math.floor(to); ++v) out.push(v);
    return out;
  };
  areas.forEach((row, r) => row.forEach((colour, c) => {
    const x0 = (kMargin + c * svg.cellWidth) * scale;
    const y0 = (kMargin + r * height) * scale;
    const x1 = x0 + svg.cellWidth * scale;
    const y1 = y0 + height * scale;
    // The pixels that the border touches, along the shared edge but clear
    // of its ends, where other parts meet.
    if (c + 1 < row.length && row[c + 1] === colour) {
      Check(`between ${r},${c} and ${r},${c + 1}`, colour,
            [Math.floor(x1 - 0.5), Math.floor(x1 + 0.5)], Range(y0 + 1, y1 - 1));
    }
    if (r + 1 < areas.length && areas[r + 1][c] === colour) {
      Check(`between ${r},${c} and ${r + 1},${c}`, colour, Range(x0 + 1, x1 - 1),
            [Math.floor(y1 - 0.5), Math.floor(y1 + 0.5)]);
    }
  }));
  return found;
}

// The places along a line of box drawing through the middles of `cells`
// (each [row, column], in order, all in one row or one column) where a
// pixel on the line is not of `colour` within 15%.
function Breaks(pixels, svg, scale, cells, colour) {
  const found = [];
  const [first, last] = [cells[0], cells.at(-1)];
  const across = first[0] === last[0];
  const middle = (v, size) => (kMargin + (v + 0.5) * size) * scale;
  const from = across ? (kMargin + first[1] * svg.cellWidth) * scale :
                        (kMargin + first[0] * svg.lineHeight) * scale;
  const to = across ? (kMargin + (last[1] + 1) * svg.cellWidth) * scale :
                      (kMargin + (last[0] + 1) * svg.lineHeight) * scale;
  const fixed = Math.floor(across ? middle(first[0], svg.lineHeight) :
                                    middle(first[1], svg.cellWidth));
  // The line may stand a pixel off the middle: the best of three.
  for (let v = Math.ceil(from) + 1; v < Math.floor(to) - 1; ++v) {
    const best = Math.min(...[-1, 0, 1].map((d) => Distance(
        across ? pixels.at(v, fixed + d) : pixels.at(fixed + d, v), Rgb(colour))));
    if (best > 0.15 * 255) found.push(`${across ? 'x' : 'y'} ${v}`);
  }
  return found;
}

// A sprite of half blocks: each cell its upper pixel in the text's colour,
// its lower one in the ground's, as ANSI art draws two pixels a cell.
function HalfBlockSprite(rows, columns) {
  const kColours = [kRed, kBlue, kYellow, kGreen];
  const pixel = (y, x) => kColours[(Math.floor(y / 3) + Math.floor(x / 3)) % kColours.length];
  return Array.from({length: rows}, (_, r) => Array.from({length: columns}, (_, c) =>
    C('\u2580', {fg: pixel(2 * r, c), bg: pixel(2 * r + 1, c)})));
}

// Full, upper and lower blocks of one colour between grounds of another.
function Blocks(rows, columns) {
  const kChars = ['\u2588', '\u2580', '\u2584', ' '];
  return Array.from({length: rows}, (_, r) => Array.from({length: columns}, (_, c) =>
    C(kChars[(Math.floor(r / 2) * 3 + Math.floor(c / 3)) % kChars.length],
      {fg: kBlue, bg: kYellow})));
}

describe('cells of one colour join without seams at any scale', () => {
  const cases = [
    {what: 'grounds, light', rows: Patches(8, 12), extra: ['--theme', 'light'],
     theme: kThemes.light},
    {what: 'grounds, dark', rows: Patches(8, 12), extra: ['--theme', 'dark'],
     theme: kThemes.dark},
    {what: 'a sprite of half blocks', rows: HalfBlockSprite(6, 12), extra: ['--theme', 'light'],
     theme: kThemes.light, parts: 2},
    {what: 'full, upper and lower blocks', rows: Blocks(6, 12), extra: ['--theme', 'light'],
     theme: kThemes.light, parts: 2},
  ];
  for (const c of cases) {
    it(c.what, async () => {
      const svg = ConvertFrames(`seams-${c.what.replace(/[^a-z0-9]+/gi, '-')}`, [c.rows],
                                c.extra);
      const parts = c.parts ?? 1;
      const areas = Areas(c.rows, c.theme, parts);
      for (const scale of [0.75, 1, 1.5, 2.37]) {
        for (const [renderer, png] of [['Chromium', await RenderChromium(svg, scale)],
                                       ['librsvg', RenderRsvg(svg.svgPath, scale)]]) {
          const seams = Seams(await Pixels(png), svg, scale, areas, svg.lineHeight / parts);
          assert.deepEqual(seams, [], `${renderer} at ${scale}x shows seams`);
        }
      }
    });
  }

  it('lines of box drawing run on across cells and rows', async () => {
    // A box of heavy lines and one of light lines, on the light theme.
    const line = (text, fg) => [...text].map((ch) => C(ch, {fg}));
    const rows = [
      line('\u250f\u2501\u2501\u2501\u2513 \u250c\u2500\u2500\u2500\u2510', kBlue),
      line('\u2503   \u2503 \u2502   \u2502', kBlue),
      line('\u2503   \u2503 \u2502   \u2502', kBlue),
      line('\u2517\u2501\u2501\u2501\u251b \u2514\u2500\u2500\u2500\u2518', kBlue),
    ];
    const svg = ConvertFrames('box-lines', [rows], ['--theme', 'light']);
    const Cells = (r0, c0, r1, c1) => {
      const cells = [];
      for (let r = r0; r <= r1; ++r) for (let c = c0; c <= c1; ++c) cells.push([r, c]);
      return cells;
    };
    const lines = [
      {what: 'heavy top', cells: Cells(0, 0, 0, 4)}, {what: 'heavy left', cells: Cells(0, 0, 3, 0)},
      {what: 'heavy bottom', cells: Cells(3, 0, 3, 4)},
      {what: 'heavy right', cells: Cells(0, 4, 3, 4)},
      {what: 'light top', cells: Cells(0, 6, 0, 10), light: true},
      {what: 'light left', cells: Cells(0, 6, 3, 6), light: true},
    ];
    for (const scale of [0.75, 1, 1.5, 2.37]) {
      for (const [renderer, png] of [['Chromium', await RenderChromium(svg, scale)],
                                     ['librsvg', RenderRsvg(svg.svgPath, scale)]]) {
        const pixels = await Pixels(png);
        for (const l of lines) {
          // A light line is a unit thick, under a pixel at 0.75x.
          if (l.light && scale < 1) continue;
          // The ends are the corners, which turn: the line between them.
          const inner = l.cells.slice(1, -1);
          assert.deepEqual(Breaks(pixels, svg, scale, inner, kBlue), [],
                           `${renderer} at ${scale}x breaks the ${l.what} line`);
        }
      }
    }
  });
});
