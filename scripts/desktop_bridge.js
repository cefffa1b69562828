// The desktop bridge: answers the speech messages that the platform's panel pages post
// to the window above them, with the shell's speech commands, and marks the page as
// running in the desktop shell. A page that gets no pong keeps its own speech.
//
// Messages: {type: "orvel.tts.speak", text, lang?, rate?}, {type: "orvel.tts.stop"},
// {type: "orvel.tts.ping"}, answered by {type: "orvel.tts.pong"} when speech is there.
(function () {
  'use strict';
  if (window.__ORVEL_DESKTOP_BRIDGE_INSTALLED__) return;
  window.__ORVEL_DESKTOP_BRIDGE_INSTALLED__ = true;
  window.__ORVEL_DESKTOP__ = true;

  // The maker's domain, a build setting written in when the page scripts are joined.
  var MAKER_DOMAIN = '@ORVEL_MAKER_DOMAIN@';
  var MAX_TEXT = 400; // UTF-16 units
  var PREFIX = 'orvel.tts.';

  var nativeTtsProbed = false;
  var nativeTtsAvailable = false;

  function isTrustedOrigin(origin) {
    try {
      if (origin === window.location.origin) return true;
    } catch (e) { /* no own origin to compare with */ }
    var host;
    try {
      host = new URL(origin).hostname;
    } catch (e) {
      return false;
    }
    return host === MAKER_DOMAIN || host.slice(-(MAKER_DOMAIN.length + 1)) === '.' + MAKER_DOMAIN ||
      host === 'localhost' || host === '127.0.0.1';
  }

  // The promise of the framework's invoke, or null when there is none or it throws.
  function invoke(cmd, args) {
    try {
      var api = window.__OV_API__;
      if (!api || typeof api.invoke !== 'function') return null;
      return api.invoke(cmd, args);
    } catch (e) {
      return null;
    }
  }

  function isThenable(p) {
    return !!p && typeof p.then === 'function';
  }

  // A call whose answer nobody looks at; its rejection is caught here.
  function fire(cmd, args) {
    var p = invoke(cmd, args);
    if (isThenable(p)) p.then(null, function () {});
  }

  // Asks the shell once per page load; while the first answer is on its way, speech
  // counts as unavailable.
  function probeNativeTts() {
    if (nativeTtsProbed) return Promise.resolve(nativeTtsAvailable);
    nativeTtsProbed = true;
    var p = invoke('tts_available', {});
    if (!isThenable(p)) {
      nativeTtsAvailable = false;
      return Promise.resolve(false);
    }
    return Promise.resolve(p).then(function (v) {
      nativeTtsAvailable = !!v;
      return nativeTtsAvailable;
    }, function () {
      nativeTtsAvailable = false;
      return false;
    });
  }

  // The first MAX_TEXT units; a cut through a surrogate pair drops its first half, which
  // alone would make the whole call invalid.
  function cutText(text) {
    var cut = text.slice(0, MAX_TEXT);
    var last = cut.charCodeAt(cut.length - 1);
    if (last >= 0xD800 && last <= 0xDBFF) cut = cut.slice(0, -1);
    return cut.trim();
  }

  function speak(data) {
    var text = cutText(typeof data.text === 'string' ? data.text : '');
    if (!text) return;
    var lang = typeof data.lang === 'string' ? data.lang : 'fa-IR';
    var rate = typeof data.rate === 'number' && data.rate > 0 && data.rate <= 2 ? data.rate : 1.0;
    probeNativeTts().then(function (available) {
      if (available) fire('tts_speak', { text: text, lang: lang, rate: rate });
    });
  }

  function pong(ev) {
    probeNativeTts().then(function (available) {
      if (!available) return;
      try {
        var target = ev.source || window;
        target.postMessage({ type: PREFIX + 'pong' }, ev.origin === 'null' ? '*' : ev.origin);
      } catch (e) { /* the frame went away or refused the message */ }
    });
  }

  window.addEventListener('message', function (ev) {
    var data = ev.data;
    if (!data || typeof data.type !== 'string' || data.type.indexOf(PREFIX) !== 0) return;
    if (!isTrustedOrigin(ev.origin)) return;
    switch (data.type) {
      case PREFIX + 'speak':
        speak(data);
        break;
      case PREFIX + 'stop':
        if (nativeTtsAvailable) fire('tts_stop', {});
        break;
      case PREFIX + 'ping':
        pong(ev);
        break;
      default:
        break; // the pong, and types this bridge does not know
    }
  });
})();
