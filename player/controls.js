// The buttons, keys and fields, the fragment that names a paused frame, and
// the start, which wires the reel, the clock and the screen to the page. How
// the data is read, when a frame shows and how it is drawn are left to
// reel_data.js, playback.js and screen.js.

// `ms` as m:ss.
function clockText(ms) {
  const seconds = Math.floor(ms / 1000);
  return `${Math.floor(seconds / 60)}:${String(seconds % 60).padStart(2, '0')}`;
}

async function start() {
  const byId = (id) => document.getElementById(id);
  const screenElement = byId('screen');
  const reel = await readReel().catch((error) => {
    screenElement.textContent = `This film cannot be shown: ${error.message}.`;
  });
  if (!reel) return;
  const count = reel.frameCount;
  // The frame (from 0, clamped) that a fragment `#frame=N` names, or -1.
  const linkedFrame = () => {
    const match = /^#frame=(\d+)$/.exec(location.hash);
    return match ? Math.min(Math.max(1, Number(match[1])), count) - 1 : -1;
  };
  // The scheme and the font the page was given, before the screen measures
  // its font.
  const root = document.documentElement;
  if (reel.scheme) root.style.colorScheme = reel.scheme;
  if (reel.font) root.style.setProperty('--font', `${reel.font},`);
  const screen = createScreen(screenElement, reel);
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
      mark.onclick = () => playback.seek(frame);
    }
    position.after(marks);
    (chapterText = document.createElement('span')).id = 'chapter';
    counter.after(chapterText);
    keys.querySelector('dd:nth-of-type(3)').insertAdjacentHTML('afterend',
        '<dt><kbd>[</kbd> <kbd>]</kbd></dt><dd>previous or next chapter</dd>');
  }

  const render = () => {
    const {frame, playing} = playback;
    screen.show(frame);
    counter.textContent = `frame ${frame + 1} / ${count}`;
    clock.textContent = playback.times().map(clockText).join(' / ');
    position.value = frame + 1;
    const chapter = chapterOf(frame)?.label;
    if (chapterText) chapterText.textContent = chapter ?? '';
    position.setAttribute('aria-valuetext', counter.textContent + (chapter ? `, ${chapter}` : ''));
    play.classList.toggle('playing', playing);
    play.setAttribute('aria-label', playing ? 'Pause' : 'Play');
    screenElement.classList.toggle('playing', playing);
    // The address names a paused frame, to be linked; a playing film, none.
    const hash = playing ? '' : `#frame=${frame + 1}`;
    if (location.hash !== hash && (hash || linkedFrame() >= 0)) {
      history.replaceState(null, '', hash || location.pathname + location.search);
    }
  };
  const playback = createPlayback(reel, render);

  // Full screen fits the height too, less the controls'.
  const fit = () => screen.fit(byId('stage').clientWidth, document.fullscreenElement ?
      innerHeight - document.documentElement.scrollHeight + screenElement.offsetHeight : Infinity);
  const goTo = (frame) => {
    playback.pause();
    playback.seek(frame);
  };
  const stepFrame = (by) => () => goTo(playback.frame + by);
  const stepSpeed = (by) => () => {
    speed.selectedIndex = Math.min(Math.max(0, speed.selectedIndex + by), speed.length - 1);
    playback.setSpeed(Number(speed.value));
  };
  const actions = {
    ' ': playback.toggle,
    'k': playback.toggle,
    'ArrowLeft': stepFrame(-1),
    ',': stepFrame(-1),
    'ArrowRight': stepFrame(1),
    '.': stepFrame(1),
    'Home': () => playback.seek(0),
    'End': () => playback.seek(count - 1),
    '<': stepSpeed(-1),
    '>': stepSpeed(1),
    'f': () => (document.fullscreenElement ? document.exitFullscreen() :
                document.documentElement.requestFullscreen()).catch(() => {}),
    '?': () => keys.open ? keys.close() : keys.showModal(),
  };
  if (chapters.length) {
    // `[` goes back to the start of the chapter shown when more than a second of it has
    // passed, else to the chapter before it (or the film's start); `]` to the next chapter.
    // Either keeps playing or paused.
    actions['['] = () => {
      const chapter = chapterOf(playback.frame);
      const into = chapter && playback.times()[0] - reel.starts[chapter.frame] > 1000;
      playback.seek(into ? chapter.frame : chapterOf((chapter?.frame ?? 0) - 1)?.frame ?? 0);
    };
    actions[']'] = () => {
      const next = chapters.find((chapter) => chapter.frame > playback.frame);
      if (next) playback.seek(next.frame);
    };
  }
  const on = (target, type, handler) => target.addEventListener(type, handler);
  // A button does what its key does.
  for (const button of document.querySelectorAll('[data-key]')) {
    on(button, 'click', actions[button.dataset.key]);
  }
  on(position, 'input', () => playback.seek(position.valueAsNumber - 1));
  on(speed, 'change', () => playback.setSpeed(Number(speed.value)));
  on(loop, 'change', () => playback.setPlays(Number(loop.value)));
  // The keys that a focused control keeps for itself.
  const own = {BUTTON: /^ $/, SELECT: /^( |Arrow|Home|End)/, INPUT: /^(Arrow|Home|End)/};
  on(document, 'keydown', (event) => {
    const key = event.key.length === 1 ? event.key.toLowerCase() : event.key;
    if (!actions[key] || event.ctrlKey || event.metaKey || event.altKey ||
        (keys.open && key !== '?') || own[event.target.tagName]?.test(key)) {
      return;
    }
    event.preventDefault();
    actions[key]();
  });
  on(document, 'visibilitychange', () => playback.setHidden(document.hidden));
  on(document, 'fullscreenchange', () => {
    fullScreen.setAttribute('aria-pressed', document.fullscreenElement !== null);
    fit();
  });
  on(window, 'resize', fit);
  on(window, 'hashchange', () => linkedFrame() >= 0 && goTo(linkedFrame()));

  // A linked frame opens paused, the poster under reduced motion.
  const linked = linkedFrame();
  if (linked >= 0) playback.seek(linked);
  else if (matchMedia('(prefers-reduced-motion: reduce)').matches) playback.seek(reel.poster);
  else playback.play();
  playback.setHidden(document.hidden);
  fit();
  document.fonts.ready.then(fit);
}

start();
