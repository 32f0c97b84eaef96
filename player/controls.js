// The screen, the buttons and keys, the fragment that names a paused frame,
// and the start.

// A row's height per pixel of font size, so that box drawing meets.
const kLineHeight = 1.17;
// The most text, in UTF-16 units (twice over for styled rows), of the lines
// kept.
const kCacheChars = 1 << 21;

/**
 * The screen `element`, a span a row joined by newlines: Show and Fit.
 * @param {Reel} reel
 */
function Screen(element, reel) {
  const {width, height, styles, rows, frameRows} = reel;
  const sheet = document.querySelector('style').sheet;
  const classes = [];  // Each style's class, '' for none.
  const shown = new Int32Array(height).fill(-1);  // Each line's row.
  const lines = Array.from({length: height}, () => document.createElement('span'));
  element.replaceChildren(...lines.flatMap((line, y) => y ? ['\n', line] : line));
  const cache = new Map();  // Each row's line, made once.
  let cached = 0;  // Their text's length.
  const canvas = document.createElement('canvas').getContext('2d');
  canvas.font = `100px ${getComputedStyle(element).fontFamily}`;
  const zero = canvas.measureText('0').width;
  const fits = new Uint8Array(0x2c00);  // InText's: 0 unknown, 1 yes, 2 no.

  // Whether a one-column cell of code unit `code` in a run of style flags
  // `flags` may be text: ASCII, or, neither bold nor italic, a character that
  // neither joins nor runs right to left and is as wide as the digit zero.
  const InText = (code, flags) => {
    if (code < 0xa0 || flags & 5 || code >= 0x590 && code < 0x1d00 || code > 0x2bff) {
      return code < 0x7f;
    }
    fits[code] ||= canvas.measureText(String.fromCharCode(code)).width === zero ? 1 : 2;
    return fits[code] < 2;
  };

  // The class of style `index`, a rule of the style sheet from its first use;
  // a run on a ground is a box a row high (.g).
  const StyleClass = (index) => {
    if (classes[index] === undefined) {
      const [foreground, background, flags] = styles[index] ?? [-1, -1, 0];
      const Hex = (colour) => colour < 0 ? '' : '#' + colour.toString(16).padStart(6, '0');
      let colour = Hex(foreground);
      let ground = Hex(background);
      if (flags & 16) [colour, ground] = [ground || 'var(--bg)', colour || 'var(--fg)'];
      if (flags & 2) colour = `color-mix(in srgb,${colour || 'var(--fg)'} 60%,transparent)`;
      const lines = (flags & 8 ? ' underline' : '') + (flags & 32 ? ' line-through' : '');
      const css = (colour && `color:${colour};`) + (ground && `background:${ground};`) +
          (flags & 1 ? 'font-weight:bold;' : '') + (flags & 4 ? 'font-style:italic;' : '') +
          (lines && `text-decoration:${lines};`);
      classes[index] = css && `s s${index}${ground ? ' g' : ''}`;
      if (css) sheet.insertRule(`.s${index}{${css}}`, sheet.cssRules.length);
    }
    return classes[index];
  };

  // A row's line of elements and text (never markup): cells as text or boxes
  // of their columns, styled runs as spans, padded; text alone if it can be.
  const Line = ([text, shape, runs]) => {
    const line = document.createElement('span');
    let at = 0;  // In UTF-16 units.
    let cell = 0;
    let columns = 0;
    // A row without runs is one run of style 0.
    if (!runs.length) runs = [0, Infinity];
    for (let r = 0; r < runs.length && at < text.length; r += 2) {
      const end = cell + runs[r + 1];
      const name = StyleClass(runs[r]);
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
        columns += (code & 1) + 1;
        if (code || at - start > 1 || !InText(text.charCodeAt(start), flags)) {
          if (start > from) parent.append(text.slice(from, start));
          const box = parent.appendChild(document.createElement('span'));
          box.className = 'cw'[code & 1];
          box.textContent = text.slice(start, at);
          from = at;
        }
      }
      if (at > from) parent.append(text.slice(from, at));
    }
    line.append(' '.repeat(Math.max(0, width - columns)));
    return line.childElementCount ? line : line.textContent;
  };

  return {
    /** Shows frame `frame`, changing the lines whose row changed. */
    Show(frame) {
      for (let y = 0; y < height; ++y) {
        const index = frameRows[frame * height + y];
        if (shown[y] === index) continue;
        // A row's line is made once; past kCacheChars the kept ones go.
        if (!cache.has(index)) {
          const row = rows[index];
          const line = Line(typeof row === 'string' ? [row, '', []] : row);
          const size = typeof row === 'string' ? row.length : 2 * row[0].length;
          if ((cached += size) > kCacheChars) {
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

    /** Sizes the font to fit `room` by `room_height` px; letter spacing makes text match `--cw`. */
    Fit(room, room_height) {
      const ratio = devicePixelRatio || 1;
      const pixels = Math.min(Math.floor(room * ratio / width),
                              Math.floor(room_height * ratio * zero / 100 / kLineHeight / height));
      // A column is whole device pixels, in the layout's 64ths of a pixel.
      const cell = Math.floor(Math.max(1, pixels) / ratio * 64) / 64;
      const font = cell * 100 / zero;
      // Width 0 keeps the page's font size unless the height sets it.
      if (font > 0 && font < Infinity) {
        const style = element.style;
        const probe = element.parentElement.appendChild(document.createElement('span'));
        probe.className = 'probe';
        probe.textContent = '0'.repeat(1000);
        probe.style.fontSize = style.fontSize = `${font}px`;
        style.letterSpacing = `${cell - probe.getBoundingClientRect().width / 1000}px`;
        style.setProperty('--cw', `${cell}px`);
        style.setProperty('--lh', `${Math.ceil(font * kLineHeight * ratio) / ratio}px`);
        probe.remove();
      }
    },
  };
}

// `ms` as m:ss.
function ClockText(ms) {
  const seconds = Math.floor(ms / 1000);
  return `${Math.floor(seconds / 60)}:${String(seconds % 60).padStart(2, '0')}`;
}

async function Start() {
  const Element = (id) => document.getElementById(id);
  const screen_element = Element('screen');
  const reel = await ReadReel().catch((error) => {
    screen_element.textContent = `This film cannot be shown: ${error.message}.`;
  });
  if (!reel) return;
  const count = reel.frameCount;
  // The frame (from 0, clamped) that a fragment `#frame=N` names, or -1.
  const LinkedFrame = () => {
    const match = /^#frame=(\d+)$/.exec(location.hash);
    return match ? Math.min(Math.max(1, Number(match[1])), count) - 1 : -1;
  };
  const screen = Screen(screen_element, reel);
  const [play, position, counter, clock, speed, loop, full_screen, keys] =
      ['play', 'position', 'counter', 'clock', 'speed', 'loop', 'full-screen', 'keys'].map(Element);
  Element('title').textContent = reel.title || 'Film';
  position.max = count;
  if (reel.loop > 1 && reel.loop < Infinity) loop.add(new Option(`${reel.loop} times`, reel.loop));
  loop.value = reel.loop;

  const Render = () => {
    const {frame, playing} = playback;
    screen.Show(frame);
    counter.textContent = `frame ${frame + 1} / ${count}`;
    clock.textContent = playback.Times().map(ClockText).join(' / ');
    position.value = frame + 1;
    position.setAttribute('aria-valuetext', counter.textContent);
    play.classList.toggle('playing', playing);
    play.setAttribute('aria-label', playing ? 'Pause' : 'Play');
    screen_element.classList.toggle('playing', playing);
    // The address names a paused frame, to be linked; a playing film, none.
    const hash = playing ? '' : `#frame=${frame + 1}`;
    if (location.hash !== hash && (hash || LinkedFrame() >= 0)) {
      history.replaceState(null, '', hash || location.pathname + location.search);
    }
  };
  const playback = Playback(reel, Render);

  // Full screen fits the height too, less the controls'.
  const Fit = () => screen.Fit(Element('stage').clientWidth, document.fullscreenElement ?
      innerHeight - document.documentElement.scrollHeight + screen_element.offsetHeight : Infinity);
  const GoTo = (frame) => {
    playback.Pause();
    playback.Seek(frame);
  };
  const Step = (by) => () => GoTo(playback.frame + by);
  const StepSpeed = (by) => () => {
    speed.selectedIndex = Math.min(Math.max(0, speed.selectedIndex + by), speed.length - 1);
    playback.SetSpeed(Number(speed.value));
  };
  const actions = {
    ' ': playback.Toggle,
    'k': playback.Toggle,
    'ArrowLeft': Step(-1),
    ',': Step(-1),
    'ArrowRight': Step(1),
    '.': Step(1),
    'Home': () => playback.Seek(0),
    'End': () => playback.Seek(count - 1),
    '<': StepSpeed(-1),
    '>': StepSpeed(1),
    'f': () => (document.fullscreenElement ? document.exitFullscreen() :
                document.documentElement.requestFullscreen()).catch(() => {}),
    '?': () => keys.open ? keys.close() : keys.showModal(),
  };
  const On = (target, type, handler) => target.addEventListener(type, handler);
  // A button does what its key does.
  for (const button of document.querySelectorAll('[data-key]')) {
    On(button, 'click', actions[button.dataset.key]);
  }
  On(position, 'input', () => playback.Seek(position.valueAsNumber - 1));
  On(speed, 'change', () => playback.SetSpeed(Number(speed.value)));
  On(loop, 'change', () => playback.SetPlays(Number(loop.value)));
  // The keys that a focused control keeps for itself.
  const own = {BUTTON: /^ $/, SELECT: /^( |Arrow|Home|End)/, INPUT: /^(Arrow|Home|End)/};
  On(document, 'keydown', (event) => {
    const key = event.key.length === 1 ? event.key.toLowerCase() : event.key;
    if (!actions[key] || event.ctrlKey || event.metaKey || event.altKey ||
        (keys.open && key !== '?') || own[event.target.tagName]?.test(key)) {
      return;
    }
    event.preventDefault();
    actions[key]();
  });
  On(document, 'visibilitychange', () => playback.SetHidden(document.hidden));
  On(document, 'fullscreenchange', () => {
    full_screen.setAttribute('aria-pressed', document.fullscreenElement !== null);
    Fit();
  });
  On(window, 'resize', Fit);
  On(window, 'hashchange', () => LinkedFrame() >= 0 && GoTo(LinkedFrame()));

  // A linked frame opens paused, the poster under reduced motion.
  const linked = LinkedFrame();
  if (linked >= 0) playback.Seek(linked);
  else if (matchMedia('(prefers-reduced-motion: reduce)').matches) playback.Seek(reel.poster);
  else playback.Play();
  playback.SetHidden(document.hidden);
  Fit();
  document.fonts.ready.then(Fit);
}

Start();
