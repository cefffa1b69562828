// The desktop bridge in a vm context: a fake window whose message listener the test
// feeds, and a fake framework API whose speech commands the test answers.
'use strict';

const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('fs');
const path = require('path');
const vm = require('vm');

const DOMAIN = 'maker.test';
const SCRIPT = fs.readFileSync(path.join(__dirname, '..', '..', 'scripts', 'desktop_bridge.js'), 'utf8')
  .replace('@ORVEL_MAKER_DOMAIN@', DOMAIN);
const tick = () => new Promise((r) => setImmediate(r));

// opts: origin (the page's own), api (false: none), available (tts_available's answer, or
// 'pending' to answer later by hand), speak ('reject' to reject tts_speak).
function load(opts) {
  opts = opts || {};
  const calls = [];
  const posted = [];
  const listeners = [];
  let release = null;
  const win = {
    URL,
    location: { origin: opts.origin || 'ov://localhost' },
    addEventListener: (type, fn) => { if (type === 'message') listeners.push(fn); },
    postMessage: (data, target) => posted.push({ data, target })
  };
  win.window = win;
  if (opts.api !== false) {
    win.__OV_API__ = {
      invoke: (cmd, args) => {
        calls.push({ cmd, args });
        if (cmd === 'tts_available') {
          if (opts.available === 'pending') return new Promise((r) => { release = r; });
          return Promise.resolve(opts.available !== false);
        }
        if (cmd === 'tts_speak' && opts.speak === 'reject') return Promise.reject('no tts backend');
        return Promise.resolve(null);
      }
    };
  }
  const ctx = vm.createContext(win);
  vm.runInContext(SCRIPT, ctx);
  const send = (data, origin, source) => {
    for (const fn of listeners) fn({ data, origin: origin === undefined ? 'https://app.' + DOMAIN : origin, source });
  };
  return { win, ctx, calls, posted, listeners, send, release: (v) => release(v) };
}

// Plain copies: objects made in the vm context have that context's prototypes.
const plain = (v) => JSON.parse(JSON.stringify(v));
const speaks = (b) => plain(b.calls.filter((c) => c.cmd === 'tts_speak').map((c) => c.args));

test('installs once: the flags are set and a second run adds no listener', () => {
  const b = load();
  assert.equal(b.win.__ORVEL_DESKTOP_BRIDGE_INSTALLED__, true);
  assert.equal(b.win.__ORVEL_DESKTOP__, true);
  vm.runInContext(SCRIPT, b.ctx);
  assert.equal(b.listeners.length, 1);
});

test('trusts its own origin, the maker\'s domain and its sub-domains, and localhost', async () => {
  const cases = [
    ['ov://localhost', true], // the page's own origin
    ['https://' + DOMAIN, true],
    ['https://app.' + DOMAIN, true],
    ['https://a.b.' + DOMAIN + ':8443', true],
    ['http://localhost:5173', true],
    ['https://127.0.0.1:9', true],
    ['https://evil' + DOMAIN, false],
    ['https://' + DOMAIN + '.evil.example', false],
    ['https://127.0.0.2', false],
    ['null', false],
    ['not an origin', false]
  ];
  for (const [origin, trusted] of cases) {
    const b = load();
    b.send({ type: 'orvel.tts.speak', text: 'hi' }, origin);
    await tick(); await tick();
    assert.equal(speaks(b).length, trusted ? 1 : 0, origin);
  }
  // A sandboxed page's "null" is its own origin.
  const sandboxed = load({ origin: 'null' });
  sandboxed.send({ type: 'orvel.tts.speak', text: 'hi' }, 'null');
  await tick(); await tick();
  assert.equal(speaks(sandboxed).length, 1);
});

test('a speak before any ping probes once, then speaks with the defaults', async () => {
  const b = load();
  b.send({ type: 'orvel.tts.speak', text: '  hello  ' });
  b.send({ type: 'orvel.tts.other' });
  await tick(); await tick();
  b.send({ type: 'orvel.tts.speak', text: 'again', lang: '', rate: 0.05 });
  await tick(); await tick();
  assert.deepEqual(b.calls.map((c) => c.cmd), ['tts_available', 'tts_speak', 'tts_speak']);
  assert.deepEqual(speaks(b), [{ text: 'hello', lang: 'fa-IR', rate: 1 }, { text: 'again', lang: '', rate: 0.05 }]);
});

test('while the first probe is under way speech counts as unavailable', async () => {
  const b = load({ available: 'pending' });
  const source = { postMessage: (data, target) => b.posted.push({ to: 'source', data, target }) };
  b.send({ type: 'orvel.tts.ping' }, undefined, source);
  b.send({ type: 'orvel.tts.speak', text: 'dropped' });
  b.send({ type: 'orvel.tts.ping' }, undefined, source);
  b.send({ type: 'orvel.tts.stop' });
  await tick();
  b.release(true);
  await tick(); await tick();
  assert.deepEqual(b.calls.map((c) => c.cmd), ['tts_available']);
  assert.equal(b.posted.length, 1, 'only the first ping, whose probe answered true, is answered');
  b.send({ type: 'orvel.tts.stop' });
  assert.deepEqual(b.calls.map((c) => c.cmd), ['tts_available', 'tts_stop']);
});

test('a stop before any successful probe does nothing, and starts no probe', async () => {
  const b = load();
  b.send({ type: 'orvel.tts.stop' });
  await tick();
  assert.deepEqual(b.calls, []);
  const off = load({ available: false });
  off.send({ type: 'orvel.tts.ping' });
  await tick(); await tick();
  off.send({ type: 'orvel.tts.stop' });
  off.send({ type: 'orvel.tts.speak', text: 'x' });
  await tick(); await tick();
  assert.deepEqual(off.calls.map((c) => c.cmd), ['tts_available']);
  assert.deepEqual(off.posted, []);
});

test('the text: cut to 400 UTF-16 units first, then trimmed; never half a surrogate pair', async () => {
  const emoji = '\u{1F600}';
  const cases = [
    ['a'.repeat(500), 'a'.repeat(400)],
    [' '.repeat(10) + 'b'.repeat(395), 'b'.repeat(390)], // leading blanks count before the trim
    ['c'.repeat(399) + emoji + 'd', 'c'.repeat(399)], // the cut falls inside the pair
    ['e'.repeat(398) + emoji + 'f', 'e'.repeat(398) + emoji],
    ['\u0085', '\u0085'], // not white space to the page; the shell judges it
    ['   ', null],
    [42, null],
    [undefined, null]
  ];
  for (const [text, sent] of cases) {
    const b = load();
    b.send({ type: 'orvel.tts.speak', text });
    await tick(); await tick();
    if (sent === null) {
      assert.deepEqual(b.calls, [], 'no probe for ' + JSON.stringify(text));
    } else {
      assert.deepEqual(speaks(b).map((a) => a.text), [sent]);
      assert.doesNotThrow(() => encodeURIComponent(sent), 'well-formed text');
    }
  }
});

test('a rate outside (0, 2] or not a number is sent as 1.0', async () => {
  const cases = [[0, 1], [-1, 1], [3, 1], ['fast', 1], [NaN, 1], [Infinity, 1], [null, 1], [0.05, 0.05], [2, 2]];
  for (const [rate, sent] of cases) {
    const b = load();
    b.send({ type: 'orvel.tts.speak', text: 'x', rate });
    await tick(); await tick();
    assert.equal(speaks(b)[0].rate, sent, String(rate));
  }
});

test('a ping gets its pong posted back to its frame, with its origin as the target', async () => {
  const framePosts = [];
  const frame = { postMessage: (data, target) => framePosts.push({ data, target }) };
  const b = load();
  b.send({ type: 'orvel.tts.ping' }, 'https://game.' + DOMAIN, frame);
  b.send({ type: 'orvel.tts.ping' }, 'null', frame); // not trusted here
  await tick(); await tick();
  assert.deepEqual(plain(framePosts), [{ data: { type: 'orvel.tts.pong' }, target: 'https://game.' + DOMAIN }]);
  assert.deepEqual(b.posted, []);
  // A sandboxed page trusts its own "null" origin and answers it with "*"; without a
  // source the pong goes to the window itself.
  const own = load({ origin: 'null' });
  own.send({ type: 'orvel.tts.ping' }, 'null', frame);
  await tick(); await tick();
  own.send({ type: 'orvel.tts.ping' }, 'ov://localhost');
  await tick(); await tick();
  assert.deepEqual(framePosts.slice(1).map((p) => p.target), ['*']);
  assert.deepEqual(own.posted.map((p) => p.target), ['ov://localhost']);
  // The bridge's own pong reaches its listener and is ignored.
  const before = own.calls.length;
  own.send({ type: 'orvel.tts.pong' }, 'null');
  await tick();
  assert.equal(own.calls.length, before);
});

test('a posting failure and a rejected speak are swallowed', async () => {
  const rejections = [];
  const onRejection = (r) => rejections.push(r);
  process.on('unhandledRejection', onRejection);
  try {
    const b = load({ speak: 'reject' });
    b.send({ type: 'orvel.tts.ping' }, undefined, { postMessage: () => { throw new Error('gone'); } });
    await tick(); await tick();
    b.send({ type: 'orvel.tts.speak', text: 'x' });
    await tick(); await tick();
    assert.equal(speaks(b).length, 1);
    await new Promise((r) => setTimeout(r, 20));
    assert.deepEqual(rejections, []);
  } finally {
    process.off('unhandledRejection', onRejection);
  }
});

test('without the framework\'s API the probe answers false: no pong, nothing spoken', async () => {
  const b = load({ api: false });
  b.send({ type: 'orvel.tts.ping' });
  b.send({ type: 'orvel.tts.speak', text: 'x' });
  await tick(); await tick();
  assert.deepEqual(b.posted, []);
});
