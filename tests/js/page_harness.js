// Runs the terminal page (index.html's head script, then the page's own scripts in the
// order index.html loads them) in a vm context with the fake DOM, a stand-in for the
// terminal widget that records what it is given, and a fake shell bridge whose commands
// the test answers.
'use strict';

const fs = require('fs');
const path = require('path');
const vm = require('vm');
const { documentFrom, Event } = require('./fake_dom');

const FRONT = path.join(__dirname, '..', '..', 'frontend');
const INDEX = fs.readFileSync(path.join(FRONT, 'index.html'), 'utf8');
// The page's own scripts as index.html names them, in order (the widget's come from vendor/).
const PAGE_SCRIPTS = Array.from(INDEX.matchAll(/<script src="([^"]+)"><\/script>/g), (m) => m[1])
  .filter((src) => !src.startsWith('vendor/'))
  .map((name) => ({ name, text: fs.readFileSync(path.join(FRONT, name), 'utf8') }));

// What the tests read of the running page (window.__ovTerm), installed before the page's
// scripts as the end-to-end program installs it at document start.
const HOOKS = fs.readFileSync(path.join(__dirname, '..', 'support', 'terminal_hooks.js'), 'utf8');

// Runs the page's scripts in `ctx`, whose global object stands for the window.
function runPageScripts(ctx) {
  for (const s of PAGE_SCRIPTS) vm.runInContext(s.text, ctx, { filename: s.name });
}

const tick = () => new Promise((r) => setImmediate(r));
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

// What the page needs of the widget. `write` keeps its callbacks until the test (or
// `autoParse`) lets the widget "parse" the text, which is how flow control is observed.
function fakeWidget(log) {
  class Terminal {
    constructor(options) {
      this.options = Object.assign({}, options);
      this.cols = 80;
      this.rows = 24;
      this.written = [];
      this.pasted = [];
      this.parseQueue = [];
      this.autoParse = true;
      this.selection = '';
      this.handlers = { data: [], resize: [], title: [], selection: [], bell: [] };
      this.keyHandler = null;
      this.disposed = false;
      this.inputs = [];
      this.unicode = { activeVersion: '6' };
      log.terms.push(this);
    }
    loadAddon(addon) { addon.term = this; if (addon.activate) addon.activate(this); }
    // The widget takes its keys through a text area of its own inside its element.
    open(el) {
      this.el = el;
      this.textarea = el.ownerDocument.createElement('textarea');
      this.textarea.className = 'xterm-helper-textarea';
      el.appendChild(this.textarea);
    }
    write(text, cb) {
      this.written.push(text);
      if (cb) this.parseQueue.push(cb);
      if (this.autoParse) this.parse();
    }
    parse() { const q = this.parseQueue.splice(0); setImmediate(() => q.forEach((cb) => cb())); }
    writeln(text) { this.write(text + '\r\n'); }
    focus() { this.focused = true; if (this.textarea) this.textarea.focus(); }
    dispose() { this.disposed = true; }
    hasSelection() { return this.selection !== ''; }
    getSelection() { return this.selection; }
    clearSelection() { this.selection = ''; }
    selectAll() { this.selection = this.written.join(''); }
    clear() { this.cleared = true; }
    paste(text) { this.pasted.push(text); this.handlers.data.forEach((f) => f(text)); }
    type(text) { this.handlers.data.forEach((f) => f(text)); }
    input(text, wasUserInput) { this.inputs.push([text, wasUserInput]); this.type(text); }
    onData(f) { this.handlers.data.push(f); }
    onResize(f) { this.handlers.resize.push(f); }
    onTitleChange(f) { this.handlers.title.push(f); }
    onSelectionChange(f) { this.handlers.selection.push(f); }
    onBell(f) { this.handlers.bell.push(f); }
    attachCustomKeyEventHandler(f) { this.keyHandler = f; }
    // A key event as the widget would hand it to the page's key table first.
    key(init) {
      const ev = new Event('keydown', init);
      const pass = this.keyHandler ? this.keyHandler(ev) : true;
      return { pass, ev };
    }
  }
  const FitAddon = { FitAddon: class { fit() { this.fits = (this.fits || 0) + 1; } } };
  const SearchAddon = {
    SearchAddon: class {
      constructor() { this.calls = []; }
      findNext(q, o) { this.calls.push(['next', q, o]); return true; }
      findPrevious(q, o) { this.calls.push(['prev', q, o]); return true; }
      clearDecorations() { this.calls.push(['clear']); }
      onDidChangeResults(f) { this.resultsChanged = f; return { dispose() {} }; }
    }
  };
  const WebLinksAddon = {
    WebLinksAddon: class {
      constructor(handler) { this.handler = handler; log.linkHandlers.push(handler); }
    }
  };
  const Unicode11Addon = {
    Unicode11Addon: class { activate(term) { term.unicode.versions = ['6', '11']; } }
  };
  return { Terminal, FitAddon, SearchAddon, WebLinksAddon, Unicode11Addon };
}

// Starts the page. `answer(cmd, args)` answers every command (a value or a promise);
// `opts`: bridge (false for an ordinary browser), bootLang, navLang, stored (the
// "ov.term.cfg" item), platform, clipboard ({text} that the asynchronous clipboard
// reads, {engine} that the engine's own paste command delivers; writes are recorded).
function startPage(answer, opts) {
  opts = opts || {};
  const doc = documentFrom(INDEX);
  const log = { calls: [], terms: [], linkHandlers: [], opened: [], clipboard: [], toasts: [] };
  const listeners = {};
  const storage = new Map();
  if (opts.stored !== undefined) storage.set('ov.term.cfg', JSON.stringify(opts.stored));
  const clip = { text: opts.clipboard && opts.clipboard.text, engine: opts.clipboard && opts.clipboard.engine };
  // The engine's paste: a paste event on the focused element with the clipboard's text,
  // when the page may paste at all.
  doc.pasteCommand = () => {
    if (clip.engine == null) return false;
    const { Event } = require('./fake_dom');
    doc.activeElement.dispatchEvent(new Event('paste', { clipboardData: { getData: () => clip.engine } }));
    return true;
  };
  const win = {
    document: doc,
    navigator: {
      language: opts.navLang === undefined ? 'en-US' : opts.navLang,
      platform: opts.platform || 'Linux x86_64',
      clipboard: {
        writeText: (t) => { log.clipboard.push(t); return Promise.resolve(); },
        readText: () => (clip.text == null ? Promise.reject(new Error('denied')) : Promise.resolve(clip.text))
      }
    },
    localStorage: {
      getItem: (k) => (storage.has(k) ? storage.get(k) : null),
      setItem: (k, v) => { storage.set(k, String(v)); }
    },
    innerWidth: 1000,
    innerHeight: 700,
    open: (...a) => { log.opened.push(a); return null; },
    prompt: () => opts.promptAnswer === undefined ? null : opts.promptAnswer,
    requestAnimationFrame: (cb) => setImmediate(cb),
    addEventListener: () => {},
    setTimeout, clearTimeout, setImmediate, Promise, Map, Set, Intl, JSON, Math, Array, Object, String, Number
  };
  win.window = win;
  if (opts.bootLang !== undefined) win.__OV_BOOT_LANG = opts.bootLang;
  Object.assign(win, fakeWidget(log));
  if (opts.bridge !== false) {
    const invoke = (cmd, args) => {
      log.calls.push([cmd, args]);
      try {
        return Promise.resolve(answer(cmd, args));
      } catch (e) {
        return Promise.reject(e);
      }
    };
    win.__OV_IPC__ = { invoke, callback: () => 1 };
    win.__OV_API__ = {
      invoke,
      listen: (name, handler) => {
        (listeners[name] = listeners[name] || []).push(handler);
        return Promise.resolve(() => {});
      }
    };
  }
  const ctx = vm.createContext(win);
  vm.runInContext(HOOKS, ctx, { filename: 'terminal_hooks.js' });
  vm.runInContext(doc.head.querySelector('script').textContent, ctx);
  runPageScripts(ctx);

  // Delivers an event as the shell does: to every listener, returning their promises.
  const emit = (name, payload) =>
    Promise.all((listeners[name] || []).map((h) => Promise.resolve(h({ event: name, id: 1, payload }))));
  // Arguments as plain objects of this realm, so deepEqual compares only their content.
  const calls = (cmd) => log.calls.filter((c) => c[0] === cmd).map((c) => JSON.parse(JSON.stringify(c[1] || {})));
  const until = async (cond, what) => {
    for (let i = 0; i < 400; i++) {
      if (cond()) return;
      await sleep(5);
    }
    throw new Error('timed out waiting for ' + what);
  };
  return { win, doc, log, storage, clip, emit, calls, until, ov: win.__ovTerm };
}

module.exports = { startPage, runPageScripts, tick, sleep, Event, PAGE_SCRIPTS };
