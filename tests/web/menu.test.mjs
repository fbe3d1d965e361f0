// The browser build's menu screens in headless Chromium, against the desktop's golden
// pictures: the same scenes drawn by the same renderer through WebGL 2. Fonts rasterise a
// little differently, so a small share of pixels may differ.
import assert from 'node:assert/strict';
import { describe, test } from 'node:test';
import { appForSuite } from './harness.mjs';

describe('the menu in a browser', () => {
  const suite = appForSuite();

  test('opens on the main menu and fetches the news from its own server', async () => {
    await suite.app.assertLooksLike('menu');
    assert.deepEqual(suite.app.errors, []);
  });

  test('names itself to a phone: its manifest and icons are served with their types', async () => {
    const served = await suite.app.page.evaluate(async () => {
      const get = async (name) => {
        const response = await fetch(new URL(name, document.baseURI));
        return { name, status: response.status, type: response.headers.get('Content-Type'), response };
      };
      const manifest = await get(document.querySelector('link[rel=manifest]').getAttribute('href'));
      const { icons, theme_color: theme } = await manifest.response.json();
      const files = [manifest, ...(await Promise.all(icons.map((icon) => get(icon.src))))];
      return { theme, files: files.map(({ name, status, type }) => ({ name, status, type })) };
    });
    assert.equal(served.theme, '#101828');
    for (const file of served.files) {
      assert.equal(file.status, 200, file.name);
      assert.match(file.type, /^(application\/manifest\+json|image\/png|image\/svg\+xml)$/, file.name);
    }
  });

  test('shows Latest News with the served articles, then an article', async () => {
    await suite.app.tap('Btn Latest News');
    await suite.app.assertLooksLike('latest-news');
    await suite.app.tap('2');
    await suite.app.assertLooksLike('article');
    suite.app.assertMainThreadNeverWaited();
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
    app.assertMainThreadNeverWaited();
  });
});
