// The store install bridge. The store's desktop page (/app/tarnik-desktop) asks an install
// bridge, with messages posted to its own window, to download, install, list and start
// programs. Here the shell answers: the page's download streams through this script into
// the shell's store download in Base64 pieces, the shell installs it, and the page's run
// button starts the installed program.
//
// One install runs at a time; later ones wait their turn in order, because the shell
// holds one store download. Each shell call after the begin names the download it belongs
// to (the begin's answer), so nothing of one job can land in or remove another's file.
(function () {
  'use strict';

  // The maker's domain, filled in from the build settings when the scripts are embedded.
  var MAKER_DOMAIN = '@ORVEL_MAKER_DOMAIN@';
  var CHUNK_BYTES = 2 << 20;
  var PROGRESS_MS = 500;
  var SIZE_TOLERANCE = 4096;
  var SLICE_BYTES = 0x8000;
  // The span of one ranged request. The engine takes in a response as fast as the network
  // gives it, however slowly the page reads, so a large program is fetched a few MiB at a
  // time when the server offers ranges: no more than that waits in memory.
  var RANGE_BYTES = 4 << 20;
  var CHANGED = 'download changed on the server';

  var page;
  try {
    page = window.location;
    if (!/^\/app\/tarnik-desktop(\/|$)/.test(page.pathname)) return;
  } catch (e) {
    return;
  }
  var api = window.__OV_API__;
  var ipc = window.__OV_IPC__;
  var hasApi = !!(api && typeof api.invoke === 'function');
  var hasIpc = !!(ipc && typeof ipc.invoke === 'function');
  if (!hasApi && !hasIpc) return;
  var self = window;
  // The engine's own fetch, as it is before any script of the page runs: the address rule
  // means nothing if a script could hand the installer bytes of its choosing.
  var fetchNative = typeof window.fetch === 'function' ? window.fetch : null;
  var origin = page.origin;
  var pageAddress = page.href;

  function inv(cmd, args) {
    var a = args === undefined ? {} : args;
    try {
      if (hasApi) return Promise.resolve(api.invoke(cmd, a));
      if (hasIpc) return Promise.resolve(ipc.invoke(cmd, a));
    } catch (e) {
      return Promise.reject(e);
    }
    return Promise.reject(new Error('no shell'));
  }

  function reply(m) {
    var data = { orvelTarnikReply: 1 };
    for (var k in m) {
      if (Object.prototype.hasOwnProperty.call(m, k)) data[k] = m[k];
    }
    try {
      self.postMessage(data, origin);
    } catch (e) { /* a reply that cannot be cloned or posted is lost, not thrown */ }
  }

  function state(job, name, extra) {
    var m = { op: 'state', key: job.key, state: name };
    if (extra) for (var k in extra) m[k] = extra[k];
    reply(m);
  }

  function b64(bytes) {
    if (typeof bytes.toBase64 === 'function') return bytes.toBase64();
    var parts = [];
    for (var i = 0; i < bytes.length; i += SLICE_BYTES) {
      parts.push(String.fromCharCode.apply(null, bytes.subarray(i, i + SLICE_BYTES)));
    }
    return btoa(parts.join(''));
  }

  function asciiLower(text) {
    return text.replace(/[A-Z]+/g, function (s) { return s.toLowerCase(); });
  }

  // https, then the maker's domain or a sub-domain of it, then "/" at once: no port, no
  // user name, no other scheme.
  function isOrvelAddress(address) {
    if (typeof address !== 'string') return false;
    var lower = asciiLower(address);
    if (lower.slice(0, 8) !== 'https://') return false;
    var slash = lower.indexOf('/', 8);
    if (slash < 0) return false;
    var host = lower.slice(8, slash);
    var domain = asciiLower(MAKER_DOMAIN);
    if (host === domain) return true;
    var tail = '.' + domain;
    if (host.length <= tail.length || host.slice(host.length - tail.length) !== tail) return false;
    var labels = host.slice(0, host.length - tail.length).split('.');
    for (var i = 0; i < labels.length; i++) {
      if (!/^[a-z0-9-]+$/.test(labels[i])) return false;
    }
    return true;
  }

  function resolve(url) {
    var text = url === undefined || url === null ? '' : String(url);
    try {
      return new URL(text, pageAddress).href;
    } catch (e) {
      return text;
    }
  }

  // The last part of the address's path, percent-decoded (as it stands when an escape is
  // bad); the key followed by ".exe" when that part is empty.
  function fileName(address, key) {
    var path;
    try {
      path = new URL(address).pathname;
    } catch (e) {
      path = address.split('#')[0].split('?')[0];
    }
    var part = path.slice(path.lastIndexOf('/') + 1);
    var name;
    try {
      name = decodeURIComponent(part);
    } catch (e) {
      name = part;
    }
    return name || String(key) + '.exe';
  }

  // A byte count: a positive safe integer, else 0.
  function count(n) {
    return typeof n === 'number' && Number.isSafeInteger(n) && n > 0 ? n : 0;
  }

  function headerCount(text) {
    return typeof text === 'string' && /^[0-9]+$/.test(text.trim()) ? count(Number(text)) : 0;
  }

  function identityCoded(res) {
    var coding = asciiLower(String(res.headers.get('Content-Encoding') || '').trim());
    return coding === '' || coding === 'identity';
  }

  // What a ranged request can name in If-Range so that the server sends the same file or
  // nothing: a strong entity tag, else the time of the last change.
  function validatorOf(res) {
    var tag = res.headers.get('ETag');
    if (tag && !/^W\//.test(tag)) return tag;
    return res.headers.get('Last-Modified') || null;
  }

  function offersRanges(res) {
    var accept = asciiLower(String(res.headers.get('Accept-Ranges') || ''));
    return accept.split(',').some(function (unit) { return unit.trim() === 'bytes'; });
  }

  function reasonOf(err) {
    if (err && typeof err === 'object' && typeof err.message === 'string') return err.message;
    return String(err);
  }

  var jobs = [];     // every job not yet ended, the running one first
  var waiting = [];  // the jobs after the running one, in order
  var running = null;

  function forget(job) {
    var i = jobs.indexOf(job);
    if (i >= 0) jobs.splice(i, 1);
  }

  function next() {
    if (running || !waiting.length) return;
    running = waiting.shift();
    var job = running;
    Promise.resolve().then(function () { return run(job); }).then(null, function (err) {
      fail(job, err);
    }).then(function () {
      running = null;
      next();
    });
  }

  // Ends the job's request: a job that is over never lets the server send on, whether it
  // read its body, stopped half-way or never began to.
  function stop(job) {
    try {
      if (job.ac) job.ac.abort();
    } catch (e) { /* nothing more to stop */ }
    try {
      var ended = job.reader ? job.reader.cancel() : job.body ? job.body.cancel() : null;
      if (ended && typeof ended.then === 'function') ended.then(null, function () {});
    } catch (e) { /* a body already closed or errored */ }
    job.reader = null;
    job.body = null;
  }

  function fail(job, err) {
    if (job.ended) return;
    job.ended = true;
    stop(job);
    var cancelled = job.cancelled;
    forget(job);
    // Only this job's own download: before its begin has answered there is none.
    if (job.path !== null) inv('orvel_tarnik_cancel', { path: job.path }).then(null, function () {});
    state(job, cancelled ? 'cancelled' : 'failed', { reason: reasonOf(err) });
  }

  function end(job, outcome) {
    job.ended = true;
    stop(job);
    forget(job);
    if (outcome && outcome.exit === 0) {
      state(job, 'installed', { path: typeof outcome.path === 'string' ? outcome.path : '' });
    } else {
      state(job, 'failed', { reason: 'installer exit ' + (outcome ? outcome.exit : '?') });
    }
  }

  function run(job) {
    var m = job.m;
    var name = fileName(job.address, job.key);
    state(job, 'downloading');
    if (job.cancelled) return Promise.reject(new Error('cancelled'));
    // Straight from the server: a program is not kept in the engine's HTTP cache, which
    // would also hold it in memory on the way there.
    var init = { credentials: 'include', cache: 'no-store' };
    if (job.ac) init.signal = job.ac.signal;
    if (!fetchNative) return Promise.reject(new Error('no fetch'));
    return fetchNative.call(self, job.address, init).then(function (res) {
      job.body = res.body;
      // A redirect may lead anywhere: where the bytes really come from must pass the rule.
      if (!isOrvelAddress(res.url || job.address)) throw new Error('not a Orvel address');
      if (!res.ok || !res.body) throw new Error('download ' + res.status);
      var arrived = Date.now();
      // With a content coding the length counts the coded bytes, not the program's.
      var length = identityCoded(res) ? headerCount(res.headers.get('Content-Length')) : 0;
      var size = count(m.size);
      var total = length || size;
      var reader = res.body.getReader();
      job.reader = reader;
      // Ranges only for a file the server can name (the same validator in every answer)
      // and count; else the whole body, as it comes.
      var from = res.url || job.address;
      var validator = validatorOf(res);
      var ranged = res.status === 200 && length > RANGE_BYTES && offersRanges(res) && validator !== null;
      var current = null;  // the span being read, once the first answer is left
      var ahead = null;    // the span asked for next
      var skip = 0;        // bytes of the current answer received before
      var limit = ranged ? RANGE_BYTES : Infinity;
      var pieces = [];
      var buffered = 0;
      var received = 0;
      var lastAt = arrived;
      var lastReceived = 0;

      // The first `n` buffered bytes as one array.
      function take(n) {
        var out;
        if (pieces[0].length === n) {
          out = pieces.shift();
        } else {
          out = new Uint8Array(n);
          for (var at = 0; at < n;) {
            var piece = pieces[0];
            var want = n - at;
            if (piece.length <= want) {
              out.set(piece, at);
              at += piece.length;
              pieces.shift();
            } else {
              out.set(piece.subarray(0, want), at);
              pieces[0] = piece.subarray(want);
              at += want;
            }
          }
        }
        buffered -= n;
        return out;
      }

      // Chunks of 2 MiB, however large the pieces the engine hands over, so that no call
      // holds the shell's main thread (or the page's memory) for more than one of them.
      function send(atEnd) {
        if (buffered < (atEnd ? 1 : CHUNK_BYTES)) return Promise.resolve();
        var bytes = take(Math.min(buffered, CHUNK_BYTES));
        return inv('orvel_tarnik_chunk', { data: b64(bytes), path: job.path }).then(function () {
          return send(atEnd);
        });
      }

      // A request for the span of the file from `start`, a few MiB long. Its answer must be
      // that span of the same file, from an address the rule allows.
      function requestSpan(start) {
        var end = Math.min(start + RANGE_BYTES, length);
        var span = { start: start, end: end, ac: typeof AbortController === 'function' ? new AbortController() : null };
        var init = { credentials: 'include', cache: 'no-store',
                     headers: { Range: 'bytes=' + start + '-' + (end - 1), 'If-Range': validator } };
        if (span.ac) {
          init.signal = span.ac.signal;
          // Ending the job ends every request it has made.
          if (job.ac) job.ac.signal.addEventListener('abort', function () { span.ac.abort(); }, { once: true });
        }
        span.response = fetchNative.call(self, from, init).then(function (part) {
          span.answered = true;
          if (!isOrvelAddress(part.url || from)) throw new Error('not a Orvel address');
          if (!part.ok || !part.body) throw new Error('download ' + part.status);
          var range = 'bytes ' + start + '-' + (end - 1) + '/' + length;
          if (part.status !== 206 || String(part.headers.get('Content-Range') || '').trim() !== range ||
              validatorOf(part) !== validator || !identityCoded(part)) {
            part.body.cancel().then(null, function () {});
            throw new Error(CHANGED);
          }
          return part;
        });
        // A span dropped unread fails unseen.
        span.response.then(null, function () {});
        return span;
      }

      function dropSpan(span) {
        try {
          if (span && span.ac) span.ac.abort();
        } catch (e) { /* already over */ }
      }

      // Reads on from the first byte not yet received: from the span asked for ahead when it
      // starts there, else from a new request. While one span is read the next is on its
      // way, so the link is not idle between them and at most two spans wait in memory.
      function nextSpan() {
        if (reader) reader.cancel().then(null, function () {});
        reader = null;
        job.reader = null;
        var span = ahead;
        ahead = null;
        if (!span || span.start !== received) {
          dropSpan(span);
          span = requestSpan(received);
        }
        return span.response.then(function (part) {
          if (job.cancelled) throw new Error('cancelled');
          job.body = part.body;
          reader = part.body.getReader();
          job.reader = reader;
          current = span;
          if (span.end < length) ahead = requestSpan(span.end);
        }, function (err) {
          // A first ranged request that gets no answer at all (another host that does not
          // allow the range headers across origins, say) falls back to the whole body.
          if (current || span.answered || job.cancelled) throw err;
          return wholeBodyFrom(received);
        });
      }

      // The whole body once more, its first `start` bytes (received already) read past.
      function wholeBodyFrom(start) {
        var init = { credentials: 'include', cache: 'no-store' };
        if (job.ac) init.signal = job.ac.signal;
        return fetchNative.call(self, from, init).then(function (again) {
          job.body = again.body;
          if (job.cancelled) throw new Error('cancelled');
          if (!isOrvelAddress(again.url || from)) throw new Error('not a Orvel address');
          if (!again.ok || !again.body) throw new Error('download ' + again.status);
          if (validatorOf(again) !== validator || !identityCoded(again) ||
              headerCount(again.headers.get('Content-Length')) !== length) throw new Error(CHANGED);
          ranged = false;
          limit = Infinity;
          skip = start;
          reader = again.body.getReader();
          job.reader = reader;
        });
      }

      function pump() {
        // The first answer holds the whole file: it is left once the first span is in.
        if (ranged && !current && received >= limit) {
          return (received >= length ? send(true) : nextSpan().then(pump));
        }
        return reader.read().then(function (r) {
          if (job.cancelled) throw new Error('cancelled');
          if (r.done) {
            if (!ranged || received >= length) return send(true);
            // An answer that ended early: the rest comes with the next one, unless it
            // brought nothing at all.
            if (current && received === current.start) throw new Error('incomplete download');
            return nextSpan().then(pump);
          }
          var piece = r.value;
          if (skip > 0) {
            if (piece.length <= skip) {
              skip -= piece.length;
              return pump();
            }
            piece = piece.subarray(skip);
            skip = 0;
          }
          if (current && received + piece.length > current.end) throw new Error(CHANGED);
          if (ranged && !current && received + piece.length > limit) piece = piece.subarray(0, limit - received);
          pieces.push(piece);
          buffered += piece.length;
          received += piece.length;
          var now = Date.now();
          if (now - lastAt >= PROGRESS_MS) {
            reply({ op: 'progress', key: job.key, received: received, total: total,
                    rate: (received - lastReceived) * 1000 / (now - lastAt) });
            lastAt = now;
            lastReceived = received;
          }
          if (buffered >= CHUNK_BYTES) return send(false).then(pump);
          return pump();
        });
      }

      // The shell is told the length the server announced, or nothing: the catalogue's
      // size is checked here, within its tolerance, not by the shell to the byte.
      return inv('orvel_tarnik_begin', { filename: name, total: length || null }).then(function (path) {
        job.path = typeof path === 'string' ? path : null;
        return pump();
      }).then(function () {
        reply({ op: 'progress', key: job.key, received: received, total: total || received, rate: 0 });
        state(job, 'verifying');
        if (size && Math.abs(received - size) > SIZE_TOLERANCE) throw new Error('size differs from the catalogue');
        state(job, 'installing');
        var kind = m.kind === undefined || m.kind === null || m.kind === '' ? null : String(m.kind);
        return inv('orvel_tarnik_install', { kind: kind, path: job.path });
      });
    }).then(function (outcome) {
      end(job, outcome);
    }, function (err) {
      fail(job, err);
    });
  }

  function install(m) {
    var address = resolve(m.url);
    var job = { key: m.key, m: m, address: address, cancelled: false, ended: false, path: null,
                ac: typeof AbortController === 'function' ? new AbortController() : null };
    if (!isOrvelAddress(address)) {
      state(job, 'failed', { reason: 'not a Orvel address' });
      return;
    }
    jobs.push(job);
    waiting.push(job);
    next();
  }

  function cancel(key) {
    var wanted = String(key);
    jobs.slice().forEach(function (job) {
      if (String(job.key) !== wanted) return;
      job.cancelled = true;
      var queued = waiting.indexOf(job);
      if (queued >= 0) {
        // It never started: nothing to stop, nothing of it in the shell.
        waiting.splice(queued, 1);
        job.ended = true;
        forget(job);
        state(job, 'cancelled', { reason: 'cancelled' });
        return;
      }
      try {
        if (job.ac) job.ac.abort();
      } catch (e) { /* the job still notices the flag at its next read */ }
    });
  }

  self.addEventListener('message', function (ev) {
    if (ev.source !== self) return;
    var m = ev.data;
    if (m === null || typeof m !== 'object' || m.orvelTarnik !== 1) return;
    switch (m.op) {
      case 'hello':
        reply({ op: 'hello', ok: true });
        break;
      case 'installed':
        inv('orvel_tarnik_installed').then(function (apps) {
          reply({ op: 'installed', id: m.id, apps: apps === null || apps === undefined ? [] : apps });
        }, function () {
          reply({ op: 'installed', id: m.id, apps: [] });
        });
        break;
      case 'launch':
        inv('orvel_tarnik_launch', { path: m.path === undefined || m.path === null ? '' : String(m.path) }).then(
          function () { reply({ op: 'launched', id: m.id }); },
          function (err) { reply({ op: 'launched', id: m.id, error: String(err) }); });
        break;
      case 'cancel':
        cancel(m.key);
        break;
      case 'install':
        try {
          install(m);
        } catch (e) { /* a request that cannot even start a job gets no job */ }
        break;
      default:
        break;
    }
  });
  reply({ op: 'hello', ok: true });
})();
