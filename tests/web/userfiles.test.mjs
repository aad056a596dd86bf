// The user's own files in the page: pictures dropped on a frame or picked with the Pictures
// button, each against the replay tool's frame with the same picture as a 24-bit bitmap file;
// recordings made in the page and scripts played there, against the replay tool's last frame.
//   node --test tests/web/        (after ./web.sh build and a desktop build of dotmorph-replay)
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { createServer } from 'node:http';
import { copyFile, mkdir, mkdtemp, readFile, rm, writeFile } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { after, before, describe, test } from 'node:test';
import { deflateSync, gzipSync } from 'node:zlib';
import { launch } from './chromium.mjs';
import { Frames, Root, Site, Size, canvasImage, crop, differences, pagePoint, replayImage, waitFor } from './images.mjs';
import { serve } from './server.mjs';

let browser, server, url, scratch;
// Where the screenshots that show the page go.
const Shots = process.env.DOTMORPH_SHOTS || join(tmpdir(), 'dotmorph-shots');

before(async () => {
  scratch = await mkdtemp(join(tmpdir(), 'dotmorph-files-'));
  ({ server, url } = await serve(Site, 0));
  browser = await launch();
});

after(async () => {
  await browser?.close();
  server?.close();
  if (scratch) await rm(scratch, { recursive: true, force: true });
});

// A new page at the query, with its page errors collected; resolves once the canvas shows.
// Setup(page) runs before the page loads.
async function open(Query = '', Setup = async () => {}) {
  const page = await browser.newPage({ viewport: { width: 900, height: 700 } });
  const errors = [];
  page.on('pageerror', e => errors.push(String(e)));
  await Setup(page);
  await page.goto(url + Query);
  await page.waitForFunction(() => !document.getElementById('screen').hidden);
  return { page, errors };
}

// Pictures of our own for the tests: Colour(x, y) gives [r, g, b].
function bmp24(W, H, Colour) {
  const row = (W * 3 + 3) & ~3;
  const b = Buffer.alloc(54 + row * H);
  b.write('BM', 0, 'latin1');
  b.writeUInt32LE(b.length, 2);
  b.writeUInt32LE(54, 10);
  b.writeUInt32LE(40, 14);
  b.writeInt32LE(W, 18);
  b.writeInt32LE(H, 22);
  b.writeUInt16LE(1, 26);
  b.writeUInt16LE(24, 28);
  b.writeUInt32LE(row * H, 34);
  for (let y = 0; y < H; y++) {
    for (let x = 0; x < W; x++) {
      const [r, g, bl] = Colour(x, y);
      const at = 54 + (H - 1 - y) * row + x * 3;
      b[at] = bl;
      b[at + 1] = g;
      b[at + 2] = r;
    }
  }
  return b;
}

const CrcTable = Array.from({ length: 256 }, (_, n) => {
  let c = n;
  for (let k = 0; k < 8; k++) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
  return c >>> 0;
});
function crc32(Bytes) {
  let c = 0xffffffff;
  for (const v of Bytes) c = CrcTable[(c ^ v) & 0xff] ^ (c >>> 8);
  return (c ^ 0xffffffff) >>> 0;
}

// An 8-bit RGB PNG with no colour information beyond its pixels.
function png(W, H, Colour) {
  const chunk = (type, data) => {
    const out = Buffer.alloc(12 + data.length);
    out.writeUInt32BE(data.length, 0);
    out.write(type, 4, 'latin1');
    data.copy(out, 8);
    out.writeUInt32BE(crc32(out.subarray(4, 8 + data.length)), 8 + data.length);
    return out;
  };
  const head = Buffer.alloc(13);
  head.writeUInt32BE(W, 0);
  head.writeUInt32BE(H, 4);
  head[8] = 8;  // bits per channel
  head[9] = 2;  // RGB
  const raw = Buffer.alloc((W * 3 + 1) * H);
  for (let y = 0; y < H; y++) {
    for (let x = 0; x < W; x++) raw.set(Colour(x, y), y * (W * 3 + 1) + 1 + x * 3);
  }
  return Buffer.concat([Buffer.from([137, 80, 78, 71, 13, 10, 26, 10]), chunk('IHDR', head),
    chunk('IDAT', deflateSync(raw)), chunk('IEND', Buffer.alloc(0))]);
}

// The page's rule for a picture that isn't 120 x 120, as its help text states it: the centred
// square of side S = min(W, H) from ((W - S) / 2, (H - S) / 2) rounded down; pixel (x, y) the
// mean, rounded half up, of the square's columns x*S/120 up to max((x+1)*S/120, x*S/120 + 1)
// and rows likewise.
function covered(W, H, Colour) {
  const s = Math.min(W, H), left = Math.floor((W - s) / 2), top = Math.floor((H - s) / 2);
  const from = i => Math.floor((i * s) / Size);
  const to = i => Math.max(Math.floor(((i + 1) * s) / Size), from(i) + 1);
  return (x, y) => {
    const sum = [0, 0, 0];
    let n = 0;
    for (let r = from(y); r < to(y); r++) {
      for (let c = from(x); c < to(x); c++) {
        Colour(left + c, top + r).forEach((v, i) => (sum[i] += v));
        n++;
      }
    }
    return sum.map(v => Math.floor((v + Math.floor(n / 2)) / n));
  };
}

// A picture with something different at every pixel, so that any shift or turn shows.
const Pattern = (x, y) => [(x * 2 + 1) & 255, (255 - y) & 255, ((x * 7) ^ (y * 3)) & 255];

// What frame 1, its gap and its outline show once the dots have assembled there with Picture
// (a 24-bit BMP) as picture 1: the replay tool's frame.
async function frameWithPicture(Picture) {
  const dir = join(scratch, `img-${Date.now()}-${Math.random()}`);
  await mkdir(dir);
  await copyFile(join(Root, 'Img/0.bmp'), join(dir, '0.bmp'));
  await copyFile(join(Root, 'Img/2.bmp'), join(dir, '2.bmp'));
  if (Picture) await writeFile(join(dir, '1.bmp'), Picture);
  else await copyFile(join(Root, 'Img/1.bmp'), join(dir, '1.bmp'));
  const f = Frames[1];
  return crop(await replayImage(Array(60).fill('320 240'), scratch, dir), f.Left - 2, f.Top - 2, Size + 4, Size + 4);
}

// Sends the dots away from frame 1 and back, and waits for the frame to show Want.
async function assemblesInFrame1(Page, Want) {
  const f = Frames[1];
  const away = await pagePoint(Page, 600, 60), into = await pagePoint(Page, 320, 240);
  await Page.mouse.move(away.x, away.y, { steps: 3 });
  await Page.waitForTimeout(300);
  await Page.mouse.move(into.x, into.y, { steps: 3 });
  await waitFor('frame 1 assembled', async () => {
    const d = differences(await canvasImage(Page, f.Left - 2, f.Top - 2, Size + 4, Size + 4), Want);
    return d.count === 0 || `${d.count} pixels differ, first ${d.first}`;
  });
}

// Drops a file on the canvas at the client point (X, Y), as a drag from the desktop does.
async function drop(Page, X, Y, Name, Type, Bytes) {
  const at = await pagePoint(Page, X, Y);
  await Page.evaluate(([x, y, name, type, base64]) => {
    const bytes = Uint8Array.from(atob(base64), c => c.charCodeAt(0));
    const data = new DataTransfer();
    data.items.add(new File([bytes], name, { type }));
    const canvas = document.getElementById('screen');
    for (const kind of ['dragenter', 'dragover', 'drop']) {
      canvas.dispatchEvent(new DragEvent(kind, { bubbles: true, cancelable: true, clientX: x, clientY: y, dataTransfer: data }));
    }
  }, [at.x, at.y, Name, Type, Buffer.from(Bytes).toString('base64')]);
}

const filesLine = Page => Page.evaluate(() => {
  const p = document.getElementById('files-line');
  return p ? [p.textContent, p.getAttribute('role')] : null;
});

describe('own pictures', () => {
  for (const [kind, name, type, bytes] of [
    ['a 120 x 120 PNG', 'mine.png', 'image/png', png(Size, Size, Pattern)],
    ['a 24-bit BMP', 'mine.bmp', 'image/bmp', bmp24(Size, Size, Pattern)],
  ]) {
    test(`${kind} dropped on frame 1 becomes its picture, pixel-exact once assembled`, async () => {
      const want = await frameWithPicture(bmp24(Size, Size, Pattern));
      const { page, errors } = await open();
      try {
        await drop(page, 300, 200, name, type, bytes);
        await waitFor('the line', async () => {
          const l = await filesLine(page);
          return (l && /next time the dots assemble/.test(l[0])) || String(l);
        });
        assert.deepEqual(await filesLine(page),
          [`${name} is now frame 1's picture: it shows the next time the dots assemble there.`, 'status']);
        await assemblesInFrame1(page, want);
        assert.deepEqual(errors, []);
        if (name.endsWith('.png')) {
          // The page's own pictures come back with a reload.
          await page.reload();
          await page.waitForFunction(() => !document.getElementById('screen').hidden);
          await assemblesInFrame1(page, await frameWithPicture(null));
        }
      } finally {
        await page.close();
      }
    });
  }

  // The same file through the page (the browser's decoders) and through dotmorph-replay --img
  // (SDL2_image, our BMP reader) gives frame 1 the same colours: exactly, or for the lossy
  // formats, whose decoders may round differently, within one step of the 16-bit pixel's fields.
  test('the pictures of tests/pictures/ give the page and the desktop the same colours', async () => {
    const f = Frames[1];
    const level = (Image, At) => [Image.data[At] >> 3, Image.data[At + 1] >> 2, Image.data[At + 2] >> 3];
    for (const [file, type, near] of [['wide.png', 'image/png', 0], ['alpha.png', 'image/png', 0],
      ['tall.gif', 'image/gif', 0], ['small.gif', 'image/gif', 0], ['anim.gif', 'image/gif', 0],
      ['photo.jpg', 'image/jpeg', 1], ['tall.webp', 'image/webp', 1]]) {
      const bytes = await readFile(join(Root, 'tests/pictures', file));
      const dir = join(scratch, `own-${file}`);
      await mkdir(dir, { recursive: true });
      await writeFile(join(dir, `1${file.slice(file.lastIndexOf('.'))}`), bytes);
      for (const p of ['0.bmp', '2.bmp']) await copyFile(join(Root, 'Img', p), join(dir, p));
      const desktop = crop(await replayImage(Array(60).fill('320 240'), scratch, dir), f.Left, f.Top, Size, Size);
      const { page, errors } = await open();
      try {
        await drop(page, 300, 200, file, type, bytes);
        await waitFor('the line', async () => /next time the dots assemble/.test((await filesLine(page))?.[0]) || 'no line');
        const away = await pagePoint(page, 600, 60), into = await pagePoint(page, 320, 240);
        await page.mouse.move(away.x, away.y, { steps: 3 });
        await page.waitForTimeout(300);
        await page.mouse.move(into.x, into.y, { steps: 3 });
        await waitFor(`${file} assembled`, async () => {
          const shown = await canvasImage(page, f.Left, f.Top, Size, Size);
          let worst = 0, at = '';
          for (let i = 0; i < shown.data.length; i += 4) {
            const a = level(shown, i), b = level(desktop, i);
            const d = Math.max(...a.map((v, c) => Math.abs(v - b[c])));
            if (d > worst) [worst, at] = [d, `(${(i / 4) % Size}, ${Math.floor(i / 4 / Size)}): ${a} vs ${b}`];
          }
          return worst <= near || `${file}: ${worst} steps apart at ${at}`;
        });
        assert.deepEqual(errors, []);
      } finally {
        await page.close();
      }
    }
  });

  test('a larger photo is cut to its centred square and scaled by box means, as the page states', async () => {
    // 300 x 200: the square from column 50, boxes of one and two pixels.
    const photo = (x, y) => [(x * 5 + y) & 255, (y * 3 + (x >> 2)) & 255, (x * y) & 255];
    const want = await frameWithPicture(bmp24(Size, Size, covered(300, 200, photo)));
    const { page, errors } = await open();
    try {
      await drop(page, 330, 290, 'photo.png', 'image/png', png(300, 200, photo));
      await waitFor('the line', async () => /^photo\.png is now frame 1/.test((await filesLine(page))?.[0]) || 'no line');
      await assemblesInFrame1(page, want);
      assert.deepEqual(errors, []);
    } finally {
      await page.close();
    }
  });

  test('picked with the Pictures button: files go to frames by their names', async () => {
    const want = await frameWithPicture(bmp24(Size, Size, Pattern));
    const { page, errors } = await open();
    try {
      const other = png(4, 4, () => [9, 9, 9]);
      const [chooser] = await Promise.all([page.waitForEvent('filechooser'), page.getByRole('button', { name: 'Pictures' }).click()]);
      assert.equal(chooser.isMultiple(), true);
      await chooser.setFiles([
        { name: 'b.png', mimeType: 'image/png', buffer: other },
        { name: '1-mine.png', mimeType: 'image/png', buffer: png(Size, Size, Pattern) },
        { name: 'a.png', mimeType: 'image/png', buffer: other },
        { name: 'c.png', mimeType: 'image/png', buffer: other },
      ]);
      await waitFor('the line', async () => /c\.png/.test((await filesLine(page))?.[0]) || 'no line');
      const [text, role] = await filesLine(page);
      for (const part of ["a.png is now frame 0's picture", "1-mine.png is now frame 1's picture",
        "b.png is now frame 2's picture", 'c.png is not used: there are three frames.']) {
        assert.ok(text.includes(part), `${part} in: ${text}`);
      }
      assert.equal(role, 'alert', 'a file left out is said as an error');
      await assemblesInFrame1(page, want);
      assert.deepEqual(errors, []);
    } finally {
      await page.close();
    }
  });

  test('a file that is no picture, or a bitmap our reader refuses: its message, and frame 1 keeps its picture', async () => {
    const want = await frameWithPicture(null);
    const broken = bmp24(Size, Size, Pattern).subarray(0, 400);
    for (const [name, type, bytes, message] of [
      ['notes.txt', 'text/plain', Buffer.from('not a picture at all\n'), 'notes.txt is not a picture (PNG, JPEG, GIF, WebP or BMP); frame 1 keeps its picture.'],
      ['broken.bmp', 'image/bmp', broken, 'broken.bmp is not a bitmap file dotmorph can read; frame 1 keeps its picture.'],
    ]) {
      const { page, errors } = await open();
      try {
        await drop(page, 300, 200, name, type, bytes);
        await waitFor('the line', async () => !!(await filesLine(page))[0] || 'no line');
        assert.deepEqual(await filesLine(page), [message, 'alert'], name);
        await assemblesInFrame1(page, want);
        assert.deepEqual(errors, []);
      } finally {
        await page.close();
      }
    }
  });

  test('with a layout the program refused there are no picture colours: a dropped picture is said not to change', async () => {
    const { page, errors } = await open('?test=live&format=xrgb8888');
    try {
      await drop(page, 300, 200, 'mine.png', 'image/png', png(Size, Size, Pattern));
      await waitFor('the line', async () => !!(await filesLine(page))[0] || 'no line');
      assert.deepEqual(await filesLine(page),
        ['mine.png: the demo has no picture colours to change; frame 1 keeps its picture.', 'alert']);
      assert.deepEqual(errors, []);
    } finally {
      await page.close();
    }
  });
});

// The whole canvas as it is at the end of the same task as Before (a function run in the page),
// so that no frame comes between.
async function canvasAfter(Page, Before) {
  const data = await Page.evaluate(before => {
    new Function(before)();
    const bytes = document.getElementById('screen').getContext('2d').getImageData(0, 0, 640, 480).data;
    let s = '';
    for (let i = 0; i < bytes.length; i += 0x8000) s += String.fromCharCode(...bytes.subarray(i, i + 0x8000));
    return btoa(s);
  }, Before);
  return { w: 640, h: 480, data: new Uint8Array(Buffer.from(data, 'base64')) };
}

// An image with the counter's corner blacked out: the counter shows the measured rate, which
// depends on time, not on the run.
function withoutCounter(Image) {
  const out = { w: Image.w, h: Image.h, data: Image.data.slice() };
  for (let y = 0; y < 40; y++) {
    for (let x = 0; x < 160; x++) out.data.fill(0, (y * Image.w + x) * 4, (y * Image.w + x) * 4 + 3);
  }
  return out;
}

const sameRun = (A, B) => differences(withoutCounter(A), withoutCounter(B));

// A walk through every frame, off the canvas and back, with the focus lost and regained, that
// ends in the swarm with "inactive", which leaves its last frame on the canvas.
function walk() {
  const script = [];
  for (let i = 0; i < 30; i++) script.push(`${600 - i * 5} ${40 + i * 2}`);
  for (let i = 0; i < 40; i++) script.push('130 120');
  for (let i = 0; i < 20; i++) script.push(`${-50 - i * 30} ${-20 - i * 7}`);
  script.push('inactive');
  for (let i = 0; i < 10; i++) script.push('500 400');
  script.push('active');
  for (let i = 0; i < 40; i++) script.push('510 360');
  for (let i = 0; i < 25; i++) script.push(`${560 + i} ${100 + i * 3}`);
  script.push('inactive');
  return script;
}

const played = Page => waitFor('the script played', async () => {
  const l = await filesLine(Page);
  return (l && /played \d+ frames in/.test(l[0])) || String(l);
});

describe('recordings', () => {
  test('a recording made with the real pointer in the page replays in dotmorph-replay to the page\'s pixels', async () => {
    const { page, errors } = await open();
    try {
      const restarted = page.waitForEvent('load');
      await page.getByRole('button', { name: 'Record' }).click();
      await restarted;
      await page.waitForFunction(() => document.getElementById('record').textContent === 'Stop' &&
        !document.getElementById('screen').hidden && /[?&]record/.test(location.search));
      for (const [x, y, ms] of [[600, 60, 200], [130, 120, 600], [-40, 200, 200], [400, 420, 150]]) {
        const at = await pagePoint(page, x, y);
        await page.mouse.move(at.x, at.y, { steps: 4 });
        await page.waitForTimeout(ms);
      }
      await page.evaluate(() => window.dispatchEvent(new FocusEvent('blur')));
      await page.waitForTimeout(100);
      await page.evaluate(() => window.dispatchEvent(new FocusEvent('focus')));
      for (const [x, y, ms] of [[500, 350, 300], [300, 250, 120], [620, 20, 70]]) {
        const at = await pagePoint(page, x, y);
        await page.mouse.move(at.x, at.y, { steps: 3 });
        await page.waitForTimeout(ms);
      }
      // Stopped while the swarm is under way; the canvas as it is at that moment.
      const [download, shown] = await Promise.all([page.waitForEvent('download'),
        canvasAfter(page, "document.getElementById('record').click()")]);
      assert.equal(download.suggestedFilename(), 'dotmorph-recording.txt');
      const file = join(scratch, 'recording.txt');
      await download.saveAs(file);
      const lines = (await readFile(file, 'latin1')).split('\n').filter(l => l !== '');
      assert.equal(lines[0], '# dotmorph recording, display');
      assert.match(lines[lines.length - 1], /^# \d+ frames in \d+\.\d{3} s: \d+ frames a second$/);
      const script = lines.filter(l => l[0] !== '#');
      assert.ok(script.length > 60, `${script.length} lines`);
      assert.ok(script.includes('inactive') && script.includes('active'), 'the focus changes are in it');
      assert.ok(script.every(l => /^(-?\d+ -?\d+|inactive|active)$/.test(l)), 'only script lines');
      const [text, role] = await filesLine(page);
      assert.equal(text, `Recorded ${script.filter(l => /\d/.test(l)).length} frames into dotmorph-recording.txt.`);
      assert.equal(role, 'status');
      assert.equal(await page.evaluate(() => document.getElementById('record').textContent), 'Record');
      assert.equal(await page.evaluate(() => location.search), '', 'the address no longer asks for a recording');
      const d = sameRun(shown, await replayImage(script, scratch));
      assert.equal(d.count, 0, `${d.count} pixels differ, first ${d.first}`);
      assert.deepEqual(errors, []);
    } finally {
      await page.close();
    }
  });

  test('a script played with the Play button ends on the pixels of dotmorph-replay --bmp', async () => {
    const script = walk();
    const want = await replayImage(script, scratch);
    const { page, errors } = await open();
    try {
      const [chooser] = await Promise.all([page.waitForEvent('filechooser'), page.getByRole('button', { name: 'Play' }).click()]);
      const restarted = page.waitForEvent('load');
      await chooser.setFiles({ name: 'walk.txt', mimeType: 'text/plain', buffer: Buffer.from(script.join('\n') + '\n') });
      await restarted;
      await played(page);
      assert.match((await filesLine(page))[0], /^walk\.txt: played \d+ frames in [\d.]+ s: \d+ frames\/s; the pointer is yours again\.$/);
      const d = sameRun(await canvasImage(page), want);
      assert.equal(d.count, 0, `${d.count} pixels differ, first ${d.first}`);
      assert.deepEqual(errors, []);
    } finally {
      await page.close();
    }
  });

  test('?script= plays a script of this site on load, to the pixels of dotmorph-replay --bmp', async () => {
    const script = walk();
    const want = await replayImage(script, scratch);
    const serveScript = async page => page.route(`${url}scripts/walk.txt`, route =>
      route.fulfill({ status: 200, contentType: 'text/plain', body: script.join('\n') + '\n' }));
    const { page, errors } = await open('?script=scripts/walk.txt', serveScript);
    try {
      await played(page);
      assert.match((await filesLine(page))[0], /^scripts\/walk\.txt: played \d+ frames/);
      const d = sameRun(await canvasImage(page), want);
      assert.equal(d.count, 0, `${d.count} pixels differ, first ${d.first}`);
      assert.deepEqual(errors, []);
    } finally {
      await page.close();
    }
  });

  test('a bad script gets the reader\'s message with its line and word, and nothing plays', async () => {
    const lines = '100 100\n\n# a comment\nhello world\n';
    const far = '5 5\n99999999 3\n';
    const serve = (name, body) => async page => page.route(`${url}${name}`, route =>
      route.fulfill({ status: 200, contentType: 'text/plain', body }));
    const expected = 'line 4: expected "X Y", "inactive", "active" or "close"';
    for (const [how, query, setup, file, message] of [
      ['Play', '', null, ['bad.txt', lines], `bad.txt: ${expected}; nothing plays.`],
      ['Play', '', null, ['far.txt', far], 'far.txt: line 2: coordinate 99999999 is out of range (magnitude at most 16000000); nothing plays.'],
      ['?script=', '?script=bad.txt', serve('bad.txt', lines), null, `bad.txt: ${expected}; nothing plays.`],
      ['?script=', '?script=gone.txt', null, null, 'gone.txt can\'t be fetched (404 Not Found); nothing plays.'],
      ['?script=', '?script=http://example.com/walk.txt', null, null, 'http://example.com/walk.txt: only a script from this site plays; nothing plays.'],
    ]) {
      const { page, errors } = await open(query, setup || undefined);
      try {
        if (file) {
          const [chooser] = await Promise.all([page.waitForEvent('filechooser'), page.getByRole('button', { name: 'Play' }).click()]);
          await chooser.setFiles({ name: file[0], mimeType: 'text/plain', buffer: Buffer.from(file[1]) });
        }
        await waitFor('the message', async () => !!(await filesLine(page))?.[0] || 'no line');
        assert.deepEqual(await filesLine(page), [message, 'alert'], `${how} ${query}`);
        assert.equal(await page.evaluate(() => /[?&]play/.test(location.search)), false, 'the page did not start over to play');
        // The live pointer drives the frames.
        await assemblesInFrame1(page, await frameWithPicture(null));
        assert.deepEqual(errors, [], `${how} ${query}`);
      } finally {
        await page.close();
      }
    }
  });
});

// The program's memory in bytes: WebAssembly memory grows and never shrinks.
const heap = Page => Page.evaluate(() => Module.HEAPU8.length);

// Hands a file made in the page to the Play button's file input, as the file picker does; Body
// is the text of a function of no arguments, run in the page, that returns the file's parts.
async function pickScript(Page, Name, Body) {
  await Page.evaluate(([name, body]) => {
    const data = new DataTransfer();
    data.items.add(new File(new Function(body)(), name, { type: 'text/plain' }));
    const input = document.getElementById('script-file');
    input.files = data.files;
    input.dispatchEvent(new Event('change'));
  }, [Name, Body]);
}

const lineSays = (Page, Pattern) => waitFor('the line', async () => {
  const l = await filesLine(Page);
  return (l && Pattern.test(l[0])) || String(l);
});

describe('limits before memory', () => {
  const big = 100 << 20;
  // 100 MB of line feeds: with its length, gzipped (its length that of the packed bytes), or
  // sent as it goes with no length.
  let longServer, longUrl, fresh;
  before(async () => {
    const packed = gzipSync(Buffer.alloc(big, 0x0a));
    longServer = createServer((req, res) => {
      if (req.url === '/packed.txt') {
        res.writeHead(200, { 'Content-Type': 'text/plain', 'Content-Encoding': 'gzip', 'Content-Length': packed.length });
        res.end(packed);
        return;
      }
      res.writeHead(200, req.url === '/huge.txt' ? { 'Content-Type': 'text/plain', 'Content-Length': big } : { 'Content-Type': 'text/plain' });
      const piece = Buffer.alloc(1 << 20, 0x0a);
      let sent = 0;
      const more = () => {
        while (sent < big) {
          sent += piece.length;
          if (!res.write(piece)) return void res.once('drain', more);
        }
        res.end();
      };
      res.on('error', () => {});
      more();
    });
    await new Promise(ok => longServer.listen(0, '127.0.0.1', ok));
    longUrl = `http://127.0.0.1:${longServer.address().port}/`;
    const { page } = await open();
    fresh = await heap(page);
    await page.close();
  });
  after(() => longServer?.close());
  // Drops a bitmap file made in the page: Size bytes, its first ones Head.
  const dropMade = (Page, Name, Size, Head) => Page.evaluate(([name, size, head]) => {
    const data = new DataTransfer();
    const bytes = new Uint8Array(size);
    bytes.set(head);
    data.items.add(new File([bytes], name, { type: 'image/bmp' }));
    const canvas = document.getElementById('screen');
    const r = canvas.getBoundingClientRect();
    const at = { clientX: r.left + r.width / 2, clientY: r.top + r.height / 2 };
    for (const kind of ['dragenter', 'dragover', 'drop']) {
      canvas.dispatchEvent(new DragEvent(kind, { bubbles: true, cancelable: true, ...at, dataTransfer: data }));
    }
  }, [Name, Size, Array.from(Head)]);

  test('an oversized picture, script file or ?script= is refused by its size, and the heap stays as it was', async () => {
    // The headers of a 24-bit 4000 x 4000 bitmap, 48 MB of pixels, in a file of 30 MB.
    const cut = bmp24(1, 1, () => [0, 0, 0]).subarray(0, 54);
    cut.writeInt32LE(4000, 18);
    cut.writeInt32LE(4000, 22);
    for (const [what, query, setup, act, message] of [
      ['a 30 MB bitmap its headers refuse, dropped', '', null, async page => dropMade(page, 'cut.bmp', 30 << 20, cut),
        'cut.bmp is not a bitmap file dotmorph can read; frame 1 keeps its picture.'],
      ['a 100 MB bitmap dropped', '', null, async page => dropMade(page, 'huge.bmp', big, [0x42, 0x4d]),
        'huge.bmp is too large (more than 64 MiB); frame 1 keeps its picture.'],
      ['a 100 MB script picked for Play', '', null,
        async page => pickScript(page, 'huge.txt', `return [new Uint8Array(${big}).fill(0x0a)];`),
        'huge.txt: the script is longer than 64 MiB; nothing plays.'],
      // The long responses come from a server of their own, in place of this site's.
      ...[['huge.txt', 'with its length given'], ['packed.txt', 'unpacked past the bound, its given length small'],
        ['endless.txt', 'with no length given']].map(([name, how]) => [`a 100 MB ?script= ${how}`, `?script=${name}`,
        async page => page.route(`${url}${name}`, route => route.continue({ url: `${longUrl}${name}` })), null,
        `${name}: the script is longer than 64 MiB; nothing plays.`]),
    ]) {
      const { page, errors } = await open(query, setup || undefined);
      try {
        // A ?script= is fetched before the program starts: the heap it starts with.
        const before = act ? await heap(page) : fresh;
        if (act) await act(page);
        await waitFor('the message', async () => !!(await filesLine(page))?.[0] || 'no line');
        assert.deepEqual(await filesLine(page), [message, 'alert'], what);
        assert.equal(await heap(page), before, `${what}: the heap grew`);
        assert.deepEqual(errors, [], what);
      } finally {
        await page.close();
      }
    }
  });

  test('a long script is checked a piece at a time: a bad line near its end refused with the heap as it was, a good one kept and played', async () => {
    // 24 MiB of lines: more than the tab's session storage holds, less than the bound.
    const lines = 'return [new TextEncoder().encode("320 240\\n".repeat(3 << 20))';
    const { page, errors } = await open();
    try {
      const before = await heap(page);
      await pickScript(page, 'long-bad.txt', `${lines}, new TextEncoder().encode("1 2 3\\n")];`);
      await lineSays(page, /^long-bad\.txt: /);
      assert.deepEqual(await filesLine(page), [`long-bad.txt: line ${(3 << 20) + 1}: expected "X Y", "inactive", "active" or "close"; nothing plays.`, 'alert']);
      assert.equal(await heap(page), before, 'the check grew the heap');
      const restarted = page.waitForEvent('load');
      await pickScript(page, 'long.txt', `${lines}];`);
      await restarted;
      await lineSays(page, /^long\.txt: playing/);
      assert.deepEqual(errors, []);
    } finally {
      await page.close();
    }
  });
});

describe('odd addresses', () => {
  test('an empty ?script= names no script; ?play with ?script= plays the script and says so', async () => {
    const script = walk();
    const serveScript = async page => page.route(`${url}walk.txt`, route =>
      route.fulfill({ status: 200, contentType: 'text/plain', body: script.join('\n') + '\n' }));
    for (const [query, message] of [
      ['?script=', ['?script= names no script; nothing plays.', 'alert']],
      ['?script', ['?script= names no script; nothing plays.', 'alert']],
      ['?play&script=walk.txt', ['walk.txt: playing, one line a frame; the pointer is ignored until it ends. (?play is ignored: ?script= names the script to play.)', 'status']],
    ]) {
      const { page, errors } = await open(query, serveScript);
      try {
        await waitFor('the message', async () => !!(await filesLine(page))?.[0] || 'no line');
        assert.deepEqual(await filesLine(page), message, query);
        assert.deepEqual(errors, [], query);
      } finally {
        await page.close();
      }
    }
  });
});

describe('long plays', () => {
  // 40,000 frames, as a recording made at 8,000 frames a second for 5 s is, with its last line
  // or without.
  const long = Rate => {
    const lines = ['# dotmorph recording, uncapped'];
    for (let i = 0; i < 40000; i++) lines.push(`${100 + (i % 400)} ${60 + (i % 300)}`);
    if (Rate) lines.push(`# 40000 frames in 5.000 s: ${Rate} frames a second`);
    return lines.join('\n') + '\n';
  };
  const serveLong = (Name, Body) => async page => page.route(`${url}${Name}`, route =>
    route.fulfill({ status: 200, contentType: 'text/plain', body: Body }));
  const state = Page => Page.evaluate(() => {
    const p = document.getElementById('progress'), pace = document.getElementById('pace');
    const shown = id => getComputedStyle(document.getElementById(id)).display !== 'none';
    return { value: p.value, max: p.max, role: p.getAttribute('role') || (p.tagName === 'PROGRESS' ? 'progressbar' : ''),
      shown: shown('progress') && shown('stop-play') && shown('pace'), pace: pace.value, paces: Array.from(pace.options, o => o.value) };
  });
  // The frames played in Ms milliseconds.
  const playedIn = async (Page, Ms) => {
    const a = (await state(Page)).value;
    await Page.waitForTimeout(Ms);
    return (await state(Page)).value - a;
  };

  test('progress, the pace and Stop: the display\'s rate by default, faster when asked; Stop hands the swarm back', async () => {
    const { page, errors } = await open('?script=long.txt', serveLong('long.txt', long(0)));
    try {
      await lineSays(page, /^long\.txt: playing/);
      const s = await state(page);
      assert.deepEqual([s.max, s.role, s.shown, s.pace, s.paces], [40000, 'progressbar', true, 'display', ['display', 'fastest']]);
      const display = await playedIn(page, 1000);
      assert.ok(display > 20 && display < 90, `${display} frames in 1 s at the display's rate`);
      await page.selectOption('#pace', 'fastest');
      const fastest = await playedIn(page, 1000);
      assert.ok(fastest > 3 * display, `${fastest} frames in 1 s as fast as it can, against ${display}`);
      await mkdir(Shots, { recursive: true }).catch(() => {});
      await page.screenshot({ path: join(Shots, 'long-play-progress.png') }).catch(() => {});
      await page.getByRole('button', { name: 'Stop', exact: true }).click();
      await lineSays(page, /stopped after/);
      const [text] = await filesLine(page);
      assert.match(text, /^long\.txt: stopped after \d+ of 40000 frames; the pointer is yours again\.$/);
      assert.equal((await state(page)).shown, false, 'the play\'s controls are gone');
      assert.equal(await page.isVisible('#play'), true);
      await assemblesInFrame1(page, await frameWithPicture(null));
      assert.deepEqual(errors, []);
    } finally {
      await page.close();
    }
  });

  test('a recording made under ?uncapped says so, and played back it takes its measured rate as its pace', async () => {
    const { page, errors } = await open('?uncapped');
    try {
      const restarted = page.waitForEvent('load');
      await page.getByRole('button', { name: 'Record' }).click();
      await restarted;
      await page.waitForFunction(() => document.getElementById('record').textContent === 'Stop' &&
        !document.getElementById('screen').hidden);
      for (const [x, y] of [[600, 60], [320, 240]]) {
        const at = await pagePoint(page, x, y);
        await page.mouse.move(at.x, at.y, { steps: 4 });
        await page.waitForTimeout(400);
      }
      const [download] = await Promise.all([page.waitForEvent('download'), page.click('#record')]);
      const file = join(scratch, 'uncapped.txt');
      await download.saveAs(file);
      const lines = (await readFile(file, 'latin1')).split('\n').filter(l => l !== '');
      assert.equal(lines[0], '# dotmorph recording, uncapped');
      const rate = Number(/ (\d+) frames a second$/.exec(lines.at(-1))?.[1]);
      assert.ok(rate > 0, lines.at(-1));
      const [chooser] = await Promise.all([page.waitForEvent('filechooser'), page.getByRole('button', { name: 'Play' }).click()]);
      const again = page.waitForEvent('load');
      await chooser.setFiles(file);
      await again;
      // It plays for about as long as it was recorded.
      await lineSays(page, /^uncapped\.txt: playing/);
      assert.equal((await state(page)).pace, 'recorded');
      assert.equal(await page.evaluate(() => document.getElementById('pace').selectedOptions[0].textContent), `As recorded, ${rate}/s`);
      assert.deepEqual(errors, []);
    } finally {
      await page.close();
    }
  });

  test('a recording that gives its rate plays at it by default', async () => {
    const { page, errors } = await open('?script=long.txt', serveLong('long.txt', long(8000)));
    try {
      await lineSays(page, /^long\.txt: playing/);
      const s = await state(page);
      assert.deepEqual([s.pace, s.paces], ['recorded', ['recorded', 'display', 'fastest']]);
      const played = await playedIn(page, 1000);
      assert.ok(played > 300, `${played} frames in 1 s at 8,000 a second`);
      assert.deepEqual(errors, []);
    } finally {
      await page.close();
    }
  });
});

describe('clips', () => {
  test('no Clip button where the browser records no video', async () => {
    const { page, errors } = await open('', page => page.addInitScript(() => delete window.MediaRecorder));
    try {
      assert.equal(await page.isVisible('#clip'), false);
      assert.deepEqual(errors, []);
    } finally {
      await page.close();
    }
  });

  test('Clip records the canvas until pressed again and downloads a video of its size and time', async () => {
    const { page, errors } = await open();
    try {
      const clip = page.getByRole('button', { name: 'Clip' });
      await clip.click();
      const started = Date.now();
      for (const [x, y] of [[600, 60], [130, 120], [320, 240], [500, 380]]) {
        const at = await pagePoint(page, x, y);
        await page.mouse.move(at.x, at.y, { steps: 5 });
        await page.waitForTimeout(900);
      }
      const [download] = await Promise.all([page.waitForEvent('download'), page.getByRole('button', { name: 'Stop clip' }).click()]);
      const seconds = (Date.now() - started) / 1000;
      assert.equal(download.suggestedFilename(), 'dotmorph.webm');
      const file = join(scratch, 'clip.webm');
      await download.saveAs(file);
      const probe = JSON.parse(execFileSync('ffprobe', ['-v', 'error', '-select_streams', 'v:0', '-show_entries',
        'stream=codec_type,width,height:packet=pts_time', '-of', 'json', file], { encoding: 'utf8' }));
      assert.deepEqual(probe.streams.map(s => [s.codec_type, s.width, s.height]), [['video', 640, 480]]);
      const last = Math.max(...probe.packets.map(p => Number(p.pts_time)));
      assert.ok(Math.abs(last - seconds) <= 0.1 * seconds, `the last packet at ${last} s of ${seconds} s recorded`);
      assert.match((await filesLine(page))[0], /^A clip of [\d.]+ s saved as dotmorph\.webm\.$/);
      assert.equal(await clip.getAttribute('aria-pressed'), 'false');
      assert.deepEqual(errors, []);
    } finally {
      await page.close();
    }
  });
});
