// The cells the player page draws, read from its DOM: each cell's place
// and computed style, checked against the SGR styles of a reel in the
// shape text_model.mjs works out (a frame file's, or a recording's from
// its JSON).

import { CellPlaces, CssColour, IsPlainBlank } from './text_model.mjs';

// What the page knows about the cells at the given UTF-16 ranges of the
// screen's text: where each stands, and the computed style of the element
// holding its text, with the ground the first non-transparent background up
// the tree; and the theme's colours (the screen's own). A cell's place is
// its text's (Range.getBoundingClientRect), or, when the text sits alone in
// an element, that element's box: a glyph narrower than its columns (a
// fallback font's) may stand centred in it.
export function InspectCells(ranges) {
  const screen = document.querySelector('text-reel').shadowRoot.getElementById('screen');
  const nodes = [];
  const walker = document.createTreeWalker(screen, NodeFilter.SHOW_TEXT);
  let offset = 0;
  for (let node = walker.nextNode(); node; node = walker.nextNode()) {
    nodes.push({node, start: offset});
    offset += node.length;
  }
  let cursor = 0;
  // The text node and offset of screen position `at`; an end position
  // stays in the node that holds the character before it.
  const Find = (at, isEnd) => {
    while (cursor > 0 && nodes[cursor].start >= at) --cursor;
    for (let i = cursor; i < nodes.length; ++i) {
      const {node, start} = nodes[i];
      const within = isEnd ? at > start && at <= start + node.length :
                             at >= start && at < start + node.length;
      if (within) {
        cursor = i;
        return [node, at - start];
      }
    }
    throw new Error(`no text at ${at} of ${offset}`);
  };
  const Ground = (element) => {
    for (let e = element; e; e = e.parentElement) {
      const ground = getComputedStyle(e).backgroundColor;
      if (ground !== 'rgba(0, 0, 0, 0)' && ground !== 'transparent') return ground;
    }
    return 'none';
  };
  const cells = ranges.map(([start, end]) => {
    const [startNode, startOffset] = Find(start, false);
    const [endNode, endOffset] = Find(end, true);
    const range = document.createRange();
    range.setStart(startNode, startOffset);
    range.setEnd(endNode, endOffset);
    const element = startNode.parentElement;
    const alone = startNode === endNode && startOffset === 0 && endOffset === startNode.length &&
                  element !== screen && element.textContent === startNode.data;
    const rect = (alone ? element : range).getBoundingClientRect();
    const style = getComputedStyle(element);
    const lines = new Set();
    let opacity = 1;
    for (let e = element; e && e !== screen.parentElement; e = e.parentElement) {
      const s = getComputedStyle(e);
      for (const line of s.textDecorationLine.split(' ')) lines.add(line);
      opacity *= Number(s.opacity);
    }
    return {
      left: rect.left, right: rect.right, color: style.color, ground: Ground(element),
      bold: Number(style.fontWeight) >= 600, italic: style.fontStyle !== 'normal',
      underline: lines.has('underline'), strike: lines.has('line-through'), opacity,
    };
  });
  return {theme: {color: getComputedStyle(screen).color, ground: Ground(screen)}, cells};
}

// The differences between the computed styles of frame `frame`'s cells and
// their SGR styles. Inverse swaps the colours shown, the theme's standing
// in for a default one; a faint cell must show dimmer than its colour, by
// its colour or its opacity.
export async function StyleMismatches(page, reel, frame) {
  const places = CellPlaces(reel, frame);
  const {theme, cells} = await page.evaluate(InspectCells, places.map((p) => [p.start, p.end]));
  const mismatches = [];
  places.forEach(({row, column, cell}, i) => {
    const shown = cells[i], s = cell.style;
    let fg = s.fg === null ? theme.color : CssColour(s.fg);
    let bg = s.bg === null ? theme.ground : CssColour(s.bg);
    if (s.inverse) [fg, bg] = [bg, fg];
    const wrong = [];
    // A plain blank's colour and weight show nothing, so the page may draw
    // it as padding.
    const plain = IsPlainBlank(cell);
    if (plain) {
      // Only its ground and lines show.
    } else if (s.faint ? shown.color === fg && shown.opacity >= 1 : shown.color !== fg) {
      wrong.push(`colour ${shown.color} (opacity ${shown.opacity}), ` +
                 `expected ${fg}${s.faint ? ' dimmed' : ''}`);
    }
    if (shown.ground !== bg) wrong.push(`ground ${shown.ground}, expected ${bg}`);
    const flags = plain ? ['underline', 'strike'] : ['bold', 'italic', 'underline', 'strike'];
    for (const flag of flags) {
      if (shown[flag] !== s[flag]) wrong.push(`${flag} ${shown[flag]}, expected ${s[flag]}`);
    }
    if (wrong.length > 0) {
      mismatches.push(`frame ${frame + 1} row ${row + 1} column ${column + 1} ` +
                      `${JSON.stringify(cell.text)}: ${wrong.join('; ')}`);
    }
  });
  return mismatches;
}
