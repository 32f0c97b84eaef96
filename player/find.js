// Find in the film: a box that finds a text in every frame's rows, goes to
// the frames that hold it, and marks them on the screen and the seek bar.
// The reel holds each distinct row once, so each is searched once and the
// frames are found through their rows' indices, never through their text.

// The highlight of the text found, one for the page, to which each player
// adds the ranges of its own screen; made at the first use, where the
// browser has highlights.
let foundHighlight;

/**
 * Wires the find box (`#find`) of the shadow root `root`, which plays
 * `reel` with `playback`; `goTo(frame)` pauses on a frame. Returns the
 * box's two commands: open it (or focus it), for the key and the menu, and
 * mark what is found in the frame just drawn.
 * @param {ShadowRoot} root
 * @param {Reel} reel
 * @param {Playback} playback
 * @param {(frame: number) => void} goTo
 * @returns {{open: () => void, shown: (frame: number) => void}}
 */
function createFind(root, reel, playback, goTo) {
  const byId = (id) => root.getElementById(id);
  const [box, input, output, screenElement] =
      ['find', 'find-text', 'find-count', 'screen'].map(byId);
  const {rows, width, frameRows, frameStarts, frameCount} = reel;
  let query = '';
  let pattern = null;  // Finds the query, each match in turn (g); null for none.
  let found = [];  // The frames that hold it, in order.
  let rowFound = new Uint8Array(0);  // Whether each row holds it.

  // Row `index` as the screen's text shows it, and, for a query that ends
  // in a blank, the padding's blanks that the query could reach into.
  const rowText = (index) => {
    const [text, shape] = rowParts(rows[index]);
    if (!/\s$/.test(query)) return text;
    let columns = shape ? shape.length : [...text].length;
    for (const code of shape) columns += (code.charCodeAt(0) - 48) & 1;
    return text + ' '.repeat(clamp(width - columns, 0, query.length));
  };

  // The marks under the seek bar (hidden from assistive technology, as the
  // chapters' are), at the frames' places on the bar: frames found close
  // together share one, from the first to the last, so that there are at
  // most a few hundred.
  const marks = barMarks(root, 'found');
  const showMarks = () => {
    const last = Math.max(1, frameCount - 1);
    const spans = [];
    for (let i = 0, j = 0; i < found.length; i = ++j) {
      while (found[j + 1] - found[j] <= last / 400) ++j;
      spans.push(document.createElement('span'));
      spans.at(-1).style.cssText = `--at:${found[i] / last};--to:${found[j] / last}`;
    }
    marks.replaceChildren(...spans);
  };

  // The ranges that mark the matches on the screen, and the frame they
  // were made for.
  let ranges = [];
  let marked = -1;
  // A range over each match in the frame shown, in its row's line (the
  // screen's lines are its child elements), which leaves the screen's text
  // as it is. The ranges are static: a frame's are made anew when it shows.
  const markScreen = (frame) => {
    for (const range of ranges) foundHighlight.delete(range);
    ranges = [];
    marked = frame;
    if (!pattern || !globalThis.CSS?.highlights) return;
    if (!foundHighlight) CSS.highlights.set('text-reel-found', foundHighlight = new Highlight());
    const from = frameStarts[frame];
    for (let y = 0; y < frameStarts[frame + 1] - from; ++y) {
      const index = frameRows[from + y];
      if (!rowFound[index]) continue;
      // The line's text nodes in turn; `node`'s text starts at `start`.
      const walker = document.createTreeWalker(screenElement.children[y], NodeFilter.SHOW_TEXT);
      let node = walker.nextNode();
      let start = 0;
      // The node and the offset in it of `offset` in the line: a start at a
      // node's end goes on to the next node (end 0), an end stays (1).
      const place = (offset, end) => {
        for (; node && offset - start >= node.length + end; node = walker.nextNode()) {
          start += node.length;
        }
        return [node, offset - start];
      };
      const text = rowText(index);
      pattern.lastIndex = 0;
      for (let match; node && (match = pattern.exec(text));) {
        const [startContainer, startOffset] = place(match.index, 0);
        const [endContainer, endOffset] = place(pattern.lastIndex, 1);
        // Static ranges, which the screen's changes need not keep up to date.
        if (node) {
          const range = new StaticRange({startContainer, startOffset, endContainer, endOffset});
          foundHighlight.add(ranges[ranges.push(range) - 1]);
        }
      }
    }
  };

  // Tells the count: `N frames`, or `k / N frames` while paused on the
  // k-th of them, then `note`.
  const tell = (note = '') => {
    const n = found.length;
    const k = playback.playing ? -1 : found.indexOf(playback.frame);
    const text = !query ? '' :
        (n ? `${k < 0 ? '' : `${k + 1} / `}${n} frame${n > 1 ? 's' : ''}` : 'no frame') + note;
    if (output.textContent !== text) output.textContent = text;
  };

  // Finds the box's text while the box is open (a text of blanks alone,
  // or a closed box, finds nothing): each row once, letters of either case
  // alike (the `i` flag without `u` folds one UTF-16 unit to one, so that a
  // match stands where it does in the row), then the frames that hold a row
  // found.
  const search = () => {
    query = !box.hidden && /\S/.test(input.value) ? input.value : '';
    const escaped = query.replace(/[.*+?^${}()|[\]\\]/g, '\\$&');
    pattern = query ? new RegExp(escaped, 'gi') : null;
    const test = new RegExp(escaped, 'i');
    rowFound = new Uint8Array(pattern ? rows.length : 0);
    for (let i = 0; i < rowFound.length; ++i) rowFound[i] = test.test(rowText(i));
    found = [];
    for (let f = 0; f < frameCount && pattern; ++f) {
      let at = frameStarts[f];
      while (at < frameStarts[f + 1] && !rowFound[frameRows[at]]) ++at;
      if (at < frameStarts[f + 1]) found.push(f);
    }
    showMarks();
    markScreen(playback.frame);
    tell();
  };

  // Goes to the next frame found after the one shown (`by` 1) or the one
  // before it (-1), round from the last to the first or the first to the
  // last, which it says.
  const step = (by) => {
    const frame = playback.frame;
    const next = by > 0 ? found.find((f) => f > frame) : found.findLast((f) => f < frame);
    if (next !== undefined) goTo(next);
    else if (found.length) {
      goTo(by > 0 ? found[0] : found.at(-1));
      tell(by > 0 ? ', from the first again' : ', from the last again');
    }
  };

  let focused = null;  // What had the focus before the box opened.
  const finder = {
    open() {
      if (box.hidden) {
        for (focused = document.activeElement; focused?.shadowRoot?.activeElement;) {
          focused = focused.shadowRoot.activeElement;
        }
        box.hidden = false;
        search();
      }
      input.focus();
      input.select();
    },
    // The text stays in the box for the next time; its marks go.
    close() {
      box.hidden = true;
      search();
      // Else the stage, which holds the player's keys.
      (focused?.isConnected && focused !== document.body ? focused :
        byId('stage')).focus();
    },
    // Marks the frame just drawn, once for each frame and query (and again
    // where the screen made its lines anew, as for the cursor).
    shown(frame) {
      if (!pattern) return;
      if (frame !== marked || !ranges.every((range) => range.startContainer.isConnected)) {
        markScreen(frame);
      }
      tell();
    },
  };

  input.addEventListener('input', search);
  byId('find-next').addEventListener('click', () => step(1));
  byId('find-previous').addEventListener('click', () => step(-1));
  byId('find-close').addEventListener('click', finder.close);
  // The box keeps its keys from the player's: typing in it plays nothing.
  box.addEventListener('keydown', (event) => {
    event.stopPropagation();
    const enter = event.key === 'Enter' && event.target === input && !event.isComposing;
    if (event.key === 'Escape' || enter) event.preventDefault();
    if (event.key === 'Escape') finder.close();
    if (enter) step(event.shiftKey ? -1 : 1);
  });
  return finder;
}
