// The clock: which frame shows when; play, pause, seek, speed and loop. It
// reads performance.now() against the frames' start times, so that a late
// timer never delays the frames after it.

/**
 * The clock of `reel`, which calls `on_change` after any change and on each
 * whole second of the film's time while it plays.
 * @param {Reel} reel
 * @param {() => void} on_change
 */
function Playback(reel, on_change) {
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

  const Now = () => playing && !hidden ? time + (performance.now() - since) * speed : time;

  // Moves to the frame due now and sets the timer for the next frame's start
  // or the film's next whole second, whichever comes first.
  const Step = () => {
    clearTimeout(timer);
    if (!playing || hidden) return;
    let now = Now();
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
    // The last frame to start by `now`, with a millionth of a tick of slack.
    const by = now + reel.tick * 1e-6;
    frame = 0;
    for (let high = frameCount - 1; frame < high;) {
      const middle = (frame + high + 1) >> 1;
      if (starts[middle] <= by) frame = middle; else high = middle - 1;
    }
    const next = Math.min(starts[frame + 1], (Math.floor(now / 1000) + 1) * 1000);
    // Timers count whole milliseconds: rounding up never fires early.
    timer = setTimeout(Change, Math.max(1, Math.ceil((next - now) / speed)));
  };

  // Runs `change`, if any, at the film's time now, and sets the timer anew.
  const Change = (change) => {
    time = Now();
    since = performance.now();
    change?.();
    Step();
    on_change();
  };

  const clock = {
    get frame() { return frame; },
    get playing() { return playing; },
    /** The film's time now (the end once ended) and length, in ms. */
    Times: () => [ended ? end : Now(), end],
    Play() {
      if (ended) {
        pass = 0;
        clock.Seek(0);
      }
      if (!playing) Change(() => playing = true);
    },
    Pause() {
      if (!playing) return;
      Change(() => {
        // The time stays in the frame on screen, even if its timer is late.
        time = Math.min(Math.max(time, starts[frame]), starts[frame + 1] - 1e-3);
        playing = false;
      });
    },
    Toggle: () => playing ? clock.Pause() : clock.Play(),
    /** Shows frame `to` (clamped) from its start. */
    Seek: (to) => Change(() => {
      frame = Math.min(Math.max(0, to), frameCount - 1);
      time = starts[frame];
      ended = false;
    }),
    SetSpeed: (value) => Change(() => speed = value),
    /** Sets the plays from now (Infinity: forever) before the film stops. */
    SetPlays: (value) => Change(() => {
      plays = value;
      pass = 0;
    }),
    /** Holds the film while the tab is hidden. */
    SetHidden: (value) => Change(() => hidden = value),
  };
  return clock;
}
