// The scope guard in a vm context: its decision as the address it sends a fresh document
// to, and the loop stop with a fake clock, a fake session storage and a recording location.
'use strict';

const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('fs');
const path = require('path');
const vm = require('vm');

const SCRIPT = fs.readFileSync(path.join(__dirname, '..', '..', 'scripts', 'scope_guard.js'), 'utf8');
const HOST = 'https://app.maker.test';
const START = HOST + '/app/terminal?standalone=1&sv=1.0.0.5';

// One document start. opts: start (__OV_PANEL_URL), href, referrer, inFrame, now (ms),
// storage (a Map shared between documents, or 'broken').
function startDocument(opts) {
  const replaced = [];
  const storage = opts.storage;
  const win = {
    URL,
    Date: { now: () => opts.now },
    __OV_PANEL_URL: opts.start === undefined ? START : opts.start,
    location: { href: opts.href, replace: (to) => replaced.push(to) },
    document: { referrer: opts.referrer || '' },
    sessionStorage: {
      getItem: (k) => {
        if (storage === 'broken') throw new Error('SecurityError');
        return storage && storage.has(k) ? storage.get(k) : null;
      },
      setItem: (k, v) => {
        if (storage === 'broken') throw new Error('SecurityError');
        storage.set(k, String(v));
      }
    }
  };
  win.window = win;
  win.top = opts.inFrame ? {} : win;
  vm.runInContext(SCRIPT, vm.createContext(win));
  return { win, replaced };
}

test('the decision', () => {
  const back = new URL(START).href;
  const launcher = HOST + '/';
  const cases = [
    // [start, here, referrer, result]
    [START, 'ov://localhost/index.html', '', ''], // the embedded front end
    [START, HOST + '/', '', back],
    [START, HOST, '', back],
    [START, HOST + '/index.html', '', back],
    [START, HOST + '/index.htm#x', '', back],
    [START, HOST + '/home', '', back],
    [START, HOST + '/home/', '', ''],
    [START, HOST + '/?auth=1&next=/x', '', ''],
    [START, HOST + '/?share=', '', ''],
    [START, HOST + '/?Share=1', '', back], // letter case counts
    [START, HOST + '/app/terminal', launcher, ''],
    [START, HOST + '/app/terminal/tab/2', launcher, ''],
    [START, HOST + '/app/terminalx', launcher, back],
    [START, HOST + '/app/chess', launcher, back],
    [START, HOST + '/app/chess', HOST + '/app/games', ''],
    [START, HOST + '/app/chess', 'https://other.test/', ''],
    [START, HOST + '/app/chess', 'not an address', ''],
    [START, 'https://other.test/', '', ''],
    [START, 'http://app.maker.test/', '', ''],
    [START, HOST + ':8443/', '', ''],
    [HOST + '/launcher', HOST + '/', '', ''], // no panel in the start address
    [HOST + '/app/browser/x', HOST + '/', '', ''],
    [HOST + '/app/chess/level/3', HOST + '/', '', HOST + '/app/chess/level/3'],
    ['not an address', HOST + '/', '', '']
  ];
  // A document with no bounce before it: the guard replaces it by the result, if any.
  for (const [start, here, referrer, result] of cases) {
    const { replaced } = startDocument({ start, href: here, referrer, storage: new Map(), now: 0 });
    assert.deepEqual(replaced, result ? [result] : [], here + ' from ' + referrer + ' on ' + start);
  }
});

test('a frame is never redirected, but gets the flag; a second run does nothing', () => {
  const framed = startDocument({ href: HOST + '/', inFrame: true, storage: new Map(), now: 0 });
  assert.deepEqual(framed.replaced, []);
  assert.equal(framed.win.__OV_SCOPE_GUARD__, true);
  const top = startDocument({ href: HOST + '/', storage: new Map(), now: 0 });
  assert.equal(top.replaced.length, 1);
  vm.runInContext(SCRIPT, vm.createContext(top.win));
  assert.equal(top.replaced.length, 1);
  for (const start of [undefined, '', 42]) {
    const none = startDocument({ start: start === undefined ? null : start, href: HOST + '/', storage: new Map(), now: 0 });
    assert.deepEqual(none.replaced, []);
  }
});

test('three bounces within 15 s of each other; the fourth is refused; after 15 s a new series', () => {
  const storage = new Map();
  const at = (now) => startDocument({ href: HOST + '/', storage, now }).replaced.length;
  assert.equal(at(1000), 1);
  assert.equal(at(15999), 1);
  assert.equal(at(30998), 1);
  assert.equal(at(45997), 0, 'the fourth bounce of a series');
  assert.equal(JSON.parse(storage.get('orvel.scope.bounce')).n, 3, 'a refused bounce leaves the record');
  assert.equal(at(30998 + 15000), 1, 'the last bounce is 15 s old: a new series');
  assert.deepEqual(JSON.parse(storage.get('orvel.scope.bounce')), { n: 1, t: 45998 });
});

test('a record from the future (a clock moved back) is not honoured', () => {
  const storage = new Map([['orvel.scope.bounce', JSON.stringify({ n: 3, t: 1e12 })]]);
  const r = startDocument({ href: HOST + '/', storage, now: 5000 });
  assert.equal(r.replaced.length, 1);
  assert.deepEqual(JSON.parse(storage.get('orvel.scope.bounce')), { n: 1, t: 5000 });
});

test('without session storage, or with a record that is not JSON, the address carries the count', () => {
  for (const storage of ['broken', new Map([['orvel.scope.bounce', '{not json']])]) {
    const first = startDocument({ href: HOST + '/', storage, now: 0 });
    assert.deepEqual(first.replaced, [new URL(START).href.replace('sv=1.0.0.5', 'sv=1.0.0.5&ovb=1')]);
    const second = startDocument({ href: HOST + '/?x=1&ovb=1', storage, now: 0 });
    assert.equal(new URL(second.replaced[0]).searchParams.get('ovb'), '2');
    const third = startDocument({ href: HOST + '/?ovb=2', storage, now: 0 });
    assert.deepEqual(third.replaced, []);
    const huge = startDocument({ href: HOST + '/?ovb=99999999999', storage, now: 0 });
    assert.deepEqual(huge.replaced, []);
  }
});
