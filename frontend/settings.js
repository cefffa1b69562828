// Settings: the stored record, the defaults under it, the form's clamped numbers, the
// widget options they give, and the settings sheet of the running page.
(function (win) {
  'use strict';

  var ns = win.OvTerm = win.OvTerm || {};
  var SCHEMES = ns.SCHEMES;

  var FONT_DEFAULT = '"Cascadia Mono", "Cascadia Code", Consolas, "DejaVu Sans Mono", "Ubuntu Mono", monospace';
  var FONTS = [
    [FONT_DEFAULT, 'Cascadia Mono / Consolas'],
    ['"DejaVu Sans Mono", monospace', 'DejaVu Sans Mono'],
    ['"Ubuntu Mono", monospace', 'Ubuntu Mono'],
    ['"Courier New", monospace', 'Courier New'],
    ['monospace', 'monospace']
  ];

  var DEF = {
    lang: null, theme: 'system', scheme: 'campbell', font: FONT_DEFAULT, fontSize: 14,
    cursor: 'bar', blink: true, scrollback: 10000, copyOnSelect: false, rightPaste: false,
    bell: true, shell: ''
  };

  // Local storage under "ov.term.<name>", as JSON; any failure reads as the default.
  function makeStore(storage) {
    return {
      get: function (name, def) {
        try {
          var raw = storage.getItem('ov.term.' + name);
          return raw == null ? def : JSON.parse(raw);
        } catch (e) { return def; }
      },
      set: function (name, value) {
        try { storage.setItem('ov.term.' + name, JSON.stringify(value)); } catch (e) { /* full or refused */ }
      }
    };
  }

  // Defaults with the stored object's own properties laid over them.
  function mergeCfg(stored) {
    var cfg = {};
    var k;
    for (k in DEF) cfg[k] = DEF[k];
    if (stored && typeof stored === 'object' && !Array.isArray(stored)) {
      for (k in stored) if (Object.prototype.hasOwnProperty.call(stored, k)) cfg[k] = stored[k];
    }
    return cfg;
  }

  // A number from a form field, `def` when it is not a number or is 0, kept within lo..hi.
  function clampField(value, def, lo, hi) {
    var n = Number(value);
    if (isNaN(n) || n === 0) n = def;
    return Math.min(hi, Math.max(lo, n));
  }

  // Settings from the sheet's form values: the plain fields and the two clamped numbers.
  function settingsFromForm(cfg, form) {
    var next = mergeCfg(cfg);
    next.shell = form.shell;
    next.theme = form.theme;
    next.scheme = form.scheme;
    next.font = form.font;
    next.cursor = form.cursor;
    next.blink = !!form.blink;
    next.copyOnSelect = !!form.copyOnSelect;
    next.rightPaste = !!form.rightPaste;
    next.bell = !!form.bell;
    next.fontSize = clampField(form.fontSize, 14, 8, 36);
    next.scrollback = clampField(form.scrollback, 10000, 1000, 100000);
    return next;
  }

  function schemeOf(cfg) {
    return Object.prototype.hasOwnProperty.call(SCHEMES, cfg.scheme) ? SCHEMES[cfg.scheme] : SCHEMES.campbell;
  }

  function themeOf(scheme) {
    var th = {};
    for (var k in scheme) if (k !== 'name') th[k] = scheme[k];
    return th;
  }

  function termOptions(cfg) {
    var sb = Number(cfg.scrollback);
    return {
      fontFamily: cfg.font,
      fontSize: cfg.fontSize,
      cursorStyle: cfg.cursor,
      cursorBlink: !!cfg.blink,
      scrollback: sb > 0 ? sb : 10000,
      allowProposedApi: true,
      theme: themeOf(schemeOf(cfg)),
      macOptionIsMeta: true,
      rightClickSelectsWord: false,
      drawBoldTextInBrightColors: true,
      // The search marks' ruler, in the scroll bar's place and width.
      overviewRuler: { width: 14 }
    };
  }

  // The settings sheet: adds sheetOpen, openSettings and closeSheet to `page` (app.js).
  function addSettingsSheet(page) {
    var doc = page.doc;
    var $ = page.$;
    var h = page.h;
    var t = page.t;

    function sheetOpen() { return !$('scrim').hidden; }

    function selectEl(id, options, current) {
      return h('select', { id: id }, options.map(function (o) {
        return h('option', { value: o[0], selected: String(o[0]) === String(current), text: o[1] });
      }));
    }

    function row(labelKey, hintKey, control) {
      var label = h('div', { className: 'rl' }, [h('label', { 'for': control.id, text: t(labelKey) })]);
      if (hintKey) label.appendChild(h('div', { className: 'hint', text: t(hintKey) }));
      return h('div', { className: 'row' }, [label, h('div', { className: 'rc' }, [control])]);
    }

    function section(titleKey, rows) {
      return h('section', null, [h('h3', { text: t(titleKey) })].concat(rows));
    }

    function checkEl(id, on) { return h('input', { id: id, type: 'checkbox', checked: !!on }); }

    function numberEl(id, value, min, max, step) {
      return h('input', { id: id, type: 'number', min: min, max: max, step: step, value: value });
    }

    function appVersion() {
      var meta = doc.querySelector('meta[name="orvel-version"]');
      return meta ? meta.getAttribute('content') || '' : '';
    }

    function openSettings() {
      page.hideMenu();
      var sheet = $('sheet');
      sheet.textContent = '';
      var shellOpts = page.shells.map(function (p) { return [p.path, page.shellLabel(p)]; });
      var curShell = page.cfg.shell || (page.shells[0] ? page.shells[0].path : '');
      var schemeOpts = Object.keys(SCHEMES).map(function (k) { return [k, SCHEMES[k].name]; });
      var keys = h('div', { className: 'keys' });
      ns.KEY_LIST.forEach(function (k) {
        keys.appendChild(h('span', { text: t(k[0]) }));
        keys.appendChild(h('kbd', { text: k[1] }));
      });
      var save = h('button', { type: 'button', id: 'sSave', className: 'btn primary', text: t('save') });
      var cancel = h('button', { type: 'button', id: 'sCancel', className: 'btn', text: t('cancel') });
      [
        h('h2', { text: t('settings') }),
        section('general', [
          row('defaultShell', 'defaultShellHint', selectEl('sShell', shellOpts, curShell)),
          row('language', 'languageHint', selectEl('sLang', [['fa', 'فارسی'], ['en', 'English'], ['de', 'Deutsch']], page.L))
        ]),
        section('appearance', [
          row('theme', 'themeHint', selectEl('sTheme', [['system', t('th_system')], ['light', t('th_light')], ['dark', t('th_dark')]], page.cfg.theme)),
          row('scheme', 'schemeHint', selectEl('sScheme', schemeOpts, page.cfg.scheme)),
          row('font', 'fontHint', selectEl('sFont', FONTS, page.cfg.font)),
          row('fontSize', null, numberEl('sSize', page.cfg.fontSize, 8, 36, 1)),
          row('cursor', 'cursorHint', selectEl('sCursor', [['bar', t('cur_bar')], ['block', t('cur_block')], ['underline', t('cur_underline')]], page.cfg.cursor)),
          row('blink', null, checkEl('sBlink', page.cfg.blink))
        ]),
        section('behaviour', [
          row('scrollback', 'scrollbackHint', numberEl('sScroll', page.cfg.scrollback, 1000, 100000, 1000)),
          row('copyOnSelect', 'copyOnSelectHint', checkEl('sCopySel', page.cfg.copyOnSelect)),
          row('rightPaste', 'rightPasteHint', checkEl('sRight', page.cfg.rightPaste)),
          row('bell', 'bellHint', checkEl('sBell', page.cfg.bell))
        ]),
        section('keys', [keys]),
        section('about', [h('p', null, [t('aboutBody'), h('br'), t('version') + ' ' + ns.formatVersion(appVersion(), page.L)])]),
        h('footer', null, [cancel, save])
      ].forEach(function (c) { sheet.appendChild(c); });
      cancel.addEventListener('click', closeSheet);
      save.addEventListener('click', saveSettings);
      $('scrim').hidden = false;
      // The keyboard moves into the sheet: keys typed now are the sheet's, not a shell's.
      focusSheet();
    }

    // The sheet's first control takes the keyboard.
    function focusSheet() {
      var first = $('sheet').querySelector('select');
      if (first) first.focus();
    }

    function closeSheet() {
      $('scrim').hidden = true;
      page.focusBack();
    }

    function saveSettings() {
      var v = function (id) { return $(id).value; };
      var c = function (id) { return !!$(id).checked; };
      var next = settingsFromForm(page.cfg, {
        shell: v('sShell'), theme: v('sTheme'), scheme: v('sScheme'), font: v('sFont'),
        cursor: v('sCursor'), blink: c('sBlink'), copyOnSelect: c('sCopySel'),
        rightPaste: c('sRight'), bell: c('sBell'), fontSize: v('sSize'), scrollback: v('sScroll')
      });
      var lang = v('sLang');
      if (lang !== page.L && ns.LANGS.indexOf(lang) >= 0) { page.L = lang; next.lang = lang; }
      page.cfg = next;
      page.store.set('cfg', page.cfg);
      page.applyChrome();
      var opts = termOptions(page.cfg);
      var bg = schemeOf(page.cfg).background;
      page.eachPane(function (p) {
        var o = p.term.options;
        o.fontFamily = opts.fontFamily;
        o.fontSize = opts.fontSize;
        o.cursorStyle = opts.cursorStyle;
        o.cursorBlink = opts.cursorBlink;
        o.scrollback = opts.scrollback;
        o.theme = opts.theme;
        p.el.style.setProperty('--term-bg', bg);
      });
      page.tabs.forEach(page.layout);
      page.renderTabs();
      closeSheet();
    }

    page.sheetOpen = sheetOpen;
    page.focusSheet = focusSheet;
    page.openSettings = openSettings;
    page.closeSheet = closeSheet;
  }

  ns.FONTS = FONTS;
  ns.DEF = DEF;
  ns.makeStore = makeStore;
  ns.mergeCfg = mergeCfg;
  ns.clampField = clampField;
  ns.settingsFromForm = settingsFromForm;
  ns.schemeOf = schemeOf;
  ns.termOptions = termOptions;
  ns.addSettingsSheet = addSettingsSheet;
})(window);
