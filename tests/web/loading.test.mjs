// The loading panel speaks the visitor's units: megabytes and a share while the package
// comes, then that the app is starting, until the first frame hides it.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import { launch, serve } from './harness.mjs';

test('the loading panel counts in megabytes and percent, then says the app is starting', async () => {
  const server = await serve();
  const browser = await launch();
  try {
    const page = await browser.newPage();
    // A phone's connection rather than loopback, so that the progress has time to show.
    await page.emulateNetworkConditions({ download: 4e6, upload: 1e6, latency: 20 });
    await page.evaluateOnNewDocument(() => {
      window.statusSeen = [];
      document.addEventListener('DOMContentLoaded', () => {
        const status = document.getElementById('status');
        new MutationObserver(() => window.statusSeen.push(status.hidden ? '' : status.textContent))
          .observe(status, { attributes: true, childList: true, characterData: true, subtree: true });
      });
    });
    await page.goto(server.url + '/');
    await page.waitForFunction(() => typeof Module !== 'undefined' && Module.calledRun === true &&
      Module._velmora_frames() > 0, { timeout: 120000 });
    const seen = await page.evaluate(() => window.statusSeen);
    assert.ok(seen.some((t) => /^Loading the showcase… \d+\.\d of \d+\.\d MB \(\d+%\)$/.test(t)), seen.join('\n'));
    assert.ok(!seen.some((t) => /\(\d+\/\d+\)/.test(t)), seen.join('\n'));
    assert.equal(seen.at(-1), '');
  } finally {
    await browser.close();
    await server.close();
  }
});
