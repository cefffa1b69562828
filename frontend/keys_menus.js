// Keys and menus: the key table of a terminal widget and what its actions do, the find bar
// and zoom, the menus and where they go, and the clipboard with paste cleaning.
(function (win) {
  'use strict';

  var ns = win.OvTerm = win.OvTerm || {};

  var KEY_LIST = [
    ['k_newTab', 'Ctrl+Shift+T'], ['k_closePane', 'Ctrl+Shift+W'], ['k_nextTab', 'Ctrl+Tab'],
    ['k_prevTab', 'Ctrl+Shift+Tab'], ['k_copy', 'Ctrl+Shift+C'], ['k_paste', 'Ctrl+Shift+V'],
    ['k_find', 'Ctrl+Shift+F'], ['k_splitRight', 'Alt+Shift+D'], ['k_splitDown', 'Alt+Shift+-'],
    ['k_focus', 'Alt+←/→/↑/↓'], ['k_zoom', 'Ctrl+= / Ctrl+- / Ctrl+0'], ['k_settings', 'Ctrl+,']
  ];

  var SEARCH_MARKS = {
    matchOverviewRuler: '#f6c343', activeMatchColorOverviewRuler: '#ff8c00',
    matchBackground: '#f6c34366', activeMatchBackground: '#ff8c00aa'
  };

  // `colour` (#rrggbbaa) laid over the opaque `background` (#rrggbb), as #rrggbb.
  function overBackground(colour, background) {
    var c = /^#([0-9a-f]{6})([0-9a-f]{2})?$/i.exec(colour);
    var b = /^#([0-9a-f]{6})$/i.exec(background);
    if (!c || !b) return colour;
    var alpha = c[2] == null ? 1 : parseInt(c[2], 16) / 255;
    var out = '#';
    for (var i = 0; i < 6; i += 2) {
      var top = parseInt(c[1].slice(i, i + 2), 16);
      var under = parseInt(b[1].slice(i, i + 2), 16);
      var v = Math.round(top * alpha + under * (1 - alpha));
      out += (v < 16 ? '0' : '') + v.toString(16);
    }
    return out;
  }

  // The search add-on's decorations for a pane of the given background. The widget paints
  // a mark as the cell's own background and drops its transparency, which leaves the
  // pane's light text on an opaque yellow; so each mark's colour is laid over the
  // background here, as a translucent mark would show.
  function searchDecorations(background) {
    return {
      matchOverviewRuler: SEARCH_MARKS.matchOverviewRuler,
      activeMatchColorOverviewRuler: SEARCH_MARKS.activeMatchColorOverviewRuler,
      matchBackground: overBackground(SEARCH_MARKS.matchBackground, background),
      activeMatchBackground: overBackground(SEARCH_MARKS.activeMatchBackground, background)
    };
  }

  // Pasted text must stay text: a bracketed-paste start or end marker inside it would let
  // the rest run as typed commands, so every such marker (7-bit and 8-bit forms) goes.
  // Removal repeats until none is left, since removing one can join the halves of another.
  var PASTE_MARK = /(?:\x1b\[|\x9b)20[01]~/g;
  function sanitizePaste(text) {
    var s = text == null ? '' : String(text);
    for (;;) {
      var next = s.replace(PASTE_MARK, '');
      if (next === s) return s;
      s = next;
    }
  }

  // Where a menu of size w x h opened at x, y goes so that it stays inside the window.
  function placeMenu(x, y, w, h, vw, vh) {
    return {
      left: Math.max(4, Math.min(x, vw - w - 6)),
      top: Math.max(4, Math.min(y, vh - h - 6))
    };
  }

  // The key table of a terminal widget: the action a key-down event asks for, or null
  // when the key belongs to the shell. `env`: isWin, hasSelection, paneCount.
  function keyAction(ev, env) {
    if (ev.type !== 'keydown') return null;
    var ctrl = !!(ev.ctrlKey || ev.metaKey);
    var shift = !!ev.shiftKey;
    var alt = !!ev.altKey;
    var key = typeof ev.key === 'string' ? ev.key : '';
    var k = key.length === 1 ? key.toLowerCase() : key;
    // The engine names Shift+Tab (the back-tab key) "Unidentified"; its key code says Tab.
    if (k === 'Unidentified' && ev.code === 'Tab') k = 'Tab';
    if (ctrl && shift && k === 'c') return 'copy';
    if (ctrl && shift && k === 'v') return 'paste';
    if (ctrl && !shift && k === 'v' && env.isWin) return 'paste';
    if (ctrl && !shift && k === 'c' && env.isWin && env.hasSelection) return 'copyClear';
    if (ctrl && shift && k === 't') return 'newTab';
    if (ctrl && shift && k === 'w') return 'closePane';
    if (ctrl && shift && k === 'f') return 'find';
    if (ctrl && k === 'Tab') return shift ? 'prevTab' : 'nextTab';
    if (alt && shift && (k === 'd' || k === '+' || k === '=')) return 'splitRow';
    if (alt && shift && (k === '_' || k === '-')) return 'splitCol';
    if (alt && env.paneCount > 1) {
      if (k === 'ArrowRight' || k === 'ArrowDown') return 'focusNext';
      if (k === 'ArrowLeft' || k === 'ArrowUp') return 'focusPrev';
    }
    if (ctrl && (k === '=' || k === '+')) return 'zoomIn';
    if (ctrl && k === '-') return 'zoomOut';
    if (ctrl && k === '0') return 'zoomReset';
    if (ctrl && k === ',') return 'settings';
    return null;
  }

  // Keys that belong to the program but that the engine would take for itself before the
  // widget sees them (Ctrl+/ selects all, Ctrl+. and Ctrl+; open the emoji chooser), or
  // that the widget does not translate: the bytes a terminal sends for them, or null.
  // Ctrl+/ is ^_ (an undo in many line editors); Ctrl+. and Ctrl+; have no control
  // character and send the character itself, as other terminals do.
  var PROGRAM_KEYS = { '/': '\x1f', '.': '.', ';': ';' };
  function programKeyData(ev) {
    if (ev.type !== 'keydown' || !ev.ctrlKey || ev.altKey || ev.metaKey || ev.shiftKey) return null;
    if (ev.isComposing || ev.keyCode === 229) return null;
    var key = typeof ev.key === 'string' ? ev.key : '';
    return Object.prototype.hasOwnProperty.call(PROGRAM_KEYS, key) ? PROGRAM_KEYS[key] : null;
  }

  // Keys, find, menus and clipboard of the running page: adds their functions to `page`
  // (app.js).
  function addKeysAndMenus(page) {
    var doc = page.doc;
    var $ = page.$;
    var h = page.h;
    var t = page.t;
    var toast = page.toast;

    // -------------------------------------------------------------- clipboard

    function copyFallback(text, quiet) {
      var ta = h('textarea', { 'aria-hidden': 'true', className: 'clipfallback' });
      ta.value = text;
      doc.body.appendChild(ta);
      try {
        ta.select();
        if (doc.execCommand('copy') && !quiet) toast(t('copied'));
      } catch (e) { /* nothing more to try */ }
      ta.remove();
    }

    function copyText(text, quiet) {
      var clip = win.navigator && win.navigator.clipboard;
      if (clip && typeof clip.writeText === 'function') {
        return Promise.resolve().then(function () { return clip.writeText(text); }).then(function () {
          if (!quiet) toast(t('copied'));
        }, function () { copyFallback(text, quiet); });
      }
      copyFallback(text, quiet);
      return Promise.resolve();
    }

    // The engine's own paste takes the clipboard's text in each of the forms desktop
    // programs offer it (UTF8_STRING, STRING, text/plain;charset=utf-8) and hands it to
    // the pane's paste handler, which cleans it for the widget. The asynchronous clipboard
    // reads only the last of these forms, so it is what remains when the engine refuses.
    function pasteInto(pane) {
      if (!pane || pane.closed) return Promise.resolve();
      page.focusPane(pane);
      var area = pane.term.textarea;
      if (area && doc.activeElement === area) {
        try {
          if (doc.execCommand('paste')) return Promise.resolve();
        } catch (e) { /* refused: try the other way */ }
      }
      var clip = win.navigator && win.navigator.clipboard;
      if (!clip || typeof clip.readText !== 'function') return Promise.resolve();
      return Promise.resolve().then(function () { return clip.readText(); }).then(function (text) {
        if (text && !pane.closed) pane.term.paste(sanitizePaste(text));
      }, function () { /* refused: nothing to paste */ });
    }

    function copySelection(pane, clear) {
      if (!pane || !pane.term.hasSelection()) return;
      copyText(pane.term.getSelection(), false);
      if (clear) pane.term.clearSelection();
    }

    // A link in the output is copied, never opened: the page opens no address at all.
    function linkActivated(ev, uri) {
      if (ev && typeof ev.preventDefault === 'function') ev.preventDefault();
      copyText(String(uri), true);
      toast(t('linkCopied'));
    }

    // -------------------------------------------------------------- keys, zoom, find

    function keyInTerminal(pane, ev) {
      // While the settings sheet or a menu is open no key reaches the shell; Escape
      // closes them (the widget would otherwise take it for the shell).
      if (page.sheetOpen() || !$('menu').hidden) {
        if (ev.type === 'keydown' && ev.key === 'Escape') {
          hideMenu();
          if (page.sheetOpen()) page.closeSheet();
        }
        if (typeof ev.preventDefault === 'function') ev.preventDefault();
        return false;
      }
      // What the input method takes comes back as text (text_input.js).
      if (ns.takesInputMethodKey(pane, ev)) return false;
      var action = keyAction(ev, {
        isWin: page.isWin, hasSelection: pane.term.hasSelection(), paneCount: pane.tab.panes.length
      });
      if (!action) {
        var data = programKeyData(ev);
        if (data == null) return true;
        if (typeof ev.preventDefault === 'function') ev.preventDefault();
        pane.term.input(data, true);
        return false;
      }
      if (typeof ev.preventDefault === 'function') ev.preventDefault();
      runAction(action, pane);
      return false;
    }

    function runAction(action, pane) {
      switch (action) {
        case 'copy': copySelection(pane, false); break;
        case 'copyClear': copySelection(pane, true); break;
        case 'paste': pasteInto(pane); break;
        case 'newTab': page.newTab(); break;
        case 'closePane': page.closePane(pane); break;
        case 'find': openFind(); break;
        case 'nextTab': page.cycleTab(1); break;
        case 'prevTab': page.cycleTab(-1); break;
        case 'splitRow': page.split('row'); break;
        case 'splitCol': page.split('col'); break;
        case 'focusNext': page.focusStep(1); break;
        case 'focusPrev': page.focusStep(-1); break;
        case 'zoomIn': zoom(1); break;
        case 'zoomOut': zoom(-1); break;
        case 'zoomReset': zoom(0); break;
        case 'settings': page.openSettings(); break;
      }
    }

    function zoom(step) {
      var size = Number(page.cfg.fontSize);
      if (isNaN(size)) size = 14;
      page.cfg.fontSize = step === 0 ? 14 : Math.min(36, Math.max(8, size + step));
      page.store.set('cfg', page.cfg);
      page.eachPane(function (p) { p.term.options.fontSize = page.cfg.fontSize; });
      page.tabs.forEach(page.layout);
    }

    function findPane() { return page.cur && page.cur.focus && !page.cur.focus.closed ? page.cur.focus : null; }

    function openFind() {
      var bar = $('findbar');
      var input = $('findInput');
      bar.hidden = false;
      input.focus();
      input.select();
    }

    function doFind(forward) {
      var pane = findPane();
      var q = $('findInput').value;
      if (!pane || !pane.search || !q) return;
      var opts = { caseSensitive: page.findCase, decorations: searchDecorations(ns.schemeOf(page.cfg).background) };
      pane.searching = true;
      if (forward) pane.search.findNext(q, opts);
      else pane.search.findPrevious(q, opts);
      markActiveMatch(pane);
    }

    function clearActiveMark(pane) {
      (pane.activeMarks || []).forEach(function (d) { try { d.dispose(); } catch (e) { /* gone */ } });
      pane.activeMarks = [];
    }

    // The add-on selects the active match, and the widget paints the selection over every
    // mark beneath it: the active match gets a mark of its own above the selection, over
    // the cells the add-on selected, with its ruler mark.
    function markActiveMatch(pane) {
      if (pane.closed) return;
      clearActiveMark(pane);
      var term = pane.term;
      var at = pane.searching && term.hasSelection() ? term.getSelectionPosition() : null;
      if (!at) return;
      var marks = searchDecorations(ns.schemeOf(page.cfg).background);
      var buf = term.buffer.active;
      for (var y = at.start.y; y <= at.end.y; y++) {
        var from = y === at.start.y ? at.start.x : 0;
        var to = y === at.end.y ? at.end.x : term.cols;
        if (to <= from) continue;
        var marker = term.registerMarker(y - (buf.baseY + buf.cursorY));
        if (!marker) continue;
        // The add-on leaves the active match out of the ruler when its line has a mark;
        // this one spans the ruler, which draws it over the line's other marks.
        var mark = term.registerDecoration({
          marker: marker, x: from, width: to - from, backgroundColor: marks.activeMatchBackground, layer: 'top',
          overviewRulerOptions: y === at.start.y ? { color: marks.activeMatchColorOverviewRuler, position: 'full' } : undefined
        });
        pane.activeMarks.push(marker);
        if (mark) pane.activeMarks.push(mark);
      }
    }

    function hideFind(clearMarks) {
      $('findbar').hidden = true;
      var pane = findPane();
      if (!pane) return;
      if (clearMarks && pane.search) {
        pane.searching = false;
        clearActiveMark(pane);
        pane.search.clearDecorations();
      }
      page.focusPane(pane);
    }

    // -------------------------------------------------------------- menus

    // The keyboard goes back to the pane that had it.
    function focusBack() {
      var pane = findPane();
      if (pane) page.focusPane(pane);
    }

    // Hides the menu; when it held the keyboard, the pane gets it back.
    function hideMenu() {
      var menu = $('menu');
      if (menu.hidden) return;
      var hadFocus = menu.contains(doc.activeElement);
      menu.hidden = true;
      if (hadFocus) focusBack();
    }

    function menuButtons() { return Array.prototype.slice.call($('menu').querySelectorAll('button')); }

    // Up and down move between the items, Escape closes the menu.
    function menuKey(ev) {
      var buttons = menuButtons();
      var i = buttons.indexOf(doc.activeElement);
      if (ev.key === 'Escape') {
        ev.preventDefault();
        ev.stopPropagation();
        hideMenu();
      } else if (ev.key === 'ArrowDown' || ev.key === 'ArrowUp') {
        ev.preventDefault();
        if (!buttons.length) return;
        var step = ev.key === 'ArrowDown' ? 1 : -1;
        var next = i < 0 ? (step > 0 ? 0 : buttons.length - 1) : (i + step + buttons.length) % buttons.length;
        buttons[next].focus();
      }
    }

    function showMenu(items, x, y) {
      var menu = $('menu');
      menu.textContent = '';
      items.forEach(function (it) {
        if (it === '-') { menu.appendChild(h('hr')); return; }
        var b = h('button', { type: 'button', role: 'menuitem' }, [h('span', { className: 'ml', text: it.label })]);
        if (it.hint) b.appendChild(h('kbd', { text: it.hint }));
        b.addEventListener('click', function (ev) {
          ev.stopPropagation();
          hideMenu();
          it.action();
        });
        menu.appendChild(b);
      });
      if (!menu.ovKeys) {
        menu.ovKeys = true;
        menu.addEventListener('keydown', menuKey);
      }
      menu.hidden = false;
      var pos = placeMenu(x, y, menu.offsetWidth, menu.offsetHeight, win.innerWidth, win.innerHeight);
      menu.style.left = pos.left + 'px';
      menu.style.top = pos.top + 'px';
      // The keyboard moves into the menu, so that no key meant for it reaches a shell.
      var first = menuButtons()[0];
      if (first) first.focus();
    }

    function paneMenu(pane, x, y) {
      showMenu([
        { label: t('copy'), hint: 'Ctrl+Shift+C', action: function () { copySelection(pane, false); page.focusPane(pane); } },
        { label: t('paste'), hint: 'Ctrl+Shift+V', action: function () { pasteInto(pane); } },
        { label: t('selectAll'), action: function () { pane.term.selectAll(); page.focusPane(pane); } },
        { label: t('find'), hint: 'Ctrl+Shift+F', action: openFind },
        '-',
        { label: t('splitRight'), hint: 'Alt+Shift+D', action: function () { page.focusPane(pane); page.split('row'); } },
        { label: t('splitDown'), hint: 'Alt+Shift+-', action: function () { page.focusPane(pane); page.split('col'); } },
        { label: t('clear'), action: function () { pane.term.clear(); page.focusPane(pane); } },
        { label: t('closePane'), hint: 'Ctrl+Shift+W', action: function () { page.closePane(pane); } }
      ], x, y);
    }

    function tabMenu(tab, x, y) {
      showMenu([
        { label: t('rename'), action: function () {
          // The prompt holds the page until it is answered: the menu's hiding is drawn
          // first, so it does not stay painted behind the dialog.
          page.nextFrame().then(page.nextFrame).then(function () {
            var answer = win.prompt(t('renamePrompt'), page.tabTitle(tab));
            if (answer != null) {
              tab.custom = String(answer).trim();
              page.renderTabs();
            }
            focusBack();
          });
        } },
        { label: t('duplicate'), action: function () {
          var p = tab.focus || tab.panes[0];
          page.newTab(p ? p.shell : '');
        } },
        { label: t('splitRight'), action: function () { page.selectTab(tab); page.split('row'); } },
        '-',
        { label: t('closeTab'), action: function () { page.closeTab(tab); } }
      ], x, y);
    }

    function profilesMenu() {
      if (!page.shells.length) { toast(t('noShells')); return; }
      var items = page.shells.map(function (p) {
        return { label: page.shellLabel(p), action: function () { page.newTab(p.path); } };
      });
      items.push('-');
      items.push({ label: t('settings'), hint: 'Ctrl+,', action: page.openSettings });
      var r = $('profiles').getBoundingClientRect();
      showMenu(items, r.left, r.bottom + 4);
    }

    page.copyText = copyText;
    page.pasteInto = pasteInto;
    page.linkActivated = linkActivated;
    page.keyInTerminal = keyInTerminal;
    page.zoom = zoom;
    page.findPane = findPane;
    page.openFind = openFind;
    page.doFind = doFind;
    page.hideFind = hideFind;
    page.markActiveMatch = markActiveMatch;
    page.hideMenu = hideMenu;
    page.focusBack = focusBack;
    page.paneMenu = paneMenu;
    page.tabMenu = tabMenu;
    page.profilesMenu = profilesMenu;
  }

  ns.KEY_LIST = KEY_LIST;
  ns.overBackground = overBackground;
  ns.searchDecorations = searchDecorations;
  ns.sanitizePaste = sanitizePaste;
  ns.placeMenu = placeMenu;
  ns.keyAction = keyAction;
  ns.programKeyData = programKeyData;
  ns.addKeysAndMenus = addKeysAndMenus;
})(window);
