// Small animations of the kinds people convert, made on the spot for the
// browser suites and their benchmarks: each gives the bytes of a frame file.
// None of them is taken from a real animation.

import { Bytes } from './support.mjs';

/** Lines of UTF-8 text, each ended by LF. */
export const Utf8 = (...lines) => Buffer.from(lines.map((line) => line + '\n').join(''), 'utf8');

/** An ESC [ ... m sequence. */
export const E = (parameters) => `\x1B[${parameters}m`;

// A ring of block shades, turning by a quarter of its shades a frame.
export function Donut(frames) {
  const kShades = ['░', '▒', '▓', '█'];
  const lines = [];
  for (let f = 0; f < frames; ++f) {
    for (let y = 0; y < 9; ++y) {
      let row = '';
      for (let x = 0; x < 22; ++x) {
        const dx = (x - 10.5) / 2.2, dy = y - 4;
        const d = Math.hypot(dx, dy);
        const turn = (Math.atan2(dy, dx) / (2 * Math.PI) + 1 + f / frames) % 1;
        row += d > 2 && d < 4.4 ? kShades[Math.floor(turn * 8) % 4] : ' ';
      }
      lines.push(row);
    }
  }
  return Utf8(...lines);
}

// A wide road scene of 6 rows and 300 columns: a car drives under clouds.
export function WideCartoon(frames) {
  const lines = [];
  for (let f = 0; f < frames; ++f) {
    const At = (text, x) => ' '.repeat(x) + text;
    lines.push(At('.-~~-.', 20 + 3 * f).padEnd(140) + At('.-~~~-.', 100 - 2 * f));
    lines.push(At("'-..-'", 20 + 3 * f));
    lines.push('');
    lines.push(At('  ______', 60 * f + 5));
    lines.push(At(' /|_||_\\`.__', 60 * f + 5));
    lines.push('_'.repeat(300));
  }
  return Utf8(...lines);
}

// A little film: a count line, then 5 rows of a figure walking by. The
// border rows repeat in every frame.
export function ShortFilm() {
  const kCounts = [3, 1, 2, 5, 1, 2];
  return Bytes(...kCounts.flatMap((count, f) => {
    const x = 2 + 3 * f;
    return [`${count}`, '.' + '-'.repeat(22) + '.',
            '|' + ' '.repeat(x) + (f === 3 ? '\\o/' : ' o ') + ' '.repeat(19 - x) + '|',
            '|' + ' '.repeat(x) + (f % 2 ? ' |\\' : '/| ') + ' '.repeat(19 - x) + '|',
            '|' + ' '.repeat(x) + (f % 2 ? ' | ' : '/ \\') + ' '.repeat(19 - x) + '|',
            "'" + '_'.repeat(22) + "'"].map((line) => line + '\r\n');
  }));
}

// An invader of 8x6 pixels, each two blanks on a 256-colour ground, its legs
// apart in one frame and together in the other.
export function Sprite(legs) {
  const kPixels = ['..X....X..', '...XXXX...', '..XX.XX.X.', '.XXXXXXXX.', '.X.XXXX.X.',
                   legs ? '.X......X.' : '..X....X..'];
  return kPixels.map((line, r) =>
    [...line].map((p) => (p === 'X' ? `${E(`48;5;${46 + r * 36}`)}  ` : `${E(49)}  `)).join('') +
    E(0) + ` ${E('1;38;5;208')}row ${r}${E(0)}`);
}

// A long film: a count line and 13 rows of 132 columns a frame, each
// frame shown for its entry of `ticks`, a border around
// a figure and a caption that move a little every frame.
export function LongFilm(ticks) {
  const lines = [];
  ticks.forEach((count, f) => {
    lines.push(`${count}\r\n`);
    for (let r = 0; r < 13; ++r) {
      let row;
      if (r === 0 || r === 12) {
        row = '+' + '-'.repeat(130) + '+';
      } else {
        const inside = Array(130).fill(' ');
        const x = (f * 3 + r * 5) % 120;
        for (const [i, ch] of [...'(o_o)'].entries()) inside[x + i] = ch;
        if (r === 6) [...`frame ${f}`].forEach((ch, i) => (inside[2 + i] = ch));
        row = '|' + inside.join('') + '|';
      }
      lines.push(row + '\r\n');
    }
  });
  return Bytes(...lines);
}

// Figures on coloured grounds, one in each row, walking a column a frame
// over a still picture of 6 rows of 120 columns, which is drawn anew every
// 9 frames; a frame number at the bottom right.
export function FigureOverPicture(frames) {
  const kPalette = '.:-=+*#%@/\\|_';
  const lines = [];
  for (let f = 0; f < frames; ++f) {
    const scene = Math.floor(f / 9);
    for (let r = 0; r < 6; ++r) {
      const cells = Array.from({length: 120}, (_, c) =>
        (scene * 7 + r * 13 + c * c) % 3 === 0 ? kPalette[(scene + r + c) % kPalette.length] : ' ');
      const x = (f + r * 7) % 110;
      let line = cells.join('');
      line = line.slice(0, x) + E(41 + r % 3) + (r % 2 ? '<o>' : '/ \\') + E(0) + line.slice(x + 3);
      if (r === 5) line = line.slice(0, 116) + String(f + 1).padStart(4);
      lines.push(line);
    }
  }
  return Utf8(...lines);
}

// Frames between "%" separator lines, of different heights, after a header
// line and with count lines, for --separator % --count-line --skip-lines 1
// and a range of frames 2 to 4: the lines outside the range are wider.
export function SeparatedFrames() {
  return Utf8('header ─ wider than any frame', '9', 'skipped', '%', '2', '┌┐', '└┘', '%',
              '1', '%',
              '3', 'a', 'b', 'c', '%', '1', 'not converted, wider than the rest');
}

// Two frames of 1000 rows, each ending in a row that says so.
export function ThousandLineFrames() {
  return Utf8(...Array.from({length: 2000}, (_, i) => `${i % 1000 === 999 ? 'last' : 'r'}${i}`));
}

// A party parrot's stand-in: 10 frames of 18 rows of 50 columns of ASCII
// shading, the bird swaying from frame to frame, each frame in a colour
// of its own, as terminal parrots are drawn.
export function Parrot() {
  const kShades = ' .,:;ox%#@';
  const kColours = [196, 208, 226, 46, 51, 21, 93, 201, 160, 118];
  const frames = [];
  for (let f = 0; f < 10; ++f) {
    const sway = Math.round(4 * Math.sin((2 * Math.PI * f) / 10));
    const rows = [];
    for (let r = 0; r < 18; ++r) {
      let row = '';
      for (let c = 0; c < 50; ++c) {
        // A head above a body, leaning with the sway.
        const x = c - 25 - sway * (1 - r / 18);
        const head = ((x + 4) / 7) ** 2 + ((r - 4) / 4) ** 2;
        const body = (x / 11) ** 2 + ((r - 12) / 6) ** 2;
        const inside = Math.min(head, body);
        const level = inside >= 1 ? 0 : Math.min(9, Math.floor((1 - inside) * 12));
        row += kShades[level];
      }
      rows.push(row.trimEnd());
    }
    frames.push(`${E(`38;5;${kColours[f]}`)}${rows.join('\n')}${E(0)}`);
  }
  return Buffer.from(frames.map((frame) => frame + '\n').join(''), 'utf8');
}

// A braille cat's stand-in: 2 frames of 20 rows of 40 braille cells, a
// cat's outline and fur in dots, its tail moved in the second frame.
export function BrailleCat() {
  const frames = [];
  for (let f = 0; f < 2; ++f) {
    const rows = [];
    for (let r = 0; r < 20; ++r) {
      let row = '';
      for (let c = 0; c < 40; ++c) {
        let bits = 0;
        // Each cell 2 dots wide, 4 high.
        for (let dy = 0; dy < 4; ++dy) {
          for (let dx = 0; dx < 2; ++dx) {
            const x = 2 * c + dx;
            const y = 4 * r + dy;
            const body = ((x - 40) / 26) ** 2 + ((y - 50) / 22) ** 2 < 1;
            const head = ((x - 40) / 15) ** 2 + ((y - 22) / 13) ** 2 < 1;
            const ears = Math.abs(x - 40) > 6 && Math.abs(x - 40) < 14 &&
                         y > 4 && y < 12 && y > 4 + (14 - Math.abs(x - 40));
            const tail = Math.abs(y - (60 - (f ? 0.6 : 0.3) * (x - 64))) < 3 && x > 62;
            const fur = (x * 7 + y * 3 + f) % 5 !== 0;
            if (((body || head) && fur) || ears || tail) bits |= 1 << [0, 3, 1, 4, 2, 5, 6, 7][dy * 2 + dx];
          }
        }
        row += bits === 0 ? ' ' : String.fromCodePoint(0x2800 + bits);
      }
      rows.push(row.trimEnd());
    }
    frames.push(rows.join('\n'));
  }
  return Buffer.from(frames.map((frame) => frame + '\n').join(''), 'utf8');
}
