// The page bridge (framework/src/bridge.js) in a vm context with a fake fetch that the
// test answers as the shell's IPC scheme would.
'use strict';

const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('fs');
const path = require('path');
const vm = require('vm');

// The shell writes its call key into the bridge before injecting it.
const CONTENT_TYPE = 'text/plain;charset=UTF-8;key=00112233445566778899aabbccddeeff';
const SCRIPT = fs.readFileSync(path.join(__dirname, '..', '..', 'framework', 'src', 'bridge.js'), 'utf8')
  .replace('@OV_CALL_CONTENT_TYPE@', CONTENT_TYPE);

// The members of a fetch's options as the engine reads them, prototype chain included.
const INIT_MEMBERS = ['body', 'cache', 'credentials', 'headers', 'integrity', 'keepalive', 'method', 'mode',
  'priority', 'redirect', 'referrer', 'referrerPolicy', 'signal', 'window'];

// `reply(cmd, body)` gives [status, text] for each call; the calls are recorded.
function load(reply) {
  const posts = [];
  const win = {
    fetch: (url, init) => {
      for (const member of INIT_MEMBERS) void init[member];
      void init.headers[Symbol.iterator];
      const cmd = decodeURIComponent(String(url).replace(/^ovipc:\/\/localhost\//, '').replace(/\?raw=1$/, ''));
      posts.push({ url, init, cmd, args: typeof init.body === 'string' ? JSON.parse(init.body) : init.body });
      return Promise.resolve(reply(cmd, init.body)).then(([status, text]) => ({
        ok: status >= 200 && status < 300,
        status,
        text: () => Promise.resolve(text)
      }));
    },
    console
  };
  win.window = win;
  const ctx = vm.createContext(win);
  vm.runInContext(SCRIPT, ctx, { filename: 'bridge.js' });
  return {
    win, posts, ipc: win.__OV_IPC__, api: win.__OV_API__,
    run: () => vm.runInContext(SCRIPT, ctx),
    // A value made by the page itself, in its own realm.
    make: (expr) => vm.runInContext(expr, ctx)
  };
}

// A batch as the shell sends it: [[handler ids, {event, payload}], ...] as JSON text.
const batch = (...items) => JSON.stringify(items.map(([ids, event, payload]) => [ids, { event, payload }]));

test('invoke posts the JSON body to the command address and resolves with the reply', async () => {
  const b = load((cmd) => (cmd === 'pty_spawn' ? [200, '{"id":3,"shell":"/bin/sh"}'] : cmd === 'quiet' ? [200, ''] : [200, 'not json']));
  const reply = await b.ipc.invoke('pty_spawn', { shell: '', cols: 80, rows: 24 });
  assert.deepEqual({ ...reply }, { id: 3, shell: '/bin/sh' });
  const post = b.posts[0];
  assert.equal(post.url, 'ovipc://localhost/pty_spawn');
  assert.equal(post.init.method, 'POST');
  assert.equal(post.init.body, '{"shell":"","cols":80,"rows":24}');
  assert.equal(post.init.headers['Content-Type'], CONTENT_TYPE);

  // No arguments send an empty object; an empty reply is null, other text stays text.
  assert.equal(await b.api.invoke('quiet'), null);
  assert.equal(b.posts[1].init.body, '{}');
  assert.equal(await b.api.invoke('odd', {}), 'not json');

  // The command name is one path segment, whatever it holds.
  await b.ipc.invoke('plugin:event|emit', {});
  assert.equal(b.posts[3].url, 'ovipc://localhost/plugin%3Aevent%7Cemit');
  await b.ipc.invoke('a/../b?c', {});
  assert.equal(b.posts[4].url, 'ovipc://localhost/a%2F..%2Fb%3Fc');
});

test('bytes go as a raw body, marked in the address', async () => {
  const b = load(() => [200, 'null']);
  const bytes = b.make('new Uint8Array([0, 1, 255])');
  await b.ipc.invoke('upload', bytes);
  assert.equal(b.posts[0].url, 'ovipc://localhost/upload?raw=1');
  assert.equal(b.posts[0].init.body, bytes);
  await b.ipc.invoke('upload', bytes.buffer);
  assert.equal(b.posts[1].init.body, bytes.buffer);
});

test('an error reply rejects with the text itself, not an Error', async () => {
  const b = load((cmd) => (cmd === 'fails' ? [400, '"No such file or directory (os error 2)"'] : [500, 'plain failure']));
  await assert.rejects(b.ipc.invoke('fails', {}), (err) => {
    assert.equal(err, 'No such file or directory (os error 2)');
    return typeof err === 'string';
  });
  await assert.rejects(b.api.invoke('other', {}), (err) => err === 'plain failure');
  // A failed fetch (the scheme refused the request) rejects too.
  const broken = load(() => Promise.reject(new TypeError('Load failed')));
  await assert.rejects(broken.ipc.invoke('x', {}), TypeError);
});

test('callback handles are distinct, receive their events and can be dropped', async () => {
  const b = load(() => [200, 'null']);
  const got = [];
  const a = b.ipc.callback((ev) => { got.push(['a', ev.event, ev.id, ev.payload]); });
  const c = b.ipc.callback(() => { throw new Error('a broken handler'); });
  const d = b.ipc.callback(() => Promise.reject('refused'));
  assert.notEqual(a, c);
  assert.equal(c, a + 1);
  assert.ok(Number.isSafeInteger(a) && a > 0);
  const errors = [];
  b.win.console = { error: (e) => errors.push(e) };
  // A handler that throws or rejects leaves the others and the batch alone.
  assert.equal(await b.ipc.__dispatch(batch([[c, d, a], 'tick', { n: 1 }], [[999], 'tick', 2])), true);
  assert.equal(got.length, 1);
  assert.deepEqual(got[0].slice(0, 3), ['a', 'tick', a]);
  assert.deepEqual({ ...got[0][3] }, { n: 1 });
  assert.equal(errors.length, 1);
  b.ipc.unregister(a);
  await b.ipc.__dispatch(batch([[a], 'tick', 3]));
  assert.equal(got.length, 1);
});

test('dispatch settles only once every handler has', async () => {
  const b = load(() => [200, 'null']);
  let release;
  const id = b.ipc.callback(() => new Promise((r) => { release = r; }));
  let settled = false;
  const done = b.ipc.__dispatch(batch([[id], 'pty-data', 'x'])).then(() => { settled = true; });
  await new Promise((r) => setImmediate(r));
  assert.equal(settled, false);
  release();
  await done;
  assert.equal(settled, true);
});

test('listen registers a handler with the shell and unlisten removes it on both sides', async () => {
  // The shell answers a listen with the event id it keeps: the handler's id.
  const b = load((cmd, body) => (cmd === 'plugin:event|listen' ? [200, String(JSON.parse(body).handler)] : [200, 'null']));
  const seen = [];
  const unlisten = await b.api.listen('pty-exit', (ev) => seen.push(ev.payload));
  const listenPost = b.posts[0];
  assert.equal(listenPost.cmd, 'plugin:event|listen');
  assert.equal(listenPost.args.event, 'pty-exit');
  const handler = listenPost.args.handler;
  assert.ok(Number.isSafeInteger(handler));

  await b.ipc.__dispatch(batch([[handler], 'pty-exit', { id: 4 }]));
  assert.deepEqual(seen.map((p) => p.id), [4]);

  assert.equal(typeof unlisten, 'function');
  await unlisten();
  const unlistenPost = b.posts[1];
  assert.equal(unlistenPost.cmd, 'plugin:event|unlisten');
  assert.deepEqual({ ...unlistenPost.args }, { event: 'pty-exit', eventId: handler });
  await b.ipc.__dispatch(batch([[handler], 'pty-exit', { id: 5 }]));
  assert.equal(seen.length, 1);
});

test('a refused listen rejects with the shell\'s text and keeps no handler', async () => {
  const b = load(() => [400, '"command listen missing required key handler"']);
  let called = false;
  await assert.rejects(b.api.listen('pty-data', () => { called = true; }), (err) => err === 'command listen missing required key handler');
  const handler = b.posts[0].args.handler;
  await b.ipc.__dispatch(batch([[handler], 'pty-data', 'x']));
  assert.equal(called, false);
});

test('emit posts the event with a null payload when none is given; a second load changes nothing', async () => {
  const b = load(() => [200, 'null']);
  await b.api.emit('ping');
  assert.equal(b.posts[0].cmd, 'plugin:event|emit');
  assert.deepEqual({ ...b.posts[0].args }, { event: 'ping', payload: null });
  const first = b.win.__OV_IPC__;
  b.run();
  assert.equal(b.win.__OV_IPC__, first);
  assert.throws(() => { 'use strict'; b.win.__OV_IPC__ = {}; }, TypeError);
});

test('the call key stays in the bridge, whatever the page does to its globals', async () => {
  const b = load(() => [200, 'null']);
  // Getters on Object.prototype would see any plain object the engine reads options from,
  // and replaced globals would see what the bridge hands them.
  b.make(`
    window.__spied = [];
    const spy = function () { window.__spied.push(this); return undefined; };
    for (const name of ['signal', 'mode', 'window', 'priority', Symbol.iterator])
      Object.defineProperty(Object.prototype, name, { get: spy, configurable: true });
    JSON.stringify = (v) => { window.__spied.push(v); return '{}'; };
    window.fetch = (url, init) => { window.__spied.push(init); return new Promise(() => {}); };
    ArrayBuffer.isView = () => true;
  `);
  await b.ipc.invoke('pty_write', { id: 1, data: 'x' });
  await b.ipc.invoke('upload', b.make('new Uint8Array([1])'));
  assert.equal(b.posts.length, 2);
  assert.equal(b.posts[0].init.body, '{"id":1,"data":"x"}');
  assert.equal(b.posts[0].init.headers['Content-Type'], CONTENT_TYPE);
  const spied = b.make('window.__spied');
  assert.equal(spied.length, 0, 'the page saw a call\'s options');
});

test('a body is text or bytes, by the engine\'s own test of bytes', async () => {
  const b = load(() => [200, 'null']);
  // Values that claim to be bytes are written as JSON.
  const fakes = [
    b.make('({ [Symbol.toStringTag]: "ArrayBuffer", byteLength: 2 })'),
    b.make('Object.create(ArrayBuffer.prototype)'),
    b.make('new Proxy(new Uint8Array([1]), {})'),
  ];
  for (const fake of fakes) await b.ipc.invoke('upload', fake);
  for (const post of b.posts) {
    assert.equal(typeof post.init.body, 'string');
    assert.equal(post.url, 'ovipc://localhost/upload');
  }
  // A value JSON cannot write (a function) is sent as no arguments.
  await b.ipc.invoke('quiet', () => 1);
  assert.equal(b.posts[3].init.body, '{}');
});

test('invoke never throws: a lone surrogate in a name is sent as U+FFFD, unwritable arguments reject', async () => {
  const b = load(() => [200, 'null']);
  await b.ipc.invoke('pty_\ud800spawn\udc00', {});
  assert.equal(b.posts[0].url, 'ovipc://localhost/pty_%EF%BF%BDspawn%EF%BF%BD');
  await b.ipc.invoke('pair_\ud83d\ude00', {});
  assert.equal(b.posts[1].url, 'ovipc://localhost/pair_%F0%9F%98%80');
  const cyclic = b.make('(() => { const o = {}; o.self = o; return o; })()');
  let pending;
  assert.doesNotThrow(() => { pending = b.ipc.invoke('x', cyclic); });
  await assert.rejects(pending, (e) => e.name === 'TypeError');
  assert.doesNotThrow(() => { pending = b.ipc.invoke(b.make('({ toString() { throw new TypeError("no name"); } })'), {}); });
  await assert.rejects(pending, (e) => e.name === 'TypeError');
  await assert.rejects(b.ipc.invoke('big', { n: b.make('1n') }), (e) => e.name === 'TypeError');
  assert.equal(b.posts.length, 2);
});
