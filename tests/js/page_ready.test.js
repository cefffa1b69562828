// The page-ready script in a vm context with a fake IPC object and the fake DOM, on
// node's mock clock: the timers, the frames (immediates) and Date.now move only when a test
// ticks them.
'use strict';

const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('fs');
const path = require('path');
const vm = require('vm');
const { documentFrom } = require('./fake_dom');

const SCRIPT = fs.readFileSync(path.join(__dirname, '..', '..', 'scripts', 'page_ready.js'), 'utf8');
// The real immediate, for letting promise callbacks and rejection tracking run.
const realImmediate = setImmediate;
const settle = () => new Promise((r) => realImmediate(r));

// Puts this test on the mock clock; the mocks end with the test. The clock moves a
// millisecond at a time: a timer set by a timer's callback is then due in the same
// advance, and Date.now in a callback reads the time the callback was due.
function clock(t) {
  t.mock.timers.enable({ apis: ['setTimeout', 'setImmediate', 'Date'] });
  return {
    tick(ms) {
      for (let i = 0; i < ms; i++) t.mock.timers.tick(1);
    }
  };
}

// opts: head (markup), ipc (false for none), frames ('fire' | 'never'), readyState,
// inFrame, reply (what invoke returns or throws).
function run(opts) {
  opts = opts || {};
  const doc = documentFrom('<html><head>' + (opts.head || '') + '</head><body></body></html>');
  doc.readyState = opts.readyState || 'complete';
  if (opts.visibility) doc.visibilityState = opts.visibility;
  const calls = [];
  const loadHandlers = [];
  const win = {
    document: doc,
    setTimeout, clearTimeout,
    addEventListener: (type, fn) => { if (type === 'load') loadHandlers.push(fn); },
    requestAnimationFrame: opts.frames === 'never' ? () => 1 : (cb) => { setImmediate(() => cb(0)); return 1; }
  };
  win.window = win;
  win.top = opts.inFrame ? {} : win;
  if (opts.ipc !== false) {
    win.__OV_IPC__ = {
      invoke: (cmd, args) => {
        calls.push({ cmd, args, at: Date.now() });
        if (opts.reply === 'throw') throw new Error('bridge broke');
        if (opts.reply === 'reject') return Promise.reject('ready: not the application\'s own page');
        return Promise.resolve(null);
      }
    };
  }
  const started = Date.now();
  vm.runInContext(SCRIPT, vm.createContext(win));
  const load = () => { doc.readyState = 'complete'; loadHandlers.splice(0).forEach((f) => f()); };
  return { calls, started, load };
}

test('reports once, about 120 ms after the first frame', (t) => {
  const timers = clock(t);
  const r = run();
  timers.tick(60);
  assert.equal(r.calls.length, 0);
  timers.tick(300);
  assert.equal(r.calls.length, 1);
  assert.equal(r.calls[0].cmd, 'orvel_app_ready');
  assert.ok(r.calls[0].at - r.started >= 115);
  timers.tick(200);
  assert.equal(r.calls.length, 1, 'the fallback timer does not report a second time');
});

test('a hidden window that paints no frames still reports within a second of load', (t) => {
  const timers = clock(t);
  const r = run({ frames: 'never' });
  timers.tick(1000);
  assert.equal(r.calls.length, 1);
  assert.ok(r.calls[0].at - r.started < 1000);
});

test('a document known to be hidden does not wait for a frame at all', (t) => {
  const timers = clock(t);
  const r = run({ frames: 'never', visibility: 'hidden' });
  timers.tick(250);
  assert.equal(r.calls.length, 1);
  const waited = r.calls[0].at - r.started;
  assert.ok(waited >= 115 && waited < 250, 'only the settle delay: ' + waited + ' ms');
});

test('a page still loading reports after its load event', (t) => {
  const timers = clock(t);
  const r = run({ readyState: 'loading' });
  timers.tick(400);
  assert.equal(r.calls.length, 0);
  r.load();
  timers.tick(400);
  assert.equal(r.calls.length, 1);
});

test('the opt-out marker must match exactly', (t) => {
  const timers = clock(t);
  const cases = [
    ['<meta name="orvel-splash" content="manual">', 0],
    ['<meta content="manual" name="orvel-splash">', 0],
    ['<meta name="orvel-splash" content="Manual">', 1],
    ['<meta name="orvel-splash" content="auto">', 1],
    ['<meta name="other" content="manual">', 1],
    ['<meta name="ORVEL-SPLASH" content="manual">', 1]
  ];
  const runs = cases.map(([head]) => run({ head }));
  timers.tick(450);
  runs.forEach((r, i) => assert.equal(r.calls.length, cases[i][1], cases[i][0]));
});

test('no report from a frame, without an IPC object, or without its invoke function', (t) => {
  const timers = clock(t);
  const runs = [run({ inFrame: true }), run({ ipc: false })];
  const noInvoke = (() => {
    const doc = documentFrom('<html><head></head><body></body></html>');
    const win = { document: doc, setTimeout, requestAnimationFrame: (cb) => setImmediate(cb), __OV_IPC__: {} };
    win.window = win;
    win.top = win;
    vm.runInContext(SCRIPT, vm.createContext(win));
  });
  assert.doesNotThrow(noInvoke);
  timers.tick(450);
  runs.forEach((r) => assert.equal(r.calls.length, 0));
});

test('a refused or throwing call is swallowed', async (t) => {
  const timers = clock(t);
  const seen = [];
  const onUnhandled = (e) => seen.push(e);
  process.on('unhandledRejection', onUnhandled);
  try {
    const runs = [run({ reply: 'reject' }), run({ reply: 'throw' })];
    timers.tick(450);
    runs.forEach((r) => assert.equal(r.calls.length, 1));
    await settle();
    await settle();
    assert.deepEqual(seen, []);
  } finally {
    process.off('unhandledRejection', onUnhandled);
  }
});
