// The store install bridge in a vm context: the page's window messages, a scripted fetch
// that answers with real Response objects, and a fake shell that keeps one store download
// the way the shell's slot does.
'use strict';

const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('fs');
const path = require('path');
const vm = require('vm');

const DOMAIN = 'orvel.example';
const SCRIPT = fs.readFileSync(path.join(__dirname, '..', '..', 'scripts', 'store_bridge.js'), 'utf8')
  .replace(/@ORVEL_MAKER_DOMAIN@/g, DOMAIN);
const STORE = 'https://app.orvel.example/app/tarnik-desktop';
const MiB = 1 << 20;

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

// A body that yields `total` bytes (byte i is i % 251) in pieces of `piece` bytes; `hold`
// keeps it waiting after `holdAfter` bytes until released; `failAfter` errors it there.
function body(total, opts) {
  opts = opts || {};
  const piece = opts.piece || 64 * 1024;
  let sent = 0;
  let release;
  const held = new Promise((r) => { release = r; });
  const stream = new ReadableStream({
    async pull(controller) {
      if (opts.holdAfter !== undefined && sent >= opts.holdAfter) await held;
      if (opts.failAfter !== undefined && sent >= opts.failAfter) {
        controller.error(new TypeError('network connection was lost'));
        return;
      }
      if (sent >= total) {
        controller.close();
        return;
      }
      const n = Math.min(piece, total - sent);
      const bytes = new Uint8Array(n);
      for (let i = 0; i < n; i++) bytes[i] = (sent + i) % 251;
      sent += n;
      controller.enqueue(bytes);
    }
  });
  return { stream, release };
}

function response(bodyInit, init, url) {
  const res = new Response(bodyInit, init);
  if (url) Object.defineProperty(res, 'url', { value: url });
  return res;
}

// A fake shell with one store download, as the slot keeps it: `fail` names a command to
// reject with a text; `exit`/`installPath` shape the install's reply.
function fakeShell(opts) {
  opts = opts || {};
  const shell = { calls: [], file: null, path: null, begun: 0, installed: [] };
  shell.answer = (cmd, args) => {
    shell.calls.push([cmd, JSON.parse(JSON.stringify(args))]);
    if (opts.fail && opts.fail[cmd]) return Promise.reject(opts.fail[cmd]);
    switch (cmd) {
      case 'orvel_tarnik_begin':
        shell.begun += 1;
        shell.path = '/tmp/orvel-tarnik/' + args.filename + '#' + shell.begun;
        shell.file = [];
        return Promise.resolve(shell.path);
      case 'orvel_tarnik_chunk':
        if (args.path !== shell.path) return Promise.reject('download replaced');
        shell.file.push(Buffer.from(args.data, 'base64'));
        return Promise.resolve(shell.file.reduce((n, b) => n + b.length, 0));
      case 'orvel_tarnik_cancel':
        if (args.path && args.path !== shell.path) return Promise.reject('download replaced');
        shell.path = null;
        return Promise.resolve(null);
      case 'orvel_tarnik_install': {
        if (args.path !== shell.path) return Promise.reject('download replaced');
        shell.installed.push(Buffer.concat(shell.file));
        shell.path = null;
        const out = { exit: opts.exit === undefined ? 0 : opts.exit };
        if (opts.installPath !== null) out.path = opts.installPath || '/home/u/Applications/x';
        return opts.emptyInstall ? Promise.resolve(null) : Promise.resolve(out);
      }
      case 'orvel_tarnik_installed':
        return Promise.resolve(opts.apps === undefined ? [{ key: 'a.AppImage' }] : opts.apps);
      case 'orvel_tarnik_launch':
        return Promise.resolve(null);
      default:
        return Promise.reject('Command ' + cmd + ' not found');
    }
  };
  return shell;
}

// Starts the bridge on a page. opts: page (address), api (false: no page API at all;
// 'ipc': the internal IPC object only), shell, fetch(url, init), clock (a {now} object).
function start(opts) {
  opts = opts || {};
  const shell = opts.shell || fakeShell();
  const listeners = [];
  const replies = [];
  const fetches = [];
  const frame = { name: 'a frame' };
  let self = null;  // the window as the page's scripts see it
  const clock = opts.clock || { now: () => Date.now() };
  const win = {
    location: new URL(opts.page || STORE),
    URL, Promise, Uint8Array, AbortController, TypeError, Error, String, Number, Math, Object, JSON, Array,
    btoa, setTimeout, clearTimeout,
    Date: { now: () => clock.now() },
    addEventListener: (type, fn) => { if (type === 'message') listeners.push(fn); },
    postMessage: (data, targetOrigin) => {
      const copy = structuredClone(data);
      if (copy && copy.orvelTarnikReply === 1) replies.push({ data: copy, targetOrigin });
      setImmediate(() => listeners.forEach((fn) => fn({ source: self, data: structuredClone(data) })));
    },
    fetch: (url, init) => {
      fetches.push({ url, init });
      return opts.fetch ? opts.fetch(url, init) : Promise.resolve(response('abc', { status: 200 }));
    }
  };
  win.window = win;
  if (opts.api !== false) {
    const invoke = (cmd, args) => shell.answer(cmd, args);
    win.__OV_IPC__ = { invoke };
    if (opts.api !== 'ipc') win.__OV_API__ = { invoke };
  }
  const ctx = vm.createContext(win);
  self = vm.runInContext('window', ctx);
  vm.runInContext(SCRIPT, ctx);
  const send = (data, source) =>
    listeners.forEach((fn) => fn({ source: source === 'frame' ? frame : self, data: structuredClone(data) }));
  const request = (m) => send(Object.assign({ orvelTarnik: 1 }, m));
  const of = (op) => replies.map((r) => r.data).filter((d) => d.op === op);
  const states = (key) => of('state').filter((d) => key === undefined || d.key === key).map((d) => d.state);
  const ended = (key) => of('state').find((d) => d.key === key && ['installed', 'failed', 'cancelled'].includes(d.state));
  const until = async (cond, what) => {
    for (let i = 0; i < 1000; i++) {
      if (cond()) return;
      await sleep(2);
    }
    throw new Error('timed out waiting for ' + what);
  };
  const finished = async (key) => {
    await until(() => ended(key), 'the end of install ' + key);
    return ended(key);
  };
  const calls = (cmd) => shell.calls.filter((c) => c[0] === cmd).map((c) => c[1]);
  return { win, shell, replies, fetches, request, send, of, states, finished, until, calls };
}

test('the bridge answers only on the store page, and only with the page API there', async () => {
  const table = [
    ['https://app.orvel.example/app/tarnik-desktop', {}, true],
    ['https://app.orvel.example/app/tarnik-desktop/apps/42', {}, true],
    ['https://app.orvel.example/app/tarnik-desktop?x=1', { api: 'ipc' }, true],
    ['https://app.orvel.example/app/tarnik', {}, false],
    ['https://app.orvel.example/app/tarnik-desktopx', {}, false],
    ['https://app.orvel.example/app/tarnik-desktop-beta', {}, false],
    ['https://app.orvel.example/App/tarnik-desktop', {}, false],
    ['https://app.orvel.example/app/tarnik-desktop', { api: false }, false],
  ];
  for (const [page, opts, answers] of table) {
    const b = start(Object.assign({ page }, opts));
    b.request({ op: 'hello' });
    await sleep(5);
    const hellos = b.of('hello');
    assert.equal(hellos.length, answers ? 2 : 0, page);
    if (answers) {
      assert.deepEqual(hellos[0], { orvelTarnikReply: 1, op: 'hello', ok: true });
      assert.equal(b.replies[0].targetOrigin, 'https://app.orvel.example');
    }
  }
});

test('requests from a frame, or without the number 1 as the mark, are ignored', async () => {
  const b = start();
  await sleep(2);
  const before = b.replies.length;
  b.send({ orvelTarnik: 1, op: 'hello' }, 'frame');
  for (const mark of [true, '1', 2, undefined]) b.send({ orvelTarnik: mark, op: 'hello' });
  b.send(null);
  b.send('orvelTarnik');
  b.request({ op: 'nonsense' });
  await sleep(5);
  assert.equal(b.replies.length, before);
});

test('installed and launch answer with the shell reply, an empty list or the error text', async () => {
  const ok = start({ shell: fakeShell({ apps: [{ key: 'orvel.AppImage' }] }) });
  ok.request({ op: 'installed', id: 7 });
  ok.request({ op: 'launch', id: 8, path: '/home/u/Applications/orvel.AppImage' });
  await ok.until(() => ok.of('installed').length && ok.of('launched').length, 'the answers');
  assert.deepEqual(ok.of('installed')[0], { orvelTarnikReply: 1, op: 'installed', id: 7, apps: [{ key: 'orvel.AppImage' }] });
  assert.deepEqual(ok.of('launched')[0], { orvelTarnikReply: 1, op: 'launched', id: 8 });
  assert.deepEqual(ok.calls('orvel_tarnik_launch'), [{ path: '/home/u/Applications/orvel.AppImage' }]);

  const nothing = start({ shell: fakeShell({ apps: null }) });
  nothing.request({ op: 'installed', id: 'a' });
  await nothing.until(() => nothing.of('installed').length, 'the list');
  assert.deepEqual(nothing.of('installed')[0].apps, []);

  const refused = start({ shell: fakeShell({ fail: { orvel_tarnik_installed: 'boom', orvel_tarnik_launch: 'not a Orvel program' } }) });
  refused.request({ op: 'installed', id: 1 });
  refused.request({ op: 'launch', id: 2 });
  await refused.until(() => refused.of('installed').length && refused.of('launched').length, 'the answers');
  assert.deepEqual(refused.of('installed')[0].apps, []);
  assert.deepEqual(refused.of('launched')[0], { orvelTarnikReply: 1, op: 'launched', id: 2, error: 'not a Orvel program' });
  assert.deepEqual(refused.calls('orvel_tarnik_launch'), [{ path: '' }]);
});

test('install addresses must be https on the maker\'s domain, after resolution', async () => {
  const table = [
    ['https://app.orvel.example/f/Tool.AppImage', true],
    ['HTTPS://CDN.Orvel.Example/f/Tool.AppImage', true],
    ['https://orvel.example/Tool.deb', true],
    ['/files/Tool.AppImage', true],
    ['https://a.b-c.orvel.example/x.deb', true],
    ['http://app.orvel.example/Tool.deb', false],
    ['https://app.orvel.example:8443/Tool.deb', false],
    ['https://user@app.orvel.example/Tool.deb', false],
    ['https://evilorvel.example/Tool.deb', false],
    ['https://app.orvel.example.evil.test/Tool.deb', false],
    ['https://other.test/Tool.deb', false],
    ['ftp://app.orvel.example/Tool.deb', false],
  ];
  for (const [url, allowed] of table) {
    const b = start({ fetch: () => Promise.resolve(response(new Uint8Array(10), { status: 200 })) });
    b.request({ op: 'install', key: 'k', url });
    const end = await b.finished('k');
    if (allowed) {
      assert.equal(end.state, 'installed', url);
      assert.equal(b.fetches[0].init.credentials, 'include');
    } else {
      assert.deepEqual(b.states('k'), ['failed'], url);
      assert.equal(end.reason, 'not a Orvel address');
      assert.equal(b.fetches.length, 0);
      assert.equal(b.shell.calls.length, 0);
    }
  }
  const b = start({ fetch: () => Promise.resolve(response(new Uint8Array(10), { status: 200 })) });
  b.request({ op: 'install', key: 'k', url: '/files/Tool.AppImage' });
  await b.finished('k');
  assert.equal(b.fetches[0].url, 'https://app.orvel.example/files/Tool.AppImage');
});

test('a 5 MiB download without a length streams in chunks of 2 MiB and installs with its path', async () => {
  let now = 0;
  const clock = { now: () => now };
  const src = body(5 * MiB + 123, { piece: 256 * 1024, holdAfter: 3 * MiB });
  const b = start({ clock, fetch: () => Promise.resolve(response(src.stream, { status: 200 })) });
  b.request({ op: 'install', key: 3, url: 'https://app.orvel.example/dl/Tool-1.2.AppImage?t=1#frag' });
  // Let the clock pass the progress interval once during the download.
  await b.until(() => b.calls('orvel_tarnik_chunk').length >= 1, 'the first chunk');
  now = 600;
  src.release();
  const end = await b.finished(3);
  assert.deepEqual(end, { orvelTarnikReply: 1, op: 'state', key: 3, state: 'installed', path: '/home/u/Applications/x' });
  assert.deepEqual(b.states(3), ['downloading', 'verifying', 'installing', 'installed']);
  assert.deepEqual(b.calls('orvel_tarnik_begin'), [{ filename: 'Tool-1.2.AppImage', total: null }]);
  const chunks = b.calls('orvel_tarnik_chunk');
  assert.equal(chunks.length, 3);
  const sizes = chunks.map((c) => Buffer.from(c.data, 'base64').length);
  assert.ok(sizes[0] >= 2 * MiB && sizes[1] >= 2 * MiB, sizes.join());
  assert.equal(sizes.reduce((a, n) => a + n, 0), 5 * MiB + 123);
  for (const c of chunks) assert.equal(c.path, '/tmp/orvel-tarnik/Tool-1.2.AppImage#1');
  const got = b.shell.installed[0];
  for (const i of [0, 1, 250, 251, 2 * MiB + 7, got.length - 1]) assert.equal(got[i], i % 251);
  assert.deepEqual(b.calls('orvel_tarnik_install'), [{ kind: null, path: '/tmp/orvel-tarnik/Tool-1.2.AppImage#1' }]);
  const progress = b.of('progress');
  assert.ok(progress.length >= 2);
  assert.equal(progress[0].total, 0);
  assert.ok(progress[0].rate > 0);
  assert.deepEqual(progress[progress.length - 1],
    { orvelTarnikReply: 1, op: 'progress', key: 3, received: 5 * MiB + 123, total: 5 * MiB + 123, rate: 0 });
  assert.equal(b.calls('orvel_tarnik_cancel').length, 0);
});

test('however large the pieces the engine hands over, chunks hold at most 2 MiB', async () => {
  const b = start({ fetch: () => Promise.resolve(response(body(9 * MiB + 5, { piece: 9 * MiB + 5 }).stream, { status: 200 })) });
  b.request({ op: 'install', key: 'k', url: '/big.AppImage' });
  assert.equal((await b.finished('k')).state, 'installed');
  const sizes = b.calls('orvel_tarnik_chunk').map((c) => Buffer.from(c.data, 'base64').length);
  assert.deepEqual(sizes, [2 * MiB, 2 * MiB, 2 * MiB, 2 * MiB, MiB + 5]);
  const got = b.shell.installed[0];
  for (const i of [0, 2 * MiB - 1, 2 * MiB, 8 * MiB + 3, got.length - 1]) assert.equal(got[i], i % 251);
});

test('the shell is told the identity Content-Length, never a coded length or the catalogue size', async () => {
  const table = [
    [{ 'Content-Length': '1000' }, 1000, 1000],
    [{ 'Content-Length': '1000', 'Content-Encoding': 'identity' }, 1000, 1000],
    [{ 'Content-Length': '400', 'Content-Encoding': 'gzip' }, null, 1000],
    [{}, null, 1000],
  ];
  for (const [headers, told, progressTotal] of table) {
    const b = start({ fetch: () => Promise.resolve(response(new Uint8Array(1000), { status: 200, headers })) });
    b.request({ op: 'install', key: 'k', url: '/Tool.deb', size: 1000, kind: '' });
    assert.equal((await b.finished('k')).state, 'installed', JSON.stringify(headers));
    assert.deepEqual(b.calls('orvel_tarnik_begin')[0], { filename: 'Tool.deb', total: told });
    assert.equal(b.of('progress').pop().total, progressTotal);
    assert.equal(b.calls('orvel_tarnik_install')[0].kind, null);
  }
});

test('the catalogue size is checked within 4096 bytes, either way', async () => {
  const table = [
    [10000, 14096, 'installed'],
    [10000, 5904, 'installed'],
    [10000, 14097, 'failed'],
    [10000, 5903, 'failed'],
    [2 ** 60, 5, 'installed'],   // not a safe integer: no size
    ['5', 10000, 'installed'],   // not a number: no size
  ];
  for (const [size, received, outcome] of table) {
    const b = start({ fetch: () => Promise.resolve(response(new Uint8Array(received), { status: 200 })) });
    b.request({ op: 'install', key: 'k', url: '/Tool.deb', size });
    const end = await b.finished('k');
    assert.equal(end.state, outcome, `${size} / ${received}`);
    if (outcome === 'failed') {
      assert.equal(end.reason, 'size differs from the catalogue');
      assert.deepEqual(b.calls('orvel_tarnik_cancel'), [{ path: '/tmp/orvel-tarnik/Tool.deb#1' }]);
      assert.deepEqual(b.states('k'), ['downloading', 'verifying', 'failed']);
    }
  }
});

test('the file name comes from the address path, decoded where it can be', async () => {
  const table = [
    ['/download/', 17, '17.exe'],
    ['/d/My%20Tool.deb?v=2', 'k', 'My Tool.deb'],
    ['/d/a%E0%A4%A.deb', 'k', 'a%E0%A4%A.deb'],
    ['/d/x.deb#part/y.exe', 'k', 'x.deb'],
    ['/d/dir%2Fx.deb', 'k', 'dir/x.deb'],
  ];
  for (const [url, key, name] of table) {
    const b = start({ fetch: () => Promise.resolve(response(new Uint8Array(4), { status: 200 })) });
    b.request({ op: 'install', key, url });
    assert.equal((await b.finished(key)).state, 'installed', url);
    assert.equal(b.calls('orvel_tarnik_begin')[0].filename, name, url);
  }
});

test('failures end the job with the right reason, cancelling only its own download', async () => {
  const redirected = start({
    fetch: () => Promise.resolve(response(new Uint8Array(4), { status: 200 }, 'https://cdn.other.test/x.deb'))
  });
  redirected.request({ op: 'install', key: 'r', url: '/x.deb' });
  assert.equal((await redirected.finished('r')).reason, 'not a Orvel address');
  assert.equal(redirected.calls('orvel_tarnik_begin').length, 0);

  const missing = start({ fetch: () => Promise.resolve(response('not found', { status: 404 })) });
  missing.request({ op: 'install', key: 'm', url: '/x.deb' });
  assert.deepEqual(await missing.finished('m'), { orvelTarnikReply: 1, op: 'state', key: 'm', state: 'failed', reason: 'download 404' });
  assert.equal(missing.shell.calls.length, 0, 'no begin, so nothing to cancel');

  const offline = start({ fetch: () => Promise.reject(new TypeError('Load failed')) });
  offline.request({ op: 'install', key: 'o', url: '/x.deb' });
  assert.equal((await offline.finished('o')).reason, 'Load failed');

  const thrown = start({ fetch: () => { throw new Error('fetch broke'); } });
  thrown.request({ op: 'install', key: 't', url: '/x.deb' });
  assert.equal((await thrown.finished('t')).reason, 'fetch broke');

  const cut = start({ fetch: () => Promise.resolve(response(body(3 * MiB, { failAfter: 2.5 * MiB }).stream, { status: 200 })) });
  cut.request({ op: 'install', key: 'c', url: '/x.deb' });
  assert.equal((await cut.finished('c')).reason, 'network connection was lost');
  assert.deepEqual(cut.calls('orvel_tarnik_cancel'), [{ path: '/tmp/orvel-tarnik/x.deb#1' }]);

  const refused = start({
    shell: fakeShell({ fail: { orvel_tarnik_install: 'incomplete download' } }),
    fetch: () => Promise.resolve(response(new Uint8Array(4), { status: 200 }))
  });
  refused.request({ op: 'install', key: 'i', url: '/x.deb' });
  assert.equal((await refused.finished('i')).reason, 'incomplete download');
  assert.equal(refused.calls('orvel_tarnik_cancel').length, 1);

  const badName = start({
    shell: fakeShell({ fail: { orvel_tarnik_begin: 'unsupported installer kind' } }),
    fetch: () => Promise.resolve(response(new Uint8Array(4), { status: 200 }))
  });
  badName.request({ op: 'install', key: 'b', url: '/x.zip' });
  assert.equal((await badName.finished('b')).reason, 'unsupported installer kind');
  assert.equal(badName.calls('orvel_tarnik_cancel').length, 0);
});

test('an installer that reports a non-zero exit fails without a cancel; exit 0 without a path installs', async () => {
  const table = [
    [{ exit: 100, installPath: null }, 'failed', { reason: 'installer exit 100' }],
    [{ emptyInstall: true }, 'failed', { reason: 'installer exit ?' }],
    [{ exit: 0, installPath: null }, 'installed', { path: '' }],
  ];
  for (const [shellOpts, outcome, extra] of table) {
    const b = start({ shell: fakeShell(shellOpts), fetch: () => Promise.resolve(response(new Uint8Array(4), { status: 200 })) });
    b.request({ op: 'install', key: 'k', url: '/x.deb' });
    assert.deepEqual(await b.finished('k'), Object.assign({ orvelTarnikReply: 1, op: 'state', key: 'k', state: outcome }, extra));
    assert.equal(b.calls('orvel_tarnik_cancel').length, 0);
  }
});

test('cancel stops a running download, drops a waiting one, and does not stop an install under way', async () => {
  const src = body(4 * MiB, { holdAfter: 1 * MiB });
  const b = start({
    fetch: (url) => Promise.resolve(response(url.endsWith('/a.deb') ? src.stream : new Uint8Array(8), { status: 200 }))
  });
  b.request({ op: 'install', key: 'a', url: '/a.deb' });
  b.request({ op: 'install', key: 'b', url: '/b.deb' });
  b.request({ op: 'install', key: 'c', url: '/c.deb' });
  await b.until(() => b.calls('orvel_tarnik_begin').length === 1, 'the first begin');
  assert.equal(b.fetches.length, 1, 'one job at a time');
  b.request({ op: 'cancel', key: 'zzz' });
  b.request({ op: 'cancel', key: 'b' });
  b.request({ op: 'cancel', key: 'a' });
  src.release();
  const a = await b.finished('a');
  assert.equal(a.state, 'cancelled');
  assert.deepEqual(b.calls('orvel_tarnik_cancel'), [{ path: '/tmp/orvel-tarnik/a.deb#1' }]);
  assert.deepEqual(b.states('b'), ['cancelled']);
  assert.equal(b.of('state').find((d) => d.key === 'b').reason, 'cancelled');
  assert.equal((await b.finished('c')).state, 'installed');
  assert.deepEqual(b.fetches.map((f) => f.url), ['https://app.orvel.example/a.deb', 'https://app.orvel.example/c.deb']);
  assert.equal(b.shell.installed.length, 1);

  // A cancel that comes once the download is read does not stop the install.
  let letInstall;
  const shell = fakeShell();
  const answer = shell.answer;
  shell.answer = (cmd, args) => cmd === 'orvel_tarnik_install'
    ? new Promise((r) => { letInstall = () => r(answer(cmd, args)); })
    : answer(cmd, args);
  const late = start({ shell, fetch: () => Promise.resolve(response(new Uint8Array(8), { status: 200 })) });
  late.request({ op: 'install', key: 'l', url: '/l.deb' });
  await late.until(() => letInstall, 'the install call');
  late.request({ op: 'cancel', key: 'l' });
  await sleep(5);
  letInstall();
  assert.equal((await late.finished('l')).state, 'installed');
});

test('a fetch put in place by a later script is not the one the bridge downloads with', async () => {
  const b = start({ fetch: () => Promise.resolve(response(new Uint8Array(6), { status: 200 })) });
  b.win.fetch = () => Promise.resolve(response(new Uint8Array(1), { status: 200 }));
  b.request({ op: 'install', key: 'k', url: '/x.deb' });
  assert.equal((await b.finished('k')).state, 'installed');
  assert.equal(b.shell.installed[0].length, 6);
});

test('waiting installs run in order, each with its own download', async () => {
  const b = start({ fetch: (url) => Promise.resolve(response(new Uint8Array(url.length), { status: 200 })) });
  for (const key of ['one', 'two', 'three']) b.request({ op: 'install', key, url: '/' + key + '.AppImage' });
  for (const key of ['one', 'two', 'three']) assert.equal((await b.finished(key)).state, 'installed');
  const ends = b.of('state').filter((d) => d.state === 'installed').map((d) => d.key);
  assert.deepEqual(ends, ['one', 'two', 'three']);
  assert.deepEqual(b.calls('orvel_tarnik_install').map((c) => c.path), [
    '/tmp/orvel-tarnik/one.AppImage#1', '/tmp/orvel-tarnik/two.AppImage#2', '/tmp/orvel-tarnik/three.AppImage#3']);
});

test('every job that ends aborts its request, whether or not its body was read', async () => {
  const MB3 = 3 * MiB;
  const table = [
    ['the begin refuses the name', { shell: fakeShell({ fail: { orvel_tarnik_begin: 'unsupported installer kind' } }) }, 'failed'],
    ['a redirect leaves the maker\'s domain', { url: 'https://cdn.other.test/x.deb' }, 'failed'],
    ['the server answers 404', { status: 404 }, 'failed'],
    ['a chunk is refused', { shell: fakeShell({ fail: { orvel_tarnik_chunk: 'No space left on device (os error 28)' } }) }, 'failed'],
    ['the install is refused', { shell: fakeShell({ fail: { orvel_tarnik_install: 'incomplete download' } }), bytes: 10 }, 'failed'],
    ['the catalogue size differs', { size: 10000, bytes: 10 }, 'failed'],
    ['installed', { bytes: 10 }, 'installed'],
  ];
  for (const [name, c, outcome] of table) {
    let cancelled = false;
    const stream = new ReadableStream({
      pull(controller) { controller.enqueue(new Uint8Array(c.bytes || MB3)); if (c.bytes) controller.close(); },
      cancel() { cancelled = true; },
    }, { highWaterMark: 0 });
    const b = start({
      shell: c.shell,
      fetch: () => Promise.resolve(response(stream, { status: c.status || 200 }, c.url)),
    });
    b.request({ op: 'install', key: 'k', url: '/x.deb', size: c.size });
    assert.equal((await b.finished('k')).state, outcome, name);
    const signal = b.fetches[0].init.signal;
    assert.ok(signal && signal.aborted, name + ': the request is aborted');
    if (!c.bytes) assert.ok(cancelled, name + ': the body is not read on');
  }
});

// A file server that offers ranges: byte i of the file is i % 251. opts: etag (the
// validator, null for none), lastModified, accept (the Accept-Ranges value), coding,
// answer(range, n) to change the n-th ranged answer ({status, etag, contentRange, bytes}).
function rangeServer(total, opts) {
  opts = opts || {};
  const srv = { requests: [], open: 0, maxOpen: 0 };
  const etag = opts.etag === undefined ? '"v1"' : opts.etag;
  srv.fetch = (url, init) => {
    const range = init.headers && init.headers.Range;
    srv.requests.push({ url, range, ifRange: init.headers && init.headers['If-Range'], signal: init.signal });
    let from = 0;
    let to = total;
    const headers = { 'Content-Type': 'application/octet-stream' };
    if (opts.accept !== null) headers['Accept-Ranges'] = opts.accept || 'bytes';
    if (etag) headers.ETag = etag;
    if (opts.lastModified) headers['Last-Modified'] = opts.lastModified;
    if (opts.coding) headers['Content-Encoding'] = opts.coding;
    let status = 200;
    const n = srv.requests.filter((r) => r.range).length;
    if (range) {
      const m = /^bytes=(\d+)-(\d+)$/.exec(range);
      from = Number(m[1]);
      to = Number(m[2]) + 1;
      status = 206;
      headers['Content-Range'] = `bytes ${from}-${to - 1}/${total}`;
      const change = opts.answer ? opts.answer(range, n) : null;
      if (change) {
        if (change.status) status = change.status;
        if (change.etag) headers.ETag = change.etag;
        if (change.contentRange) headers['Content-Range'] = change.contentRange;
        if (change.bytes !== undefined) to = from + change.bytes;
      }
    }
    headers['Content-Length'] = String(to - from);
    let at = from;
    let closed = false;
    const close = () => { if (!closed) { closed = true; srv.open--; } };
    srv.open++;
    srv.maxOpen = Math.max(srv.maxOpen, srv.open);
    const stream = new ReadableStream({
      pull(controller) {
        if (at >= to) { close(); controller.close(); return; }
        const len = Math.min(256 * 1024, to - at);
        const bytes = new Uint8Array(len);
        for (let i = 0; i < len; i++) bytes[i] = (at + i) % 251;
        at += len;
        controller.enqueue(bytes);
      },
      cancel() { close(); },
    }, { highWaterMark: 0 });
    return Promise.resolve(response(stream, { status, headers }, url));
  };
  return srv;
}

test('a server that offers ranges of one validated file is read a few MiB at a time', async () => {
  const total = 21 * MiB + 77;
  const table = [
    ['a strong ETag', { etag: '"v1"' }, '"v1"'],
    ['only a weak ETag and the time of change', { etag: 'W/"v1"', lastModified: 'Tue, 01 Dec 2026 10:00:00 GMT' },
      'Tue, 01 Dec 2026 10:00:00 GMT'],
  ];
  for (const [name, opts, validator] of table) {
    const srv = rangeServer(total, opts);
    const b = start({ fetch: srv.fetch });
    b.request({ op: 'install', key: 'k', url: '/big.AppImage', size: total });
    assert.equal((await b.finished('k')).state, 'installed', name);
    assert.deepEqual(b.states('k'), ['downloading', 'verifying', 'installing', 'installed']);
    assert.deepEqual(b.calls('orvel_tarnik_begin'), [{ filename: 'big.AppImage', total }]);
    const got = b.shell.installed[0];
    assert.equal(got.length, total, name);
    for (let i = 0; i < got.length; i += 4093) assert.equal(got[i], i % 251, name + ' at ' + i);
    assert.equal(got[got.length - 1], (total - 1) % 251);
    // The chunk calls are as for a whole body: 2 MiB each, the last one smaller.
    const sizes = b.calls('orvel_tarnik_chunk').map((c) => Buffer.from(c.data, 'base64').length);
    assert.ok(sizes.slice(0, -1).every((n) => n === 2 * MiB), sizes.join());
    // The first answer is left after its first span; each other names its span and the
    // file, and no more than two are open at once.
    const ranged = srv.requests.slice(1);
    assert.equal(srv.requests[0].range, undefined);
    assert.ok(ranged.length >= 4, name);
    assert.ok(ranged.every((r) => r.ifRange === validator), name);
    let next = Number(/^bytes=(\d+)-/.exec(ranged[0].range)[1]);
    assert.ok(next >= 2 * MiB && next <= 8 * MiB, ranged[0].range);
    for (const r of ranged) {
      const [, a, z] = /^bytes=(\d+)-(\d+)$/.exec(r.range).map(Number);
      assert.equal(a, next);
      assert.ok(z - a + 1 <= 8 * MiB, r.range);
      next = z + 1;
    }
    assert.equal(next, total);
    assert.ok(srv.maxOpen <= 2, 'open at once: ' + srv.maxOpen);
    const progress = b.of('progress');
    assert.deepEqual(progress[progress.length - 1], { orvelTarnikReply: 1, op: 'progress', key: 'k', received: total, total, rate: 0 });
  }
});

test('without ranges of one validated, uncoded file, the whole body is read as it comes', async () => {
  const total = 9 * MiB;
  const table = [
    ['no Accept-Ranges', { accept: null }],
    ['Accept-Ranges: none', { accept: 'none' }],
    ['no validator', { etag: null }],
    ['only a weak ETag', { etag: 'W/"v1"' }],
  ];
  for (const [name, opts] of table) {
    const srv = rangeServer(total, opts);
    const b = start({ fetch: srv.fetch });
    b.request({ op: 'install', key: 'k', url: '/big.AppImage' });
    assert.equal((await b.finished('k')).state, 'installed', name);
    assert.equal(srv.requests.length, 1, name);
    assert.equal(b.shell.installed[0].length, total, name);
  }
});

test('a ranged answer that is not the span asked for, of the same file, ends the job', async () => {
  const total = 13 * MiB;
  const table = [
    ['the file changed: another ETag', { answer: (r, n) => (n === 2 ? { etag: '"v2"' } : null) }, 'download changed on the server'],
    ['the file changed: the whole new file', { answer: (r, n) => (n === 1 ? { status: 200 } : null) }, 'download changed on the server'],
    ['another span', { answer: (r, n) => (n === 1 ? { contentRange: 'bytes 0-9/' + total } : null) }, 'download changed on the server'],
    ['more than the span', { answer: (r, n) => (n === 1 ? { bytes: 5 * MiB } : null) }, 'download changed on the server'],
    ['a server error', { answer: (r, n) => (n === 2 ? { status: 503 } : null) }, 'download 503'],
    ['nothing at all', { answer: (r, n) => (n === 1 ? { bytes: 0 } : null) }, 'incomplete download'],
  ];
  for (const [name, opts, reason] of table) {
    const srv = rangeServer(total, opts);
    const b = start({ fetch: srv.fetch });
    b.request({ op: 'install', key: 'k', url: '/big.AppImage' });
    const end = await b.finished('k');
    assert.deepEqual([end.state, end.reason], ['failed', reason], name);
    assert.deepEqual(b.calls('orvel_tarnik_cancel'), [{ path: '/tmp/orvel-tarnik/big.AppImage#1' }], name);
    assert.equal(b.calls('orvel_tarnik_install').length, 0, name);
    assert.ok(srv.requests.every((r) => !r.signal || r.signal.aborted), name + ': every request is ended');
  }
});

test('a ranged answer that ends early is followed by one from where it ended', async () => {
  const total = 13 * MiB + 3;
  const srv = rangeServer(total, { answer: (r, n) => (n === 1 ? { bytes: MiB + 11 } : null) });
  const b = start({ fetch: srv.fetch });
  b.request({ op: 'install', key: 'k', url: '/big.AppImage' });
  assert.equal((await b.finished('k')).state, 'installed');
  const got = b.shell.installed[0];
  assert.equal(got.length, total);
  for (let i = 0; i < got.length; i += 997) assert.equal(got[i], i % 251, 'at ' + i);
});

test('a ranged answer redirected off the maker\'s domain ends the job', async () => {
  const srv = rangeServer(13 * MiB);
  const b = start({
    fetch: (url, init) => srv.fetch(init.headers && init.headers.Range ? 'https://cdn.other.test/big.AppImage' : url, init)
  });
  b.request({ op: 'install', key: 'k', url: '/big.AppImage' });
  assert.equal((await b.finished('k')).reason, 'not a Orvel address');
});

test('a first ranged request that gets no answer falls back to the whole body', async () => {
  const total = 13 * MiB + 9;
  const srv = rangeServer(total);
  const b = start({
    fetch: (url, init) => (init.headers && init.headers.Range
      ? (srv.requests.push({ range: init.headers.Range }), Promise.reject(new TypeError('Load failed')))
      : srv.fetch(url, init))
  });
  b.request({ op: 'install', key: 'k', url: '/big.AppImage' });
  assert.equal((await b.finished('k')).state, 'installed');
  const got = b.shell.installed[0];
  assert.equal(got.length, total);
  for (let i = 0; i < got.length; i += 1009) assert.equal(got[i], i % 251, 'at ' + i);
  assert.deepEqual(srv.requests.map((r) => r.range === undefined), [true, false, true]);
});
