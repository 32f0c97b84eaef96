// The look a page is given, in Chromium: --theme (auto, dark, light or a
// theme file) on the player page and the SVG in a dark and a light
// scheme, --font first in the computed font stack, and the heading the
// title makes. Expected colours are the theme file's as written here, the
// page's own two schemes and xterm's palette (text_model.mjs), never read
// from what textreel wrote.

import assert from 'node:assert/strict';
import { writeFileSync, mkdirSync } from 'node:fs';
import path from 'node:path';
import { pathToFileURL } from 'node:url';
import { after, before, describe, it } from 'node:test';
import { LaunchBrowser, RunTextreel, WithPlayerPage, outDir } from './support.mjs';
import { CssColour, kPalette } from './text_model.mjs';

let browser;
before(async () => {
  browser = await LaunchBrowser();
});
after(async () => {
  await browser?.close();
});

// Two rows: "ab", and a red "R" (SGR 31).
const kFrame = 'ab\n\x1b[31mR\x1b[0m\n';
// The page's own colours: [text, ground] of each scheme.
const kSchemes = {dark: [0xe6e6e6, 0x141414], light: [0x161616, 0xfafafa]};
// A theme file of a light ground whose red is green, in 8 colours.
const kThemeFile = {fg: '#202020', bg: '#fefefe',
                    palette: '#000000:#00aa00:#000000:#000000:#000000:#000000:#000000:#000000'};
const kThemeColours = [0x202020, 0xfefefe];
const kThemeRed = 0x00aa00;

// Converts kFrame, written as `name`.txt, to `format` with `args`.
function Convert(name, format, args = []) {
  mkdirSync(outDir, {recursive: true});
  const frameFile = path.join(outDir, `${name}.txt`);
  const output = path.join(outDir, `${name}.${format === 'svg' ? 'svg' : 'html'}`);
  writeFileSync(frameFile, kFrame);
  const run = RunTextreel(['--format', format, '--lines', '2', ...args, frameFile, output]);
  assert.equal(run.status, 0, run.stderr);
  return output;
}

function ThemeFile() {
  const file = path.join(outDir, 'look-theme.json');
  mkdirSync(outDir, {recursive: true});
  writeFileSync(file, JSON.stringify(kThemeFile, null, 2));
  return file;
}

// Each row: the --theme given, and per scheme the screen's [text, ground],
// the red cell's colour and the page's own ground around the screen.
const kThemes = [
  {name: 'auto', args: [], screen: (s) => kSchemes[s], red: kPalette[1],
   around: (s) => kSchemes[s][1]},
  {name: 'dark', args: ['--theme', 'dark'], screen: () => kSchemes.dark, red: kPalette[1],
   around: () => kSchemes.dark[1]},
  {name: 'light', args: ['--theme', 'light'], screen: () => kSchemes.light, red: kPalette[1],
   around: () => kSchemes.light[1]},
  // The file's ground is light, so the page around the screen is too.
  {name: 'file', args: () => ['--theme', ThemeFile()], screen: () => kThemeColours,
   red: kThemeRed, around: () => kSchemes.light[1]},
];
const ArgsOf = (c) => (typeof c.args === 'function' ? c.args() : c.args);

const WithPage = (pagePath, colorScheme, body) => WithPlayerPage(
    browser, pagePath, {contextOptions: {colorScheme}}, ({page}) => body(page));

async function WithSvg(svgPath, colorScheme, body) {
  const context = await browser.newContext({colorScheme});
  try {
    const page = await context.newPage();
    await page.goto(pathToFileURL(svgPath).href);
    await body(page);
  } finally {
    await context.close();
  }
}

// In the page or the SVG: the screen's [text, ground], the red cell's
// colour, and (the page) its ground around the screen. Each runs in the
// browser, so each finds its cells by itself: the innermost element whose
// text is the cell's.
function ReadPage() {
  // The page's one player, its screen in its shadow root.
  const host = document.querySelector('text-reel');
  const root = host.shadowRoot;
  const Holding = (text) => [...root.querySelectorAll('#screen *')].reverse()
      .find((e) => e.textContent === text);
  const style = getComputedStyle(root.getElementById('screen'));
  return {screen: [style.color, style.backgroundColor], red: getComputedStyle(Holding('R')).color,
          around: getComputedStyle(host).backgroundColor};
}
function ReadSvg() {
  const Holding = (text) => [...document.querySelectorAll('.reel *')].reverse()
      .find((e) => e.textContent === text);
  return {screen: [getComputedStyle(Holding('ab')).fill,
                   getComputedStyle(document.querySelector('svg > rect')).fill],
          red: getComputedStyle(Holding('R')).fill};
}

const kFormats = [
  {format: 'player', With: WithPage, Read: ReadPage, around: true},
  {format: 'svg', With: WithSvg, Read: ReadSvg, around: false},
];

describe('--theme on the player page and the SVG', () => {
  for (const {format, With, Read, around} of kFormats) {
    for (const c of kThemes) {
      it(`${format}, ${c.name}: the screen's colours and its red, in both schemes`, async () => {
        const output = Convert(`look-${format}-${c.name}`, format, ArgsOf(c));
        for (const scheme of ['dark', 'light']) {
          await With(output, scheme, async (page) => {
            const expected = {screen: c.screen(scheme).map(CssColour), red: CssColour(c.red)};
            if (around) expected.around = CssColour(c.around(scheme));
            assert.deepEqual(await page.evaluate(Read), expected, scheme);
          });
        }
      });
    }
  }
});

describe('--font', () => {
  // A name with a quote and markup in it, which must stay one family.
  const kFont = 'Look "Mono" </style>';
  const kFirst = '"Look \\"Mono\\" </style>", "DejaVu Sans Mono", ';

  it('puts the font first in the page\'s stack, the stack behind it', async () => {
    await WithPage(Convert('look-font', 'player', ['--font', kFont]), 'dark', async (page) => {
      const families = await page.evaluate(() => {
        const host = document.querySelector('text-reel');
        return [getComputedStyle(host.shadowRoot.getElementById('screen')).fontFamily,
                getComputedStyle(host).fontFamily];
      });
      for (const family of families) {
        assert.ok(family.startsWith(kFirst), family);
        assert.ok(family.endsWith(', monospace'), family);
      }
    });
  });

  it('puts the font first in the SVG\'s stack, the stack behind it', async () => {
    await WithSvg(Convert('look-font', 'svg', ['--font', kFont]), 'dark', async (page) => {
      const family = await page.evaluate(() =>
        getComputedStyle(document.querySelector('.reel text')).fontFamily);
      assert.ok(family.startsWith(kFirst), family);
      assert.ok(family.endsWith(', monospace'), family);
    });
  });
});

describe('the heading', () => {
  const Heading = (page) => page.evaluate(() => {
    const heading = document.querySelector('text-reel').shadowRoot.getElementById('title');
    return {shown: heading.checkVisibility(), text: heading.textContent, title: document.title};
  });

  it('is the file\'s name without its extension by default', async () => {
    await WithPage(Convert('look-heading', 'player'), 'dark', async (page) => {
      assert.deepEqual(await Heading(page),
                       {shown: true, text: 'look-heading', title: 'look-heading'});
    });
  });

  it('is the title given, and none for --title \'\', the page still named', async () => {
    await WithPage(Convert('look-titled', 'player', ['--title', 'A <b>']), 'dark', async (page) => {
      assert.deepEqual(await Heading(page), {shown: true, text: 'A <b>', title: 'A <b>'});
    });
    await WithPage(Convert('look-untitled', 'player', ['--title', '']), 'dark', async (page) => {
      assert.deepEqual(await Heading(page), {shown: false, text: '', title: 'look-untitled'});
      const box = await page.$eval('#stage', (e) => e.getBoundingClientRect().top);
      assert.ok(box < 40, `the screen's stage starts ${box} px down, with no heading above it`);
    });
  });
});
