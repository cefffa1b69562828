#!/usr/bin/env node
// Pages of the platform's hosts for end-to-end tests, on loopback: an HTTPS server and an
// HTTP proxy in front of it, which the test program's webviews use for all their traffic.
//   node page-server.js DIR
// DIR holds server.pem and server.key (make-test-ca.sh). A request for http(s)://HOST/PATH
// is answered with the file DIR/site/HOST/PATH (PATH ending in "/" means index.html),
// else 404. Every request appends {scheme, host, method, path} to DIR/requests.jsonl.
// The ports go to DIR/ports.json once both servers listen: {"proxy": N, "https": M}.
"use strict";
const fs = require("fs");
const http = require("http");
const https = require("https");
const net = require("net");
const path = require("path");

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
