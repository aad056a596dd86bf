// What the browser tests share: where the page and the replay tool are, the picture frames, the
// replay tool's images, the canvas's pixels, device-scale screenshots and their comparison.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { readFile } from 'node:fs/promises';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import { inflateSync } from 'node:zlib';

export const Root = resolve(dirname(fileURLToPath(import.meta.url)), '../..');
export const Site = process.env.DOTMORPH_SITE || join(Root, 'build-web/site');
export const Replay = process.env.DOTMORPH_REPLAY || join(Root, 'build/dotmorph-replay');
export const Frames = [
  { Left: 70, Top: 60 },
  { Left: 260, Top: 180 },
  { Left: 450, Top: 300 },
];
export const Size = 120;

// The replay tool's last image for a script: width, height and RGBA bytes, the 16-bit pixels
// widened as the page widens them (each field's bits repeated to fill 8). The pictures come
// from Img: by default those the page packed, whatever the replay tool's build folder holds.
export async function replayImage(Script, Dir, Img = join(Root, 'Img')) {
  const file = join(Dir, `replay-${Date.now()}-${Math.random()}.bmp`);
  execFileSync(Replay, ['--img', Img, '--bmp', file], {
    input: Script.join('\n') + '\n',
    stdio: ['pipe', 'ignore', 'pipe'],
  });
  const b = await readFile(file);
  assert.equal(b.toString('latin1', 0, 2), 'BM');
  const offset = b.readUInt32LE(10), w = b.readInt32LE(18), h = b.readInt32LE(22);
  assert.equal(b.readUInt16LE(28), 16);
  const masks = [b.readUInt32LE(54), b.readUInt32LE(58), b.readUInt32LE(62)];
  const row = (w * 2 + 3) & ~3;
  const out = new Uint8Array(w * h * 4);
  for (let y = 0; y < h; y++) {
    for (let x = 0; x < w; x++) {
      const v = b.readUInt16LE(offset + (h - 1 - y) * row + 2 * x);
      const at = (y * w + x) * 4;
      masks.forEach((m, c) => (out[at + c] = widen(v, m)));
      out[at + 3] = 255;
    }
  }
  return { w, h, data: out };
}

export function widen(V, Mask) {
  let shift = 0, bits = 0;
  while (!((Mask >>> shift) & 1)) shift++;
  while ((Mask >>> (shift + bits)) & 1) bits++;
  const v = (V & Mask) >>> shift;
  let out = 0, have = 0;
  while (have < 8) {
    out = (out << bits) | v;
    have += bits;
  }
  return out >>> (have - 8);
}

export async function canvasImage(Page, X = 0, Y = 0, W = 640, H = 480) {
  // The bytes come across as base64: far quicker than an array of numbers.
  const data = await Page.evaluate(
    ([x, y, w, h]) => {
      const bytes = document.getElementById('screen').getContext('2d').getImageData(x, y, w, h).data;
      let s = '';
      for (let i = 0; i < bytes.length; i += 0x8000) s += String.fromCharCode(...bytes.subarray(i, i + 0x8000));
      return btoa(s);
    },
    [X, Y, W, H],
  );
  return { w: W, h: H, data: new Uint8Array(Buffer.from(data, 'base64')) };
}

// The differences of two images of the same size: their count and the first one.
export function differences(A, B) {
  assert.equal(A.w, B.w);
  assert.equal(A.h, B.h);
  let count = 0, first = null;
  for (let i = 0; i < A.data.length; i += 4) {
    if (A.data[i] !== B.data[i] || A.data[i + 1] !== B.data[i + 1] || A.data[i + 2] !== B.data[i + 2] ||
        A.data[i + 3] !== B.data[i + 3]) {
      if (!first) {
        const p = i / 4;
        first = `(${p % A.w}, ${Math.floor(p / A.w)}): ${A.data.slice(i, i + 4)} vs ${B.data.slice(i, i + 4)}`;
      }
      count++;
    }
  }
  return { count, first };
}

export function crop(Image, X, Y, W, H) {
  const out = new Uint8Array(W * H * 4);
  for (let y = 0; y < H; y++) {
    out.set(Image.data.subarray(((Y + y) * Image.w + X) * 4, ((Y + y) * Image.w + X + W) * 4), y * W * 4);
  }
  return { w: W, h: H, data: out };
}

export async function waitFor(What, Check, Ms = 8000) {
  const end = Date.now() + Ms;
  let last;
  while (Date.now() < end) {
    last = await Check();
    if (last === true) return;
    await new Promise(ok => setTimeout(ok, 50));
  }
  assert.fail(`${What}: ${last}`);
}

// The page position of a client point of the canvas, as it is shown.
export async function pagePoint(Page, X, Y) {
  const box = await Page.locator('#screen').boundingBox();
  return { x: box.x + ((X + 0.5) * box.width) / 640, y: box.y + ((Y + 0.5) * box.height) / 480 };
}

// A PNG of 8-bit RGB or RGBA (what Chromium's screenshots are) as RGBA bytes.
export function decodePng(Png) {
  assert.equal(Png.toString('latin1', 1, 4), 'PNG');
  let at = 8, w = 0, h = 0, channels = 0;
  const parts = [];
  while (at < Png.length) {
    const length = Png.readUInt32BE(at), type = Png.toString('latin1', at + 4, at + 8);
    const body = Png.subarray(at + 8, at + 8 + length);
    if (type === 'IHDR') {
      w = body.readUInt32BE(0);
      h = body.readUInt32BE(4);
      assert.equal(body[8], 8, '8 bits a channel');
      assert.equal(body[12], 0, 'not interlaced');
      channels = { 2: 3, 6: 4 }[body[9]];
      assert.ok(channels, `colour type ${body[9]}`);
    } else if (type === 'IDAT') {
      parts.push(body);
    }
    at += 12 + length;
  }
  const raw = inflateSync(Buffer.concat(parts));
  const stride = w * channels, rows = new Uint8Array(stride * h);
  for (let y = 0; y < h; y++) {
    const filter = raw[y * (stride + 1)], line = raw.subarray(y * (stride + 1) + 1, (y + 1) * (stride + 1));
    for (let i = 0; i < stride; i++) {
      const a = i >= channels ? rows[y * stride + i - channels] : 0;
      const b = y > 0 ? rows[(y - 1) * stride + i] : 0;
      const c = i >= channels && y > 0 ? rows[(y - 1) * stride + i - channels] : 0;
      const p = a + b - c, pa = Math.abs(p - a), pb = Math.abs(p - b), pc = Math.abs(p - c);
      const predict = [0, a, b, (a + b) >> 1, pa <= pb && pa <= pc ? a : pb <= pc ? b : c][filter];
      rows[y * stride + i] = (line[i] + predict) & 255;
    }
  }
  const out = new Uint8Array(w * h * 4);
  for (let p = 0; p < w * h; p++) {
    for (let c = 0; c < 3; c++) out[p * 4 + c] = rows[p * channels + c];
    out[p * 4 + 3] = channels === 4 ? rows[p * channels + 3] : 255;
  }
  return { w, h, data: out };
}

// What the screen shows of a page rectangle, one pixel a device pixel.
export async function screenImage(Page, Clip) {
  return decodePng(await Page.screenshot({ clip: Clip, scale: 'device' }));
}
