// Text that reaches a terminal widget's text area other than as keys the widget
// translates itself: what an input method commits (compositions, dead keys, and the
// characters that desktop tools type as key events the keyboard map does not hold, such
// as emoji), and what the engine inserts itself (the middle click's paste of the primary
// selection). The widget would work these out from the text area's contents, which keep
// what was typed before them: it sent earlier input again. Here each commit goes to the
// shell exactly once, from the events that carry it.
(function (win) {
  'use strict';

  var ns = win.OvTerm = win.OvTerm || {};

  // A key the input method takes: its text, if any, comes with the events that follow.
  function isInputMethodKey(ev) {
    return (ev.type === 'keydown' || ev.type === 'keypress') && (ev.isComposing || ev.keyCode === 229);
  }

  // Where a pane's text comes from besides its keys. `pane` has `el` (which holds the
  // widget), `term` and `dead`; `hooks.send(text)` types text into the shell,
  // `hooks.paste(text)` pastes it.
  function watchTextArea(pane, hooks) {
    var term = pane.term;
    var doc = pane.el.ownerDocument;
    var state = { composing: false, methodKey: false, middleUntil: 0, middleForProgram: false, preedit: null };
    pane.textInput = state;

    function fromArea(ev) { return !!term.textarea && ev.target === term.textarea; }

    // The text being composed, drawn over the cursor's cell until it is committed.
    function showPreedit(text) {
      if (text == null || text === '') {
        if (state.preedit) { state.preedit.remove(); state.preedit = null; }
        return;
      }
      var host = term.element && term.element.parentNode;
      if (!host) return;
      if (!state.preedit) {
        state.preedit = doc.createElement('span');
        state.preedit.className = 'preedit';
        host.appendChild(state.preedit);
      }
      var screen = term.element.querySelector('.xterm-screen') || term.element;
      var box = screen.getBoundingClientRect();
      var hostBox = host.getBoundingClientRect();
      var cellW = box.width / Math.max(1, term.cols);
      var cellH = box.height / Math.max(1, term.rows);
      var buf = term.buffer.active;
      var el = state.preedit;
      el.textContent = text;
      el.style.left = (box.left - hostBox.left + buf.cursorX * cellW) + 'px';
      el.style.top = (box.top - hostBox.top + buf.cursorY * cellH) + 'px';
      el.style.height = cellH + 'px';
      el.style.lineHeight = cellH + 'px';
      el.style.fontFamily = term.options.fontFamily;
      el.style.fontSize = term.options.fontSize + 'px';
      var theme = term.options.theme || {};
      if (theme.foreground) el.style.color = theme.foreground;
      if (theme.background) el.style.background = theme.background;
    }

    function listen(type, fn) {
      pane.el.addEventListener(type, function (ev) {
        if (!fromArea(ev)) return;
        // The widget's own handling of these events never runs.
        ev.stopPropagation();
        fn(ev);
      }, true);
    }

    listen('compositionstart', function () {
      state.composing = true;
      state.methodKey = false;
      showPreedit(null);
    });
    listen('compositionupdate', function (ev) { showPreedit(ev.data || ''); });
    // The committed text, or nothing when the composition was given up. The engine also
    // ends a commit that never started a composition (a dead key's result, an emoji).
    listen('compositionend', function (ev) {
      state.composing = false;
      state.methodKey = false;
      showPreedit(null);
      if (ev.data) hooks.send(String(ev.data));
    });
    // Text an input method commits outright after taking its key; the widget would drop
    // it, having seen the key. Other text (an on-screen keyboard's) stays the widget's.
    pane.el.addEventListener('input', function (ev) {
      if (!fromArea(ev) || ev.inputType !== 'insertText' || !state.methodKey || state.composing || !ev.data) return;
      ev.stopPropagation();
      state.methodKey = false;
      hooks.send(String(ev.data));
    }, true);
    // What the engine pastes into the text area itself: the primary selection on a middle
    // click. It goes to the shell as a paste; the text area keeps nothing.
    pane.el.addEventListener('beforeinput', function (ev) {
      if (!fromArea(ev)) return;
      var type = ev.inputType;
      if (type !== 'insertFromPaste' && type !== 'insertFromPasteAsQuotation') return;
      ev.preventDefault();
      ev.stopPropagation();
      var text = ev.data;
      if (text == null && ev.dataTransfer) text = ev.dataTransfer.getData('text/plain');
      var forProgram = state.middleForProgram;
      state.middleUntil = 0;
      state.middleForProgram = false;
      if (text && !forProgram) hooks.paste(String(text));
    }, true);

    // A middle click: the engine pastes the primary selection as it is now. The paste
    // event it sends first carries the clipboard instead, and is not the paste.
    pane.el.addEventListener('mousedown', function (ev) {
      if (ev.button !== 1) return;
      state.middleUntil = Date.now() + 1000;
      // A program that reads the mouse gets the click instead, as in other terminals;
      // Shift pastes all the same.
      state.middleForProgram = !!(term.modes && term.modes.mouseTrackingMode !== 'none') && !ev.shiftKey;
    }, true);
  }

  // Whether a paste event is the first half of a middle click's paste (see above).
  function isMiddleClickPaste(pane) {
    var state = pane.textInput;
    return !!state && Date.now() < state.middleUntil;
  }

  // For the widget's key handler: true when the key belongs to the input method, which
  // is then told to expect its text.
  function takesInputMethodKey(pane, ev) {
    if (!isInputMethodKey(ev)) return false;
    if (pane.textInput && ev.type === 'keydown') pane.textInput.methodKey = true;
    return true;
  }

  ns.isInputMethodKey = isInputMethodKey;
  ns.watchTextArea = watchTextArea;
  ns.isMiddleClickPaste = isMiddleClickPaste;
  ns.takesInputMethodKey = takesInputMethodKey;
})(window);
