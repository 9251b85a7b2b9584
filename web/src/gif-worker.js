// "Save as GIF" off the page's thread: a worker that decodes the file in
// an instance of its own and encodes every frame that can be shown, so
// the page plays on, and stays responsive, however long the file. The
// page ends the worker to cancel.
//
//   in:  { wasm: flic.wasm's bytes, file: the FLIC file's bytes }
//   out: { progress: frames taken, frames }  at most every 100 ms
//        { gif: the GIF's bytes, images, merged }  once, at the end
//        { error: why no GIF was made }

const GIF_PROGRESS_MS = 100;

// Frames 1 to the last that can be shown, each decoded when asked for.
function* gifFramesToShow(flic, onFrame) {
  for (let frame = 1; frame <= flic.frames; ++frame) {
    if (frame > 1 && !flic.step()) return;
    const rgba = flic.rgbaView();  // read before the next step
    if (!rgba) return;
    onFrame(frame);
    yield rgba;
  }
}

self.onmessage = async ({ data }) => {
  let flic = null;
  try {
    flic = await makeFlicLoader(() => data.wasm)(data.file);
    const frames = flic.frames;
    // The page refuses these before it starts a worker; a worker started
    // by other means keeps to the same limit.
    if (frames * flic.width * flic.height > flic.limits.runPixels) {
      throw new Error(`${flicGrouped(frames)} frames of ${flic.width} × ${flic.height} are more pixels than a save decodes`);
    }
    let told = performance.now();
    const onFrame = (frame) => {
      const now = performance.now();
      if (now - told < GIF_PROGRESS_MS) return;
      told = now;
      self.postMessage({ progress: frame, frames });
    };
    const { bytes, images, merged } =
      encodeGif(flic.width, flic.height, gifFramesToShow(flic, onFrame), flic.shownDuration);
    self.postMessage({ gif: bytes, images, merged }, [bytes.buffer]);
  } catch (error) {
    self.postMessage({ error: error.message });
  } finally {
    flic?.close();
  }
};
