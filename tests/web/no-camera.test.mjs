// The AR view in a browser that gives it no camera: a device without one, and a visitor who
// does not allow it. The page keeps running, says why in one line, and shows the printed
// pieces to choose by hand, as the desktop does without a camera.
import assert from 'node:assert/strict';
import { describe, test } from 'node:test';
import { appForSuite } from './harness.mjs';

const cases = [
  { without: 'a camera on the device', flags: [], why: 'this device has no camera' },
  {
    without: "the visitor's leave", flags: ['--use-fake-device-for-media-stream', '--use-fake-ui-deny-for-media-stream'],
    why: 'the visitor did not allow the camera',
  },
];

for (const { without, flags, why } of cases) {
  describe(`the AR view without ${without}`, () => {
    const suite = appForSuite({ scene: 'AR', browserFlags: flags });

    test('says why, keeps drawing, and a printed piece chosen by hand comes alive', async () => {
      const { app } = suite;
      await app.waitForLog(`frame service failed: no camera for image tracking: ${why}; the targets can be chosen by hand`);
      await app.assertLooksLike('ar-no-camera');
      const frames = () => app.page.evaluate(() => Module._velmora_frames());
      const before = await frames();
      await app.waitFor(async () => (await frames()) > before + 10, 'frames after the camera failed');
      await app.page.keyboard.press('1');
      await app.waitFor(async () => [2, 3].includes(await app.targetStatus('Card_Torvin')), 'the card chosen by hand');
      await app.assertLooksLike('ar-business-card');
      assert.deepEqual(app.errors, []);
      app.assertMainThreadNeverWaited();
    });
  });
}
