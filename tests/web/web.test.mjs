// The web build in Chromium: the page, the real pointer, the step mode against the replay tool,
// the refused layout's box, focus, and the files the page needs when they fail.
//   node --test tests/web/        (after ./web.sh build and a desktop build of dotmorph-replay)
// DOTMORPH_SITE and DOTMORPH_REPLAY name the page's folder and the replay tool when they are
// not build-web/site/ and build/dotmorph-replay of this checkout.
import assert from 'node:assert/strict';
import { existsSync } from 'node:fs';
import { mkdtemp, rm } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { after, before, describe, test } from 'node:test';
import { launch } from './chromium.mjs';
import {
  Frames, Replay, Site, Size, canvasImage, crop, differences, pagePoint, replayImage, waitFor,
} from './images.mjs';
import { serve } from './server.mjs';

const Caption = 'Vennaro 예제';
const LayoutCaption = '오류';
const LayoutLines = ['마스크 설정에 실패했습니다.', '화면설정을 16 bit 컬러로 맞춰주셔요...'];

let browser, server, url, scratch;

before(async () => {
  for (const [what, file] of [['the page (./web.sh build)', join(Site, 'index.html')], ['the replay tool', Replay]]) {
    if (!existsSync(file)) throw new Error(`${what} is missing: ${file}`);
  }
  scratch = await mkdtemp(join(tmpdir(), 'dotmorph-web-'));
  ({ server, url } = await serve(Site, 0));
  browser = await launch();
});

after(async () => {
  await browser?.close();
  server?.close();
  if (scratch) await rm(scratch, { recursive: true, force: true });
});

// A browser without WebAssembly's vector instructions, as far as the page can tell: it then
// loads the scalar build.
const NoVectors = () => {
  WebAssembly.validate = () => false;
};

// A new page at the query, with its page errors collected; resolves once the canvas shows (or
// a box or an alert). Route, when given, answers the page's requests for one of its files;
// Init runs in the page before its scripts.
async function open(Query = '', Route = null, Init = null) {
  const page = await browser.newPage({ viewport: { width: 900, height: 700 } });
  const errors = [];
  page.on('pageerror', e => errors.push(String(e)));
  if (Init) await page.addInitScript(Init);
  if (Route) await page.route(`**/${Route.File}`, Route.Answer);
  await page.goto(url + Query);
  await page.waitForFunction(() => {
    const c = document.getElementById('screen');
    return (c && !c.hidden) || document.getElementById('box').open ||
      document.getElementById('status').getAttribute('role') === 'alert';
  });
  return { page, errors };
}

describe('the page', () => {
  test('loads without page errors: a 640 x 480 canvas, no pointer over it, caption and icon', async () => {
    const { page, errors } = await open();
    try {
      const facts = await page.evaluate(() => {
        const c = document.getElementById('screen');
        const r = c.getBoundingClientRect();
        return {
          size: [c.width, c.height, Math.abs(r.width / r.height - 4 / 3) < 0.01],
          cursor: getComputedStyle(c).cursor,
          title: document.title,
          icon: document.querySelector('link[rel=icon]').href,
          hooks: typeof window.dotmorph,
        };
      });
      assert.deepEqual(facts.size, [640, 480, true]);
      assert.equal(facts.cursor, 'none');
      assert.equal(facts.title, Caption);
      assert.equal(facts.hooks, 'undefined', 'test controls only when the address asks for them');
      const icon = await page.request.get(facts.icon);
      assert.equal(icon.status(), 200);
      assert.match(icon.headers()['content-type'], /^image\/svg\+xml/);
      await page.waitForTimeout(500);  // a few frames
      assert.deepEqual(errors, []);
    } finally {
      await page.close();
    }
  });

  // The canvas shown at its own size and at twice it: the pointer is in the canvas's pixels.
  for (const scale of [1, 2]) {
    test(`the real pointer in frame 0 assembles picture 0, pixel-exact inside its outline (shown ×${scale})`, async () => {
      const { page, errors } = await open();
      try {
        if (scale !== 1) {
          await page.evaluate(s => {
            const c = document.getElementById('screen');
            c.style.width = `${640 * s}px`;
            c.style.height = `${480 * s}px`;
            c.style.maxWidth = c.style.maxHeight = 'none';
          }, scale);
        }
        // The outline ring, the gap and the picture of frame 0 as the desktop program has them.
        // (Frame 1 holds the pointer the page starts with.)
        const f = Frames[0];
        const want = crop(await replayImage(Array(60).fill('130 120'), scratch), f.Left - 2, f.Top - 2, Size + 4, Size + 4);
        const at = await pagePoint(page, 130, 120);
        await page.mouse.move(at.x, at.y, { steps: 5 });
        await waitFor('picture 0 assembled', async () => {
          const d = differences(await canvasImage(page, f.Left - 2, f.Top - 2, Size + 4, Size + 4), want);
          return d.count === 0 || `${d.count} pixels differ, first ${d.first}`;
        });
        const ring = await canvasImage(page, f.Left - 2, f.Top - 2, Size + 4, Size + 4);
        const px = (x, y) => Array.from(ring.data.slice((y * ring.w + x) * 4, (y * ring.w + x) * 4 + 3));
        for (const [x, y] of [[0, 0], [Size + 3, 0], [0, Size + 3], [Size + 3, Size + 3], [60, 0]]) {
          assert.deepEqual(px(x, y), [0, 255, 0], `outline at (${x}, ${y})`);
        }
        for (const [x, y] of [[1, 1], [Size + 2, Size + 2], [60, 1]]) {
          assert.deepEqual(px(x, y), [0, 0, 0], `gap at (${x}, ${y})`);
        }
        assert.deepEqual(errors, []);
      } finally {
        await page.close();
      }
    });
  }
});

describe('the step mode', () => {
  // The page's build where the browser has WebAssembly's vector instructions, and the scalar one
  // where it has not: each the replay tool's pixels.
  const builds = [
    ['the vector build', null, 'dotmorph'],
    ['the scalar build, in a browser without vector instructions', NoVectors, 'dotmorph-scalar'],
  ];
  for (const [name, init, build] of builds) {
    test(`${name}: runs a pointer script to the same pixels as dotmorph-replay, counter included`, async () => {
      // Swarm, in and out of every frame, off the canvas on both sides, focus lost and back, and
      // back in sight to end in a swarm with the pictures' colours: 290 lines of 16 ms, so the
      // counter has been refreshed.
      const script = [];
      for (let i = 0; i < 40; i++) script.push(`${600 - i * 5} ${40 + i * 2}`);
      for (let i = 0; i < 40; i++) script.push('130 120');
      for (let i = 0; i < 20; i++) script.push(`${-50 - i * 30} ${-20 - i * 7}`);
      script.push('inactive');
      for (let i = 0; i < 10; i++) script.push('500 400');
      script.push('active');
      for (let i = 0; i < 50; i++) script.push('320 240');
      for (let i = 0; i < 50; i++) script.push(`${460 + i} ${310 + (i % 7)}`);
      for (let i = 0; i < 50; i++) script.push(`${700 + i * 3} ${500 - i}`);
      for (let i = 0; i < 30; i++) script.push(`${520 - i * 4} ${200 + i}`);
      const want = await replayImage(script, scratch);
      const { page, errors } = await open('?test=step', null, init);
      try {
        await page.waitForFunction(() => window.dotmorph && window.dotmorph.running());
        const ran = await page.evaluate(lines => {
          let passes = 0;
          for (const line of lines) {
            const ok = line === 'inactive' ? dotmorph.inactive() : line === 'active' ? dotmorph.active()
              : dotmorph.step(...line.split(' ').map(Number));
            if (ok) passes++;
          }
          return passes;
        }, script);
        assert.equal(ran, script.length);
        const d = differences(await canvasImage(page), want);
        assert.equal(d.count, 0, `${d.count} pixels differ, first ${d.first}`);
        const loaded = await page.evaluate(() =>
          performance.getEntriesByType('resource').map(e => new URL(e.name).pathname.slice(1)));
        assert.ok(loaded.includes(`${build}.wasm`) && loaded.includes(`${build}.js`), loaded.join(', '));
        const other = build === 'dotmorph' ? 'dotmorph-scalar' : 'dotmorph';
        assert.ok(!loaded.includes(`${other}.wasm`) && !loaded.includes(`${other}.js`), loaded.join(', '));
        assert.deepEqual(errors, []);
      } finally {
        await page.close();
      }
    });
  }
});

describe('presenting the changed rows', () => {
  test('after every present the canvas shows exactly the back buffer, as the counter grows and shrinks', async () => {
    // Frames of 1 ms (a four-digit rate), then of 300 ms (one digit), then 20 ms (two): the
    // swarm moving, into frame 0 and out again, off the canvas and back, focus lost and back.
    const steps = [];
    for (let i = 0; i < 1100; i++) steps.push([600 - (i % 300), 40 + (i % 200), 1]);
    for (let i = 0; i < 40; i++) steps.push([130, 120, 1]);
    for (let i = 0; i < 8; i++) steps.push([130 + i * 60, 120 + i * 40, 300]);
    steps.push('inactive', 'active');
    for (let i = 0; i < 30; i++) steps.push([-80 - i * 5, 200, 20]);
    for (let i = 0; i < 60; i++) steps.push([320 + i, 240, 20]);
    const { page, errors } = await open('?test=step');
    try {
      await page.waitForFunction(() => window.dotmorph && window.dotmorph.running());
      let checked = 0;
      for (let k = 0; k < steps.length; k++) {
        const s = steps[k];
        const ok = await page.evaluate(
          s => (s === 'inactive' ? dotmorph.inactive() : s === 'active' ? dotmorph.active() : dotmorph.step(...s)),
          s,
        );
        assert.ok(ok, `step ${k}`);
        // Every step of the slow frames, a sample of the fast ones.
        if (typeof s === 'string' || (s[2] === 1 && k % 50 !== 0)) continue;
        const back = await page.evaluate(() => dotmorph.back());
        const want = { w: 640, h: 480, data: new Uint8Array(Buffer.from(back, 'base64')) };
        const d = differences(await canvasImage(page), want);
        assert.equal(d.count, 0, `step ${k}: ${d.count} pixels differ, first ${d.first}`);
        checked++;
      }
      assert.ok(checked > 100);
      assert.deepEqual(errors, []);
    } finally {
      await page.close();
    }
  });
});

describe('a layout the program refuses', () => {
  for (const format of ['index8', 'xrgb8888']) {
    test(`${format}: the Korean box in the page, no frame, and after OK the demo has ended`, async () => {
      const { page, errors } = await open(`?test=live&format=${format}`);
      try {
        const box = await page.evaluate(() => {
          const d = document.getElementById('box');
          const t = document.getElementById('box-text');
          return {
            open: d.open,
            caption: document.getElementById('box-caption').textContent,
            nodes: Array.from(t.childNodes).map(n => (n.nodeName === 'BR' ? '<br>' : n.textContent)),
          };
        });
        assert.equal(box.open, true);
        assert.equal(box.caption, LayoutCaption);
        assert.deepEqual(box.nodes, [LayoutLines[0], '<br>', LayoutLines[1]]);
        // Only the drawing area's set-up has presented; no frame runs while the box is up.
        await page.waitForTimeout(400);
        assert.equal(await page.evaluate(() => dotmorph.presents()), 1);
        await page.getByRole('button', { name: 'OK' }).click();
        await page.waitForFunction(() => document.getElementById('status').textContent === 'The demo has ended.');
        assert.equal(await page.evaluate(() => document.getElementById('screen').hidden), true);
        assert.equal(await page.evaluate(() => document.getElementById('box').open), false);
        await page.waitForTimeout(200);
        assert.equal(await page.evaluate(() => dotmorph.presents()), 1);
        assert.equal(await page.evaluate(() => dotmorph.running()), false);
        assert.deepEqual(errors, []);
      } finally {
        await page.close();
      }
    });
  }
});

describe('start-up failures', () => {
  for (const [loop, query] of [['animation frames', '?test=live&fail=drawing'], ['uncapped', '?test=live&uncapped&fail=drawing']]) {
  test(`${loop}: a drawing area that cannot be set up: the stop box, and the window stays open and black`, async () => {
    const { page, errors } = await open(query);
    try {
      const box = await page.evaluate(() => ({
        open: document.getElementById('box').open,
        stop: document.getElementById('box').classList.contains('stop'),
        caption: document.getElementById('box-caption').textContent,
        text: document.getElementById('box-text').textContent,
      }));
      assert.deepEqual(box, { open: true, stop: true, caption: 'dotmorph', text: 'Primary Surface cannot be made.' });
      await page.getByRole('button', { name: 'OK' }).click();
      await page.waitForTimeout(300);
      const after = await page.evaluate(() => ({
        canvas: !document.getElementById('screen').hidden,
        running: dotmorph.running(),
        presents: dotmorph.presents(),
        box: document.getElementById('box').open,
      }));
      assert.deepEqual(after, { canvas: true, running: true, presents: 0, box: false });
      // With nothing to draw the loop waits: uncapped, it goes on animation frames, not spinning.
      if (loop === 'uncapped') assert.equal(await page.evaluate(() => Module.dmLoop.paced), true, 'the loop spins');
      const image = await canvasImage(page);
      assert.ok(image.data.every((v, i) => (i % 4 === 3 ? v === 255 : v === 0)), 'the canvas is black');
      assert.deepEqual(errors, []);
    } finally {
      await page.close();
    }
  });
  }

  test('a box with a long text fits the page: the text wraps or scrolls, OK stays in sight', async () => {
    // A 4,041-character path, as a picture in a deep folder gives, and 80 lines.
    const path = '/' + 'd'.repeat(211) + ('/' + 'd'.repeat(200)).repeat(19) + '/Img/0.bmp';
    assert.equal(path.length, 4041);
    const texts = { path: `Cannot open file ${path}.`, lines: Array.from({ length: 80 }, (_, i) => `line ${i}`).join('\n') };
    const { page, errors } = await open('?test=step');
    try {
      for (const [width, height] of [[900, 700], [360, 640]]) {
        await page.setViewportSize({ width, height });
        for (const [name, text] of Object.entries(texts)) {
          const what = `${name} at ${width} x ${height}`;
          await page.evaluate(t => dotmorph.box('dotmorph', t), text);
          // The last box leaves the queue on its dialog's close event, which comes as a task of
          // its own after the click: this box shows once that has run.
          await page.waitForFunction(() => document.getElementById('box').open);
          const facts = await page.evaluate(() => {
            const inner = r => ({ left: r.left, top: r.top, right: r.right, bottom: r.bottom });
            const box = document.getElementById('box');
            const body = document.getElementById('box-text');
            return {
              open: box.open,
              box: inner(box.getBoundingClientRect()),
              ok: inner(box.querySelector('button').getBoundingClientRect()),
              overflow: Math.max(body.scrollWidth - body.clientWidth,
                body.getBoundingClientRect().right - box.getBoundingClientRect().right),
              text: body.textContent,
            };
          });
          assert.ok(facts.open, what);
          assert.equal(facts.text, text.replaceAll('\n', ''), what);
          for (const r of [facts.box, facts.ok]) {
            assert.ok(r.left >= 0 && r.top >= 0 && r.right <= width && r.bottom <= height,
              `${what}: ${JSON.stringify(r)} is not on the page`);
          }
          assert.ok(facts.ok.left >= facts.box.left && facts.ok.right <= facts.box.right &&
            facts.ok.top >= facts.box.top && facts.ok.bottom <= facts.box.bottom, `${what}: OK is outside the box`);
          assert.ok(facts.overflow <= 0, `${what}: the text runs ${facts.overflow} pixels past the box`);
          await page.getByRole('button', { name: 'OK' }).click();
          await page.waitForFunction(() => !document.getElementById('box').open);
        }
      }
      assert.deepEqual(errors, []);
    } finally {
      await page.close();
    }
  });

  test('a window that cannot be made: the program ends with its line in the page', async () => {
    const { page, errors } = await open('?test=live&fail=window');
    try {
      const facts = await page.evaluate(() => ({
        status: document.getElementById('status').textContent,
        canvas: !document.getElementById('screen').hidden,
        running: dotmorph.running(),
      }));
      assert.deepEqual(facts, { status: "dotmorph: the page's canvas cannot be used", canvas: false, running: false });
      assert.deepEqual(errors, []);
    } finally {
      await page.close();
    }
  });
});

// Every file the page needs, missing or failing: the page's line names it as an alert, and the
// program does not start. A script that arrives cut short is the one error left uncaught.
describe('a file the page needs that fails', () => {
  const notFound = route => route.fulfill({ status: 404, contentType: 'text/plain', body: 'not found' });
  const cases = [
    ['dotmorph.data', 'missing', notFound, 'HTTP 404 Not Found'],
    ['dotmorph.data', 'failing on the network', route => route.abort('failed'), 'the request failed'],
    ['dotmorph.data', 'refused by the server', route => route.fulfill({ status: 500, body: 'no' }),
      'HTTP 500 Internal Server Error'],
    ['dotmorph.wasm', 'missing', notFound, 'HTTP 404 Not Found'],
    ['dotmorph.wasm', 'not WebAssembly',
      route => route.fulfill({ status: 200, contentType: 'application/wasm', body: 'not wasm' }), /^CompileError|magic/],
    ['dotmorph.js', 'missing', notFound, 'missing, or the request failed'],
    ['dotmorph.js', 'cut short', async route => {
      const whole = await route.fetch();
      const body = await whole.body();
      await route.fulfill({ response: whole, body: body.subarray(0, body.length >> 1) });
    }, /SyntaxError/],
    ['page.js', 'missing', notFound, null],
    // The scalar build's own files, in a browser without vector instructions.
    ['dotmorph-scalar.wasm', 'missing', notFound, 'HTTP 404 Not Found', NoVectors],
    ['dotmorph-scalar.js', 'missing', notFound, 'missing, or the request failed', NoVectors],
  ];
  for (const [file, how, answer, why, init = null] of cases) {
    test(`${file} ${how}: the page says it could not load ${file}`, async () => {
      const { page, errors } = await open('', { File: file, Answer: answer }, init);
      try {
        const facts = await page.evaluate(() => {
          const s = document.getElementById('status');
          return { role: s.getAttribute('role'), text: s.textContent, canvas: !document.getElementById('screen').hidden };
        });
        assert.equal(facts.role, 'alert');
        assert.equal(facts.canvas, false);
        const said = `dotmorph could not load ${file}`;
        if (why === null) {
          assert.equal(facts.text, said);
        } else {
          assert.ok(facts.text.startsWith(`${said} (`), facts.text);
          const reason = facts.text.slice(said.length + 2, -1);
          if (typeof why === 'string') assert.equal(reason, why);
          else assert.match(reason, why);
        }
        await page.waitForTimeout(300);
        assert.equal(await page.evaluate(() => document.getElementById('status').textContent), facts.text, 'the line stays');
        if (how === 'cut short') assert.equal(errors.length, 1, errors.join('; '));
        else assert.deepEqual(errors, []);
      } finally {
        await page.close();
      }
    });
  }
});

describe('focus', () => {
  for (const [loop, query] of [['animation frames', '?test=live'], ['uncapped', '?test=live&uncapped']]) {
  test(`${loop}: frames stop when the window loses the focus and run again when it comes back`, async () => {
    const { page, errors } = await open(query);
    try {
      // A swarm, which moves in every frame.
      const at = await pagePoint(page, 600, 60);
      await page.mouse.move(at.x, at.y);
      const presents = () => page.evaluate(() => dotmorph.presents());
      const still = async () => {
        const a = await presents();
        await page.waitForTimeout(400);
        return (await presents()) - a;
      };
      assert.ok((await still()) > 3, 'frames run while the page has the focus');
      await page.evaluate(() => window.dispatchEvent(new FocusEvent('blur')));
      await page.waitForTimeout(100);
      assert.equal(await still(), 0, 'no frame while the focus is away');
      const image = await canvasImage(page);
      await page.evaluate(() => window.dispatchEvent(new FocusEvent('focus')));
      assert.ok((await still()) > 3, 'frames run again');
      assert.notEqual(differences(await canvasImage(page), image).count, 0, 'the scene moves on');
      assert.deepEqual(errors, []);
    } finally {
      await page.close();
    }
  });
  }

  // 200,000 focus events at once hold up no frame: the loop sees only the state they leave.
  for (const last of ['focus', 'blur']) {
    test(`a storm of blur and focus events ending in ${last}: frames ${last === 'focus' ? 'run on at once' : 'stop'}`, async () => {
      const { page, errors } = await open('?test=live');
      try {
        const at = await pagePoint(page, 600, 60);
        await page.mouse.move(at.x, at.y);
        const presents = () => page.evaluate(() => dotmorph.presents());
        await page.waitForTimeout(200);
        await page.evaluate(last => {
          for (let i = 0; i < 100000; i++) {
            window.dispatchEvent(new FocusEvent('blur'));
            window.dispatchEvent(new FocusEvent('focus'));
          }
          if (last === 'blur') window.dispatchEvent(new FocusEvent('blur'));
        }, last);
        await page.waitForTimeout(100);
        const a = await presents();
        await page.waitForTimeout(500);
        const ran = (await presents()) - a;
        if (last === 'focus') assert.ok(ran > 3, `${ran} frames in half a second`);
        else assert.equal(ran, 0);
        assert.deepEqual(errors, []);
      } finally {
        await page.close();
      }
    });
  }
});
