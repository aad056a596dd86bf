// The page's frame in the step mode, in headless Chromium: a pointer script played one line a
// pass inside the page, timed there, on the build the page picks and on the scalar one (the
// page made to find no vector instructions). Prints one line per build and round:
//   stepframe <build> <microseconds per frame> <frames> <microseconds of it presenting>
//   node tests/web/stepframe.mjs SCRIPT [ROUNDS]     (after ./web.sh build and npm ci here)
// The script's lines are "X Y", "inactive" and "active", as the replay tool reads them.
import { readFile } from 'node:fs/promises';
import { launch } from './chromium.mjs';
import { Site } from './images.mjs';
import { serve } from './server.mjs';

const [file, rounds = '3'] = process.argv.slice(2);
if (!file) {
  console.error('usage: node tests/web/stepframe.mjs SCRIPT [ROUNDS]');
  process.exit(2);
}
const lines = (await readFile(file, 'utf8')).split('\n').filter(l => l && l !== 'close');
const { server, url } = await serve(Site, 0);
const browser = await launch();

// A browser without WebAssembly's vector instructions, as far as the page can tell.
const NoVectors = () => {
  WebAssembly.validate = () => false;
};

try {
  for (let r = 0; r < Number(rounds); r++) {
    // The builds take turns, so that the machine's load falls on both alike.
    for (const [name, init] of [['vector', null], ['scalar', NoVectors]]) {
      const page = await browser.newPage({ viewport: { width: 800, height: 600 } });
      if (init) await page.addInitScript(init);
      await page.goto(url + '?test=step');
      await page.waitForFunction(() => window.dotmorph && window.dotmorph.running());
      const [ms, frames, present] = await page.evaluate(lines => {
        const run = () => {
          let frames = 0;
          for (const line of lines) {
            if (line === 'inactive') dotmorph.inactive();
            else if (line === 'active') dotmorph.active();
            else if (dotmorph.step(...line.split(' ').map(Number))) frames++;
          }
          return frames;
        };
        const t = performance.now();
        const frames = run();
        return [performance.now() - t, frames, dotmorph.presentMs()];
      }, lines);
      console.log(`stepframe ${name} ${((ms * 1000) / frames).toFixed(2)} ${frames} ${(present * 1000).toFixed(2)}`);
      await page.close();
    }
  }
} finally {
  await browser.close();
  server.close();
}
