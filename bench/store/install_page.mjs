// A store install as a user feels it, in the real application on a display: a 600 MiB
// program downloaded by the store page (in a frame of the main window) from a loopback
// HTTPS server through the store bridge, and installed. Measured beside curl fetching the
// same address through the same proxy, with the server held to 12.5 MB/s and unthrottled
// (offering byte ranges, and once without them), while a key is typed into the terminal
// every 25 ms: the main loop's lateness (how long a request posted to the main thread
// waits), the typed keys' echo, and the memory of the whole process tree above its rest,
// by process, at the peak and 20 s after the install. OV_BENCH_ONLY=slow|fast|whole runs
// one of them; OV_BENCH_WHERE=1 instead runs each part of the bridge's work alone.
// Usage: node bench/store/install_page.mjs [build-dir] [MiB] (run it on a display:
// bench/store/run-page.sh does that).
import { spawn, spawnSync } from 'node:child_process';
import fs from 'node:fs';
import net from 'node:net';
import os from 'node:os';
import path from 'node:path';
import { lineChannel, treeMemory as treeMemoryOf, waitTrue as waitTrueIn } from '../support/page_tools.mjs';

const [buildDir = 'build', mibArg = '600'] = process.argv.slice(2);
const MIB = Number(mibArg);
const BYTES = MIB * 1024 * 1024;
const RATE = 12.5e6;
const AFTER_MS = 20000;
const here = path.dirname(new URL(import.meta.url).pathname);
const support = path.resolve(here, '../../tests/support');
const program = path.resolve(buildDir, 'orvel-terminal-e2e');
if (!fs.existsSync(program)) {
  console.error(`build ${program} first: cmake --build ${buildDir} --target orvel-terminal-e2e`);
  process.exit(1);
}
const settings = fs.readFileSync(path.resolve(buildDir, 'generated/orvel/build_settings.h'), 'utf8');
const appHost = settings.match(/kAppHost\[\] = "([^"]+)"/)[1];

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
const f1 = (x) => x.toFixed(1);
const quantile = (values, q) => {
  const v = [...values].sort((a, b) => a - b);
  return v.length ? v[Math.min(v.length - 1, Math.floor(v.length * q))] : NaN;
};

// ---------------------------------------------------------------- server and application

const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'ov-store-bench-'));
const home = path.join(dir, 'home');
const tmp = path.join(dir, 'tmp');
fs.mkdirSync(home);
fs.mkdirSync(tmp);
if (spawnSync(path.join(support, 'make-test-ca.sh'), [dir, appHost], { stdio: 'ignore' }).status !== 0)
  throw new Error('no test certificate');
const storeDir = path.join(dir, 'site', appHost, 'app/tarnik-desktop');
fs.mkdirSync(storeDir, { recursive: true });
fs.writeFileSync(path.join(storeDir, 'index.html'), `<!doctype html><html><body><script>
// Where a download's memory goes: each probe does one part of the bridge's work alone.
const CHUNK = 2 << 20;
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
function b64(bytes) {
  if (typeof bytes.toBase64 === 'function') return bytes.toBase64();
  const parts = [];
  for (let i = 0; i < bytes.length; i += 0x8000) parts.push(String.fromCharCode.apply(null, bytes.subarray(i, i + 0x8000)));
  return btoa(parts.join(''));
}
// Reads the whole body; every 2 MiB, 'paced' waits as long as the bridge takes to send a
// chunk and 'encode' turns it into the chunk's text, as the bridge does.
async function read(url, what) {
  const reader = (await fetch(url, { cache: 'no-store' })).body.getReader();
  let pieces = [], held = 0;
  for (;;) {
    const r = await reader.read();
    if (r.done) return;
    pieces.push(r.value);
    held += r.value.length;
    if (held < CHUNK) continue;
    if (what === 'paced') await sleep(20);
    if (what === 'encode') {
      const all = new Uint8Array(held);
      let at = 0;
      for (const p of pieces) { all.set(p, at); at += p.length; }
      b64(all);
    }
    pieces = [];
    held = 0;
  }
}
// The chunk calls alone: as many 2 MiB texts as the download has, each made afresh.
async function calls(bytes) {
  const api = window.__OV_API__;
  const piece = new Uint8Array(CHUNK);
  await api.invoke('orvel_tarnik_begin', { filename: 'probe.AppImage', total: null });
  for (let sent = 0; sent < bytes; sent += CHUNK) {
    piece[0] = sent & 255;
    await api.invoke('orvel_tarnik_chunk', { data: b64(piece) });
  }
  await api.invoke('orvel_tarnik_cancel', {});
}
window.addEventListener('message', async (e) => {
  if (e.source === parent && e.data && e.data.drive) window.postMessage(e.data.drive, location.origin);
  else if (e.source === window && e.data && e.data.orvelTarnikReply === 1) parent.postMessage({store: e.data}, '*');
  else if (e.source === parent && e.data && e.data.probe) {
    const p = e.data.probe;
    if (p.name === 'calls') await calls(p.bytes); else await read(p.url, p.name);
    parent.postMessage({store: {op: 'probe', name: p.name}}, '*');
  }
});
</script></body></html>`);
fs.writeFileSync(path.join(dir, 'routes.json'), JSON.stringify({
  [`${appHost} /files/fast.AppImage`]: { bytes: BYTES, seed: 1, ranges: true },
  [`${appHost} /files/slow.AppImage`]: { bytes: BYTES, seed: 2, rate: RATE, ranges: true },
  [`${appHost} /files/whole.AppImage`]: { bytes: BYTES, seed: 3 },
}));
const server = spawn('node', [path.join(support, 'page-server.js'), dir], { stdio: 'ignore' });
let ports = null;
for (let i = 0; i < 400 && !ports; i++) {
  try { ports = JSON.parse(fs.readFileSync(path.join(dir, 'ports.json'), 'utf8')); } catch { await sleep(25); }
}
if (!ports) throw new Error('the page server did not start');
const proxy = `http://127.0.0.1:${ports.proxy}`;

const socketPath = path.join(dir, 'control.sock');
const stderrPath = path.join(dir, 'stderr.log');
const app = spawn(program, [], {
  env: {
    ...process.env,
    HOME: home,
    TMPDIR: tmp,
    XDG_DATA_HOME: path.join(home, '.local/share'),
    XDG_CACHE_HOME: path.join(home, '.cache'),
    XDG_CONFIG_HOME: path.join(home, '.config'),
    OV_E2E_CONTROL: socketPath,
    OV_E2E_PROXY: proxy,
    OV_E2E_CERTIFICATE: path.join(dir, 'server.pem'),
    OV_E2E_HOSTS: appHost,
    ORVEL_SHARED_SIGNIN: '0',
    LANG: 'en_US.UTF-8',
    SHELL: '/bin/sh',
  },
  stdio: ['ignore', 'ignore', fs.openSync(stderrPath, 'w')],
});
let appEnded = false;
app.on('exit', () => { appEnded = true; });
process.on('exit', () => {
  if (!appEnded) app.kill('SIGTERM');
  server.kill('SIGTERM');
  fs.rmSync(dir, { recursive: true, force: true });
});

// One line out, one line back, per connection; the probe has a connection of its own so
// that it never waits behind a script.
async function connect() {
  for (let i = 0; i < 500 && !appEnded; i++) {
    try {
      const socket = await new Promise((resolve, reject) => {
        const s = net.createConnection(socketPath, () => resolve(s));
        s.once('error', reject);
      });
      return lineChannel(socket);
    } catch {
      await sleep(20);
    }
  }
  throw new Error('no control socket; stderr:\n' + fs.readFileSync(stderrPath, 'utf8'));
}
const control = await connect();
const probe = await connect();

async function evalPage(js) {
  const reply = await control({ window: 'main', js });
  if (!reply.ok) throw new Error(reply.error);
  return reply.value;
}
const waitTrue = (js, ms) => waitTrueIn(evalPage, js, ms);

// ---------------------------------------------------------------- what is watched

// The tree's PSS in MiB, in all, by command name and by role (the shell itself, its web
// processes, its network process).
function treePss() {
  const { pss, parts, roles } = treeMemoryOf(app.pid);
  const mib = {};
  for (const [comm, kb] of Object.entries(parts)) mib[comm] = kb / 1024;
  const byRole = {};
  for (const [role, kb] of Object.entries(roles)) byRole[role] = kb / 1024;
  return { total: pss / 1024, parts: mib, roles: byRole };
}

// How long a request posted to the main thread waits, every 10 ms, and the tree's memory
// every 100 ms, until stopped.
function watch() {
  const lateness = [];
  const memory = [];
  let on = true;
  const probing = (async () => {
    while (on) {
      const t0 = performance.now();
      await probe({ address: true, window: 'main' });
      lateness.push(performance.now() - t0);
      await sleep(10);
    }
  })();
  const sampling = (async () => {
    while (on) {
      memory.push(treePss());
      await sleep(100);
    }
  })();
  return async () => {
    on = false;
    await Promise.all([probing, sampling]);
    return { lateness, memory };
  };
}

// Typing into the terminal's first pane: a key every 25 ms, each timed until its echo.
const TYPING = `
  const T = window.__ovTerm;
  const id = [...T.byPty.keys()][0];
  const K = window.__ovKeys || (window.__ovKeys = { echoes: [], on: false, waiting: null });
  if (!K.listening) {
    K.listening = window.__OV_API__.listen('pty-data', (ev) => {
      const p = ev && ev.payload;
      if (p && p.id === id && K.waiting && p.data.includes('x')) { K.echoes.push(performance.now() - K.waiting); K.waiting = null; }
    });
    await K.listening;
  }
`;
const startTyping = () => evalPage(TYPING + `
  K.on = true; K.echoes = [];
  (async () => {
    let typed = 0;
    while (K.on) {
      if (!K.waiting) {
        K.waiting = performance.now();
        await window.__OV_IPC__.invoke('pty_write', { id, data: ++typed % 60 ? 'x' : 'x\\x15' });
      }
      await new Promise((r) => setTimeout(r, 25));
    }
  })();
  return true;`);
const stopTyping = () => evalPage(TYPING + `K.on = false; await window.__OV_IPC__.invoke('pty_write', { id, data: '\\x15' }); return K.echoes;`);

// ---------------------------------------------------------------- the runs

async function storeInstall(key, file) {
  await evalPage(`
    __storeFrame.contentWindow.postMessage({drive: {orvelTarnik: 1, op: 'install', key: ${JSON.stringify(key)},
      url: '/files/${file}', size: ${BYTES}}}, '*');
    return true;`);
  const t0 = performance.now();
  let downloaded = null;
  for (;;) {
    const states = await evalPage(`return __store.filter((d) => d.op === 'state' && d.key === ${JSON.stringify(key)}).map((d) => d.state);`);
    if (downloaded === null && states.includes('verifying')) downloaded = performance.now() - t0;
    const end = states.find((s) => ['installed', 'failed', 'cancelled'].includes(s));
    if (end) {
      if (end !== 'installed') {
        const reason = await evalPage(`return __store.filter((d) => d.key === ${JSON.stringify(key)}).pop().reason;`);
        throw new Error(`install ${key}: ${end} (${reason})`);
      }
      return { total: performance.now() - t0, downloaded };
    }
    await sleep(20);
  }
}

function curlTime(file) {
  const out = spawnSync('curl', ['-s', '-o', '/dev/null', '--proxy', proxy, '--cacert', path.join(dir, 'server.pem'),
                                 '-w', '%{time_total}', `https://${appHost}/files/${file}`], { encoding: 'utf8' });
  if (out.status !== 0) throw new Error('curl failed: ' + out.stderr);
  return Number(out.stdout) * 1000;
}

async function run(key, file) {
  const stop = watch();
  await startTyping();
  const times = await storeInstall(key, file);
  const echoes = await stopTyping();
  const { lateness, memory } = await stop();
  // How far the memory comes back once the install is over.
  const settle = watch();
  await sleep(AFTER_MS);
  const after = (await settle()).memory;
  fs.rmSync(path.join(home, 'Applications', file), { force: true });
  const curl = curlTime(file);
  return { ...times, curl, lateness, memory, after, echoes };
}

if (!(await waitTrue('return !!(window.__ovTerm && window.__ovTerm.byPty.size > 0);', 40000)))
  throw new Error('no terminal pane; stderr:\n' + fs.readFileSync(stderrPath, 'utf8'));
await evalPage(`
  window.__store = [];
  window.addEventListener('message', (e) => { if (e.data && e.data.store) __store.push(e.data.store); });
  const f = document.createElement('iframe');
  f.src = 'https://${appHost}/app/tarnik-desktop/';
  f.style.display = 'none';
  document.body.appendChild(f); window.__storeFrame = f;
  return true;`);
if (!(await waitTrue(`return __store.some((d) => d.op === 'hello');`, 20000))) throw new Error('no store bridge');
await sleep(2000);

// The tree at rest for a while: its memory and the main loop's wait.
async function atRest() {
  const stop = watch();
  await sleep(3000);
  return stop();
}
const restOf = (r) => quantile(r.memory.map((m) => m.total), 0.5);
// The sample of highest total, and by how much each process stood above its rest then.
function peak(memory, rest) {
  const top = memory.reduce((a, b) => (b.total > a.total ? b : a));
  const before = rest.memory[rest.memory.length - 1].parts;
  const above = Object.entries(top.parts).map(([name, mib]) => `${name} ${f1(mib - (before[name] || 0))}`);
  return { total: top.total, above: above.join(', ') };
}

// With OV_BENCH_WHERE set: each part of the bridge's work alone, at loopback speed, and
// how far each process stood above its rest at the peak.
if (process.env.OV_BENCH_WHERE) {
  console.log(`\n${MIB} MiB at loopback speed, each part of the work alone:`);
  for (const name of ['read', 'paced', 'encode', 'calls']) {
    const rest = await atRest();
    const stop = watch();
    await evalPage(`__storeFrame.contentWindow.postMessage({probe: {name: '${name}', url: '/files/fast.AppImage', bytes: ${BYTES}}}, '*'); return true;`);
    if (!(await waitTrue(`return __store.some((d) => d.op === 'probe' && d.name === '${name}');`, 600000)))
      throw new Error('probe ' + name + ' did not end');
    await evalPage(`__store = __store.filter((d) => d.op !== 'probe'); return true;`);
    const { memory } = await stop();
    console.log(`  ${name}: by process, MiB above rest at the peak: ${peak(memory, rest).above}`);
  }
  process.exit(0);
}

// The throttled run first, on a fresh page; each run against the rest just before it.
const results = [];
const runs = [
  ['server at 12.5 MB/s, with ranges', 'slow', 'slow.AppImage'],
  ['unthrottled, with ranges', 'fast', 'fast.AppImage'],
  ['unthrottled, a server without ranges', 'whole', 'whole.AppImage'],
];
for (const [name, key, file] of runs) {
  if (process.env.OV_BENCH_ONLY && process.env.OV_BENCH_ONLY !== key) continue;
  const rest = await atRest();
  results.push({ name, rest, ...(await run(key, file)) });
}

const mbps = (ms) => BYTES / 1e6 / (ms / 1000);
console.log(`\n${MIB} MiB from https://${appHost} through the test proxy, typing a key every 25 ms`);
for (const r of results) {
  const rest = restOf(r.rest);
  const top = peak(r.memory, r.rest);
  console.log(`\n${r.name}:`);
  console.log(`  at rest before: tree PSS ${f1(rest)} MiB; main-loop wait p99 ${f1(quantile(r.rest.lateness, 0.99))} ms`);
  console.log(`  install (request to installed): ${f1(r.total / 1000)} s = ${f1(mbps(r.total))} MB/s; download alone ${f1(mbps(r.downloaded))} MB/s`);
  console.log(`  curl, same address: ${f1(r.curl / 1000)} s = ${f1(mbps(r.curl))} MB/s; install / curl time ${(r.total / r.curl).toFixed(3)}`);
  console.log(`  main-loop wait: p50 ${f1(quantile(r.lateness, 0.5))} ms, p99 ${f1(quantile(r.lateness, 0.99))} ms, worst ${f1(Math.max(...r.lateness))} ms (limit 20 ms at p99)`);
  console.log(`  key echo: p50 ${f1(quantile(r.echoes, 0.5))} ms, p99 ${f1(quantile(r.echoes, 0.99))} ms over ${r.echoes.length} keys`);
  console.log(`  tree PSS: peak ${f1(top.total)} MiB, ${f1(top.total - rest)} MiB above rest; by process, MiB above rest: ${top.above}`);
  // By role, in MB as the goals are: each role's highest sample above its rest, and the web
  // processes' median over the last 2 s of the 20 s after the install.
  const MB = 1.048576;
  const restRole = (role) => quantile(r.rest.memory.map((m) => m.roles[role]), 0.5);
  const peakRole = (role) => (Math.max(...r.memory.map((m) => m.roles[role])) - restRole(role)) * MB;
  const afterWeb = (quantile(r.after.slice(-20).map((m) => m.roles.web), 0.5) - restRole('web')) * MB;
  console.log(`  web processes: ${f1(peakRole('web'))} MB above rest at the peak (goal 200 MB), ${f1(afterWeb)} MB ${AFTER_MS / 1000} s after (goal 50 MB)`);
  console.log(`  shell process: ${f1(peakRole('app'))} MB above rest at the peak; network process: ${f1(peakRole('network'))} MB (goal 64 MB each)`);
  console.log(`  install rate ${f1(mbps(r.total))} MB/s (goal 100 MB/s), curl ${f1(mbps(r.curl))} MB/s`);
}
process.exit(0);
