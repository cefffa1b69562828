// A small DOM for running the front-end scripts under node: elements with attributes,
// classes, styles, events that bubble, simple selectors, and a parser for our own markup.
'use strict';

const VOID = new Set(['meta', 'link', 'img', 'br', 'hr', 'input']);

class Text {
  constructor(text) { this.nodeType = 3; this.data = String(text); this.parentNode = null; }
  get textContent() { return this.data; }
  set textContent(v) { this.data = String(v); }
  remove() { if (this.parentNode) this.parentNode.removeChild(this); }
}

class ClassList {
  constructor(el) { this.el = el; }
  _get() { return (this.el.getAttribute('class') || '').split(/\s+/).filter(Boolean); }
  _set(list) { this.el.setAttribute('class', list.join(' ')); }
  contains(c) { return this._get().includes(c); }
  add(...cs) { const l = this._get(); cs.forEach((c) => { if (!l.includes(c)) l.push(c); }); this._set(l); }
  remove(...cs) { this._set(this._get().filter((c) => !cs.includes(c))); }
  toggle(c, force) {
    const on = force === undefined ? !this.contains(c) : !!force;
    if (on) this.add(c); else this.remove(c);
    return on;
  }
}

class Style {
  constructor() { this._props = {}; }
  setProperty(k, v) { this._props[k] = String(v); }
  getPropertyValue(k) { return this._props[k] || ''; }
}

class Event {
  constructor(type, init) {
    Object.assign(this, init || {});
    this.type = type;
    this.defaultPrevented = false;
    this._stop = false;
  }
  preventDefault() { this.defaultPrevented = true; }
  stopPropagation() { this._stop = true; }
}

class Element {
  constructor(doc, tag) {
    this.ownerDocument = doc;
    this.nodeType = 1;
    this.tagName = String(tag).toUpperCase();
    this.attrs = new Map();
    this.childNodes = [];
    this.parentNode = null;
    this.listeners = {};
    this.style = new Style();
    this.classList = new ClassList(this);
    this.value = '';
    this.checked = false;
    this.offsetWidth = 0;
    this.offsetHeight = 0;
    this.rect = { left: 0, top: 0, right: 0, bottom: 0, width: 0, height: 0 };
    this._html = '';
  }
  get children() { return this.childNodes.filter((n) => n.nodeType === 1); }
  get id() { return this.getAttribute('id') || ''; }
  set id(v) { this.setAttribute('id', v); }
  get className() { return this.getAttribute('class') || ''; }
  set className(v) { this.setAttribute('class', v); }
  get hidden() { return this.attrs.has('hidden'); }
  set hidden(v) { if (v) this.setAttribute('hidden', ''); else this.removeAttribute('hidden'); }
  getAttribute(k) { return this.attrs.has(k) ? this.attrs.get(k) : null; }
  setAttribute(k, v) {
    this.attrs.set(k, String(v));
    if (k === 'value' && this.tagName !== 'OPTION') this.value = String(v);
    if (k === 'checked') this.checked = true;
    if (k === 'selected') this.selected = true;
  }
  removeAttribute(k) { this.attrs.delete(k); }
  hasAttribute(k) { return this.attrs.has(k); }
  appendChild(n) {
    if (n.parentNode) n.parentNode.removeChild(n);
    n.parentNode = this;
    this.childNodes.push(n);
    if (n.tagName === 'OPTION' && (n.selected || this.children.length === 1)) this.value = n.getAttribute('value');
    return n;
  }
  removeChild(n) {
    const i = this.childNodes.indexOf(n);
    if (i >= 0) this.childNodes.splice(i, 1);
    n.parentNode = null;
    return n;
  }
  remove() { if (this.parentNode) this.parentNode.removeChild(this); }
  get textContent() { return this.childNodes.map((n) => n.textContent).join(''); }
  set textContent(v) {
    this.childNodes.forEach((n) => { n.parentNode = null; });
    this.childNodes = [];
    if (v !== '' && v != null) this.appendChild(new Text(v));
  }
  get innerHTML() { return this._html; }
  set innerHTML(v) { this.textContent = ''; this._html = String(v); }
  contains(n) {
    for (let p = n; p; p = p.parentNode) if (p === this) return true;
    return false;
  }
  matches(sel) { return parseSelector(sel).every((part) => matchPart(this, part)); }
  closest(sel) {
    for (let p = this; p && p.nodeType === 1; p = p.parentNode) if (p.matches(sel)) return p;
    return null;
  }
  querySelectorAll(sel) {
    const out = [];
    const walk = (n) => n.children.forEach((c) => { if (c.matches(sel)) out.push(c); walk(c); });
    walk(this);
    return out;
  }
  querySelector(sel) { return this.querySelectorAll(sel)[0] || null; }
  getElementsByTagName(tag) { return this.querySelectorAll(tag.toLowerCase()); }
  addEventListener(type, fn, opts) {
    const capture = opts === true || !!(opts && opts.capture);
    (this.listeners[type] = this.listeners[type] || []).push({ fn, capture, once: !!(opts && opts.once) });
  }
  removeEventListener(type, fn) {
    this.listeners[type] = (this.listeners[type] || []).filter((l) => l.fn !== fn);
  }
  // Capture from the root down, the target itself, then bubble back up, as a browser does.
  dispatchEvent(ev) {
    const path = [];
    for (let p = this.parentNode; p; p = p.parentNode) path.push(p);
    if (this.ownerDocument && this !== this.ownerDocument && path[path.length - 1] !== this.ownerDocument) {
      path.push(this.ownerDocument);
    }
    ev.target = this;
    const run = (node, phase) => {
      for (const l of (node.listeners[ev.type] || []).slice()) {
        if (phase === 'capture' && !l.capture) continue;
        if (phase === 'bubble' && l.capture) continue;
        if (l.once) node.removeEventListener(ev.type, l.fn);
        ev.currentTarget = node;
        l.fn.call(node, ev);
      }
    };
    for (let i = path.length - 1; i >= 0 && !ev._stop; i--) run(path[i], 'capture');
    if (!ev._stop) run(this, 'target');
    for (let i = 0; i < path.length && !ev._stop; i++) run(path[i], 'bubble');
    return !ev.defaultPrevented;
  }
  click() { this.dispatchEvent(new Event('click', { button: 0 })); }
  focus() { this.ownerDocument.activeElement = this; }
  select() {}
  getBoundingClientRect() { return this.rect; }
  animate() { return {}; }
}

function parseSelector(sel) {
  const parts = [];
  const re = /([a-zA-Z][\w-]*)|#([\w-]+)|\.([\w-]+)|\[([\w-]+)(?:="([^"]*)")?\]/g;
  let m;
  while ((m = re.exec(sel))) {
    if (m[1]) parts.push({ tag: m[1].toUpperCase() });
    else if (m[2]) parts.push({ id: m[2] });
    else if (m[3]) parts.push({ cls: m[3] });
    else parts.push({ attr: m[4], value: m[5] });
  }
  return parts;
}

function matchPart(el, p) {
  if (p.tag) return el.tagName === p.tag;
  if (p.id) return el.id === p.id;
  if (p.cls) return el.classList.contains(p.cls);
  if (!el.hasAttribute(p.attr)) return false;
  return p.value === undefined || el.getAttribute(p.attr) === p.value;
}

class Document extends Element {
  constructor() {
    super(null, '#document');
    this.ownerDocument = this;
    this.documentElement = new Element(this, 'html');
    this.head = new Element(this, 'head');
    this.body = new Element(this, 'body');
    this.documentElement.appendChild(this.head);
    this.documentElement.appendChild(this.body);
    this.appendChild(this.documentElement);
    this.activeElement = this.body;
    this.title = '';
    this.readyState = 'complete';
    this.copied = [];
  }
  createElement(tag) { return new Element(this, tag); }
  createTextNode(text) { return new Text(text); }
  getElementById(id) { return this.querySelector('#' + id); }
  execCommand(cmd) {
    if (cmd === 'paste') return this.pasteCommand ? this.pasteCommand() : false;
    if (cmd !== 'copy') return false;
    const ta = this.activeElement;
    this.copied.push(ta && ta.value);
    return true;
  }
}

// Parses our own pages: tags with quoted attributes, text, comments; scripts kept as text.
function parseInto(doc, parent, html) {
  const stack = [parent];
  const re = /<!--[\s\S]*?-->|<!doctype[^>]*>|<\/([a-zA-Z][\w-]*)\s*>|<([a-zA-Z][\w-]*)((?:\s+[\w-]+(?:="[^"]*")?)*)\s*\/?>|([^<]+)/gi;
  let m;
  while ((m = re.exec(html))) {
    const top = stack[stack.length - 1];
    if (m[1]) {
      const tag = m[1].toUpperCase();
      while (stack.length > 1 && stack.pop().tagName !== tag) { /* close up to the match */ }
    } else if (m[2]) {
      const tag = m[2].toLowerCase();
      const el = doc.createElement(tag);
      const are = /([\w-]+)(?:="([^"]*)")?/g;
      let a;
      while ((a = are.exec(m[3] || ''))) el.setAttribute(a[1], a[2] === undefined ? '' : a[2].replace(/&amp;/g, '&'));
      top.appendChild(el);
      if (tag === 'script' || tag === 'style') {
        const end = html.indexOf('</' + tag, re.lastIndex);
        el.appendChild(new Text(html.slice(re.lastIndex, end)));
        re.lastIndex = end;
      } else if (!VOID.has(tag)) {
        stack.push(el);
      }
    } else if (m[4] && m[4].trim()) {
      top.appendChild(new Text(m[4]));
    }
  }
}

// A document built from a page's markup: the root's attributes, the head and the body.
function documentFrom(html) {
  const doc = new Document();
  const root = /<html([^>]*)>/i.exec(html);
  if (root) {
    const are = /([\w-]+)="([^"]*)"/g;
    let a;
    while ((a = are.exec(root[1]))) doc.documentElement.setAttribute(a[1], a[2]);
  }
  const head = /<head>([\s\S]*)<\/head>/i.exec(html);
  const body = /<body>([\s\S]*)<\/body>/i.exec(html);
  if (head) parseInto(doc, doc.head, head[1]);
  if (body) parseInto(doc, doc.body, body[1]);
  const title = doc.head.querySelector('title');
  if (title) doc.title = title.textContent;
  return doc;
}

module.exports = { Document, Element, Event, Text, documentFrom, parseInto };
