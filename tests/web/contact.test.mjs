// The contact form in a browser: the page posts the enquiry to the server that serves it,
// which mails it on to a real SMTP server (aiosmtpd, STARTTLS and login required) with a
// certificate from a throwaway CA.
import assert from 'node:assert/strict';
import { execFileSync, spawn } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { after, before, describe, test } from 'node:test';
import { appForSuite, repo } from './harness.mjs';

const password = 'page-relay-Secret';
const sender = 'no-reply@velmora-design.example';

// A CA and a certificate for "localhost" signed by it, in `folder`.
function certificates(folder) {
  const openssl = (...args) => execFileSync('openssl', args, { cwd: folder, stdio: 'ignore' });
  const key = ['-newkey', 'ec', '-pkeyopt', 'ec_paramgen_curve:prime256v1', '-nodes'];
  openssl('req', '-x509', ...key, '-keyout', 'ca.key', '-out', 'ca.pem', '-days', '2', '-subj', '/CN=Velmora Test CA');
  openssl('req', ...key, '-keyout', 'server.key', '-out', 'server.csr', '-subj', '/CN=localhost');
  fs.writeFileSync(path.join(folder, 'server.ext'),
    'subjectAltName=DNS:localhost\nbasicConstraints=CA:FALSE\nextendedKeyUsage=serverAuth\n');
  openssl('x509', '-req', '-in', 'server.csr', '-CA', 'ca.pem', '-CAkey', 'ca.key', '-CAcreateserial', '-days', '2',
    '-extfile', 'server.ext', '-out', 'server.pem');
  return { ca: path.join(folder, 'ca.pem'), cert: path.join(folder, 'server.pem'), key: path.join(folder, 'server.key') };
}

// The tests' SMTP server on a free port; each message it takes lands in `folder` as JSON.
async function startMailServer(folder, tls) {
  const ready = path.join(folder, 'port');
  const server = spawn('/usr/bin/python3', [path.join(repo, 'tests/fixtures/smtp/smtp_server.py'),
    '--mode', 'starttls', '--ready', ready, '--out', folder, '--cert', tls.cert, '--key', tls.key,
    '--user', sender, '--password', password], { stdio: 'ignore' });
  for (let i = 0; !fs.existsSync(ready); ++i) {
    if (i > 200 || server.exitCode !== null) throw new Error('the SMTP server did not start');
    await new Promise((r) => setTimeout(r, 50));
  }
  return { server, port: Number(fs.readFileSync(ready, 'utf8')) };
}

const messages = (folder) => fs.readdirSync(folder).filter((f) => /^message-\d+\.json$/.test(f))
  .map((f) => JSON.parse(fs.readFileSync(path.join(folder, f), 'utf8')));

describe('the contact form in a browser', () => {
  let folder, mail;
  before(async () => {
    folder = fs.mkdtempSync(path.join(os.tmpdir(), 'velmora-web-mail-'));
    mail = await startMailServer(folder, certificates(folder));
  });
  const suite = appForSuite({}, () => ({
    settings: ['mail.server=localhost', `mail.port=${mail.port}`, `mail.ca_file=${path.join(folder, 'ca.pem')}`,
      'mail.password_env=VELMORA_WEB_MAIL_PASSWORD', 'outbox.poll_seconds=1'],
    env: { VELMORA_WEB_MAIL_PASSWORD: password },
  }));
  after(() => {
    mail?.server.kill();
    fs.rmSync(folder, { recursive: true, force: true });
  });

  test('sends the enquiry through the relay, says thanks, and the mail arrives once', async () => {
    const { app } = suite;
    await app.swipe('Btn Latest News', 250);  // the carousel brings Contact Us in from the left
    await app.tap('Btn Contact Us');
    await app.tap('0');
    const enquiry = {
      name: 'Ada Lovelace', email: 'ada@example.org',
      message: 'We would like our new brochure to come alive. Could we talk next week?',
    };
    await app.typeInto('NameInput', enquiry.name);
    await app.typeInto('EmailInput', enquiry.email);
    await app.typeInto('MessageInput', enquiry.message);
    await app.tap('ButtonSend');
    await app.waitForLog('success', 60000);
    assert.equal(await app.text('InfoMessage'), '<color=#008000ff>Thanks for the message!</color>');
    await app.assertLooksLike('contact-sent');

    await app.waitFor(() => messages(folder).length > 0, 'the mail', 30000);
    await app.seconds(1);  // a second copy would come within the outbox's poll
    const delivered = messages(folder);
    assert.equal(delivered.length, 1);
    assert.deepEqual(delivered[0].rcpt_tos, ['enquiries@velmora-design.example']);
    assert.equal(delivered[0].body, `Name: ${enquiry.name}<br />Email: ${enquiry.email}<br />Message: ${enquiry.message}`);
    // The page's post carried the enquiry's key: the Message-ID is made from it.
    assert.match(delivered[0].headers['Message-ID'], /^<enquiry-[0-9a-f]{32}@velmora-design\.example>$/);
    assert.ok(!app.lines.some((l) => l.includes(password)));
    assert.deepEqual(app.errors, []);
  });
});
