// zpweb end to end in a real browser: Debian's chromium, headless, driven
// through the DevTools protocol by playwright-core, against zpweb on
// loopback with a demo installation.
//
//   ZP_BIN_DIR=build/test/bin ZP_WEB_MODULES=build/test/web/npm/node_modules node tests/web/browser_test.mjs
//
// The browser is found on PATH (chromium, chromium-browser, google-chrome)
// or named by ZP_CHROMIUM.

import assert from 'node:assert/strict';
import { execFileSync, spawn } from 'node:child_process';
import fs from 'node:fs';
import http from 'node:http';
import https from 'node:https';
import { createRequire } from 'node:module';
import os from 'node:os';
import path from 'node:path';

const bin = process.env.ZP_BIN_DIR;
const modules = process.env.ZP_WEB_MODULES;
if (!bin || !modules) {
  console.error('browser_test: ZP_BIN_DIR and ZP_WEB_MODULES must be set (ctest sets them)');
  process.exit(2);
}
const { chromium } = createRequire(path.join(modules, 'x.js'))('playwright-core');

const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));
const zpctl = path.join(bin, 'zpctl');
const work = fs.mkdtempSync(path.join(process.env.TMPDIR || os.tmpdir(), 'zp-web-e2e-'));
const started = [];
let browser = null;

function findChromium() {
  if (process.env.ZP_CHROMIUM) return process.env.ZP_CHROMIUM;
  for (const dir of (process.env.PATH || '').split(':')) {
    for (const name of ['chromium', 'chromium-browser', 'google-chrome']) {
      const candidate = path.join(dir, name);
      try { fs.accessSync(candidate, fs.constants.X_OK); return candidate; } catch (e) { /* next */ }
    }
  }
  throw new Error('no chromium on PATH (tools/install-deps.sh installs Debian\'s chromium; ZP_CHROMIUM names another)');
}

function addUser(installation, name, password) {
  execFileSync(zpctl, ['web-user', '-C', installation, 'add', name], { input: `${password}\n`, stdio: ['pipe', 'ignore', 'inherit'] });
}

// A zpweb of its own: its log lines as they come, the address it serves.
async function startGateway(installation, args, env = {}) {
  const child = spawn(path.join(bin, 'zpweb'), ['-C', installation, '--listen', '127.0.0.1:0', ...args], {
    env: { ...process.env, ...env }, stdio: ['ignore', 'ignore', 'pipe'],
  });
  const gateway = { child, log: '', url: null, exited: null };
  started.push(gateway);
  child.stderr.on('data', (chunk) => { gateway.log += chunk.toString(); });
  child.on('exit', (code, signal) => { gateway.exited = { code, signal }; });
  await waitFor(() => { const m = gateway.log.match(/listening url=(\S+)/); if (m) gateway.url = m[1]; return gateway.url || gateway.exited; },
    `zpweb listening`, 10000);
  assert.ok(gateway.url, `zpweb did not start:\n${gateway.log}`);
  return gateway;
}

async function waitFor(test, what, timeout = 10000) {
  const end = Date.now() + timeout;
  for (;;) {
    const value = await test();
    if (value) return value;
    if (Date.now() > end) throw new Error(`timed out waiting for ${what}`);
    await sleep(50);
  }
}

function logLines(gateway, event) {
  return gateway.log.split('\n').filter((line) => line.split(' ')[2] === event);
}

function field(line, key) {
  const m = line.match(new RegExp(`\\b${key}=(\\S+)`));
  return m ? m[1] : null;
}

function childrenOf(pid) {
  try {
    return fs.readFileSync(`/proc/${pid}/task/${pid}/children`, 'utf8').trim().split(/\s+/).filter(Boolean).map(Number);
  } catch (e) { return []; }
}

function alive(pid) {
  try { process.kill(pid, 0); return true; } catch (e) { return false; }
}

// What the terminal of the page shows, row by row.
async function screen(page) {
  return page.evaluate(() => Array.from(document.querySelectorAll('#terminal .xterm-rows > div'))
    .map((row) => row.textContent.replace(/\u00a0/g, ' ')).join('\n'));
}

async function waitForScreen(page, text, timeout = 10000) {
  try {
    await waitFor(async () => (await screen(page)).includes(text), `"${text}" on the screen`, timeout);
  } catch (e) {
    throw new Error(`${e.message}; the screen:\n${await screen(page)}`);
  }
}

async function logIn(page, url, name, password) {
  await page.goto(url);
  await page.waitForSelector('#login-form', { state: 'visible' });
  await page.fill('#user', name);
  await page.fill('#password', password);
  await page.click('#login-button');
}

// A WebSocket upgrade by hand: the HTTP status it is answered with.
function upgradeStatus(url, headers) {
  return new Promise((resolve, reject) => {
    const request = http.request(new URL('/ws', url), {
      headers: {
        Connection: 'Upgrade', Upgrade: 'websocket', 'Sec-WebSocket-Version': '13',
        'Sec-WebSocket-Key': 'dGhlIHNhbXBsZSBub25jZQ==', ...headers,
      },
    });
    request.on('response', (response) => { response.resume(); resolve(response.statusCode); });
    request.on('upgrade', (response, socket) => { socket.destroy(); resolve(response.statusCode); });
    request.on('error', reject);
    request.end();
  });
}

function blockDirectories(dir) {
  return fs.readdirSync(dir).filter((name) => name.startsWith('zp-common-'));
}

async function main() {
  const installation = path.join(work, 'installation');
  const privateBase = path.join(work, 'private');
  fs.mkdirSync(privateBase, { mode: 0o700 });
  execFileSync(zpctl, ['init', '--demo', installation], { stdio: 'ignore' });
  addUser(installation, 'alice', 'alice-password');
  addUser(installation, 'bob', 'bob-password');
  const communications = path.join(installation, 'data', 'ZPDPCT');
  const communicationsBefore = fs.readFileSync(communications);

  const linger = 3;
  const gateway = await startGateway(installation, ['--max-sessions', '1', '--linger', String(linger)],
    { TMPDIR: privateBase, ZP_SPEAKER: 'silent' });
  const url = gateway.url;
  const zpweb = gateway.child.pid;

  const args = ['--disable-gpu', '--disable-quic', '--no-first-run', '--disable-background-networking',
    '--disable-component-update', '--disable-sync'];
  if (process.getuid && process.getuid() === 0) args.push('--no-sandbox');
  browser = await chromium.launch({ executablePath: findChromium(), headless: true, args });
  const context = await browser.newContext({ viewport: { width: 1024, height: 700 } });

  // ---- A wrong password is refused and starts nothing.
  let page = await context.newPage();
  await logIn(page, url, 'alice', 'not-her-password');
  await page.waitForFunction(() => document.getElementById('login-message').textContent.includes('Wrong name or password'));
  assert.equal(logLines(gateway, 'login-refused').length, 1, gateway.log);
  assert.match(logLines(gateway, 'login-refused')[0], /reason=wrong-password user=alice/);
  assert.doesNotMatch(gateway.log, /not-her-password/, 'a password reached the log');
  assert.deepEqual(childrenOf(zpweb), [], 'a refused login started a process');
  assert.equal(logLines(gateway, 'session-start').length, 0);

  // ---- The login shows the main menu.
  await logIn(page, url, 'alice', 'alice-password');
  await waitForScreen(page, 'Main Menu');
  await waitForScreen(page, 'Quit to the shell');
  await waitFor(() => logLines(gateway, 'session-start').length === 1, 'session-start');
  const pid = Number(field(logLines(gateway, 'session-start')[0], 'pid'));
  assert.deepEqual(childrenOf(zpweb), [pid]);
  const environment = fs.readFileSync(`/proc/${pid}/environ`, 'utf8').split('\0');
  for (const entry of ['ZP_OPERATOR=alice', 'TERM=xterm-256color', 'LC_ALL=C.UTF-8'])
    assert.ok(environment.includes(entry), `the suite runs without ${entry}`);
  const cookies = await context.cookies();
  assert.equal(cookies.length, 1);
  assert.equal(cookies[0].httpOnly, true);
  assert.equal(cookies[0].sameSite, 'Strict');
  assert.match(cookies[0].value, /^[0-9a-f]{64}$/);
  assert.doesNotMatch(gateway.log, new RegExp(cookies[0].value), 'the cookie reached the log');

  // ---- Real key events through System Options and back; the browser's own F1 and F5 are cancelled.
  await page.evaluate(() => {
    window.seenKeys = [];
    // Read once the event has gone all the way (the terminal stops it on its way up).
    window.addEventListener('keydown', (e) => setTimeout(() => window.seenKeys.push([e.key, e.defaultPrevented])), true);
  });
  for (const key of ['ArrowDown', 'ArrowDown', 'ArrowDown', 'Enter']) await page.keyboard.press(key);
  await waitForScreen(page, 'Printer Setup');
  await waitForScreen(page, 'Exit to main menu');
  await page.keyboard.press('F1');
  await waitForScreen(page, 'Main Menu');
  await page.keyboard.press('F5');
  await sleep(200);
  const seen = await page.evaluate(() => window.seenKeys);
  for (const key of ['ArrowDown', 'Enter', 'F1', 'F5'])
    assert.ok(seen.some(([k, prevented]) => k === key && prevented), `the browser's own ${key} was not cancelled: ${JSON.stringify(seen)}`);
  assert.ok(await page.$('#terminal'), 'F5 reloaded the page');

  // ---- The WebSocket refuses another site's page, and a browser without a login.
  const cookie = `${cookies[0].name}=${cookies[0].value}`;
  const own = new URL(url).origin;
  assert.equal(await upgradeStatus(url, { Origin: 'http://evil.example', Cookie: cookie }), 403);
  assert.equal(await upgradeStatus(url, { Cookie: cookie }), 403, 'an upgrade without an Origin');
  assert.equal(await upgradeStatus(url, { Origin: own }), 403, 'an upgrade without a login');
  assert.equal(await upgradeStatus(url, { Origin: own, Cookie: `${cookies[0].name}=${'0'.repeat(64)}` }), 403);
  await waitFor(() => logLines(gateway, 'websocket-refused').length === 4, 'four refusals in the log');
  assert.equal(logLines(gateway, 'take-over').length, 0, 'a refused upgrade took the suite over');

  // ---- The server is full for a second user: told so, nothing started.
  const other = await browser.newContext();
  const bobPage = await other.newPage();
  await logIn(bobPage, url, 'bob', 'bob-password');
  await bobPage.waitForFunction(() => document.getElementById('login-message').textContent.includes('The server is full'));
  assert.match(logLines(gateway, 'server-full')[0] || '', /user=bob/);
  assert.deepEqual(childrenOf(zpweb), [pid]);
  await other.close();

  // ---- Closing the tab keeps the suite; opening it again reattaches with the typed text kept.
  // The main menu's bar stands on System Options, the item chosen last.
  await page.keyboard.press('ArrowUp');
  await page.keyboard.press('ArrowUp');
  await page.keyboard.press('Enter');
  await waitForScreen(page, 'Update communications parameters for store #001');
  await page.keyboard.type('5557');
  await waitForScreen(page, '5557');
  await page.close();
  await waitFor(() => logLines(gateway, 'detach').length === 1, 'detach');
  assert.ok(alive(pid), 'the suite ended with its tab');

  page = await context.newPage();
  await page.goto(url);
  await waitForScreen(page, 'Update communications parameters for store #001');
  await waitForScreen(page, 'Phone number............................. 5557');
  assert.match(logLines(gateway, 'reattach')[0] || '', new RegExp(`user=alice pid=${pid}\\b`));
  assert.deepEqual(childrenOf(zpweb), [pid]);

  // ---- Closing a tab with a live suite asks first.
  await page.keyboard.type('1');
  const asked = new Promise((resolve) => page.once('dialog', async (dialog) => { resolve(dialog.type()); await dialog.dismiss(); }));
  await page.close({ runBeforeUnload: true });
  assert.equal(await asked, 'beforeunload');
  assert.equal(page.isClosed(), false);

  // ---- A second tab takes the suite over; the first is told.
  const second = await context.newPage();
  await second.goto(url);
  await waitForScreen(second, 'Phone number............................. 55571');
  await page.waitForFunction(() => document.getElementById('status').textContent.includes('shown in another tab'));
  assert.match(logLines(gateway, 'take-over')[0] || '', new RegExp(`pid=${pid}\\b`));
  await second.keyboard.type('2');
  await waitForScreen(second, '555712');

  // ---- After the linger time without a tab the suite is hung up and leaves nothing behind.
  await page.close();
  await second.close();
  await waitFor(() => logLines(gateway, 'hang-up').length === 1, 'hang-up', (linger + 5) * 1000);
  assert.match(logLines(gateway, 'hang-up')[0], /reason=linger-over/);
  await waitFor(() => logLines(gateway, 'session-end').length === 1, 'session-end');
  assert.ok(!alive(pid), 'the suite still runs');
  assert.deepEqual(childrenOf(zpweb), []);
  assert.deepEqual(blockDirectories(privateBase), [], 'the private block directory was left behind');
  assert.deepEqual(fs.readdirSync(path.join(installation, 'data')).filter((n) => n.startsWith('.')), [], 'a temporary file was left');
  assert.ok(communicationsBefore.equals(fs.readFileSync(communications)), 'an edit that was not saved reached the file');

  // ---- Logging out asks first, ends the login and hangs the suite up.
  page = await context.newPage();
  await page.goto(url);
  await waitForScreen(page, 'Main Menu');
  await waitFor(() => logLines(gateway, 'session-start').length === 2, 'a new session');
  page.once('dialog', (dialog) => dialog.accept());
  await page.click('#logout');
  await page.waitForSelector('#login-form', { state: 'visible' });
  await waitFor(() => logLines(gateway, 'session-end').length === 2, 'the end of the logged-out session');
  assert.match(logLines(gateway, 'hang-up')[1] || '', /reason=logout/);
  assert.equal(await upgradeStatus(url, { Origin: own, Cookie: cookie }), 403, 'the login outlived the logout');

  // ---- SIGTERM ends every suite as a hang-up and zpweb with 0.
  await logIn(page, url, 'alice', 'alice-password');
  await waitForScreen(page, 'Main Menu');
  await waitFor(() => logLines(gateway, 'session-start').length === 3, 'a new session');
  const pid2 = Number(field(logLines(gateway, 'session-start')[2], 'pid'));
  assert.notEqual(pid2, pid);
  gateway.child.kill('SIGTERM');
  await waitFor(() => gateway.exited, 'zpweb to end', 15000);
  assert.deepEqual(gateway.exited, { code: 0, signal: null }, gateway.log);
  assert.ok(!alive(pid2), 'a suite outlived zpweb');
  assert.match(logLines(gateway, 'session-end')[2] || '', /status=(signal:HUP|exit:\d+)/);
  await page.waitForFunction(() => document.getElementById('status').textContent.includes('stopping') ||
    document.getElementById('status').textContent.includes('lost'));
  assert.deepEqual(blockDirectories(privateBase), []);
  await context.close();

  // ---- Under TLS the cookie is Secure and bound to the host.
  const tlsDir = path.join(work, 'tls');
  fs.mkdirSync(tlsDir);
  execFileSync('openssl', ['req', '-x509', '-newkey', 'rsa:2048', '-nodes', '-days', '1', '-subj', '/CN=127.0.0.1',
    '-keyout', path.join(tlsDir, 'key.pem'), '-out', path.join(tlsDir, 'cert.pem')], { stdio: 'ignore' });
  const tls = await startGateway(installation, ['--tls-cert', path.join(tlsDir, 'cert.pem'), '--tls-key', path.join(tlsDir, 'key.pem')]);
  assert.match(tls.url, /^https:/);
  const setCookie = await new Promise((resolve, reject) => {
    const request = https.request(new URL('/login', tls.url), {
      method: 'POST', rejectUnauthorized: false, headers: { 'Content-Type': 'application/json', Origin: new URL(tls.url).origin },
    }, (response) => { response.resume(); resolve(response.headers['set-cookie'] || []); });
    request.on('error', reject);
    request.end(JSON.stringify({ user: 'alice', password: 'alice-password' }));
  });
  assert.equal(setCookie.length, 1);
  assert.match(setCookie[0], /^__Host-zpweb=[0-9a-f]{64}; Path=\/; HttpOnly; SameSite=Strict; Secure$/);
  tls.child.kill('SIGTERM');
  await waitFor(() => tls.exited, 'the TLS zpweb to end');

  // ---- A new password logs out the logins made with the old one; a proxy's user on loopback needs none.
  const proxied = await startGateway(installation, ['--trusted-header', 'X-Remote-User']);
  const session = (headers) => new Promise((resolve, reject) => {
    http.get(new URL('/session', proxied.url), { headers }, (response) => {
      let body = '';
      response.on('data', (c) => { body += c; });
      response.on('end', () => resolve({ status: response.statusCode, body }));
    }).on('error', reject);
  });
  const login = await new Promise((resolve, reject) => {
    const request = http.request(new URL('/login', proxied.url), { method: 'POST', headers: { 'Content-Type': 'application/json' } },
      (response) => { response.resume(); resolve(response.headers['set-cookie'][0].split(';')[0]); });
    request.on('error', reject);
    request.end(JSON.stringify({ user: 'bob', password: 'bob-password' }));
  });
  assert.equal((await session({ Cookie: login })).status, 200);
  execFileSync(zpctl, ['web-user', '-C', installation, 'passwd', 'bob'], { input: 'bob-new-password\n', stdio: ['pipe', 'ignore', 'inherit'] });
  assert.equal((await session({ Cookie: login })).status, 401, 'a login outlived the password it was made with');
  const byProxy = await session({ 'X-Remote-User': 'carol' });
  assert.equal(byProxy.status, 200);
  assert.equal(JSON.parse(byProxy.body).user, 'carol');
  assert.equal((await session({ 'X-Remote-User': 'carol x' })).status, 401);
  proxied.child.kill('SIGTERM');
  await waitFor(() => proxied.exited, 'the proxied zpweb to end');

  // ---- An address other than loopback needs TLS, or --insecure-http with a warning.
  const refusedStart = spawn(path.join(bin, 'zpweb'), ['-C', installation, '--listen', '0.0.0.0:0'], { stdio: ['ignore', 'ignore', 'pipe'] });
  let refusedLog = '';
  refusedStart.stderr.on('data', (c) => { refusedLog += c; });
  const refusedCode = await new Promise((resolve) => refusedStart.on('exit', resolve));
  assert.equal(refusedCode, 2);
  assert.match(refusedLog, /needs TLS/);
  const insecure = spawn(path.join(bin, 'zpweb'), ['-C', installation, '--listen', '0.0.0.0:0', '--insecure-http'], { stdio: ['ignore', 'ignore', 'pipe'] });
  let insecureLog = '';
  insecure.stderr.on('data', (c) => { insecureLog += c; });
  await waitFor(() => insecureLog.includes('listening'), 'the insecure zpweb');
  assert.match(insecureLog, /WARNING: --insecure-http/);
  insecure.kill('SIGTERM');
  await new Promise((resolve) => insecure.on('exit', resolve));
}

let failed = false;
try {
  await main();
  if (process.env.ZP_WEB_SHOW_LOG) for (const gateway of started) console.error(gateway.log);
  console.log('browser_test: 1 passed, 0 failed');
} catch (error) {
  failed = true;
  console.error(error);
  for (const gateway of started) console.error(`--- zpweb log\n${gateway.log}`);
  console.log('browser_test: 0 passed, 1 failed');
} finally {
  if (browser) await browser.close().catch(() => {});
  for (const gateway of started) if (!gateway.exited) gateway.child.kill('SIGKILL');
  fs.rmSync(work, { recursive: true, force: true });
}
process.exit(failed ? 1 : 0);
