// The clock: which frame shows when; play, pause, seek, speed and loop. It
// reads performance.now() against the frames' start times, so that a late
// timer never delays the frames after it; drawing the frame is left to
// whoever it tells of a change.

/**
 * A clock's state and commands; `times()` gives the film's time now (the end
 * once ended) and its length, in ms.
 * @typedef {{frame: number, playing: boolean, ended: boolean, speed: number,
 *   plays: number, times: () => [number, number],
 *   play: () => void, pause: () => void, toggle: () => void,
 *   seek: (to: number) => void, seekTime: (ms: number) => void,
 *   setSpeed: (value: number) => void,
 *   setPlays: (value: number) => void, setHidden: (value: boolean) => void}} Playback
 */

/**
 * The clock of `reel`, which calls `onChange` after any change and on each
 * whole `grain` ms of the film's time while it plays (the time shown moves
 * on then, also within a long frame).
 * @param {Reel} reel
 * @param {() => void} onChange
 * @param {number} grain
 * @returns {Playback}
 */
function createPlayback(reel, onChange, grain) {
  const {starts, frameCount} = reel;
  const end = starts[frameCount];
  let frame = 0;
  let playing = false;  // Stays true while a hidden tab holds the timer.
  let ended = false;  // Stopped on the last frame after the last play.
  let speed = 1;
  let plays = reel.loop;
  let pass = 0;
  let hidden = false;
  // The film's time in ms; while it runs, the time at performance.now() `since`.
  let time = 0;
  let since = 0;
  let timer = 0;

  // The last frame to start by `ms`.
  const frameAt = (ms) => {
    let at = 0;
    for (let high = frameCount - 1; at < high;) {
      const middle = (at + high + 1) >> 1;
      if (starts[middle] <= ms) at = middle; else high = middle - 1;
    }
    return at;
  };

  const timeNow = () => playing && !hidden ? time + (performance.now() - since) * speed : time;

  // Moves to the frame due now and sets the timer for the next frame's start
  // or the film's next whole grain, whichever comes first.
  const step = () => {
    clearTimeout(timer);
    if (!playing || hidden) return;
    let now = timeNow();
    // A play starts where the one before ended, to the millisecond.
    for (; now >= end; now -= end, time -= end) {
      if (++pass >= plays) {
        playing = false;
        ended = true;
        frame = frameCount - 1;
        time = starts[frame];
        return;
      }
    }
    // The frame due now, with a millionth of a tick of slack.
    frame = frameAt(now + reel.tick * 1e-6);
    const next = Math.min(starts[frame + 1], (Math.floor(now / grain) + 1) * grain);
    // Timers count whole milliseconds: rounding up never fires early.
    timer = setTimeout(update, Math.max(1, Math.ceil((next - now) / speed)));
  };

  // Runs `change`, if any, at the film's time now, and sets the timer anew.
  const update = (change) => {
    time = timeNow();
    since = performance.now();
    change?.();
    step();
    onChange();
  };

  const clock = {
    get frame() { return frame; },
    get playing() { return playing; },
    get ended() { return ended; },
    get speed() { return speed; },
    get plays() { return plays; },
    /** The film's time now (the end once ended) and length, in ms. */
    times: () => [ended ? end : timeNow(), end],
    play() {
      if (ended) {
        pass = 0;
        clock.seek(0);
      }
      if (!playing) update(() => playing = true);
    },
    pause() {
      if (!playing) return;
      update(() => {
        // The time stays in the frame on screen, even if its timer is late.
        time = clamp(time, starts[frame], starts[frame + 1] - 1e-3);
        playing = false;
      });
    },
    toggle: () => playing ? clock.pause() : clock.play(),
    /** Shows frame `to` (clamped) from its start. */
    seek: (to) => update(() => {
      frame = clamp(to, 0, frameCount - 1);
      time = starts[frame];
      ended = false;
    }),
    /** Shows the frame due at `ms` of the film's time (clamped), from that time. */
    seekTime: (ms) => update(() => {
      time = clamp(ms, 0, end - 1e-3);
      frame = frameAt(time);
      ended = false;
    }),
    setSpeed: (value) => update(() => speed = value),
    /** Sets the plays from now (Infinity: forever) before the film stops. */
    setPlays: (value) => update(() => {
      plays = value;
      pass = 0;
    }),
    /** Holds the film while the tab is hidden. */
    setHidden: (value) => update(() => hidden = value),
  };
  return clock;
}
