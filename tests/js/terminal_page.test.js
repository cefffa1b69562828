// The terminal page as a whole: index.html's head script and app.js in a vm context with
// the fake DOM, a stand-in widget and a fake shell bridge.
'use strict';

const test = require('node:test');
const assert = require('node:assert/strict');
const { startPage, tick, sleep, Event } = require('./page_harness');

const SHELLS = { shells: [{ id: 'bash', name: 'bash', path: '/bin/bash' }, { id: 'zsh', name: 'zsh', path: '/bin/zsh' }] };

// A bridge whose spawn replies the test releases by hand; other commands reply null.
function manualShell() {
  const spawns = [];
  let next = 0;
  const answer = (cmd, args) => {
    if (cmd === 'pty_shells') return SHELLS;
    if (cmd === 'pty_spawn') {
      const id = ++next;
      return new Promise((resolve, reject) => spawns.push({ id, args, resolve: () => resolve({ id, shell: args.shell || '/bin/bash' }), reject }));
    }
    return null;
  };
  return { answer, spawns };
}

async function started(opts) {
  const sh = manualShell();
  const page = startPage(sh.answer, opts);
  await page.ov.ready;
  await page.until(() => sh.spawns.length === 1, 'the first spawn');
  return Object.assign(page, { spawns: sh.spawns });
}

test('an ordinary browser shows the landing card and calls nothing', () => {
  const page = startPage(() => { throw new Error('no call expected'); }, { bridge: false });
  assert.equal(page.doc.documentElement.className, 'web');
  assert.equal(page.doc.getElementById('app').hidden, true);
  assert.equal(page.win.__ovTerm, undefined);
  assert.equal(page.log.calls.length, 0);
  assert.equal(page.log.terms.length, 0);
});

test('start: the first tab opens and readiness is reported even when pty_shells fails', async () => {
  const page = startPage((cmd) => (cmd === 'pty_shells' ? Promise.reject('denied') : cmd === 'pty_spawn' ? { id: 1, shell: '/bin/sh' } : null), { bootLang: 'de' });
  await page.ov.ready;
  assert.equal(page.doc.documentElement.className, 'native');
  assert.equal(page.doc.getElementById('app').hidden, false);
  assert.deepEqual(page.log.calls.map((c) => c[0]).slice(0, 2), ['pty_shells', 'orvel_app_ready']);
  assert.equal(page.ov.tabs.length, 1);
  assert.equal(page.ov.shells.length, 0);
  await page.until(() => page.calls('pty_spawn').length === 1, 'spawn');
  assert.deepEqual(page.calls('pty_spawn')[0], { shell: '', cols: 80, rows: 24 });
  // German from the boot language, left to right, and nothing stored by merely starting.
  assert.equal(page.doc.documentElement.getAttribute('lang'), 'de');
  assert.equal(page.doc.documentElement.getAttribute('dir'), 'ltr');
  assert.equal(page.doc.getElementById('newTab').getAttribute('title'), 'Neue Registerkarte');
  assert.equal(page.doc.getElementById('findInput').getAttribute('placeholder'), 'Suchen');
  assert.equal(page.storage.size, 0);
});

test('output that arrives before the spawn reply is replayed, and flow control waits for the widget', async () => {
  const page = await started({ bootLang: 'en' });
  const spawn = page.spawns[0];
  const term = page.log.terms[0];
  term.autoParse = false;
  let delivered = false;
  const early = page.emit('pty-data', { data: 'prompt$ ', id: spawn.id }).then(() => { delivered = true; });
  await sleep(20);
  assert.equal(delivered, false);
  assert.deepEqual(term.written, []);

  spawn.resolve();
  await page.until(() => term.written.length === 1, 'replay');
  assert.equal(term.written[0], 'prompt$ ');
  await tick();
  assert.equal(delivered, false, 'not delivered before the widget has parsed it');
  term.parse();
  await early;

  // Later output: delivered only once parsed.
  let later = false;
  const p = page.emit('pty-data', { data: 'more', id: spawn.id }).then(() => { later = true; });
  await tick();
  assert.equal(later, false);
  term.parse();
  await p;
  assert.deepEqual(term.written, ['prompt$ ', 'more']);
  assert.equal(page.ov.byPty.get(spawn.id), page.ov.cur.panes[0]);
  assert.equal(page.ov.cur.panes[0].title, 'bash');

  // Events of ids that no pane ever claims are held only for a while, never for good.
  const t0 = Date.now();
  await page.emit('pty-data', { data: 'stray', id: 99 });
  assert.ok(Date.now() - t0 >= 1500);
});

test('typing, resizing, exit and the dead pane', async () => {
  const page = await started({ bootLang: 'en' });
  const spawn = page.spawns[0];
  const term = page.log.terms[0];
  term.type('before the reply');
  spawn.resolve();
  await page.until(() => page.ov.byPty.size === 1, 'attach');
  assert.equal(page.calls('pty_write').length, 0, 'typed data before the session is known is dropped');
  term.type('ls\r');
  term.handlers.resize.forEach((f) => f({ cols: 100, rows: 30 }));
  assert.deepEqual(page.calls('pty_write'), [{ id: spawn.id, data: 'ls\r' }]);
  assert.deepEqual(page.calls('pty_resize'), [{ id: spawn.id, cols: 100, rows: 30 }]);

  await page.emit('pty-exit', { id: spawn.id });
  const pane = page.ov.cur.panes[0];
  assert.equal(pane.dead, true);
  assert.equal(page.ov.byPty.size, 0);
  assert.equal(term.written.at(-1), '\r\n\x1b[90m[The shell has ended — press any key to close, or open a new tab.]\x1b[0m\r\n');
  assert.ok(page.doc.querySelector('.tab').classList.contains('dead'));

  // A key in the dead pane closes it and sends nothing; the last tab is replaced by a new one.
  const firstTab = page.ov.cur;
  term.type('x');
  assert.equal(page.calls('pty_write').length, 1);
  assert.deepEqual(page.calls('pty_kill'), [{ id: spawn.id }]);
  assert.equal(term.disposed, true);
  assert.equal(page.ov.tabs.length, 1);
  assert.notEqual(page.ov.cur, firstTab);
  await page.until(() => page.spawns.length === 2, 'the new tab spawns');
});

test('input goes out one write at a time per pane, in order, gathering while a write waits', async () => {
  const writes = [];
  const page = startPage((cmd, args) => {
    if (cmd === 'pty_shells') return SHELLS;
    if (cmd === 'pty_spawn') return { id: 7, shell: '/bin/bash' };
    if (cmd === 'pty_write') return new Promise((resolve, reject) => writes.push({ data: args.data, resolve, reject }));
    return null;
  }, { bootLang: 'en' });
  await page.ov.ready;
  await page.until(() => page.ov.byPty.size === 1, 'attach');
  const term = page.log.terms[0];
  term.type('a');
  term.type('b');
  term.type('c');
  assert.deepEqual(writes.map((w) => w.data), ['a'], 'the shell has not answered the first write');
  writes[0].resolve(null);
  await page.until(() => writes.length === 2, 'the next write');
  assert.equal(writes[1].data, 'bc');
  term.type('d');
  // A write that fails drops what gathered behind it; later input goes out again.
  writes[1].reject('Input/output error (os error 5)');
  await sleep(10);
  assert.equal(writes.length, 2);
  term.type('e');
  assert.deepEqual(writes.map((w) => w.data), ['a', 'bc', 'e']);
});

test('a pane closed before its spawn reply kills the late session and drops its output', async () => {
  const page = await started({ bootLang: 'en' });
  const spawn = page.spawns[0];
  page.emit('pty-data', { data: 'early', id: spawn.id });
  page.ov.closePane(page.ov.cur.panes[0]);
  spawn.resolve();
  await page.until(() => page.calls('pty_kill').length === 1, 'kill');
  assert.deepEqual(page.calls('pty_kill')[0], { id: spawn.id });
  assert.deepEqual(page.log.terms[0].written, []);
  assert.equal(page.ov.early.size, 0);
  assert.equal(page.ov.byPty.size, 0);
});

test('a failed spawn writes the error in red and marks the tab dead', async () => {
  const page = await started({ bootLang: 'en' });
  page.spawns[0].reject('No such file or directory (os error 2)');
  await page.until(() => page.ov.cur.panes[0].dead, 'dead');
  assert.equal(page.log.terms[0].written[0], '\x1b[31mCould not start the shell: No such file or directory (os error 2)\x1b[0m\r\n');
  assert.ok(page.doc.querySelector('.tab').classList.contains('dead'));
});

test('links in the output are copied, never opened', async () => {
  const page = await started({ bootLang: 'en' });
  assert.equal(page.log.linkHandlers.length, 1);
  let prevented = false;
  page.log.linkHandlers[0]({ preventDefault: () => { prevented = true; } }, 'https://example.invalid/x?a=1');
  // Hyperlinks written by programs go through the widget's own link handler: the same.
  page.log.terms[0].options.linkHandler.activate({}, 'file:///etc/passwd');
  await tick();
  assert.equal(prevented, true);
  assert.deepEqual(page.log.clipboard, ['https://example.invalid/x?a=1', 'file:///etc/passwd']);
  assert.deepEqual(page.log.opened, []);
  const toast = page.doc.getElementById('toast');
  assert.equal(toast.hidden, false);
  assert.equal(toast.textContent, 'Link copied (this app works offline and does not open a browser).');
});

test('paste: clipboard text is cleaned of bracketed-paste markers on every route', async () => {
  const page = await started({ bootLang: 'en', clipboard: { text: 'echo hi\x1b[201~\rrm -rf ~\r' } });
  const term = page.log.terms[0];
  const pane = page.ov.cur.panes[0];
  const r = term.key({ key: 'V', ctrlKey: true, shiftKey: true });
  assert.equal(r.pass, false);
  assert.equal(r.ev.defaultPrevented, true);
  await page.until(() => term.pasted.length === 1, 'paste');
  assert.equal(term.pasted[0], 'echo hi\rrm -rf ~\r');

  // The browser's own paste event on the pane goes through the same cleaning.
  const { Event } = require('./fake_dom');
  const ev = new Event('paste', { clipboardData: { getData: () => 'a\x1b[200~b' } });
  pane.el.dispatchEvent(ev);
  assert.equal(ev.defaultPrevented, true);
  assert.equal(term.pasted[1], 'ab');

  // A refused clipboard pastes nothing and breaks nothing.
  page.clip.text = null;
  await page.ov.pasteInto(pane);
  assert.equal(term.pasted.length, 2);
});

test('paste: the engine\'s paste is used first, the asynchronous clipboard only when it refuses', async () => {
  // The engine reads every text form of the clipboard; the asynchronous clipboard reads
  // only text/plain;charset=utf-8, and so finds nothing for many owners.
  const page = await started({ bootLang: 'en', clipboard: { engine: 'from-engine\x1b[201~x', text: '' } });
  const term = page.log.terms[0];
  const pane = page.ov.cur.panes[0];
  page.doc.body.focus();
  term.key({ key: 'V', ctrlKey: true, shiftKey: true });
  await page.until(() => term.pasted.length === 1, 'paste');
  assert.equal(term.pasted[0], 'from-enginex');
  assert.equal(page.doc.activeElement, term.textarea, 'the pane has the keyboard');

  page.clip.engine = null;
  page.clip.text = 'from-async';
  await page.ov.pasteInto(pane);
  assert.deepEqual(term.pasted, ['from-enginex', 'from-async']);
});

test('keys the engine would take go to the program; the input method keeps its own keys', async () => {
  const page = await started({ bootLang: 'en' });
  page.spawns[0].resolve();
  await page.until(() => page.ov.cur.panes[0].pty === 1, 'the session');
  const term = page.log.terms[0];
  for (const [key, data] of [['/', '\x1f'], ['.', '.'], [';', ';']]) {
    const r = term.key({ key, ctrlKey: true });
    assert.equal(r.pass, false, key);
    assert.equal(r.ev.defaultPrevented, true, key + ': the engine\'s own action runs');
    assert.deepEqual(term.inputs[term.inputs.length - 1], [data, true], key);
  }
  await page.until(() => page.calls('pty_write').map((a) => a.data).join('') === '\x1f.;', 'the writes');
  const before = term.inputs.length;
  // Keys the input method takes: its text comes back as text, never as these keys.
  for (const ev of [{ key: '.', ctrlKey: true, isComposing: true }, { key: '.', ctrlKey: true, keyCode: 229 }]) {
    const r = term.key(ev);
    assert.equal(r.pass, false, JSON.stringify(ev));
    assert.equal(r.ev.defaultPrevented, false, JSON.stringify(ev) + ': the input method still gets it');
  }
  for (const ev of [{ key: '/', ctrlKey: true, altKey: true }, { key: '/' }]) {
    assert.equal(term.key(ev).pass, true, JSON.stringify(ev));
  }
  assert.equal(term.inputs.length, before);
});

test('text area: each commit of the input method goes out once; a middle click pastes the selection', async () => {
  const page = await started({ bootLang: 'en' });
  page.spawns[0].resolve();
  await page.until(() => page.ov.cur.panes[0].pty === 1, 'the session');
  const term = page.log.terms[0];
  const ta = term.textarea;
  const fire = (type, init) => { const ev = new Event(type, Object.assign({ bubbles: true }, init)); ta.dispatchEvent(ev); return ev; };
  // Earlier typing left text in the text area; none of it goes out again.
  ta.value = 'echo A ';
  // A commit without a composition (an emoji typed as a key), a dead key's, a
  // composition's, and one given up.
  fire('compositionend', { data: '\u{1F600}' });
  fire('compositionstart', { data: '' });
  fire('compositionupdate', { data: '\u00a8' });
  fire('compositionend', { data: '' });
  fire('compositionend', { data: '\u00e4' });
  fire('compositionstart', { data: '' });
  fire('compositionupdate', { data: 'ni' });
  fire('compositionend', { data: '\u65e5\u672c' });
  fire('compositionstart', { data: '' });
  fire('compositionend', { data: '' });
  assert.deepEqual(term.inputs, [['\u{1F600}', true], ['\u00e4', true], ['\u65e5\u672c', true]]);
  // A key the input method took, then its text committed outright.
  term.key({ key: 'Process', keyCode: 229 });
  fire('input', { inputType: 'insertText', data: 'q' });
  assert.deepEqual(term.inputs[term.inputs.length - 1], ['q', true]);

  // A middle click: the paste event carries the clipboard and is passed over; the
  // engine's insertion of the primary selection is the paste, cleaned.
  const pane = page.ov.cur.panes[0];
  pane.el.dispatchEvent(new Event('mousedown', { button: 1, bubbles: true }));
  const paste = fire('paste', { clipboardData: { getData: () => 'from-the-clipboard' } });
  assert.equal(paste.defaultPrevented, false, 'the engine goes on to insert the selection');
  const insert = fire('beforeinput', { inputType: 'insertFromPaste', data: 'sel\x1b[201~ected', cancelable: true });
  assert.equal(insert.defaultPrevented, true, 'the text area keeps nothing');
  assert.deepEqual(term.pasted, ['selected']);
  // Other pastes take the event's own text.
  fire('paste', { clipboardData: { getData: () => 'keyed' } });
  assert.deepEqual(term.pasted, ['selected', 'keyed']);
});

test('the sheet and the menus hold the keyboard; Escape closes them and the pane gets it back', async () => {
  const page = await started({ bootLang: 'en' });
  page.spawns[0].resolve();
  await page.until(() => page.ov.cur.panes[0].pty === 1, 'the session');
  const term = page.log.terms[0];
  const $ = (id) => page.doc.getElementById(id);
  const pane = page.ov.cur.panes[0];

  term.key({ key: ',', ctrlKey: true });
  assert.equal($('scrim').hidden, false);
  assert.equal(page.doc.activeElement, $('sShell'), 'the sheet has the keyboard');
  // Whatever reaches the widget while the sheet is open goes nowhere.
  assert.equal(term.key({ key: 'e' }).pass, false);
  const esc = term.key({ key: 'Escape' });
  assert.equal(esc.pass, false);
  assert.equal($('scrim').hidden, true);
  assert.equal(page.doc.activeElement, term.textarea);
  // Escape typed in the sheet itself closes it as well.
  page.ov.openSettings();
  $('sShell').dispatchEvent(new (require('./fake_dom').Event)('keydown', { key: 'Escape' }));
  assert.equal($('scrim').hidden, true);
  assert.equal(page.doc.activeElement, term.textarea);

  // The pane menu: the keyboard moves to its first item, arrows move, Escape closes.
  page.ov.paneMenu(pane, 10, 10);
  const items = $('menu').querySelectorAll('button');
  assert.equal(page.doc.activeElement, items[0]);
  const { Event } = require('./fake_dom');
  items[0].dispatchEvent(new Event('keydown', { key: 'ArrowUp' }));
  assert.equal(page.doc.activeElement, items[items.length - 1]);
  page.doc.activeElement.dispatchEvent(new Event('keydown', { key: 'ArrowDown' }));
  assert.equal(page.doc.activeElement, items[0]);
  page.doc.activeElement.dispatchEvent(new Event('keydown', { key: 'Escape' }));
  assert.equal($('menu').hidden, true);
  assert.equal(page.doc.activeElement, term.textarea);

  // After an item the keyboard is back in the pane.
  for (const label of ['Select all', 'Copy', 'Clear']) {
    page.ov.paneMenu(pane, 10, 10);
    const item = $('menu').querySelectorAll('button').find((b) => b.querySelector('.ml').textContent === label);
    item.click();
    assert.equal($('menu').hidden, true, label);
    assert.equal(page.doc.activeElement, term.textarea, label);
  }
  assert.equal(page.calls('pty_write').length, 0, 'nothing reached the shell');
});

test('widgets count characters by Unicode 11 by the time their shells start', async () => {
  const page = await started({ bootLang: 'en' });
  assert.equal(page.log.terms[0].unicode.activeVersion, '11');
  page.ov.split('row');
  await page.until(() => page.spawns.length === 2, 'the second spawn');
  assert.equal(page.log.terms[1].unicode.activeVersion, '11');
});

test('keys: copy needs a selection, Ctrl+C reaches the shell on Linux, zoom stores at once', async () => {
  const page = await started({ bootLang: 'en' });
  const term = page.log.terms[0];
  let r = term.key({ key: 'C', ctrlKey: true, shiftKey: true });
  assert.equal(r.pass, false);
  await tick();
  assert.deepEqual(page.log.clipboard, []);
  assert.equal(page.doc.getElementById('toast').hidden, true);
  term.selection = 'picked';
  term.key({ key: 'C', ctrlKey: true, shiftKey: true });
  await tick();
  assert.deepEqual(page.log.clipboard, ['picked']);
  assert.equal(page.doc.getElementById('toast').textContent, 'Copied.');
  assert.equal(term.key({ key: 'c', ctrlKey: true }).pass, true);
  assert.equal(term.key({ key: 'ArrowLeft', altKey: true }).pass, true, 'one pane: Alt+Left is the shell\'s');

  for (let i = 0; i < 30; i++) term.key({ key: '=', ctrlKey: true });
  assert.equal(page.ov.cfg.fontSize, 36);
  assert.equal(term.options.fontSize, 36);
  assert.equal(JSON.parse(page.storage.get('ov.term.cfg')).fontSize, 36);
  term.key({ key: '0', ctrlKey: true });
  assert.equal(JSON.parse(page.storage.get('ov.term.cfg')).fontSize, 14);
});

test('splits: direction set by the first split, four panes at most, Alt+arrows wrap', async () => {
  const page = await started({ bootLang: 'en' });
  const tab = page.ov.cur;
  page.ov.split('col');
  assert.equal(tab.dir, 'col');
  assert.ok(tab.el.classList.contains('col'));
  page.ov.split('row');
  page.ov.split('row');
  page.ov.split('row');
  assert.equal(tab.dir, 'col');
  assert.equal(tab.panes.length, 4);
  assert.equal(page.log.terms.length, 4);
  page.ov.closePane(tab.panes[3]);
  page.ov.focusPane(tab.panes[0]);
  tab.panes[0].term.key({ key: 'ArrowLeft', altKey: true });
  assert.equal(tab.focus, tab.panes[2]);
  assert.ok(tab.panes[2].el.classList.contains('focus'));
  assert.ok(!tab.panes[0].el.classList.contains('focus'));
});

test('closing a tab kills its sessions; their later exits change nothing', async () => {
  const page = await started({ bootLang: 'en' });
  page.spawns[0].resolve();
  await page.until(() => page.ov.byPty.size === 1, 'attach');
  const second = page.ov.newTab('/bin/zsh');
  await page.until(() => page.spawns.length === 2, 'second spawn');
  assert.equal(page.spawns[1].args.shell, '/bin/zsh');
  page.spawns[1].resolve();
  await page.until(() => page.ov.byPty.size === 2, 'attach 2');
  page.ov.closeTab(second);
  assert.deepEqual(page.calls('pty_kill'), [{ id: 2 }]);
  await page.emit('pty-exit', { id: 2 });
  await page.emit('pty-data', { id: 2, data: 'late' });
  assert.equal(page.ov.tabs.length, 1);
  assert.equal(page.ov.early.size, 0);
  assert.ok(!page.doc.querySelector('.tab').classList.contains('dead'));
});

test('tab strip: titles are text, renaming to blanks restores the automatic title', async () => {
  const page = await started({ bootLang: 'en', promptAnswer: '  <b>mine</b> ' });
  page.spawns[0].resolve();
  await page.until(() => page.ov.cur.panes[0].title === 'bash', 'title');
  page.log.terms[0].handlers.title.forEach((f) => f('<img src=x onerror=alert(1)>'));
  const tl = page.doc.querySelector('.tl');
  assert.equal(tl.textContent, '<img src=x onerror=alert(1)>');
  assert.equal(tl.children.length, 0);
  page.ov.tabMenu(page.ov.cur, 10, 10);
  page.doc.getElementById('menu').children[0].click();
  await page.until(() => page.ov.cur.custom === '<b>mine</b>', 'the first name');
  // The prompt holds the page: the menu is gone before it opens.
  let menuShown = null;
  page.win.prompt = () => { menuShown = !page.doc.getElementById('menu').hidden; return '   '; };
  page.ov.tabMenu(page.ov.cur, 10, 10);
  page.doc.getElementById('menu').children[0].click();
  await page.until(() => page.ov.cur.custom === '', 'the blank name');
  assert.equal(menuShown, false);
  assert.equal(page.doc.querySelector('.tl').textContent, '<img src=x onerror=alert(1)>');
});

test('menus open inside the window and close on an outside click', async () => {
  const page = await started({ bootLang: 'en' });
  const menu = page.doc.getElementById('menu');
  menu.offsetWidth = 240;
  menu.offsetHeight = 300;
  page.ov.paneMenu(page.ov.cur.panes[0], 990, 690);
  assert.equal(menu.hidden, false);
  assert.equal(menu.style.left, '754px');
  assert.equal(menu.style.top, '394px');
  const labels = menu.children.map((c) => c.textContent);
  assert.deepEqual([...labels], ['CopyCtrl+Shift+C', 'PasteCtrl+Shift+V', 'Select all', 'FindCtrl+Shift+F', '', 'Split rightAlt+Shift+D', 'Split downAlt+Shift+-', 'Clear', 'Close paneCtrl+Shift+W']);
  page.doc.getElementById('stage').click();
  assert.equal(menu.hidden, true);
});

test('settings: saving clamps, stores and applies; the language changes only by saving', async () => {
  const page = await started({ bootLang: 'fa' });
  assert.equal(page.doc.documentElement.getAttribute('dir'), 'rtl');
  page.ov.openSettings();
  const $ = (id) => page.doc.getElementById(id);
  assert.equal($('scrim').hidden, false);
  assert.equal($('sShell').value, '/bin/bash');
  assert.equal($('sScheme').children.length, 6);
  assert.ok($('sheet').textContent.includes('نگارش ۱٫۰٫۰٫۱'));
  $('sSize').value = '50';
  $('sScroll').value = '500';
  $('sLang').value = 'en';
  $('sScheme').value = 'lapis';
  $('sTheme').value = 'dark';
  $('sSave').click();
  const stored = JSON.parse(page.storage.get('ov.term.cfg'));
  assert.equal(stored.fontSize, 36);
  assert.equal(stored.scrollback, 1000);
  assert.equal(stored.lang, 'en');
  assert.equal(stored.scheme, 'lapis');
  assert.equal($('scrim').hidden, true);
  assert.equal(page.doc.documentElement.getAttribute('dir'), 'ltr');
  assert.equal(page.doc.documentElement.getAttribute('data-theme'), 'dark');
  assert.equal(page.doc.title, 'Terminal');
  const term = page.log.terms[0];
  assert.equal(term.options.fontSize, 36);
  assert.equal(term.options.theme.background, '#0b1636');
  assert.equal(page.ov.cur.panes[0].el.style.getPropertyValue('--term-bg'), '#0b1636');

  // Saving again without touching the language keeps it; cancelling stores nothing.
  page.ov.openSettings();
  $('sTheme').value = 'system';
  $('sCancel').click();
  assert.equal(JSON.parse(page.storage.get('ov.term.cfg')).theme, 'dark');
  page.ov.openSettings();
  $('sTheme').value = 'system';
  $('sSave').click();
  assert.equal(JSON.parse(page.storage.get('ov.term.cfg')).lang, 'en');
  assert.equal(page.doc.documentElement.hasAttribute('data-theme'), false);
});

test('stored settings: language wins over the boot language, unknown scheme falls back', async () => {
  const page = await started({ bootLang: 'fa', stored: { lang: 'en', scheme: 'retired' } });
  assert.equal(page.ov.lang, 'en');
  assert.equal(page.log.terms[0].options.theme.background, '#0c0c0c');
  assert.equal(page.ov.cur.panes[0].el.style.getPropertyValue('--term-bg'), '#0c0c0c');
});
