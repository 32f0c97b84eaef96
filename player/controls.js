// The page around the clock: the screen that shows a frame's rows as text,
// the buttons, the keys, the fragment that names a paused frame, and the
// start. Reading the data is reel_data.js's, the timing playback.js's.

const kPlainText = /^[\x20-\x7e]*$/;
// A row's height per pixel of font size: about that of monospace glyphs, so
// that box-drawing characters meet from row to row.
const kLineHeight = 1.17;

// The declarations of style [fg, bg, flags], '' for none.
function StyleText([foreground, background, flags]) {
  const Hex = (colour) => colour < 0 ? '' : '#' + colour.toString(16).padStart(6, '0');
  let colour = Hex(foreground);
  let ground = Hex(background);
  if (flags & 16) [colour, ground] = [ground || 'var(--bg)', colour || 'var(--fg)'];
  if (flags & 2) colour = `color-mix(in srgb,${colour || 'var(--fg)'} 60%,transparent)`;
  const lines = (flags & 8 ? ' underline' : '') + (flags & 32 ? ' line-through' : '');
  return (colour && `color:${colour};`) + (ground && `background:${ground};`) +
      (flags & 1 ? 'font-weight:bold;' : '') + (flags & 4 ? 'font-style:italic;' : '') +
      (lines && `text-decoration:${lines};`);
}

/**
 * The `#screen` element, a span a row and the rows joined by newlines, and
 * its Show(frame) and Fit(width, height).
 * @param {HTMLElement} element
 * @param {Reel} reel
 */
function Screen(element, reel) {
  const {width, height, rows, frameRows} = reel;
  // A style becomes a rule of the page's style sheet when a row first uses
  // it: a class is far cheaper to set on a span than declarations.
  const sheet = document.querySelector('style').sheet;
  const classes = [];  // Each style's class, '' for none.
  const boxes = ['c', 'w'].map((name) => Object.assign(document.createElement('span'), {className: name}));
  const shown = new Int32Array(height).fill(-1);  // Each line's row.
  const lines = [];
  element.textContent = '';
  for (let y = 0; y < height; ++y) {
    if (y) element.append('\n');
    lines.push(element.appendChild(document.createElement('span')));
  }

  const StyleClass = (index) => {
    if (classes[index] === undefined) {
      const css = StyleText(reel.styles[index] ?? [-1, -1, 0]);
      classes[index] = css && `s s${index}`;
      if (css) sheet.insertRule(`.s${index}{${css}}`, sheet.cssRules.length);
    }
    return classes[index];
  };

  // Makes the span of a row: runs of plain ASCII cells as text, every other
  // cell its own box one or two columns wide, each styled run a span.
  const MakeLine = ([text, shape, runs]) => {
    const line = document.createElement('span');
    let parent = line;
    let plain = '';
    let columns = 0;
    let at = 0;  // In text, in UTF-16 units.
    let cell = 0;
    const Flush = () => {
      if (plain) parent.append(plain);
      plain = '';
    };
    // A row without runs is one run of style 0.
    for (let r = 0; r < (runs.length || 2) && at < text.length; r += 2) {
      const end = runs.length ? cell + runs[r + 1] : Infinity;
      const name = runs.length ? StyleClass(runs[r]) : '';
      Flush();
      parent = line;
      if (name) {
        parent = line.appendChild(document.createElement('span'));
        parent.className = name;
      }
      for (; cell < end && at < text.length; ++cell) {
        const code = shape ? shape.charCodeAt(cell) - 48 : 0;
        const from = at;
        for (let points = (code >> 1) + 1; points > 0 && at < text.length; --points) {
          at += text.codePointAt(at) > 0xffff ? 2 : 1;
        }
        columns += (code & 1) + 1;
        if (!(code & 1) && at - from === 1 && text.charCodeAt(from) < 0x7f) {
          plain += text[from];
        } else {
          Flush();
          parent.appendChild(boxes[code & 1].cloneNode()).append(text.slice(from, at));
        }
      }
    }
    Flush();
    line.append(' '.repeat(Math.max(0, width - columns)));
    return line;
  };

  return {
    /** Shows frame `frame`, remaking only the lines whose row changed. */
    Show(frame) {
      for (let y = 0; y < height; ++y) {
        const index = frameRows[frame * height + y];
        if (shown[y] === index) continue;
        shown[y] = index;
        const row = rows[index];
        if (typeof row === 'string' && kPlainText.test(row)) {
          lines[y].textContent = row.padEnd(width);
        } else {
          const line = MakeLine(typeof row === 'string' ? [row, '', []] : row);
          element.replaceChild(line, lines[y]);
          lines[y] = line;
        }
      }
    },

    /**
     * Sizes the screen to at most `room` pixels wide (and `room_height`
     * high, if given) by its font size, never a scaling; a letter spacing
     * makes up for the rounding of the glyphs' advance, so that text and
     * boxes agree on the column width `--cw`.
     */
    Fit(room, room_height) {
      const probe = element.parentElement.appendChild(document.createElement('span'));
      probe.className = 'probe';
      probe.textContent = '0'.repeat(1000);
      const Advance = (font) => {
        probe.style.fontSize = `${font}px`;
        return probe.getBoundingClientRect().width / 1000;
      };
      const per_pixel = Advance(100) / 100;
      const ratio = devicePixelRatio || 1;
      let pixels = Math.floor(room * ratio / width);
      if (room_height > 0) {
        pixels = Math.min(pixels, Math.floor(room_height * ratio * per_pixel / kLineHeight / height));
      }
      // A column is whole device pixels, in the layout's 64ths of a pixel.
      const cell = Math.floor(Math.max(1, pixels) / ratio * 64) / 64;
      const font = cell / per_pixel;
      if (font > 0) {
        const style = element.style;
        style.fontSize = `${font}px`;
        style.letterSpacing = `${cell - Advance(font)}px`;
        style.setProperty('--cw', `${cell}px`);
        style.setProperty('--lh', `${Math.ceil(font * kLineHeight * ratio) / ratio}px`);
      }
      probe.remove();
    },
  };
}

// The frame (from 0, clamped to `count`) that a fragment `#frame=N` names, or -1.
function LinkedFrame(count) {
  const match = /^#frame=(\d+)$/.exec(location.hash);
  return match ? Math.min(Math.max(1, Number(match[1])), count) - 1 : -1;
}

// `ms` as m:ss.
function ClockText(ms) {
  const seconds = Math.floor(ms / 1000);
  return `${Math.floor(seconds / 60)}:${String(seconds % 60).padStart(2, '0')}`;
}

async function Start() {
  const Element = (id) => document.getElementById(id);
  const screen_element = Element('screen');
  let reel;
  try {
    reel = await ReadReel();
  } catch (error) {
    screen_element.textContent = `This film cannot be shown: ${error.message}.`;
    return;
  }
  const count = reel.frameCount;
  const screen = Screen(screen_element, reel);
  const [play, position, counter, clock, speed, loop, full_screen, keys] =
      ['play', 'position', 'counter', 'clock', 'speed', 'loop', 'full-screen', 'keys'].map(Element);
  Element('title').textContent = reel.title || 'Film';
  position.max = count;
  if (reel.loop > 1 && reel.loop < Infinity) loop.add(new Option(`${reel.loop} times`, reel.loop));
  loop.value = reel.loop;

  let was_playing = null;
  const Render = () => {
    const frame = playback.frame;
    screen.Show(frame);
    counter.textContent = `frame ${frame + 1} / ${count}`;
    clock.textContent = playback.Times().map(ClockText).join(' / ');
    position.value = frame + 1;
    position.setAttribute('aria-valuetext', counter.textContent);
    if (playback.playing !== was_playing) {
      was_playing = playback.playing;
      play.classList.toggle('playing', was_playing);
      play.setAttribute('aria-label', was_playing ? 'Pause' : 'Play');
      screen_element.classList.toggle('playing', was_playing);
    }
    // The address names a paused frame, to be linked; a playing film, none.
    const hash = was_playing ? '' : `#frame=${frame + 1}`;
    if (location.hash !== hash && (hash || LinkedFrame(count) >= 0)) {
      history.replaceState(history.state, '', hash || location.pathname + location.search);
    }
  };
  const playback = Playback(reel, Render);

  // Full screen fits the height too, beside what the controls take.
  const Fit = () => screen.Fit(Element('stage').clientWidth, document.fullscreenElement &&
      innerHeight - document.documentElement.scrollHeight + screen_element.offsetHeight);
  const Toggle = () => playback.Toggle();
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
    ' ': Toggle,
    'k': Toggle,
    'ArrowLeft': Step(-1),
    'ArrowRight': Step(1),
    'Home': () => playback.Seek(0),
    'End': () => playback.Seek(count - 1),
    '<': StepSpeed(-1),
    '>': StepSpeed(1),
    'f': () => (document.fullscreenElement ? document.exitFullscreen() :
                document.documentElement.requestFullscreen()).catch(() => {}),
    '?': () => keys.open ? keys.close() : keys.showModal(),
  };
  actions[','] = actions.ArrowLeft;
  actions['.'] = actions.ArrowRight;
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
  On(window, 'hashchange', () => LinkedFrame(count) >= 0 && GoTo(LinkedFrame(count)));

  // A linked frame opens paused; so does the poster frame under reduced motion.
  const linked = LinkedFrame(count);
  const still = matchMedia('(prefers-reduced-motion: reduce)').matches;
  if (linked < 0 && !still) playback.Play(); else playback.Seek(linked >= 0 ? linked : reel.poster);
  playback.SetHidden(document.hidden);
  Fit();
  document.fonts.ready.then(Fit);
}

Start();
