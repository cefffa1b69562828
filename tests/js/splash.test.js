// The splash page's language choice: its inline script run on the page's own markup.
'use strict';

const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('fs');
const path = require('path');
const vm = require('vm');
const { documentFrom } = require('./fake_dom');

const HTML = fs.readFileSync(path.join(__dirname, '..', '..', 'frontend', 'splash.html'), 'utf8');

function splash(ovLang, navLang) {
  const doc = documentFrom(HTML);
  const win = { document: doc, navigator: { language: navLang } };
  if (ovLang !== undefined) win.__OV_LANG = ovLang;
  win.window = win;
  const ctx = vm.createContext(win);
  doc.body.querySelectorAll('script').forEach((s) => vm.runInContext(s.textContent, ctx));
  const root = doc.documentElement;
  return {
    lang: root.getAttribute('lang'),
    dir: root.getAttribute('dir'),
    title: doc.title,
    heading: doc.getElementById('name').textContent,
    line: doc.getElementById('family').textContent
  };
}

const FA = { lang: 'fa', dir: 'rtl', title: 'پایانه', heading: 'پایانه', line: 'زیست\u200cبوم اورول' };
const EN = (lang, dir) => ({ lang, dir, title: 'Terminal', heading: 'Terminal', line: 'Orvel' });

test('splash language: Persian by default, English texts for any other language', () => {
  const cases = [
    // __OV_LANG, browser language, expected
    ['fa', 'en-US', FA],
    ['', 'fa-IR', FA],
    ['', undefined, FA],
    [undefined, '', FA],
    ['FA', 'de', FA],
    ['de', 'fa-IR', EN('de', 'ltr')],
    ['ar', 'en-US', EN('ar', 'rtl')],
    ['', 'en-GB', EN('en', 'ltr')],
    ['pt', '', EN('pt', 'ltr')]
  ];
  for (const [ov, nav, want] of cases) {
    assert.deepEqual(splash(ov, nav), want, JSON.stringify([ov, nav]));
  }
});

test('splash page loads only embedded files', () => {
  assert.match(HTML, /src="icon\.png"/);
  assert.match(HTML, /url\("vazirmatn\.woff2"\)/);
  assert.doesNotMatch(HTML, /https?:|\/\/[a-z]/i);
});
