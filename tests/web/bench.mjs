// The browser build's figures in headless Chromium on loopback, beside the desktop build's
// in the same run: `node tests/web/bench.mjs` (RUNS page loads, default 5; medians).
// - first frame: from navigation (page) or process start (desktop) to the menu drawn;
// - transfer: what a first visit downloads before the menu, gzipped as the server sends it;
// - menu frame: the engine's step and drawing (the page's CPU side: SwiftShader's GL work
//   is in the browser's GPU process; the desktop's includes glFinish with Mesa);
// - tracking: the same 640x480 grey frames of a card over a photograph through the same
//   twelve targets, in the page's wasm and natively (velmora_time_tracking,
//   bench_tracking_replay): the median detection frame and followed frame;
// - AR view while tracking: the page looking through Chromium's fake camera at the card,
//   the tracker working on its worker meanwhile: each browser frame's step and drawing on
//   the main thread, and the time between the browser's frames.
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { cardOverPhotoVideo, launch, repo, serve } from './harness.mjs';

const runs = Number(process.env.RUNS || 5);
const desktop = process.env.VELMORA_BUILD || path.join(repo, 'build');
const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];
const percentile = (values, p) => [...values].sort((a, b) => a - b)[Math.floor((values.length - 1) * p)];
const pause = (ms) => new Promise((r) => setTimeout(r, ms));
const appFiles = /\/(index\.html|velmora\.(js|worker\.js|wasm|data))?$/;

const folder = fs.mkdtempSync(path.join(os.tmpdir(), 'velmora-bench-'));
const frames = path.join(folder, 'frames.gray');
execFileSync('ffmpeg', ['-v', 'error', '-i', cardOverPhotoVideo(folder), '-pix_fmt', 'gray', '-f', 'rawvideo', frames]);

const server = await serve();
const browser = await launch();
const page = { firstFrame: [], frameMs: [] };
let transfer;
for (let i = 0; i < runs; ++i) {
  const tab = await browser.newPage();
  await tab.setCacheEnabled(false);  // each load a first visit
  await tab.setViewport({ width: 540, height: 960 });
  await tab.goto(server.url + '/');
  await tab.waitForFunction(() => performance.getEntriesByName('velmora-first-frame').length > 0, { timeout: 60000 });
  page.firstFrame.push(await tab.evaluate(() => performance.getEntriesByName('velmora-first-frame')[0].startTime));
  await pause(2000);  // the menu settles; the news is in
  transfer ??= await tab.evaluate((pattern) => {
    const entries = [...performance.getEntriesByType('navigation'), ...performance.getEntriesByType('resource')];
    const bytes = (list) => list.reduce((sum, e) => sum + e.encodedBodySize, 0);
    return { app: bytes(entries.filter((e) => new RegExp(pattern).test(new URL(e.name).pathname))), all: bytes(entries) };
  }, appFiles.source);
  const samples = [];
  for (let k = 0; k < 60; ++k) {
    samples.push(await tab.evaluate(() => Module._velmora_frame_ms()));
    await pause(30);
  }
  page.frameMs.push(median(samples));
  await tab.close();
}

// The AR view's page (its files fetched, no camera: nothing else tracks) times the frames.
const tab = await browser.newPage();
await tab.setRequestInterception(true);
tab.on('request', (request) => (request.url().endsWith('/bench-frames.gray')
  ? request.respond({ status: 200, contentType: 'application/octet-stream', body: fs.readFileSync(frames) })
  : request.continue()));
await tab.goto(server.url + '/?scene=AR');
await tab.waitForFunction(() => typeof Module !== 'undefined' && Module.calledRun === true && Module._velmora_frames() > 0,
  { timeout: 120000 });
page.tracking = await tab.evaluate(async () => {
  const bytes = new Uint8Array(await (await fetch('/bench-frames.gray')).arrayBuffer());
  const at = _malloc(bytes.length), out = _malloc(32);
  HEAPU8.set(bytes, at);
  const leftOut = Module._velmora_time_tracking(at, bytes.length / (640 * 480), out);
  const [detection, followed, detections, follows] = HEAPF64.subarray(out >> 3, (out >> 3) + 4);
  _free(at);
  _free(out);
  return { detection, followed, detections, follows, leftOut };
});
await browser.close();

// The AR view with the card swaying in view for 3 s and leaving: detections, follows and
// detections again run on the tracking worker while 6 s of browser frames are recorded.
const camera = await launch(['--use-fake-device-for-media-stream', '--use-fake-ui-for-media-stream',
  `--use-file-for-fake-video-capture=${cardOverPhotoVideo(folder)}`]);
const ar = await camera.newPage();
await ar.setViewport({ width: 540, height: 960 });
await ar.goto(server.url + '/?scene=AR');
await ar.waitForFunction(() => {
  if (typeof Module === 'undefined' || Module.calledRun !== true) return false;
  const name = 'Card_Torvin', p = _malloc(name.length + 1);
  stringToUTF8(name, p, name.length + 1);
  const status = Module._velmora_target_status(p);
  _free(p);
  return status >= 2;
}, { timeout: 120000, polling: 50 });
page.ar = await ar.evaluate(() => new Promise((resolve) => {
  const gaps = [], steps = [];
  let last = 0;
  const start = performance.now();
  requestAnimationFrame(function tick(now) {
    if (last) gaps.push(now - last), steps.push(Module._velmora_frame_ms());
    last = now;
    if (now - start < 6000) requestAnimationFrame(tick);
    else resolve({ gaps, steps });
  });
}));
await camera.close();
await server.close();

const native = { firstFrame: [] };
const inDesktop = (program) => path.join(desktop, program);
const withDisplay = { ...process.env, SDL_VIDEODRIVER: process.env.SDL_VIDEODRIVER || 'offscreen' };
for (let i = 0; i < runs; ++i) {
  const said = execFileSync(inDesktop('bench/gfx/bench_gfx_first_frame'), [String(Date.now() / 1000)], { env: withDisplay });
  native.firstFrame.push(Number(String(said).match(/first frame after ([\d.]+) ms/)[1]));
}
const gfx = JSON.parse(execFileSync(inDesktop('bench/gfx/bench_gfx'),
  ['--benchmark_filter=MenuFrameInTheWindow', '--benchmark_format=json', '--benchmark_min_time=1'], { env: withDisplay }));
native.frameMs = gfx.benchmarks[0].real_time;
native.tracking = JSON.parse(execFileSync(inDesktop('bench/tracking/bench_tracking_replay'), [frames]));
fs.rmSync(folder, { recursive: true, force: true });

const ms = (v) => `${v.toFixed(2)} ms`;
const rows = [
  ['first frame (median of ' + runs + ')', ms(median(page.firstFrame)), ms(median(native.firstFrame)), '<= 1.5 s'],
  ['transfer gzipped: page, scripts, wasm, data', `${(transfer.app / 1e6).toFixed(2)} MB`, '', '<= 3 MB'],
  ['transfer gzipped: with the news', `${(transfer.all / 1e6).toFixed(2)} MB`, '', ''],
  ['menu frame (engine step + drawing)', ms(median(page.frameMs)), ms(native.frameMs), '<= 8 ms'],
  [`detection, 12 targets (${page.tracking.detections} frames)`, ms(page.tracking.detection),
    ms(native.tracking.detection_ms), `<= 2x native: ${(page.tracking.detection / native.tracking.detection_ms).toFixed(2)}x`],
  [`followed frame, 12 targets (${page.tracking.follows} frames)`, ms(page.tracking.followed),
    ms(native.tracking.followed_ms), '<= 5 ms'],
  [`AR view while tracking: step + drawing (${page.ar.steps.length} frames)`,
    `${ms(median(page.ar.steps))}, 95th ${ms(percentile(page.ar.steps, 0.95))}`, '', ''],
  ['AR view while tracking: between frames', `${ms(median(page.ar.gaps))}, 95th ${ms(percentile(page.ar.gaps, 0.95))}`,
    '', 'the display\'s rate'],
];
console.log(`load: ${os.loadavg().map((l) => l.toFixed(2)).join(' ')}\n`);
console.log('| figure | page | desktop | goal |\n|---|---|---|---|');
for (const row of rows) console.log(`| ${row.join(' | ')} |`);
if (page.tracking.leftOut > 0) console.log(`(the page left out ${page.tracking.leftOut} targets)`);
