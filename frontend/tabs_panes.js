// Tabs and panes: the router that takes the shell's session events to the panes, and the
// lifecycle of tabs of up to four panes, each a terminal widget tied to one session.
(function (win) {
  'use strict';

  var ns = win.OvTerm = win.OvTerm || {};

  // Routes "pty-data" and "pty-exit" to panes by session id. The spawn reply and the first
  // events travel separately, so events of an id not known yet wait in a per-id buffer
  // until `attach` claims the id (or `discard` drops it). Ids whose pane has gone are
  // retired and their events dropped. Each data event returns a promise that settles once
  // the widget has parsed the text: the shell waits for it before sending more.
  function makeRouter(hooks) {
    var byPty = new Map();
    var early = new Map();
    var retired = new Set();
    var EARLY_IDS = 64;
    var EARLY_BYTES = 8 * 1024 * 1024;
    var EARLY_HOLD_MS = 2000;

    function heldEntry(id) {
      var e = early.get(id);
      if (!e) {
        if (early.size >= EARLY_IDS) return null;
        e = { items: [], bytes: 0, exited: false };
        early.set(id, e);
      }
      return e;
    }

    function data(payload) {
      var id = payload && payload.id;
      var text = payload && payload.data != null ? String(payload.data) : '';
      var pane = byPty.get(id);
      if (pane) return hooks.write(pane, text);
      if (retired.has(id)) return Promise.resolve();
      var e = heldEntry(id);
      if (!e || e.exited || e.bytes + text.length > EARLY_BYTES) return Promise.resolve();
      return new Promise(function (resolve) {
        var item = { text: text, resolve: resolve, timer: null };
        // Hold the shell back while the reply is on its way, but never for good: after a
        // while the text stays buffered and the shell may go on.
        item.timer = setTimeout(resolve, EARLY_HOLD_MS);
        e.items.push(item);
        e.bytes += text.length;
      });
    }

    function exit(payload) {
      var id = payload && payload.id;
      var pane = byPty.get(id);
      if (pane) {
        byPty.delete(id);
        retired.add(id);
        hooks.exit(pane);
        return;
      }
      if (retired.has(id)) return;
      var e = heldEntry(id);
      if (e) e.exited = true;
    }

    function settle(item) {
      clearTimeout(item.timer);
      item.resolve();
    }

    // The spawn reply for `id` has come: replay what arrived before it, in order.
    function attach(id, pane) {
      retired.delete(id);
      byPty.set(id, pane);
      var e = early.get(id);
      if (!e) return;
      early.delete(id);
      e.items.forEach(function (item) {
        hooks.write(pane, item.text).then(function () { settle(item); }, function () { settle(item); });
      });
      if (e.exited) exit({ id: id });
    }

    // The pane of `id` is gone: drop what is buffered and forget the id.
    function discard(id) {
      byPty.delete(id);
      retired.add(id);
      var e = early.get(id);
      if (!e) return;
      early.delete(id);
      e.items.forEach(settle);
    }

    return { data: data, exit: exit, attach: attach, discard: discard, byPty: byPty, early: early };
  }

  // Paces the page's animation frames while output floods into the widgets: they draw on
  // every `every`-th frame only, for `holdMs` after the latest large text. Drawing every
  // row sixty times a second then takes a third of the page's time, and a flood reads no
  // better at sixty frames than at thirty; outside a flood every frame runs as asked. The
  // widgets ask the window for their frames, so the window's own functions are replaced.
  function makeFramePacer(win, every, holdMs) {
    var realRequest = win.requestAnimationFrame.bind(win);
    var clock = win.performance && typeof win.performance.now === 'function'
      ? function () { return win.performance.now(); } : Date.now;
    var waiting = new Map();
    var nextId = 1;
    var asked = false;
    var frames = 0;
    var floodUntil = 0;

    function onFrame(time) {
      asked = false;
      frames++;
      if (clock() < floodUntil && frames % every !== 0) {
        asked = true;
        realRequest(onFrame);
        return;
      }
      var due = Array.from(waiting.values());
      waiting.clear();
      due.forEach(function (cb) {
        try { cb(time); } catch (e) { if (win.console) win.console.error(e); }
      });
    }

    win.requestAnimationFrame = function (cb) {
      var id = nextId++;
      waiting.set(id, cb);
      if (!asked) { asked = true; realRequest(onFrame); }
      return id;
    };
    win.cancelAnimationFrame = function (id) { waiting.delete(id); };
    return {
      flood: function () { floodUntil = clock() + holdMs; },
      flooding: function () { return clock() < floodUntil; }
    };
  }

  // Text this large reaches a widget only while the page is behind the shell's output.
  var FLOOD_TEXT = 8192;

  // The add-ons a pane needs only once its shell runs: character widths of Unicode 11, as
  // the shell's programs count them (an emoji takes two cells), links, and search. Their
  // scripts load after the first screen instead of before it; a pane's shell starts once
  // they are in, so its first output already has the right widths.
  var LATE_ADDONS = [
    ['Unicode11Addon', 'vendor/xterm/addon-unicode11.js'],
    ['WebLinksAddon', 'vendor/xterm/addon-web-links.js'],
    ['SearchAddon', 'vendor/xterm/addon-search.js']
  ];

  // Resolves once the script has run (at once when what it defines is already there);
  // rejects when it cannot be loaded.
  function loadScript(win, name, src) {
    if (win[name]) return Promise.resolve();
    return new Promise(function (resolve, reject) {
      var el = win.document.createElement('script');
      el.src = src;
      el.async = false;
      el.onload = function () { resolve(); };
      el.onerror = function () { reject(new Error('cannot load ' + src)); };
      win.document.head.appendChild(el);
    });
  }

  // Tabs and panes of the running page: adds their functions and `router` to `page` (app.js).
  function addTabsAndPanes(page) {
    var $ = page.$;
    var h = page.h;
    var t = page.t;
    var invoke = page.invoke;
    var nextFrame = page.nextFrame;
    var seq = 0;
    var pacer = typeof win.requestAnimationFrame === 'function' ? makeFramePacer(win, 2, 200) : null;
    var lateAddons = null;

    // Loads the late add-ons once; each pane takes them when they are in. A script that
    // does not load leaves the panes without its add-on, the shells start all the same.
    function loadLateAddons() {
      if (!lateAddons) {
        lateAddons = Promise.all(LATE_ADDONS.map(function (a) {
          return loadScript(win, a[0], a[1]).catch(function (e) { if (win.console) win.console.error(e); });
        }));
      }
      return lateAddons;
    }

    function addLateAddons(pane) {
      if (pane.closed) return;
      var term = pane.term;
      if (win.Unicode11Addon) {
        term.loadAddon(new win.Unicode11Addon.Unicode11Addon());
        term.unicode.activeVersion = '11';
      }
      if (win.WebLinksAddon) term.loadAddon(new win.WebLinksAddon.WebLinksAddon(page.linkActivated));
      if (win.SearchAddon) {
        var search = new win.SearchAddon.SearchAddon();
        term.loadAddon(search);
        pane.search = search;
        // The add-on searches again as output comes, and moves its selection with it.
        search.onDidChangeResults(function () { page.markActiveMatch(pane); });
      }
    }

    function writeTerm(pane, text) {
      if (pane.closed) return Promise.resolve();
      if (pacer && text.length >= FLOOD_TEXT) pacer.flood();
      return new Promise(function (resolve) {
        pane.pending.add(resolve);
        try {
          pane.term.write(text, function () { pane.pending.delete(resolve); resolve(); });
        } catch (e) {
          pane.pending.delete(resolve);
          resolve();
        }
      });
    }

    // Input goes to the shell one write at a time per pane. The shell answers a write once
    // its text has gone to the terminal, so what is typed or pasted meanwhile gathers
    // here, in order, and the shell holds at most one write per pane while its program
    // does not read. A failed write drops what gathered: nobody is left to read it.
    function sendInput(pane, data) {
      pane.outbox += data;
      if (!pane.writing) flushInput(pane);
    }

    function flushInput(pane) {
      if (!pane.outbox || pane.closed || pane.pty == null) { pane.writing = false; return; }
      var data = pane.outbox;
      pane.outbox = '';
      pane.writing = true;
      invoke('pty_write', { id: pane.pty, data: data }).then(function () {
        pane.writing = false;
        flushInput(pane);
      }, function () {
        pane.writing = false;
        pane.outbox = '';
      });
    }

    function paneExited(pane) {
      pane.dead = true;
      writeTerm(pane, '\r\n\x1b[90m[' + t('exited') + ']\x1b[0m\r\n');
      renderTabs();
    }

    var router = makeRouter({ write: writeTerm, exit: paneExited });

    function fitPane(pane) {
      try { pane.fit.fit(); } catch (e) { /* not laid out yet */ }
    }

    function layout(tab) {
      if (!tab) return;
      nextFrame().then(function () { tab.panes.forEach(fitPane); });
    }

    function focusPane(pane) {
      if (!pane || pane.closed) return;
      var tab = pane.tab;
      var moved = tab.focus !== pane;
      tab.focus = pane;
      tab.panes.forEach(function (p) {
        p.el.classList.toggle('focus', p === pane && tab.panes.length > 1);
      });
      try { pane.term.focus(); } catch (e) { /* disposed */ }
      // The tab is named after its focused pane.
      if (moved) renderTabs();
    }

    function makePane(tab, shell) {
      var scheme = ns.schemeOf(page.cfg);
      var el = h('div', { className: 'pane' });
      el.style.setProperty('--term-bg', scheme.background);
      // The widget sits in a box of its own inside the pane's padding: the fit measures
      // the widget's parent, and the pane's own height counts its padding.
      var host = h('div', { className: 'term' });
      el.appendChild(host);
      tab.el.appendChild(el);
      var opts = ns.termOptions(page.cfg);
      opts.linkHandler = { activate: page.linkActivated, allowNonHttpProtocols: true };
      var term = new win.Terminal(opts);
      var fit = new win.FitAddon.FitAddon();
      term.loadAddon(fit);
      term.open(host);
      var pane = {
        key: ++seq, el: el, term: term, fit: fit, search: null, pty: null, tab: tab,
        dead: false, title: '', shell: '', closed: false, pending: new Set(), outbox: '', writing: false
      };
      tab.panes.push(pane);
      var addonsIn = loadLateAddons().then(function () { addLateAddons(pane); });

      el.addEventListener('mousedown', function (ev) {
        focusPane(pane);
        // A press on the pane's margin, outside the widget, would take the keyboard away.
        if (!term.element || !term.element.contains(ev.target)) ev.preventDefault();
      });
      el.addEventListener('contextmenu', function (ev) {
        ev.preventDefault();
        focusPane(pane);
        if (page.cfg.rightPaste) page.pasteInto(pane);
        else page.paneMenu(pane, ev.clientX, ev.clientY);
      });
      // Any paste the browser itself delivers goes through the same cleaning. A middle
      // click's paste event carries the clipboard, not the primary selection: the
      // engine's own insertion that follows it has the selection (text_input.js).
      el.addEventListener('paste', function (ev) {
        ev.stopPropagation();
        if (ns.isMiddleClickPaste(pane)) return;
        ev.preventDefault();
        var text = ev.clipboardData ? ev.clipboardData.getData('text/plain') : '';
        if (text) term.paste(ns.sanitizePaste(text));
      }, true);
      ns.watchTextArea(pane, {
        send: function (text) { term.input(text, true); },
        paste: function (text) { term.paste(ns.sanitizePaste(text)); }
      });
      term.onData(function (data) {
        if (pane.dead) { closePane(pane); return; }
        if (pane.pty != null) sendInput(pane, data);
      });
      term.onResize(function (size) {
        if (pane.pty != null && !pane.dead) {
          invoke('pty_resize', { id: pane.pty, cols: size.cols, rows: size.rows }).catch(function () {});
        }
      });
      term.onTitleChange(function (title) { pane.title = String(title); renderTabs(); });
      term.onSelectionChange(function () {
        if (page.cfg.copyOnSelect && term.hasSelection()) page.copyText(term.getSelection(), true);
      });
      term.onBell(function () {
        if (!page.cfg.bell) return;
        var tabEl = $('tabs').querySelector('.tab[data-k="' + tab.id + '"]');
        if (tabEl && typeof tabEl.animate === 'function') {
          tabEl.animate([{ opacity: 1 }, { opacity: 0.35 }, { opacity: 1 }], { duration: 500 });
        }
      });
      term.attachCustomKeyEventHandler(function (ev) { return page.keyInTerminal(pane, ev); });

      var want = shell || page.cfg.shell || (page.shells[0] && page.shells[0].path) || '';
      nextFrame().then(function () {
        tab.panes.forEach(fitPane);
        return nextFrame();
      }).then(function () {
        return addonsIn;
      }).then(function () {
        if (pane.closed) return null;
        return invoke('pty_spawn', { shell: want, cols: term.cols, rows: term.rows }).then(function (reply) {
          var id = reply && reply.id;
          if (pane.closed) {
            // The pane went while the shell was starting: end the session nobody shows.
            router.discard(id);
            invoke('pty_kill', { id: id }).catch(function () {});
            return;
          }
          pane.pty = id;
          pane.shell = reply && reply.shell != null ? String(reply.shell) : want;
          if (!pane.title) pane.title = page.shellName(pane.shell);
          router.attach(id, pane);
          renderTabs();
          setTimeout(function () { if (!pane.closed) fitPane(pane); }, 30);
        }, function (err) {
          if (pane.closed) return;
          var msg = err && typeof err === 'object' && err.message != null ? err.message : String(err);
          term.writeln('\x1b[31m' + t('failed') + msg + '\x1b[0m');
          pane.dead = true;
          renderTabs();
        });
      });
      focusPane(pane);
      return pane;
    }

    function disposePane(pane) {
      pane.closed = true;
      if (pane.pty != null) {
        invoke('pty_kill', { id: pane.pty }).catch(function () {});
        router.discard(pane.pty);
      }
      try { pane.term.dispose(); } catch (e) { /* already gone */ }
      pane.pending.forEach(function (resolve) { resolve(); });
      pane.pending.clear();
      pane.el.remove();
    }

    function closePane(pane) {
      if (!pane || pane.closed) return;
      var tab = pane.tab;
      disposePane(pane);
      var i = tab.panes.indexOf(pane);
      if (i >= 0) tab.panes.splice(i, 1);
      if (tab.focus === pane) tab.focus = null;
      if (!tab.panes.length) { closeTab(tab); return; }
      layout(tab);
      focusPane(tab.panes[tab.panes.length - 1]);
      renderTabs();
    }

    function split(dir) {
      var tab = page.cur;
      if (!tab) return;
      if (tab.panes.length === 1) {
        tab.dir = dir;
        tab.el.classList.toggle('col', dir === 'col');
      }
      if (tab.panes.length >= 4) return;
      var from = tab.focus || tab.panes[0];
      makePane(tab, from ? from.shell : '');
      layout(tab);
    }

    function newTab(shell) {
      var el = h('div', { className: 'tabview' });
      $('stage').appendChild(el);
      var tab = { id: ++seq, custom: '', el: el, dir: 'row', panes: [], focus: null };
      page.tabs.push(tab);
      selectTab(tab);
      makePane(tab, shell);
      renderTabs();
      return tab;
    }

    function selectTab(tab) {
      if (!tab) return;
      page.cur = tab;
      page.tabs.forEach(function (x) { x.el.classList.toggle('on', x === tab); });
      renderTabs();
      layout(tab);
      if (tab.focus) setTimeout(function () { if (page.cur === tab) focusPane(tab.focus); }, 0);
    }

    function closeTab(tab) {
      var i = page.tabs.indexOf(tab);
      if (i < 0) return;
      tab.panes.slice().forEach(function (p) { try { disposePane(p); } catch (e) { /* keep going */ } });
      tab.panes = [];
      tab.el.remove();
      page.tabs.splice(i, 1);
      if (!page.tabs.length) { page.cur = null; newTab(); return; }
      if (page.cur === tab) selectTab(page.tabs[Math.max(0, i - 1)]);
      renderTabs();
    }

    function cycleTab(step) {
      if (page.tabs.length < 2) return;
      var i = page.tabs.indexOf(page.cur);
      selectTab(page.tabs[(i + step + page.tabs.length) % page.tabs.length]);
    }

    function focusStep(step) {
      var tab = page.cur;
      if (!tab || tab.panes.length < 2) return;
      var i = tab.panes.indexOf(tab.focus);
      focusPane(tab.panes[(i + step + tab.panes.length) % tab.panes.length]);
    }

    function tabTitle(tab) {
      if (tab.custom) return tab.custom;
      var p = tab.focus || tab.panes[0];
      if (p) {
        if (p.title) return p.title;
        var n = page.shellName(p.shell);
        if (n) return n;
      }
      return t('title');
    }

    function renderTabs() {
      var strip = $('tabs');
      strip.textContent = '';
      page.tabs.forEach(function (tab) {
        var dead = tab.panes.length > 0 && tab.panes.every(function (p) { return p.dead; });
        var title = tabTitle(tab);
        var close = h('span', { className: 'tx', 'data-close': tab.id, title: t('closeTab') }, [page.icon('cross')]);
        var el = h('div', {
          className: 'tab' + (tab === page.cur ? ' on' : '') + (dead ? ' dead' : ''),
          role: 'tab', 'data-k': tab.id, title: title, 'aria-selected': tab === page.cur ? 'true' : 'false'
        }, [h('span', { className: 'dot' }), h('span', { className: 'tl', dir: 'auto', text: title }), close]);
        strip.appendChild(el);
      });
    }

    function tabById(id) {
      for (var i = 0; i < page.tabs.length; i++) if (String(page.tabs[i].id) === String(id)) return page.tabs[i];
      return null;
    }

    function eachPane(fn) {
      page.tabs.forEach(function (tab) { tab.panes.forEach(fn); });
    }

    page.router = router;
    page.eachPane = eachPane;
    page.layout = layout;
    page.focusPane = focusPane;
    page.closePane = closePane;
    page.split = split;
    page.newTab = newTab;
    page.selectTab = selectTab;
    page.closeTab = closeTab;
    page.cycleTab = cycleTab;
    page.focusStep = focusStep;
    page.tabTitle = tabTitle;
    page.renderTabs = renderTabs;
    page.tabById = tabById;
  }

  ns.makeRouter = makeRouter;
  ns.makeFramePacer = makeFramePacer;
  ns.addTabsAndPanes = addTabsAndPanes;
})(window);
