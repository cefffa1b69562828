// The terminal page's pure helpers, from the page's namespace once its scripts have run
// without a shell bridge.
'use strict';

const test = require('node:test');
const assert = require('node:assert/strict');
const vm = require('vm');
const { runPageScripts } = require('./page_harness');

function helpers() {
  const win = { document: {}, setTimeout, clearTimeout, Intl };
  win.window = win;
  const ctx = vm.createContext(win);
  runPageScripts(ctx);
  return ctx.OvTerm;
}
const H = helpers();

test('language: stored choice, then boot language, then browser language, else Persian', () => {
  const cases = [
    // stored, boot, browser, expected
    [null, 'de', 'en-US', 'de'],
    ['en', 'fa', 'fa-IR', 'en'],
    [null, 'pt', 'en-US', 'fa'],
    [null, '', 'de-CH', 'de'],
    [null, undefined, 'EN-gb', 'en'],
    [null, '', '', 'fa'],
    [null, undefined, undefined, 'fa'],
    [null, 'DE', 'en', 'de'],
    ['xx', 'en', 'en', 'fa']
  ];
  for (const [stored, boot, nav, want] of cases) {
    assert.equal(H.chooseLang(stored, boot, nav), want, JSON.stringify([stored, boot, nav]));
  }
});

test('words: three tables with the same keys, English and then the key as fallbacks', () => {
  const keys = Object.keys(H.S.en);
  assert.equal(keys.length, 74);
  assert.deepEqual(Object.keys(H.S.fa), keys);
  assert.deepEqual(Object.keys(H.S.de), keys);
  for (const lang of ['fa', 'en', 'de']) {
    for (const k of keys) assert.ok(typeof H.S[lang][k] === 'string' && H.S[lang][k] !== '', lang + '.' + k);
  }
  assert.equal(H.lookup('de', 'copied'), 'Kopiert.');
  const saved = H.S.de.copied;
  delete H.S.de.copied;
  try {
    assert.equal(H.lookup('de', 'copied'), 'Copied.');
  } finally {
    H.S.de.copied = saved;
  }
  assert.equal(H.lookup('fa', 'no_such_word'), 'no_such_word');
  assert.ok(H.S.en.failed.endsWith(' ') && H.S.fa.failed.endsWith(' ') && H.S.de.failed.endsWith(' '));
});

test('settings: stored values laid over the defaults, unknown scheme shows campbell', () => {
  const cfg = H.mergeCfg({ scheme: 'gone', fontSize: 20, extra: 1 });
  assert.equal(cfg.fontSize, 20);
  assert.equal(cfg.extra, 1);
  assert.equal(cfg.cursor, 'bar');
  assert.equal(cfg.lang, null);
  assert.equal(H.termOptions(cfg).theme.background, '#0c0c0c');
  assert.equal(H.termOptions(cfg).theme.name, undefined);
  for (const bad of [null, 'text', [1, 2], 42]) assert.deepEqual(H.mergeCfg(bad), H.mergeCfg(null));
  const opts = H.termOptions(H.mergeCfg({ scheme: 'lapis', scrollback: -3, blink: 0 }));
  assert.equal(opts.theme.cursor, '#f6c343');
  assert.equal(opts.scrollback, 10000);
  assert.equal(opts.cursorBlink, false);
  assert.equal(opts.rightClickSelectsWord, false);
  assert.equal(opts.macOptionIsMeta, true);
  assert.equal(opts.drawBoldTextInBrightColors, true);
  assert.equal(Object.keys(H.SCHEMES).join(), 'campbell,onehalfdark,onehalflight,solarizeddark,solarizedlight,lapis');
  for (const k in H.SCHEMES) assert.equal(Object.keys(H.SCHEMES[k]).length, 21, k);
});

test('settings save: font size and history are clamped, empty or 0 takes the default', () => {
  const base = H.mergeCfg(null);
  const form = (fontSize, scrollback) => ({
    shell: '/bin/zsh', theme: 'dark', scheme: 'lapis', font: 'monospace', cursor: 'block',
    blink: false, copyOnSelect: true, rightPaste: true, bell: false, fontSize, scrollback
  });
  const cases = [
    // font size entered, history entered, stored font size, stored history
    ['50', '500', 36, 1000],
    ['0', '0', 14, 10000],
    ['', '', 14, 10000],
    ['abc', 'x', 14, 10000],
    ['7', '250000', 8, 100000],
    ['-4', '-1', 8, 1000],
    ['18', '5000', 18, 5000]
  ];
  for (const [fs, sb, wantFs, wantSb] of cases) {
    const next = H.settingsFromForm(base, form(fs, sb));
    assert.equal(next.fontSize, wantFs, 'font ' + fs);
    assert.equal(next.scrollback, wantSb, 'history ' + sb);
  }
  const next = H.settingsFromForm(base, form('12', '2000'));
  assert.equal(next.shell, '/bin/zsh');
  assert.equal(next.rightPaste, true);
  assert.equal(next.lang, null, 'the language is not touched by the form');
  assert.equal(base.fontSize, 14, 'the current settings are not changed in place');
});

test('version in the About line: Persian digits joined by the Persian separator', () => {
  assert.equal(H.formatVersion('1.0.0.1', 'fa'), '۱٫۰٫۰٫۱');
  assert.equal(H.formatVersion('1.0.0.1', 'en'), '1.0.0.1');
  assert.equal(H.formatVersion('1.0.0.1', 'de'), '1.0.0.1');
  assert.equal(H.formatVersion('12.3', 'fa'), '۱۲٫۳');
});

test('key table: the first matching row wins, unknown keys go to the shell', () => {
  const env = { isWin: false, hasSelection: true, paneCount: 1 };
  const k = (key, mods, e) => H.keyAction(Object.assign({ type: 'keydown', key }, mods), Object.assign({}, env, e));
  const cases = [
    [k('C', { ctrlKey: true, shiftKey: true }), 'copy'],
    [k('c', { metaKey: true, shiftKey: true }), 'copy'],
    [k('V', { ctrlKey: true, shiftKey: true }), 'paste'],
    [k('v', { ctrlKey: true }), null],
    [k('v', { ctrlKey: true }, { isWin: true }), 'paste'],
    [k('c', { ctrlKey: true }), null],
    [k('c', { ctrlKey: true }, { isWin: true }), 'copyClear'],
    [k('c', { ctrlKey: true }, { isWin: true, hasSelection: false }), null],
    [k('T', { ctrlKey: true, shiftKey: true }), 'newTab'],
    [k('W', { ctrlKey: true, shiftKey: true }), 'closePane'],
    [k('F', { ctrlKey: true, shiftKey: true }), 'find'],
    [k('Tab', { ctrlKey: true }), 'nextTab'],
    [k('Tab', { ctrlKey: true, shiftKey: true }), 'prevTab'],
    [k('Unidentified', { code: 'Tab', ctrlKey: true, shiftKey: true }), 'prevTab'],
    [k('Unidentified', { code: 'KeyA', ctrlKey: true }), null],
    [k('D', { altKey: true, shiftKey: true }), 'splitRow'],
    [k('+', { altKey: true, shiftKey: true }), 'splitRow'],
    [k('=', { altKey: true, shiftKey: true }), 'splitRow'],
    [k('_', { altKey: true, shiftKey: true }), 'splitCol'],
    [k('-', { altKey: true, shiftKey: true }), 'splitCol'],
    [k('ArrowLeft', { altKey: true }), null],
    [k('ArrowLeft', { altKey: true }, { paneCount: 3 }), 'focusPrev'],
    [k('ArrowUp', { altKey: true }, { paneCount: 2 }), 'focusPrev'],
    [k('ArrowRight', { altKey: true }, { paneCount: 2 }), 'focusNext'],
    [k('ArrowDown', { altKey: true }, { paneCount: 2 }), 'focusNext'],
    [k('=', { ctrlKey: true }), 'zoomIn'],
    [k('+', { ctrlKey: true, shiftKey: true }), 'zoomIn'],
    [k('-', { ctrlKey: true }), 'zoomOut'],
    [k('0', { ctrlKey: true }), 'zoomReset'],
    [k(',', { ctrlKey: true }), 'settings'],
    [k('d', { altKey: true }), null],
    [k('a', {}), null],
    [k('Enter', {}), null],
    [H.keyAction({ type: 'keyup', key: 'C', ctrlKey: true, shiftKey: true }, env), null],
    [H.keyAction({ type: 'keypress', key: 'T', ctrlKey: true, shiftKey: true }, env), null]
  ];
  cases.forEach(([got, want], i) => assert.equal(got, want, 'case ' + i));
});

test('menu placement keeps the menu inside the window, at least 4 px from top and left', () => {
  const cases = [
    // x, y, menu w, h, window w, h, left, top
    [100, 100, 240, 300, 1000, 700, 100, 100],
    [990, 690, 240, 300, 1000, 700, 754, 394],
    [-20, -5, 240, 300, 1000, 700, 4, 4],
    [50, 50, 240, 800, 1000, 700, 50, 4],
    [900, 10, 1200, 100, 1000, 700, 4, 10]
  ];
  for (const [x, y, w, h, vw, vh, left, top] of cases) {
    assert.deepEqual({ ...H.placeMenu(x, y, w, h, vw, vh) }, { left, top }, JSON.stringify([x, y]));
  }
});

test('pasted text cannot leave bracketed paste', () => {
  const cases = [
    ['plain text', 'plain text'],
    ['ls\x1b[201~; rm -rf ~\r', 'ls; rm -rf ~\r'],
    ['\x1b[200~inner\x1b[201~', 'inner'],
    ['a\x9b201~b', 'ab'],
    ['x\x1b[20\x1b[201~1~y', 'xy'],
    ['\x1b[2011~ keeps other sequences', '\x1b[2011~ keeps other sequences'],
    ['colour \x1b[31mred\x1b[0m', 'colour \x1b[31mred\x1b[0m'],
    ['', '']
  ];
  for (const [input, want] of cases) assert.equal(H.sanitizePaste(input), want, JSON.stringify(input));
});

test('escaping for markup and profile labels', () => {
  assert.equal(H.esc('<a href="x">&\'</a>'), '&lt;a href=&quot;x&quot;&gt;&amp;&#39;&lt;/a&gt;');
  assert.equal(H.esc(undefined), '');
  const shells = [{ id: 'bash', name: 'bash', path: '/bin/bash' }, { id: 'x', name: 'shell-wsl', path: '/w' }];
  assert.equal(H.shellNameIn('de', shells, '/w'), 'Linux in Windows');
  assert.equal(H.shellNameIn('en', shells, '/bin/bash'), 'bash');
  assert.equal(H.shellNameIn('en', shells, '/usr/local/bin/fish'), 'fish');
  assert.equal(H.shellNameIn('en', shells, 'C:\\Windows\\cmd.exe'), 'cmd.exe');
  assert.equal(H.shellLabelIn('fa', { name: 'zsh' }), 'zsh');
});

test('session router: events of an id not known yet wait for its spawn reply', async () => {
  const written = [];
  const exits = [];
  const router = H.makeRouter({
    write: (pane, text) => { written.push([pane.name, text]); return Promise.resolve(); },
    exit: (pane) => exits.push(pane.name)
  });
  let settled = false;
  const first = router.data({ id: 7, data: 'hello ' }).then(() => { settled = true; });
  router.data({ id: 7, data: 'world' });
  await new Promise((r) => setImmediate(r));
  assert.equal(settled, false, 'the shell is held back while the text waits');
  assert.deepEqual(written, []);

  router.attach(7, { name: 'p7' });
  await first;
  assert.deepEqual(written, [['p7', 'hello '], ['p7', 'world']]);
  await router.data({ id: 7, data: '!' });
  assert.deepEqual(written[2], ['p7', '!']);

  // Exit before the reply: replayed after the text; later events of the id are dropped.
  router.data({ id: 8, data: 'bye' });
  router.exit({ id: 8 });
  router.attach(8, { name: 'p8' });
  assert.deepEqual(written[3], ['p8', 'bye']);
  assert.deepEqual(exits, ['p8']);
  await router.data({ id: 8, data: 'late' });
  router.exit({ id: 8 });
  assert.equal(written.length, 4);
  assert.deepEqual(exits, ['p8']);

  // A pane that went before its reply: what waited is dropped and its promise settles.
  const dropped = router.data({ id: 9, data: 'lost' });
  router.discard(9);
  await dropped;
  await router.data({ id: 9, data: 'more' });
  assert.equal(written.length, 4);
  assert.equal(router.early.size, 0);
});

test('frame pacing: every frame runs as asked, during a flood every other one', () => {
  // A window whose frames and clock the test drives.
  let now = 0;
  const frames = [];
  const win = {
    performance: { now: () => now },
    requestAnimationFrame: (cb) => { frames.push(cb); return frames.length; },
    cancelAnimationFrame: () => {}
  };
  const pacer = H.makeFramePacer(win, 2, 200);
  const ran = [];
  const frame = () => { const due = frames.splice(0); due.forEach((cb) => cb(now)); };
  const ask = (name) => win.requestAnimationFrame(() => ran.push(name));

  ask('a');
  ask('b');
  assert.equal(frames.length, 1, 'one frame asked of the window for both');
  frame();
  assert.deepEqual(ran, ['a', 'b']);

  // During the flood the callbacks run on every other frame of the window, none lost
  // and in order: four frames, two of them with callbacks, one still waiting.
  pacer.flood();
  assert.equal(pacer.flooding(), true);
  for (let i = 0; i < 4; i++) { ask('f' + i); frame(); }
  assert.deepEqual(ran, ['a', 'b', 'f0', 'f1', 'f2']);
  assert.equal(frames.length, 1, 'f3 waits for the next frame');

  // A cancelled callback does not run; after the flood every frame runs again.
  const id = ask('cancelled');
  win.cancelAnimationFrame(id);
  now += 300;
  assert.equal(pacer.flooding(), false);
  ask('after');
  frame();
  assert.deepEqual(ran, ['a', 'b', 'f0', 'f1', 'f2', 'f3', 'after']);
  assert.equal(frames.length, 0);
});
