// The tap of Kelvane's audio graph: hands every block the context renders,
// both channels and the context frame it ends at, to the page's ring. Passes
// the sound on when it is the way out for it (a media element's), else
// outputs silence.
class KelvaneTap extends AudioWorkletProcessor {
  constructor(options) {
    super();
    this.monitor = Boolean(options.processorOptions && options.processorOptions.monitor);
  }

  process(inputs, outputs) {
    const input = inputs[0];
    const size = outputs[0][0].length;
    // No input connected yet, or a mono one: the channels it lacks are silent,
    // or the one it has, as the speakers' rule makes of mono.
    const first = input.length > 0 ? input[0].slice() : new Float32Array(size);
    const second = input.length > 1 ? input[1].slice() : first.slice();
    if (this.monitor) {
      outputs[0][0].set(first);
      outputs[0][1].set(second);
    }
    this.port.postMessage({ end: currentFrame + size, first, second }, [first.buffer, second.buffer]);
    return true;
  }
}

registerProcessor('kelvane-tap', KelvaneTap);
