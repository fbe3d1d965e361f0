// The browser build's figures in headless Chromium on loopback, beside the desktop build's
// in the same run: `node tests/web/bench.mjs` (RUNS page loads, default 5; medians).
// - first frame: from navigation (page) or process start (desktop) to the menu drawn;
// - transfer: what a first visit downloads before the menu, gzipped as the server sends it;
// - menu frame: the engine's step and drawing (the page's CPU side: SwiftShader's GL work
//   is in the browser's GPU process; the desktop's includes glFinish with Mesa);
// - tracking: the same 640x480 grey frames of a card over a photograph through the same
//   twelve targets on a tracking worker with the page's number of tracker threads, in the
//   page's wasm and natively (velmora_replay_tracking, bench_tracking_replay), taking
//   turns TRACKING_RUNS times (default 3): the median detection frame and followed frame,
//   and the median of each page run's detection against the native run beside it;
// - AR view while tracking: the page looking through Chromium's fake camera at the card,
//   the tracker working on its worker meanwhile, at 540x960 and at 180x320 (where
//   SwiftShader has the least canvas to fill), then with the camera's
//   track stopped: each browser frame's step and drawing on the main thread, and the time
//   between the browser's frames.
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

// The same frames through the tracker on a worker in the AR view's page (its files fetched,
// no camera: nothing else tracks) and natively with as many threads, taking turns, so that
// both meet the same load of the machine; the medians of each pair go into the table.
const inDesktop = (program) => path.join(desktop, program);
const tab = await browser.newPage();
await tab.setRequestInterception(true);
tab.on('request', (request) => (request.url().endsWith('/bench-frames.gray')
  ? request.respond({ status: 200, contentType: 'application/octet-stream', body: fs.readFileSync(frames) })
  : request.continue()));
await tab.goto(server.url + '/?scene=AR');
await tab.waitForFunction(() => typeof Module !== 'undefined' && Module.calledRun === true && Module._velmora_frames() > 0,
  { timeout: 120000 });
await tab.evaluate(async () => {
  const bytes = new Uint8Array(await (await fetch('/bench-frames.gray')).arrayBuffer());
  window.benchFrames = { at: _malloc(bytes.length), count: bytes.length / (640 * 480) };
  HEAPU8.set(bytes, window.benchFrames.at);
});
const replayInPage = () => tab.evaluate(async () => {
  const out = _malloc(40);
  Module._velmora_replay_tracking(benchFrames.at, benchFrames.count);
  let leftOut;
  while ((leftOut = Module._velmora_replay_result(out)) < 0) await new Promise((r) => setTimeout(r, 20));
  const [detection, followed, detections, follows, threads] = HEAPF64.subarray(out >> 3, (out >> 3) + 5);
  _free(out);
  return { detection, followed, detections, follows, threads, leftOut };
});
const trackingRuns = Number(process.env.TRACKING_RUNS || 3);
const pageReplays = [], nativeReplays = [];
for (let i = 0; i < trackingRuns; ++i) {
  pageReplays.push(await replayInPage());
  nativeReplays.push(JSON.parse(execFileSync(inDesktop('bench/tracking/bench_tracking_replay'),
    [frames, String(pageReplays[0].threads)])));
}
page.tracking = { ...pageReplays[0], detection: median(pageReplays.map((r) => r.detection)),
  followed: median(pageReplays.map((r) => r.followed)) };
await browser.close();

// The AR view looking at the card swaying in view for 3 s and leaving, with Chromium's
// fake camera: detections, follows and detections again run on the tracking worker while
// browser frames are recorded, first as they come, then with the camera's track stopped
// (the same scene drawn, nothing tracked). SwiftShader draws on the CPU in the browser's
// GPU process, so on a loaded machine its fill of the canvas, not the app, holds the
// browser below the display's 60 Hz; a 180x320 canvas leaves it the least to fill.
const camera = await launch(['--use-fake-device-for-media-stream', '--use-fake-ui-for-media-stream',
  `--use-file-for-fake-video-capture=${cardOverPhotoVideo(folder)}`]);
const recordFrames = (tab, seconds) => tab.evaluate((seconds) => new Promise((resolve) => {
  const gaps = [], steps = [];
  let last = 0;
  const start = performance.now();
  requestAnimationFrame(function tick(now) {
    if (last) gaps.push(now - last), steps.push(Module._velmora_frame_ms());
    last = now;
    if (now - start < seconds * 1000) requestAnimationFrame(tick);
    else resolve({ gaps, steps });
  });
}), seconds);
page.ar = [];
for (const viewport of [{ width: 540, height: 960 }, { width: 180, height: 320 }]) {
  const ar = await camera.newPage();
  await ar.setViewport(viewport);
  await ar.goto(server.url + '/?scene=AR');
  await ar.waitForFunction(() => {
    if (typeof Module === 'undefined' || Module.calledRun !== true) return false;
    const name = 'Card_Torvin', p = _malloc(name.length + 1);
    stringToUTF8(name, p, name.length + 1);
    const status = Module._velmora_target_status(p);
    _free(p);
    return status >= 2;
  }, { timeout: 120000, polling: 50 });
  const tracking = await recordFrames(ar, 6);
  await ar.evaluate(() => Object.values(Module.velmoraCameras).forEach((c) => c.stream?.getTracks().forEach((t) => t.stop())));
  await pause(500);
  const stopped = await recordFrames(ar, 3);
  page.ar.push({ viewport, tracking, stopped });
  await ar.close();
}
await camera.close();
await server.close();

const native = { firstFrame: [] };
const withDisplay = { ...process.env, SDL_VIDEODRIVER: process.env.SDL_VIDEODRIVER || 'offscreen' };
for (let i = 0; i < runs; ++i) {
  const said = execFileSync(inDesktop('bench/gfx/bench_gfx_first_frame'), [String(Date.now() / 1000)], { env: withDisplay });
  native.firstFrame.push(Number(String(said).match(/first frame after ([\d.]+) ms/)[1]));
}
const gfx = JSON.parse(execFileSync(inDesktop('bench/gfx/bench_gfx'),
  ['--benchmark_filter=MenuFrameInTheWindow', '--benchmark_format=json', '--benchmark_min_time=1'], { env: withDisplay }));
native.frameMs = gfx.benchmarks[0].real_time;
native.tracking = { detection_ms: median(nativeReplays.map((r) => r.detection_ms)),
  followed_ms: median(nativeReplays.map((r) => r.followed_ms)) };
fs.rmSync(folder, { recursive: true, force: true });

const ms = (v) => `${v.toFixed(2)} ms`;
// Each page run against the native run beside it.
const detectionRatio = median(pageReplays.map((r, i) => r.detection / nativeReplays[i].detection_ms));
const rows = [
  ['first frame (median of ' + runs + ')', ms(median(page.firstFrame)), ms(median(native.firstFrame)), '<= 1.5 s'],
  ['transfer gzipped: page, scripts, wasm, data', `${(transfer.app / 1e6).toFixed(2)} MB`, '', '<= 3 MB'],
  ['transfer gzipped: with the news', `${(transfer.all / 1e6).toFixed(2)} MB`, '', ''],
  ['menu frame (engine step + drawing)', ms(median(page.frameMs)), ms(native.frameMs), '<= 8 ms'],
  [`detection, 12 targets (${page.tracking.detections} frames, ${page.tracking.threads} threads, ` +
    `median of ${trackingRuns} runs)`, ms(page.tracking.detection), ms(native.tracking.detection_ms),
  `<= 2x native: ${detectionRatio.toFixed(2)}x`],
  [`followed frame, 12 targets (${page.tracking.follows} frames)`, ms(page.tracking.followed),
    ms(native.tracking.followed_ms), '<= 5 ms'],
  ...page.ar.flatMap(({ viewport, tracking, stopped }) => [['tracking', tracking], ['camera stopped', stopped]]
    .map(([state, f]) => [`AR view ${viewport.width}x${viewport.height}, ${state} (${f.gaps.length} frames): ` +
      'main thread\'s step + drawing; between frames',
    `${ms(median(f.steps))} (95th ${ms(percentile(f.steps, 0.95))}); ` +
      `${ms(median(f.gaps))} (95th ${ms(percentile(f.gaps, 0.95))})`, '', 'the display\'s rate'])),
];
console.log(`load: ${os.loadavg().map((l) => l.toFixed(2)).join(' ')}\n`);
console.log('| figure | page | desktop | goal |\n|---|---|---|---|');
for (const row of rows) console.log(`| ${row.join(' | ')} |`);
if (page.tracking.leftOut > 0) console.log(`(the page left out ${page.tracking.leftOut} targets)`);
