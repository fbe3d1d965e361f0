// The browser build's menu screens in headless Chromium, against the desktop's golden
// pictures: the same scenes drawn by the same renderer through WebGL 2. Fonts rasterise a
// little differently, so a small share of pixels may differ.
import assert from 'node:assert/strict';
import path from 'node:path';
import { describe, test } from 'node:test';
import { appForSuite, repo } from './harness.mjs';

const goldens = path.join(repo, 'tests/gfx/golden');
const shots = process.env.VELMORA_WEB_SHOTS;  // a folder: save each screen there too
const allowed = 0.02;

describe('the menu in a browser', () => {
  const suite = appForSuite();

  // The page runs on the wall clock, so a screen is given time to settle (fades, slides)
  // into the golden look; a slow machine only makes it take longer.
  async function matches(name) {
    const { app } = suite;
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
    assert.deepEqual(suite.app.errors, []);
  });

  test('shows Latest News with the served articles, then an article', async () => {
    await suite.app.tap('Btn Latest News');
    await matches('latest-news');
    await suite.app.tap('2');
    await matches('article');
  });
});

describe('the AR view opened from the menu in a browser', () => {
  const suite = appForSuite();

  const fetched = (page, name) =>
    page.evaluate((name) => performance.getEntriesByType('resource').some((e) => e.name.endsWith('/' + name)), name);

  test('fetches its pictures and models only when it opens, with the progress on the page', async () => {
    const { app } = suite, { page } = app;
    assert.equal(await fetched(page, 'ar-content.data'), false);
    // A phone's connection rather than loopback, so that the progress has time to show.
    await page.emulateNetworkConditions({ download: 2e6, upload: 1e6, latency: 20 });
    await page.evaluate(() => {
      window.progressSeen = [];
      const status = document.getElementById('status');
      new MutationObserver(() => window.progressSeen.push(status.hidden ? '' : status.textContent))
        .observe(status, { attributes: true, childList: true, characterData: true, subtree: true });
    });
    await app.tap('Btn Augmented Reality');
    await app.tap('Btn Launch AR');
    await app.waitFor(async () => (await app.targetStatus('Card_Torvin')) === 0, 'the AR view', 60000);
    assert.ok(await fetched(page, 'ar-content.data'));
    assert.ok(app.lines.some((l) => /^log: fetched ar-content: \d+ files$/.test(l)), app.lines.join('\n'));
    const seen = await page.evaluate(() => window.progressSeen);
    assert.ok(seen.some((t) => /^Loading the AR view… \d+%$/.test(t)), seen.join('\n'));
    assert.equal(seen.at(-1), '');
    assert.deepEqual(app.errors, []);
  });
});
