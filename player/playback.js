// The clock: which frame shows when, and play, pause, seek, speed and loop.
// It reads performance.now() against the frames' cumulative start times, so a
// late timer never delays the frames after it; showing them is controls.js's.

/**
 * The clock of `reel`, which calls `on_change` after any change of the frame
 * or the state.
 * @param {Reel} reel
 * @param {() => void} on_change
 */
function Playback(reel, on_change) {
  const StartOf = (frame) => reel.starts[frame] * reel.tick;
  const end = StartOf(reel.frameCount);
  let frame = 0;
  let playing = false;  // Stays true while a hidden tab holds the timer.
  let ended = false;  // Stopped on the last frame after the last play.
  let speed = 1;
  let plays = reel.loop;
  let pass = 0;
  let hidden = false;
  // The film's time in ms; while the timer runs, its time at the wall time `since`.
  let time = 0;
  let since = 0;
  let timer = 0;

  const Now = () => playing && !hidden ? time + (performance.now() - since) * speed : time;

  // Moves to the frame due now and sets the timer for the next; says if the
  // frame changed.
  const Step = () => {
    clearTimeout(timer);
    if (!playing || hidden) return false;
    let now = Now();
    // A play starts where the one before ended, to the millisecond.
    for (; now >= end; now -= end, time -= end) {
      if (++pass >= plays) {
        playing = false;
        ended = true;
        frame = reel.frameCount - 1;
        time = StartOf(frame);
        return true;
      }
    }
    // The last frame to start by `now`, with a millionth of a tick of slack
    // so that a timer firing on a frame's start shows that frame.
    const tick = now / reel.tick + 1e-6;
    let due = 0;
    for (let high = reel.frameCount - 1; due < high;) {
      const middle = (due + high + 1) >> 1;
      if (reel.starts[middle] <= tick) due = middle; else high = middle - 1;
    }
    // Timers count whole milliseconds; rounding up never fires early.
    timer = setTimeout(() => Step() && on_change(),
                       Math.max(1, Math.ceil((StartOf(due + 1) - now) / speed)));
    const changed = due !== frame;
    frame = due;
    return changed;
  };

  // Runs `change` at the film's time now, then sets the timer anew.
  const Change = (change) => {
    time = Now();
    since = performance.now();
    change();
    Step();
    on_change();
  };

  const clock = {
    get frame() { return frame; },
    get playing() { return playing; },
    /** The film's time (the frame's start, or the end once ended) and length, in ms. */
    Times: () => [ended ? end : StartOf(frame), end],
    Play() {
      if (playing) return;
      if (ended) {
        clock.Seek(0);
        pass = 0;
      }
      Change(() => playing = true);
    },
    Pause() {
      if (!playing) return;
      Change(() => {
        // The time stays within the frame on screen, even if its timer is late.
        time = Math.min(Math.max(time, StartOf(frame)), StartOf(frame + 1) - 1e-3);
        playing = false;
      });
    },
    Toggle: () => playing ? clock.Pause() : clock.Play(),
    /** Shows frame `to` (clamped) from its start; a playing film goes on. */
    Seek: (to) => Change(() => {
      frame = Math.min(Math.max(0, to), reel.frameCount - 1);
      time = StartOf(frame);
      ended = false;
    }),
    SetSpeed: (value) => Change(() => speed = value),
    /** Sets the plays (Infinity: forever), counted from now, before the film stops. */
    SetPlays: (value) => Change(() => {
      plays = value;
      pass = 0;
    }),
    /** Holds the timer while the tab is hidden; it goes on from the same time. */
    SetHidden: (value) => Change(() => hidden = value),
  };
  return clock;
}
