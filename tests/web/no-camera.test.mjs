// The AR view in a browser that gives it no camera: a device without one, and a visitor who
// does not allow it. The page keeps running, says why in one line, and shows the printed
// pieces to choose by hand, as the desktop does without a camera; a visitor who turned the
// camera off is told so, and a Try again beside the drawer asks for it once more.
import assert from 'node:assert/strict';
import { describe, test } from 'node:test';
import { appForSuite } from './harness.mjs';

// A refused camera's screen says so (below), so only the missing one's matches the desktop's.
const cases = [
  { without: 'a camera on the device', flags: [], why: 'this device has no camera', looks: true },
  {
    without: "the visitor's leave", flags: ['--use-fake-device-for-media-stream', '--use-fake-ui-deny-for-media-stream'],
    why: 'the visitor did not allow the camera', looks: false,
  },
];

for (const { without, flags, why, looks } of cases) {
  describe(`the AR view without ${without}`, () => {
    const suite = appForSuite({ scene: 'AR', browserFlags: flags });

    test('says why, keeps drawing, and a printed piece chosen by hand comes alive', async () => {
      const { app } = suite;
      await app.waitForLog(`frame service failed: no camera for image tracking: ${why}; the targets can be chosen by hand`);
      if (looks) await app.assertLooksLike('ar-no-camera');
      const frames = () => app.page.evaluate(() => Module._velmora_frames());
      const before = await frames();
      await app.waitFor(async () => (await frames()) > before + 10, 'frames after the camera failed');
      await app.page.keyboard.press('1');
      await app.waitFor(async () => [2, 3].includes(await app.targetStatus('Card_Torvin')), 'the card chosen by hand');
      if (looks) await app.assertLooksLike('ar-business-card');
      assert.deepEqual(app.errors, []);
      app.assertMainThreadNeverWaited();
    });
  });
}

describe('the AR view with the camera turned off, then allowed', () => {
  const suite = appForSuite({ scene: 'AR', browserFlags: ['--use-fake-device-for-media-stream'] });

  test('says the camera is off, and Try again brings it in', async () => {
    const { app, browser, server } = suite, { page } = app;
    const context = browser.defaultBrowserContext();
    await context.overridePermissions(server.url, []);
    await page.reload();
    await app.waitFor(() => page.evaluate(() => typeof Module !== 'undefined' && Module.calledRun === true &&
      Module._velmora_frames() > 0), 'the page again', 120000);
    await app.waitForLog('frame service failed: no camera for image tracking: the visitor did not allow the camera; ' +
                         'the targets can be chosen by hand');
    await app.waitFor(() => app.locate('TryAgain'), 'Try again beside the drawer');
    assert.equal(await app.text('Heading'), 'Camera access is off for this page');
    await context.overridePermissions(server.url, ['camera']);
    await app.tap('TryAgain');
    await app.waitFor(() => page.evaluate(() => Object.values(Module.velmoraCameras).some((e) => e && e.stream)),
      'the camera given to the page', 30000);
    await app.waitFor(async () => !(await app.locate('Piece_Card_Torvin')), 'the camera picture in place of the screen',
      30000);
    assert.deepEqual(app.errors, []);
  });
});
