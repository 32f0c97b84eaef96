// The <text-reel> element: its shadow root (the screen, the buttons and
// fields), its keys, its attributes, its media-like API and events, and the
// fragment that names a paused frame on a page that asks for it. How the
// data is read, when a frame shows and how it is drawn are left to
// reel_data.js, playback.js and screen.js.

// `ms` as m:ss.
function clockText(ms) {
  const seconds = Math.floor(ms / 1000);
  return `${Math.floor(seconds / 60)}:${String(seconds % 60).padStart(2, '0')}`;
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
// element hands on.
async function startPlayer(host, root, text) {
  const byId = (id) => root.getElementById(id);
  const screenElement = byId('screen');
  const reel = await readReel(text).catch((error) => {
    screenElement.textContent = `This film cannot be shown: ${error.message}.`;
  });
  if (!reel) return null;
  const count = reel.frameCount;
  const linking = host.hasAttribute('frame-link');
  // The frame (from 0, clamped) that a fragment `#frame=N` names, or -1; only
  // for an element that links its frames.
  const linkedFrame = () => {
    const match = linking && /^#frame=(\d+)$/.exec(location.hash);
    return match ? Math.min(Math.max(1, Number(match[1])), count) - 1 : -1;
  };
  // The scheme and the font the film was given, on the element itself (a
  // style of its own outranks its :host rules), before the screen measures
  // its font.
  if (reel.scheme) host.style.colorScheme = reel.scheme;
  if (reel.font) host.style.setProperty('--font', `${reel.font},`);
  // The style of the reel's own styles, after the shared one.
  const ownSheet = new CSSStyleSheet();
  root.adoptedStyleSheets = [...root.adoptedStyleSheets, ownSheet];
  const screen = createScreen(screenElement, reel, ownSheet);
  const [play, position, counter, clock, speed, loop, fullScreen, keys] =
      ['play', 'position', 'counter', 'clock', 'speed', 'loop', 'full-screen', 'keys'].map(byId);
  // No heading for a page without a title.
  const heading = byId('title');
  heading.textContent = reel.title;
  heading.hidden = !reel.title;
  position.max = count;
  if (reel.loop > 1 && reel.loop < Infinity) loop.add(new Option(`${reel.loop} times`, reel.loop));
  loop.value = reel.loop;

  // The chapters, in the order of their frames; one without a label is named by its number.
  const chapters = (reel.chapters ?? []).map(([frame, label], c) =>
    ({frame, label: label || `chapter ${c + 1}`}));
  const chapterOf = (frame) => chapters.findLast((chapter) => chapter.frame <= frame);
  let chapterText;
  if (chapters.length) {
    // A mark for each under the seek bar, for the pointer; the keys and the bar's value
    // text tell the same.
    const marks = document.createElement('div');
    marks.id = 'marks';
    marks.setAttribute('aria-hidden', true);
    for (const {frame, label} of chapters) {
      const mark = marks.appendChild(document.createElement('span'));
      mark.style.setProperty('--at', frame / Math.max(1, count - 1));
      mark.appendChild(document.createElement('b')).textContent = label;
      mark.onclick = () => seek(frame);
    }
    position.after(marks);
    (chapterText = document.createElement('span')).id = 'chapter';
    counter.after(chapterText);
    keys.querySelector('dd:nth-of-type(3)').insertAdjacentHTML('afterend',
        '<dt><kbd>[</kbd> <kbd>]</kbd></dt><dd>previous or next chapter</dd>');
  }

  // The media events, each told after the change that makes it, once the
  // change is done.
  const tell = (type) => queueMicrotask(() => host.dispatchEvent(new Event(type)));
  let told = {playing: false, ended: false, frame: -1, time: -1};
  const render = () => {
    const {frame, playing, ended} = playback;
    screen.show(frame);
    markFound(root, frame);
    counter.textContent = `frame ${frame + 1} / ${count}`;
    clock.textContent = playback.times().map(clockText).join(' / ');
    position.value = frame + 1;
    const chapter = chapterOf(frame)?.label;
    if (chapterText) chapterText.textContent = chapter ?? '';
    position.setAttribute('aria-valuetext', counter.textContent + (chapter ? `, ${chapter}` : ''));
    play.classList.toggle('playing', playing);
    play.setAttribute('aria-label', playing ? 'Pause' : 'Play');
    screenElement.classList.toggle('playing', playing);
    const time = playback.times()[0];
    if (time !== told.time || frame !== told.frame) tell('timeupdate');
    if (playing !== told.playing) tell(playing ? 'play' : 'pause');
    if (ended && !told.ended) tell('ended');
    told = {playing, ended, frame, time};
    // The address names a paused frame, to be linked; a playing film, none.
    const hash = playing ? '' : `#frame=${frame + 1}`;
    if (linking && location.hash !== hash && (hash || linkedFrame() >= 0)) {
      history.replaceState(null, '', hash || location.pathname + location.search);
    }
  };
  const playback = createPlayback(reel, render);
  const seek = (frame) => {
    playback.seek(frame);
    tell('seeked');
  };
  const setSpeed = (value) => {
    playback.setSpeed(value);
    tell('ratechange');
  };
  // Sets the speed from outside the field, which shows it if it offers it.
  const speedOption = (value) =>
    [...speed.options].find((option) => Number(option.value) === value);
  const showSpeed = (value) => {
    setSpeed(value);
    if (speedOption(value)) speed.value = speedOption(value).value;
    else speed.selectedIndex = -1;
  };

  // Full screen fits the height too, less the controls' and the element's edges.
  const fit = () => {
    let roomHeight = Infinity;
    if (document.fullscreenElement === host) {
      const style = getComputedStyle(host);
      roomHeight = host.clientHeight - parseFloat(style.paddingTop) -
          parseFloat(style.paddingBottom) - byId('player').offsetHeight + screenElement.offsetHeight;
    }
    screen.fit(byId('stage').clientWidth, roomHeight);
  };
  const goTo = (frame) => {
    playback.pause();
    seek(frame);
  };
  createFind(root, reel, playback, goTo);
  const stepFrame = (by) => () => goTo(playback.frame + by);
  const stepSpeed = (by) => () => {
    speed.selectedIndex = Math.min(Math.max(0, speed.selectedIndex + by), speed.length - 1);
    setSpeed(Number(speed.value));
  };
  const actions = {
    ' ': playback.toggle,
    'k': playback.toggle,
    'ArrowLeft': stepFrame(-1),
    ',': stepFrame(-1),
    'ArrowRight': stepFrame(1),
    '.': stepFrame(1),
    'Home': () => seek(0),
    'End': () => seek(count - 1),
    '<': stepSpeed(-1),
    '>': stepSpeed(1),
    'f': () => (document.fullscreenElement === host ? document.exitFullscreen() :
                host.requestFullscreen()).catch(() => {}),
    '?': () => keys.open ? keys.close() : keys.showModal(),
    '/': () => openFind(root),
  };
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
  const on = (target, type, handler) => target.addEventListener(type, handler);
  // A button does what its key does.
  for (const button of root.querySelectorAll('[data-key]')) {
    on(button, 'click', actions[button.dataset.key]);
  }
  on(position, 'input', () => seek(position.valueAsNumber - 1));
  on(speed, 'change', () => setSpeed(Number(speed.value)));
  on(loop, 'change', () => playback.setPlays(Number(loop.value)));
  // The keys that a focused control keeps for itself.
  const own = {BUTTON: /^ $/, SELECT: /^( |Arrow|Home|End)/, INPUT: /^(Arrow|Home|End)/};
  // Keys act on the element that holds the focus, or, while nothing holds
  // it, on the page's one element, if it has but one.
  on(document, 'keydown', (event) => {
    const key = event.key.length === 1 ? event.key.toLowerCase() : event.key;
    const path = event.composedPath();
    const idle = !document.activeElement || document.activeElement === document.body;
    const mine = path.includes(host) ||
        idle && host.isConnected && document.querySelectorAll('text-reel').length === 1;
    if (!mine || !actions[key] || event.ctrlKey || event.metaKey || event.altKey ||
        event.defaultPrevented || (keys.open && key !== '?') || own[path[0].tagName]?.test(key)) {
      return;
    }
    event.preventDefault();
    actions[key]();
  });
  on(document, 'visibilitychange', () => playback.setHidden(document.hidden));
  on(document, 'fullscreenchange', () => {
    fullScreen.setAttribute('aria-pressed', document.fullscreenElement === host);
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
    document.fonts.ready.then(fit);
  };

  return {
    playback, reel, seek, begin,
    setSpeed: showSpeed,
    setPlays(value) {
      playback.setPlays(value);
      loop.value = value;
    },
    seekTime(ms) {
      playback.seekTime(ms);
      tell('seeked');
    },
  };
}

/**
 * <text-reel>: plays the reel of its `src` (a .reel file, fetched) or of the
 * non-running script block it holds. Attributes: `src`, `controls`,
 * `autoplay`, `loop` (forever; without it the reel's own), `poster` (a frame
 * from 1), `speed`, `start` (a time or `frame=N`), and `frame-link` for a
 * page whose address names the paused frame. Its API is a media element's:
 * play(), pause(), currentTime and duration in seconds, paused, ended,
 * playbackRate, loop, and currentFrame (from 0) and frameCount; its events
 * play, pause, ended, timeupdate, seeked, ratechange and loadedmetadata.
 */
class TextReelElement extends HTMLElement {
  static observedAttributes = ['loop', 'speed'];
  #root;
  #player = null;
  // Settled once the film is read: play() waits for it, and fails with it.
  #ready;
  #loaded;
  #failed;
  #started = false;

  constructor() {
    super();
    this.#root = this.attachShadow({mode: 'open'});
    if (!sharedStyle) {
      sharedStyle = new CSSStyleSheet();
      sharedStyle.replaceSync(ELEMENT_STYLE);
    }
    this.#root.adoptedStyleSheets = [sharedStyle];
    this.#root.innerHTML = ELEMENT_MARKUP;
    this.#ready = new Promise((resolve, reject) => {
      this.#loaded = resolve;
      this.#failed = reject;
    });
    this.#ready.catch(() => {});
  }

  connectedCallback() {
    // Focusable by a click, so that its keys come to it, but in no tab order
    // of its own: its controls have theirs.
    if (!this.hasAttribute('tabindex')) this.tabIndex = -1;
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
    if (!this.#player || before === after) return;
    if (name === 'loop') this.#player.setPlays(after === null ? 1 : Infinity);
    if (name === 'speed') this.#player.setSpeed(Number(after) || 1);
  }

  async #load() {
    const screen = this.#root.getElementById('screen');
    let text;
    try {
      const block = this.querySelector('script[type="application/octet-stream"]');
      if (block) {
        text = block.textContent;
      } else if (this.hasAttribute('src')) {
        const response = await fetch(new URL(this.getAttribute('src'), document.baseURI));
        if (!response.ok) throw new Error(`${response.status} ${response.statusText}`);
        text = await response.text();
      } else {
        throw new Error('it has no data');
      }
    } catch (error) {
      screen.textContent = `This film cannot be shown: ${error.message}.`;
      this.#failed(error);
      return;
    }
    this.#player = await startPlayer(this, this.#root, text);
    if (!this.#player) {
      this.#failed(new Error(screen.textContent));
      return;
    }
    this.dispatchEvent(new Event('loadedmetadata'));
    this.#player.begin();
    this.#loaded();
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
