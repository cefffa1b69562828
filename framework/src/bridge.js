// The page bridge: the first document-start script of every frame. Pages call the shell's
// commands through it and receive its events (built into the framework as a string).
(function () {
  "use strict";
  if (window.__OV_IPC__) return;
  // Taken before any page script runs, so a page that later replaces these globals never
  // sees a call's headers. The Content-Type carries the run's call key: the shell reads
  // the body of a call only when it bears the key, and only this closure holds it.
  const post = window.fetch.bind(window);
  const stringify = JSON.stringify;
  const parse = JSON.parse;
  const encode = encodeURIComponent;
  const isView = ArrayBuffer.isView;
  const bufferLength = Object.getOwnPropertyDescriptor(ArrayBuffer.prototype, "byteLength").get;
  const apply = Reflect.apply;
  const create = Object.create;
  const contentType = "@OV_CALL_CONTENT_TYPE@";
  const base = "ovipc://localhost/";
  const handlers = new Map();
  // Handler ids start at a random base so the ids of frames never collide.
  let nextId = Math.floor(Math.random() * 2147483647) * 1024 + 1;

  // An ArrayBuffer or a view of one, by the engine's own test, not by what the value
  // claims to be.
  function isBytes(value) {
    if (isView(value)) return true;
    try {
      apply(bufferLength, value, []);
      return true;
    } catch (e) {
      return false;
    }
  }

  // The text with each half of a surrogate pair that lacks its other half as U+FFFD, as
  // the shell reads such a half in JSON.
  function wellFormed(text) {
    let out = "";
    for (let i = 0; i < text.length; i++) {
      const unit = text.charCodeAt(i);
      if (unit >= 0xd800 && unit <= 0xdbff && i + 1 < text.length) {
        const next = text.charCodeAt(i + 1);
        if (next >= 0xdc00 && next <= 0xdfff) {
          out += text[i] + text[i + 1];
          i++;
          continue;
        }
      }
      out += unit >= 0xd800 && unit <= 0xdfff ? "\ufffd" : text[i];
    }
    return out;
  }

  function invoke(cmd, args) {
    const headers = create(null);
    headers["Content-Type"] = contentType;
    // Without a prototype, so reading the options calls no getter a page put on Object.
    const init = create(null);
    init.method = "POST";
    let url;
    try {
      url = base + encode(wellFormed(String(cmd)));
      if (isBytes(args)) {
        init.body = args;
        url += "?raw=1";
      } else {
        const text = stringify(args === undefined ? {} : args);
        init.body = typeof text === "string" ? text : "{}";
      }
    } catch (e) {
      // Arguments that cannot be written (a cycle, a BigInt) reject the call.
      return Promise.reject(e);
    }
    // A text/plain body keeps the call a simple request: no preflight round trip.
    init.headers = headers;
    return post(url, init)
      .then(function (r) {
        return r.text().then(function (t) {
          let v = null;
          if (t) { try { v = parse(t); } catch (e) { v = t; } }
          if (r.ok) return v;
          throw v;
        });
      });
  }

  function callback(fn) {
    const id = nextId++;
    handlers.set(id, fn);
    return id;
  }

  function unregister(id) { handlers.delete(id); }

  // Called by the shell with a batch of events as JSON text, [[ids, {event, payload}], ...];
  // settles when every handler of every event has (a handler may return a promise).
  function dispatch(text) {
    const batch = parse(text);
    const pending = [];
    for (const [ids, event] of batch) {
      for (const id of ids) {
        const fn = handlers.get(id);
        if (!fn) continue;
        try {
          pending.push(Promise.resolve(fn({ event: event.event, id: id, payload: event.payload })).catch(function () {}));
        } catch (e) {
          console.error(e);
        }
      }
    }
    return Promise.all(pending).then(function () { return true; });
  }

  function listen(event, handler) {
    const id = callback(handler);
    return invoke("plugin:event|listen", { event: String(event), handler: id }).then(
      function (eventId) {
        return function unlisten() {
          unregister(id);
          return invoke("plugin:event|unlisten", { event: String(event), eventId: eventId }).catch(function () {});
        };
      },
      function (err) { unregister(id); throw err; });
  }

  function emit(event, payload) {
    return invoke("plugin:event|emit", { event: String(event), payload: payload === undefined ? null : payload });
  }

  Object.defineProperty(window, "__OV_IPC__", {
    value: Object.freeze({ invoke: invoke, callback: callback, unregister: unregister, __dispatch: dispatch }),
    configurable: false, writable: false, enumerable: false,
  });
  Object.defineProperty(window, "__OV_API__", {
    value: Object.freeze({ invoke: invoke, listen: listen, emit: emit }),
    configurable: false, writable: false, enumerable: false,
  });
})();
