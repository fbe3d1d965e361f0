// A phone's keyboard in the contact form: a tap on a field focuses a hidden element of the
// page over it, which opens the keyboard; what is typed there (keys, a phone keyboard's
// insertions and compositions) reaches the field once; a tap elsewhere closes it.
import assert from 'node:assert/strict';
import { before, describe, test } from 'node:test';
import { appForSuite } from './harness.mjs';

const phone = { width: 390, height: 844, deviceScaleFactor: 2, isMobile: true, hasTouch: true };

// What has the page's focus: its tag, type, keyboard and capitalisation, its box, its value.
const focused = (page) => page.evaluate(() => {
  const e = document.activeElement;
  if (!e || e === document.body || e === Module.canvas) return null;
  const box = e.getBoundingClientRect();
  return { tag: e.tagName.toLowerCase(), type: e.type, inputMode: e.inputMode,
    autocapitalize: e.getAttribute('autocapitalize'), box: { left: box.left, top: box.top, right: box.right,
      bottom: box.bottom }, value: e.value };
});

describe('a phone keyboard in the contact form', () => {
  const suite = appForSuite({ viewport: phone });
  let app, page;
  before(async () => {
    ({ app } = suite);
    page = app.page;
    await app.swipe('Btn Latest News', 200);  // the carousel brings Contact Us in from the left
    await app.tap('Btn Contact Us');
    // The enquiry button takes taps once its panel has faded in.
    for (let attempt = 0; attempt < 5 && !(await app.locate('NameInput')); ++attempt) {
      await app.tap('0');
      await app.waitFor(() => app.locate('NameInput'), 'the form', 3000).catch(() => {});
    }
  });

  // Taps the field until the page's element over it has the focus (the panel fades in
  // before it takes taps).
  async function focusField(name) {
    for (let attempt = 0; attempt < 5; ++attempt) {
      const at = await app.tap(name);
      const element = await app.waitFor(() => focused(page), `the keyboard for "${name}"`, 3000).catch(() => null);
      if (element) return { at, element };
    }
    assert.fail(`no keyboard for "${name}"`);
  }

  test('each field opens the keyboard it takes, over the field', async () => {
    for (const [field, tag, type, inputMode, autocapitalize] of [
      ['NameInput', 'input', 'text', 'text', 'sentences'],
      ['EmailInput', 'input', 'email', 'email', 'off'],
      ['MessageInput', 'textarea', 'textarea', '', null],
    ]) {
      const { at, element } = await focusField(field);
      assert.deepEqual([element.tag, element.type, element.inputMode, element.autocapitalize],
        [tag, type, inputMode, autocapitalize], field);
      const { box } = element;
      assert.ok(box.left < at.x && at.x < box.right && box.top < at.y && at.y < box.bottom,
        `${field}: the element ${JSON.stringify(box)} lies over the tap at ${at.x}, ${at.y}`);
    }
  });

  test('keys, a phone keyboard\'s insertions and its composition reach the field once', async () => {
    await focusField('NameInput');
    const cdp = await page.createCDPSession();
    const shows = async (text, what) => {
      await app.waitFor(async () => (await app.text('NameInput')) === text, `"${text}" after ${what}`, 5000)
        .catch(async () => assert.equal(await app.text('NameInput'), text, what));
    };

    await page.keyboard.type('Ada');
    await shows('Ada', 'keys');
    await cdp.send('Input.insertText', { text: ' Lovelace' });
    await shows('Ada Lovelace', 'an insertion');
    // A phone keyboard's Backspace names no key code.
    for (const type of ['rawKeyDown', 'keyUp']) {
      await cdp.send('Input.dispatchKeyEvent', { type, key: 'Backspace', code: '', windowsVirtualKeyCode: 8 });
    }
    await shows('Ada Lovelac', 'a phone Backspace');
    await page.keyboard.press('Backspace');
    await shows('Ada Lovela', 'a Backspace key');
    await cdp.send('Input.imeSetComposition', { text: 'c', selectionStart: 1, selectionEnd: 1 });
    await cdp.send('Input.imeSetComposition', { text: 'ce', selectionStart: 2, selectionEnd: 2 });
    await app.seconds(0.3);
    assert.equal(await app.text('NameInput'), 'Ada Lovela', 'a composition is not text yet');
    await cdp.send('Input.insertText', { text: 'ce' });
    await shows('Ada Lovelace', 'the composition taken');
    assert.equal((await focused(page)).value, '', 'the element relays, it keeps nothing');
  });

  test('Enter from a phone keyboard breaks the line of the message', async () => {
    await focusField('MessageInput');
    const cdp = await page.createCDPSession();
    await cdp.send('Input.insertText', { text: 'Hello' });
    for (const type of ['rawKeyDown', 'keyUp']) {
      await cdp.send('Input.dispatchKeyEvent', { type, key: 'Enter', code: '', windowsVirtualKeyCode: 13 });
    }
    await cdp.send('Input.insertText', { text: 'there' });
    await app.waitFor(async () => (await app.text('MessageInput')) === 'Hello\nthere', 'two lines', 5000)
      .catch(async () => assert.equal(await app.text('MessageInput'), 'Hello\nthere'));
  });

  test('a tap elsewhere closes the keyboard', async () => {
    await focusField('EmailInput');
    const box = await page.evaluate(() => {
      const b = Module.canvas.getBoundingClientRect();
      return { left: b.left, top: b.top, width: b.width, height: b.height };
    });
    await page.touchscreen.tap(box.left + box.width / 2, box.top + box.height * 0.09);  // the heading
    await app.waitFor(async () => (await focused(page)) === null, 'the keyboard to close', 5000);
  });
});
