// What the tests read of the running terminal page, as `window.__ovTerm`. Installed before
// the page's own scripts (at document start in the end-to-end program, first in the page
// tests' context): it takes the page's shared `page` record when app.js hands it to the
// first module, and reads everything through it from then on.
(function (win) {
  'use strict';
  // Only the embedded front end (the window's top frame) is the terminal page.
  if (win.location && win.location.protocol && win.location.protocol !== 'ov:') return;

  var ns = win.OvTerm = win.OvTerm || {};
  var addTabsAndPanes;
  Object.defineProperty(ns, 'addTabsAndPanes', {
    configurable: true,
    enumerable: true,
    get: function () { return addTabsAndPanes; },
    set: function (add) {
      addTabsAndPanes = function (page) {
        expose(page);
        return add.apply(this, arguments);
      };
    }
  });

  function expose(page) {
    // The page is up once its first tab is open (after the shells are known).
    var ready = new Promise(function (resolve) {
      (function check() {
        if (page.tabs.length > 0) resolve();
        else win.setTimeout(check, 10);
      })();
    });
    var hooks = {
      get tabs() { return page.tabs; },
      get cur() { return page.cur; },
      get shells() { return page.shells; },
      get cfg() { return page.cfg; },
      get lang() { return page.L; },
      get byPty() { return page.router.byPty; },
      get early() { return page.router.early; },
      ready: ready,
      // The visible text of a pane's buffer, lines joined by "\n", trailing blanks trimmed.
      text: function (pane) {
        var buf = pane.term.buffer.active;
        var out = [];
        for (var i = 0; i < buf.length; i++) {
          var line = buf.getLine(i);
          out.push(line ? line.translateToString(true) : '');
        }
        return out.join('\n').replace(/\s+$/, '');
      }
    };
    ['newTab', 'closeTab', 'selectTab', 'split', 'closePane', 'focusPane', 'cycleTab', 'zoom', 'openSettings',
      'closeSheet', 'openFind', 'copyText', 'pasteInto', 'paneMenu', 'tabMenu', 'profilesMenu', 'tabTitle'
    ].forEach(function (name) {
      Object.defineProperty(hooks, name, { enumerable: true, get: function () { return page[name]; } });
    });
    win.__ovTerm = hooks;
  }
})(window);
