// Programs recorded on this machine under a pseudo-terminal of a fixed
// size, for the suites that compare them with the reference
// (recorded.test.mjs) and play them in the player page
// (tests/player/recordings.test.mjs). pty_record writes an asciicast
// recording (version 2 or 3); util-linux `script`, run under pty_record so
// that its terminal has the size, writes a typescript with an advanced
// timing file, a resize as its S line.
//
// Each recording returns the file textreel reads, the options it needs,
// and the recording as reel_screens.mjs reads it for the reference.

import { execFileSync, spawnSync } from 'node:child_process';
import { chmodSync, mkdirSync, readFileSync, rmSync, symlinkSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';

import { readAsciicast, readTypescript } from './reel_screens.mjs';

export const PTY_RECORD = process.env.PTY_RECORD ?? '../../build/tests/terminal/pty_record';

// The program `name` as found on PATH, or null.
export function onPath(name) {
  const found = spawnSync('sh', ['-c', `command -v ${name}`], { encoding: 'utf8' });
  return found.status === 0 ? found.stdout.trim() : null;
}

function recorderArgs({ columns, rows, version = 2, folder, resizeAfter, resizeTo }) {
  const args = [String(columns), String(rows), String(version)];
  if (folder) args.push('--folder', folder);
  if (resizeAfter) args.push('--resize-after', resizeAfter, resizeTo);
  return args;
}

// Records `argv` as an asciicast file `name`.cast in `work`.
export function recordCast(work, name, run, argv) {
  const text = execFileSync(PTY_RECORD, [...recorderArgs(run), '--', ...argv], {
    encoding: 'utf8',
    timeout: 30000,
  });
  const path = join(work, `${name}.cast`);
  writeFileSync(path, text);
  return { name, path, options: [], recording: readAsciicast(text) };
}

// Records the shell command `command` with util-linux script into the
// typescript `name`.txt and its timing file `name`.tm in `work`.
export function recordScript(work, name, run, command) {
  const typescript = join(work, `${name}.txt`);
  const timing = join(work, `${name}.tm`);
  execFileSync(PTY_RECORD, [
    ...recorderArgs(run), '--', 'script', '--quiet', '--log-timing', timing,
    '--logging-format', 'advanced', '--command', command, typescript,
  ], { timeout: 30000, env: { ...process.env, SHELL: '/bin/sh' } });
  return {
    name,
    path: typescript,
    options: ['--timing', timing],
    recording: readTypescript(readFileSync(typescript), readFileSync(timing, 'utf8')),
  };
}

// The colours ls is told to use, so that its output does not depend on the
// user's settings: bold blue folders, bold cyan links, bold green
// programs, bold red archives, a 256-colour orange for pictures, and
// white on a 256-colour red for links to nothing.
export const LS_COLORS = 'di=1;34:ln=1;36:ex=1;32:*.tar.gz=1;31:*.png=38;5;208:or=38;2;255;255;255;48;5;196';

// A folder of one file of each kind ls colours.
export function lsFolder(work) {
  const folder = join(work, 'listed');
  rmSync(folder, { recursive: true, force: true });
  mkdirSync(join(folder, 'docs'), { recursive: true });
  writeFileSync(join(folder, 'notes.txt'), 'notes\n');
  writeFileSync(join(folder, 'run.sh'), '#!/bin/sh\n');
  chmodSync(join(folder, 'run.sh'), 0o755);
  writeFileSync(join(folder, 'backup.tar.gz'), '');
  writeFileSync(join(folder, 'photo.png'), '');
  symlinkSync('notes.txt', join(folder, 'link'));
  symlinkSync('nowhere', join(folder, 'dangling'));
  return folder;
}

export const LS_NAMES = ['backup.tar.gz', 'dangling', 'docs', 'link', 'notes.txt', 'photo.png', 'run.sh'];

// A coloured `ls`, 40 x 8, as an asciicast of version 2.
export function lsColor(work) {
  const folder = lsFolder(work);
  return recordCast(work, 'ls-color', { columns: 40, rows: 8, folder },
    ['env', `LS_COLORS=${LS_COLORS}`, 'ls', '--color=always', '-C']);
}

// The same through script: a typescript of the same listing.
export function lsScript(work) {
  const folder = lsFolder(work);
  return recordScript(work, 'ls-script', { columns: 40, rows: 8, folder },
    `LS_COLORS='${LS_COLORS}' ls --color=always -C`);
}

export const PROGRESS_STEPS = 20;

// A progress bar of PROGRESS_STEPS steps, each a CR and the bar again, the
// cursor hidden meanwhile, as an asciicast of version 3.
export function progressBar(work) {
  const script = join(work, 'progress.js');
  writeFileSync(script, `
const steps = ${PROGRESS_STEPS};
let done = 0;
process.stdout.write('copying\\n\\x1b[?25l');
const tick = () => {
  const bar = '\\x1b[32m' + '\\u2588'.repeat(done) + '\\x1b[0m' + '\\u2591'.repeat(steps - done);
  process.stdout.write('\\r' + bar + ' ' + String(done * 5).padStart(3) + '%');
  if (done++ < steps) setTimeout(tick, 60);
  else setTimeout(() => process.stdout.write('\\x1b[?25h\\n\\x1b[1mdone\\x1b[0m\\n'), 60);
};
tick();
`);
  return recordCast(work, 'progress', { columns: 32, rows: 6, version: 3 }, [process.execPath, script]);
}

// The file the full-screen program shows.
export const SHOWN_FILE = ['#!/bin/sh', '# count to three', 'for i in 1 2 3; do', '  echo "line $i"', 'done'];

// A full-screen program of the suite's own, for a machine without vim, and
// for the resize in the alternate screen: it enters the alternate screen,
// draws a box of DEC line drawing as wide as the terminal with the file
// in it, draws it again at the new size when the terminal is resized, and
// leaves.
function ownScreenProgram(work) {
  const script = join(work, 'screen.js');
  writeFileSync(script, `
const lines = ${JSON.stringify(SHOWN_FILE)};
const draw = () => {
  const width = process.stdout.columns, height = process.stdout.rows;
  let out = '\\x1b[H\\x1b[2J\\x1b[44;97m\\x1b(0l' + 'q'.repeat(width - 2) + 'k\\x1b(B\\x1b[0m';
  for (let y = 2; y < height; ++y) {
    const text = (lines[y - 2] ?? '').slice(0, width - 2);
    out += '\\x1b[' + y + ';1H\\x1b(0x\\x1b(B' + text + '\\x1b[' + y + ';' + width + 'H\\x1b(0x\\x1b(B';
  }
  out += '\\x1b[' + height + ';1H\\x1b(0m' + 'q'.repeat(width - 2) + 'j\\x1b(B';
  out += '\\x1b[' + height + ';3H ' + width + 'x' + height + ' \\x1b[2;2H';
  process.stdout.write(out);
};
process.stdout.write('\\x1b[?1049h');
draw();
process.stdout.on('resize', draw);
setTimeout(() => process.stdout.write('\\x1b[?1049l'), 600);
setTimeout(() => process.exit(0), 700);
`);
  return [process.execPath, script];
}

// vim showing SHOWN_FILE with its colours (or, without vim, the suite's
// own program) in the alternate screen, 40 x 10, as an asciicast of
// version 2.
export function fullScreen(work) {
  const file = join(work, 'shown.sh');
  writeFileSync(file, SHOWN_FILE.join('\n') + '\n');
  const argv = onPath('vim') ?
    ['vim', '-u', 'NONE', '-N', '-n', '-i', 'NONE', '-c', 'syntax on', '-c', 'redraw',
     '-c', 'sleep 300m', '-c', 'qa!', file] :
    ownScreenProgram(work);
  return recordCast(work, 'full-screen', { columns: 40, rows: 10 }, argv);
}

// A shell printing lines too long for its 30 columns, resized to 20 x 6
// after them, then printing the size it now has and more lines: through
// script (the S line) or as an asciicast (an "r" event).
export const RESIZE_COMMAND =
  'echo "a line of text longer than the screen is wide"; echo "second row"; echo READY; ' +
  'sleep 0.3; stty size; echo "after the resize, another long line"';

export function resizedScript(work) {
  return recordScript(work, 'resized-script',
    { columns: 30, rows: 8, resizeAfter: 'READY', resizeTo: '20x6' }, RESIZE_COMMAND);
}

export function resizedCast(work) {
  return recordCast(work, 'resized',
    { columns: 30, rows: 8, resizeAfter: 'READY', resizeTo: '20x6' }, ['sh', '-c', RESIZE_COMMAND]);
}

// The suite's own full-screen program resized in the alternate screen from
// 36 x 9 to 28 x 7.
export function fullScreenResized(work) {
  return recordCast(work, 'full-screen-resized',
    { columns: 36, rows: 9, resizeAfter: 'x9 ', resizeTo: '28x7' }, ownScreenProgram(work));
}
