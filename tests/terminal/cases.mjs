// The table of escape-sequence cases the terminal is checked on: each
// names what it shows, gives the screen's size, and the bytes a program
// wrote (a string, written as UTF-8, or a Buffer), fed whole or in pieces
// of `piece` bytes, with resizes before the bytes at `at`. `joins` marks a
// case where the reference splits a cluster that ours joins.

const E = '\x1b';
const CSI = '\x1b[';
const fill = (n) => 'abcdefghijklmnopqrstuvwxyz0123456789'.repeat(4).slice(0, n);

export const CASES = [
  // Text and wrapping.
  { name: 'plain text and CR LF', columns: 10, rows: 3, input: 'hello\r\nworld' },
  { name: 'LF keeps the column', columns: 10, rows: 3, input: 'ab\ncd' },
  { name: 'wrap at the last column', columns: 5, rows: 3, input: 'abcdefg' },
  { name: 'pending wrap then CR', columns: 5, rows: 3, input: 'abcde\rX' },
  { name: 'pending wrap then LF', columns: 5, rows: 3, input: 'abcde\nX' },
  { name: 'pending wrap then BS', columns: 5, rows: 3, input: 'abcde\bX' },
  { name: 'pending wrap then CUF', columns: 5, rows: 3, input: `abcde${CSI}CX` },
  { name: 'pending wrap then cursor left', columns: 5, rows: 3, input: `abcde${CSI}DX` },
  { name: 'no auto-wrap overwrites the last column', columns: 5, rows: 3, input: `${CSI}?7labcdefg` },
  { name: 'auto-wrap back on', columns: 5, rows: 3, input: `${CSI}?7labcdefg${CSI}?7h\r\nabcdefg` },
  { name: 'wrap scrolls at the bottom', columns: 4, rows: 2, input: 'abcdefghij' },
  { name: 'wide characters', columns: 8, rows: 2, input: '\u4e00\u4e8cab\u4e09' },
  { name: 'wide character at the last column wraps', columns: 5, rows: 3, input: 'abcd\u4e00e' },
  { name: 'wide character with no auto-wrap at the last column', columns: 5, rows: 3, input: `${CSI}?7labcd\u4e00e` },
  { name: 'narrow over the left half of a wide cell', columns: 6, rows: 2, input: `\u4e00\u4e8c${CSI}1;1Hx` },
  { name: 'narrow over the right half of a wide cell', columns: 6, rows: 2, input: `\u4e00\u4e8c${CSI}1;2Hx` },
  { name: 'wide over two wide halves', columns: 6, rows: 2, input: `\u4e00\u4e8c${CSI}1;2H\u4e09` },
  { name: 'combining mark joins the cell before', columns: 8, rows: 2, input: 'e\u0301a\u0308\u0323b' },
  { name: 'combining mark after SGR', columns: 8, rows: 2, joins: true, input: `e${CSI}31m\u0301x` },
  { name: 'combining mark on a wide cell', columns: 8, rows: 2, input: '\u4e00\u0301x' },
  { name: 'combining mark at the last column', columns: 4, rows: 2, input: 'abcd\u0301e' },
  { name: 'UTF-8 cut across pieces', columns: 8, rows: 2, input: '\u00e9\u4e00\u{1F600}x', piece: 1 },
  { name: 'emoji widths', columns: 10, rows: 2, input: '\u{1F600}\u{1F680}a\u2764' },
  { name: 'emoji sequences kept as ours', columns: 12, rows: 2, joins: true, input: 'a\u{1F468}\u200d\u{1F469}\u200d\u{1F467}b\r\n\u{1F1E9}\u{1F1EA}c' },

  // Cursor movement.
  { name: 'CUP and HVP', columns: 10, rows: 5, input: `${CSI}3;4Hx${CSI}2;2fy${CSI}Hz` },
  { name: 'CUP past the screen is clamped', columns: 10, rows: 5, input: `${CSI}99;99Hx${CSI}99999999;1Hy` },
  { name: 'CUU CUD CUF CUB', columns: 10, rows: 6, input: `${CSI}4;5Ha${CSI}2Ab${CSI}3Bc${CSI}2Cd${CSI}5De${CSI}99Cf${CSI}99Dg` },
  { name: 'CNL and CPL', columns: 10, rows: 6, input: `${CSI}3;5Ha${CSI}2Eb${CSI}3Fc` },
  { name: 'CHA HPA VPA HPR VPR', columns: 10, rows: 6, input: `${CSI}5Ga${CSI}3\`b${CSI}4dc${CSI}2ad${CSI}ee` },
  { name: 'zero counts count as one', columns: 10, rows: 6, input: `${CSI}3;3H${CSI}0Aa${CSI}0Cb${CSI}0Bc` },
  { name: 'DECSC and DECRC', columns: 10, rows: 5, input: `${CSI}2;3H${CSI}31m${E}7${CSI}5;5H${CSI}0mx${E}8y` },
  { name: 'CSI s and u', columns: 10, rows: 5, input: `${CSI}2;3H${CSI}s${CSI}5;5Hx${CSI}uy` },
  { name: 'origin mode', columns: 10, rows: 8, input: `${CSI}3;6r${CSI}?6h${CSI}2;2Hx${CSI}99;1Hy${CSI}?6l${CSI}2;2Hz` },
  { name: 'cursor hidden', columns: 10, rows: 3, input: `${CSI}?25lab` },
  { name: 'cursor shown again', columns: 10, rows: 3, input: `${CSI}?25lab${CSI}?25h` },
  { name: 'DECSCUSR changes no cell', columns: 10, rows: 3, input: `a${CSI}5 qb${CSI}2 q` },

  // Editing.
  { name: 'ED 0 1 2', columns: 6, rows: 4, input: `${fill(24)}${CSI}2;3H${CSI}J${CSI}1;1Hxx${CSI}3;1Hyyyy${CSI}4;3H${CSI}1J` },
  { name: 'ED 2 with a background', columns: 6, rows: 3, input: `abc${CSI}44m${CSI}2J` },
  { name: 'EL 0 1 2', columns: 8, rows: 3, input: `${fill(24)}${CSI}1;4H${CSI}K${CSI}2;4H${CSI}1K${CSI}3;4H${CSI}2K` },
  { name: 'EL with a background and attributes', columns: 8, rows: 2, input: `abcdef${CSI}4G${CSI}1;4;41m${CSI}K` },
  { name: 'ECH', columns: 8, rows: 2, input: `abcdefgh${CSI}1;3H${CSI}3X${CSI}99X` },
  { name: 'ECH through a wide cell', columns: 8, rows: 2, input: `a\u4e00bcd${CSI}1;3H${CSI}X` },
  { name: 'ICH and DCH', columns: 8, rows: 3, input: `abcdefgh${CSI}1;3H${CSI}2@\r\nabcdefgh${CSI}2;3H${CSI}2P\r\nabcdefgh${CSI}3;2H${CSI}99P` },
  { name: 'ICH pushes a wide cell off', columns: 6, rows: 2, input: `abcd\u4e00${CSI}1;1H${CSI}@` },
  { name: 'DCH through a wide cell', columns: 6, rows: 2, input: `a\u4e00bcd${CSI}1;3H${CSI}P` },
  { name: 'insert mode', columns: 8, rows: 2, input: `abcdef${CSI}1;3H${CSI}4hXY${CSI}4lZ` },
  { name: 'IL and DL', columns: 4, rows: 5, input: `aaaa\r\nbbbb\r\ncccc\r\ndddd\r\neeee${CSI}2;2H${CSI}L${CSI}4;1H${CSI}2M` },
  { name: 'IL and DL inside a scroll region', columns: 4, rows: 5, input: `aaaa\r\nbbbb\r\ncccc\r\ndddd\r\neeee${CSI}2;4r${CSI}3;1H${CSI}L${CSI}2;1H${CSI}M` },
  { name: 'IL outside the scroll region does nothing', columns: 4, rows: 5, input: `aaaa\r\nbbbb\r\ncccc\r\ndddd\r\neeee${CSI}2;3r${CSI}5;1H${CSI}L` },
  { name: 'REP', columns: 10, rows: 2, input: `ab${CSI}3bc${CSI}b` },
  { name: 'REP of a wide character', columns: 10, rows: 2, input: `\u4e00${CSI}2b` },
  { name: 'DECALN', columns: 5, rows: 3, input: `xy${E}#8` },

  // Scrolling.
  { name: 'LF at the bottom scrolls', columns: 4, rows: 3, input: 'a\r\nb\r\nc\r\nd\r\ne' },
  { name: 'IND NEL RI', columns: 4, rows: 3, input: `a${E}Db${E}Ec${E}M${E}M${E}M${E}Md` },
  { name: 'SU and SD', columns: 4, rows: 4, input: `a\r\nb\r\nc\r\nd${CSI}S${CSI}2T` },
  { name: 'scroll region', columns: 4, rows: 6, input: `1\r\n2\r\n3\r\n4\r\n5\r\n6${CSI}2;4r${CSI}4;1H\n\nx${CSI}2;1H${E}My` },
  { name: 'cursor below the scroll region', columns: 4, rows: 6, input: `${CSI}2;3r${CSI}5;1Ha\n\n\nb` },
  { name: 'cursor above the scroll region', columns: 4, rows: 6, input: `1\r\n2\r\n3${CSI}3;5r${CSI}1;1H${E}M${E}Mx\n\ny` },
  { name: 'huge scroll region parameters are clamped', columns: 4, rows: 4, input: `1\r\n2\r\n3\r\n4${CSI}1;99999r${CSI}4;1H\nx` },
  { name: 'invalid scroll region is ignored', columns: 4, rows: 4, input: `${CSI}3;2r${CSI}2;2Hx` },
  { name: 'SU and SD inside a region', columns: 4, rows: 5, input: `1\r\n2\r\n3\r\n4\r\n5${CSI}2;4r${CSI}S${CSI}T${CSI}T` },

  // Tabs.
  { name: 'HT', columns: 20, rows: 2, input: 'a\tb\tc' },
  { name: 'HT at the end stays at the last column', columns: 10, rows: 2, input: 'a\t\t\tb' },
  { name: 'HTS and TBC', columns: 20, rows: 3, input: `${CSI}3G${E}H\r\ta\r\n${CSI}3g\tb${CSI}1;3H${CSI}g\r\n\tc` },
  { name: 'CHT and CBT', columns: 30, rows: 2, input: `${CSI}2Ia${CSI}Zb${CSI}3Zc` },
  { name: 'backspace', columns: 10, rows: 2, input: 'abc\b\bX\b\b\b\bY' },

  // The alternate screen.
  { name: '1049 enters a blank screen', columns: 6, rows: 3, input: `main${CSI}?1049halt` },
  { name: '1049 entered and left', columns: 6, rows: 3, input: `main${CSI}?1049h${CSI}2;2Halt${CSI}?1049lX` },
  { name: '47 entered and left', columns: 6, rows: 3, input: `main${CSI}?47h${CSI}2;2Halt${CSI}?47lX` },
  { name: '1047 entered and left', columns: 6, rows: 3, input: `main${CSI}?1047hxx${CSI}?1047lY${CSI}?1047h` },
  { name: 'alternate screen cleared with the background', columns: 6, rows: 3, input: `${CSI}42m${CSI}?1049hab` },

  // The DEC special graphics set.
  { name: 'line drawing through G0', columns: 12, rows: 3, input: `${E}(0lqqk\r\nx  x\r\nmqqj${E}(Bq` },
  { name: 'line drawing through SO and SI', columns: 36, rows: 2, input: `${E})0a\x0e\`abcdefghijklmnopqrstuvwxyz{|}~\x0fq` },
  { name: 'line drawing saved with the cursor', columns: 8, rows: 2, input: `${E}(0${E}7${E}(Bq${E}8q` },

  // SGR.
  { name: 'attributes set and cleared', columns: 14, rows: 2, input: `${CSI}1ma${CSI}2mb${CSI}22mc${CSI}3md${CSI}4me${CSI}7mf${CSI}9mg${CSI}23;24;27;29mh${CSI}0mi` },
  { name: 'the 16 colours', columns: 20, rows: 2, input: `${CSI}31ma${CSI}42mb${CSI}93mc${CSI}104md${CSI}39me${CSI}49mf` },
  { name: '256 and 24-bit colours, ; and : forms', columns: 10, rows: 2, input: `${CSI}38;5;196ma${CSI}48;5;21mb${CSI}38;2;10;20;30mc${CSI}48:2::40:50:60md${CSI}38:5:244me${CSI}mf` },
  { name: 'SGR with empty parameters', columns: 10, rows: 2, input: `${CSI}1;;31ma${CSI};mb` },
  { name: 'underline kinds', columns: 10, rows: 2, input: `${CSI}4:3ma${CSI}4:0mb${CSI}21mc${CSI}24md` },
  { name: 'inverse blanks show', columns: 10, rows: 2, input: `a${CSI}7m  ${CSI}0m` },

  // Sequences without effect on cells.
  { name: 'OSC titles', columns: 10, rows: 2, input: `${E}]0;title\x07a${E}]2;other${E}\\b` },
  { name: 'OSC colours change no cell', columns: 10, rows: 2, input: `${E}]4;1;rgb:00/ff/00\x07${E}]10;#123456\x07${E}]104\x07a` },
  { name: 'DCS APC PM SOS', columns: 10, rows: 2, input: `${E}P1$r0m${E}\\a${E}_apc${E}\\b${E}^pm${E}\\c${E}Xsos${E}\\d` },
  { name: 'queries, mouse, keypad and paste modes', columns: 10, rows: 2, input: `${CSI}6n${CSI}c${CSI}>c${CSI}?1000h${CSI}?1006h${CSI}?2004h${E}=${E}>${CSI}?1haz` },
  { name: 'unknown sequences', columns: 10, rows: 2, input: `a${CSI}99za${CSI}>5;1mb${CSI}?5wc${E}%Gd` },
  { name: 'synchronized update', columns: 10, rows: 2, input: `${CSI}?2026hab` },
  { name: 'synchronized update ended', columns: 10, rows: 2, input: `${CSI}?2026hab${CSI}?2026l` },

  // The parser.
  { name: 'a sequence split byte by byte', columns: 10, rows: 3, piece: 1, input: `${CSI}2;3H${CSI}38;2;1;2;3mab${E}]0;t\x07c${E}(0q` },
  { name: 'C0 inside a sequence is executed', columns: 10, rows: 3, input: `abc${CSI}2\r;3Hx${CSI}1\nAy` },
  { name: 'CAN and SUB abort', columns: 10, rows: 3, input: `${CSI}31\x18ma${CSI}2;3\x1aHb` },
  { name: 'ESC inside a sequence starts another', columns: 10, rows: 3, input: `${CSI}31${CSI}32ma` },
  { name: 'a lone ESC before text', columns: 10, rows: 3, input: `a${E}xb${E} c` },
  { name: 'BEL and other C0 do nothing', columns: 10, rows: 3, input: 'a\x07\x00\x01b\x7fc' },
  { name: 'VT and FF are line feeds', columns: 10, rows: 3, input: 'a\x0bb\x0cc' },
  { name: 'DECSTR', columns: 10, rows: 3, input: `${CSI}31m${CSI}?25l${CSI}4h${CSI}2;3r${CSI}!pab` },
  { name: 'RIS', columns: 10, rows: 3, input: `abc${CSI}31m${E}cx` },
  { name: 'LNM', columns: 10, rows: 3, input: `${CSI}20hab\ncd${CSI}20l\nef` },

  // Resizes.
  { name: 'resize narrower and wider', columns: 8, rows: 3, input: 'abc\r\ndef', resizes: [{ at: 8, columns: 12, rows: 4 }] },
  { name: 'resize fewer rows with the cursor low', columns: 4, rows: 4, input: 'a\r\nb\r\nc\r\nd', resizes: [{ at: 10, columns: 4, rows: 2 }] },
  { name: 'resize fewer rows with the cursor high', columns: 4, rows: 4, input: `a\r\nb${CSI}H`, resizes: [{ at: 7, columns: 4, rows: 2 }] },
  { name: 'resize wider joins a wrapped line', columns: 5, rows: 4, input: 'abcdefgh\r\nxy', resizes: [{ at: 12, columns: 10, rows: 4 }] },
  { name: 'resize narrower wraps a line', columns: 10, rows: 5, input: 'abcdefgh\r\nxy', resizes: [{ at: 12, columns: 4, rows: 5 }] },
  { name: 'resize narrower with the cursor mid-line', columns: 10, rows: 5, input: `abcdefgh${CSI}1;3H`, resizes: [{ at: 14, columns: 3, rows: 5 }] },
  { name: 'resize narrower and back', columns: 10, rows: 5, input: 'abcdefgh\r\nxy', resizes: [{ at: 12, columns: 3, rows: 5 }, { at: 12, columns: 10, rows: 5 }] },
  { name: 'resize with a pending wrap', columns: 5, rows: 4, input: 'abcde', resizes: [{ at: 5, columns: 8, rows: 4 }] },
  { name: 'resize to the exact width of a line', columns: 8, rows: 4, input: 'abcdef', resizes: [{ at: 6, columns: 6, rows: 4 }] },
  { name: 'resize narrower moves a wide cell down', columns: 8, rows: 4, input: 'abc\u4e00de\r\n', resizes: [{ at: 10, columns: 4, rows: 4 }] },
  { name: 'resize wider with colours', columns: 4, rows: 3, input: `${CSI}41mabcdef${CSI}0m`, resizes: [{ at: 13, columns: 8, rows: 3 }] },
  { name: 'resize fewer rows with text below the cursor', columns: 4, rows: 5, input: `a\r\nb\r\nc\r\nd\r\ne${CSI}2;1H`, resizes: [{ at: 19, columns: 4, rows: 3 }] },
  { name: 'resize fewer rows in the alternate screen', columns: 6, rows: 5, input: `${CSI}?1049h1\r\n2\r\n3\r\n4\r\n5${CSI}2;2H`, resizes: [{ at: 27, columns: 6, rows: 3 }] },
  { name: 'resize in the alternate screen', columns: 6, rows: 3, input: `${CSI}?1049hab`, resizes: [{ at: 10, columns: 8, rows: 4 }] },
];
