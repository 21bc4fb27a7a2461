// Kelvane in a web page: the module, built to WebAssembly, drawing into a
// canvas from an <audio> or <video> element, a MediaStream (a microphone, a
// tab's sound) or any AudioNode, or from samples the caller gives.
//
//   import { Kelvane } from './kelvane.js';
//   const kelvane = new Kelvane(canvas, { source: audioElement });
//   await kelvane.start();
//
// Each picture shows the 512 samples of each channel that the audio context
// is playing at that moment, at 44,100 Hz. An AudioWorklet hands over every
// block the context renders; the blocks go into the host core's ring in
// WebAssembly, which also converts the window to the module's 8-bit samples
// and mends the pixels' channel order, so that every pixel is the one the
// native module draws from the same samples.

const kSamples = 512;
// Sides the module draws at most.
const kLargestSide = 16384;

// A failure with a kind a page can tell its users about: 'no-webassembly',
// 'load', 'audio', 'size', 'samples'.
export class KelvaneError extends Error {
  constructor(kind, message) {
    super(message);
    this.name = 'KelvaneError';
    this.kind = kind;
  }
}

// Whether this browser can run the module at all.
export function webAssemblySupported() {
  return typeof WebAssembly === 'object' && typeof WebAssembly.instantiate === 'function';
}

// Whether it has SIMD128: a function made of one i8x16.splat validates.
export function simd128Supported() {
  const probe = [0, 97, 115, 109, 1, 0, 0, 0, 1, 5, 1, 96, 0, 1, 123, 3, 2, 1, 0, 10, 8, 1, 6, 0, 65, 0, 253, 15, 11];
  return webAssemblySupported() && WebAssembly.validate(new Uint8Array(probe));
}

// A module compiled once per URL, whatever the number of canvases.
const compiled = new Map();

function compile(url) {
  const key = String(url);
  if (!compiled.has(key)) {
    const fetched = fetch(key).then((response) => {
      if (!response.ok) throw new KelvaneError('load', `cannot load ${key}: ${response.status}`);
      return response.arrayBuffer();
    });
    compiled.set(key, fetched.then((bytes) => WebAssembly.compile(bytes)));
  }
  return compiled.get(key);
}

// Media elements can feed one audio graph only, once: kept per element.
const elementSources = new WeakMap();

async function instantiate(url) {
  if (!webAssemblySupported()) throw new KelvaneError('no-webassembly', 'this browser cannot run WebAssembly');
  const module = await compile(url);
  // The module prints nothing and reads no clock: it tells its host of
  // memory growth (the views are made again after each call that may grow)
  // and ends where an allocation fails.
  const instance = await WebAssembly.instantiate(module, {
    env: { emscripten_notify_memory_growth() {} },
    wasi_snapshot_preview1: {
      proc_exit(code) {
        throw new KelvaneError('size', `the module ran out of memory (${code})`);
      },
    },
  });
  const exports = instance.exports;
  exports._initialize();
  return exports;
}

// The descriptor's name: the second field of the record QueryModule returns.
function moduleName(exports, descriptor) {
  const memory = new Uint8Array(exports.memory.buffer);
  const namePointer = new DataView(exports.memory.buffer).getUint32(descriptor + 4, true);
  let end = namePointer;
  while (end < memory.length && memory[end] !== 0) ++end;
  return new TextDecoder().decode(memory.subarray(namePointer, end));
}

export class Kelvane {
  // canvas: the canvas to draw into. options.source: an HTMLMediaElement, a
  // MediaStream or an AudioNode (or none, to draw only with drawFrame).
  // options.wasmUrl: where the module is; by default kelvane-simd128.wasm
  // beside this file where the browser has SIMD128 and options.simd128 is
  // not false, else kelvane.wasm. Both draw the same pixels.
  // options.autoResize (default true): the canvas follows its displayed size
  // in device pixels.
  constructor(canvas, options = {}) {
    this.canvas = canvas;
    this._context2d = canvas.getContext('2d', { alpha: false });
    this._source = options.source ?? null;
    // Whether the canvas follows its displayed size; may be changed at any time.
    this.autoResize = options.autoResize ?? true;
    this._audio = null;
    this._ownAudio = false;
    this._input = null;
    this._tap = null;
    // One past the last position written into the ring, and the change of
    // rate when the context cannot run at the module's.
    this._written = 0;
    this._rateChange = null;
    this._frameRequest = 0;
    this._image = null;
    this._resizeObserver = null;
    this.running = false;
    this.framesDrawn = 0;
    // Which module is drawing: 'simd128' or 'plain' (or the URL given).
    this.lanes = options.wasmUrl ? String(options.wasmUrl)
      : options.simd128 !== false && simd128Supported() ? 'simd128' : 'plain';
    const url = options.wasmUrl ??
      new URL(this.lanes === 'simd128' ? './kelvane-simd128.wasm' : './kelvane.wasm', import.meta.url);
    this.ready = instantiate(url).then((exports) => {
      this._wasm = exports;
      this._rate = exports.kelvane_web_sample_rate();
      this.moduleName = moduleName(exports, exports.kelvane_web_start());
      this._followDisplayedSize();
      return this;
    });
    // Not every caller waits for ready; the failure is theirs to see when they do.
    this.ready.catch(() => {});
  }

  // The audio context the samples come from, once started.
  get audioContext() {
    return this._audio;
  }

  // Starts drawing from the source, a picture per display frame; resumes
  // the audio context, which a browser lets start only after a user gesture.
  async start() {
    await this.ready;
    if (this._source && !this._tap) await this._connect(this._source);
    if (this._audio && this._audio.state !== 'running') await this._audio.resume();
    if (!this.running) {
      this.running = true;
      const frame = () => {
        if (!this.running) return;
        this._drawPlaying();
        this._frameRequest = requestAnimationFrame(frame);
      };
      this._frameRequest = requestAnimationFrame(frame);
    }
  }

  // Stops drawing; the last picture stays. The source keeps playing.
  stop() {
    this.running = false;
    cancelAnimationFrame(this._frameRequest);
  }

  // Another source from now on: an HTMLMediaElement, a MediaStream or an
  // AudioNode; drawing goes on if it was running.
  async setSource(source) {
    this._disconnect();
    this._source = source;
    if (this.running && source) await this._connect(source);
  }

  // Sets the canvas to width x height device pixels; without arguments, to
  // its displayed size times the device's pixel ratio.
  resize(width, height) {
    if (width === undefined) {
      const ratio = globalThis.devicePixelRatio || 1;
      width = Math.round(this.canvas.clientWidth * ratio);
      height = Math.round(this.canvas.clientHeight * ratio);
    }
    width = Math.min(kLargestSide, Math.max(1, Math.floor(width) || 1));
    height = Math.min(kLargestSide, Math.max(1, Math.floor(height) || 1));
    if (this.canvas.width === width && this.canvas.height === height) return;
    // A new size clears the canvas: a stopped display draws its last frame again.
    this.canvas.width = width;
    this.canvas.height = height;
    if (!this.running && this.framesDrawn > 0) this._draw();
  }

  // Draws one picture from 512 samples of each channel given by the caller:
  // Int8Arrays are the module's own 8-bit samples, taken as they are; any
  // other array holds full-scale values, -1 to 1, converted as kelvane
  // converts them. Needs ready to have settled.
  drawFrame(first, second) {
    if (!this._wasm) throw new KelvaneError('load', 'the module is not loaded yet: wait for ready');
    for (const channel of [first, second])
      if (!channel || channel.length !== kSamples)
        throw new KelvaneError('samples', `a frame takes ${kSamples} samples of each channel`);
    const exports = this._wasm;
    if (first instanceof Int8Array && second instanceof Int8Array) {
      const frame = new Int8Array(exports.memory.buffer, exports.kelvane_web_frame_samples(), 2 * kSamples);
      frame.set(first, 0);
      frame.set(second, kSamples);
    } else {
      const stereo = new Float32Array(exports.memory.buffer, exports.kelvane_web_staged(), 2 * kSamples);
      for (let i = 0; i < kSamples; ++i) {
        stereo[2 * i] = first[i];
        stereo[2 * i + 1] = second[i];
      }
      exports.kelvane_web_fill_given();
    }
    this._draw();
  }

  // Stops, lets go of the audio graph and of the canvas's size.
  destroy() {
    this.stop();
    this._disconnect();
    if (this._resizeObserver) this._resizeObserver.disconnect();
    if (this._ownAudio && this._audio) this._audio.close();
    this._audio = null;
  }

  _followDisplayedSize() {
    // The displayed size in device pixels: the observer's own count where it
    // agrees with the CSS size times the ratio (it is exact where the ratio
    // is fractional), else that product.
    const fit = (box) => {
      if (!this.autoResize) return;
      const ratio = globalThis.devicePixelRatio || 1;
      const width = Math.round(this.canvas.clientWidth * ratio), height = Math.round(this.canvas.clientHeight * ratio);
      if (box && Math.abs(box.inlineSize - width) <= 1 && Math.abs(box.blockSize - height) <= 1)
        this.resize(box.inlineSize, box.blockSize);
      else this.resize(width, height);
    };
    fit(null);
    // A window moved to a screen of another ratio, or zoomed.
    const watchRatio = () => {
      if (typeof matchMedia !== 'function') return;
      const query = matchMedia(`(resolution: ${globalThis.devicePixelRatio || 1}dppx)`);
      query.addEventListener('change', () => {
        fit(null);
        watchRatio();
      }, { once: true });
    };
    watchRatio();
    if (typeof ResizeObserver !== 'function') return;
    this._resizeObserver = new ResizeObserver((entries) => {
      const entry = entries[entries.length - 1];
      fit(entry.devicePixelContentBoxSize && entry.devicePixelContentBoxSize[0]);
    });
    try {
      this._resizeObserver.observe(this.canvas, { box: 'device-pixel-content-box' });
    } catch {
      this._resizeObserver.observe(this.canvas);
    }
  }

  async _context(wanted) {
    if (wanted) {
      this._audio = wanted;
      this._ownAudio = false;
    } else if (!this._audio) {
      // The module's own rate, so that the browser resamples to it; where it
      // cannot, the blocks are resampled here.
      try {
        this._audio = new AudioContext({ sampleRate: this._rate, latencyHint: 'interactive' });
      } catch {
        this._audio = new AudioContext({ latencyHint: 'interactive' });
      }
      this._ownAudio = true;
    }
    if (!this._audio.kelvaneTapLoaded) {
      this._audio.kelvaneTapLoaded = this._audio.audioWorklet.addModule(new URL('./kelvane-worklet.js', import.meta.url));
    }
    await this._audio.kelvaneTapLoaded;
    return this._audio;
  }

  async _connect(source) {
    let input, monitor;
    try {
      if (typeof AudioNode !== 'undefined' && source instanceof AudioNode) {
        await this._context(source.context);
        input = source;
        monitor = false;
      } else if (typeof MediaStream !== 'undefined' && source instanceof MediaStream) {
        if (source.getAudioTracks().length === 0) throw new KelvaneError('audio', 'the stream has no sound');
        await this._context(null);
        input = this._audio.createMediaStreamSource(source);
        monitor = false;
      } else if (typeof HTMLMediaElement !== 'undefined' && source instanceof HTMLMediaElement) {
        await this._context(null);
        const known = elementSources.get(source);
        if (known && known.context === this._audio) {
          input = known;
        } else if (known) {
          throw new KelvaneError('audio', 'this media element already feeds another audio context');
        } else {
          input = this._audio.createMediaElementSource(source);
          elementSources.set(source, input);
        }
        // The element's sound now goes through the graph: it is heard from it.
        monitor = true;
      } else {
        throw new KelvaneError('audio', 'the source must be a media element, a MediaStream or an AudioNode');
      }
    } catch (error) {
      if (error instanceof KelvaneError) throw error;
      throw new KelvaneError('audio', `cannot take sound from this source: ${error.message}`);
    }
    const tap = new AudioWorkletNode(this._audio, 'kelvane-tap', {
      numberOfInputs: 1,
      numberOfOutputs: 1,
      outputChannelCount: [2],
      channelCount: 2,
      channelCountMode: 'explicit',
      channelInterpretation: 'speakers',
      processorOptions: { monitor },
    });
    tap.port.onmessage = (event) => this._take(event.data);
    input.connect(tap);
    // Connected to the output even when silent, so that the context keeps
    // running the tap.
    tap.connect(this._audio.destination);
    this._input = input;
    this._tap = tap;
    this._written = 0;
    this._rateChange = this._audio.sampleRate === this._rate ? null : new RateChange(this._audio.sampleRate, this._rate);
    this._wasm.kelvane_web_reset();
  }

  _disconnect() {
    if (this._tap) {
      this._tap.port.onmessage = null;
      this._input.disconnect(this._tap);
      this._tap.disconnect();
    }
    this._tap = null;
    this._input = null;
  }

  // A block from the tap: both channels' samples ending at context frame
  // end, into the ring at the module's rate.
  _take({ end, first, second }) {
    const exports = this._wasm;
    let position = end - first.length;
    if (this._rateChange) ({ position, first, second } = this._rateChange.block(position, first, second));
    const room = exports.kelvane_web_staged_pairs();
    for (let start = 0; start < first.length; start += room) {
      const count = Math.min(room, first.length - start);
      const stereo = new Float32Array(exports.memory.buffer, exports.kelvane_web_staged(), 2 * count);
      for (let i = 0; i < count; ++i) {
        stereo[2 * i] = first[start + i];
        stereo[2 * i + 1] = second[start + i];
      }
      exports.kelvane_web_write(position + start, count);
    }
    this._written = Math.max(this._written, position + first.length);
  }

  // The position being heard now, at the module's rate: the output
  // timestamp carried forward to this moment, else the context's time less
  // its latency.
  _playingPosition() {
    const audio = this._audio;
    let time = audio.currentTime - (audio.outputLatency || audio.baseLatency || 0);
    if (typeof audio.getOutputTimestamp === 'function') {
      const stamp = audio.getOutputTimestamp();
      if (stamp.performanceTime > 0)
        time = stamp.contextTime + (performance.now() - stamp.performanceTime) / 1000;
    }
    return Math.round(time * this._rate);
  }

  // The window ends where the context is heard, never past what the tap has
  // handed over.
  _drawPlaying() {
    const exports = this._wasm;
    const end = this._audio && this._written > 0 ? Math.min(this._written, Math.max(0, this._playingPosition())) : 0;
    exports.kelvane_web_fill(end);
    this._draw();
  }

  // The module draws into its buffer, mends the channel order, and the
  // buffer itself, seen as an ImageData's bytes, goes to the canvas.
  _draw() {
    const exports = this._wasm;
    const width = this.canvas.width, height = this.canvas.height;
    const pointer = exports.kelvane_web_pixels(width, height);
    if (pointer === 0) throw new KelvaneError('size', `cannot draw ${width}x${height} pixels`);
    exports.kelvane_web_draw(width, height);
    const image = this._image;
    if (!image || image.width !== width || image.height !== height || image.data.buffer !== exports.memory.buffer ||
        image.data.byteOffset !== pointer) {
      const bytes = new Uint8ClampedArray(exports.memory.buffer, pointer, width * height * 4);
      this._image = new ImageData(bytes, width, height);
    }
    this._context2d.putImageData(this._image, 0, 0);
    ++this.framesDrawn;
  }
}

// Blocks of a context that runs at another rate than the module's, made
// into blocks at the module's: each position's value interpolated between
// the two frames around its time. Holds the last frame of the block before,
// so that blocks join without a seam.
class RateChange {
  constructor(from, to) {
    this.step = from / to;
    this.next = null;
    this.last = [0, 0];
    this.lastFrame = null;
  }

  block(start, first, second) {
    if (this.lastFrame !== start - 1) {
      // A first block, or one after a gap: starts afresh.
      this.next = Math.ceil(start / this.step);
      this.last = [first[0] ?? 0, second[0] ?? 0];
    }
    const position = this.next;
    const limit = start + first.length - 1;
    const out = [[], []];
    for (let p = position; p * this.step <= limit; ++p) {
      const at = p * this.step, whole = Math.floor(at), part = at - whole;
      for (const [c, channel] of [first, second].entries()) {
        const a = whole < start ? this.last[c] : channel[whole - start];
        const b = whole + 1 - start < channel.length ? channel[whole + 1 - start] : a;
        out[c].push(a + (b - a) * part);
      }
      this.next = p + 1;
    }
    this.last = [first[first.length - 1], second[second.length - 1]];
    this.lastFrame = limit;
    return { position, first: Float32Array.from(out[0]), second: Float32Array.from(out[1]) };
  }
}
