// The page, the module and the package in headless Chromium, served from
// 127.0.0.1, held to the native module's pictures (tests/web/CMakeLists.txt
// runs each case):
//
//   node page_tests.mjs CASE --site DIR --fixtures DIR --out DIR [--tarball FILE] [--npm NPM]
//
//   fixed-frames  records of samples drawn in a page by the SIMD128 and the
//                 plain module equal the native frames, pixel for pixel; the
//                 page's canvas is at the device's pixel ratio
//   tone          a file with a tone in each channel plays in the page; the
//                 screenshot shows each tone's column where the native module
//                 puts it; the keys pause, play and seek
//   other-rate    an AudioNode of a context at 48,000 Hz as the source: the
//                 tones it plays stand where the native module puts them
//   microphone    the microphone allowed: the page listens and its picture moves
//   errors        a denied microphone, a file the browser cannot decode and a
//                 browser without WebAssembly are each told in their sentence
//   package       the npm tarball installed into an empty folder: its example
//                 page draws the native frames
//
// Exits 0 when the case passes, 1 when it fails, 77 (skipped) when Chromium
// cannot start.
import { execFileSync } from 'node:child_process';
import { existsSync, mkdirSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';

import { CannotStart, launch } from './devtools.mjs';
import { readPng } from './png.mjs';
import { serve } from '../../web/serve.mjs';

const here = dirname(fileURLToPath(import.meta.url));

function options() {
  const [name, ...rest] = process.argv.slice(2);
  const found = { name };
  for (let i = 0; i + 1 < rest.length; i += 2) found[rest[i].replace(/^--/, '')] = rest[i + 1];
  for (const needed of ['site', 'fixtures', 'out'])
    if (!found[needed]) {
      console.error('usage: node page_tests.mjs CASE --site DIR --fixtures DIR --out DIR [--tarball FILE] [--npm NPM]');
      process.exit(2);
    }
  return found;
}

class Failure extends Error {}
function check(condition, what) {
  if (!condition) throw new Failure(what);
}

// Runs in the page: draws every record through `kelvane` (window.kelvane) and
// compares the canvas's bytes with the native picture; returns what differs.
const drawRecords = `(async (base) => {
  const kelvane = window.kelvane;
  await kelvane.ready;
  kelvane.autoResize = false;
  const canvas = kelvane.canvas;
  const context = canvas.getContext('2d');
  const cases = await (await fetch(base + 'cases.json')).json();
  const results = [];
  for (const c of cases) {
    const bytes = await (await fetch(base + c.samples)).arrayBuffer();
    const samples = c.kind === 'int8' ? new Int8Array(bytes) : new Float32Array(bytes);
    kelvane.resize(c.width, c.height);
    kelvane.drawFrame(samples.subarray(0, 512), samples.subarray(512));
    const got = context.getImageData(0, 0, c.width, c.height).data;
    const want = new Uint8Array(await (await fetch(base + c.pixels)).arrayBuffer());
    let differing = 0, first = null;
    if (got.length !== want.length) differing = -1;
    else for (let i = 0; i < want.length; i += 4) {
      if (got[i] !== want[i] || got[i + 1] !== want[i + 1] || got[i + 2] !== want[i + 2] || got[i + 3] !== want[i + 3]) {
        if (!first) first = { x: (i / 4) % c.width, y: Math.floor(i / 4 / c.width), got: [...got.subarray(i, i + 4)], want: [...want.subarray(i, i + 4)] };
        ++differing;
      }
    }
    results.push({ name: c.name, kind: c.kind, pixels: want.length / 4, differing, first });
  }
  return results;
})`;

async function expectNativeFrames(page, base) {
  const results = await page.evaluate(`${drawRecords}(${JSON.stringify(base)})`);
  check(results.length > 0, 'no records were drawn');
  for (const r of results) {
    const detail = r.first ? ` first at (${r.first.x}, ${r.first.y}): ${r.first.got} in place of ${r.first.want}` : '';
    console.log(`${r.name} (${r.kind}, ${r.pixels} pixels): ${r.differing === 0 ? 'identical' : `${r.differing} pixels differ${detail}`}`);
  }
  const wrong = results.filter((r) => r.differing !== 0);
  check(wrong.length === 0, `${wrong.length} of ${results.length} pictures differ from the native ones`);
}

// Where each half's tallest peak stands: the mean column, weighted by how
// far the outline lies from the centre line, over the columns around the
// tallest that reach at least half as far. A mean, so that the phase at
// which a live window meets a tone, which makes one column or its neighbour
// the tallest, hardly moves it.
function tallestColumns({ width, height, rgba }) {
  const lit = (x, y) => rgba[(y * width + x) * 4] + rgba[(y * width + x) * 4 + 1] + rgba[(y * width + x) * 4 + 2] > 0;
  const centre = Math.floor(height / 2);
  const up = new Array(width).fill(0), down = new Array(width).fill(0);
  for (let x = 0; x < width; ++x) {
    for (let y = 0; y < centre && !up[x]; ++y) if (lit(x, y)) up[x] = centre - y;
    for (let y = height - 1; y > centre && !down[x]; --y) if (lit(x, y)) down[x] = y - centre;
  }
  const peak = (reach) => {
    let top = 0;
    for (let x = 1; x < width; ++x) if (reach[x] > reach[top]) top = x;
    let first = top, last = top;
    while (first > 0 && reach[first - 1] * 2 >= reach[top]) --first;
    while (last + 1 < width && reach[last + 1] * 2 >= reach[top]) ++last;
    let sum = 0, weights = 0;
    for (let x = first; x <= last; ++x) {
      sum += x * reach[x];
      weights += reach[x];
    }
    return { x: Math.round(sum / weights), reach: reach[top] };
  };
  return { upper: peak(up), lower: peak(down) };
}

// How far a live tone's peak may stand from the native frame's. A rate
// taken wrongly by 48,000/44,100 moves these tones' peaks 8 to 15 columns
// at this width.
function nearColumns(width) {
  return Math.ceil(width * 0.005);
}

const cases = {
  async 'fixed-frames'(browser, o, origin) {
    // Both modules: the one for browsers with SIMD128 (which this one has)
    // and the plain one.
    for (const [query, lanes] of [['', 'simd128'], ['?plain', 'plain']]) {
      const page = await browser.open(`${origin}/tests/fixed_frames.html${query}`);
      await page.waitFor('window.kelvane !== undefined', 'made the display');
      check(await page.evaluate('window.kelvane.lanes') === lanes, `the page took the ${lanes} module`);
      console.log(`the ${lanes} module:`);
      await expectNativeFrames(page, '/fixtures/');
      await page.close();
    }

    // The page's canvas in device pixels: twice its CSS size at a ratio of 2.
    const hidpi = await browser.open(`${origin}/`, { width: 800, height: 450, pixelRatio: 2 });
    await hidpi.waitFor(`document.body.dataset.module === 'Kelvane 2.0Re tamo.v'`, 'loaded the module');
    await hidpi.waitFor(`(() => { const c = document.getElementById('display'); return c.width === 1600 && c.height === 900; })()`,
      'sized the canvas at the device pixel ratio');
    console.log('the page at a pixel ratio of 2: a 1600x900 canvas for an 800x450 window');
  },

  async tone(browser, o, origin) {
    const tone = JSON.parse(readFileSync(join(o.fixtures, 'tone.json'), 'utf8'));
    const page = await browser.open(`${origin}/`, { width: tone.width, height: tone.height });
    await page.waitFor(`document.body.dataset.module !== undefined`, 'loaded the module');
    await page.chooseFiles('#file', [join(o.fixtures, 'tone.wav')]);
    await page.waitFor(`document.body.dataset.state === 'playing' && document.getElementById('media').currentTime > 1`,
      'played a second of the tone');
    // Pictures of the sound playing now: the page with its controls (the
    // README's picture), then the picture alone once they fade away.
    await page.waitFor(`(() => { const n = window.kelvane.framesDrawn; window.toneFrames ??= n; return n > window.toneFrames + 10; })()`,
      'drew pictures of the tone');
    mkdirSync(o.out, { recursive: true });
    writeFileSync(join(o.out, 'page-playing.png'), await page.screenshot());
    await page.waitFor(`document.body.classList.contains('quiet')`, 'faded its controls');
    await page.waitFor(`getComputedStyle(document.getElementById('controls')).opacity === '0'`, 'hid its controls');
    const shot = await page.screenshot();
    writeFileSync(join(o.out, 'page-tone.png'), shot);
    const seen = tallestColumns(readPng(shot));
    const native = tallestColumns({ width: tone.width, height: tone.height, rgba: readFileSync(join(o.fixtures, 'tone.rgba')) });
    console.log(`screenshot (${join(o.out, 'page-tone.png')}): 440 Hz above at x=${seen.upper.x} (reach ${seen.upper.reach}), ` +
      `2500 Hz below at x=${seen.lower.x} (reach ${seen.lower.reach}); native: x=${native.upper.x} and x=${native.lower.x}`);
    const near = nearColumns(tone.width);
    check(native.upper.x >= 0 && native.lower.x > native.upper.x + 4 * near, 'the native frame does not show two tones apart');
    check(Math.abs(seen.upper.x - native.upper.x) <= near, `the first channel's tone stands at x=${seen.upper.x}, not near ${native.upper.x}`);
    check(Math.abs(seen.lower.x - native.lower.x) <= near, `the second channel's tone stands at x=${seen.lower.x}, not near ${native.lower.x}`);
    check(seen.upper.reach > tone.height / 8 && seen.lower.reach > tone.height / 8, 'the tones\' columns are not tall');

    // The keys of kelvane play: Space pauses, Home goes back to the start,
    // Right goes forward 5 seconds, Space plays.
    const media = `document.getElementById('media')`;
    await page.key(' ');
    await page.waitFor(`document.body.dataset.state === 'paused' && ${media}.paused`, 'paused on Space');
    await page.key('Home');
    await page.waitFor(`${media}.currentTime === 0 && !${media}.seeking`, 'gone back to the start on Home');
    await page.key('ArrowRight');
    await page.waitFor(`${media}.currentTime === 5 && !${media}.seeking`, 'gone forward 5 seconds on Right');
    await page.key('Home');
    // The seek done before the sound starts again, so that Space meets a
    // settled element, as a person's keys would.
    await page.waitFor(`${media}.currentTime === 0 && !${media}.seeking`, 'gone back to the start again on Home');
    await page.key(' ');
    await page.waitFor(`document.body.dataset.state === 'playing' && !${media}.paused`, 'played again on Space');
    console.log('keys: Space paused and played, Home and Right moved in the file');
  },

  async microphone(browser, o, origin) {
    const page = await browser.open(`${origin}/`);
    await page.waitFor(`document.body.dataset.module !== undefined`, 'loaded the module');
    await browser.send('Browser.setPermission', { permission: { name: 'microphone' }, setting: 'granted', origin });
    // The picture at rest, then the microphone (Chromium's stand-in, which beeps).
    await page.evaluate(`window.restPicture = document.getElementById('display').toDataURL()`);
    await page.evaluate(`document.getElementById('microphone').click()`);
    await page.waitFor(`document.body.dataset.state === 'listening' && window.kelvane.running`, 'listened to the microphone');
    await page.waitFor(`document.getElementById('display').toDataURL() !== window.restPicture`, 'shown the microphone\'s sound');
    check(await page.evaluate(`document.getElementById('message').hidden`), 'the page told of a failure');
    console.log('microphone: listening, and the picture moved from rest');
  },

  async 'other-rate'(browser, o, origin) {
    const tone = JSON.parse(readFileSync(join(o.fixtures, 'tone.json'), 'utf8'));
    const page = await browser.open(`${origin}/tests/fixed_frames.html`);
    await page.waitFor('window.kelvane !== undefined', 'made the display');
    const rate = await page.evaluate(`(async () => {
      const context = new AudioContext({ sampleRate: 48000 });
      const merger = context.createChannelMerger(2);
      for (const [frequency, channel] of [[440, 0], [2500, 1]]) {
        const oscillator = new OscillatorNode(context, { frequency });
        oscillator.connect(new GainNode(context, { gain: 0.15 })).connect(merger, 0, channel);
        oscillator.start();
      }
      await window.kelvane.ready;
      window.kelvane.resize(${tone.width}, ${tone.height});
      await window.kelvane.setSource(merger);
      await window.kelvane.start();
      await context.resume();
      return window.kelvane.audioContext.sampleRate;
    })()`);
    check(rate === 48000, `the display took the sound at ${rate} Hz, not from the node's context`);
    await page.waitFor(`(() => { const n = window.kelvane.framesDrawn; window.toneFrames ??= n; return n > window.toneFrames + 10; })()`,
      'drew pictures of the tones');
    const seen = await page.evaluate(`(${tallestColumns})({ width: ${tone.width}, height: ${tone.height},
      rgba: window.kelvane.canvas.getContext('2d').getImageData(0, 0, ${tone.width}, ${tone.height}).data })`);
    const native = tallestColumns({ width: tone.width, height: tone.height, rgba: readFileSync(join(o.fixtures, 'tone.rgba')) });
    console.log(`at 48,000 Hz resampled: 440 Hz above at x=${seen.upper.x}, 2500 Hz below at x=${seen.lower.x}; ` +
      `native: x=${native.upper.x} and x=${native.lower.x}`);
    const near = nearColumns(tone.width);
    check(Math.abs(seen.upper.x - native.upper.x) <= near, `the first channel's tone stands at x=${seen.upper.x}, not near ${native.upper.x}`);
    check(Math.abs(seen.lower.x - native.lower.x) <= near, `the second channel's tone stands at x=${seen.lower.x}, not near ${native.lower.x}`);
  },

  async errors(browser, o, origin) {
    const page = await browser.open(`${origin}/`);
    await page.waitFor(`document.body.dataset.module !== undefined`, 'loaded the module');
    await browser.send('Browser.setPermission', { permission: { name: 'microphone' }, setting: 'denied', origin });
    await page.evaluate(`document.getElementById('microphone').click()`);
    const denied = 'The microphone was not allowed: allow it for this page to listen to it.';
    await page.waitFor(`document.getElementById('message').textContent === ${JSON.stringify(denied)} && !document.getElementById('message').hidden`,
      'told that the microphone was denied');
    console.log(`denied microphone: "${denied}"`);

    const folder = mkdtempSync(join(tmpdir(), 'kelvane-broken-'));
    try {
      const broken = join(folder, 'broken.mp3');
      writeFileSync(broken, Buffer.from(Array.from({ length: 4096 }, (_, i) => (i * 7919 + 13) % 251)));
      await page.chooseFiles('#file', [broken]);
      const sentence = 'This file cannot be played: the browser cannot decode “broken.mp3”.';
      await page.waitFor(`document.getElementById('message').textContent === ${JSON.stringify(sentence)}`,
        'told that the file cannot be decoded');
      console.log(`undecodable file: "${sentence}"`);
    } finally {
      rmSync(folder, { recursive: true, force: true });
    }

    // A browser without WebAssembly: the page opened with the global gone
    // before any of its scripts runs.
    const without = await browser.open('about:blank');
    await without.send('Page.addScriptToEvaluateOnNewDocument', { source: 'delete globalThis.WebAssembly;' });
    const loaded = browser.event((m) => m.sessionId === without.sessionId && m.method === 'Page.loadEventFired');
    await without.send('Page.navigate', { url: `${origin}/` });
    await loaded;
    const sentence = 'This browser cannot run WebAssembly, which Kelvane needs.';
    check(await without.evaluate('typeof WebAssembly') === 'undefined', 'the page still has WebAssembly');
    await without.waitFor(`document.getElementById('message').textContent === ${JSON.stringify(sentence)}`,
      'told that WebAssembly is missing');
    console.log(`no WebAssembly: "${sentence}"`);
  },

  async package(browser, o, origin, folder) {
    const page = await browser.open(`${origin}/node_modules/@kelvane/web/example/`);
    await page.waitFor(`window.kelvane !== undefined && window.kelvane.framesDrawn > 0`, 'drawn the display at rest');
    await expectNativeFrames(page, '/fixtures/');
  },
};

// The tarball installed into an empty folder with npm, from the file alone.
function installTarball(o) {
  check(o.tarball && existsSync(o.tarball), `no tarball at ${o.tarball}`);
  const folder = mkdtempSync(join(tmpdir(), 'kelvane-package-'));
  writeFileSync(join(folder, 'package.json'), JSON.stringify({ name: 'kelvane-package-test', private: true }));
  execFileSync(o.npm || 'npm', ['install', '--offline', '--no-audit', '--no-fund', '--loglevel=error', o.tarball], {
    cwd: folder,
    stdio: ['ignore', 'inherit', 'inherit'],
    env: { ...process.env, npm_config_cache: join(folder, '.npm-cache') },
  });
  for (const file of ['kelvane.js', 'kelvane-worklet.js', 'kelvane.wasm', 'kelvane-simd128.wasm', 'example/index.html'])
    check(existsSync(join(folder, 'node_modules/@kelvane/web', file)), `the installed package has no ${file}`);
  return folder;
}

async function main() {
  const o = options();
  const run = cases[o.name];
  if (!run) {
    console.error(`no case ${o.name}: ${Object.keys(cases).join(', ')}`);
    return 2;
  }
  const cleanup = [];
  let browser = null;
  try {
    let mounts = { '/': o.site, '/fixtures/': o.fixtures, '/tests/': here };
    let folder = null;
    if (o.name === 'package') {
      folder = installTarball(o);
      cleanup.push(() => rmSync(folder, { recursive: true, force: true }));
      mounts = { '/': folder, '/fixtures/': o.fixtures };
    }
    const server = await serve(mounts);
    cleanup.push(() => new Promise((done) => {
      server.close(done);
      server.closeAllConnections();
    }));
    const origin = `http://127.0.0.1:${server.address().port}`;
    try {
      browser = await launch();
    } catch (error) {
      if (error instanceof CannotStart) {
        console.log(`skipped: Chromium cannot start here: ${error.message}`);
        return 77;
      }
      throw error;
    }
    console.log(`${browser.version}, ${origin}`);
    await run(browser, o, origin, folder);
    console.log(`${o.name}: passed`);
    return 0;
  } catch (error) {
    console.log(`${o.name}: FAILED: ${error instanceof Failure ? error.message : error.stack}`);
    return 1;
  } finally {
    if (browser) await browser.close();
    for (const step of cleanup.reverse()) await step();
  }
}

process.exitCode = await main();
