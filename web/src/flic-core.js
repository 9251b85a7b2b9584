// Opens FLIC files with flic.wasm (libflic and the module). makeFlicLoader
// takes a function that yields the bytes of flic.wasm (fetched beside
// flic.js, or carried inside the page) and returns loadFlic(bytes).
//
// Every file gets a WebAssembly instance of its own: closing a file drops
// its memory whole, and a file that exhausts memory harms no other.

const FLIC_MAX_FILE_BYTES = 128 * 1024 * 1024;  // the instance's memory stops at 256 MiB

// PlayerInfo's 32-bit words, in order.
const FLIC_INFO_FIELDS = [
  'width', 'height', 'bits', 'frames', 'delayMs', 'durationNum', 'durationDen',
  'aspectX', 'aspectY', 'hasStamp', 'stampWidth', 'stampHeight', 'frame',
  'pixelWidth', 'pixelHeight', 'shownNum', 'shownDen', 'stopFrame',
];

// Thrown out of the module when it aborts; never seen outside this file.
class FlicAbort extends Error {}

const FLIC_OUT_OF_MEMORY = 'the file needs more memory than the player has';

// A count as people read it: 20,971,520.
const flicGrouped = (count) => count.toLocaleString('en-US');

function makeFlicLoader(wasmBytes) {
  let compiled = null;
  const compile = () => {
    compiled ??= Promise.resolve().then(wasmBytes).then((bytes) => WebAssembly.compile(bytes));
    return compiled;
  };

  async function instantiate() {
    const module = await compile();
    const imports = {};
    for (const wanted of WebAssembly.Module.imports(module)) {
      imports[wanted.module] ??= {};
      // Memory growth needs no notice (views are made afresh from
      // memory.buffer). The module aborts (an allocation that memory
      // cannot hold) by exiting: that must stop the call, like a trap.
      imports[wanted.module][wanted.name] = wanted.name === 'emscripten_notify_memory_growth'
        ? () => {}
        : wanted.name === 'proc_exit'
          ? () => { throw new FlicAbort(); }
          : () => { throw new Error(`flic.wasm called ${wanted.module}.${wanted.name}`); };
    }
    const instance = await WebAssembly.instantiate(module, imports);
    instance.exports._initialize?.();
    return instance.exports;
  }

  // The most WebAssembly memory any instance of this loader has held, in
  // bytes: what a page can report of its decoders' memory.
  let memoryPeak = 0;

  async function loadFlic(bytes) {
    if (!(bytes instanceof Uint8Array)) throw new TypeError('loadFlic takes a Uint8Array');
    if (bytes.length === 0) throw new Error('the file is empty');
    if (bytes.length > FLIC_MAX_FILE_BYTES) {
      throw new Error(`the file is too large (${(bytes.length / 1048576).toFixed(0)} MiB; ` +
                      `the player takes up to ${FLIC_MAX_FILE_BYTES / 1048576} MiB)`);
    }
    const wasm = await instantiate();
    // After an abort or a trap the instance is left mid-call: nothing may
    // call it again, and every later call fails as that one did.
    let stopped = null;
    const call = (name, ...args) => {
      if (stopped) throw new Error(stopped);
      try {
        return wasm[name](...args);
      } catch (error) {
        if (error instanceof FlicAbort) stopped = FLIC_OUT_OF_MEMORY;
        else if (error instanceof WebAssembly.RuntimeError) stopped = `the decoder stopped (${error.message}); ${FLIC_OUT_OF_MEMORY}`;
        else throw error;
        throw new Error(stopped);
      } finally {
        memoryPeak = Math.max(memoryPeak, wasm.memory.buffer.byteLength);
      }
    };
    // Views are made after the call that answers the pointer: a call may
    // grow the memory, which detaches every view made before it.
    const u8 = () => new Uint8Array(wasm.memory.buffer);
    const text = (pointer) => {
      const memory = u8();
      const end = memory.indexOf(0, pointer);
      return new TextDecoder().decode(memory.subarray(pointer, end < 0 ? memory.length : end));
    };

    const player = call('playerNew', bytes.length);
    if (player === 0) throw new Error('not enough memory to hold the file');
    const input = call('playerInput', player);
    u8().set(bytes, input);
    // The most pixels of one picture, and of a run of frames (a save).
    const limits = { picturePixels: call('playerLimit', 0) >>> 0, runPixels: call('playerLimit', 1) >>> 0 };
    const readInfo = () => {
      const at = call('playerInfo', player);
      const words = new Uint32Array(wasm.memory.buffer, at, FLIC_INFO_FIELDS.length);
      return Object.fromEntries(FLIC_INFO_FIELDS.map((name, i) => [name, words[i]]));
    };
    // libflic's words for a refusal (with the picture's figures when it
    // is past the player's limits): the page shows them as they are.
    if (call('playerOpen', player) !== 0) throw new Error(text(call('playerText', player, 2)));
    const info = readInfo();
    // The player serves a picture only at the size it recorded at opening,
    // so the view holds exactly the bytes it wrote.
    const view = (pointer, width, height) =>
      pointer === 0 ? null : new Uint8ClampedArray(wasm.memory.buffer, pointer, width * height * 4);
    const picture = (pointer, width, height) => view(pointer, width, height)?.slice() ?? null;
    let open = true;
    let held = 1;
    const live = () => {
      if (!open) throw new Error('the file is closed');
    };

    return {
      width: info.width,
      height: info.height,
      frames: info.frames,
      frameDuration: [info.durationNum, info.durationDen],
      // How long a frame shows when played: the frame duration, or for a
      // delay of 0 the fastest frame every host shows.
      shownDuration: [info.shownNum, info.shownDen],
      aspect: [info.aspectX, info.aspectY],
      // One pixel's width:height on screen (the header's words give a
      // square's size in pixels, so this is their reciprocal).
      pixelAspect: [info.pixelWidth, info.pixelHeight],
      stamp: info.hasStamp ? { width: info.stampWidth, height: info.stampHeight } : null,
      // Beside the fields above, what `flic info` also tells.
      format: text(call('playerText', player, 0)),
      compression: text(call('playerText', player, 1)),
      bits: info.bits,
      delayMs: info.delayMs,
      limits,
      // The number of the frame held now: 1 after opening (the last one
      // held once the decoder has stopped).
      get frame() {
        if (open && !stopped) held = readInfo().frame;
        return open ? held : 0;
      },
      // One frame on (after the last, frame 1); false when playback stops
      // (the file ends before or inside the frame due, or the frame is
      // damaged): nothing changes then, and stop tells where and why.
      step() {
        live();
        return call('playerStep', player) !== 0;
      },
      // Back to frame 1, as after opening, the stop cleared; false when the
      // decoder cannot read the file again (then it gives no more frames).
      rewind() {
        live();
        return call('playerRewind', player) === 0;
      },
      // Where playback stopped: null while it goes on, else the frame it
      // could not give and libflic's stop text for it.
      get stop() {
        if (!open || stopped) return null;
        const { stopFrame } = readInfo();
        return stopFrame === 0 ? null : { frame: stopFrame, text: text(call('playerText', player, 2)) };
      },
      // The frame held as RGBA (after a successful open there always is one).
      rgba() {
        live();
        return picture(call('playerRGBA', player), info.width, info.height);
      },
      // The same, without the copy: a view of the decoder's memory that
      // holds only until the next call on this file.
      rgbaView() {
        live();
        return view(call('playerRGBA', player), info.width, info.height);
      },
      // The postage stamp as RGBA; null when there is none or the reader
      // does not serve it.
      stampRGBA() {
        live();
        if (!info.hasStamp) return null;
        return picture(call('playerStampRGBA', player), info.stampWidth, info.stampHeight);
      },
      close() {
        if (!open) return;
        open = false;
        if (!stopped) call('playerDelete', player);
      },
    };
  }
  Object.defineProperty(loadFlic, 'memoryPeak', { get: () => memoryPeak });
  return loadFlic;
}
