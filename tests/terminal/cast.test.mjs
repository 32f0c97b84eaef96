// The table of escape-sequence cases again, each written as an asciicast
// recording and converted with `textreel --format json`: every frame of
// the reel compared cell by cell with the headless xterm.js fed the same
// events, instant by instant, the last frame with its screen at the end.
// A case fed whole is one "o" event; a case fed in pieces is one event a
// piece, each at its own time, so that frames are taken inside a split
// sequence; a resize is an "r" event between the bytes. An asciicast
// event holds text, so pieces are cut between characters, never inside
// one (the C++ program of reference.test.mjs cuts UTF-8 itself).

import { test } from 'node:test';
import assert from 'node:assert/strict';
import { mkdtempSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';

import { CASES } from './cases.mjs';
import { compareFrames, readAsciicast, reelOf, referenceInstants } from './reel_screens.mjs';

const work = mkdtempSync(join(tmpdir(), 'terminal-cast-'));

// The case's events: [seconds, code, data], 10 ms apart.
function events(testCase) {
  const text = testCase.input;
  const cuts = new Map();  // character offset -> resizes before it
  let offset = 0;
  const bytesBefore = [0];
  for (const character of text) {
    offset += Buffer.byteLength(character);
    bytesBefore.push(offset);
  }
  for (const resize of testCase.resizes ?? []) {
    const at = bytesBefore.indexOf(resize.at);
    assert.ok(at >= 0, 'a resize inside a character');
    if (!cuts.has(at)) cuts.set(at, []);
    cuts.get(at).push(`${resize.columns}x${resize.rows}`);
  }
  const characters = [...text];
  const list = [];
  let piece = '';
  let pieceBytes = 0;
  const time = () => (list.length + 1) / 100;
  const flush = () => {
    if (piece !== '') list.push([time(), 'o', piece]);
    piece = '';
    pieceBytes = 0;
  };
  for (let c = 0; c <= characters.length; ++c) {
    if (cuts.has(c)) {
      flush();
      for (const size of cuts.get(c)) list.push([time(), 'r', size]);
    }
    if (c === characters.length) break;
    piece += characters[c];
    pieceBytes += Buffer.byteLength(characters[c]);
    if (testCase.piece && pieceBytes >= testCase.piece) flush();
  }
  flush();
  return list;
}

// The recording as a file: version 3 for the cases in pieces (intervals
// between events), version 2 for the others.
function castText(testCase, list) {
  if (testCase.piece) {
    const header = { version: 3, term: { cols: testCase.columns, rows: testCase.rows } };
    let before = 0;
    const lines = list.map(([time, code, data]) => {
      const line = JSON.stringify([Number((time - before).toFixed(6)), code, data]);
      before = time;
      return line;
    });
    return [JSON.stringify(header), '# written by the suite', ...lines].join('\n') + '\n';
  }
  const header = { version: 2, width: testCase.columns, height: testCase.rows };
  return [header, ...list].map((line) => JSON.stringify(line)).join('\n') + '\n';
}

CASES.forEach((testCase, n) => {
  test(testCase.name, async () => {
    assert.equal(typeof testCase.input, 'string');
    const text = castText(testCase, events(testCase));
    const path = join(work, `case-${n}.cast`);
    writeFileSync(path, text);
    const reel = reelOf(path);
    const sizes = [testCase, ...(testCase.resizes ?? [])];
    assert.equal(reel.width, Math.max(...sizes.map((size) => size.columns)), 'the widest screen');
    assert.equal(reel.height, Math.max(...sizes.map((size) => size.rows)), 'the tallest screen');
    const instants = await referenceInstants(readAsciicast(text));
    compareFrames(reel, instants, { joins: testCase.joins });
  });
});
