// The browser build's figures in headless Chromium, on loopback: time from navigation to
// the first frame, the menu's engine step and drawing per frame (CPU side; SwiftShader's
// GL work is not in it), and the page's transfer size gzipped. `node tests/web/bench.mjs`
// (runs = 5 page loads; medians). The desktop's side: bench_gfx_first_frame, bench_gfx.
import fs from 'node:fs';
import path from 'node:path';
import zlib from 'node:zlib';
import { launch, serve, site } from './harness.mjs';

const runs = Number(process.env.RUNS || 5);
const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];

const server = await serve();
const browser = await launch();
const firstFrames = [], frameMs = [];
for (let i = 0; i < runs; ++i) {
  const page = await browser.newPage();
  await page.setViewport({ width: 540, height: 960 });
  await page.goto(server.url + '/');
  await page.waitForFunction(() => performance.getEntriesByName('velmora-first-frame').length > 0, { timeout: 60000 });
  firstFrames.push(await page.evaluate(() => performance.getEntriesByName('velmora-first-frame')[0].startTime));
  await new Promise((r) => setTimeout(r, 2000));  // the menu settles
  const samples = [];
  for (let k = 0; k < 60; ++k) {
    samples.push(await page.evaluate(() => Module._velmora_frame_ms()));
    await new Promise((r) => setTimeout(r, 30));
  }
  frameMs.push(median(samples));
  await page.close();
}
await browser.close();
await server.close();

let gzipped = 0;
for (const file of ['index.html', 'velmora.js', 'velmora.wasm', 'velmora.data']) {
  gzipped += zlib.gzipSync(fs.readFileSync(path.join(site, file)), { level: 9 }).length;
}
console.log(`first frame after navigation: median ${Math.round(median(firstFrames))} ms of ${runs} loads`);
console.log(`menu frame (engine step + drawing, CPU): median ${median(frameMs).toFixed(2)} ms`);
console.log(`transfer size gzipped (page, script, wasm, data): ${(gzipped / 1e6).toFixed(2)} MB`);
