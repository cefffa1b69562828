// The page bridge: the first document-start script of every frame. Pages call the shell's
// commands through it and receive its events (built into the framework as a string).
(function () {
  "use strict";
  if (window.__OV_IPC__) return;
  const post = window.fetch.bind(window);
  const base = "ovipc://localhost/";
  const handlers = new Map();
  // Handler ids start at a random base so the ids of frames never collide.
  let nextId = Math.floor(Math.random() * 2147483647) * 1024 + 1;

  function invoke(cmd, args) {
    let url = base + encodeURIComponent(String(cmd));
    let body;
    if (args instanceof ArrayBuffer || ArrayBuffer.isView(args)) {
      body = args;
      url += "?raw=1";
    } else {
      body = JSON.stringify(args === undefined ? {} : args);
    }
    // A text/plain body keeps the call a simple request: no preflight round trip.
    return post(url, { method: "POST", body: body, headers: { "Content-Type": "text/plain;charset=UTF-8" } })
      .then(function (r) {
        return r.text().then(function (t) {
          let v = null;
          if (t) { try { v = JSON.parse(t); } catch (e) { v = t; } }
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
    const batch = JSON.parse(text);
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
