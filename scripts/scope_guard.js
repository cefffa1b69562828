// The scope guard keeps a panel window on its own panel. When a document of the start
// address's origin turns out to be the launcher's entry page, or a page that the entry
// page sent the window to, it is replaced by the start address. Other hosts, the panel's
// own area, sign-in and hand-off addresses and frames are left alone, and a loop stop
// keeps it from bouncing for ever when the start address itself leads to the launcher.
(function () {
  'use strict';
  var KEEP_PARAMS = ['auth', 'next', 'redirect', 'share', 'orvel_sso', 'signin', 'login', 'ticket'];
  var LAUNCHER_ENTRIES = ['', '/', '/index.html', '/index.htm', '/home'];
  var BROWSER_AREA = '/app/browser';
  var BOUNCE_KEY = 'orvel.scope.bounce';
  var BOUNCE_WINDOW_MS = 15000;
  var BOUNCE_LIMIT = 3;
  var FALLBACK_PARAM = 'ovb';
  var FALLBACK_LIMIT = 2;

  function isLauncherEntry(path) {
    return LAUNCHER_ENTRIES.indexOf(path) !== -1;
  }

  function parse(text) {
    try {
      return new URL(text);
    } catch (e) {
      return null;
    }
  }

  function sameOrigin(a, b) {
    return a.origin !== 'null' && a.origin === b.origin;
  }

  // The address to go back to, or '' to leave the page alone.
  function scopeTarget(start, here, referrer) {
    var s = parse(start);
    var h = parse(here);
    if (!s || !h || !sameOrigin(s, h)) return '';
    var panel = /^\/app\/[^/]+/.exec(s.pathname);
    if (!panel) return '';
    var area = panel[0];
    if (area === BROWSER_AREA) return '';
    if (h.pathname === area || h.pathname.indexOf(area + '/') === 0) return '';
    for (var i = 0; i < KEEP_PARAMS.length; i++) {
      if (h.searchParams.has(KEEP_PARAMS[i])) return '';
    }
    if (isLauncherEntry(h.pathname)) return s.href;
    if (referrer) {
      var r = parse(referrer);
      if (r && sameOrigin(s, r) && isLauncherEntry(r.pathname)) return s.href;
    }
    return '';
  }

  // The count of the current series from session storage: a record is honoured only
  // while its time lies less than the window before now, and never when it lies ahead
  // (a clock moved back would otherwise keep the guard silent until then).
  function storedCount(now) {
    var raw = window.sessionStorage.getItem(BOUNCE_KEY);
    if (!raw) return 0;
    var rec = JSON.parse(raw);
    if (!rec || typeof rec !== 'object' || typeof rec.t !== 'number' || typeof rec.n !== 'number') return 0;
    var age = now - rec.t;
    if (!(age >= 0 && age < BOUNCE_WINDOW_MS)) return 0;
    return rec.n | 0;
  }

  // Without session storage the count rides along in the address.
  function bounceByAddress(here, target) {
    var seen = 0;
    var m = /[?&]ovb=(\d+)/.exec(here);
    if (m) seen = Math.min(parseInt(m[1], 10), 2147483647);
    if (seen >= FALLBACK_LIMIT) return;
    var next = new URL(target);
    next.searchParams.set(FALLBACK_PARAM, String(seen + 1));
    window.location.replace(next.href);
  }

  try {
    if (window.__OV_SCOPE_GUARD__) return;
    window.__OV_SCOPE_GUARD__ = true;
    if (window.top !== window) return;
    var start = window.__OV_PANEL_URL;
    if (typeof start !== 'string' || !start) return;
    var here = String(window.location.href);
    var referrer = '';
    try {
      referrer = String(document.referrer || '');
    } catch (e) { /* counts as none */ }
    var target = scopeTarget(start, here, referrer);
    if (!target) return;
    var counted = false;
    try {
      var now = Date.now();
      var n = storedCount(now);
      if (n >= BOUNCE_LIMIT) return;
      window.sessionStorage.setItem(BOUNCE_KEY, JSON.stringify({ n: n + 1, t: now }));
      counted = true;
    } catch (e) { /* storage unusable: the address counts instead */ }
    if (counted) window.location.replace(target);
    else bounceByAddress(here, target);
  } catch (e) { /* the guard never breaks a page */ }
})();
