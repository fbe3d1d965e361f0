// The browser build's menu screens in headless Chromium, against the desktop's golden
// pictures: the same scenes drawn by the same renderer through WebGL 2. Fonts rasterise a
// little differently, so a small share of pixels may differ.
import assert from 'node:assert/strict';
import path from 'node:path';
import { after, before, describe, test } from 'node:test';
import { launch, openApp, repo, serve } from './harness.mjs';

const goldens = path.join(repo, 'tests/gfx/golden');
const shots = process.env.VELMORA_WEB_SHOTS;  // a folder: save each screen there too
const allowed = 0.02;

describe('the menu in a browser', () => {
  let server, browser, app;
  before(async () => {
    server = await serve();
    browser = await launch();
    app = await openApp(browser, server.url);
  });
  after(async () => {
    await browser?.close();
    await server?.close();
  });

  // The page runs on the wall clock, so a screen is given time to settle (fades, slides)
  // into the golden look; a slow machine only makes it take longer.
  async function matches(name) {
    let difference = 1;
    const deadline = Date.now() + 20000;
    while (Date.now() < deadline && (difference = await app.differenceFrom(path.join(goldens, `${name}.png`))) >= allowed) {
      await app.seconds(0.25);
    }
    if (shots) await app.savePicture(path.join(shots, `${name}.png`));
    assert.ok(difference < allowed, `${name}: ${(difference * 100).toFixed(2)}% of the pixels differ`);
  }

  test('opens on the main menu and fetches the news from its own server', async () => {
    await matches('menu');
    assert.deepEqual(app.errors, []);
  });

  test('shows Latest News with the served articles, then an article', async () => {
    await app.tap('Btn Latest News');
    await matches('latest-news');
    await app.tap('2');
    await matches('article');
  });
});
