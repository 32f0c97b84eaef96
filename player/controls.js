// The <text-reel> element: its shadow root (the screen, the buttons and
// fields), its keys, its attributes, its media-like API and events, and the
// fragment that names a paused frame on a page that asks for it. How the
// data is read, when a frame shows and how it is drawn are left to
// reel_data.js, playback.js and screen.js.

// `ms` as m:ss, or m:ss.t with `tenths` (a film under a minute). The time
// is cut, not rounded, so that it never reads a tenth it has not reached.
function clockText(ms, tenths) {
  const tenth = Math.floor(ms / 100 + 1e-6);
  const seconds = Math.floor(tenth / 10);
  return `${Math.floor(seconds / 60)}:${String(seconds % 60).padStart(2, '0')}` +
      (tenths ? `.${tenth % 10}` : '');
}

// How long the bar stays after the pointer last moved while the film plays.
const IDLE_MS = 2000;
// The fits an element's `fit` attribute or the data may name.
const FITS = ['both', 'width', 'height', 'none'];

// A layer of marks (`id`) under the seek bar of the shadow root `root`,
// hidden from assistive technology, to which the bar's value text and the
// keys tell the same.
function barMarks(root, id) {
  const marks = document.createElement('div');
  marks.id = id;
  marks.ariaHidden = true;
  root.getElementById('position').after(marks);
  return marks;
}

// The style every element's shadow root shares, made at the first use.
let sharedStyle = null;

// A `start` attribute as a place: `frame=N` (from 1) a frame, else a time in
// seconds, `s`, `m:ss` or `h:mm:ss` (with decimals); null when it is none.
function startPlace(value) {
  const frame = /^\s*frame=(\d+)\s*$/.exec(value);
  if (frame) return {frame: Number(frame[1]) - 1};
  if (!/^\s*\d+(\.\d*)?(:\d+(\.\d*)?){0,2}\s*$/.test(value)) return null;
  return {ms: value.split(':').reduce((sum, part) => sum * 60 + Number(part), 0) * 1000};
}

// The player of `host`'s shadow root `root` for the reel in `text`: wires
// the reel, the clock and the screen to the controls, and returns the API the
// element hands on. Its listeners on the page go with `signal`.
async function startPlayer(host, root, text, signal) {
  const byId = (id) => root.getElementById(id);
  const screenElement = byId('screen');
  const reel = await readReel(text).catch((error) => {
    screenElement.textContent = `This film cannot be shown: ${error.message}.`;
  });
  if (!reel || signal.aborted) return null;
  const count = reel.frameCount;
  const end = reel.starts[count];
  const tenths = end < 60000;
  const linking = host.hasAttribute('frame-link');
  // The frame (from 0, clamped) that a fragment `#frame=N` names, or -1; only
  // for an element that links its frames.
  const linkedFrame = () => {
    const match = linking && /^#frame=(\d+)$/.exec(location.hash);
    return match ? clamp(Number(match[1]), 1, count) - 1 : -1;
  };
  // The scheme and the font the film was given, on the element itself (a
  // style of its own outranks its :host rules), before the screen measures
  // its font; a theme attribute outranks the film's scheme.
  const setTheme = () => {
    const theme = host.getAttribute('theme');
    host.style.colorScheme = theme === 'auto' ? 'light dark' :
        theme === 'dark' || theme === 'light' ? theme : reel.scheme;
  };
  setTheme();
  if (reel.font) host.style.setProperty('--font', `${reel.font},`);
  // The style of the reel's own styles, after the shared one.
  const ownSheet = new CSSStyleSheet();
  root.adoptedStyleSheets = [...root.adoptedStyleSheets, ownSheet];
  const screen = createScreen(screenElement, reel, ownSheet);
  const [stage, view, controls, play, position, tip, counter, clock, speed, loop, fullScreen,
    menu, settings, keys] =
      ['stage', 'view', 'controls', 'play', 'position', 'tip', 'counter', 'clock', 'speed',
        'loop', 'full-screen', 'menu', 'settings', 'keys'].map(byId);
  // No heading for a page without a title.
  const heading = byId('title');
  heading.textContent = reel.title;
  heading.hidden = !reel.title;
  position.max = count;
  for (const value of [0.25, 0.5, 0.75, 1, 1.25, 1.5, 2, 3, 4]) {
    speed.add(new Option(`${value}x`, value, value === 1, value === 1));
  }
  if (reel.loop > 1 && reel.loop < Infinity) loop.add(new Option(`${reel.loop} times`, reel.loop));
  loop.value = reel.loop;

  // The chapters, in the order of their frames; one without a label is named by its number.
  const chapters = (reel.chapters ?? []).map(([frame, label], c) =>
    ({frame, label: label || `chapter ${c + 1}`}));
  const chapterOf = (frame) => chapters.findLast((chapter) => chapter.frame <= frame);
  let chapterText;
  if (chapters.length) {
    // A mark for each under the seek bar, for the pointer; the keys, the buttons and the
    // bar's value text tell the same.
    const marks = barMarks(root, 'marks');
    for (const {frame, label} of chapters) {
      const mark = marks.appendChild(document.createElement('span'));
      mark.style.setProperty('--at', frame / Math.max(1, count - 1));
      mark.appendChild(document.createElement('b')).textContent = label;
      mark.onclick = () => seek(frame);
    }
    (chapterText = document.createElement('span')).id = 'chapter';
    counter.after(chapterText);
    for (const [key, name] of [['[', 'Previous chapter'], [']', 'Next chapter']]) {
      const button = byId('steps').appendChild(document.createElement('button'));
      button.type = 'button';
      button.dataset.key = key;
      button.textContent = key;
      button.ariaLabel = button.title = name;
      button.ariaKeyShortcuts = key;
    }
    keys.querySelectorAll('dd')[5].insertAdjacentHTML('afterend',
        '<dt><kbd>[</kbd> <kbd>]</kbd></dt><dd>previous or next chapter</dd>');
  }

  // The bar shows while the film is paused, and for IDLE_MS after the
  // pointer moves, a key acts or the focus comes in; the menu open holds it.
  let idleTimer = 0;
  const wake = () => {
    stage.classList.remove('idle');
    clearTimeout(idleTimer);
    if (playback.playing) {
      idleTimer = setTimeout(() => stage.classList.toggle('idle',
          playback.playing && !menu.matches(':popover-open')), IDLE_MS);
    }
  };

  // The media events, each told after the change that makes it, once the
  // change is done; a film another has replaced tells none, and shows nothing.
  const tell = (type) =>
    queueMicrotask(() => signal.aborted || host.dispatchEvent(new Event(type)));
  let told = {playing: false, ended: false, frame: -1, time: -1};
  const render = () => {
    if (signal.aborted) return;
    const {frame, playing, ended} = playback;
    screen.show(frame);
    finder.shown(frame);
    counter.textContent = `frame ${frame + 1} / ${count}`;
    const times = playback.times();
    clock.textContent = times.map((ms) => clockText(ms, tenths)).join(' / ');
    position.value = frame + 1;
    const chapter = chapterOf(frame)?.label;
    if (chapterText) chapterText.textContent = chapter ?? '';
    position.ariaValueText = counter.textContent + (chapter ? `, ${chapter}` : '');
    play.classList.toggle('playing', playing);
    play.ariaLabel = playing ? 'Pause' : 'Play';
    screenElement.classList.toggle('playing', playing);
    const [time] = times;
    if (time !== told.time || frame !== told.frame) tell('timeupdate');
    if (playing !== told.playing) {
      tell(playing ? 'play' : 'pause');
      wake();
    }
    if (ended && !told.ended) tell('ended');
    told = {playing, ended, frame, time};
    // The address names a paused frame, to be linked; a playing film, none.
    const hash = playing ? '' : `#frame=${frame + 1}`;
    if (linking && location.hash !== hash && (hash || linkedFrame() >= 0)) {
      history.replaceState(null, '', hash || location.pathname + location.search);
    }
  };
  const playback = createPlayback(reel, render, tenths ? 100 : 1000);
  const seek = (frame) => {
    playback.seek(frame);
    tell('seeked');
  };
  const goTo = (frame) => {
    playback.pause();
    seek(frame);
  };
  const finder = createFind(root, reel, playback, goTo);
  const seekTime = (ms) => {
    playback.seekTime(ms);
    tell('seeked');
  };
  const setSpeed = (value) => {
    playback.setSpeed(value);
    tell('ratechange');
  };
  // Sets the speed from outside the field, which shows it if it offers it
  // (an option's value is its number's own text), else shows none.
  const showSpeed = (value) => {
    setSpeed(value);
    speed.value = value;
  };

  // Fits the screen to its room: the view's, whose height is the room's
  // when the element is given a height (the player page, full screen, a
  // page's own style); else the view grows with the screen, and the room
  // is the window's height less the rest of the element. A pass whose
  // result changes the room (a scroll bar come or gone) is done again.
  const fit = () => {
    if (signal.aborted) return;
    const mode = [host.getAttribute('fit'), reel.fit].find((name) => FITS.includes(name)) ??
        'both';
    const base = parseFloat(getComputedStyle(document.documentElement).fontSize) || 16;
    stage.classList.toggle('tall', mode === 'width' || mode === 'none');
    for (let pass = 0; pass < 3; ++pass) {
      const width = view.clientWidth;
      const height = view.clientHeight;
      const grows = Math.abs(height - screenElement.offsetHeight) < 0.5;
      const room = grows ? innerHeight - host.getBoundingClientRect().height + height : height;
      screen.fit(mode, width, Math.max(1, room), base, reel.fontSize);
      if (view.clientWidth === width &&
          !(mode !== 'width' && mode !== 'none' && view.scrollHeight > view.clientHeight)) {
        break;
      }
    }
    fitted = [host.clientWidth, host.clientHeight].join();
  };
  let fitted = '';
  const resizes = new ResizeObserver(() => {
    if ([host.clientWidth, host.clientHeight].join() !== fitted) fit();
  });
  signal.addEventListener('abort', () => {
    resizes.disconnect();
    clearTimeout(idleTimer);
    playback.pause();
  });
  const stepFrame = (by) => () => goTo(playback.frame + by);
  const seekBy = (ms) => () => seekTime(playback.times()[0] + ms);
  const stepSpeed = (by) => () => {
    speed.selectedIndex = clamp(speed.selectedIndex + by, 0, speed.length - 1);
    setSpeed(Number(speed.value));
  };
  const closeMenu = () => menu.matches(':popover-open') && menu.hidePopover();
  const toggleFullScreen = () =>
    (document.fullscreenElement === host ? document.exitFullscreen() :
      host.requestFullscreen()).catch(() => {});
  // In a film under 10 s, Left and Right step a frame, as `,` and `.` do.
  const short = end < 10000;
  const actions = {
    ' ': playback.toggle,
    'k': playback.toggle,
    'ArrowLeft': short ? stepFrame(-1) : seekBy(-5000),
    'ArrowRight': short ? stepFrame(1) : seekBy(5000),
    'Shift+ArrowLeft': seekBy(-end / 10),
    'Shift+ArrowRight': seekBy(end / 10),
    ',': stepFrame(-1),
    '.': stepFrame(1),
    'Home': () => seek(0),
    'End': () => seek(count - 1),
    '<': stepSpeed(-1),
    '>': stepSpeed(1),
    'f': toggleFullScreen,
    '?': () => {
      closeMenu();
      keys.open ? keys.close() : keys.showModal();
    },
    '/': () => {
      // From the menu's item, the focus comes back from the box to the
      // menu's button, which stays in view.
      if (menu.contains(root.activeElement)) settings.focus();
      closeMenu();
      finder.open();
    },
    'Escape': () => {
      closeMenu();
      keys.close();
    },
  };
  for (let digit = 0; digit < 10; ++digit) actions[digit] = () => seekTime(end * digit / 10);
  if (chapters.length) {
    // `[` goes back to the start of the chapter shown when more than a second of it has
    // passed, else to the chapter before it (or the film's start); `]` to the next chapter.
    // Either keeps playing or paused.
    actions['['] = () => {
      const chapter = chapterOf(playback.frame);
      const into = chapter && playback.times()[0] - reel.starts[chapter.frame] > 1000;
      seek(into ? chapter.frame : chapterOf((chapter?.frame ?? 0) - 1)?.frame ?? 0);
    };
    actions[']'] = () => {
      const next = chapters.find((chapter) => chapter.frame > playback.frame);
      if (next) seek(next.frame);
    };
  }
  const on = (target, type, handler) => target.addEventListener(type, handler, {signal});
  // A button does what its key does.
  for (const button of root.querySelectorAll('[data-key]')) {
    on(button, 'click', actions[button.dataset.key]);
  }
  on(position, 'input', () => seek(position.valueAsNumber - 1));
  on(speed, 'change', () => setSpeed(Number(speed.value)));
  on(loop, 'change', () => playback.setPlays(Number(loop.value)));
  // The menu opens over the page above its button, right-aligned with it.
  on(menu, 'beforetoggle', (event) => {
    if (event.newState !== 'open') return wake();
    const box = settings.getBoundingClientRect();
    const page = document.documentElement;
    menu.style.right = `${Math.max(0, page.clientWidth - box.right)}px`;
    menu.style.bottom = `${Math.max(0, page.clientHeight - box.top + 4)}px`;
    stage.classList.remove('idle');
  });
  // The time and the frame under the pointer on the seek bar: the frame a
  // click there goes to, the thumb's centre travelling 8px in from either end.
  on(position, 'pointermove', (event) => {
    const box = position.getBoundingClientRect();
    const at = clamp((event.clientX - box.left - 8) / (box.width - 16), 0, 1);
    const frame = Math.round(at * (count - 1));
    tip.textContent = `${clockText(reel.starts[frame], tenths)}  frame ${frame + 1}`;
    tip.style.left = `${event.clientX - box.left}px`;
    tip.hidden = false;
  });
  on(position, 'pointerleave', () => tip.hidden = true);
  // The picture: a click plays or pauses; a double click goes full screen
  // and takes back its first click's toggle, so that the film plays or
  // rests as it did. A click that ends a drag (a selection) does nothing.
  let down = [0, 0];
  on(view, 'pointerdown', (event) => down = [event.clientX, event.clientY]);
  on(view, 'click', (event) => {
    if (event.detail < 2 && Math.hypot(event.clientX - down[0], event.clientY - down[1]) < 5) {
      playback.toggle();
    }
  });
  on(view, 'dblclick', () => {
    playback.toggle();
    toggleFullScreen();
  });
  for (const type of ['pointermove', 'pointerdown']) on(stage, type, wake);
  on(controls, 'focusin', wake);
  // The keys that a focused control keeps for itself.
  const own = {BUTTON: /^ $/, SELECT: /^( |Arrow|Home|End)/, INPUT: /^(Arrow|Home|End)/};
  // Keys act on the element that holds the focus, or, while nothing holds
  // it, on the page's one element, if it has but one.
  on(document, 'keydown', (event) => {
    let key = event.key.length === 1 ? event.key.toLowerCase() : event.key;
    if (event.shiftKey && key.startsWith('Arrow')) key = `Shift+${key}`;
    const path = event.composedPath();
    const idle = !document.activeElement || document.activeElement === document.body;
    const mine = path.includes(host) ||
        idle && host.isConnected && document.querySelectorAll('text-reel').length === 1;
    if (!mine || !actions[key] || event.ctrlKey || event.metaKey || event.altKey ||
        event.defaultPrevented || keys.open && !/^(\?|Escape)$/.test(key) ||
        own[path[0].tagName]?.test(event.key)) {
      return;
    }
    event.preventDefault();
    actions[key]();
    wake();
  });
  on(document, 'visibilitychange', () => playback.setHidden(document.hidden));
  on(document, 'fullscreenchange', () => {
    fullScreen.ariaPressed = document.fullscreenElement === host;
    fit();
  });
  on(window, 'resize', fit);
  on(window, 'hashchange', () => linkedFrame() >= 0 && goTo(linkedFrame()));

  // A linked frame opens paused; else the start, if named, and autoplay or
  // the poster, which reduced motion shows in place of playing.
  const begin = () => {
    const linked = linkedFrame();
    const place = startPlace(host.getAttribute('start') ?? '');
    const poster = Number(host.getAttribute('poster'));
    const playing = linked < 0 && host.hasAttribute('autoplay') &&
        !matchMedia('(prefers-reduced-motion: reduce)').matches;
    if (host.hasAttribute('speed')) showSpeed(Number(host.getAttribute('speed')) || 1);
    if (host.hasAttribute('loop')) {
      playback.setPlays(Infinity);
      loop.value = Infinity;
    }
    if (linked >= 0) playback.seek(linked);
    else if (place?.ms !== undefined) playback.seekTime(place.ms);
    else if (place) playback.seek(place.frame);
    else if (!playing) playback.seek(poster >= 1 ? Math.min(poster, count) - 1 : reel.poster);
    if (playing) playback.play();
    playback.setHidden(document.hidden);
    fit();
    resizes.observe(host);
    document.fonts.ready.then(fit);
  };

  return {
    playback, reel, seek, seekTime, begin, fit, setTheme,
    setSpeed: showSpeed,
    setPlays(value) {
      playback.setPlays(value);
      loop.value = value;
    },
  };
}

/**
 * <text-reel>: plays the reel of its `src` (a .reel file, fetched) or of the
 * non-running script block it holds. Attributes: `src`, `controls`,
 * `autoplay`, `loop` (forever; without it the reel's own), `poster` (a frame
 * from 1), `speed`, `start` (a time or `frame=N`), `fit` (both, width,
 * height or none, over the film's own), `theme` (auto, dark or light), and
 * `frame-link` for a page whose address names the paused frame; a new `src`
 * reads its film. Its API is a media element's: play(), pause(),
 * currentTime and duration in seconds, paused, ended, playbackRate, loop,
 * and currentFrame (from 0) and frameCount; its events play, pause, ended,
 * timeupdate, seeked, ratechange and loadedmetadata.
 */
class TextReelElement extends HTMLElement {
  static observedAttributes = ['loop', 'speed', 'fit', 'theme', 'src'];
  #root;
  #player = null;
  // Settled once the film is read: play() waits for it, and fails with it.
  // The first is made here, for a play() before the element is in a page.
  #ready;
  #loaded;
  #failed;
  #started = false;
  // Ends the film shown, its listeners and its clock, when another is read.
  #abort = null;

  constructor() {
    super();
    this.#root = this.attachShadow({mode: 'open'});
    if (!sharedStyle) {
      sharedStyle = new CSSStyleSheet();
      sharedStyle.replaceSync(ELEMENT_STYLE);
    }
    this.#ready = new Promise((resolve, reject) => {
      this.#loaded = resolve;
      this.#failed = reject;
    });
    this.#ready.catch(() => {});
  }

  connectedCallback() {
    if (this.#started) return;
    this.#started = true;
    // The data block is the element's child, parsed after the element itself.
    if (document.readyState === 'loading') {
      document.addEventListener('DOMContentLoaded', () => this.#load(), {once: true});
    } else {
      this.#load();
    }
  }

  // A player taken out of the page stops; put back, it goes on when told to.
  disconnectedCallback() {
    this.#player?.playback.pause();
  }

  attributeChangedCallback(name, before, after) {
    if (before === after) return;
    // A new src is a new film, read from there even where a data block is.
    if (name === 'src' && this.#started && document.readyState !== 'loading') this.#load(true);
    if (!this.#player) return;
    if (name === 'loop') this.#player.setPlays(after === null ? 1 : Infinity);
    if (name === 'speed') this.#player.setSpeed(Number(after) || 1);
    if (name === 'fit') this.#player.fit();
    if (name === 'theme') this.#player.setTheme();
  }

  // Shows the film of the data block, else of `src`, in a new shadow root's
  // content, ending the one shown before.
  #load(fromSource = false) {
    this.#abort?.abort();
    const abort = this.#abort = new AbortController();
    this.#player = null;
    this.#root.adoptedStyleSheets = [sharedStyle];
    this.#root.innerHTML = ELEMENT_MARKUP;
    this.style.removeProperty('--font');
    this.style.colorScheme = '';
    this.#ready = this.#read(abort.signal, fromSource);
    this.#ready.then(this.#loaded, (error) => abort.signal.aborted || this.#failed(error));
  }

  async #read(signal, fromSource) {
    const screen = this.#root.getElementById('screen');
    let text;
    try {
      const block = !fromSource && this.querySelector('script[type="application/octet-stream"]');
      if (block) {
        text = block.textContent;
      } else if (this.hasAttribute('src')) {
        const address = new URL(this.getAttribute('src'), document.baseURI);
        const response = await fetch(address, {signal});
        if (!response.ok) throw new Error(`${response.status} ${response.statusText}`);
        text = await response.text();
      } else {
        throw new Error('it has no data');
      }
    } catch (error) {
      if (!signal.aborted) screen.textContent = `This film cannot be shown: ${error.message}.`;
      throw error;
    }
    const player = await startPlayer(this, this.#root, text, signal);
    if (signal.aborted) throw new Error('another film was asked for');
    if (!player) throw new Error(screen.textContent);
    this.#player = player;
    this.dispatchEvent(new Event('loadedmetadata'));
    player.begin();
  }

  play() {
    return this.#ready.then(() => this.#player.playback.play());
  }

  pause() {
    this.#player?.playback.pause();
  }

  get paused() { return !this.#player?.playback.playing; }
  get ended() { return Boolean(this.#player?.playback.ended); }
  get duration() { return this.#player ? this.#player.playback.times()[1] / 1000 : NaN; }
  get currentTime() { return this.#player ? this.#player.playback.times()[0] / 1000 : 0; }
  set currentTime(seconds) { this.#player?.seekTime(Number(seconds) * 1000); }
  get currentFrame() { return this.#player?.playback.frame ?? 0; }
  set currentFrame(frame) { this.#player?.seek(Math.floor(Number(frame)) || 0); }
  get frameCount() { return this.#player?.reel.frameCount ?? 0; }
  get playbackRate() { return this.#player?.playback.speed ?? 1; }
  set playbackRate(value) {
    if (Number(value) > 0) this.#player?.setSpeed(Number(value));
  }
  get loop() {
    return this.#player ? this.#player.playback.plays === Infinity : this.hasAttribute('loop');
  }
  set loop(value) {
    if (this.hasAttribute('loop') !== Boolean(value)) this.toggleAttribute('loop', Boolean(value));
    else this.#player?.setPlays(value ? Infinity : 1);
  }
}

if (!customElements.get('text-reel')) customElements.define('text-reel', TextReelElement);
