// Terminal front end: tabs of up to four split panes, each an xterm.js widget tied to a
// pseudo-terminal session of the shell. Runs once at load; all state lives in this function.
// When the page carries `window.__OV_TERM_TEST__` (only the page tests set it), the pure
// helpers are also published there so they can be checked without a browser.
(function () {
  'use strict';

  var win = window;
  var doc = win.document;

  // ---------------------------------------------------------------- words and settings

  var LANGS = ['fa', 'en', 'de'];
  var LOCALES = { fa: 'fa-IR', en: 'en-GB', de: 'de-CH' };

  var S = {
    fa: {
      title: "پایانه", newTab: 'زبانهٔ تازه', profiles: 'نمایه‌ها', settings: 'تنظیمات',
      close: 'بستن', matchCase: 'همسانیِ حروفِ بزرگ و کوچک', findPrev: 'یافتهٔ پیشین',
      findNext: 'یافتهٔ پسین', find: 'جست‌وجو', copy: 'رونوشت', paste: 'چسباندن',
      selectAll: 'گزینشِ همه', splitRight: 'بخش کردن به کنار', splitDown: 'بخش کردن به پایین',
      closePane: 'بستنِ بخش', clear: 'پاک کردن', closeTab: 'بستنِ زبانه', duplicate: 'زبانهٔ همانند',
      rename: 'نام‌گذاریِ زبانه', exited: "کارِ پوسته پایان یافت — برای بستن کلیدی بزنید، یا «زبانهٔ تازه» را بزنید.", failed: "پوسته باز نشد: ",
      copied: "رونوشت برداشته شد.", linkCopied: "نشانی رونوشت شد (این برنامه بی اینترنت کار میکند و مرورگری باز نمیکند).", noShells: "هیچ پوستهای یافت نشد.",
      general: 'همگانی', appearance: 'نما', behaviour: 'رفتار', keys: 'میان‌برهای صفحه‌کلید',
      about: 'درباره', defaultShell: 'نمایهٔ پیش‌فرض',
      defaultShellHint: 'پوسته‌ای که زبانه‌های تازه با آن باز می‌شوند.',
      language: 'زبان', languageHint: 'زبانِ فهرست‌ها و پیام‌ها.',
      theme: 'حالتِ نمایش', themeHint: 'روشن، تیره یا همانندِ سیستم.',
      th_system: 'همانندِ سیستم', th_light: 'روشن', th_dark: 'تیره',
      scheme: 'طرحِ رنگ', schemeHint: 'رنگ‌های نوشته و زمینهٔ پایانه.',
      font: 'قلم', fontHint: 'قلمِ هم‌پهنای پایانه.', fontSize: 'اندازهٔ قلم',
      cursor: 'نشانگر', cursorHint: 'شکلِ نشانگرِ نوشتن.',
      cur_block: 'چارگوش', cur_bar: 'خطِ ایستاده', cur_underline: 'زیرخط',
      blink: 'چشمک‌زدنِ نشانگر', scrollback: 'تاریخچه',
      scrollbackHint: 'شمارِ خط‌هایی که هر پایانه نگه می‌دارد.',
      copyOnSelect: 'رونوشت با گزینش', copyOnSelectHint: 'گزینشِ نوشته با موشواره از آن رونوشت برمی‌دارد.',
      rightPaste: 'چسباندن با کلیکِ راست', rightPasteHint: 'کلیکِ راست به‌جای باز کردنِ فهرست می‌چسباند.',
      bell: 'زنگ', bellHint: 'زنگ، زبانه را چشمک‌زن می‌کند.',
      save: 'ذخیره', cancel: 'انصراف', aboutBody: "پایانهٔ اورول پوستههایِ همین رایانه را بی اینترنت و بی ورود اجرا میکند و هیچ دادهای بیرون نمیفرستد. پروانههایِ نرمافزارهایِ آزادِ بهکاررفته همراهِ برنامه است.", version: 'نگارش',
      k_newTab: 'زبانهٔ تازه', k_closePane: 'بستنِ بخش', k_nextTab: 'زبانهٔ پسین',
      k_prevTab: 'زبانهٔ پیشین', k_copy: 'رونوشت', k_paste: 'چسباندن', k_find: 'جست‌وجو',
      k_splitRight: 'بخش کردن به کنار', k_splitDown: 'بخش کردن به پایین',
      k_focus: 'رفتن میانِ بخش‌ها', k_zoom: 'بزرگ‌نمایی / کوچک‌نمایی / اندازهٔ پیش‌فرض',
      k_settings: 'تنظیمات', renamePrompt: "نامِ تازهٔ زبانه"
    },
    en: {
      title: "Terminal", newTab: 'New tab', profiles: 'Profiles', settings: 'Settings',
      close: 'Close', matchCase: 'Match case', findPrev: 'Previous match', findNext: 'Next match',
      find: 'Find', copy: 'Copy', paste: 'Paste', selectAll: 'Select all',
      splitRight: 'Split right', splitDown: 'Split down', closePane: 'Close pane', clear: 'Clear',
      closeTab: 'Close tab', duplicate: 'Duplicate tab', rename: 'Rename tab',
      exited: "The shell has ended — press any key to close, or open a new tab.", failed: "Could not start the shell: ", copied: "Copied.",
      linkCopied: "Link copied (this app works offline and does not open a browser).", noShells: "No shell found.",
      general: 'General', appearance: 'Appearance', behaviour: 'Behaviour',
      keys: 'Keyboard shortcuts', about: 'About', defaultShell: 'Default profile',
      defaultShellHint: 'The shell that new tabs start.',
      language: 'Language', languageHint: 'Language of the menus and messages.',
      theme: 'Theme', themeHint: 'Light, dark or as the system prefers.',
      th_system: 'System', th_light: 'Light', th_dark: 'Dark',
      scheme: 'Colour scheme', schemeHint: 'Colours of the terminal text and background.',
      font: 'Font', fontHint: 'Monospaced font of the terminal.', fontSize: 'Font size',
      cursor: 'Cursor', cursorHint: 'Shape of the text cursor.',
      cur_block: 'Block', cur_bar: 'Bar', cur_underline: 'Underline',
      blink: 'Blinking cursor', scrollback: 'History',
      scrollbackHint: 'Lines of output kept per terminal.',
      copyOnSelect: 'Copy on select', copyOnSelectHint: 'Selecting text with the mouse copies it.',
      rightPaste: 'Paste on right click', rightPasteHint: 'A right click pastes instead of opening the menu.',
      bell: 'Bell', bellHint: 'A bell makes the tab flash.',
      save: 'Save', cancel: 'Cancel', aboutBody: "Orvel Terminal runs the shells of this computer with no internet and no sign-in; nothing is ever sent anywhere. Open-source licences are included with the app.", version: 'Version',
      k_newTab: 'New tab', k_closePane: 'Close pane', k_nextTab: 'Next tab',
      k_prevTab: 'Previous tab', k_copy: 'Copy', k_paste: 'Paste', k_find: 'Find',
      k_splitRight: 'Split right', k_splitDown: 'Split down', k_focus: 'Move between panes',
      k_zoom: 'Zoom in / out / reset', k_settings: 'Settings', renamePrompt: "New tab name"
    },
    de: {
      title: "Terminal", newTab: 'Neue Registerkarte', profiles: 'Profile',
      settings: 'Einstellungen', close: 'Schließen', matchCase: 'Groß-/Kleinschreibung beachten',
      findPrev: 'Vorheriger Treffer', findNext: 'Nächster Treffer', find: 'Suchen',
      copy: 'Kopieren', paste: 'Einfügen', selectAll: 'Alles auswählen',
      splitRight: 'Rechts teilen', splitDown: 'Unten teilen', closePane: 'Bereich schließen',
      clear: 'Leeren', closeTab: 'Registerkarte schließen', duplicate: 'Registerkarte duplizieren',
      rename: 'Registerkarte umbenennen', exited: "Die Shell wurde beendet – eine Taste schließt, oder neue Registerkarte öffnen.", failed: "Shell konnte nicht gestartet werden: ",
      copied: "Kopiert.", linkCopied: "Link kopiert (diese App arbeitet offline und öffnet keinen Browser).", noShells: "Keine Shell gefunden.",
      general: 'Allgemein', appearance: 'Darstellung', behaviour: 'Verhalten',
      keys: 'Tastenkürzel', about: 'Über', defaultShell: 'Standardprofil',
      defaultShellHint: 'Die Shell, mit der neue Registerkarten starten.',
      language: 'Sprache', languageHint: 'Sprache der Menüs und Meldungen.',
      theme: 'Design', themeHint: 'Hell, dunkel oder wie im System eingestellt.',
      th_system: 'System', th_light: 'Hell', th_dark: 'Dunkel',
      scheme: 'Farbschema', schemeHint: 'Farben von Text und Hintergrund im Terminal.',
      font: 'Schriftart', fontHint: 'Festbreitenschrift des Terminals.', fontSize: 'Schriftgröße',
      cursor: 'Cursor', cursorHint: 'Form des Textcursors.',
      cur_block: 'Block', cur_bar: 'Strich', cur_underline: 'Unterstrich',
      blink: 'Blinkender Cursor', scrollback: 'Verlauf',
      scrollbackHint: 'Ausgabezeilen, die jedes Terminal behält.',
      copyOnSelect: 'Beim Markieren kopieren', copyOnSelectHint: 'Mit der Maus markierter Text wird kopiert.',
      rightPaste: 'Rechtsklick fügt ein', rightPasteHint: 'Ein Rechtsklick fügt ein, statt das Menü zu öffnen.',
      bell: 'Glocke', bellHint: 'Die Glocke lässt die Registerkarte aufblinken.',
      save: 'Speichern', cancel: 'Abbrechen', aboutBody: "Das Orvel-Terminal führt die Shells dieses Computers ohne Internet und ohne Anmeldung aus; nichts wird gesendet. Die Open-Source-Lizenzen liegen der App bei.", version: 'Version',
      k_newTab: 'Neue Registerkarte', k_closePane: 'Bereich schließen',
      k_nextTab: 'Nächste Registerkarte', k_prevTab: 'Vorherige Registerkarte',
      k_copy: 'Kopieren', k_paste: 'Einfügen', k_find: 'Suchen', k_splitRight: 'Rechts teilen',
      k_splitDown: 'Unten teilen', k_focus: 'Zwischen Bereichen wechseln',
      k_zoom: 'Vergrößern / Verkleinern / Zurücksetzen', k_settings: 'Einstellungen',
      renamePrompt: "Neuer Name der Registerkarte"
    }
  };

  // Labels for the special shells that some hosts report by name.
  var SHELL_WORDS = {
    'shell-ps': { fa: "پوستهٔ پیشرفتهٔ ویندوز", en: "Windows shell (advanced)", de: "Windows-Shell (erweitert)" },
    'shell-ps7': { fa: "پوستهٔ پیشرفتهٔ ویندوز (نگارشِ تازه)", en: "Windows shell (advanced, new)", de: "Windows-Shell (erweitert, neu)" },
    'shell-cmd': { fa: "خطِ فرمانِ ویندوز", en: "Windows command line", de: "Windows-Befehlszeile" },
    'shell-wsl': { fa: "لینوکس درونِ ویندوز", en: "Linux inside Windows", de: "Linux in Windows" },
    'shell-gitbash': { fa: "پوستهٔ گیت", en: "Git shell", de: "Git-Shell" }
  };

  // Six colour schemes: a display name and the twenty colours of the widget theme.
  var SCHEMES = {
    campbell: {
      name: "شب",
      background: "#0c0c0c",
      foreground: "#cccccc",
      cursor: "#ffffff",
      selectionBackground: "#ffffff40",
      black: "#0c0c0c",
      red: "#c50f1f",
      green: "#13a10e",
      yellow: "#c19c00",
      blue: "#0037da",
      magenta: "#881798",
      cyan: "#3a96dd",
      white: "#cccccc",
      brightBlack: "#767676",
      brightRed: "#e74856",
      brightGreen: "#16c60c",
      brightYellow: "#f9f1a5",
      brightBlue: "#3b78ff",
      brightMagenta: "#b4009e",
      brightCyan: "#61d6d6",
      brightWhite: "#f2f2f2"
    },
    onehalfdark: {
      name: "خاکستریِ تیره",
      background: "#282c34",
      foreground: "#dcdfe4",
      cursor: "#a3b3cc",
      selectionBackground: "#ffffff30",
      black: "#282c34",
      red: "#e06c75",
      green: "#98c379",
      yellow: "#e5c07b",
      blue: "#61afef",
      magenta: "#c678dd",
      cyan: "#56b6c2",
      white: "#dcdfe4",
      brightBlack: "#5a6374",
      brightRed: "#e06c75",
      brightGreen: "#98c379",
      brightYellow: "#e5c07b",
      brightBlue: "#61afef",
      brightMagenta: "#c678dd",
      brightCyan: "#56b6c2",
      brightWhite: "#dcdfe4"
    },
    onehalflight: {
      name: "روشن",
      background: "#fafafa",
      foreground: "#383a42",
      cursor: "#4f525d",
      selectionBackground: "#00000025",
      black: "#383a42",
      red: "#e45649",
      green: "#50a14f",
      yellow: "#c18301",
      blue: "#0184bc",
      magenta: "#a626a4",
      cyan: "#0997b3",
      white: "#fafafa",
      brightBlack: "#4f525e",
      brightRed: "#e06c75",
      brightGreen: "#98c379",
      brightYellow: "#e5c07b",
      brightBlue: "#61afef",
      brightMagenta: "#c678dd",
      brightCyan: "#56b6c2",
      brightWhite: "#ffffff"
    },
    solarizeddark: {
      name: "دریایِ شب",
      background: "#002b36",
      foreground: "#839496",
      cursor: "#93a1a1",
      selectionBackground: "#ffffff25",
      black: "#002b36",
      red: "#dc322f",
      green: "#859900",
      yellow: "#b58900",
      blue: "#268bd2",
      magenta: "#d33682",
      cyan: "#2aa198",
      white: "#eee8d5",
      brightBlack: "#073642",
      brightRed: "#cb4b16",
      brightGreen: "#586e75",
      brightYellow: "#657b83",
      brightBlue: "#839496",
      brightMagenta: "#6c71c4",
      brightCyan: "#93a1a1",
      brightWhite: "#fdf6e3"
    },
    solarizedlight: {
      name: "کاغذ",
      background: "#fdf6e3",
      foreground: "#657b83",
      cursor: "#002b36",
      selectionBackground: "#00000020",
      black: "#002b36",
      red: "#dc322f",
      green: "#859900",
      yellow: "#b58900",
      blue: "#268bd2",
      magenta: "#d33682",
      cyan: "#2aa198",
      white: "#eee8d5",
      brightBlack: "#073642",
      brightRed: "#cb4b16",
      brightGreen: "#586e75",
      brightYellow: "#657b83",
      brightBlue: "#839496",
      brightMagenta: "#6c71c4",
      brightCyan: "#93a1a1",
      brightWhite: "#fdf6e3"
    },
    lapis: {
      name: "لاجوردِ اورول",
      background: "#0b1636",
      foreground: "#dbe6ff",
      cursor: "#f6c343",
      selectionBackground: "#f6c34340",
      black: "#0b1636",
      red: "#ff6b6b",
      green: "#5fd4a0",
      yellow: "#f6c343",
      blue: "#5b8cff",
      magenta: "#c792ea",
      cyan: "#17b8c6",
      white: "#dbe6ff",
      brightBlack: "#5a6a96",
      brightRed: "#ff8f8f",
      brightGreen: "#7ee8b8",
      brightYellow: "#ffd970",
      brightBlue: "#82a8ff",
      brightMagenta: "#dcb0ff",
      brightCyan: "#5fe0ea",
      brightWhite: "#ffffff"
    }
  };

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

  var KEY_LIST = [
    ['k_newTab', 'Ctrl+Shift+T'], ['k_closePane', 'Ctrl+Shift+W'], ['k_nextTab', 'Ctrl+Tab'],
    ['k_prevTab', 'Ctrl+Shift+Tab'], ['k_copy', 'Ctrl+Shift+C'], ['k_paste', 'Ctrl+Shift+V'],
    ['k_find', 'Ctrl+Shift+F'], ['k_splitRight', 'Alt+Shift+D'], ['k_splitDown', 'Alt+Shift+-'],
    ['k_focus', 'Alt+←/→/↑/↓'], ['k_zoom', 'Ctrl+= / Ctrl+- / Ctrl+0'], ['k_settings', 'Ctrl+,']
  ];

  var SEARCH_DECORATIONS = {
    matchOverviewRuler: '#f6c343', activeMatchColorOverviewRuler: '#ff8c00',
    matchBackground: '#f6c34366', activeMatchBackground: '#ff8c00aa'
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

  // The page language: the stored choice, else the boot language, else the browser's.
  function chooseLang(stored, bootLang, navLang) {
    if (stored != null && stored !== '') return LANGS.indexOf(stored) >= 0 ? stored : 'fa';
    var src = (bootLang != null && bootLang !== '') ? bootLang : ((navLang != null && navLang !== '') ? navLang : 'fa');
    var two = String(src).slice(0, 2).toLowerCase();
    return LANGS.indexOf(two) >= 0 ? two : 'fa';
  }

  function lookup(lang, key) {
    var tab = S[lang];
    if (tab && Object.prototype.hasOwnProperty.call(tab, key)) return tab[key];
    if (Object.prototype.hasOwnProperty.call(S.en, key)) return S.en[key];
    return key;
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
      drawBoldTextInBrightColors: true
    };
  }

  // The About line's version: Persian digits joined by the Persian decimal separator.
  function formatVersion(version, lang) {
    var v = version == null ? '' : String(version);
    if (lang !== 'fa' || v === '') return v;
    var nf;
    try { nf = new Intl.NumberFormat(LOCALES.fa, { useGrouping: false }); } catch (e) { return v; }
    return v.split('.').map(function (part) {
      return /^\d+$/.test(part) ? nf.format(Number(part)) : part;
    }).join('٫');
  }

  function esc(s) {
    if (s == null) return '';
    return String(s).replace(/&/g, '&amp;').replace(/</g, '&lt;').replace(/>/g, '&gt;')
      .replace(/"/g, '&quot;').replace(/'/g, '&#39;');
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

  function shellLabelIn(lang, profile) {
    var w = profile && Object.prototype.hasOwnProperty.call(SHELL_WORDS, profile.name) ? SHELL_WORDS[profile.name] : null;
    if (w && w[lang]) return w[lang];
    return profile ? String(profile.name) : '';
  }

  function shellNameIn(lang, shells, path) {
    var p = path == null ? '' : String(path);
    for (var i = 0; i < shells.length; i++) if (shells[i] && shells[i].path === p) return shellLabelIn(lang, shells[i]);
    var cut = Math.max(p.lastIndexOf('/'), p.lastIndexOf('\\'));
    return p.slice(cut + 1);
  }

  var helpers = {
    S: S, SCHEMES: SCHEMES, SHELL_WORDS: SHELL_WORDS, DEF: DEF, FONTS: FONTS, KEY_LIST: KEY_LIST,
    makeStore: makeStore, mergeCfg: mergeCfg, chooseLang: chooseLang, lookup: lookup,
    clampField: clampField, settingsFromForm: settingsFromForm, schemeOf: schemeOf,
    termOptions: termOptions, formatVersion: formatVersion, esc: esc,
    sanitizePaste: sanitizePaste, placeMenu: placeMenu, keyAction: keyAction,
    makeRouter: makeRouter, shellLabelIn: shellLabelIn, shellNameIn: shellNameIn
  };
  if (win.__OV_TERM_TEST__ && typeof win.__OV_TERM_TEST__ === 'object') {
    for (var hk in helpers) win.__OV_TERM_TEST__[hk] = helpers[hk];
  }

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

  var store = makeStore((function () { try { return win.localStorage; } catch (e) { return null; } })() || {
    getItem: function () { return null; }, setItem: function () {}
  });
  var cfg = mergeCfg(store.get('cfg', null));
  var L = chooseLang(cfg.lang, win.__OV_BOOT_LANG, win.navigator && win.navigator.language);
  var shells = [];
  var tabs = [];
  var cur = null;
  var seq = 0;
  var findCase = false;
  var isWin = /^Win/.test(String((win.navigator && win.navigator.platform) || ''));

  function t(key) { return lookup(L, key); }
  function shellLabel(p) { return shellLabelIn(L, p); }
  function shellName(path) { return shellNameIn(L, shells, path); }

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

  // ---------------------------------------------------------------- toast and clipboard

  var toastTimer = null;
  function toast(text) {
    var el = $('toast');
    el.textContent = text;
    el.hidden = false;
    clearTimeout(toastTimer);
    toastTimer = setTimeout(function () { el.hidden = true; }, 3200);
  }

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

  function pasteInto(pane) {
    var clip = win.navigator && win.navigator.clipboard;
    if (!pane || !clip || typeof clip.readText !== 'function') return Promise.resolve();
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

  // ---------------------------------------------------------------- panes and tabs

  function writeTerm(pane, text) {
    if (pane.closed) return Promise.resolve();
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
    tab.focus = pane;
    tab.panes.forEach(function (p) {
      p.el.classList.toggle('focus', p === pane && tab.panes.length > 1);
    });
    try { pane.term.focus(); } catch (e) { /* disposed */ }
  }

  function makePane(tab, shell) {
    var scheme = schemeOf(cfg);
    var el = h('div', { className: 'pane' });
    el.style.setProperty('--term-bg', scheme.background);
    tab.el.appendChild(el);
    var opts = termOptions(cfg);
    opts.linkHandler = { activate: linkActivated, allowNonHttpProtocols: true };
    var term = new win.Terminal(opts);
    var fit = new win.FitAddon.FitAddon();
    var search = new win.SearchAddon.SearchAddon();
    term.loadAddon(fit);
    term.loadAddon(search);
    term.loadAddon(new win.WebLinksAddon.WebLinksAddon(linkActivated));
    term.open(el);
    var pane = {
      key: ++seq, el: el, term: term, fit: fit, search: search, pty: null, tab: tab,
      dead: false, title: '', shell: '', closed: false, pending: new Set()
    };
    tab.panes.push(pane);

    el.addEventListener('mousedown', function () { focusPane(pane); });
    el.addEventListener('contextmenu', function (ev) {
      ev.preventDefault();
      focusPane(pane);
      if (cfg.rightPaste) pasteInto(pane);
      else paneMenu(pane, ev.clientX, ev.clientY);
    });
    // Any paste the browser itself delivers goes through the same cleaning.
    el.addEventListener('paste', function (ev) {
      ev.preventDefault();
      ev.stopPropagation();
      var text = ev.clipboardData ? ev.clipboardData.getData('text/plain') : '';
      if (text) term.paste(sanitizePaste(text));
    }, true);
    term.onData(function (data) {
      if (pane.dead) { closePane(pane); return; }
      if (pane.pty != null) invoke('pty_write', { id: pane.pty, data: data }).catch(function () {});
    });
    term.onResize(function (size) {
      if (pane.pty != null && !pane.dead) {
        invoke('pty_resize', { id: pane.pty, cols: size.cols, rows: size.rows }).catch(function () {});
      }
    });
    term.onTitleChange(function (title) { pane.title = String(title); renderTabs(); });
    term.onSelectionChange(function () {
      if (cfg.copyOnSelect && term.hasSelection()) copyText(term.getSelection(), true);
    });
    term.onBell(function () {
      if (!cfg.bell) return;
      var tabEl = $('tabs').querySelector('.tab[data-k="' + tab.id + '"]');
      if (tabEl && typeof tabEl.animate === 'function') {
        tabEl.animate([{ opacity: 1 }, { opacity: 0.35 }, { opacity: 1 }], { duration: 500 });
      }
    });
    term.attachCustomKeyEventHandler(function (ev) { return keyInTerminal(pane, ev); });

    var want = shell || cfg.shell || (shells[0] && shells[0].path) || '';
    nextFrame().then(function () {
      tab.panes.forEach(fitPane);
      return nextFrame();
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
        if (!pane.title) pane.title = shellName(pane.shell);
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
    var tab = cur;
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
    tabs.push(tab);
    selectTab(tab);
    makePane(tab, shell);
    renderTabs();
    return tab;
  }

  function selectTab(tab) {
    if (!tab) return;
    cur = tab;
    tabs.forEach(function (x) { x.el.classList.toggle('on', x === tab); });
    renderTabs();
    layout(tab);
    if (tab.focus) setTimeout(function () { if (cur === tab) focusPane(tab.focus); }, 0);
  }

  function closeTab(tab) {
    var i = tabs.indexOf(tab);
    if (i < 0) return;
    tab.panes.slice().forEach(function (p) { try { disposePane(p); } catch (e) { /* keep going */ } });
    tab.panes = [];
    tab.el.remove();
    tabs.splice(i, 1);
    if (!tabs.length) { cur = null; newTab(); return; }
    if (cur === tab) selectTab(tabs[Math.max(0, i - 1)]);
    renderTabs();
  }

  function cycleTab(step) {
    if (tabs.length < 2) return;
    var i = tabs.indexOf(cur);
    selectTab(tabs[(i + step + tabs.length) % tabs.length]);
  }

  function focusStep(step) {
    var tab = cur;
    if (!tab || tab.panes.length < 2) return;
    var i = tab.panes.indexOf(tab.focus);
    focusPane(tab.panes[(i + step + tab.panes.length) % tab.panes.length]);
  }

  function tabTitle(tab) {
    if (tab.custom) return tab.custom;
    var p = tab.focus || tab.panes[0];
    if (p) {
      if (p.title) return p.title;
      var n = shellName(p.shell);
      if (n) return n;
    }
    return t('title');
  }

  function renderTabs() {
    var strip = $('tabs');
    strip.textContent = '';
    tabs.forEach(function (tab) {
      var dead = tab.panes.length > 0 && tab.panes.every(function (p) { return p.dead; });
      var title = tabTitle(tab);
      var close = h('span', { className: 'tx', 'data-close': tab.id, title: t('closeTab') }, [icon('cross')]);
      var el = h('div', {
        className: 'tab' + (tab === cur ? ' on' : '') + (dead ? ' dead' : ''),
        role: 'tab', 'data-k': tab.id, title: title, 'aria-selected': tab === cur ? 'true' : 'false'
      }, [h('span', { className: 'dot' }), h('span', { className: 'tl', dir: 'auto', text: title }), close]);
      strip.appendChild(el);
    });
  }

  function tabById(id) {
    for (var i = 0; i < tabs.length; i++) if (String(tabs[i].id) === String(id)) return tabs[i];
    return null;
  }

  // ---------------------------------------------------------------- keys, zoom, find

  function keyInTerminal(pane, ev) {
    var action = keyAction(ev, {
      isWin: isWin, hasSelection: pane.term.hasSelection(), paneCount: pane.tab.panes.length
    });
    if (!action) return true;
    if (typeof ev.preventDefault === 'function') ev.preventDefault();
    runAction(action, pane);
    return false;
  }

  function runAction(action, pane) {
    switch (action) {
      case 'copy': copySelection(pane, false); break;
      case 'copyClear': copySelection(pane, true); break;
      case 'paste': pasteInto(pane); break;
      case 'newTab': newTab(); break;
      case 'closePane': closePane(pane); break;
      case 'find': openFind(); break;
      case 'nextTab': cycleTab(1); break;
      case 'prevTab': cycleTab(-1); break;
      case 'splitRow': split('row'); break;
      case 'splitCol': split('col'); break;
      case 'focusNext': focusStep(1); break;
      case 'focusPrev': focusStep(-1); break;
      case 'zoomIn': zoom(1); break;
      case 'zoomOut': zoom(-1); break;
      case 'zoomReset': zoom(0); break;
      case 'settings': openSettings(); break;
    }
  }

  function eachPane(fn) {
    tabs.forEach(function (tab) { tab.panes.forEach(fn); });
  }

  function zoom(step) {
    var size = Number(cfg.fontSize);
    if (isNaN(size)) size = 14;
    cfg.fontSize = step === 0 ? 14 : Math.min(36, Math.max(8, size + step));
    store.set('cfg', cfg);
    eachPane(function (p) { p.term.options.fontSize = cfg.fontSize; });
    tabs.forEach(layout);
  }

  function findPane() { return cur && cur.focus && !cur.focus.closed ? cur.focus : null; }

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
    if (!pane || !q) return;
    var opts = { caseSensitive: findCase, decorations: SEARCH_DECORATIONS };
    if (forward) pane.search.findNext(q, opts);
    else pane.search.findPrevious(q, opts);
  }

  function hideFind(clearMarks) {
    $('findbar').hidden = true;
    var pane = findPane();
    if (!pane) return;
    if (clearMarks) pane.search.clearDecorations();
    focusPane(pane);
  }

  // ---------------------------------------------------------------- menus

  function hideMenu() { $('menu').hidden = true; }

  function showMenu(items, x, y) {
    var menu = $('menu');
    menu.textContent = '';
    items.forEach(function (it) {
      if (it === '-') { menu.appendChild(h('hr')); return; }
      var b = h('button', { type: 'button' }, [h('span', { className: 'ml', text: it.label })]);
      if (it.hint) b.appendChild(h('kbd', { text: it.hint }));
      b.addEventListener('click', function (ev) {
        ev.stopPropagation();
        hideMenu();
        it.action();
      });
      menu.appendChild(b);
    });
    menu.hidden = false;
    var pos = placeMenu(x, y, menu.offsetWidth, menu.offsetHeight, win.innerWidth, win.innerHeight);
    menu.style.left = pos.left + 'px';
    menu.style.top = pos.top + 'px';
  }

  function paneMenu(pane, x, y) {
    showMenu([
      { label: t('copy'), hint: 'Ctrl+Shift+C', action: function () { copySelection(pane, false); } },
      { label: t('paste'), hint: 'Ctrl+Shift+V', action: function () { pasteInto(pane); } },
      { label: t('selectAll'), action: function () { pane.term.selectAll(); } },
      { label: t('find'), hint: 'Ctrl+Shift+F', action: openFind },
      '-',
      { label: t('splitRight'), hint: 'Alt+Shift+D', action: function () { focusPane(pane); split('row'); } },
      { label: t('splitDown'), hint: 'Alt+Shift+-', action: function () { focusPane(pane); split('col'); } },
      { label: t('clear'), action: function () { pane.term.clear(); } },
      { label: t('closePane'), hint: 'Ctrl+Shift+W', action: function () { closePane(pane); } }
    ], x, y);
  }

  function tabMenu(tab, x, y) {
    showMenu([
      { label: t('rename'), action: function () {
        var answer = win.prompt(t('renamePrompt'), tabTitle(tab));
        if (answer == null) return;
        tab.custom = String(answer).trim();
        renderTabs();
      } },
      { label: t('duplicate'), action: function () {
        var p = tab.focus || tab.panes[0];
        newTab(p ? p.shell : '');
      } },
      { label: t('splitRight'), action: function () { selectTab(tab); split('row'); } },
      '-',
      { label: t('closeTab'), action: function () { closeTab(tab); } }
    ], x, y);
  }

  function profilesMenu() {
    if (!shells.length) { toast(t('noShells')); return; }
    var items = shells.map(function (p) {
      return { label: shellLabel(p), action: function () { newTab(p.path); } };
    });
    items.push('-');
    items.push({ label: t('settings'), hint: 'Ctrl+,', action: openSettings });
    var r = $('profiles').getBoundingClientRect();
    showMenu(items, r.left, r.bottom + 4);
  }

  // ---------------------------------------------------------------- settings sheet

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
    hideMenu();
    var sheet = $('sheet');
    sheet.textContent = '';
    var shellOpts = shells.map(function (p) { return [p.path, shellLabel(p)]; });
    var curShell = cfg.shell || (shells[0] ? shells[0].path : '');
    var schemeOpts = Object.keys(SCHEMES).map(function (k) { return [k, SCHEMES[k].name]; });
    var keys = h('div', { className: 'keys' });
    KEY_LIST.forEach(function (k) {
      keys.appendChild(h('span', { text: t(k[0]) }));
      keys.appendChild(h('kbd', { text: k[1] }));
    });
    var save = h('button', { type: 'button', id: 'sSave', className: 'btn primary', text: t('save') });
    var cancel = h('button', { type: 'button', id: 'sCancel', className: 'btn', text: t('cancel') });
    [
      h('h2', { text: t('settings') }),
      section('general', [
        row('defaultShell', 'defaultShellHint', selectEl('sShell', shellOpts, curShell)),
        row('language', 'languageHint', selectEl('sLang', [['fa', 'فارسی'], ['en', 'English'], ['de', 'Deutsch']], L))
      ]),
      section('appearance', [
        row('theme', 'themeHint', selectEl('sTheme', [['system', t('th_system')], ['light', t('th_light')], ['dark', t('th_dark')]], cfg.theme)),
        row('scheme', 'schemeHint', selectEl('sScheme', schemeOpts, cfg.scheme)),
        row('font', 'fontHint', selectEl('sFont', FONTS, cfg.font)),
        row('fontSize', null, numberEl('sSize', cfg.fontSize, 8, 36, 1)),
        row('cursor', 'cursorHint', selectEl('sCursor', [['bar', t('cur_bar')], ['block', t('cur_block')], ['underline', t('cur_underline')]], cfg.cursor)),
        row('blink', null, checkEl('sBlink', cfg.blink))
      ]),
      section('behaviour', [
        row('scrollback', 'scrollbackHint', numberEl('sScroll', cfg.scrollback, 1000, 100000, 1000)),
        row('copyOnSelect', 'copyOnSelectHint', checkEl('sCopySel', cfg.copyOnSelect)),
        row('rightPaste', 'rightPasteHint', checkEl('sRight', cfg.rightPaste)),
        row('bell', 'bellHint', checkEl('sBell', cfg.bell))
      ]),
      section('keys', [keys]),
      section('about', [h('p', null, [t('aboutBody'), h('br'), t('version') + ' ' + formatVersion(appVersion(), L)])]),
      h('footer', null, [cancel, save])
    ].forEach(function (c) { sheet.appendChild(c); });
    cancel.addEventListener('click', closeSheet);
    save.addEventListener('click', saveSettings);
    $('scrim').hidden = false;
  }

  function closeSheet() {
    $('scrim').hidden = true;
    var pane = findPane();
    if (pane) focusPane(pane);
  }

  function saveSettings() {
    var v = function (id) { return $(id).value; };
    var c = function (id) { return !!$(id).checked; };
    var next = settingsFromForm(cfg, {
      shell: v('sShell'), theme: v('sTheme'), scheme: v('sScheme'), font: v('sFont'),
      cursor: v('sCursor'), blink: c('sBlink'), copyOnSelect: c('sCopySel'),
      rightPaste: c('sRight'), bell: c('sBell'), fontSize: v('sSize'), scrollback: v('sScroll')
    });
    var lang = v('sLang');
    if (lang !== L && LANGS.indexOf(lang) >= 0) { L = lang; next.lang = lang; }
    cfg = next;
    store.set('cfg', cfg);
    applyChrome();
    var opts = termOptions(cfg);
    var bg = schemeOf(cfg).background;
    eachPane(function (p) {
      var o = p.term.options;
      o.fontFamily = opts.fontFamily;
      o.fontSize = opts.fontSize;
      o.cursorStyle = opts.cursorStyle;
      o.cursorBlink = opts.cursorBlink;
      o.scrollback = opts.scrollback;
      o.theme = opts.theme;
      p.el.style.setProperty('--term-bg', bg);
    });
    tabs.forEach(layout);
    renderTabs();
    closeSheet();
  }

  // ---------------------------------------------------------------- chrome and wiring

  function applyChrome() {
    var root = doc.documentElement;
    root.setAttribute('lang', L);
    root.setAttribute('dir', L === 'fa' ? 'rtl' : 'ltr');
    doc.title = t('title');
    if (cfg.theme === 'system') root.removeAttribute('data-theme');
    else root.setAttribute('data-theme', cfg.theme);
    Array.prototype.forEach.call(doc.querySelectorAll('[data-t-title]'), function (el) {
      var word = t(el.getAttribute('data-t-title'));
      el.setAttribute('title', word);
      el.setAttribute('aria-label', word);
    });
    $('findInput').setAttribute('placeholder', t('find'));
  }

  function isTextField(el) {
    var tag = el && el.tagName ? String(el.tagName).toLowerCase() : '';
    return tag === 'input' || tag === 'select' || tag === 'textarea';
  }

  function wire() {
    var strip = $('tabs');
    strip.addEventListener('click', function (ev) {
      var x = ev.target.closest('[data-close]');
      if (x) { closeTab(tabById(x.getAttribute('data-close'))); return; }
      var el = ev.target.closest('.tab');
      if (el) selectTab(tabById(el.getAttribute('data-k')));
    });
    strip.addEventListener('mousedown', function (ev) { if (ev.button === 1) ev.preventDefault(); });
    strip.addEventListener('auxclick', function (ev) {
      if (ev.button !== 1) return;
      var el = ev.target.closest('.tab');
      if (el) { ev.preventDefault(); closeTab(tabById(el.getAttribute('data-k'))); }
    });
    strip.addEventListener('contextmenu', function (ev) {
      var el = ev.target.closest('.tab');
      if (!el) return;
      ev.preventDefault();
      var tab = tabById(el.getAttribute('data-k'));
      if (tab) tabMenu(tab, ev.clientX, ev.clientY);
    });
    $('newTab').addEventListener('click', function () { newTab(); });
    $('profiles').addEventListener('click', function (ev) { ev.stopPropagation(); profilesMenu(); });
    $('settingsBtn').addEventListener('click', function () { openSettings(); });

    var input = $('findInput');
    input.addEventListener('input', function () { doFind(true); });
    input.addEventListener('keydown', function (ev) {
      if (ev.key === 'Enter') { ev.preventDefault(); doFind(!ev.shiftKey); }
      else if (ev.key === 'Escape') { ev.preventDefault(); hideFind(false); }
    });
    $('findNext').addEventListener('click', function () { doFind(true); });
    $('findPrev').addEventListener('click', function () { doFind(false); });
    $('findCase').addEventListener('click', function () {
      findCase = !findCase;
      $('findCase').classList.toggle('on', findCase);
      doFind(true);
    });
    $('findClose').addEventListener('click', function () { hideFind(true); });

    $('scrim').addEventListener('click', function (ev) { if (ev.target === $('scrim')) closeSheet(); });

    doc.addEventListener('click', function (ev) {
      var menu = $('menu');
      if (!menu.hidden && !menu.contains(ev.target)) hideMenu();
    });
    doc.addEventListener('keydown', function (ev) {
      if (ev.key === 'Escape') {
        hideMenu();
        if (sheetOpen()) closeSheet();
      }
      if (isTextField(doc.activeElement)) return;
      if ((ev.ctrlKey || ev.metaKey) && ev.shiftKey && typeof ev.key === 'string' && ev.key.toLowerCase() === 't') {
        ev.preventDefault();
        newTab();
      }
    });
    win.addEventListener('resize', function () { layout(cur); });
    if (typeof win.ResizeObserver === 'function') {
      new win.ResizeObserver(function () { layout(cur); }).observe($('stage'));
    }
  }

  // State for whoever drives the page from outside (the end-to-end tests).
  win.__ovTerm = {
    get tabs() { return tabs; },
    get cur() { return cur; },
    get shells() { return shells; },
    get cfg() { return cfg; },
    get lang() { return L; },
    get byPty() { return router.byPty; },
    get early() { return router.early; },
    ready: null,
    newTab: newTab, closeTab: closeTab, selectTab: selectTab, split: split, closePane: closePane,
    focusPane: focusPane, cycleTab: cycleTab, zoom: zoom, openSettings: openSettings,
    closeSheet: closeSheet, openFind: openFind, copyText: copyText, pasteInto: pasteInto,
    paneMenu: paneMenu, tabMenu: tabMenu, profilesMenu: profilesMenu, tabTitle: tabTitle,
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

  function start() {
    wire();
    var listening = Promise.all([
      listen('pty-data', function (p) { return router.data(p); }),
      listen('pty-exit', function (p) { router.exit(p); })
    ]).catch(function () { /* without events the panes still open */ });
    $('app').hidden = false;
    applyChrome();
    win.__ovTerm.ready = listening.then(function () {
      return invoke('pty_shells').then(function (reply) {
        shells = reply && Array.isArray(reply.shells) ? reply.shells : [];
      }, function () { shells = []; });
    }).then(function () {
      newTab();
      invoke('orvel_app_ready').catch(function () {});
    });
  }

  start();
})();
