// Debian's Chromium, headless, driven over its DevTools protocol through a
// pipe (--remote-debugging-pipe: commands on its descriptor 3, answers and
// events on 4, each message ended by a NUL), so no port and no library.
import { spawn } from 'node:child_process';
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';

// Thrown when the browser cannot be started at all: the tests skip then.
export class CannotStart extends Error {}

// Generous overall limits for states to be reached: a loaded machine is slow,
// but a state that never comes must end the test.
export const kStateLimitMs = 60000;

export async function launch({ executable = process.env.KELVANE_CHROMIUM || '/usr/bin/chromium', args = [] } = {}) {
  const profile = mkdtempSync(join(tmpdir(), 'kelvane-chromium-'));
  const flags = [
    '--headless', '--disable-gpu', '--disable-quic', '--no-first-run', '--disable-background-networking',
    '--disable-component-update', '--disable-sync', `--user-data-dir=${profile}`, '--remote-debugging-pipe',
    '--autoplay-policy=no-user-gesture-required', '--mute-audio',
    // A microphone that exists, so that a denial is what the page meets.
    '--use-fake-device-for-media-stream', ...args,
  ];
  if (process.getuid && process.getuid() === 0) flags.push('--no-sandbox');
  let child;
  try {
    child = spawn(executable, [...flags, 'about:blank'], { stdio: ['ignore', 'ignore', 'pipe', 'pipe', 'pipe'] });
  } catch (error) {
    rmSync(profile, { recursive: true, force: true });
    throw new CannotStart(`cannot run ${executable}: ${error.message}`);
  }
  const browser = new Browser(child, profile);
  try {
    const version = await browser.send('Browser.getVersion', {}, undefined, 30000);
    browser.version = version.product;
  } catch (error) {
    await browser.close();
    throw new CannotStart(`${executable} did not start: ${error.message}${browser.stderr ? `\n${browser.stderr.slice(-2000)}` : ''}`);
  }
  return browser;
}

class Browser {
  constructor(child, profile) {
    this.child = child;
    this.profile = profile;
    this.nextId = 1;
    this.pending = new Map();
    this.listeners = new Set();
    this.stderr = '';
    this.exited = new Promise((done) => child.once('exit', done));
    child.once('error', (error) => this._failAll(error));
    child.once('exit', (code, signal) => this._failAll(new Error(`the browser ended (${signal || code})`)));
    child.stdio[2].on('data', (chunk) => {
      this.stderr = (this.stderr + chunk).slice(-20000);
    });
    let buffered = Buffer.alloc(0);
    child.stdio[4].on('data', (chunk) => {
      buffered = Buffer.concat([buffered, chunk]);
      let end;
      while ((end = buffered.indexOf(0)) >= 0) {
        const message = JSON.parse(buffered.subarray(0, end).toString('utf8'));
        buffered = buffered.subarray(end + 1);
        this._receive(message);
      }
    });
    child.stdio[3].on('error', () => {});
  }

  _failAll(error) {
    for (const { failed, timer } of this.pending.values()) {
      clearTimeout(timer);
      failed(error);
    }
    this.pending.clear();
    this.dead = error;
  }

  _receive(message) {
    if (message.id !== undefined) {
      const waiting = this.pending.get(message.id);
      if (!waiting) return;
      this.pending.delete(message.id);
      clearTimeout(waiting.timer);
      if (message.error) waiting.failed(new Error(`${waiting.method}: ${message.error.message}`));
      else waiting.done(message.result);
    } else {
      for (const listener of [...this.listeners]) listener(message);
    }
  }

  send(method, params = {}, sessionId = undefined, limitMs = kStateLimitMs) {
    if (this.dead) return Promise.reject(this.dead);
    const id = this.nextId++;
    const message = { id, method, params };
    if (sessionId) message.sessionId = sessionId;
    return new Promise((done, failed) => {
      const timer = setTimeout(() => {
        this.pending.delete(id);
        failed(new Error(`${method}: no answer in ${limitMs / 1000} s`));
      }, limitMs);
      this.pending.set(id, { done, failed, method, timer });
      this.child.stdio[3].write(JSON.stringify(message) + '\0');
    });
  }

  // The next event matching the test, within the limit.
  event(test, limitMs = kStateLimitMs) {
    return new Promise((done, failed) => {
      const listener = (message) => {
        if (!test(message)) return;
        this.listeners.delete(listener);
        clearTimeout(timer);
        done(message);
      };
      const timer = setTimeout(() => {
        this.listeners.delete(listener);
        failed(new Error(`no such event in ${limitMs / 1000} s`));
      }, limitMs);
      this.listeners.add(listener);
    });
  }

  // A new tab at url, width x height CSS pixels at the given pixel ratio,
  // once its load event has fired.
  async open(url, { width = 960, height = 540, pixelRatio = 1 } = {}) {
    const { targetId } = await this.send('Target.createTarget', { url: 'about:blank' });
    const { sessionId } = await this.send('Target.attachToTarget', { targetId, flatten: true });
    const page = new Page(this, sessionId, targetId);
    this.listeners.add((message) => {
      if (message.sessionId !== sessionId) return;
      if (message.method === 'Runtime.consoleAPICalled')
        page.log.push(`console.${message.params.type}: ${message.params.args.map((a) => a.value ?? a.description).join(' ')}`);
      if (message.method === 'Runtime.exceptionThrown')
        page.log.push(`exception: ${message.params.exceptionDetails.exception?.description ?? message.params.exceptionDetails.text}`);
    });
    await page.send('Page.enable');
    await page.send('Runtime.enable');
    await page.send('Emulation.setDeviceMetricsOverride', { width, height, deviceScaleFactor: pixelRatio, mobile: false });
    const loaded = this.event((m) => m.sessionId === sessionId && m.method === 'Page.loadEventFired');
    await page.send('Page.navigate', { url });
    await loaded;
    return page;
  }

  async close() {
    if (!this.dead) {
      this.send('Browser.close', {}, undefined, 10000).catch(() => {});
      let timer;
      const ended = await Promise.race([this.exited.then(() => true), new Promise((done) => (timer = setTimeout(done, 10000, false)))]);
      clearTimeout(timer);
      if (!ended) this.child.kill('SIGKILL');
    }
    await this.exited;
    rmSync(this.profile, { recursive: true, force: true });
  }
}

class Page {
  constructor(browser, sessionId, targetId) {
    this.browser = browser;
    this.sessionId = sessionId;
    this.targetId = targetId;
    this.log = [];
  }

  send(method, params = {}, limitMs) {
    return this.browser.send(method, params, this.sessionId, limitMs);
  }

  // The value of an expression in the page, promises awaited.
  async evaluate(expression) {
    const result = await this.send('Runtime.evaluate', { expression, awaitPromise: true, returnByValue: true });
    if (result.exceptionDetails)
      throw new Error(`in the page: ${result.exceptionDetails.exception?.description ?? result.exceptionDetails.text}`);
    return result.result.value;
  }

  // Polls the expression until it is true, within the overall limit; says
  // what the page logged when it never is.
  async waitFor(expression, what, limitMs = kStateLimitMs) {
    const until = Date.now() + limitMs;
    for (;;) {
      if (await this.evaluate(expression)) return;
      if (Date.now() > until) throw new Error(`never ${what} (${expression}); the page logged:\n${this.log.join('\n')}`);
      await new Promise((done) => setTimeout(done, 50));
    }
  }

  // Files put into an <input type=file>, as if chosen; its change event fires.
  async chooseFiles(selector, files) {
    const { root } = await this.send('DOM.getDocument');
    const { nodeId } = await this.send('DOM.querySelector', { nodeId: root.nodeId, selector });
    await this.send('DOM.setFileInputFiles', { nodeId, files });
  }

  // Closes the tab: a tab behind another is hidden, and hidden tabs neither
  // draw nor lay out.
  async close() {
    await this.browser.send('Target.closeTarget', { targetId: this.targetId });
  }

  // A key pressed and released, as the keyboard sends it.
  async key(key) {
    const codes = { ' ': ['Space', 32], Home: ['Home', 36], ArrowLeft: ['ArrowLeft', 37], ArrowUp: ['ArrowUp', 38],
      ArrowRight: ['ArrowRight', 39], ArrowDown: ['ArrowDown', 40], f: ['KeyF', 70], Escape: ['Escape', 27] };
    const [code, keyCode] = codes[key];
    const event = { key, code, windowsVirtualKeyCode: keyCode, nativeVirtualKeyCode: keyCode };
    await this.send('Input.dispatchKeyEvent', { type: 'keyDown', ...event, ...(key === ' ' ? { text: ' ' } : {}) });
    await this.send('Input.dispatchKeyEvent', { type: 'keyUp', ...event });
  }

  async screenshot() {
    const { data } = await this.send('Page.captureScreenshot', { format: 'png' });
    return Buffer.from(data, 'base64');
  }
}
