// Opens the animated SVGs that `textreel --format svg` writes in headless
// Chromium and compares what they show with the reel worked out from the
// frame file by text_model.mjs: the frame inside the screen's window at any
// time of the animation (its CSS animations paused and set to that time),
// where each cell stands, its colours and attributes, and that the file
// plays inside an <img> without script and refers to nothing outside itself.
//
// The tests read what the SVG draws, not how it is put together: the
// window (the nested <svg>, its place from its x and y), the grid from the
// root's data-cell-width and data-line-height, and the <use>, <text> and
// <rect> elements whose boxes lie inside the window at the time, each in
// the row its box's centre falls in. A row is composed as it paints: runs
// of text placed at their columns (a run starts at its x / cell width,
// each cluster then takes its width as text_model reckons it), rects
// painting grounds over what lies under them; it is compared padded with
// blanks to the frame's width, and a row where nothing is drawn is blank.

import assert from 'node:assert/strict';
import { mkdirSync, readFileSync, writeFileSync } from 'node:fs';
import path from 'node:path';
import { pathToFileURL } from 'node:url';
import { after, before, describe, it } from 'node:test';
import {
  Bytes, FirstDifference, ItRefuses, LaunchBrowser, PlayerArgs, RunTextreel, outDir,
} from './support.mjs';
import {
  Donut, E, FigureOverPicture, SeparatedFrames, ShortFilm, Sprite, ThousandLineFrames, Utf8,
} from './stand_ins.mjs';
import { ClusterWidth, CssColour, PlayerReel } from './text_model.mjs';

// Milliseconds a tick unless a case says otherwise.
const kTick = 100;

let browser;
let parserPage;  // a blank page whose DOMParser checks every SVG written
before(async () => {
  browser = await LaunchBrowser();
  parserPage = await (await browser.newContext()).newPage();
});
after(async () => {
  await browser?.close();
});

// The arguments of `textreel --format svg` for the options of PlayerArgs
// and `still`.
function SvgArgs(options = {}) {
  const args = PlayerArgs(options);
  args[args.indexOf('player')] = 'svg';
  if (options.still !== undefined) args.push('--still', String(options.still));
  return args;
}

// In a blank page: what in the SVG text `text` would run script, animate
// without CSS or load anything: a parse error, a doctype or processing
// instruction, an element outside the SVG namespace or one of the kinds
// below, an on* attribute, a link other than "#id" to an id in the file, a
// url() other than url(#id), @import or @font-face, an id given twice.
function UnsafeParts(text) {
  const kForbidden = new Set([
    'script', 'foreignObject', 'animate', 'set', 'animateTransform', 'animateMotion',
    'animateColor', 'discard', 'iframe', 'audio', 'video',
  ]);
  const kSvg = 'http://www.w3.org/2000/svg';
  const doc = new DOMParser().parseFromString(text, 'image/svg+xml');
  const problems = [];
  const error = doc.getElementsByTagNameNS('*', 'parsererror')[0];
  if (error) return [`not well-formed XML: ${error.textContent.trim().slice(0, 300)}`];
  const root = doc.documentElement;
  if (root.namespaceURI !== kSvg || root.localName !== 'svg') {
    problems.push(`root element ${root.namespaceURI} ${root.localName}`);
  }
  for (const node of doc.childNodes) {
    if (node.nodeType === Node.DOCUMENT_TYPE_NODE) problems.push(`doctype ${node.name}`);
    if (node.nodeType === Node.PROCESSING_INSTRUCTION_NODE) {
      problems.push(`processing instruction <?${node.target} ${node.data}?>`);
    }
  }
  const ids = new Map();
  const elements = [...doc.getElementsByTagName('*')];
  for (const e of elements) {
    if (e.id) ids.set(e.id, (ids.get(e.id) ?? 0) + 1);
  }
  for (const [id, count] of ids) {
    if (count > 1) problems.push(`id ${JSON.stringify(id)} given ${count} times`);
  }
  const Local = (value, what) => {
    const match = /^#(.+)$/.exec(value.trim());
    if (!match || !ids.has(match[1])) problems.push(`${what} ${JSON.stringify(value)}`);
  };
  const CheckCss = (css, what) => {
    if (/@import/i.test(css)) problems.push(`@import in ${what}`);
    if (/@font-face/i.test(css)) problems.push(`@font-face in ${what}`);
    for (const match of css.matchAll(/url\(\s*(['"]?)(.*?)\1\s*\)/gi)) {
      Local(match[2], `url() in ${what}:`);
    }
    if (/image-set\(|\bsrc\(/i.test(css)) problems.push(`an image source in ${what}`);
  };
  for (const e of elements) {
    if (e.namespaceURI !== kSvg) problems.push(`element ${e.namespaceURI} ${e.localName}`);
    if (kForbidden.has(e.localName)) problems.push(`element ${e.localName}`);
    if (e.localName === 'style') CheckCss(e.textContent, '<style>');
    for (const a of e.attributes) {
      if (/^on/i.test(a.localName)) problems.push(`attribute ${a.name} on ${e.localName}`);
      if (a.localName === 'href') Local(a.value, `${a.name} on ${e.localName}:`);
      if (/url\(|@import|@font-face/i.test(a.value)) {
        CheckCss(a.value, `attribute ${a.name} on ${e.localName}`);
      }
    }
  }
  return problems;
}

// The characters XML 1.0 does not allow, raw or as character references.
const kNotXmlChar = /[\u0000-\u0008\u000B\u000C\u000E-\u001F\uFFFE\uFFFF]|\p{Cs}/u;
const kNotXmlReference = new RegExp(
    '&#(x0*([0-8bce]|1[0-9a-f]|d[89a-f][0-9a-f]{2}|fff[ef])|0*([0-8]|1[124-9]|2[0-9]|3[01]));',
    'i');

// Checks that the file is UTF-8 holding only characters XML allows, and
// that the SVG is safe to show in a README (UnsafeParts).
async function AssertSafeSvg(svgPath) {
  const bytes = readFileSync(svgPath);
  let text;
  try {
    text = new TextDecoder('utf-8', {fatal: true}).decode(bytes);
  } catch {
    assert.fail(`${svgPath} is not UTF-8`);
  }
  const bad = kNotXmlChar.exec(text) ?? kNotXmlReference.exec(text);
  if (bad) {
    const around = text.slice(Math.max(0, bad.index - 20), bad.index + 20);
    assert.fail(`${svgPath} holds a character XML does not allow at ${bad.index}: ` +
                JSON.stringify(around));
  }
  assert.deepEqual(await parserPage.evaluate(UnsafeParts, text), [], `${svgPath} is not safe`);
}

// Writes `bytes` as the frame file svg-`name`.txt and converts it into
// svg-`name`.svg with the options of SvgArgs; checks the file with
// AssertSafeSvg and returns its path.
async function ConvertSvg(name, bytes, options = {}) {
  mkdirSync(outDir, {recursive: true});
  const frameFile = path.join(outDir, `svg-${name}.txt`);
  const svgPath = path.join(outDir, `svg-${name}.svg`);
  writeFileSync(frameFile, bytes);
  const args = [...SvgArgs({delay: kTick, ...options}), frameFile, svgPath];
  const run = RunTextreel(args);
  if (run.status !== 0) {
    throw new Error(`textreel ${args.join(' ')} exited ${run.status}: ${run.stderr}`);
  }
  await AssertSafeSvg(svgPath);
  return svgPath;
}

// Opens the SVG as a document, runs `body` with the page, then checks that
// it reported no error and asked for nothing but its own file.
async function WithSvg(svgPath, {reducedMotion} = {}, body) {
  const context = await browser.newContext();
  const page = await context.newPage();
  const address = pathToFileURL(svgPath).href;
  const problems = [];
  page.on('pageerror', (error) => problems.push(`page error: ${error.message}`));
  page.on('console', (message) => {
    if (message.type() === 'error') problems.push(`console error: ${message.text()}`);
  });
  page.on('request', (request) => {
    if (request.url().split('#')[0] !== address) problems.push(`request: ${request.url()}`);
  });
  try {
    if (reducedMotion) await page.emulateMedia({reducedMotion});
    await page.goto(address);
    await body(page);
    assert.deepEqual(problems, [], 'the SVG reported an error or made a request');
  } finally {
    await context.close();
  }
}

// In the page: the SVG as drawn at each of `times` (ms of the animation,
// its animations paused first and all set to each time in turn; null reads
// the SVG as it stands), and its structure.
//
// What the window shows is read from the drawn units: each <use>, <text>
// and <rect> inside the window (a <use> standing for the element it
// refers to), outside <defs>. A unit is seen when the centre of its box
// (getBoundingClientRect, which follows any transform) lies inside the
// window and it is visible (not hidden, and no group around it of opacity
// 0, as chunks and layers not shown now are), and stands in the row its
// centre falls in. Units are painted in the order they stand. A unit's
// source is read as runs of text (each <tspan> of its <text>, and any text
// of the <text> outside a tspan, with its x, or null where it goes on from
// the run before) and rects; `detail` adds each run's computed style and
// the start of each of its UTF-16 units (getStartPositionOfChar).
function Inspect({times, detail}) {
  const root = document.documentElement;
  const Attribute = (e, name) => (e?.hasAttribute(name) ? e.getAttribute(name) : null);
  const inner = root.querySelector(':scope > svg');
  const reel = root.querySelector('g.reel');
  // The frames' groups, in chunks.
  const chunks = reel ? [...reel.children] : [];
  const groups = chunks.flatMap((chunk) => [...chunk.children]);
  const labelled = document.getElementById(Attribute(root, 'aria-labelledby') ?? '');
  const ground = root.querySelector(':scope > rect');
  const lineHeight = Number(Attribute(root, 'data-line-height'));
  const FirstX = (e) => (e.x.baseVal.numberOfItems > 0 ? e.x.baseVal.getItem(0).value : null);

  // The text `text` of `element` (a tspan, or a text element's own text
  // from its UTF-16 unit `base`) inside the source `source`. Decorations
  // are not inherited but drawn for the whole subtree: they are collected,
  // with the opacities, from the element up to the source.
  const Run = (element, x, text, base, source) => {
    if (!detail) return {x, text};
    const style = getComputedStyle(element);
    const lines = new Set();
    let opacity = 1;
    for (let e = element; e && e !== source.parentElement; e = e.parentElement) {
      const s = getComputedStyle(e);
      for (const line of s.textDecorationLine.split(' ')) lines.add(line);
      opacity *= Number(s.opacity) * Number(s.fillOpacity);
    }
    const starts = [];
    for (let i = 0; i < text.length; ++i) {
      try {
        starts.push(element.getStartPositionOfChar(base + i).x);
      } catch {
        starts.push(null);
      }
    }
    return {
      x, text, fill: style.fill, opacity, bold: Number(style.fontWeight) >= 600,
      italic: style.fontStyle !== 'normal', underline: lines.has('underline'),
      strike: lines.has('line-through'), starts,
    };
  };
  // A source's runs and rects in the order they are painted. The first run
  // of each <text> says so, as it starts at the text's x (or 0), not where
  // the run before ended.
  const Source = (source) => {
    const items = [];
    let stray = '';
    const Visit = (e) => {
      if (e.localName === 'rect') {
        items.push({
          rect: true, x: e.x.baseVal.value, width: e.width.baseVal.value,
          fill: getComputedStyle(e).fill,
        });
      } else if (e.localName === 'text') {
        let base = 0, first = true;
        for (const node of e.childNodes) {
          let run = null;
          if (node.nodeType === Node.TEXT_NODE) {
            if (node.data) run = Run(e, base === 0 ? FirstX(e) : null, node.data, base, source);
          } else if (node.localName === 'tspan') {
            run = Run(node, FirstX(node), node.textContent, 0, source);
          } else {
            stray += `<${node.localName}>`;
          }
          if (run) {
            items.push({...run, startsText: first});
            first = false;
          }
          base += node.textContent.length;
        }
      } else if (e.localName === 'path') {
        // A shape: each of its parts starts inside the cell it draws, a
        // rectangle (M x y h width ...) over the cells it spans.
        const detailed = detail ? Run(e, null, '', 0, source) : {};
        for (const m of e.getAttribute('d').matchAll(
            /M(-?[0-9.]+)[ ]?(-?[0-9.]+)(?:h(-?[0-9.]+)v)?/g)) {
          items.push({...detailed, shape: true, x: Number(m[1]), width: Number(m[3] ?? 0)});
        }
      } else if (e.localName === 'use') {
        const used = document.getElementById(e.href.baseVal.replace(/^#/, ''));
        if (used) Visit(used);
      } else {
        for (const child of e.children) Visit(child);
      }
    };
    Visit(source);
    return {stray, items};
  };

  const units = [];
  const Walk = (e) => {
    for (const child of e.children) {
      if (['use', 'text', 'rect', 'path'].includes(child.localName)) units.push(child);
      else if (!['defs', 'title', 'desc', 'style', 'clipPath', 'mask'].includes(child.localName)) {
        Walk(child);
      }
    }
  };
  if (inner) Walk(inner);
  const keys = new Map();  // source element -> key
  const sources = [];
  const unitInfo = units.map((unit) => {
    const source = unit.localName === 'use' ?
        document.getElementById(unit.href.baseVal.replace(/^#/, '')) : unit;
    if (source && !keys.has(source)) keys.set(source, keys.size);
    return {
      unit, key: source ? keys.get(source) : null, href: unit.href?.baseVal ?? null,
      group: groups.findIndex((g) => g.contains(unit)),
      chunk: chunks.findIndex((c) => c.contains(unit)),
    };
  });

  const animations = document.getAnimations();
  if (times.some((t) => t !== null)) for (const a of animations) a.pause();
  const outer = root.getBoundingClientRect();
  const scale = outer.width / root.viewBox.baseVal.width;
  const seenKeys = new Set();
  const samples = times.map((t) => {
    if (t !== null) for (const a of animations) a.currentTime = t;
    const w = inner && {
      left: outer.left + inner.x.baseVal.value * scale,
      top: outer.top + inner.y.baseVal.value * scale,
      right: outer.left + (inner.x.baseVal.value + inner.width.baseVal.value) * scale,
      bottom: outer.top + (inner.y.baseVal.value + inner.height.baseVal.value) * scale,
    };
    const seen = [];
    const Transparent = (unit) => {
      for (let e = unit; e && e !== root; e = e.parentElement) {
        if (Number(getComputedStyle(e).opacity) === 0) return true;
      }
      return false;
    };
    for (const {unit, key, href, group, chunk} of unitInfo) {
      if (!w) break;
      // A unit of a chunk or layer that is not shown now draws nothing.
      if (getComputedStyle(unit).visibility !== 'visible' || Transparent(unit)) continue;
      const b = unit.getBoundingClientRect();
      const x0 = (b.left + b.right) / 2, y0 = (b.top + b.bottom) / 2;
      if (!(x0 > w.left && x0 < w.right && y0 > w.top && y0 < w.bottom)) continue;
      seen.push({key, href, group, chunk, row: Math.floor((y0 - w.top) / (lineHeight * scale))});
      if (key !== null) seenKeys.add(key);
    }
    return {seen, running: animations.filter((a) => a.playState === 'running').length};
  });
  const read = {};
  for (const [source, key] of keys) if (seenKeys.has(key)) read[key] = Source(source);
  const Box = (e) => e && {x: e.x.baseVal.value, y: e.y.baseVal.value,
                           width: e.width.baseVal.value, height: e.height.baseVal.value};
  return {
    width: Attribute(root, 'width'), height: Attribute(root, 'height'),
    viewBox: Attribute(root, 'viewBox'), role: Attribute(root, 'role'),
    cellWidth: Number(Attribute(root, 'data-cell-width')), lineHeight,
    frameCount: Attribute(root, 'data-frames'),
    title: root.querySelector(':scope > title')?.textContent ?? null,
    labelledByTitle: labelled !== null && labelled === root.querySelector(':scope > title'),
    ground: ground ? getComputedStyle(ground).fill : null,
    screen: Box(inner),
    frameGroups: reel ? groups.length : null,
    units: units.length,
    animations: animations.length,
    samples, sources: read,
  };
}

const kGraphemes = new Intl.Segmenter('en', {granularity: 'grapheme'});

// What a cell of a block element or box drawing character shows when the
// SVG draws it as a shape: the shape's place, read from its path.
const kShape = '\u2b1a';
const kShapeCharacters = /[\u2500-\u259f]/g;

// The reel of PlayerReel, with each block element and box drawing
// character shown as kShape.
function SvgReel(bytes, options) {
  const reel = PlayerReel(bytes, options);
  for (const frame of reel.frames) {
    frame.text = frame.text.replace(kShapeCharacters, kShape);
    for (const row of frame.rows) {
      for (const cell of row) cell.text = cell.text.replace(kShapeCharacters, kShape);
    }
  }
  return reel;
}

// A row of the drawing as it shows, `width` columns: its runs and rects
// painted in order. A run starts at its x (or where the run before ended),
// each grapheme cluster of its text taking ClusterWidth columns; a rect
// paints the ground of the columns whose middle it covers, and hides the
// glyphs painted there before it; a blank cluster paints nothing. Returns
// each column's cell (the cluster starting there with its run and offset,
// or null; `covered` for the second column of a wide one) and ground (the
// rect's fill, or null), the visible clusters, the text padded to `width`,
// and the problems: an x off the columns, a glyph painted over another or
// past the width.
function ComposeRow(row, cellWidth, width) {
  const problems = [];
  const cells = Array(width).fill(null);
  const grounds = Array(width).fill(null);
  if (row.stray.length > 0) problems.push(`in a <text>: ${JSON.stringify(row.stray)}`);
  let column = 0;
  row.items.forEach((item, i) => {
    if (item.shape) {
      // The shape of a block element or box drawing, in each cell it
      // covers.
      const first = Math.floor(item.x / cellWidth + 1e-6);
      const last = Math.max(first, Math.ceil((item.x + item.width) / cellWidth - 1e-6) - 1);
      for (let c = first; c <= last && c < width; ++c) {
        cells[c] = {text: kShape, item: i, offset: 0};
      }
      return;
    }
    if (item.rect) {
      for (let c = 0; c < width; ++c) {
        const middle = (c + 0.5) * cellWidth;
        if (item.x < middle && middle < item.x + item.width) {
          grounds[c] = item.fill;
          cells[c] = null;
        }
      }
      return;
    }
    if (item.x !== null || item.startsText) {
      const at = (item.x ?? 0) / cellWidth;
      if (Math.abs(at - Math.round(at)) > 1e-3) {
        problems.push(`a run at x ${item.x}, off the columns`);
      }
      column = Math.round(at);
    }
    for (const {segment, index} of kGraphemes.segment(item.text)) {
      const span = ClusterWidth(segment);
      if (segment !== ' ') {
        if (column + span > width) {
          problems.push(`${JSON.stringify(segment)} at column ${column + 1}, past the width`);
        } else if (cells[column] !== null || (span === 2 && cells[column + 1] !== null)) {
          problems.push(`${JSON.stringify(segment)} painted over another glyph at column ` +
                        `${column + 1}`);
        } else {
          cells[column] = {text: segment, item: i, offset: index};
          if (span === 2) cells[column + 1] = {covered: true};
        }
      }
      column += span;
    }
  });
  let text = '';
  const clusters = [];
  cells.forEach((cell, c) => {
    if (cell === null) text += ' ';
    else if (!cell.covered) {
      text += cell.text;
      clusters.push({column: c, ...cell});
    }
  });
  return {cells, grounds, clusters, text, problems};
}

// The rows that sample `sample` of `drawing` shows, `height` of them: the
// sources of the units seen in each row merged in paint order (null for a
// row where none is seen). Problems: frames of two chunks inside the
// window, a <use> of nothing, a unit outside the screen's rows.
function ShownRows(drawing, sample, height) {
  const problems = [];
  const chunks = new Set(sample.seen.map((s) => s.chunk));
  if (chunks.size > 1) problems.push(`chunks ${[...chunks].join(', ')} inside the window`);
  const rows = Array(height).fill(null);
  for (const {key, href, row} of sample.seen) {
    if (key === null) {
      problems.push(`a use of ${href}, which names nothing`);
    } else if (row < 0 || row >= height) {
      problems.push(`a unit at row ${row + 1} of ${height}`);
    } else {
      const source = drawing.sources[key];
      rows[row] ??= {stray: '', items: []};
      rows[row].stray += source.stray;
      rows[row].items.push(...source.items);
    }
  }
  return {rows, problems};
}

// The screen's text in sample `sample`, as text_model spells a frame's
// text: each row composed by ComposeRow, a row with nothing seen blank.
function ShownText(drawing, sample, reel) {
  const {rows, problems} = ShownRows(drawing, sample, reel.height);
  const text = rows.map((row, r) => {
    if (!row) return ' '.repeat(reel.width);
    const composed = ComposeRow(row, drawing.cellWidth, reel.width);
    problems.push(...composed.problems.map((p) => `row ${r + 1}: ${p}`));
    return composed.text;
  }).join('\n');
  return {text, problems};
}

// The frame due at `t` ms of the animation: frames are shown for their
// ticks from 0, played `loop` times ('forever', 'once' or a count), then the
// last frame stays.
function FrameAt(reel, t, tick, loop = 'forever') {
  const starts = [];
  let total = 0;
  for (const frame of reel.frames) {
    starts.push(total);
    total += frame.ticks * tick;
  }
  const plays = loop === 'forever' ? Infinity : loop === 'once' ? 1 : Number(loop);
  if (t >= plays * total) return reel.frames.length - 1;
  const within = t % total;
  let f = 0;
  while (f + 1 < starts.length && starts[f + 1] <= within) ++f;
  return f;
}

// Times to read each frame at: 1 ms after its start (a keyframe's offset
// is a percentage of the whole, which may put it a hair after the exact
// start), half way through and 1 ms before its end, in the first `plays`
// plays, for the frames `sampled` takes (by index); then past the last
// play's end, never on a tick's boundary.
function SampleTimes(reel, tick, plays, sampled = () => true) {
  const times = [];
  let total = 0;
  for (const frame of reel.frames) total += frame.ticks * tick;
  for (let play = 0; play < plays; ++play) {
    let start = play * total;
    reel.frames.forEach((frame, f) => {
      const length = frame.ticks * tick;
      if (sampled(f)) times.push(start + 1, start + length / 2, start + length - 1);
      start += length;
    });
  }
  times.push(plays * total + 1, plays * total + 5.5 * tick, 10 * plays * total + tick / 2);
  return times;
}

// What differs between the text shown and frame `f`, with the problems
// ShownText found.
function Mismatch(text, problems, reel, f) {
  const expected = reel.frames[f].text;
  const difference = FirstDifference([text], [expected]).replace(/^tick 1, /, '');
  return `frame ${f + 1} due` + (text !== expected ? `: ${difference}` : '') +
         (problems.length > 0 ? `; ${problems.join('; ')}` : '');
}

function AssertShows({text, problems}, reel, f) {
  assert.ok(text === reel.frames[f].text && problems.length === 0,
            Mismatch(text, problems, reel, f));
}

// Checks the frames shown at `times` in `drawing` (read by Inspect at
// those times) against the frames due.
function AssertFramesAt(drawing, reel, times, due) {
  const wrong = [];
  drawing.samples.forEach((sample, i) => {
    const {text, problems} = ShownText(drawing, sample, reel);
    const f = due(times[i]);
    if (text !== reel.frames[f].text || problems.length > 0) {
      wrong.push(`at ${times[i]} ms, ${Mismatch(text, problems, reel, f)}`);
    }
  });
  assert.deepEqual(wrong.slice(0, 8), [], `${wrong.length} of ${times.length} times wrong`);
}

// What the root and the window must say for `reel`: the title, the grid,
// the screen's size, and for an animation one frame group a frame.
function StructureMismatches(drawing, reel, title, {still = false} = {}) {
  const wrong = [];
  const Near = (a, b) => Math.abs(a - b) < 1e-3;
  const [vx, vy, vw, vh] = (drawing.viewBox ?? '').trim().split(/[\s,]+/).map(Number);
  if (drawing.title !== title) {
    wrong.push(`title ${JSON.stringify(drawing.title)}, expected ${JSON.stringify(title)}`);
  }
  if (!drawing.labelledByTitle) wrong.push('aria-labelledby names no <title>');
  if (drawing.role !== 'img') wrong.push(`role ${drawing.role}`);
  if (!(vx === 0 && vy === 0 && Near(vw, Number(drawing.width)) &&
        Near(vh, Number(drawing.height)))) {
    wrong.push(`viewBox ${drawing.viewBox} for width ${drawing.width}, height ${drawing.height}`);
  }
  if (!(drawing.cellWidth > 0 && drawing.lineHeight > 0)) {
    wrong.push(`data-cell-width ${drawing.cellWidth}, data-line-height ${drawing.lineHeight}`);
  }
  const s = drawing.screen;
  if (!s) {
    wrong.push('no window (<svg> inside the root)');
  } else {
    if (!Near(s.width, reel.width * drawing.cellWidth) ||
        !Near(s.height, reel.height * drawing.lineHeight)) {
      wrong.push(`window ${s.width}x${s.height}, expected ${reel.width} columns x ` +
                 `${reel.height} rows`);
    }
    if (s.x < 0 || s.y < 0 || s.x + s.width > vw + 1e-3 || s.y + s.height > vh + 1e-3) {
      wrong.push(`window at ${s.x},${s.y} does not fit the viewBox ${drawing.viewBox}`);
    }
  }
  if (!still) {
    if (Number(drawing.frameCount) !== reel.frames.length) {
      wrong.push(`data-frames ${drawing.frameCount}, expected ${reel.frames.length}`);
    }
    if (drawing.frameGroups !== reel.frames.length) {
      wrong.push(`${drawing.frameGroups ?? 'no'} frame groups in g.reel, ` +
                 `expected ${reel.frames.length}`);
    }
  }
  return wrong;
}

// Converts `c` and reads it as the frames due at SampleTimes over
// `c.plays` plays (2 unless told; `c.sampled` may leave frames out), with
// its title and structure. `c.adjust`
// changes the expected frames' text where the SVG cannot show a cell as
// the player page does.
async function PlayCase(c) {
  const options = {delay: kTick, ...c.options};
  const reel = SvgReel(c.bytes, options);
  if (c.adjust) for (const frame of reel.frames) frame.text = c.adjust(frame.text);
  const svgPath = await ConvertSvg(c.name, c.bytes, options);
  const plays = c.plays ?? (options.loop === undefined || options.loop === 'forever' ? 2 :
                            options.loop === 'once' ? 1 : Number(options.loop));
  const times = SampleTimes(reel, options.delay, plays, c.sampled);
  await WithSvg(svgPath, {}, async (page) => {
    const drawing = await page.evaluate(Inspect, {times, detail: false});
    assert.deepEqual(StructureMismatches(drawing, reel, options.title ?? `svg-${c.name}`), []);
    AssertFramesAt(drawing, reel, times, (t) => FrameAt(reel, t, options.delay, options.loop));
  });
}





const kStandIns = [
  {
    name: 'ascii-film', what: 'an ASCII film with count lines holds each frame for its count',
    bytes: ShortFilm(), options: {lines: 6, countLine: true},
  },
  {
    name: 'figure-over-picture',
    what: 'a figure on a coloured ground walking over a picture drawn anew now and then, ' +
          'over two chunks of frames',
    bytes: FigureOverPicture(40), options: {lines: 6},
  },
  {
    name: 'braille-spinner', what: 'a braille spinner with a label',
    bytes: Utf8(...[...'⠋⠙⠹⠸⠼⠴⠦⠧⠇⠏'].map((dot) => `${dot} Loading…`)), options: {lines: 1},
  },
  {
    name: 'donut', what: 'a block-shaded donut of ░▒▓█ turning',
    bytes: Donut(4), options: {lines: 9},
  },
  {
    name: 'ansi-sprite', what: 'an ANSI-coloured sprite of 256-colour grounds',
    bytes: Utf8(...Sprite(true), ...Sprite(false)), options: {lines: 6},
  },
  {
    name: 'emoji', what: 'emoji: ZWJ sequences, skin tones, VS16, flags and keycaps',
    bytes: Utf8('🌑🌒🌓🌔', '🏃‍♀️💨 👍🏽', '🌒🌓🌔🌕', ' 🏃‍♀️💨👍🏿', '🌓🌔🌕🌖', '🏳️‍🌈👩🏽‍💻❤️',
                '🇯🇵🇫🇷🇩🇪', '👨‍👩‍👧‍👦 ✔️ 1️⃣ #️⃣'),
    options: {lines: 2},
  },
  {
    name: 'cjk', what: 'CJK, kana, Hangul and fullwidth forms beside ASCII',
    bytes: Utf8('東京 → 大阪', 'ひらがな カタカナ', '한국어 ＦＵＬＬ１２３ ｶﾀｶﾅ',
                '大阪 → 京都', 'カタカナ ひらがな', 'ＦＵＬＬ 한국어 ｶﾀｶﾅ１'),
    options: {lines: 3},
  },
  // The framing and cell options the SVG shares with the player page.
  {
    name: 'separators',
    what: 'separator frames of different heights, skipped lines and a frame range',
    bytes: SeparatedFrames(),
    options: {separator: '%', countLine: true, skipLines: 1, firstFrame: 2, lastFrame: 4},
  },
  {
    name: 'forced-1252', what: '--encoding windows-1252 reads valid UTF-8 bytes as windows-1252',
    bytes: Utf8('✓ café', 'Käse'), options: {lines: 1, encoding: 'windows-1252'},
  },
  {
    name: 'thousand-lines', what: '--lines 1000 makes frames of 1000 rows',
    bytes: ThousandLineFrames(),
    options: {lines: 1000}, plays: 1,
  },
];

describe('the window shows each frame for its ticks', () => {
  for (const c of kStandIns) it(c.what, () => PlayCase(c));
});

describe('a file of no whole frame', () => {
  it('shows one blank frame of --lines rows, and textreel says the page holds no frame',
     async () => {
       const frameFile = path.join(outDir, 'svg-no-frame.txt');
       const svgPath = path.join(outDir, 'svg-no-frame.svg');
       writeFileSync(frameFile, Utf8('ab', 'cd', 'ef'));
       const run = RunTextreel([...SvgArgs({lines: 25, delay: kTick}), frameFile, svgPath]);
       assert.equal(run.status, 0, run.stderr);
       assert.match(run.stderr, /^textreel: the page holds no frame$/m);
       await AssertSafeSvg(svgPath);
       // Three lines make no frame of 25: one blank frame of 25 rows, shown
       // for good, one column wide, as an SVG of no width would show
       // nothing at all.
       const reel = {width: 1, height: 25, frames: [{ticks: 1, text: Array(25).fill(' ').join('\n')}]};
       const times = [1, kTick / 2, 10 * kTick];
       await WithSvg(svgPath, {}, async (page) => {
         const drawing = await page.evaluate(Inspect, {times, detail: false});
         assert.deepEqual(StructureMismatches(drawing, reel, 'svg-no-frame'), []);
         AssertFramesAt(drawing, reel, times, () => 0);
       });
     });
});

// Five frames of 1, 3, 1, 1 and 2 ticks, each with its number in a row of
// its own, so that no two frames look alike.
const kControlBytes = Bytes(...[1, 3, 1, 1, 2].map(
    (ticks, f) => `${ticks}\n${'.'.repeat(f)}frame ${f + 1}\n${'#'.repeat(f + 1)}\n`));
const kControlOptions = {lines: 3, countLine: true};

describe('--loop, --poster and --still', () => {
  const kLoops = [
    {loop: 'forever', plays: 3, what: '--loop forever starts again after the last frame'},
    {loop: 'once', plays: 1, what: '--loop once holds the last frame after one play'},
    {loop: '3', plays: 3, what: '--loop 3 plays three times, then holds the last frame'},
  ];
  for (const c of kLoops) {
    it(c.what, () => PlayCase({name: `loop-${c.loop}`, bytes: kControlBytes,
                               options: {...kControlOptions, loop: c.loop}, plays: c.plays}));
  }

  it('a long film shows each frame on time: 3411 frames, 16034 ticks of 67 ms', async () => {
    // Frames of 1 to 8 ticks; the last takes what is left of 16034. Over
    // 17:54, a keyframe offset rounded to 0.01 % may stand 50 ms from its
    // frame's start, most of a 67 ms tick.
    const kFrames = 3411, kTicks = 16034;
    const ticks = Array.from({length: kFrames}, (_, f) => 1 + (f * 7) % 8);
    ticks[kFrames - 1] = kTicks - ticks.slice(0, -1).reduce((a, b) => a + b, 0);
    await PlayCase({
      name: 'long-film', bytes: Bytes(...ticks.map((t, f) => `${t}\nframe ${f + 1}\n`)),
      options: {lines: 2, countLine: true, delay: 67, loop: 'once'},
      sampled: (f) => f % 41 === 0 || f >= kFrames - 3,
    });
  });

  it('a loop too long for the offsets\' steps still shows its last frame, on time', async () => {
    // 10,000 frames of 10,000 ticks, 20,000 of one tick and a last frame of
    // two, at 1 ms a tick: keyframe offsets step by a hundred-millionth of
    // the loop, 1.0002 ms, so that some one-tick frames have no step of
    // their own. Worked out here from the ticks: the frames that have one
    // (the first, and each whose start rounds to a step past the last kept
    // and before the next frame's), how many are joined to the frame
    // before them, and that the last frame keeps its own.
    const ticks = [...Array(10000).fill(10000), ...Array(20000).fill(1), 2];
    const bytes = Bytes(...ticks.map((t, f) =>
        `${t}\n${f + 1 === ticks.length ? 'the end' : 'ab'[f % 2]}\n`));
    const total = BigInt(ticks.reduce((a, b) => a + b, 0));
    const step = (time) => (BigInt(time) * 200000000n + total) / (2n * total);
    let joined = 0, keptStep = 0n, start = ticks[0];
    for (let f = 1; f < ticks.length; ++f) {
      const next = start + ticks[f];
      if (step(start) > keptStep && step(start) < step(next)) keptStep = step(start);
      else ++joined;
      start = next;
    }
    assert.ok(joined > 0 && keptStep === step(Number(total) - 2));
    const options = {lines: 2, countLine: true, delay: 1, loop: 'once'};
    mkdirSync(outDir, {recursive: true});
    const frameFile = path.join(outDir, 'svg-long-loop.txt');
    const svgPath = path.join(outDir, 'svg-long-loop.svg');
    writeFileSync(frameFile, bytes);
    const run = RunTextreel([...SvgArgs(options), frameFile, svgPath]);
    assert.equal(run.status, 0, run.stderr);
    assert.match(run.stderr, new RegExp(`textreel: ${joined} frames are too short for the SVG`));
    await AssertSafeSvg(svgPath);
    const reel = SvgReel(bytes, options);
    const last = reel.frames.length - 1;
    // The middle of the last frame's 2 ms, and of a long frame before it.
    const times = [Number(total) - 1, 5000 + 10000 * 9999];
    await WithSvg(svgPath, {}, async (page) => {
      AssertFramesAt(await page.evaluate(Inspect, {times, detail: false}), reel, times,
                     (t) => (t === times[0] ? last : 9999));
    });
  });

  const kReduced = [
    {poster: undefined, shows: 1, what: 'shows frame 1 without --poster'},
    {poster: 3, shows: 3, what: 'shows the --poster frame'},
    {poster: 5, loop: 'once', shows: 5, what: 'shows the --poster frame with --loop once'},
  ];
  for (const c of kReduced) {
    it(`under reduced motion nothing runs and it ${c.what}`, async () => {
      const options = {...kControlOptions, poster: c.poster, loop: c.loop};
      const reel = SvgReel(kControlBytes, options);
      const svgPath = await ConvertSvg(`poster-${c.poster}-${c.loop}`, kControlBytes, options);
      await WithSvg(svgPath, {}, async (page) => {
        // The poster is for reduced motion only: otherwise the animation
        // starts at frame 1.
        AssertFramesAt(await page.evaluate(Inspect, {times: [1], detail: false}), reel, [1],
                       () => 0);
      });
      await WithSvg(svgPath, {reducedMotion: 'reduce'}, async (page) => {
        const drawing = await page.evaluate(Inspect, {times: [null], detail: false});
        assert.equal(drawing.samples[0].running, 0, 'animations running under reduced motion');
        AssertShows(ShownText(drawing, drawing.samples[0], reel), reel, c.shows - 1);
      });
    });
  }

  for (const still of [1, 2, 5]) {
    it(`--still ${still} shows frame ${still} alone, with no animation`, async () => {
      const options = {...kControlOptions, still};
      const reel = SvgReel(kControlBytes, options);
      const svgPath = await ConvertSvg(`still-${still}`, kControlBytes, options);
      await WithSvg(svgPath, {}, async (page) => {
        const drawing = await page.evaluate(Inspect, {times: [null], detail: false});
        assert.deepEqual(
            StructureMismatches(drawing, reel, `svg-still-${still}`, {still: true}), []);
        assert.equal(drawing.animations, 0, 'animations in a still');
        AssertShows(ShownText(drawing, drawing.samples[0], reel), reel, still - 1);
        assert.equal(drawing.samples[0].seen.length, drawing.units,
                     'a still draws what lies outside its window');
      });
    });
  }
});

// The cells of row `row` of `frame` with their columns, up to the width.
function PlacedCells(reel, frame, row) {
  const placed = [];
  let column = 0;
  for (const cell of reel.frames[frame].rows[row] ?? []) {
    if (column + cell.width > reel.width) break;
    placed.push({column, cell});
    column += cell.width;
  }
  return placed;
}

// Each frame's rows as drawn with their detail: read 1 ms into each
// frame, or as it stands in a single frame (which may be still).
async function InspectFrames(page, reel, tick) {
  const times = [];
  let start = 0;
  for (const frame of reel.frames) {
    times.push(start + 1);
    start += frame.ticks * tick;
  }
  const drawing = await page.evaluate(
      Inspect, {times: reel.frames.length > 1 ? times : [null], detail: true});
  const frames = drawing.samples.map((sample) => ShownRows(drawing, sample, reel.height));
  return {drawing, frames};
}

describe('each cell stands at its column', () => {
  // One row each. The long rows make any drift from a glyph advance that
  // is not exactly the cell width add up past the tolerance.
  const kRows = [
    {name: 'ascii', text: 'Hello, world! 0123456789 ~`^_{}|'},
    {name: 'long-ascii', text: '='.repeat(150) + '|' + 'x'.repeat(49) + '|'},
    {name: 'cjk', text: '東京 → 大阪 ひらがな 한국어 ＦＵＬＬ１２３ ｶﾀｶﾅ|'},
    {name: 'emoji', text: '🏃‍♀️💨 👍🏽 🇯🇵🇫🇷 ✔️ 1️⃣ #️⃣ 👨‍👩‍👧‍👦 🏳️‍🌈|'},
    {
      name: 'combining',
      text: 'e\u0301 a\u0308\u0323 o\u0302\u0303 Z\u0324\u0354a\u0308 \u1100\u1161\u11A8|',
    },
    {name: 'box-drawing', text: '┌─┬─┐ │╔═╗║ └─┴─┘ ░▒▓█ ⠋⠙⠹⠸ ▁▂▃▄▅▆▇█|'},
    {name: 'tabs-controls', text: 'a\tb\x01c\x7F\td|'},
    {name: 'long-mixed', text: '漢a👍🏽b\u0301c─'.repeat(25) + '|'},
  ];
  for (const c of kRows) {
    it(`${c.name}: ${JSON.stringify(c.text.slice(0, 40))}`, async () => {
      const bytes = Utf8(c.text);
      const options = {lines: 1};
      const reel = SvgReel(bytes, options);
      const svgPath = await ConvertSvg(`width-${c.name}`, bytes, options);
      await WithSvg(svgPath, {}, async (page) => {
        const {drawing, frames} = await InspectFrames(page, reel, kTick);
        assert.deepEqual(frames[0].problems, []);
        const row = frames[0].rows[0];
        assert.ok(row, 'the row is drawn');
        const composed = ComposeRow(row, drawing.cellWidth, reel.width);
        assert.deepEqual(composed.problems, []);
        const Key = ({column, text}) => `${column}:${text}`;
        assert.deepEqual(
            composed.clusters.map(Key),
            PlacedCells(reel, 0, 0).filter((p) => p.cell.text !== ' ')
                .map((p) => Key({column: p.column, text: p.cell.text})),
            'the non-blank cells and their columns');
        const misplaced = [];
        for (const k of composed.clusters) {
          const start = row.items[k.item].starts[k.offset];
          const due = k.column * drawing.cellWidth;
          if (start === null || Math.abs(start - due) > 0.1) {
            misplaced.push(`${JSON.stringify(k.text)} at column ${k.column}: x ${start}, ` +
                           `expected ${due}`);
          }
        }
        assert.deepEqual(misplaced.slice(0, 8), [], `${misplaced.length} cells off their column`);
      });
    });
  }
});

// The differences between the computed styles of frame `f`'s cells, as
// `drawn` (ShownRows) holds them, and their SGR styles. The theme's colours
// are the fill of the first plain cell's run and the background rect's.
// Inverse swaps the colours shown; each column of a cell with a ground (or
// inverse) needs a rect of that colour painted under it, and no other may
// stand on a rect of another colour than the theme's. A faint cell must
// show dimmer than its colour, by its fill or an opacity. A blank shows
// only its ground.
function StyleMismatches(drawing, drawn, reel, f) {
  const wrong = [...drawn.problems.map((p) => `frame ${f + 1}: ${p}`)];
  const rows = drawn.rows.map(
      (row) => row && {row, ...ComposeRow(row, drawing.cellWidth, reel.width)});
  // The item that paints cell `cell` (placed at `column`) of row r, if any.
  const Painted = (r, column, cell) => {
    const shown = rows[r]?.cells[column];
    const painted = shown && !shown.covered && shown.text === cell.text;
    return painted ? rows[r].row.items[shown.item] : null;
  };
  let themeFg = null;
  for (let r = 0; r < reel.height && themeFg === null; ++r) {
    for (const {column, cell} of PlacedCells(reel, f, r)) {
      const s = cell.style;
      if (cell.text === ' ' || s.fg !== null || s.bg !== null || s.inverse || s.faint) continue;
      themeFg = Painted(r, column, cell)?.fill ?? null;
      break;
    }
  }
  const themeBg = drawing.ground;
  for (let r = 0; r < reel.height; ++r) {
    for (const {column, cell} of PlacedCells(reel, f, r)) {
      const s = cell.style;
      let fg = s.fg === null ? themeFg : CssColour(s.fg);
      let bg = s.bg === null ? themeBg : CssColour(s.bg);
      if (s.inverse) [fg, bg] = [bg, fg];
      const problems = [];
      if (cell.text !== ' ') {
        const t = Painted(r, column, cell);
        if (!t) {
          problems.push('not drawn at its column');
        } else {
          if (s.faint ? t.fill === fg && t.opacity >= 1 : t.fill !== fg) {
            problems.push(`fill ${t.fill} (opacity ${t.opacity}), ` +
                          `expected ${fg}${s.faint ? ' dimmed' : ''}`);
          }
          for (const flag of t.shape ? [] : ['bold', 'italic', 'underline', 'strike']) {
            if (t[flag] !== s[flag]) problems.push(`${flag} ${t[flag]}, expected ${s[flag]}`);
          }
        }
      }
      for (let c = column; c < column + cell.width; ++c) {
        const ground = rows[r]?.grounds[c] ?? themeBg;
        if (ground !== bg) {
          problems.push(`ground ${ground} at column ${c + 1}` +
                        `${rows[r]?.grounds[c] ? '' : ' (no rect)'}, expected ${bg}`);
        }
      }
      if (problems.length > 0) {
        wrong.push(`frame ${f + 1} row ${r + 1} column ${column + 1} ` +
                   `${JSON.stringify(cell.text)}: ${problems.join('; ')}`);
      }
    }
  }
  return wrong;
}

const kSixteen = [...'01234567'].map((d) => `${E(`3${d}`)}F${E(`4${d}`)}B`).join('') + E(0) +
                 [...'01234567'].map((d) => `${E(`9${d}`)}F${E(`10${d}`)}B`).join('');

describe('each cell shows its SGR colours and attributes', () => {
  // Every row ends in a plain "p", the theme's colour.
  const kStyles = [
    {
      name: 'sixteen-colours', what: 'the 16 colours as foreground and ground',
      bytes: Bytes(kSixteen, E(0), 'p\n'), options: {lines: 1},
    },
    {
      name: '256-colours', what: '256 colours: palette, cube and greys, with ; and :',
      bytes: Bytes([0, 7, 8, 15, 16, 21, 46, 67, 124, 196, 231, 232, 244, 255]
                       .map((n) => `${E(`38;5;${n}`)}F${E(`48;5;${255 - n}`)}B`).join(''),
                   E(0), ' ', E('38:5:160'), 'c', E('48:5:33'), 'd', E(0), 'p\n'),
      options: {lines: 1},
    },
    {
      name: 'truecolour', what: 'direct colours with ; and : and mixed into one sequence',
      bytes: Bytes(E('38;2;10;20;30'), 'a', E('48;2;200;100;50'), 'b', E(0), ' ',
                   E('38:2::1:2:3'), 'c', E('48:2::250:251:252'), 'd', E(0), ' ',
                   E('1;38;2;9;99;199;48;5;100;4'), 'e', E(0), 'p\n'),
      options: {lines: 1},
    },
    {
      name: 'attributes',
      what: 'bold, faint, italic, underline, inverse and strike, and their ends',
      bytes: Bytes(E(1), 'B', E(22), 'b', E(2), 'F', E(22), 'f', E(3), 'I', E(23), 'i',
                   E(4), 'U', E(24), 'u', E(9), 'S', E(29), 's ',
                   E(7), 'R', E(27), 'r', E('7;31'), 'R', E('42'), 'R', E('39'), 'R', E(0),
                   E('7'), '  ', E(0), 'p\n'),
      options: {lines: 1},
    },
    {
      name: 'grounds', what: 'grounds under blanks, wide cells and runs',
      bytes: Bytes(E(41), '   ', E(0), ' ', E('30;43'), '漢字', E(0), ' ', E(44), '👍🏽', E(0),
                   ' ', E('48;5;22'), 'ab cd', E(0), ' p\n'),
      options: {lines: 1},
    },
    {
      name: 'carry-and-reset', what: 'SGR state carries to the next row and resets at each frame',
      bytes: Bytes('p', E('31;4'), 'red\n', 'still\n', E(0), 'plain\n', 'p new frame\n',
                   E(44), 'blue\n', 'ground\n'),
      options: {lines: 3},
    },
    {
      name: 'sprite', what: 'an ANSI-coloured sprite of 256-colour grounds',
      bytes: Utf8(...[true, false].flatMap((legs) => Sprite(legs).map((row) => `p${row}`))),
      options: {lines: 6},
    },
    {
      name: 'figure-over-picture',
      what: 'figures on grounds drawn over the frame before, the picture drawn anew',
      bytes: Utf8(...FigureOverPicture(20).toString('utf8').split('\n').slice(0, -1)
                      .map((row) => `p${row}`)),
      options: {lines: 6},
    },
  ];
  for (const c of kStyles) {
    it(c.what, async () => {
      const reel = SvgReel(c.bytes, c.options);
      const svgPath = await ConvertSvg(`style-${c.name}`, c.bytes, c.options);
      await WithSvg(svgPath, {}, async (page) => {
        const {drawing, frames} = await InspectFrames(page, reel, kTick);
        assert.ok(drawing.ground, 'a background rect');
        const wrong = frames.flatMap((drawn, f) => StyleMismatches(drawing, drawn, reel, f));
        assert.deepEqual(wrong.slice(0, 12), [], `${wrong.length} cells wrong`);
      });
    });
  }
});

describe('markup in frames and title shows as text', () => {
  const kEscapes = [
    {
      name: 'markup', what: 'markup, entities, CDATA ends and quotes in frames and title',
      bytes: Bytes('<b>&amp; &lt; &#x41; </svg> <!-- x -->\n',
                   ']]> <![CDATA[ y ]]> "double" \'single\'\n',
                   '</style><script>alert(1)</script><style>\n',
                   '@import url(http://127.0.0.1/x.css); <use href="http://127.0.0.1/"/>\n',
                   '<?xml-stylesheet href="x.css"?> <foreignObject> &nbsp; \\\n'),
      options: {lines: 1, title: '<b>& ]]> "double" \'single\' &amp; </title> <!-- ✓'},
    },
    {
      name: 'controls', what: 'control bytes as Control Pictures, C1 controls as U+FFFD',
      bytes: Bytes('<\x01\x02\x07\x08\x0B\x0C\x0E\x1F\x7F>\n', '<\xC2\x80\xC2\x85\xC2\x9F>\n'),
      options: {lines: 1},
    },
    {
      // XML has no U+FFFE or U+FFFF, not even as a reference: the SVG shows
      // U+FFFD for them, as for any character it cannot hold.
      name: 'nonchars', what: 'U+FFFE and U+FFFF, which XML cannot hold, as U+FFFD',
      bytes: Bytes('<\xEF\xBF\xBE|\xEF\xBF\xBF>\n'), options: {lines: 1},
      adjust: (text) => text.replace(/[\uFFFE\uFFFF]/g, '\uFFFD'),
    },
    {
      name: 'windows-1252', what: 'a windows-1252 file with its 0x80-0x9F letters and markup',
      bytes: Bytes('<\x80\x93&\x94\x85\x9F\xFF>\n', '"\x81\x8D\x8F\x90\x9D\'&lt;\n'),
      options: {lines: 1},
    },
    {
      name: 'invalid-utf8', what: 'invalid UTF-8 with --encoding utf-8 as U+FFFD',
      bytes: Bytes('a\x80b \xC3d \xED\xA0\x80 \xF4\x90\x80\x80 <&\n', '\xF0\x9F\x98 &\n'),
      options: {lines: 1, encoding: 'utf-8'},
    },
  ];
  for (const c of kEscapes) it(c.what, () => PlayCase({...c, plays: 1}));
});

describe('the file on its own', () => {
  it('plays inside an <img>: two screenshots at different times differ', async () => {
    // Eight frames of 250 ms, each with its own text: pictures taken 300 ms
    // apart cannot all fall on one frame.
    const bytes =
        Utf8(...Array.from({length: 8}, (_, f) => `${'█'.repeat(f + 1)} frame ${f + 1}`));
    const svgPath = await ConvertSvg('img', bytes, {lines: 1, delay: 250});
    const htmlPath = path.join(outDir, 'svg-img.html');
    writeFileSync(htmlPath, '<!doctype html><meta charset="utf-8"><title>img</title>' +
                            '<body style="margin:0;background:#fff">' +
                            '<img src="svg-img.svg" alt="reel"></body>');
    const context = await browser.newContext();
    try {
      const page = await context.newPage();
      await page.goto(pathToFileURL(htmlPath).href);
      const img = page.locator('img');
      await page.waitForFunction(() => document.querySelector('img').complete);
      assert.ok(await img.evaluate((e) => e.naturalWidth > 0), 'the SVG loads as an image');
      const shots = [await img.screenshot()];
      while (shots.length < 5 && shots.every((shot) => shot.equals(shots[0]))) {
        await new Promise((resolve) => setTimeout(resolve, 300));
        shots.push(await img.screenshot());
      }
      assert.ok(shots.some((shot) => !shot.equals(shots[0])),
                `${shots.length} screenshots 300 ms apart all alike`);
      writeFileSync(path.join(outDir, 'svg-img.png'), shots.at(-1));
    } finally {
      await context.close();
    }
  });

  it('the checks of every SVG here catch what they are for', async () => {
    // A hand-written SVG of each kind that must be refused: the checks
    // that every conversion in this suite passes would otherwise prove
    // nothing.
    const Svg = (inner) =>
      '<svg xmlns="http://www.w3.org/2000/svg" xmlns:xlink="http://www.w3.org/1999/xlink">' +
      `<defs><g id="a"/></defs>${inner}</svg>`;
    const kUnsafe = [
      Svg('<text>a & b</text>'),
      Svg('<text>a</tex>'),
      Svg('<script>1</script>'),
      Svg('<g onclick="1"/>'),
      Svg('<foreignObject/>'),
      Svg('<animate attributeName="x"/>'),
      Svg('<set attributeName="x"/>'),
      Svg('<animateTransform attributeName="transform"/>'),
      Svg('<use href="x.svg#a"/>'),
      Svg('<use xlink:href="#b"/>'),
      Svg('<image href="data:image/png;base64,AA=="/>'),
      Svg('<style>@import "x.css";</style>'),
      Svg('<style>@font-face{font-family:x;src:local(x)}</style>'),
      Svg('<style>g{fill:url(http://127.0.0.1/x)}</style>'),
      Svg('<rect fill="url(x.svg#a)"/>'),
      Svg('<g id="a"/>'),
      Svg('<html:p xmlns:html="http://www.w3.org/1999/xhtml"/>'),
      '<?xml-stylesheet href="x.css"?>' + Svg(''),
    ];
    for (const text of kUnsafe) {
      assert.notDeepEqual(await parserPage.evaluate(UnsafeParts, text), [], text);
    }
    const safe = Svg('<use href="#a"/><use xlink:href="#a"/><rect fill="url(#a)"/>');
    assert.deepEqual(await parserPage.evaluate(UnsafeParts, safe), []);
    assert.match('a\u0001b', kNotXmlChar);
    assert.match('&#1; &#x1F;', kNotXmlReference);
    assert.doesNotMatch('&#9; &#10; &#x20; &#xA; &#13;', kNotXmlReference);
  });
});

ItRefuses(describe, it, 'options textreel refuses for the SVG', SvgArgs({lines: 1}), '.svg', [
  {args: ['--lines', '1001'], what: 'more than 1000 lines a frame'},
  {args: ['--encoding', 'latin-1'], what: 'an encoding other than auto, utf-8, windows-1252'},
  {args: ['--loop', 'sometimes'], what: 'a loop that is neither forever, once nor a number'},
  {args: ['--poster', '0'], what: 'a poster frame before frame 1'},
  {args: ['--still', '0'], what: 'a still frame before frame 1'},
]);
