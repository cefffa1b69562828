#!/usr/bin/env node
// Pages of the platform's hosts for end-to-end tests, on loopback: an HTTPS server and an
// HTTP proxy in front of it, which the test program's webviews use for all their traffic.
//   node page-server.js DIR
// DIR holds server.pem and server.key (make-test-ca.sh). A request for http(s)://HOST/PATH
// is answered with the file DIR/site/HOST/PATH (PATH ending in "/" means index.html),
// else 404. Every request appends {scheme, host, method, path} to DIR/requests.jsonl.
// The ports go to DIR/ports.json once both servers listen: {"proxy": N, "https": M}.
//
// Downloads: DIR/routes.json, when present, maps "HOST PATH" to a made-up body, read at
// each request: {"bytes": N (byte i is (i + seed) % 251), "seed", "status", "length"
// (false: no Content-Length, the body chunked), "gzip" (coded, Content-Length the coded
// size), "redirect" (an address for a 302), "rate" (bytes per second), "stallAfter" (bytes
// sent before the server goes silent), "cutAfter" (bytes sent before it drops the
// connection), "cors" (the requesting origin may read it, with its credentials), "ranges"
// (Accept-Ranges: bytes with a strong ETag, "etag" when given: a Range of one span is
// answered 206, unless an If-Range names another validator), "rangeStatus" (the status
// of every ranged answer instead of 206)}. Each ranged request also goes to DIR/ranges.jsonl,
// and the bytes of a body sent by the time its request ended to DIR/sent.jsonl.
"use strict";
const fs = require("fs");
const http = require("http");
const https = require("https");
const net = require("net");
const path = require("path");
const zlib = require("zlib");

const dir = process.argv[2];
if (!dir) {
  process.stderr.write("usage: page-server.js DIR\n");
  process.exit(2);
}

const types = {
  ".html": "text/html; charset=utf-8",
  ".js": "text/javascript; charset=utf-8",
  ".css": "text/css; charset=utf-8",
  ".json": "application/json",
  ".txt": "text/plain; charset=utf-8",
  ".png": "image/png",
};

function routeFor(host, pathname) {
  let routes;
  try {
    routes = JSON.parse(fs.readFileSync(path.join(dir, "routes.json"), "utf8"));
  } catch (e) {
    return null;
  }
  return routes[host + " " + pathname] || null;
}

// The bytes [from, to) of a made-up body: slices of one buffer that repeats the pattern,
// so a fast download costs the server no work per byte.
const BLOCK = 64 * 1024;
const pattern = Buffer.allocUnsafe(251 + BLOCK);
for (let i = 0; i < pattern.length; i++) pattern[i] = i % 251;
function madeUp(from, to, seed) {
  const parts = [];
  for (let at = from; at < to; at += BLOCK) {
    const start = (at + seed) % 251;
    parts.push(pattern.subarray(start, start + Math.min(BLOCK, to - at)));
  }
  return parts.length === 1 ? parts[0] : Buffer.concat(parts);
}

function serveRoute(route, req, res) {
  if (route.cors && req.headers.origin) {
    res.setHeader("access-control-allow-origin", req.headers.origin);
    res.setHeader("access-control-allow-credentials", "true");
  }
  if (route.redirect) {
    res.writeHead(302, { location: route.redirect }).end();
    return;
  }
  const total = route.bytes || 0;
  const seed = route.seed || 0;
  const headers = { "content-type": "application/octet-stream" };
  let from = 0;
  let to = total;
  let status = route.status || 200;
  if (route.ranges) {
    const etag = route.etag || `"${seed}-${total}"`;
    headers["accept-ranges"] = "bytes";
    headers["etag"] = etag;
    const asked = /^bytes=(\d+)-(\d*)$/.exec(req.headers.range || "");
    const ifRange = req.headers["if-range"];
    if (asked && (ifRange === undefined || ifRange === etag)) {
      fs.appendFileSync(path.join(dir, "ranges.jsonl"), JSON.stringify({ range: req.headers.range, ifRange }) + "\n");
      from = Number(asked[1]);
      to = asked[2] === "" ? total : Math.min(total, Number(asked[2]) + 1);
      if (from >= total || to <= from) {
        res.writeHead(416, { "content-range": `bytes */${total}` }).end();
        return;
      }
      status = route.rangeStatus || 206;
      headers["content-range"] = `bytes ${from}-${to - 1}/${total}`;
    }
  }
  if (route.gzip) {
    const coded = zlib.gzipSync(madeUp(0, total, seed));
    headers["content-encoding"] = "gzip";
    headers["content-length"] = String(coded.length);
    res.writeHead(route.status || 200, headers).end(coded);
    return;
  }
  if (route.length !== false) headers["content-length"] = String(to - from);
  res.writeHead(status, headers);
  const block = BLOCK;
  const stopAt = Math.min(to, route.stallAfter ?? route.cutAfter ?? to);
  let sent = from;
  let allowance = 0;
  let lastTick = Date.now();
  let timer = null;
  let waiting = false;
  let done = false;
  const finish = () => {
    if (done) return;
    done = true;
    if (timer) clearInterval(timer);
    if (route.cutAfter !== undefined) res.socket && res.socket.destroy();
    else if (route.stallAfter === undefined) res.end();
  };
  // As fast as the client takes it, or at `rate` bytes per second in 10 ms steps.
  const pump = () => {
    if (waiting || done) return;
    while (sent < stopAt) {
      let n = Math.min(block, stopAt - sent);
      if (route.rate) {
        const now = Date.now();
        allowance = Math.min(allowance + ((now - lastTick) * route.rate) / 1000, route.rate / 10);
        lastTick = now;
        n = Math.min(n, Math.floor(allowance));
        if (n <= 0) return;
        allowance -= n;
      }
      const more = res.write(madeUp(sent, sent + n, seed));
      sent += n;
      if (!more) {
        waiting = true;
        res.once("drain", () => { waiting = false; pump(); });
        return;
      }
    }
    finish();
  };
  res.on("close", () => {
    done = true;
    if (timer) clearInterval(timer);
    fs.appendFileSync(path.join(dir, "sent.jsonl"), JSON.stringify({ path: req.url, sent: sent - from }) + "\n");
  });
  if (route.rate) timer = setInterval(pump, 10);
  pump();
}

function serve(scheme, req, res) {
  let host = (req.headers.host || "").replace(/:\d+$/, "").toLowerCase();
  let target = req.url;
  if (/^https?:\/\//.test(target)) {
    const u = new URL(target);
    host = u.hostname;
    target = u.pathname + u.search;
  }
  const pathname = decodeURIComponent(target.split("?")[0]);
  fs.appendFileSync(path.join(dir, "requests.jsonl"),
                    JSON.stringify({ scheme, host, method: req.method, path: target }) + "\n");
  const route = routeFor(host, pathname);
  if (route) {
    serveRoute(route, req, res);
    return;
  }
  const root = path.join(dir, "site", host);
  const file = path.join(root, pathname.endsWith("/") ? pathname + "index.html" : pathname);
  if (!file.startsWith(root + path.sep)) {
    res.writeHead(403).end();
    return;
  }
  fs.readFile(file, (err, body) => {
    if (err) {
      res.writeHead(404, { "content-type": "text/plain" }).end("not found");
      return;
    }
    res.writeHead(200, { "content-type": types[path.extname(file)] || "application/octet-stream" }).end(body);
  });
}

const secure = https.createServer(
  { key: fs.readFileSync(path.join(dir, "server.key")), cert: fs.readFileSync(path.join(dir, "server.pem")) },
  (req, res) => serve("https", req, res));

// The proxy tunnels every CONNECT to the HTTPS server and answers plain requests itself.
const proxy = http.createServer((req, res) => serve("http", req, res));
proxy.on("connect", (req, client, head) => {
  const upstream = net.connect(secure.address().port, "127.0.0.1", () => {
    client.write("HTTP/1.1 200 Connection Established\r\n\r\n");
    if (head && head.length) upstream.write(head);
    upstream.pipe(client);
    client.pipe(upstream);
  });
  const drop = () => { upstream.destroy(); client.destroy(); };
  upstream.on("error", drop);
  client.on("error", drop);
});

secure.listen(0, "127.0.0.1", () => {
  proxy.listen(0, "127.0.0.1", () => {
    const ports = { proxy: proxy.address().port, https: secure.address().port };
    fs.writeFileSync(path.join(dir, "ports.json.tmp"), JSON.stringify(ports));
    fs.renameSync(path.join(dir, "ports.json.tmp"), path.join(dir, "ports.json"));
  });
});
process.on("SIGTERM", () => process.exit(0));
