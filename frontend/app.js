// Terminal front end: tabs of up to four split panes, each an xterm.js widget tied to a
// pseudo-terminal session of the shell. The scripts loaded before this one (words.js,
// settings.js, text_input.js, tabs_panes.js, keys_menus.js) put their helpers on
// `window.OvTerm`; this one finds the shell's bridge, builds the running page's shared
// `page` record, lets each of them add its functions to it, wires the chrome and opens
// the first tab.
(function (win) {
  'use strict';

  var ns = win.OvTerm;
  var doc = win.document;

  // ---------------------------------------------------------------- the bridge

  var IPC = win.__OV_IPC__;
  var API = win.__OV_API__;
  var callFn = (API && typeof API.invoke === 'function') ? API.invoke.bind(API)
    : (IPC && typeof IPC.invoke === 'function') ? IPC.invoke.bind(IPC) : null;
  // In an ordinary browser the page is only its landing card and calls nothing.
  if (!callFn) return;

  function invoke(cmd, args) {
    try { return Promise.resolve(callFn(cmd, args || {})); } catch (e) { return Promise.reject(e); }
  }

  function listen(name, fn) {
    if (API && typeof API.listen === 'function') {
      return Promise.resolve(API.listen(name, function (ev) { return fn(ev ? ev.payload : undefined); }));
    }
    if (IPC && typeof IPC.callback === 'function') {
      var handle = IPC.callback(function (ev) { return fn(ev ? ev.payload : undefined); });
      return invoke('plugin:event|listen', { event: name, target: { kind: 'Any' }, handler: handle });
    }
    return Promise.reject('no event bridge');
  }

  // ---------------------------------------------------------------- page state

  // What the page's scripts share: the settings, the language, the shells, the tabs and
  // the current one, the bridge calls and the DOM helpers.
  var store = ns.makeStore((function () { try { return win.localStorage; } catch (e) { return null; } })() || {
    getItem: function () { return null; }, setItem: function () {}
  });
  var cfg = ns.mergeCfg(store.get('cfg', null));
  var page = {
    win: win,
    doc: doc,
    store: store,
    cfg: cfg,
    L: ns.chooseLang(cfg.lang, win.__OV_BOOT_LANG, win.navigator && win.navigator.language),
    shells: [],
    tabs: [],
    cur: null,
    findCase: false,
    isWin: /^Win/.test(String((win.navigator && win.navigator.platform) || '')),
    invoke: invoke,
    listen: listen
  };

  function t(key) { return ns.lookup(page.L, key); }

  var $ = function (id) { return doc.getElementById(id); };

  // Element builder: text goes in as text, never as markup.
  function h(tag, attrs, kids) {
    var el = doc.createElement(tag);
    if (attrs) {
      for (var k in attrs) {
        var v = attrs[k];
        if (v == null || v === false) continue;
        if (k === 'text') el.textContent = String(v);
        else if (k === 'className') el.className = v;
        else el.setAttribute(k, v === true ? '' : String(v));
      }
    }
    (kids || []).forEach(function (c) {
      if (c == null) return;
      el.appendChild(typeof c === 'string' ? doc.createTextNode(c) : c);
    });
    return el;
  }

  var ICONS = {
    cross: '<path d="M6 6l12 12M18 6L6 18"/>'
  };
  function icon(name) {
    var span = doc.createElement('span');
    span.className = 'ico';
    span.innerHTML = '<svg viewBox="0 0 24 24" aria-hidden="true">' + ICONS[name] + '</svg>';
    return span;
  }

  // The next animation frame, or a short timer when frames do not come: a hidden window
  // (the main window is hidden until the page reports ready) paints no frames at all.
  function nextFrame() {
    return new Promise(function (resolve) {
      var done = false;
      function go() { if (!done) { done = true; resolve(); } }
      if (typeof win.requestAnimationFrame === 'function') win.requestAnimationFrame(go);
      setTimeout(go, 150);
    });
  }

  // ---------------------------------------------------------------- toast

  var toastTimer = null;
  function toast(text) {
    var el = $('toast');
    el.textContent = text;
    el.hidden = false;
    clearTimeout(toastTimer);
    toastTimer = setTimeout(function () { el.hidden = true; }, 3200);
  }

  page.t = t;
  page.shellLabel = function (p) { return ns.shellLabelIn(page.L, p); };
  page.shellName = function (path) { return ns.shellNameIn(page.L, page.shells, path); };
  page.$ = $;
  page.h = h;
  page.icon = icon;
  page.nextFrame = nextFrame;
  page.toast = toast;

  ns.addTabsAndPanes(page);
  ns.addKeysAndMenus(page);
  ns.addSettingsSheet(page);

  // ---------------------------------------------------------------- chrome and wiring

  function applyChrome() {
    var root = doc.documentElement;
    root.setAttribute('lang', page.L);
    root.setAttribute('dir', page.L === 'fa' ? 'rtl' : 'ltr');
    doc.title = t('title');
    if (page.cfg.theme === 'system') root.removeAttribute('data-theme');
    else root.setAttribute('data-theme', page.cfg.theme);
    Array.prototype.forEach.call(doc.querySelectorAll('[data-t-title]'), function (el) {
      var word = t(el.getAttribute('data-t-title'));
      el.setAttribute('title', word);
      el.setAttribute('aria-label', word);
    });
    $('findInput').setAttribute('placeholder', t('find'));
  }
  page.applyChrome = applyChrome;

  function isTextField(el) {
    var tag = el && el.tagName ? String(el.tagName).toLowerCase() : '';
    return tag === 'input' || tag === 'select' || tag === 'textarea';
  }

  // After a click in the chrome that opened nothing, the keyboard belongs in the pane.
  function keyboardToPane() {
    var active = doc.activeElement;
    if (active && active !== doc.body && active !== doc.documentElement) return;
    if (page.sheetOpen() || !$('menu').hidden) return;
    page.focusBack();
  }

  function wire() {
    var strip = $('tabs');
    strip.addEventListener('click', function (ev) {
      var x = ev.target.closest('[data-close]');
      if (x) { page.closeTab(page.tabById(x.getAttribute('data-close'))); return; }
      var el = ev.target.closest('.tab');
      if (el) page.selectTab(page.tabById(el.getAttribute('data-k')));
    });
    strip.addEventListener('mousedown', function (ev) { if (ev.button === 1) ev.preventDefault(); });
    strip.addEventListener('auxclick', function (ev) {
      if (ev.button !== 1) return;
      var el = ev.target.closest('.tab');
      if (el) { ev.preventDefault(); page.closeTab(page.tabById(el.getAttribute('data-k'))); }
    });
    strip.addEventListener('contextmenu', function (ev) {
      var el = ev.target.closest('.tab');
      if (!el) return;
      ev.preventDefault();
      var tab = page.tabById(el.getAttribute('data-k'));
      if (tab) page.tabMenu(tab, ev.clientX, ev.clientY);
    });
    // A press in the chrome leaves the keyboard where it is, in the current pane: what
    // opens a sheet, a menu or a text field moves it there itself.
    ['tabbar', 'findbar', 'toast'].forEach(function (id) {
      $(id).addEventListener('mousedown', function (ev) { if (!isTextField(ev.target)) ev.preventDefault(); });
      $(id).addEventListener('click', function () { setTimeout(keyboardToPane, 0); });
    });
    $('newTab').addEventListener('click', function () { page.newTab(); });
    $('profiles').addEventListener('click', function (ev) { ev.stopPropagation(); page.profilesMenu(); });
    $('settingsBtn').addEventListener('click', function () { page.openSettings(); });

    var input = $('findInput');
    input.addEventListener('input', function () { page.doFind(true); });
    input.addEventListener('keydown', function (ev) {
      if (ev.key === 'Enter') { ev.preventDefault(); page.doFind(!ev.shiftKey); }
      else if (ev.key === 'Escape') { ev.preventDefault(); page.hideFind(false); }
    });
    $('findNext').addEventListener('click', function () { page.doFind(true); });
    $('findPrev').addEventListener('click', function () { page.doFind(false); });
    $('findCase').addEventListener('click', function () {
      page.findCase = !page.findCase;
      $('findCase').classList.toggle('on', page.findCase);
      page.doFind(true);
    });
    $('findClose').addEventListener('click', function () { page.hideFind(true); });

    $('scrim').addEventListener('click', function (ev) { if (ev.target === $('scrim')) page.closeSheet(); });

    doc.addEventListener('click', function (ev) {
      var menu = $('menu');
      if (!menu.hidden && !menu.contains(ev.target)) page.hideMenu();
    });
    // While the sheet is open the keyboard stays in it; a menu closes when the keyboard
    // leaves it.
    doc.addEventListener('focusin', function (ev) {
      var menu = $('menu');
      if (!menu.hidden && !menu.contains(ev.target)) menu.hidden = true;
      if (page.sheetOpen() && !$('sheet').contains(ev.target)) page.focusSheet();
    });
    doc.addEventListener('keydown', function (ev) {
      if (ev.key === 'Escape' && (page.sheetOpen() || !$('menu').hidden)) {
        // Its keypress would otherwise follow the keyboard into the pane, as an ESC for
        // the shell.
        ev.preventDefault();
        page.hideMenu();
        if (page.sheetOpen()) page.closeSheet();
      }
      if (isTextField(doc.activeElement)) return;
      if ((ev.ctrlKey || ev.metaKey) && ev.shiftKey && typeof ev.key === 'string' && ev.key.toLowerCase() === 't') {
        ev.preventDefault();
        page.newTab();
      }
    });
    win.addEventListener('resize', function () { page.layout(page.cur); });
    // The page never scrolls as a whole (focusing an element can scroll it into view): the
    // tab bar and the panes stay where they are.
    win.addEventListener('scroll', function () {
      if (win.scrollX || win.scrollY) win.scrollTo(0, 0);
    });
    if (typeof win.ResizeObserver === 'function') {
      new win.ResizeObserver(function () { page.layout(page.cur); }).observe($('stage'));
    }
  }

  // Marks of the start, for whoever measures it (the start-up benchmark).
  function mark(name) {
    try { if (win.performance && win.performance.mark) win.performance.mark(name); } catch (e) { /* no timeline */ }
  }

  function start() {
    mark('ov:start');
    wire();
    var listening = Promise.all([
      listen('pty-data', function (p) { return page.router.data(p); }),
      listen('pty-exit', function (p) { page.router.exit(p); })
    ]).catch(function () { /* without events the panes still open */ });
    $('app').hidden = false;
    applyChrome();
    listening.then(function () {
      mark('ov:listening');
      return invoke('pty_shells').then(function (reply) {
        page.shells = reply && Array.isArray(reply.shells) ? reply.shells : [];
      }, function () { page.shells = []; });
    }).then(function () {
      mark('ov:shells');
      page.newTab();
      mark('ov:tab');
      invoke('orvel_app_ready').catch(function () {});
    });
  }

  start();
})(window);
