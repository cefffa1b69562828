// The terminal page's words in its three languages, the labels of the special shells and
// the colour schemes of the widget, on the page's namespace `window.OvTerm`.
(function (win) {
  'use strict';

  var ns = win.OvTerm = win.OvTerm || {};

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

  // Text made safe to stand inside markup.
  function esc(s) {
    if (s == null) return '';
    return String(s).replace(/&/g, '&amp;').replace(/</g, '&lt;').replace(/>/g, '&gt;')
      .replace(/"/g, '&quot;').replace(/'/g, '&#39;');
  }

  // A profile's label: the word for a special shell, else the name it reports.
  function shellLabelIn(lang, profile) {
    var w = profile && Object.prototype.hasOwnProperty.call(SHELL_WORDS, profile.name) ? SHELL_WORDS[profile.name] : null;
    if (w && w[lang]) return w[lang];
    return profile ? String(profile.name) : '';
  }

  // What a tab calls a shell path: its profile's label, else the path's last part.
  function shellNameIn(lang, shells, path) {
    var p = path == null ? '' : String(path);
    for (var i = 0; i < shells.length; i++) if (shells[i] && shells[i].path === p) return shellLabelIn(lang, shells[i]);
    var cut = Math.max(p.lastIndexOf('/'), p.lastIndexOf('\\'));
    return p.slice(cut + 1);
  }

  ns.LANGS = LANGS;
  ns.S = S;
  ns.SHELL_WORDS = SHELL_WORDS;
  ns.SCHEMES = SCHEMES;
  ns.chooseLang = chooseLang;
  ns.lookup = lookup;
  ns.formatVersion = formatVersion;
  ns.esc = esc;
  ns.shellLabelIn = shellLabelIn;
  ns.shellNameIn = shellNameIn;
})(window);
