// The page's threads need cross-origin isolation, which velmora-server's headers give. A
// host without them, or a page over plain http from another computer (which no browser
// isolates), gets a page that says why the showcase cannot start, and loads none of the app.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import http from 'node:http';
import path from 'node:path';
import { test } from 'node:test';
import { launch, serve, site } from './harness.mjs';

// A plain static server for the built site, without the isolation headers.
async function plainServer() {
  const server = http.createServer((request, response) => {
    const file = path.join(site, new URL(request.url, 'http://host').pathname.replace(/\/$/, '/index.html'));
    if (!file.startsWith(site + path.sep) || !fs.existsSync(file)) return response.writeHead(404).end();
    response.writeHead(200, { 'Content-Type': file.endsWith('.html') ? 'text/html' : 'application/octet-stream' });
    response.end(fs.readFileSync(file));
  });
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  return server;
}

test('a page that is not cross-origin isolated says why and loads no app', async () => {
  const server = await plainServer();
  const browser = await launch();
  try {
    const page = await browser.newPage();
    const lines = [], requested = [];
    page.on('console', (message) => lines.push(message.text()));
    page.on('request', (request) => requested.push(new URL(request.url()).pathname));
    await page.goto(`http://127.0.0.1:${server.address().port}/`, { waitUntil: 'networkidle0' });
    const status = await page.$eval('#status', (element) => element.textContent);
    assert.match(status, /cannot start here: this server does not isolate the page/);
    assert.ok(lines.some((l) => l.includes('not cross-origin isolated')), lines.join('\n'));
    assert.deepEqual(requested.filter((p) => p.startsWith('/velmora')), []);
  } finally {
    await browser.close();
    server.close();
  }
});

test('a page over plain http from another computer asks for a secure connection', async () => {
  const server = await serve();
  const port = new URL(server.url).port;
  const browser = await launch(['--host-resolver-rules=MAP showcase.test 127.0.0.1']);
  try {
    const page = await browser.newPage();
    const requested = [];
    page.on('request', (request) => requested.push(new URL(request.url()).pathname));
    await page.goto(`http://showcase.test:${port}/`, { waitUntil: 'networkidle0' });
    const status = await page.$eval('#status', (element) => element.textContent);
    assert.equal(status, `The showcase needs a secure connection: open it at https://showcase.test:${port}/ ` +
                         '(plain http works only on this computer, as localhost).');
    assert.deepEqual(requested.filter((p) => p.startsWith('/velmora')), []);
  } finally {
    await browser.close();
    await server.close();
  }
});
