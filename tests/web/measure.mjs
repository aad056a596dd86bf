// Frames per second of the page in headless Chromium, paced by animation frames and uncapped,
// and the cost of a present (the table conversion and the one putImageData).
//   node tests/web/measure.mjs [SECONDS]     (after ./web.sh build and npm ci here)
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import { launch } from './chromium.mjs';
import { serve } from './server.mjs';

const Root = resolve(dirname(fileURLToPath(import.meta.url)), '../..');
const Site = process.env.DOTMORPH_SITE || join(Root, 'build-web/site');
const Seconds = Number(process.argv[2] || 5);
const { server, url } = await serve(Site, 0);
const browser = await launch();
try {
  for (const [name, query] of [['animation frames', '?test=live'], ['uncapped', '?test=live&uncapped']]) {
    for (const [where, x, y] of [['swarm', 600, 60], ['picture 1', 320, 240]]) {
      const page = await browser.newPage({ viewport: { width: 800, height: 600 } });
      await page.goto(url + query);
      await page.waitForFunction(() => window.dotmorph && window.dotmorph.presents() > 0);
      const box = await page.locator('#screen').boundingBox();
      // The canvas is fitted to the window: its pixels are box.width / 640 page pixels wide.
      await page.mouse.move(box.x + ((x + 0.5) * box.width) / 640, box.y + ((y + 0.5) * box.height) / 480);
      await page.waitForTimeout(1000);
      const a = await page.evaluate(() => [dotmorph.presents(), performance.now()]);
      await page.waitForTimeout(Seconds * 1000);
      const [n, t, ms] = await page.evaluate(() => [dotmorph.presents(), performance.now(), dotmorph.presentMs()]);
      const fps = ((n - a[0]) * 1000) / (t - a[1]);
      console.log(`${name.padEnd(16)} ${where.padEnd(9)} ${fps.toFixed(1).padStart(7)} frames/s, present ${ms.toFixed(3)} ms`);
      await page.close();
    }
  }
} finally {
  await browser.close();
  server.close();
}
