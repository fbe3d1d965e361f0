// A visitor on a phone: the phone's Back key (the browser's Back) goes back through the
// app one level at a time and leaves the page only from its top; Back at the top of a page
// with nothing behind it leaves the app answering taps; links open in a new tab.
import assert from 'node:assert/strict';
import { describe, test } from 'node:test';
import { App, appForSuite } from './harness.mjs';

const phone = { width: 390, height: 844, deviceScaleFactor: 2, isMobile: true, hasTouch: true };

describe('the phone\'s Back key in a page reached from another', () => {
  const suite = appForSuite({ viewport: phone });

  test('goes back one level a press, then leaves for the page before', async () => {
    const { app } = suite, { page } = app;
    // The tab had a page before this one.
    await page.goto('about:blank');
    await page.goBack();
    await app.waitFor(() => page.evaluate(() => typeof Module !== 'undefined' && Module.calledRun === true &&
      Module._velmora_frames() > 0), 'the app again', 120000);
    await app.tap('Btn Latest News');
    await app.tap('2');
    await app.waitFor(() => app.locate('ButtonBack'), 'the article');
    const back = () => page.evaluate(() => history.back());
    await back();
    await app.waitFor(async () => !(await app.locate('ButtonBack')) && app.locate('Btn Close'), 'the news list');
    await back();
    await app.waitFor(async () => !(await app.locate('Btn Close')) && app.locate('Btn Latest News'), 'the menu');
    assert.notEqual(page.url(), 'about:blank');
    await back();
    await app.waitFor(() => page.url() === 'about:blank', 'the page before');
    assert.deepEqual(app.errors, []);
  });
});

describe('a page opened on its own', () => {
  const suite = appForSuite({ viewport: phone });

  test('opens the agency\'s pages in a new tab, apart from the app', async () => {
    const { app } = suite, { page } = app;
    await page.evaluate(() => {
      window.opened = [];
      window.open = (...args) => { window.opened.push(args); return null; };
    });
    await app.tap('Btn LinkedIn');
    await app.waitFor(() => page.evaluate(() => window.opened.length > 0), 'the link opened');
    assert.deepEqual(await page.evaluate(() => window.opened),
      [['https://www.linkedin.com/company/velmora-design', '_blank', 'noopener']]);
  });

  test('Back at the top of the app has nowhere to go and the app still answers taps', async () => {
    // A tab opened at the page's address, with nothing behind it.
    const { browser, server } = suite;
    const cdp = await browser.target().createCDPSession();
    const { targetId } = await cdp.send('Target.createTarget', { url: server.url + '/' });
    const page = await (await browser.waitForTarget((t) => t._targetId === targetId)).page();
    await page.setViewport(phone);
    await page.bringToFront();
    const app = new App(page);
    await app.waitFor(() => page.evaluate(() => typeof Module !== 'undefined' && Module.calledRun === true &&
      Module._velmora_frames() > 0), 'the first frame', 120000);
    assert.equal(await page.evaluate(() => history.length), 1);
    await page.keyboard.press('Escape');
    await app.seconds(0.5);
    await app.tap('Btn Latest News');
    await app.waitFor(() => app.locate('Btn Close'), 'Latest News after Back at the top', 5000);
    assert.deepEqual(app.errors, []);
  });
});
