// The screen: a frame's rows as lines of text and boxes in `#screen`, each
// row made once and kept, and the font size that fits the frame to its room.
// Which frame to show, and when, is left to the caller.

// A row's height per pixel of font size, so that box drawing meets.
const LINE_HEIGHT = 1.17;
// The most text, in UTF-16 units (twice over for styled rows), of the lines
// kept.
const CACHE_CHARS = 1 << 21;
// The line a frame shows past its own rows: the empty row, padded.
const BLANK_ROW = -2;
// The line the cursor is drawn on, which no row keeps.
const CURSOR_ROW = -3;

/**
 * A screen's two commands: show a frame (from 0), and fit the frame to a
 * room's width and height in CSS pixels.
 * @typedef {{show: (frame: number) => void,
 *   fit: (mode: string, room: number, roomHeight: number, base: number,
 *     size: number) => void}} Screen
 */

/**
 * The screen `element`, a span a row joined by newlines; each style's rule
 * goes into `sheet`.
 * @param {HTMLElement} element
 * @param {Reel} reel
 * @param {CSSStyleSheet} sheet
 * @returns {Screen}
 */
function createScreen(element, reel, sheet) {
  const {width, height, styles, rows, frameRows, frameStarts} = reel;
  const classes = [];  // Each style's class, '' for none.
  const shown = new Int32Array(height).fill(-1);  // Each line's row.
  const lines = Array.from({length: height}, () => document.createElement('span'));
  element.replaceChildren(...lines.flatMap((line, y) => y ? ['\n', line] : line));
  // Each row's line, made once: a span, or its text when it needs none.
  /** @type {Map<number, HTMLSpanElement|string>} */
  const cache = new Map();
  let cached = 0;  // Their text's length.
  const canvas = document.createElement('canvas').getContext('2d');
  canvas.font = `100px ${getComputedStyle(element).fontFamily}`;
  const zero = canvas.measureText('0').width;
  const fits = new Uint8Array(0x2c00);  // inText's: 0 unknown, 1 yes, 2 no.
  const hex = (colour) => colour < 0 ? '' : '#' + colour.toString(16).padStart(6, '0');
  // The reel's own colours, where it names them, in place of the theme's.
  reel.colors?.forEach((colour, i) =>
    colour >= 0 && element.style.setProperty(['--fg', '--bg'][i], hex(colour)));
  // The colours a style's text and ground show in: [text, ground].
  const shownColours = (index) => {
    const [foreground, background, flags] = styles[index] ?? [-1, -1, 0];
    const pair = [hex(foreground), hex(background)];
    return flags & StyleFlag.INVERSE ? [pair[1] || 'var(--bg)', pair[0] || 'var(--fg)'] : pair;
  };

  // Whether a one-column cell of code unit `code` in a run of style flags
  // `flags` may be text: ASCII, or, neither bold nor italic, a character that
  // neither joins nor runs right to left and is as wide as the digit zero.
  const inText = (code, flags) => {
    if (code < 0xa0 || flags & (StyleFlag.BOLD | StyleFlag.ITALIC) ||
        code >= 0x590 && code < 0x1d00 || code > 0x2bff) {
      return code < 0x7f;
    }
    fits[code] ||= canvas.measureText(String.fromCharCode(code)).width === zero ? 1 : 2;
    return fits[code] < 2;
  };

  // The class of style `index`, a rule of the style sheet from its first use;
  // a run on a ground is a box a row high (.g).
  const styleClass = (index) => {
    if (classes[index] === undefined) {
      const flags = styles[index]?.[2];
      let [colour, ground] = shownColours(index);
      if (flags & StyleFlag.FAINT) {
        colour = `color-mix(in srgb,${colour || 'var(--fg)'} 60%,transparent)`;
      }
      const decoration = (flags & StyleFlag.UNDERLINE ? ' underline' : '') +
          (flags & StyleFlag.STRIKE ? ' line-through' : '');
      const css = (colour && `color:${colour};`) + (ground && `background:${ground};`) +
          (flags & StyleFlag.BOLD ? 'font-weight:bold;' : '') +
          (flags & StyleFlag.ITALIC ? 'font-style:italic;' : '') +
          (decoration && `text-decoration:${decoration};`);
      classes[index] = css && `s s${index}${ground ? ' g' : ''}`;
      if (css) sheet.insertRule(`.s${index}{${css}}`, sheet.cssRules.length);
    }
    return classes[index];
  };

  /**
   * A row's line of elements and text (never markup): cells as text or boxes
   * of their columns, styled runs as spans, padded; text alone if it can be.
   * The cell at column `cursor` (none if undefined) is a box drawn as the
   * cursor of shape `kind` (1 block, 2 underline, 3 bar).
   * @param {[string, string, number[]]} row text, shape and runs (README.md)
   * @returns {HTMLSpanElement|string}
   */
  const makeLine = ([text, shape, runs], cursor, kind) => {
    // A cell's box in `parent`, of class `name` (c or w), holding `text`;
    // the cursor, in style `index`, where `here`. A block is the cell
    // inverted; an underline or a bar takes its text's colour.
    const addBox = (parent, name, content, here, index) => {
      const box = parent.appendChild(document.createElement('span'));
      box.className = name;
      box.textContent = content;
      if (!here) return;
      box.classList.add('k', 'xbur'[kind]);
      if (kind === 1) {
        [box.style.background, box.style.color] =
            shownColours(index).map((colour, i) => colour || ['var(--fg)', 'var(--bg)'][i]);
      }
    };
    const line = document.createElement('span');
    let at = 0;  // In UTF-16 units.
    let cell = 0;
    let columns = 0;
    // A row without runs is one run of style 0.
    if (!runs.length) runs = [0, Infinity];
    for (let r = 0; r < runs.length && at < text.length; r += 2) {
      const end = cell + runs[r + 1];
      const name = styleClass(runs[r]);
      const flags = styles[runs[r]]?.[2];
      let parent = line;
      if (name) (parent = line.appendChild(document.createElement('span'))).className = name;
      let from = at;  // Where the text not yet written starts.
      for (; cell < end && at < text.length; ++cell) {
        const code = shape ? shape.charCodeAt(cell) - 48 : 0;
        const start = at;
        for (let points = (code >> 1) + 1; points > 0 && at < text.length; --points) {
          at += text.codePointAt(at) > 0xffff ? 2 : 1;
        }
        const left = columns;
        columns += (code & 1) + 1;
        const here = cursor >= left && cursor < columns;
        if (here || code || at - start > 1 || !inText(text.charCodeAt(start), flags)) {
          if (start > from) parent.append(text.slice(from, start));
          addBox(parent, 'cw'[code & 1], text.slice(start, at), here, runs[r]);
          from = at;
        }
      }
      if (at > from) parent.append(text.slice(from, at));
    }
    if (cursor >= columns) {
      // On the padding: a blank of style 0.
      line.append(' '.repeat(cursor - columns));
      addBox(line, 'c', ' ', true, 0);
      columns = cursor + 1;
    }
    line.append(' '.repeat(Math.max(0, width - columns)));
    return line.childElementCount ? line : line.textContent;
  };
  const rowAt = (index) => rowParts(index === BLANK_ROW ? '' : rows[index]);
  // The line drawn with the cursor: its place, row and shape, or ''.
  let cursorShown = '';

  return {
    /** Shows frame `frame`, changing the lines whose row changed. */
    show(frame) {
      const from = frameStarts[frame];
      const own = frameStarts[frame + 1] - from;
      const rowIndex = (y) => y < own ? frameRows[from + y] : BLANK_ROW;
      // The cursor's line is made for it alone, and again when it is shown without it.
      const [column, cursorRow, kind] = reel.cursors?.slice(3 * frame, 3 * frame + 3) ?? [];
      const cursor = kind ? [column, cursorRow, kind, rowIndex(cursorRow)].join() : '';
      if (cursor && cursor !== cursorShown) {
        const line = makeLine(rowAt(rowIndex(cursorRow)), column, kind);
        element.replaceChild(line, lines[cursorRow]);
        lines[cursorRow] = line;
        shown[cursorRow] = CURSOR_ROW;
      }
      cursorShown = cursor;
      for (let y = 0; y < height; ++y) {
        const index = rowIndex(y);
        if (shown[y] === index || cursor && y === cursorRow) continue;
        // A row's line is made once; past CACHE_CHARS the kept ones go.
        if (!cache.has(index)) {
          const row = rowAt(index);
          const line = makeLine(row);
          const size = (row[1] || row[2].length ? 2 : 1) * row[0].length;
          if ((cached += size) > CACHE_CHARS) {
            cache.clear();
            cached = size;
          }
          cache.set(index, line);
        }
        const kept = cache.get(index);
        let line = kept.isConnected ? kept.cloneNode(true) : kept;
        if (typeof kept === 'string') {
          // A text goes into this line, unless a row keeps it.
          line = cache.get(shown[y]) === lines[y] ? document.createElement('span') : lines[y];
          line.textContent = kept;
        }
        if (line !== lines[y]) element.replaceChild(line, lines[y]);
        lines[y] = line;
        shown[y] = index;
      }
    },

    /**
     * Sizes the font for `mode` (both, width, height or none) in a room of
     * `room` by `roomHeight` px: the largest whose columns are whole device
     * pixels and whose rows fit, at most 3 times `base` px; for none, `size`
     * px or `base`. Letter spacing makes text match `--cw`.
     */
    fit(mode, room, roomHeight, base, size) {
      const ratio = devicePixelRatio || 1;
      // A row's height for a column of `pixels` device pixels.
      const lineOf = (pixels) => Math.ceil(pixels * 100 / zero * LINE_HEIGHT) / ratio;
      let pixels;
      if (mode === 'none') {
        pixels = Math.round((size > 0 ? size : base) * zero / 100 * ratio);
      } else {
        pixels = Math.floor(3 * base * zero / 100 * ratio);
        if (mode !== 'height' && width) pixels = Math.min(pixels, Math.floor(room * ratio / width));
        if (mode !== 'width') {
          pixels = Math.min(pixels,
                            Math.floor(roomHeight * ratio * zero / 100 / LINE_HEIGHT / height));
          while (pixels > 1 && lineOf(pixels) * height > roomHeight) --pixels;
        }
      }
      // A column is whole device pixels, and in the layout's 64ths of a CSS
      // pixel (at 3 device pixels a px, a whole px).
      const exact = (n) => Math.abs(n / ratio * 64 - Math.round(n / ratio * 64)) < 1e-6;
      for (let n = pixels; n > 1; --n) {
        if (exact(n)) {
          pixels = n;
          break;
        }
      }
      const cell = Math.floor(Math.max(1, pixels) / ratio * 64) / 64;
      const font = cell * 100 / zero;
      const style = element.style;
      const probe = element.parentElement.appendChild(document.createElement('span'));
      probe.className = 'probe';
      probe.textContent = '0'.repeat(1000);
      // The probe is measured before the screen takes the new size, so
      // that the measure lays out the probe alone, not a screen of many
      // styled cells as well.
      probe.style.fontSize = `${font}px`;
      const spacing = cell - probe.getBoundingClientRect().width / 1000;
      style.fontSize = `${font}px`;
      style.letterSpacing = `${spacing}px`;
      style.setProperty('--cw', `${cell}px`);
      style.setProperty('--lh', `${lineOf(Math.max(1, pixels))}px`);
      probe.remove();
    },
  };
}
