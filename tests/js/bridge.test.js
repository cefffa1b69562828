// The page bridge (framework/src/bridge.js) in a vm context with a fake fetch that the
// test answers as the shell's IPC scheme would.
'use strict';

const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('fs');
const path = require('path');
const vm = require('vm');

const SCRIPT = fs.readFileSync(path.join(__dirname, '..', '..', 'framework', 'src', 'bridge.js'), 'utf8');

// `reply(cmd, body)` gives [status, text] for each call; the calls are recorded.
function load(reply) {
  const posts = [];
  const win = {
    fetch: (url, init) => {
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
  assert.equal(post.init.headers['Content-Type'], 'text/plain;charset=UTF-8');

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
