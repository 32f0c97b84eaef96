// Reads the reel's data (base64, gzip, JSON; README.md),
// checks it and indexes the frames' rows. When a frame shows is left to
// playback.js, how it looks to screen.js.

/**
 * The bits of a style's flags (the third number of each of `styles`).
 * @enum {number}
 */
const StyleFlag =
    Object.freeze({BOLD: 1, FAINT: 2, ITALIC: 4, UNDERLINE: 8, INVERSE: 16, STRIKE: 32});

/** `value` within `low` and `high`. */
const clamp = (value, low, high) => Math.min(Math.max(low, value), high);

/**
 * A row of the reel's `rows` as its text, shape and runs (README.md): a
 * string is that many plain cells.
 * @param {string|[string, string, number[]]} row
 * @returns {[string, string, number[]]}
 */
const rowParts = (row) => typeof row === 'string' ? [row, '', []] : row;

/**
 * The reel. `loop` counts the plays (Infinity: forever); frame f holds its
 * own rows, `frameRows[frameStarts[f]]` to `frameRows[frameStarts[f + 1] - 1]`
 * (at most `height`), each an index into `rows`, and shows the empty row
 * past them; frame f starts at `starts[f]` ms.
 * `scheme` is 'dark' or 'light' where the page is given one, else ''; `font`
 * a CSS string of a font to put first, else ''.
 * @typedef {{title: string, scheme: string, font: string, width: number,
 *   height: number, tick: number,
 *   loop: number, poster: number, frameCount: number, styles: number[][],
 *   rows: (string|[string, string, number[]])[], frameRows: Int32Array,
 *   frameStarts: Int32Array, starts: Float64Array}} Reel
 */

/**
 * The row index of each row of every frame, from the frames' tokens: as many
 * as each frame has tokens, at most `height`.
 * @param {string[]} frames
 * @param {number} height
 * @param {number} rowCount
 * @returns {{frameRows: Int32Array, frameStarts: Int32Array}} frame f's rows
 *   from `frameRows[frameStarts[f]]` to before `frameRows[frameStarts[f + 1]]`
 */
function indexFrames(frames, height, rowCount) {
  // Every token ends in '+', '.' or ','.
  const frameStarts = new Int32Array(frames.length + 1);
  frames.forEach((tokens, f) => {
    let count = 0;
    for (let i = 0; i < tokens.length; ++i) {
      const code = tokens.charCodeAt(i);
      if (code === 0x2b || code === 0x2e || code === 0x2c) ++count;
    }
    if (count > height) throw new Error(`frame ${f} has more than ${height} rows`);
    frameStarts[f + 1] = frameStarts[f] + count;
  });
  const frameRows = new Int32Array(frameStarts[frames.length]);
  let nextRow = 0;
  for (let f = 0, at = 0; f < frames.length; ++f) {
    const tokens = frames[f];
    const before = f ? frameStarts[f - 1] : 0;
    const rowsBefore = f ? frameStarts[f] - before : 0;
    let i = 0;
    for (let y = 0; at < frameStarts[f + 1]; ++y, ++at) {
      let code = tokens.charCodeAt(i++);
      let row = 0;
      if (code === 0x2b) {
        row = nextRow;
      } else if (code === 0x2e && y < rowsBefore) {
        row = frameRows[before + y];
      } else {
        for (; code !== 0x2c; code = tokens.charCodeAt(i++)) {
          const digit = code < 0x3a ? code - 0x30 : (code | 0x20) - 0x57;
          if (!(digit >= 0 && digit < 36)) throw new Error(`bad token in frame ${f}`);
          row = row * 36 + digit;
        }
      }
      if (row >= rowCount) throw new Error(`no row ${row} for frame ${f}`);
      nextRow = Math.max(nextRow, row + 1);
      frameRows[at] = row;
    }
    if (i !== tokens.length) throw new Error(`bad token in frame ${f}`);
  }
  return {frameRows, frameStarts};
}

/**
 * @param {string} text the reel's data: base64 lines, one gzip member each
 * @returns {Promise<Reel>}
 */
async function readReel(text) {
  // One gzip member a line, each through a DecompressionStream of its own,
  // which reads one member; the JSON is their contents one after another.
  const members = text.trim().split(/\s+/);
  const parts = await Promise.all(members.map((member) => {
    const binary = atob(member);
    const bytes = new Uint8Array(binary.length);
    for (let i = 0; i < binary.length; ++i) bytes[i] = binary.charCodeAt(i);
    const stream = new Blob([bytes]).stream().pipeThrough(new DecompressionStream('gzip'));
    return new Response(stream).arrayBuffer();
  }));
  const data = JSON.parse(await new Blob(parts).text());
  const {width, height, frames, durations} = data;
  if (data.version !== 1 || !(width >= 0 && height > 0 && frames.length > 0) ||
      durations.length !== frames.length) {
    throw new Error('unknown data');
  }
  const tick = data.tick > 0 ? data.tick : 100;
  const starts = new Float64Array(frames.length + 1);
  durations.forEach((ticks, f) => starts[f + 1] = starts[f] + Math.max(1, ticks) * tick);
  return {
    ...data,
    title: String(data.title ?? ''),
    scheme: ['dark', 'light'].includes(data.scheme) ? data.scheme : '',
    font: typeof data.font === 'string' ? data.font : '',
    tick,
    loop: data.loop === 'forever' ? Infinity : Math.max(1, Math.floor(data.loop) || 1),
    poster: clamp(data.poster | 0, 0, frames.length - 1),
    frameCount: frames.length,
    ...indexFrames(frames, height, data.rows.length),
    starts,
  };
}
