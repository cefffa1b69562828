#!/usr/bin/env node
// A loopback HTTPS server that plays the platform's sign-in API for tests.
//   node platform-server.js DIR
// DIR holds server.pem and server.key (make-test-ca.sh). The server listens on a free
// loopback port and writes it to DIR/port. For every request it reads DIR/scenario.json:
//   { "user_agent": "...",                      expected User-Agent of every request
//     "routes": { "/api/...": {
//         "status": 200, "body": "...",          the reply
//         "stall": "headers" | "body",           hang before the headers, or mid-body
//         "expect": { "authorization": "..." | null, "body": "exact request bytes" } } } }
// and appends one line to DIR/requests.jsonl: the method, the path and the names of the
// checks that failed ("method", "content-type", "user-agent", "authorization", "body").
// Header and body values are compared here and never written out, since they carry tokens.
"use strict";
const fs = require("fs");
const https = require("https");
const path = require("path");

const dir = process.argv[2];
if (!dir) {
  process.stderr.write("usage: platform-server.js DIR\n");
  process.exit(2);
}

function scenario() {
  try {
    return JSON.parse(fs.readFileSync(path.join(dir, "scenario.json"), "utf8"));
  } catch {
    return { routes: {} };
  }
}

function record(entry) {
  fs.appendFileSync(path.join(dir, "requests.jsonl"), JSON.stringify(entry) + "\n");
}

const stalled = new Set();

const server = https.createServer(
  { key: fs.readFileSync(path.join(dir, "server.key")), cert: fs.readFileSync(path.join(dir, "server.pem")) },
  (req, res) => {
    const chunks = [];
    req.on("data", (c) => chunks.push(c));
    req.on("end", () => {
      const body = Buffer.concat(chunks);
      const plan = scenario();
      const route = (plan.routes || {})[req.url];
      const mismatch = [];
      if (req.method !== "POST") mismatch.push("method");
      if (req.headers["content-type"] !== "application/json") mismatch.push("content-type");
      if (plan.user_agent !== undefined && req.headers["user-agent"] !== plan.user_agent) mismatch.push("user-agent");
      const expect = (route && route.expect) || {};
      if (expect.authorization !== undefined) {
        const got = req.headers["authorization"];
        if (expect.authorization === null ? got !== undefined : got !== expect.authorization) mismatch.push("authorization");
      }
      if (expect.body !== undefined && !body.equals(Buffer.from(expect.body, "utf8"))) mismatch.push("body");
      record({ method: req.method, path: req.url, mismatch });

      if (!route) {
        res.writeHead(404, { "content-type": "text/plain" });
        res.end("no such route");
        return;
      }
      if (route.stall === "headers") {
        stalled.add(res);
        return;  // never answers; the client's time-out ends it
      }
      const text = route.body === undefined ? "" : String(route.body);
      if (route.stall === "body") {
        res.writeHead(route.status || 200, { "content-type": "application/json", "content-length": String(text.length + 100) });
        res.write(text);
        stalled.add(res);
        return;
      }
      res.writeHead(route.status || 200, { "content-type": "application/json", "content-length": String(Buffer.byteLength(text)) });
      res.end(text);
    });
  },
);

server.listen(0, "127.0.0.1", () => {
  const port = server.address().port;
  const tmp = path.join(dir, "port.tmp");
  fs.writeFileSync(tmp, String(port));
  fs.renameSync(tmp, path.join(dir, "port"));
});

process.on("SIGTERM", () => process.exit(0));
