// A screenshot of the page in headless Chromium with the pointer in frame 2 (docs/web.png).
//   node tests/web/screenshot.mjs OUT.png     (after ./web.sh build and npm ci here)
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import { launch } from './chromium.mjs';
import { serve } from './server.mjs';

const Root = resolve(dirname(fileURLToPath(import.meta.url)), '../..');
const out = process.argv[2] || join(Root, 'docs/web.png');
const { server, url } = await serve(process.env.DOTMORPH_SITE || join(Root, 'build-web/site'), 0);
const browser = await launch();
try {
  const page = await browser.newPage({ viewport: { width: 760, height: 560 } });
  await page.goto(url);
  await page.waitForFunction(() => !document.getElementById('screen').hidden);
  const box = await page.locator('#screen').boundingBox();
  // A canvas pixel in page pixels: the canvas is fitted to the window.
  const at = (x, y) => [box.x + ((x + 0.5) * box.width) / 640, box.y + ((y + 0.5) * box.height) / 480];
  // Through frame 1 into frame 2, then a moment for the counter and the picture.
  await page.mouse.move(...at(330, 250), { steps: 20 });
  await page.waitForTimeout(400);
  await page.mouse.move(...at(500, 350), { steps: 10 });
  await page.waitForTimeout(1300);
  await page.screenshot({ path: out });
  console.log(`screenshot: ${out}`);
} finally {
  await browser.close();
  server.close();
}
