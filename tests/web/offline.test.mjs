// A visitor who opened the page once can start it again without network: the service
// worker keeps the app and its packages, while the news is still asked of the server.
// And a phone's pinch zoom is left to the visitor.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import { launch, openApp, serve } from './harness.mjs';

const phone = { width: 390, height: 844, deviceScaleFactor: 2, isMobile: true, hasTouch: true };

test('a reload with the server stopped after a first visit draws the menu', async () => {
  const server = await serve();
  const browser = await launch();
  try {
    const app = await openApp(browser, server.url, { viewport: phone });
    const { page } = app;
    await app.waitFor(() => page.evaluate(() => navigator.serviceWorker.controller !== null), 'the service worker',
      60000);
    await server.close();
    app.lines.length = 0;
    await page.reload();
    await app.waitFor(() => page.evaluate(() => typeof Module !== 'undefined' && Module.calledRun === true &&
      Module._velmora_frames() > 0), 'the first frame without a server', 120000);
    assert.ok(await app.locate('Btn Latest News'), 'the menu is drawn');
    // The news was asked for again, not taken from the cache.
    await app.waitFor(() => app.lines.some((l) => l.startsWith('log: News article ') && l.includes('not loaded')),
      'the news download failing');
    assert.deepEqual(app.errors, []);
  } finally {
    await browser.close();
  }
});

test('pinch zoom is not disabled', async () => {
  const server = await serve();
  const browser = await launch();
  try {
    const { page } = await openApp(browser, server.url, { viewport: phone });
    const viewport = await page.$eval('meta[name=viewport]', (meta) => meta.content);
    assert.doesNotMatch(viewport, /user-scalable\s*=\s*(no|0)|maximum-scale\s*=\s*1(\.0*)?\b/);
    const touch = await page.$eval('#canvas', (canvas) => getComputedStyle(canvas).touchAction);
    assert.match(touch, /pinch-zoom|auto|manipulation/);
  } finally {
    await browser.close();
    await server.close();
  }
});
