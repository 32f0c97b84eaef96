// The <text-reel> element in pages of one's own, served by a local server
// (Node's http) as a documentation site would serve them: the module that
// `textreel --write-element` writes, fragments that `--format fragment`
// writes and .reel files that `--format reel` writes. Every page here has a
// Content-Security-Policy of `script-src 'self'` alone, and must keep to it,
// load nothing but what it names and report no error. The expected frames
// come from the frame files (text_model.mjs), never from the converter.

import assert from 'node:assert/strict';
import { mkdirSync, readFileSync, writeFileSync } from 'node:fs';
import http from 'node:http';
import path from 'node:path';
import { after, before, describe, it } from 'node:test';
import { Bytes, LaunchBrowser, PlayerArgs, RunTextreel, outDir } from './support.mjs';
import { Donut, Sprite, Utf8 } from './stand_ins.mjs';
import { PlayerReel } from './text_model.mjs';

const kElementFile = 'textreel-element.js';
const kPolicy = "script-src 'self'";

// Two films of different ticks: A's frames change every 100 ms, B's every
// 300 ms, so that a sample in the middle of A's ticks never falls on B's.
const kFilmA = {bytes: Bytes('A one\nA two\nA three\n'), options: {lines: 1, delay: 100}};
const kFilmB = {bytes: Bytes('b first\nb second\n'), options: {lines: 1, delay: 300}};

// Writes `film` as a frame file and converts it with `format` (fragment or
// reel); returns what textreel wrote.
function Write(name, film, format) {
  mkdirSync(outDir, {recursive: true});
  const frameFile = path.join(outDir, `${name}.txt`);
  const out = path.join(outDir, `${name}.${format === 'reel' ? 'reel' : 'html'}`);
  writeFileSync(frameFile, film.bytes);
  const args = [...PlayerArgs(film.options), ...(film.args ?? [])];
  args[1] = format;
  const run = RunTextreel([...args, frameFile, out]);
  assert.equal(run.status, 0, run.stderr);
  return readFileSync(out, 'latin1');
}

// The fragment for `film` with its opening tag's attributes replaced by
// `attributes` (an id first), as an author would adapt it.
function Fragment(name, film, attributes) {
  const fragment = Write(name, film, 'fragment');
  assert.match(fragment, /^<text-reel controls autoplay>\n/);
  return fragment.replace('<text-reel controls autoplay>', `<text-reel ${attributes}>`);
}

// A page of one's own around `body`, which includes the module once.
function HostPage(body) {
  return `<!doctype html><html lang="en"><head><meta charset="utf-8">
<meta http-equiv="Content-Security-Policy" content="${kPolicy}">
<title>A page with players</title><link rel="icon" href="data:,">
<script type="module" src="${kElementFile}"></script></head>
<body>${body}</body></html>`;
}

// Served files by path; anything else is 404.
const served = new Map();
let server, origin, browser;
before(async () => {
  mkdirSync(outDir, {recursive: true});
  const modulePath = path.join(outDir, kElementFile);
  const run = RunTextreel(['--write-element', modulePath]);
  assert.equal(run.status, 0, run.stderr);
  served.set(`/${kElementFile}`, {type: 'text/javascript', body: readFileSync(modulePath)});
  server = http.createServer((request, response) => {
    const file = served.get(new URL(request.url, 'http://x').pathname);
    response.writeHead(file ? 200 : 404, {'content-type': file?.type ?? 'text/plain'});
    response.end(file?.body ?? 'not here');
  });
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  origin = `http://127.0.0.1:${server.address().port}`;
  browser = await LaunchBrowser();
});
after(async () => {
  await browser?.close();
  await new Promise((resolve) => server ? server.close(resolve) : resolve());
});

// Records the CSP's violations and the element's media events (which do not
// bubble, so they are caught on their way down), before the page's scripts.
const kWatch = `(() => {
  const watch = {violations: [], events: [], timeupdates: 0};
  Object.defineProperty(window, '__watch', {value: watch});
  document.addEventListener('securitypolicyviolation', (event) => {
    watch.violations.push(event.violatedDirective + ' ' + event.blockedURI);
  }, true);
  document.addEventListener('timeupdate', () => ++watch.timeupdates, true);
  for (const type of ['play', 'pause', 'ended', 'seeked', 'ratechange', 'loadedmetadata']) {
    document.addEventListener(type, (event) => watch.events.push(event.target.id + ' ' + type),
                              true);
  }
})();`;

// Serves `html` as /`name`.html and opens it under a paused fake clock once
// every element in `ids` shows a frame; runs `body`, then checks that the
// page kept to its policy, reported no error and asked only for what it
// names (`expected` requests beyond the page and the module; of them,
// `missing` are not served).
async function WithHostPage(name, html, ids, body, {expected = [], missing = [], viewport} = {}) {
  served.set(`/${name}.html`, {type: 'text/html; charset=utf-8', body: html});
  const context = await browser.newContext(viewport ? {viewport} : {});
  const page = await context.newPage();
  const errors = [], requests = [];
  page.on('pageerror', (error) => errors.push(`page error: ${error.message}`));
  page.on('console', (message) => {
    // A file the page names and the server lacks is told as such.
    const url = message.location()?.url ?? '';
    if (message.type() === 'error' && !missing.some((file) => url.endsWith(file))) {
      errors.push(`console error: ${message.text()}`);
    }
  });
  page.on('request', (request) => {
    if (!request.url().startsWith('data:')) requests.push(new URL(request.url()).pathname);
  });
  await page.addInitScript(kWatch);
  await page.clock.install({time: 0});
  await page.clock.pauseAt(1000);
  try {
    await page.goto(`${origin}/${name}.html`);
    await page.waitForFunction((ids) => ids.every((id) =>
      document.getElementById(id)?.shadowRoot?.getElementById('screen').textContent), ids);
    await body(page);
    assert.deepEqual(await page.evaluate(() => window.__watch.violations), [], 'CSP violations');
    assert.deepEqual(errors, [], 'page errors');
    assert.deepEqual(requests.sort(), [`/${name}.html`, `/${kElementFile}`, ...expected].sort());
  } finally {
    await context.close();
  }
}

const ScreenOf = (page, id) => page.evaluate(
    (id) => document.getElementById(id).shadowRoot.getElementById('screen').textContent, id);
const Property = (page, id, name) => page.evaluate(
    ([id, name]) => document.getElementById(id)[name], [id, name]);
const Events = (page) => page.evaluate(() => window.__watch.events.splice(0));

describe('the <text-reel> element in a page of its own', () => {
  const reelA = PlayerReel(kFilmA.bytes, kFilmA.options);
  const reelB = PlayerReel(kFilmB.bytes, kFilmB.options);
  const TextAt = (reel, tick, ms) => reel.frames[Math.floor(ms / tick) % reel.frames.length].text;

  it('two players on one page play independently', async () => {
    const html = HostPage(`<h1>Two films</h1>
${Fragment('element-a', kFilmA, 'id="a" controls autoplay')}<p>Between them, prose.</p>
${Fragment('element-b', kFilmB, 'id="b" controls autoplay')}`);
    await WithHostPage('two-players', html, ['a', 'b'], async (page) => {
      const shown = [], expected = [];
      await page.clock.runFor(50);
      for (let ms = 50; ms < 700; ms += 100) {
        shown.push([await ScreenOf(page, 'a'), await ScreenOf(page, 'b')]);
        expected.push([TextAt(reelA, 100, ms), TextAt(reelB, 300, ms)]);
        await page.clock.runFor(100);
      }
      assert.deepEqual(shown, expected);
      // Pausing one leaves the other playing. (Now 750 ms in: A's frame 2 of 3, B's 1 of 2.)
      await page.evaluate(() => document.getElementById('a').pause());
      await page.clock.runFor(300);
      assert.equal(await ScreenOf(page, 'a'), TextAt(reelA, 100, 750), 'A paused');
      assert.equal(await ScreenOf(page, 'b'), TextAt(reelB, 300, 1050), 'B went on');
      assert.deepEqual([await Property(page, 'a', 'paused'), await Property(page, 'b', 'paused')],
                       [true, false]);
    });
  });

  it('keys act on the player that has the focus, and on none without it', async () => {
    const html = HostPage(Fragment('keys-a', kFilmA, 'id="a" controls') +
                          Fragment('keys-b', kFilmB, 'id="b" controls'));
    await WithHostPage('keys', html, ['a', 'b'], async (page) => {
      const Frames = async () => [await Property(page, 'a', 'currentFrame'),
                                  await Property(page, 'b', 'currentFrame')];
      assert.deepEqual(await Frames(), [0, 0], 'without autoplay, paused on the poster');
      await page.keyboard.press('.');
      assert.deepEqual(await Frames(), [0, 0], 'nothing has the focus: no player takes the key');
      // A click on a player's picture gives it the focus.
      await page.locator('#b #screen').click();
      await page.keyboard.press('.');
      assert.deepEqual(await Frames(), [0, 1], 'B stepped');
      assert.equal(await ScreenOf(page, 'b'), reelB.frames[1].text);
      // The frame buttons are in the Settings menu.
      await page.locator('#a').getByRole('button', {name: 'Settings', exact: true}).click();
      await page.locator('#a').getByRole('button', {name: 'Next frame', exact: true}).focus();
      await page.keyboard.press('End');
      await page.keyboard.press('k');
      assert.deepEqual(await Frames(), [2, 1], 'End went to A, which holds the focus');
      assert.deepEqual([await Property(page, 'a', 'paused'), await Property(page, 'b', 'paused')],
                       [false, true], 'K played A alone');
      assert.equal(await page.evaluate(() => location.hash), '',
                   'an embedded player keeps the address');
    });
  });

  it('each player finds in its own film and keeps its own marks', async () => {
    const html = HostPage(Fragment('find-a', kFilmA, 'id="a" controls') +
                          Fragment('find-b', kFilmB, 'id="b" controls'));
    await WithHostPage('find', html, ['a', 'b'], async (page) => {
      // The found highlight's ranges in each player's screen, as their text.
      const Marked = () => page.evaluate(() => ['a', 'b'].map((id) => {
        const screen = document.getElementById(id).shadowRoot.getElementById('screen');
        return [...(CSS.highlights.get('text-reel-found') ?? [])]
            .filter((range) => screen.contains(range.startContainer)).map((found) => {
              const range = new Range();
              range.setStart(found.startContainer, found.startOffset);
              range.setEnd(found.endContainer, found.endOffset);
              return String(range);
            });
      }));
      const Count = (id) => page.locator(`#${id} #find-count`).textContent();
      // Each player takes the focus without a click, which would play it.
      await page.locator('#a #stage').focus();
      await page.keyboard.press('/');
      await page.keyboard.type('o');  // A's "one" and "two"
      await page.locator('#b #stage').focus();
      await page.keyboard.press('/');
      await page.keyboard.type('B F');  // B's "b first", typed in B's box alone
      assert.deepEqual([await Count('a'), await Count('b')], ['1 / 2 frames', '1 / 1 frame']);
      assert.deepEqual(await Marked(), [['o'], ['b f']]);
      assert.deepEqual([await Property(page, 'a', 'currentFrame'),
                        await Property(page, 'b', 'currentFrame')], [0, 0]);
      await page.locator('#a').getByRole('searchbox', {name: 'Find'}).press('Escape');
      assert.deepEqual(await Marked(), [[], ['b f']], 'closing A\'s box leaves B\'s marks');
    });
  });

  it('the media API and its events', async () => {
    const html = HostPage(Fragment('api', kFilmA, 'id="a" controls'));
    await WithHostPage('api', html, ['a'], async (page) => {
      const Call = (code) =>
        page.evaluate(`(() => { const a = document.getElementById('a'); ${code} })()`);
      assert.deepEqual(await Events(page), ['a loadedmetadata']);
      assert.deepEqual(await Call('return [a.frameCount, a.duration, a.currentTime,' +
                                  ' a.currentFrame,' +
                                  ' a.paused, a.ended, a.playbackRate, a.loop]'),
                       [3, 0.3, 0, 0, true, false, 1, true]);
      const before = await page.evaluate(() => window.__watch.timeupdates);
      await Call('return a.play()');
      await page.clock.runFor(150);
      assert.deepEqual(await Call('return [a.paused, a.currentFrame, a.currentTime]'),
                       [false, 1, 0.15]);
      assert.ok(await page.evaluate(() => window.__watch.timeupdates) > before,
                'timeupdate while it plays');
      await Call('a.pause()');
      assert.deepEqual(await Events(page), ['a play', 'a pause']);
      await Call('a.currentTime = 0.25');
      assert.equal(await ScreenOf(page, 'a'), reelA.frames[2].text, 'at 0.25 s, frame 3');
      assert.deepEqual(await Call('return [a.currentFrame, a.currentTime, a.paused]'),
                       [2, 0.25, true]);
      await Call('a.currentFrame = 1');
      assert.equal(await ScreenOf(page, 'a'), reelA.frames[1].text, 'frame 2');
      await Call('a.playbackRate = 2');
      await page.locator('#a').getByRole('button', {name: 'Settings', exact: true}).click();
      const speed = page.locator('#a').getByRole('combobox', {name: 'Speed'});
      assert.equal(await speed.inputValue(), '2');
      assert.deepEqual(await Events(page), ['a seeked', 'a seeked', 'a ratechange']);
      // Without loop, the film plays once and ends on its last frame, in 0.1 s at 2x.
      await Call('a.loop = false');
      assert.equal(await Call("return a.hasAttribute('loop')"), false);
      await Call('return a.play()');
      await page.clock.runFor(120);
      assert.deepEqual(await Call('return [a.ended, a.paused, a.currentFrame]'), [true, true, 2]);
      assert.deepEqual(await Events(page), ['a play', 'a pause', 'a ended']);
      // play() after the end starts again from the first frame.
      await Call('return a.play()');
      assert.deepEqual(await Call('return [a.ended, a.paused, a.currentFrame]'), [false, false, 0]);
      await Call('a.loop = true');
      assert.equal(await Call("return a.hasAttribute('loop')"), true);
    });
  });

  it('the attributes: start, poster, speed, loop and controls', async () => {
    const cases = [
      {attributes: 'start="frame=3"', frame: 2},
      {attributes: 'start="0.15"', frame: 1, time: 0.15},
      {attributes: 'start="0:00.2"', frame: 2, time: 0.2},
      {attributes: 'poster="2"', frame: 1},
      {attributes: 'speed="0.5" loop', frame: 0, rate: 0.5, loop: true},
      // A speed the field does not offer leaves it showing none.
      {attributes: 'speed="1.1"', frame: 0, rate: 1.1, field: ''},
    ];
    const html = HostPage(cases.map((c, i) =>
      Fragment(`attributes-${i}`, {...kFilmA, options: {...kFilmA.options, loop: 'once'}},
               `id="e${i}" ${c.attributes}`)).join('\n'));
    await WithHostPage('attributes', html, cases.map((_, i) => `e${i}`), async (page) => {
      for (const [i, c] of cases.entries()) {
        const id = `e${i}`;
        assert.equal(await Property(page, id, 'currentFrame'), c.frame, c.attributes);
        assert.equal(await ScreenOf(page, id), reelA.frames[c.frame].text, c.attributes);
        if (c.time !== undefined) assert.equal(await Property(page, id, 'currentTime'), c.time);
        assert.equal(await Property(page, id, 'playbackRate'), c.rate ?? 1, c.attributes);
        // The speed field, hidden with the controls, shows the rate.
        const field = await page.locator(`#${id} #speed`).inputValue();
        assert.equal(field, c.field ?? String(c.rate ?? 1), `${c.attributes}: the field`);
        assert.equal(await Property(page, id, 'loop'), c.loop ?? false, c.attributes);
        // Without the controls attribute, the picture stands alone.
        const slider = page.locator(`#${id}`).getByRole('slider', {name: 'Position'});
        assert.equal(await slider.isVisible(), false, c.attributes);
      }
    });
  });

  it('src names a .reel file, fetched from the server; a missing one is told', async () => {
    served.set('/films/a.reel',
               {type: 'application/octet-stream', body: Write('element-src', kFilmA, 'reel')});
    const html = HostPage('<text-reel id="a" src="films/a.reel" controls autoplay></text-reel>' +
                          '<text-reel id="gone" src="films/gone.reel" controls></text-reel>');
    await WithHostPage('src', html, ['a', 'gone'], async (page) => {
      assert.equal(await ScreenOf(page, 'gone'), 'This film cannot be shown: 404 Not Found.');
      assert.equal(await page.evaluate(() => document.getElementById('gone').play().then(
          () => 'played', (error) => error.message)), '404 Not Found', 'play() fails with it');
      const shown = [];
      await page.clock.runFor(50);
      for (let k = 0; k < 4; ++k) {
        shown.push(await ScreenOf(page, 'a'));
        await page.clock.runFor(100);
      }
      assert.deepEqual(shown, [0, 1, 2, 0].map((f) => reelA.frames[f].text));
    }, {expected: ['/films/a.reel', '/films/gone.reel'], missing: ['/films/gone.reel']});
  });

  it('a new src plays its film in place of the one before', async () => {
    for (const [name, film] of [['a', kFilmA], ['b', kFilmB]]) {
      served.set(`/films/swap-${name}.reel`,
                 {type: 'application/octet-stream', body: Write(`swap-${name}`, film, 'reel')});
    }
    const html = HostPage('<text-reel id="a" src="films/swap-a.reel" controls autoplay>' +
                          '</text-reel>');
    await WithHostPage('swap', html, ['a'], async (page) => {
      await page.clock.runFor(150);
      assert.equal(await ScreenOf(page, 'a'), reelA.frames[1].text, 'A plays');
      assert.deepEqual(await Events(page), ['a loadedmetadata', 'a play']);
      await page.evaluate(() => document.getElementById('a').setAttribute('src',
                                                                          'films/swap-b.reel'));
      await page.waitForFunction((text) => document.getElementById('a').shadowRoot
          .getElementById('screen').textContent === text, reelB.frames[0].text);
      assert.equal(await Property(page, 'a', 'frameCount'), 2);
      // B plays from its start, at its own tick; nothing of A's clock is left.
      const shown = [];
      for (let k = 0; k < 3; ++k) {
        await page.clock.runFor(k ? 300 : 150);
        shown.push(await ScreenOf(page, 'a'));
      }
      assert.deepEqual(shown, [0, 1, 0].map((f) => reelB.frames[f].text));
      assert.deepEqual(await Events(page), ['a loadedmetadata', 'a play']);
    }, {expected: ['/films/swap-a.reel', '/films/swap-b.reel']});
  });

  it('theme sets the scheme over the system\'s and the film\'s, and follows a change',
     async () => {
       // The page's own grounds of its two schemes; the system asks for dark.
       const kGrounds = {dark: 'rgb(20, 20, 20)', light: 'rgb(250, 250, 250)'};
       const light = {...kFilmA, args: ['--theme', 'light']};
       const cases = [{theme: 'light', film: kFilmA, ground: 'light'},
                      {theme: 'dark', film: light, ground: 'dark'},
                      {theme: 'auto', film: light, ground: 'dark'},
                      {theme: null, film: light, ground: 'light'}];
       const html = HostPage(cases.map((c, i) => Fragment(`theme-${i}`, c.film,
           `id="t${i}" controls${c.theme ? ` theme="${c.theme}"` : ''}`)).join('\n'));
       const Grounds = () => page.evaluate((count) => Array.from({length: count}, (_, i) =>
         getComputedStyle(document.getElementById(`t${i}`).shadowRoot.getElementById('screen'))
             .backgroundColor), cases.length);
       let page;
       await WithHostPage('themes', html, cases.map((_, i) => `t${i}`), async (opened) => {
         page = opened;
         await page.emulateMedia({colorScheme: 'dark'});
         assert.deepEqual(await Grounds(), cases.map((c) => kGrounds[c.ground]));
         await page.evaluate(() => {
           document.getElementById('t0').setAttribute('theme', 'dark');
           document.getElementById('t3').setAttribute('theme', 'auto');
         });
         assert.deepEqual(await Grounds(), cases.map(() => kGrounds.dark), 'changed');
       });
     });

  it('a page with two embedded players, saved as embedded-players.png', async () => {
    const sprite = (legs) =>
      Sprite(legs).map((row) => row.replace(/ \x1B\[1;38;5;208mrow \d\x1B\[0m$/, ''));
    const invader = {bytes: Utf8(...sprite(true), ...sprite(false)),
                     options: {lines: 6, delay: 400, title: 'invader'}};
    const donut = {bytes: Donut(8), options: {lines: 9, delay: 120, title: 'donut'}};
    const html = HostPage(`<style>body{font:16px/1.5 sans-serif;max-width:560px;margin:24px auto;
color:#222;background:#fff}</style>
<h1>Release notes</h1><p>The new loader, as it spins:</p>
${Fragment('shot-donut', donut, 'id="donut" controls autoplay')}
<p>And the invader, two frames on a loop:</p>
${Fragment('shot-invader', invader, 'id="invader" controls autoplay')}`);
    // The page's own inline style is no script: the policy allows it.
    await WithHostPage('embedded', html, ['donut', 'invader'], async (page) => {
      await page.clock.runFor(1000);
      await page.screenshot({path: path.join(outDir, 'embedded-players.png'), fullPage: true});
      assert.equal(await page.locator('text-reel').count(), 2);
    }, {viewport: {width: 640, height: 900}});
  });
});
