// The page in Chromium on screens of every size and in every hand: touch and pen, the canvas
// fitted crisply, fullscreen, the line and the controls, reduced motion, the embedded page and
// the pointer the page starts with.
//   node --test tests/web/        (after ./web.sh build and a desktop build of dotmorph-replay)
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { mkdir, mkdtemp, rm, writeFile } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { after, before, describe, test } from 'node:test';
import { launch } from './chromium.mjs';
import { Frames, Root, Site, Size, canvasImage, crop, differences, replayImage, screenImage, waitFor } from './images.mjs';
import { serve } from './server.mjs';

const Hint = 'Move the pointer, or a finger, into a lime frame';
// Where the screenshots that show the page go, when the folder is there.
const Shots = process.env.DOTMORPH_SHOTS || join(tmpdir(), 'dotmorph-shots');
// The project's version, as CMakeLists.txt sets it.
const Version = readFileSync(join(Root, 'CMakeLists.txt'), 'utf8').match(/^project\(dotmorph VERSION ([0-9.]+)/m)[1];

let browser, server, url, scratch;
const Pictures = [];  // each frame's outline, gap and assembled picture, as the replay tool has them

before(async () => {
  scratch = await mkdtemp(join(tmpdir(), 'dotmorph-page-'));
  ({ server, url } = await serve(Site, 0));
  browser = await launch();
  for (const f of Frames) {
    const at = `${f.Left + Size / 2} ${f.Top + Size / 2}`;
    Pictures.push(crop(await replayImage(Array(60).fill(at), scratch), f.Left - 2, f.Top - 2, Size + 4, Size + 4));
  }
});

after(async () => {
  await browser?.close();
  server?.close();
  if (scratch) await rm(scratch, { recursive: true, force: true });
});

// A page in a context of its own (screen size, pixel ratio, touch, motion preference), with its
// page errors collected; resolves once the canvas shows.
async function open(Query = '', Options = {}) {
  const context = await browser.newContext({ viewport: { width: 900, height: 700 }, ...Options });
  const page = await context.newPage();
  const errors = [];
  page.on('pageerror', e => errors.push(String(e)));
  await page.goto(url + Query);
  await page.waitForFunction(() => !document.getElementById('screen').hidden);
  return { page, errors, context };
}

// Where the canvas and the bar are, in CSS pixels.
function layout(Page) {
  return Page.evaluate(() => {
    const rect = e => {
      const r = e.getBoundingClientRect();
      return { x: r.x, y: r.y, w: r.width, h: r.height, shown: getComputedStyle(e).display !== 'none' };
    };
    return {
      canvas: rect(document.getElementById('screen')),
      bar: rect(document.getElementById('bar')),
      controls: rect(document.getElementById('controls')),
      viewport: { w: document.documentElement.clientWidth, h: innerHeight },
      scrolls: document.documentElement.scrollHeight > innerHeight,
      smooth: getComputedStyle(document.getElementById('screen')).imageRendering !== 'pixelated',
      fullscreen: document.fullscreenElement?.id || null,
    };
  });
}

function assertInside(L, What) {
  const c = L.canvas, v = L.viewport;
  assert.ok(c.x >= 0 && c.y >= 0 && c.x + c.w <= v.w + 0.01 && c.y + c.h <= v.h + 0.01,
    `${What}: canvas ${JSON.stringify(c)} inside ${JSON.stringify(v)}`);
  assert.ok(Math.abs(c.w / c.h - 4 / 3) < 0.01, `${What}: canvas at 4:3, ${c.w} x ${c.h}`);
}

// Frame F's outline, gap and picture on the canvas against the replay tool's: the number of
// pixels that differ.
async function pictureDiff(Page, F) {
  const f = Frames[F];
  return differences(await canvasImage(Page, f.Left - 2, f.Top - 2, Size + 4, Size + 4), Pictures[F]);
}

async function waitForPicture(Page, F) {
  await waitFor(`picture ${F} assembled`, async () => {
    const d = await pictureDiff(Page, F);
    return d.count === 0 || `${d.count} pixels differ, first ${d.first}`;
  });
}

// A canvas pixel's centre in CSS pixels of the page.
async function pointOf(Page, X, Y) {
  const { canvas: c } = await layout(Page);
  return { x: c.x + ((X + 0.5) * c.w) / 640, y: c.y + ((Y + 0.5) * c.h) / 480 };
}

// A path of canvas pixels in steps, as page points.
async function path(Page, From, To, Steps) {
  const a = await pointOf(Page, ...From), b = await pointOf(Page, ...To);
  return Array.from({ length: Steps + 1 }, (_, i) => ({ x: a.x + ((b.x - a.x) * i) / Steps, y: a.y + ((b.y - a.y) * i) / Steps }));
}

// Counts the page's mouse events, and the pointer types of its pointer events.
function watchInput(Page) {
  return Page.evaluate(() => {
    window.seen = { mouse: 0, types: [] };
    for (const type of ['mousemove', 'mousedown']) document.addEventListener(type, () => seen.mouse++, true);
    document.addEventListener('pointermove', e => seen.types.includes(e.pointerType) || seen.types.push(e.pointerType), true);
  });
}

const Outside = [600, 60];  // in no frame: the swarm

describe('touch and pen', () => {
  for (const [name, width, height] of [['portrait', 390, 844], ['landscape', 844, 390]]) {
    test(`a finger dragged into frame 1 assembles picture 1, which stays when it lifts (${name} ${width} x ${height}, ratio 3)`, async () => {
      const { page, errors, context } = await open('', { viewport: { width, height }, deviceScaleFactor: 3, hasTouch: true, isMobile: true });
      try {
        await watchInput(page);
        const cdp = await context.newCDPSession(page);
        const touch = (type, p) => cdp.send('Input.dispatchTouchEvent', { type, touchPoints: p ? [{ x: p.x, y: p.y }] : [] });
        // Down outside the frames: the swarm leaves the picture the starting pointer made.
        await waitForPicture(page, 1);
        const away = await path(page, Outside, [560, 80], 4);
        await touch('touchStart', away[0]);
        for (const p of away.slice(1)) await touch('touchMove', p);
        await waitFor('the swarm away from frame 1', async () => (await pictureDiff(page, 1)).count > 5000 || 'still there');
        for (const p of await path(page, [560, 80], [300, 210], 10)) await touch('touchMove', p);
        await waitForPicture(page, 1);
        await touch('touchEnd');
        await page.waitForTimeout(500);
        assert.equal((await pictureDiff(page, 1)).count, 0, 'the picture stays after the finger lifts');
        const seen = await page.evaluate(() => window.seen);
        assert.deepEqual(seen, { mouse: 0, types: ['touch'] }, 'touch alone, no mouse events');
        assert.deepEqual(errors, []);
      } finally {
        await context.close();
      }
    });
  }

  test('only the first finger steers: a second one moving over the page changes nothing', async () => {
    const { page, errors, context } = await open('', { viewport: { width: 844, height: 390 }, deviceScaleFactor: 3, hasTouch: true, isMobile: true });
    try {
      const cdp = await context.newCDPSession(page);
      const touch = (type, points) => cdp.send('Input.dispatchTouchEvent', { type, touchPoints: points.map((p, id) => ({ id, x: p.x, y: p.y })) });
      const first = await pointOf(page, 500, 350);
      await touch('touchStart', [first]);
      await waitForPicture(page, 2);
      // The second finger down outside the frames and dragged through frame 0.
      const second = await path(page, Outside, [130, 120], 12);
      await touch('touchStart', [first, second[0]]);
      for (const p of second.slice(1)) await touch('touchMove', [first, p]);
      await page.waitForTimeout(400);
      assert.equal((await pictureDiff(page, 2)).count, 0, 'picture 2 stays');
      await touch('touchEnd', []);
      assert.deepEqual(errors, []);
    } finally {
      await context.close();
    }
  });

  test('a pen dragged into frame 2 assembles picture 2', async () => {
    const { page, errors, context } = await open('', { viewport: { width: 844, height: 390 }, deviceScaleFactor: 3 });
    try {
      await watchInput(page);
      const cdp = await context.newCDPSession(page);
      const pen = (type, p, buttons) => cdp.send('Input.dispatchMouseEvent', {
        type, x: p.x, y: p.y, button: 'left', buttons, clickCount: 1, pointerType: 'pen',
      });
      const steps = await path(page, Outside, [500, 350], 10);
      await pen('mousePressed', steps[0], 1);
      for (const p of steps.slice(1)) await pen('mouseMoved', p, 1);
      await waitForPicture(page, 2);
      await pen('mouseReleased', steps[steps.length - 1], 0);
      await page.waitForTimeout(300);
      assert.equal((await pictureDiff(page, 2)).count, 0, 'the picture stays after the pen lifts');
      assert.deepEqual((await page.evaluate(() => window.seen)).types, ['pen']);
      assert.deepEqual(errors, []);
    } finally {
      await context.close();
    }
  });

  test('a drag over the canvas neither scrolls the page; one outside it does', async () => {
    const { page, errors, context } = await open('', { viewport: { width: 390, height: 844 }, deviceScaleFactor: 3, hasTouch: true, isMobile: true });
    try {
      // Room to scroll, below the bar.
      await page.evaluate(() => {
        const tall = document.createElement('div');
        tall.style.height = '3000px';
        document.body.appendChild(tall);
      });
      const cdp = await context.newCDPSession(page);
      const drag = async (From, To) => {
        await cdp.send('Input.dispatchTouchEvent', { type: 'touchStart', touchPoints: [From] });
        for (let i = 1; i <= 10; i++) {
          const p = { x: From.x + ((To.x - From.x) * i) / 10, y: From.y + ((To.y - From.y) * i) / 10 };
          await cdp.send('Input.dispatchTouchEvent', { type: 'touchMove', touchPoints: [p] });
        }
        await cdp.send('Input.dispatchTouchEvent', { type: 'touchEnd', touchPoints: [] });
        await page.waitForTimeout(300);
        return page.evaluate(() => [scrollX, scrollY, visualViewport.scale]);
      };
      const over = await drag(await pointOf(page, 320, 400), await pointOf(page, 300, 20));
      assert.deepEqual(over, [0, 0, 1], 'a drag up over the canvas leaves the page where it is');
      const bar = (await layout(page)).bar;
      const outside = await drag({ x: 20, y: bar.y + bar.h - 4 }, { x: 20, y: bar.y - 300 });
      assert.ok(outside[1] > 0, `a drag up outside the canvas scrolls the page (${outside})`);
      assert.deepEqual(errors, []);
    } finally {
      await context.close();
    }
  });
});

describe('the canvas fits the screen', () => {
  // Width, height, pixel ratio, and the whole device pixels a canvas pixel takes where that is
  // decided (undefined: anything the rule gives).
  const Screens = [
    [360, 640, 2], [390, 844, 3], [844, 390, 3], [480, 360, 1], [768, 1024, 2], [1366, 768, 1],
    [1920, 1080, 1, 2], [2560, 1440, 2, 5], [2560, 1440, 1, 2],
  ];
  for (const [width, height, ratio, k] of Screens) {
    const portrait = height > width;
    test(`${width} x ${height} at ratio ${ratio}: wholly inside at 4:3, ${portrait ? 'at the top, the controls right under it' : 'the line and controls at most 120 pixels tall'}${k ? `, ${k} x ${k} device pixels a pixel` : ''}`, async () => {
      const { page, errors, context } = await open('', { viewport: { width, height }, deviceScaleFactor: ratio });
      try {
        const L = await layout(page);
        assertInside(L, `${width} x ${height}`);
        assert.ok(L.bar.shown, 'the bar shows');
        if (portrait) {
          // Canvas and controls stand together at the top, with no band above or between.
          assert.equal(L.canvas.y, 0, 'the canvas stands at the top');
          const gap = L.controls.y - (L.canvas.y + L.canvas.h);
          assert.ok(gap >= 0 && gap <= 8, `${gap} pixels between the canvas and the controls`);
        } else {
          assert.ok(L.bar.h <= 120, `the bar is ${L.bar.h} pixels tall`);
        }
        assert.ok(L.canvas.y + L.canvas.h <= L.bar.y + 0.01, 'the canvas is clear of the bar');
        assert.ok(L.bar.y + L.bar.h <= height + 0.01 && !L.scrolls, 'the bar is in view and the page does not scroll');
        if (k) {
          assert.deepEqual([L.canvas.w * ratio, L.canvas.h * ratio, L.smooth], [640 * k, 480 * k, false]);
          // The screen shows picture 1 (the pointer starts in frame 1): every pixel of its outline,
          // gap and picture a uniform k x k block of its exact colour.
          await waitForPicture(page, 1);
          const f = Frames[1], pixels = await canvasImage(page, f.Left - 2, f.Top - 2, Size + 4, Size + 4);
          // The screenshot's clip in whole CSS pixels, then the frame's device pixels within it.
          const x = L.canvas.x + ((f.Left - 2) * k) / ratio, y = L.canvas.y + ((f.Top - 2) * k) / ratio;
          const side = ((Size + 4) * k) / ratio;
          const clip = { x: Math.floor(x), y: Math.floor(y), width: Math.ceil(side) + 1, height: Math.ceil(side) + 1 };
          const all = await screenImage(page, clip);
          const shown = crop(all, Math.round((x - clip.x) * ratio), Math.round((y - clip.y) * ratio), (Size + 4) * k, (Size + 4) * k);
          const blocks = { w: shown.w, h: shown.h, data: new Uint8Array(shown.data.length) };
          for (let y = 0; y < shown.h; y++) {
            for (let x = 0; x < shown.w; x++) {
              const from = (Math.floor(y / k) * pixels.w + Math.floor(x / k)) * 4;
              blocks.data.set(pixels.data.subarray(from, from + 4), (y * shown.w + x) * 4);
            }
          }
          const d = differences(shown, blocks);
          assert.equal(d.count, 0, `${d.count} device pixels differ, first ${d.first}`);
        }
        assert.deepEqual(errors, []);
      } finally {
        await context.close();
      }
    });
  }

  test('480 x 360: scaled down, every side of every outline still shows', async () => {
    const { page, errors, context } = await open('', { viewport: { width: 480, height: 360 } });
    try {
      await waitForPicture(page, 1);  // the dots all inside frame 1, clear of the outlines
      const L = await layout(page);
      assert.ok(L.canvas.w < 640 && L.smooth, `scaled down smoothly: ${L.canvas.w} wide`);
      const s = L.canvas.w / 640;
      const shown = await screenImage(page, { x: L.canvas.x, y: L.canvas.y, width: L.canvas.w, height: L.canvas.h });
      // Scaled down to two thirds, a one-pixel line keeps at least a quarter of its lime.
      const green = (x, y) => {
        // The greenest pixel within one of (x, y).
        let best = 0;
        for (let dy = -1; dy <= 1; dy++) {
          for (let dx = -1; dx <= 1; dx++) {
            const px = Math.min(shown.w - 1, Math.max(0, Math.floor(x) + dx));
            const py = Math.min(shown.h - 1, Math.max(0, Math.floor(y) + dy));
            const at = (py * shown.w + px) * 4, [r, g, b] = shown.data.subarray(at, at + 3);
            if (r < g / 2 && b < g / 2) best = Math.max(best, g);
          }
        }
        return best;
      };
      const missing = [];
      for (const [i, f] of Frames.entries()) {
        const a = f.Left - 2 + 0.5, b = f.Left + Size + 1 + 0.5, top = f.Top - 2 + 0.5, bottom = f.Top + Size + 1 + 0.5;
        for (let t = 0.05; t < 1; t += 0.1) {
          const along = f.Left + t * Size, down = f.Top + t * Size;
          for (const [side, x, y] of [['top', along, top], ['bottom', along, bottom], ['left', a, down], ['right', b, down]]) {
            if (green(x * s, y * s) < 40) missing.push(`frame ${i} ${side} at ${t.toFixed(2)}`);
          }
        }
      }
      assert.deepEqual(missing, [], 'outline pieces that do not show');
      assert.deepEqual(errors, []);
    } finally {
      await context.close();
    }
  });
});

describe('the page', () => {
  test('says what to do, in one line, with an image role and label on the canvas', async () => {
    const { page, errors, context } = await open();
    try {
      const facts = await page.evaluate(() => {
        const c = document.getElementById('screen');
        return { hint: document.getElementById('hint').textContent, role: c.getAttribute('role'), label: c.getAttribute('aria-label'),
                 version: document.getElementById('version').textContent };
      });
      assert.equal(facts.hint, Hint);
      assert.equal(facts.version, `dotmorph ${Version}`, 'the help text names the project\'s version');
      assert.equal(facts.role, 'img');
      assert.match(facts.label, /dots/);
      const hint = await page.locator('#hint').boundingBox();
      assert.ok(hint.height < 30, 'one line');
      assert.deepEqual(errors, []);
    } finally {
      await context.close();
    }
  });

  test('the pointer starts at the canvas centre: picture 1 assembles with no input', async () => {
    const { page, errors, context } = await open();
    try {
      await waitForPicture(page, 1);
      assert.deepEqual(errors, []);
    } finally {
      await context.close();
    }
  });

  test('fullscreen: the button and F enter it, the canvas alone fitted; Escape and F leave it, and the page fits again', async () => {
    const { page, errors, context } = await open();
    try {
      const before = await layout(page);
      const enter = [['the button', () => page.click('#fullscreen')], ['F', () => page.keyboard.press('f')]];
      const leave = [['Escape', () => page.keyboard.press('Escape')], ['F', () => page.keyboard.press('F')]];
      for (const [i, [how, go]] of enter.entries()) {
        await go();
        // The screen is the room: 900 x 700 gives 900 x 675.
        await waitFor(`fullscreen by ${how}`, async () => {
          const L = await layout(page);
          return (L.fullscreen === 'stage' && L.canvas.w === 900 && L.canvas.h === 675) || JSON.stringify(L);
        });
        assertInside(await layout(page), `fullscreen by ${how}`);
        const [name, back] = leave[i];
        await back();
        await waitFor(`out by ${name}, fitted as before`, async () => {
          const L = JSON.stringify(await layout(page));
          return L === JSON.stringify(before) || L;
        });
      }
      assert.deepEqual(errors, []);
    } finally {
      await context.close();
    }
  });

  test('reduced motion: the first frame, then frames only when asked, by a key or the Start button', async () => {
    for (const how of ['a key', 'Start']) {
      const { page, errors, context } = await open('?test=live', { reducedMotion: 'reduce' });
      try {
        await page.waitForTimeout(500);
        assert.equal(await page.evaluate(() => dotmorph.presents()), 2, 'the drawing area\'s black and the first frame');
        const first = await canvasImage(page);
        const at = ((Frames[0].Top - 2) * 640 + Frames[0].Left - 2) * 4;
        assert.deepEqual(Array.from(first.data.subarray(at, at + 3)), [0, 255, 0], 'the first frame shows its outlines');
        assert.equal(await page.isVisible('#start'), true);
        if (how === 'a key') await page.keyboard.press('a');
        else await page.click('#start');
        await page.waitForTimeout(300);
        assert.ok((await page.evaluate(() => dotmorph.presents())) > 5, `frames run after ${how}`);
        assert.equal(await page.isVisible('#start'), false);
        assert.deepEqual(errors, []);
      } finally {
        await context.close();
      }
    }
  });

  test('every control is a button in one row, reached by Tab and worked by the keyboard', async () => {
    const { page, errors, context } = await open('?test=live', { reducedMotion: 'reduce' });
    try {
      const controls = await page.evaluate(() => Array.from(document.getElementById('controls').children, e => ({
        tag: e.tagName, id: e.id, top: e.getBoundingClientRect().top, shown: !e.hidden,
      })));
      // Buttons; a play's progress and pace join them only while a script plays.
      assert.ok(controls.every(c => c.tag === 'BUTTON' || (!c.shown && ['PROGRESS', 'SELECT'].includes(c.tag))), JSON.stringify(controls));
      const shown = controls.filter(c => c.shown);
      assert.deepEqual(shown.map(c => c.id).slice(0, 2), ['start', 'fullscreen']);
      const order = [];
      for (const c of shown) {
        await page.keyboard.press('Tab');
        order.push(await page.evaluate(() => document.activeElement.id));
      }
      assert.deepEqual(order, shown.map(c => c.id), 'Tab reaches every control in order');
      await page.focus('#start');
      await page.keyboard.press('Enter');
      await page.waitForFunction(() => dotmorph.presents() > 5);
      await page.focus('#fullscreen');
      await page.keyboard.press('Space');
      await page.waitForFunction(() => document.fullscreenElement?.id === 'stage');
      await page.keyboard.press('Escape');
      await page.waitForFunction(() => !document.fullscreenElement);
      assert.deepEqual(errors, []);
    } finally {
      await context.close();
    }
  });

  test('?embed: the canvas alone, fitted to the whole frame', async () => {
    // 1280 x 980: twice the canvas fits only when the bar's room is not taken.
    const { page, errors, context } = await open('?embed', { viewport: { width: 1280, height: 980 } });
    try {
      const L = await layout(page);
      assert.equal(L.bar.shown, false);
      assertInside(L, 'embedded');
      assert.deepEqual([L.canvas.x, L.canvas.y, L.canvas.w, L.canvas.h, L.smooth], [0, 10, 1280, 960, false]);
      assert.equal(await page.evaluate(() => getComputedStyle(document.body).backgroundColor), 'rgb(0, 0, 0)');
      assert.deepEqual(errors, []);
    } finally {
      await context.close();
    }
  });
});

describe('on a phone', () => {
  const Phones = [['portrait', 390, 844], ['landscape', 844, 390]];
  const phone = (W, H) => ({ viewport: { width: W, height: H }, deviceScaleFactor: 3, hasTouch: true, isMobile: true });

  test('every button is at least 44 x 44 pixels, in portrait and landscape', async () => {
    for (const [hand, width, height] of Phones) {
      const { page, errors, context } = await open('', phone(width, height));
      try {
        const small = await page.evaluate(() => Array.from(document.querySelectorAll('#controls button'))
          .filter(b => getComputedStyle(b).display !== 'none')
          .map(b => [b.id, b.getBoundingClientRect()])
          .filter(([, r]) => r.width < 44 || r.height < 44)
          .map(([id, r]) => `${id} ${r.width} x ${r.height}`));
        assert.deepEqual(small, [], hand);
        await waitForPicture(page, 1);
        await mkdir(Shots, { recursive: true }).catch(() => {});
        await page.screenshot({ path: join(Shots, `phone-${hand}.png`) }).catch(() => {});
        assert.deepEqual(errors, [], hand);
      } finally {
        await context.close();
      }
    }
  });

  // Files handed to the Pictures button's input as the file picker does: Count text files.
  const pick = (Page, Count) => Page.evaluate(count => {
    const data = new DataTransfer();
    for (let i = 0; i < count; i++) data.items.add(new File([`not a picture ${i}`], `notes-${String(i).padStart(4, '0')}.txt`, { type: 'text/plain' }));
    const input = document.getElementById('picture-files');
    input.files = data.files;
    input.dispatchEvent(new Event('change'));
  }, Count);

  test('the canvas keeps its place and size with 1 and 30 refused files; the message keeps to two lines, summed up', async () => {
    for (const [hand, width, height] of Phones) {
      for (const [count, summary] of [[1, null], [30, '… and 27 more files not used.']]) {
        const { page, errors, context } = await open('', phone(width, height));
        try {
          const area = () => page.evaluate(() => {
            const p = document.getElementById('files-line');
            const r = p.getBoundingClientRect();
            return { h: r.height, text: p.textContent, parts: Array.from(p.children, c => {
              const q = c.getBoundingClientRect();
              return { text: c.textContent.trim(), inside: q.top >= r.top - 0.01 && q.bottom <= r.bottom + 0.01 && q.height > 0 };
            }) };
          });
          const before = await layout(page), empty = await area();
          await pick(page, count);
          await waitFor('the message', async () => (await area()).text.includes('notes-0000.txt') || 'no message');
          const L = await layout(page), after = await area();
          assert.deepEqual(L.canvas, before.canvas, `${hand}, ${count}: the canvas moved or changed size`);
          assert.equal(after.h, empty.h, `${hand}, ${count}: the message area changed its height`);
          assert.ok(after.h <= 2 * 18, `${hand}: the message area is ${after.h} pixels tall`);
          if (summary) {
            assert.deepEqual(after.parts.at(-1), { text: summary, inside: true }, `${hand}: the summary in sight`);
            assert.ok(!after.text.includes('notes-0029.txt'), 'the files left out are not named one by one');
          }
          assert.deepEqual(errors, []);
        } finally {
          await context.close();
        }
      }
    }
  });
});

describe('embedded in a page of another site', () => {
  let hostServer, hostUrl, hosts = 0;
  before(async () => ({ server: hostServer, url: hostUrl } = await serve(scratch, 0)));
  after(() => hostServer?.close());

  // The host page, on an origin of its own, holds the demo in a frame, with room to scroll it away.
  async function host(Query) {
    const { page, errors, context, consoleLines } = await (async () => {
      const context = await browser.newContext({ viewport: { width: 800, height: 600 } });
      const page = await context.newPage();
      const errors = [], consoleLines = [];
      page.on('pageerror', e => errors.push(String(e)));
      page.on('console', m => consoleLines.push(m.text()));
      // A server of its own: another port is another origin.
      const name = `host-${hosts++}.html`;
      await writeFile(join(scratch, name), `<!doctype html><body style="margin:0;background:#fff"><iframe id="demo" src="${url}${Query}" width="640" height="480" style="border:0;margin:20px"></iframe><div style="height:3000px"></div></body>`);
      await page.goto(hostUrl + name);
      return { page, errors, context, consoleLines };
    })();
    const frame = await waitForFrame(page);
    await frame.waitForFunction(() => !document.getElementById('screen').hidden);
    return { page, errors, context, frame, consoleLines };
  }
  async function waitForFrame(Page) {
    for (let i = 0; i < 100; i++) {
      const f = Page.frames().find(f => f.url().startsWith(url));
      if (f) return f;
      await Page.waitForTimeout(50);
    }
    throw new Error('no frame');
  }
  const presents = Frame => Frame.evaluate(() => dotmorph.presents());
  const runs = async (Page, Frame) => {
    const a = await presents(Frame);
    await Page.waitForTimeout(400);
    return (await presents(Frame)) - a;
  };

  test('runs without a click, stops when scrolled away and goes on when back; nothing takes the focus', async () => {
    // Uncapped, which the browser's own throttling of animation frames in a frame out of view
    // does not stop: what stops it there is the page's.
    const { page, errors, context, frame, consoleLines } = await host('?embed&test=live&uncapped');
    try {
      assert.equal(await page.evaluate(() => document.activeElement.tagName), 'BODY', 'the host keeps its focus');
      await waitFor('frames run', async () => (await runs(page, frame)) > 5 || 'no frames');
      await mkdir(Shots, { recursive: true }).catch(() => {});
      await page.screenshot({ path: join(Shots, 'embedded-other-origin.png') }).catch(() => {});
      await page.evaluate(() => scrollTo(0, 2000));
      await page.waitForTimeout(300);
      assert.equal(await runs(page, frame), 0, 'frames run while scrolled away');
      await page.evaluate(() => scrollTo(0, 300));
      await waitFor('frames run again', async () => (await runs(page, frame)) > 5 || 'no frames');
      // The page hidden (another tab in front, the window minimised), and visible again.
      const visibility = State => frame.evaluate(state => {
        Object.defineProperty(document, 'visibilityState', { get: () => state, configurable: true });
        document.dispatchEvent(new Event('visibilitychange'));
      }, State);
      await visibility('hidden');
      await page.waitForTimeout(300);
      assert.equal(await runs(page, frame), 0, 'frames run while the page is hidden');
      await visibility('visible');
      await waitFor('frames run once visible', async () => (await runs(page, frame)) > 5 || 'no frames');
      assert.deepEqual(consoleLines.filter(l => /autofocus/i.test(l)), []);
      assert.equal(await frame.evaluate(() => document.activeElement === document.body), true, 'nothing in the frame has the focus');
      assert.deepEqual(errors, []);
    } finally {
      await context.close();
    }
  });

  test('?embed&tour tours there without a click: pictures 0 and 1 in turn', async () => {
    const { page, errors, context, frame } = await host('?embed&tour');
    try {
      for (const f of [0, 1]) {
        await waitFor(`picture ${f} assembled by the tour in the frame`, async () => {
          const d = await pictureDiff(frame, f);
          return d.count === 0 || `${d.count} pixels differ, first ${d.first}`;
        }, 15000);
      }
      assert.deepEqual(errors, []);
    } finally {
      await context.close();
    }
  });

  test('a message shows as a line over the canvas, and fades', async () => {
    const { page, errors, context, frame } = await host('?embed&script=');
    try {
      const note = () => frame.evaluate(() => {
        const n = document.getElementById('note'), c = document.getElementById('screen');
        const r = n.getBoundingClientRect(), q = c.getBoundingClientRect();
        return { text: n.textContent, shown: !n.hidden && getComputedStyle(n).opacity > 0.5,
          over: r.top >= q.top && r.bottom <= q.bottom && r.left >= q.left && r.right <= q.right };
      });
      await waitFor('the line', async () => (await note()).shown || 'no line');
      assert.deepEqual(await note(), { text: '?script= names no script; nothing plays.', shown: true, over: true });
      await waitFor('the line fades', async () => !(await note()).shown || 'still shown', 10000);
      assert.deepEqual(errors, []);
    } finally {
      await context.close();
    }
  });
});

describe('the tour', () => {
  // A picture that the tour assembles: up to a leg and a rest away.
  const waitForTour = (Page, F) => waitFor(`picture ${F} assembled by the tour`, async () => {
    const d = await pictureDiff(Page, F);
    return d.count === 0 || `${d.count} pixels differ, first ${d.first}`;
  }, 15000);

  test('?tour goes through frames 0, 1 and 2 by itself; a touch ends it', async () => {
    const { page, errors, context } = await open('?tour', { hasTouch: true });
    try {
      for (const f of [0, 1, 2]) await waitForTour(page, f);
      // From frame 2 the tour goes round frame 1 to frame 0: only the finger brings picture 1.
      const cdp = await context.newCDPSession(page);
      const p = await pointOf(page, 320, 240);
      await cdp.send('Input.dispatchTouchEvent', { type: 'touchStart', touchPoints: [{ x: p.x, y: p.y }] });
      await cdp.send('Input.dispatchTouchEvent', { type: 'touchEnd', touchPoints: [] });
      await waitForPicture(page, 1);
      await page.waitForTimeout(3000);
      assert.equal((await pictureDiff(page, 1)).count, 0, 'the finger\'s picture stays');
      assert.deepEqual(errors, []);
    } finally {
      await context.close();
    }
  });

  test('the Tour button starts it: picture 0, where the pointer at the centre would give picture 1', async () => {
    const { page, errors, context } = await open();
    try {
      await waitForPicture(page, 1);
      await page.click('#tour');
      await waitForTour(page, 0);
      assert.deepEqual(errors, []);
    } finally {
      await context.close();
    }
  });
});
