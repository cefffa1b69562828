// Tells the shell that the page has loaded and painted (orvel_app_ready), so the splash
// closes and the main window appears. A page that knows better opts out with
// <meta name="orvel-splash" content="manual"> and reports by itself.
//
// The report waits for the first animation frame after the load event, then 120 ms.
// A hidden window paints no frames at all, and the main window stays hidden until this
// very report arrives, so a short timer stands in for a frame that does not come.
(function () {
  'use strict';
  var ipc = window.__OV_IPC__;
  if (!ipc || typeof ipc.invoke !== 'function') return;
  try {
    if (window.top !== window) return;
  } catch (e) {
    return; // a frame whose top window cannot even be compared is not the top document
  }

  var FRAME_WAIT_MS = 150;
  var SETTLE_MS = 120;

  function optedOut() {
    var metas = document.getElementsByTagName('meta');
    for (var i = 0; i < metas.length; i++) {
      if (metas[i].getAttribute('name') === 'orvel-splash' &&
          metas[i].getAttribute('content') === 'manual') return true;
    }
    return false;
  }

  function send() {
    try {
      var p = ipc.invoke('orvel_app_ready', {});
      if (p && typeof p.then === 'function') p.then(null, function () {});
    } catch (e) { /* refused or failing bridge: the splash closer's time-out still ends the splash */ }
  }

  function report() {
    if (optedOut()) return;
    var painted = false;
    function onPaint() {
      if (painted) return;
      painted = true;
      setTimeout(send, SETTLE_MS);
    }
    // A hidden document paints no frame: waiting for one only delays the report.
    if (document.visibilityState === 'hidden') {
      onPaint();
      return;
    }
    if (typeof window.requestAnimationFrame === 'function') {
      try { window.requestAnimationFrame(onPaint); } catch (e) { /* timer below */ }
    }
    setTimeout(onPaint, FRAME_WAIT_MS);
  }

  if (document.readyState === 'complete') report();
  else window.addEventListener('load', report, { once: true });
})();
