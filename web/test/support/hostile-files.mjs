// Files made to cost far more than their few hundred bytes, for the
// module in node and for the page: headers of huge pictures, huge stamps,
// a frame record of size 0.
// A FLC file: the 128-byte header, then the frames (each a list of chunks).
export function flc({ frames, width, height, speed = 10 }, frameList) {
  const chunk = (type, payload = Buffer.alloc(0), size = 6 + payload.length) => {
    const head = Buffer.alloc(6);
    head.writeUInt32LE(size, 0);
    head.writeUInt16LE(type, 4);
    return Buffer.concat([head, payload]);
  };
  const body = frameList.map(({ chunks, size }) => {
    const data = Buffer.concat(chunks.map((c) => chunk(...c)));
    const head = Buffer.alloc(16);
    head.writeUInt32LE(size ?? 16 + data.length, 0);
    head.writeUInt16LE(0xF1FA, 4);
    head.writeUInt16LE(chunks.length, 6);
    return Buffer.concat([head, data]);
  });
  const header = Buffer.alloc(128);
  const all = Buffer.concat(body);
  header.writeUInt32LE(128 + all.length, 0);
  header.writeUInt16LE(0xAF12, 4);
  header.writeUInt16LE(frames, 6);
  header.writeUInt16LE(width, 8);
  header.writeUInt16LE(height, 10);
  header.writeUInt16LE(8, 12);
  header.writeUInt32LE(speed, 16);
  header.writeUInt16LE(1, 38);
  header.writeUInt16LE(1, 40);
  header.writeUInt32LE(128, 80);
  return new Uint8Array(Buffer.concat([header, all]));
}
export const BLACK = [13];
export const stamp = (width, height) => {
  const payload = Buffer.alloc(12);
  payload.writeUInt16LE(height, 0);
  payload.writeUInt16LE(width, 2);
  payload.writeUInt16LE(1, 4);
  payload.writeUInt32LE(6, 6);
  payload.writeUInt16LE(99, 10);
  return [18, payload];
};
export const largeHeader = (width, height) =>
  flc({ frames: 2, width, height }, [{ chunks: [BLACK] }, { chunks: [] }]);
export const largeStamp = (side) =>
  flc({ frames: 2, width: 320, height: 200 }, [{ chunks: [BLACK, stamp(side, side)] }, { chunks: [] }]);
// 3000 frames of 640 x 480 whose second frame record gives its size as 0.
export const zeroSizeFrame = () =>
  flc({ frames: 3000, width: 640, height: 480 }, [{ chunks: [BLACK] }, { chunks: [BLACK], size: 0 }]);
