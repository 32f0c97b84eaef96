// The reference emulator: the headless xterm.js with its Unicode 11 widths,
// fed the same bytes as ours, its screen read back in the shape that
// terminal_cells prints, colours resolved through the xterm palette.

import xtermHeadless from '@xterm/headless';
import unicode11 from '@xterm/addon-unicode11';

const { Terminal } = xtermHeadless;
const { Unicode11Addon } = unicode11;

// The xterm palette: 16 colours, the 6x6x6 cube and 24 greys, as xterm's
// own resources define them.
const BASIC = [
  0x000000, 0xcd0000, 0x00cd00, 0xcdcd00, 0x0000ee, 0xcd00cd, 0x00cdcd,
  0xe5e5e5, 0x7f7f7f, 0xff0000, 0x00ff00, 0xffff00, 0x5c5cff, 0xff00ff,
  0x00ffff, 0xffffff,
];

function paletteColor(index) {
  if (index < 16) return BASIC[index];
  if (index < 232) {
    const level = (v) => (v === 0 ? 0 : 55 + 40 * v);
    const cube = index - 16;
    return (level(Math.floor(cube / 36)) << 16) |
      (level(Math.floor(cube / 6) % 6) << 8) | level(cube % 6);
  }
  const grey = 8 + 10 * (index - 232);
  return (grey << 16) | (grey << 8) | grey;
}

function spell(rgb) {
  return '#' + rgb.toString(16).padStart(6, '0');
}

function colorOf(cell, which) {
  if (which === 'fg') {
    if (cell.isFgDefault()) return 'default';
    if (cell.isFgPalette()) return spell(paletteColor(cell.getFgColor()));
    return spell(cell.getFgColor());
  }
  if (cell.isBgDefault()) return 'default';
  if (cell.isBgPalette()) return spell(paletteColor(cell.getBgColor()));
  return spell(cell.getBgColor());
}

// The bits of our cell styles: bold 1, faint 2, italic 4, underline 8,
// inverse 16, strike 32.
function flagsOf(cell) {
  return (cell.isBold() ? 1 : 0) | (cell.isDim() ? 2 : 0) |
    (cell.isItalic() ? 4 : 0) | (cell.isUnderline() ? 8 : 0) |
    (cell.isInverse() ? 16 : 0) | (cell.isStrikethrough() ? 32 : 0);
}

// One reference terminal fed as a test goes: writes and resizes in order,
// its screen read back at any point.
export class ReferenceTerminal {
  constructor(columns, rows) {
    this.terminal = new Terminal({
      cols: columns, rows, allowProposedApi: true, scrollback: 1000,
    });
    this.terminal.loadAddon(new Unicode11Addon());
    this.terminal.unicode.activeVersion = '11';
  }

  write(bytes) {
    return new Promise((resolve) => this.terminal.write(bytes, resolve));
  }

  resize(columns, rows) {
    this.terminal.resize(columns, rows);
  }

  // The screen in the shape terminal_cells prints: every column of every
  // row, the second column of a wide cell a cell of width 0.
  screen() {
    const terminal = this.terminal;
    const buffer = terminal.buffer.active;
    const lines = [];
    for (let y = 0; y < terminal.rows; ++y) {
      const line = buffer.getLine(buffer.baseY + y);
      const cells = [];
      for (let x = 0; x < terminal.cols; ++x) {
        const cell = line.getCell(x);
        const width = cell.getWidth();
        cells.push({
          text: width === 0 ? '' : (cell.getChars() || ' '),
          width,
          fg: colorOf(cell, 'fg'),
          bg: colorOf(cell, 'bg'),
          flags: flagsOf(cell),
        });
      }
      lines.push(cells);
    }
    const core = terminal._core;
    return {
      columns: terminal.cols,
      rows: terminal.rows,
      cursor: {
        row: buffer.cursorY,
        column: Math.min(buffer.cursorX, terminal.cols - 1),
        visible: !core.coreService.isCursorHidden,
      },
      alternate: buffer.type === 'alternate',
      synchronized: terminal.modes.synchronizedOutputMode,
      lines,
    };
  }

  dispose() {
    this.terminal.dispose();
  }
}

/**
 * Runs `bytes` through the reference.
 * @param {{columns: number, rows: number, bytes: Uint8Array,
 *          piece?: number, resizes?: {at: number, columns: number,
 *          rows: number}[]}} run
 */
export async function referenceScreen(run) {
  const terminal = new ReferenceTerminal(run.columns, run.rows);
  const resizes = [...(run.resizes ?? [])];
  let at = 0;
  while (at < run.bytes.length || resizes.length > 0) {
    if (resizes.length > 0 && resizes[0].at <= at) {
      const resize = resizes.shift();
      terminal.resize(resize.columns, resize.rows);
      continue;
    }
    let end = run.bytes.length;
    if (run.piece) end = Math.min(end, at + run.piece);
    if (resizes.length > 0) end = Math.min(end, resizes[0].at);
    await terminal.write(run.bytes.subarray(at, end));
    at = end;
  }
  const result = terminal.screen();
  terminal.dispose();
  return result;
}
