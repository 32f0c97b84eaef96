// What the player page must show, worked out from the frame file alone: the
// file's encoding, each line's characters, the cells they make (grapheme
// clusters with their widths and the SGR style in force), the frame width
// and every frame's screen text. It shares only the framing with the classic
// page's model (support.mjs) and nothing with the converter: clusters come
// from Intl.Segmenter and widths from get-east-asian-width, so a fault in
// the converter's Unicode handling cannot hide in its own expectation.

import { eastAsianWidthType } from 'get-east-asian-width';
import { Framing, SplitLines, Windows1252 } from './support.mjs';

// A row keeps the cells that fit in this many columns, a frame this many
// rows.
export const kMaxColumns = 1000;
export const kMaxRows = 1000;

// xterm's 16 colours, 0xRRGGBB: the normal eight, then the bright eight.
export const kPalette = [
  0x000000, 0xcd0000, 0x00cd00, 0xcdcd00, 0x0000ee, 0xcd00cd, 0x00cdcd, 0xe5e5e5,
  0x7f7f7f, 0xff0000, 0x00ff00, 0xffff00, 0x5c5cff, 0xff00ff, 0x00ffff, 0xffffff,
];

// Colour n of the 256: the palette, a 6x6x6 cube, then 24 greys.
export function Colour256(n) {
  if (n < 16) return kPalette[n];
  if (n < 232) {
    const kLevels = [0, 95, 135, 175, 215, 255];
    const i = n - 16;
    return (kLevels[Math.floor(i / 36)] << 16) | (kLevels[Math.floor(i / 6) % 6] << 8) |
           kLevels[i % 6];
  }
  const grey = 8 + 10 * (n - 232);
  return (grey << 16) | (grey << 8) | grey;
}

// A colour as getComputedStyle spells it.
export function CssColour(rgb) {
  return `rgb(${rgb >> 16}, ${(rgb >> 8) & 0xff}, ${rgb & 0xff})`;
}

// The encoding the page decodes the file with: `choice` as given, or for
// "auto" UTF-8 when the file's valid UTF-8 characters of more than one
// byte outnumber its invalid sequences (or it has none), else
// windows-1252. TextDecoder turns each invalid sequence into one U+FFFD;
// the bytes EF BF BD are a U+FFFD of the file's own, never part of
// another sequence, and are told apart by counting them.
export function FileEncoding(bytes, choice = 'auto') {
  if (choice !== 'auto') return choice;
  const data = Uint8Array.from(bytes);
  const text = new TextDecoder('utf-8', {ignoreBOM: true}).decode(data);
  let replacements = 0, beyondAscii = 0, own = 0;
  for (const character of text) {
    if (character === '\uFFFD') ++replacements;
    if (character.codePointAt(0) >= 0x80) ++beyondAscii;
  }
  for (let i = 0; i + 2 < data.length; ++i) {
    if (data[i] === 0xEF && data[i + 1] === 0xBF && data[i + 2] === 0xBD) ++own;
  }
  const invalid = replacements - own;
  return invalid === 0 || beyondAscii - invalid > invalid ? 'utf-8' : 'windows-1252';
}

// A line's bytes as text. Invalid UTF-8 becomes U+FFFD by TextDecoder's
// maximal-subpart rule; windows-1252 is Chromium's table, whose five
// undefined bytes come out as C1 controls and so as U+FFFD in the cells.
export function DecodeLine(bytes, encoding) {
  if (encoding === 'utf-8') {
    return new TextDecoder('utf-8', {ignoreBOM: true}).decode(Uint8Array.from(bytes));
  }
  return Windows1252(bytes);
}

/**
 * The SGR state: colours as 0xRRGGBB or null for the theme's own, and the
 * six attributes.
 * @typedef {{fg: ?number, bg: ?number, bold: boolean, faint: boolean,
 *            italic: boolean, underline: boolean, inverse: boolean,
 *            strike: boolean}} Style
 */
export function PlainStyle() {
  return {fg: null, bg: null, bold: false, faint: false, italic: false, underline: false,
          inverse: false, strike: false};
}

// The colour of an extended colour's parameters after the 38 or 48: 5 and
// an index, or 2 and red, green, blue (in the colon form optionally after
// an empty colour space). Undefined when the parameters name none.
function ExtendedColour(values, colonForm) {
  if (values[0] === 5 && values.length >= 2) return Colour256(values[1]);
  if (values[0] === 2) {
    const rgb = colonForm && values.length >= 5 ? values.slice(2, 5) : values.slice(1, 4);
    if (rgb.length === 3) return (rgb[0] << 16) | (rgb[1] << 8) | rgb[2];
  }
  return undefined;
}

// Applies the parameters of one SGR sequence (the text between "ESC [" and
// "m") to `style`.
export function ApplySgr(style, parameters) {
  const list = parameters.split(';').map((p) => p.split(':'));
  const Number0 = (text) => (text === undefined || text === '' ? 0 : Number(text));
  for (let i = 0; i < list.length; ++i) {
    const [head, ...sub] = list[i];
    const code = Number0(head);
    if (code === 38 || code === 48) {
      let colour;
      if (sub.length > 0) {
        colour = ExtendedColour(sub.map(Number0), true);
      } else {
        const kind = Number0(list[i + 1]?.[0]);
        const count = kind === 5 ? 1 : kind === 2 ? 3 : 0;
        colour = ExtendedColour(
            [kind, ...list.slice(i + 2, i + 2 + count).map((p) => Number0(p[0]))], false);
        i += 1 + count;
      }
      if (colour !== undefined) style[code === 38 ? 'fg' : 'bg'] = colour;
      continue;
    }
    if (code === 0) Object.assign(style, PlainStyle());
    else if (code === 1) style.bold = true;
    else if (code === 2) style.faint = true;
    else if (code === 3) style.italic = true;
    else if (code === 4 || code === 21) style.underline = true;
    else if (code === 7) style.inverse = true;
    else if (code === 9) style.strike = true;
    else if (code === 22) style.bold = style.faint = false;
    else if (code === 23) style.italic = false;
    else if (code === 24) style.underline = false;
    else if (code === 27) style.inverse = false;
    else if (code === 29) style.strike = false;
    else if (code >= 30 && code <= 37) style.fg = kPalette[code - 30];
    else if (code === 39) style.fg = null;
    else if (code >= 40 && code <= 47) style.bg = kPalette[code - 40];
    else if (code === 49) style.bg = null;
    else if (code >= 90 && code <= 97) style.fg = kPalette[code - 90 + 8];
    else if (code >= 100 && code <= 107) style.bg = kPalette[code - 100 + 8];
  }
}

const InRange = (c, low, high) => c !== undefined && c >= low && c <= high;

// The length in code points of the escape sequence at `chars[i]` (an ESC),
// applying it to `style` when it is an SGR sequence; 0 when no whole
// sequence starts there. CSI sequences end at their final byte, OSC
// sequences at BEL or ESC \, other sequences at the byte after their
// intermediates.
function EscapeLength(chars, i, style) {
  const next = chars[i + 1];
  if (next === '[') {
    let j = i + 2;
    while (InRange(chars[j], '\x30', '\x3F')) ++j;
    const parameters = chars.slice(i + 2, j).join('');
    const intermediates = j;
    while (InRange(chars[j], '\x20', '\x2F')) ++j;
    if (!InRange(chars[j], '\x40', '\x7E')) return 0;
    if (chars[j] === 'm' && j === intermediates && /^[0-9;:]*$/.test(parameters)) {
      ApplySgr(style, parameters);
    }
    return j + 1 - i;
  }
  if (next === ']') {
    for (let j = i + 2; j < chars.length; ++j) {
      if (chars[j] === '\x07') return j + 1 - i;
      if (chars[j] === '\x1B' && chars[j + 1] === '\\') return j + 2 - i;
    }
    return 0;
  }
  let j = i + 1;
  while (InRange(chars[j], '\x20', '\x2F')) ++j;
  return InRange(chars[j], '\x30', '\x7E') ? j + 1 - i : 0;
}

const kGraphemes = new Intl.Segmenter('en', {granularity: 'grapheme'});

// A cluster is two columns wide when it holds an East Asian Wide or
// Fullwidth character or shows as an emoji: an Emoji_Presentation
// character (a flag's regional indicators among them) or an emoji followed
// by VS16.
export function ClusterWidth(cluster) {
  const chars = [...cluster];
  const wide = chars.some((c) => {
    const type = eastAsianWidthType(c.codePointAt(0));
    return type === 'wide' || type === 'fullwidth' || /\p{Emoji_Presentation}/u.test(c);
  });
  const vs16 = chars.some((c, k) => c === '\uFE0F' && k > 0 && /\p{Emoji}/u.test(chars[0]));
  return wide || vs16 ? 2 : 1;
}

/** @typedef {{text: string, width: number, style: Style}} Cell */

// The cells of one row's text: escape sequences taken out (SGR ones
// changing `style`, which goes on to the next row), the rest cut into
// grapheme clusters, each with the style in force at its first character.
// A tab becomes blanks up to the next multiple of 8 columns, a C0 control
// its Control Picture (U+2400 + byte, DEL U+2421), a C1 control U+FFFD.
// Cells past kMaxColumns are left out.
export function RowCells(text, style) {
  const chars = [...text];
  let kept = '';
  const styles = [];  // the style of each UTF-16 unit of `kept`
  for (let i = 0; i < chars.length;) {
    if (chars[i] === '\x1B') {
      const length = EscapeLength(chars, i, style);
      if (length > 0) {
        i += length;
        continue;
      }
    }
    kept += chars[i];
    for (let unit = 0; unit < chars[i].length; ++unit) styles.push({...style});
    ++i;
  }
  const cells = [];
  let column = 0;
  const Add = (cellText, width, cellStyle) => {
    if (column + width > kMaxColumns) return false;
    cells.push({text: cellText, width, style: cellStyle});
    column += width;
    return true;
  };
  for (const {segment, index} of kGraphemes.segment(kept)) {
    const cellStyle = styles[index];
    const code = segment.codePointAt(0);
    let fits;
    if (segment === '\t') {
      fits = true;
      for (let blanks = 8 - column % 8; blanks > 0 && fits; --blanks) {
        fits = Add(' ', 1, cellStyle);
      }
    } else if (segment.length === 1 && code < 0x20) {
      fits = Add(String.fromCodePoint(0x2400 + code), 1, cellStyle);
    } else if (segment === '\x7F') {
      fits = Add('\u2421', 1, cellStyle);
    } else if (segment.length === 1 && code >= 0x80 && code <= 0x9F) {
      fits = Add('\uFFFD', 1, cellStyle);
    } else {
      fits = Add(segment, ClusterWidth(segment), cellStyle);
    }
    if (!fits) break;
  }
  return cells;
}

// A blank that shows nothing but the page's ground: U+0020 on the default
// background, neither inverse, underlined nor struck through.
export function IsPlainBlank(cell) {
  const s = cell.style;
  return cell.text === ' ' && s.bg === null && !s.inverse && !s.underline && !s.strike;
}

// The columns a row needs: up to the end of its last cell that is not a
// plain blank.
export function RowExtent(cells) {
  let column = 0, extent = 0;
  for (const cell of cells) {
    column += cell.width;
    if (!IsPlainBlank(cell)) extent = column;
  }
  return extent;
}

// A row as the screen's text shows it, `width` columns: its cells while
// they fit, then blanks.
export function RowText(cells, width) {
  let text = '', column = 0;
  for (const cell of cells) {
    if (column + cell.width > width) break;
    text += cell.text;
    column += cell.width;
  }
  return text + ' '.repeat(width - column);
}

/**
 * The reel the page must play. `options` are Framing's (`lines` for its
 * linesPerFrame) and `encoding`. Each frame has its cells row by row and
 * `text`, the screen's textContent: `height` rows of `width` columns
 * joined by "\n". SGR state starts plain in every frame.
 * @returns {{encoding: string, width: number, height: number,
 *            frames: {rows: Cell[][], ticks: number, text: string}[]}}
 */
export function PlayerReel(bytes, {lines = 25, separator, countLine = false, skipLines = 0,
                                   firstFrame = 1, lastFrame = Infinity,
                                   encoding = 'auto'} = {}) {
  const used = FileEncoding(bytes, encoding);
  const {frames: framed} = Framing(SplitLines(bytes, {maxLineBytes: Infinity}), {
    linesPerFrame: lines, separator, countLine, skipLines, firstFrame, lastFrame,
  });
  const frames = framed.map((frame) => {
    const style = PlainStyle();
    return {
      rows: frame.rows.slice(0, kMaxRows).map((line) => RowCells(DecodeLine(line, used), style)),
      ticks: frame.ticks,
    };
  });
  const width = Math.max(0, ...frames.flatMap((frame) => frame.rows.map(RowExtent)));
  const height = separator !== undefined ?
      Math.max(1, ...frames.map((frame) => frame.rows.length)) :
      Math.min(kMaxRows, lines - (countLine ? 1 : 0));
  for (const frame of frames) {
    frame.text = Array.from({length: height}, (_, r) => RowText(frame.rows[r] ?? [], width))
                     .join('\n');
  }
  return {encoding: used, width, height, frames};
}

// Where each cell of a frame stands: its row, column and the UTF-16 range
// of its text within the frame's screen text, for the cells that the
// screen shows (padding excluded).
export function CellPlaces(reel, frame) {
  const places = [];
  let rowStart = 0;
  for (let r = 0; r < reel.height; ++r) {
    const cells = reel.frames[frame].rows[r] ?? [];
    let column = 0, offset = rowStart;
    for (const cell of cells) {
      if (column + cell.width > reel.width) break;
      places.push({row: r, column, start: offset, end: offset + cell.text.length, cell});
      column += cell.width;
      offset += cell.text.length;
    }
    rowStart += RowText(cells, reel.width).length + 1;
  }
  return places;
}
