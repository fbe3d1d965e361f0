// What the browser tests and benchmarks share: a loopback server for the built page,
// Debian's Chromium with software WebGL 2, and a handle on the app inside the page.
import assert from 'node:assert/strict';
import { execFileSync, spawn } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { after, before } from 'node:test';
import puppeteer from 'puppeteer-core';

export const repo = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../..');
// The folder the web build hosts (build-web/site unless VELMORA_WEB_SITE says another).
export const site = process.env.VELMORA_WEB_SITE || path.join(repo, 'build-web/site');

// The desktop build's velmora-server (VELMORA_SERVER says another).
export const serverProgram = process.env.VELMORA_SERVER || path.join(repo, 'build/src/server/velmora-server');

// The agency's server hosting the web build on 127.0.0.1 at a free port, with its outbox
// and statistics in a fresh folder; `settings` are its --set KEY=VALUE overrides, `env`
// variables added to its environment (secrets such as the mail password).
export async function serve(settings = [], env = {}) {
  const folder = fs.mkdtempSync(path.join(os.tmpdir(), 'velmora-web-server-'));
  const args = ['--data', repo, '--content', site, '--listen', '127.0.0.1:0',
    '--set', `database.url=sqlite:${path.join(folder, 'server.db')}`, '--set', 'server.access_log=',
    ...settings.flatMap((s) => ['--set', s])];
  const server = spawn(serverProgram, args, { stdio: ['ignore', 'ignore', 'pipe'], env: { ...process.env, ...env } });
  let said = '';
  const url = await new Promise((resolve, reject) => {
    server.stderr.on('data', (chunk) => {
      said += chunk;
      const listening = said.match(/listening on (http:\/\/127\.0\.0\.1:\d+)/);
      if (listening) resolve(listening[1]);
    });
    server.on('exit', (code) => reject(new Error(`velmora-server ended (${code}):\n${said}`)));
  });
  return {
    url,
    close: async () => {
      server.kill('SIGTERM');
      await new Promise((r) => (server.exitCode !== null ? r() : server.on('exit', r)));
      fs.rmSync(folder, { recursive: true, force: true });
    },
  };
}

// A camera's view of a printed business card over a real photograph, as a .y4m file in
// `folder`: 640 x 480 at 15 frames a second, 6 seconds. The card sways in the middle for
// 3 seconds, then slides out to the right; a fake camera loops the file.
export function cardOverPhotoVideo(folder) {
  const file = path.join(folder, 'card-over-photo.y4m');
  execFileSync('ffmpeg', ['-v', 'error', '-y',
    '-loop', '1', '-i', '/usr/share/doc/opencv-doc/examples/data/building.jpg',
    '-loop', '1', '-i', path.join(repo, 'content/targets/Card_Torvin.jpg'),
    '-filter_complex',
    '[0]scale=640:480,setsar=1[photo];[1]scale=200:280,rotate=0.08:c=none:ow=rotw(0.08):oh=roth(0.08)[card];' +
    "[photo][card]overlay=x='if(lt(t,3),220+15*sin(2*t),220+(t-3)*250)':y='100+8*sin(3*t)',format=yuv420p",
    '-r', '15', '-t', '6', '-f', 'yuv4mpegpipe', file]);
  return file;
}

// Headless Chromium from Debian; SwiftShader gives it WebGL 2 without a GPU.
export async function launch(extraArgs = []) {
  return puppeteer.launch({
    executablePath: process.env.CHROMIUM || '/usr/bin/chromium',
    headless: true,
    args: ['--no-sandbox', '--use-angle=swiftshader', '--enable-unsafe-swiftshader', '--ignore-gpu-blocklist',
      '--autoplay-policy=no-user-gesture-required', ...extraArgs],
  });
}

// The app in a page of the size of the desktop window (540 x 960) unless `viewport` says
// another (a phone's: puppeteer's setViewport fields), with its log lines gathered as they
// come. `settings` are KEY=VALUE strings for the page's ?set= address; `scene` the scene to
// open instead of the menu.
export async function openApp(browser, baseUrl, { settings = [], scene, viewport = { width: 540, height: 960 } } = {}) {
  const page = await browser.newPage();
  await page.setViewport(viewport);
  const app = new App(page);
  const query = [...settings.map((s) => 'set=' + encodeURIComponent(s)), ...(scene ? ['scene=' + scene] : [])].join('&');
  await page.goto(`${baseUrl}/${query ? '?' + query : ''}`);
  await app.waitFor(() => page.evaluate(() => typeof Module !== 'undefined' && Module.calledRun === true &&
    Module._velmora_frames() > 0), 'the first frame', 120000);
  return app;
}

// A suite's server, browser and app, opened before its tests and closed after them; the
// returned object is filled in by the time the first test runs. `options` are openApp's,
// with `browserFlags` added to Chromium's; `server()` gives the server's settings and
// environment when it starts (after the suite's own earlier hooks).
export function appForSuite({ browserFlags = [], ...options } = {}, server = () => ({})) {
  const suite = {};
  before(async () => {
    const { settings, env } = server();
    suite.server = await serve(settings, env);
    suite.browser = await launch(browserFlags);
    suite.app = await openApp(suite.browser, suite.server.url, options);
  });
  after(async () => {
    await suite.browser?.close();
    await suite.server?.close();
  });
  return suite;
}

// The share of a screen's pixels that may differ from its desktop golden picture.
const goldenAllowance = 0.02;

export class App {
  constructor(page) {
    this.page = page;
    this.lines = [];
    this.errors = [];
    page.on('console', (message) => this.lines.push(message.text()));
    page.on('pageerror', (error) => this.errors.push(String(error)));
  }

  // Waits until the app has written this exact log line.
  async waitForLog(line, timeout = 20000) {
    const deadline = Date.now() + timeout;
    while (!this.lines.includes('log: ' + line)) {
      if (Date.now() > deadline) throw new Error(`no log line "${line}" in:\n${this.lines.join('\n')}`);
      await new Promise((r) => setTimeout(r, 50));
    }
  }

  // Where a visible button or field is, in page pixels; null when it is not on screen.
  async locate(name) {
    return this.page.evaluate((name) => {
      const at = _malloc(16);
      const found = ccallLocate(name, at);
      const x = HEAPF64[at >> 3], y = HEAPF64[(at >> 3) + 1];
      _free(at);
      if (!found) return null;
      const box = Module.canvas.getBoundingClientRect();
      return { x: box.left + x * box.width, y: box.top + y * box.height };
      function ccallLocate(text, out) {
        const size = lengthBytesUTF8(text) + 1, p = _malloc(size);
        stringToUTF8(text, p, size);
        const r = Module._velmora_locate(p, out);
        _free(p);
        return r;
      }
    }, name);
  }

  // The text of the shown object of that name (an input field's, else its first UI text);
  // null when none is shown.
  async text(name) {
    return this.page.evaluate((name) => {
      const size = lengthBytesUTF8(name) + 1, p = _malloc(size);
      stringToUTF8(name, p, size);
      const text = Module._velmora_text(p);
      _free(p);
      if (!text) return null;
      const value = UTF8ToString(text);
      _free(text);
      return value;
    }, name);
  }

  // Taps an input field and types into it, as a visitor would, until the field holds the
  // text: a tap before the panel takes taps (while it fades in, which takes longer on a
  // loaded machine) leaves the field empty, and the visitor taps again.
  async typeInto(field, text) {
    for (let attempt = 0; attempt < 5; ++attempt) {
      await this.tap(field);
      await this.page.keyboard.type(text);
      let typed = '';
      await this.waitFor(async () => (typed = (await this.text(field)) ?? '') === text, `"${field}" to take keys`, 5000)
        .catch(() => {});
      if (typed !== '') return assert.equal(typed, text, `what "${field}" took`);
    }
    assert.fail(`"${field}" took no keys`);
  }

  // The tracking status (0 none ... 4 extended) of the scene's target of that name.
  async targetStatus(name) {
    return this.page.evaluate((name) => {
      const size = lengthBytesUTF8(name) + 1, p = _malloc(size);
      stringToUTF8(name, p, size);
      const status = Module._velmora_target_status(p);
      _free(p);
      return status;
    }, name);
  }

  // The mean colour (r, g, b) of a rectangle of the scene as drawn, in design pixels from
  // its top left.
  async meanColour(x, y, width, height) {
    return this.page.evaluate((x, y, width, height) => {
      const size = _malloc(8);
      const rgba = Module._velmora_picture(size);
      const w = HEAP32[size >> 2];
      _free(size);
      const sum = [0, 0, 0];
      for (let row = y; row < y + height; ++row) {
        for (let column = x; column < x + width; ++column) {
          for (let c = 0; c < 3; ++c) sum[c] += HEAPU8[rgba + (row * w + column) * 4 + c];
        }
      }
      return sum.map((v) => v / (width * height));
    }, x, y, width, height);
  }

  // Taps a visible button or field by its name, as a finger on a phone would.
  async tap(name) {
    const at = await this.waitFor(() => this.locate(name), `"${name}" on screen`);
    await this.page.touchscreen.tap(at.x, at.y);
    return at;
  }

  // Drags a finger `dx` page pixels sideways from the middle of the visible button `name`.
  async swipe(name, dx) {
    const at = await this.waitFor(() => this.locate(name), `"${name}" on screen`);
    const touch = this.page.touchscreen;
    await touch.touchStart(at.x, at.y);
    for (let step = 1; step <= 10; ++step) {
      await touch.touchMove(at.x + (dx * step) / 10, at.y);
      await this.seconds(0.02);
    }
    await touch.touchEnd();
  }

  // The page's main thread never waited for another thread. emscripten says so once a page
  // when it does (a condition variable or a join there): such a wait holds up the browser
  // itself, and the page freezes for good when that thread needs the main thread to go on.
  assertMainThreadNeverWaited() {
    const said = this.lines.find((l) => l.startsWith('Blocking on the main thread'));
    assert.equal(said, undefined, 'the main thread waited for another thread');
  }

  async waitFor(probe, what, timeout = 20000) {
    const deadline = Date.now() + timeout;
    for (;;) {
      const value = await probe();
      if (value) return value;
      if (Date.now() > deadline) {
        throw new Error(`timed out waiting for ${what}; the page said:\n${[...this.lines, ...this.errors].join('\n')}`);
      }
      await new Promise((r) => setTimeout(r, 50));
    }
  }

  async seconds(s) {
    await new Promise((r) => setTimeout(r, s * 1000));
  }

  // Compares the scene as drawn (its design size) with a PNG file: the share of pixels
  // whose colour differs by more than `tolerance` in some channel.
  async differenceFrom(goldenFile, tolerance = 64) {
    const goldenUrl = 'data:image/png;base64,' + fs.readFileSync(goldenFile).toString('base64');
    return this.page.evaluate(async (goldenUrl, tolerance) => {
      const image = new Image();
      image.src = goldenUrl;
      await image.decode();
      const size = _malloc(8);
      const rgba = Module._velmora_picture(size);
      const width = HEAP32[size >> 2], height = HEAP32[(size >> 2) + 1];
      _free(size);
      if (width !== image.width || height !== image.height) return 1;
      const canvas = document.createElement('canvas');
      canvas.width = width;
      canvas.height = height;
      const context = canvas.getContext('2d');
      context.drawImage(image, 0, 0);
      const golden = context.getImageData(0, 0, width, height).data;
      let differing = 0;
      for (let i = 0; i < golden.length; i += 4) {
        for (let c = 0; c < 3; ++c) {
          if (Math.abs(golden[i + c] - HEAPU8[rgba + i + c]) > tolerance) {
            ++differing;
            break;
          }
        }
      }
      return differing / (width * height);
    }, goldenUrl, tolerance);
  }

  // Gives the screen up to 20 s to settle (fades, slides: the page runs on the wall clock)
  // into the desktop's golden picture NAME, and fails when too many pixels still differ.
  // Fonts rasterise a little differently, so a small share may. With VELMORA_WEB_SHOTS (a
  // folder) the screen is saved there too.
  async assertLooksLike(name) {
    const golden = path.join(repo, 'tests/platform/gfx/golden', `${name}.png`);
    let difference = 1;
    const deadline = Date.now() + 20000;
    while (Date.now() < deadline && (difference = await this.differenceFrom(golden)) >= goldenAllowance) {
      await this.seconds(0.25);
    }
    if (process.env.VELMORA_WEB_SHOTS) await this.savePicture(path.join(process.env.VELMORA_WEB_SHOTS, `${name}.png`));
    assert.ok(difference < goldenAllowance, `${name}: ${(difference * 100).toFixed(2)}% of the pixels differ`);
  }

  // The scene as drawn, saved as a PNG (for the README and for looking at a failure).
  async savePicture(file) {
    const dataUrl = await this.page.evaluate(() => {
      const size = _malloc(8);
      const rgba = Module._velmora_picture(size);
      const width = HEAP32[size >> 2], height = HEAP32[(size >> 2) + 1];
      _free(size);
      const canvas = document.createElement('canvas');
      canvas.width = width;
      canvas.height = height;
      canvas.getContext('2d').putImageData(new ImageData(new Uint8ClampedArray(HEAPU8.subarray(rgba, rgba + width * height * 4)), width, height), 0, 0);
      return canvas.toDataURL('image/png');
    });
    fs.mkdirSync(path.dirname(file), { recursive: true });
    fs.writeFileSync(file, Buffer.from(dataUrl.split(',')[1], 'base64'));
  }
}
