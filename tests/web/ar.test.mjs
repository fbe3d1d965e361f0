// The AR view in a browser, looking through Chromium's fake camera at a generated video:
// a printed business card moving over a real photograph, then leaving the picture.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { after, before, describe, test } from 'node:test';
import { cardOverPhotoVideo, launch, openApp, serve } from './harness.mjs';

const statsToken = 'web-dashboard-token';

describe('the AR view in a browser', () => {
  let folder, server, browser, app;
  before(async () => {
    folder = fs.mkdtempSync(path.join(os.tmpdir(), 'velmora-ar-'));
    const video = cardOverPhotoVideo(folder);
    server = await serve([], { VELMORA_STATS_TOKEN: statsToken });
    browser = await launch(['--use-fake-device-for-media-stream', '--use-fake-ui-for-media-stream',
      `--use-file-for-fake-video-capture=${video}`]);
    app = await openApp(browser, server.url, { scene: 'AR' });
  });
  after(async () => {
    await browser?.close();
    await server?.close();
    fs.rmSync(folder, { recursive: true, force: true });
  });

  // The camera picture fills the 1080 x 1920 screen (4 screen pixels a camera pixel), so
  // the card's middle shows near the screen's; the card's dark panel is drawn there.
  const middle = [440, 860, 200, 200];
  const darkness = ([r, g, b]) => 255 - (r + g + b) / 3;

  test('finds the card in the camera, draws its content at its pose, loses it when it leaves, and the server counts the find', async () => {
    const status = () => app.targetStatus('Card_Torvin');
    await app.waitForLog('Trackable Card_Torvin found', 60000);
    await app.waitFor(async () => (await status()) === 0, 'the card to be lost', 30000);
    const lost = await app.meanColour(...middle);
    // The camera loops its video, so the card comes back and is followed again. (The
    // tracker starts beside the camera, so on a busy machine the first find may come only
    // as the card leaves.)
    let found;
    await app.waitFor(async () => [2, 3].includes(await status()) &&
      darkness(found = await app.meanColour(...middle)) > darkness(lost) + 40,
    `the card's content drawn at its pose (last ${found}, lost ${lost})`, 30000);
    if (process.env.VELMORA_WEB_SHOTS) {
      // after the card's content has faded in
      await new Promise((resolve) => setTimeout(resolve, 2000));
      await app.savePicture(path.join(process.env.VELMORA_WEB_SHOTS, 'ar-camera.png'));
    }
    assert.deepEqual(app.errors, []);
    // The find went to the server's statistics, which its dashboard shows.
    const finds = async () => {
      const page = await fetch(server.url + '/stats', { headers: { Authorization: `Bearer ${statsToken}` } });
      return /<td>Card_Torvin<\/td><td class="n">[1-9]\d*<\/td>/.test(await page.text());
    };
    await app.waitFor(finds, 'the find on the dashboard');
    assert.ok(!app.lines.some((l) => l.includes('no camera')), app.lines.join('\n'));
    app.assertMainThreadNeverWaited();
  });
});
