// The terminal as a user feels it, in the real application on a display: output
// throughput into the page's widget beside the widget fed the same text directly, echo
// latency of a typed key beside one page-call round trip, and the memory of the whole
// process tree at rest and under a `yes` flood.
// Usage: node bench/terminal/page_bench.mjs [build-dir] [listing-MiB] [keys] [flood-seconds] [rounds]
// (run it on a display: bench/terminal/run-page.sh does that).
import { spawn } from 'node:child_process';
import fs from 'node:fs';
import net from 'node:net';
import os from 'node:os';
import path from 'node:path';

const [buildDir = 'build', mibArg = '64', keysArg = '1000', floodArg = '10', roundsArg = '3'] = process.argv.slice(2);
const ROUNDS = Math.max(1, Number(roundsArg));
const MIB = Number(mibArg);
const KEYS = Number(keysArg);
const FLOOD_SECONDS = Number(floodArg);
const program = path.resolve(buildDir, 'orvel-terminal-e2e');
if (!fs.existsSync(program)) {
  console.error(`build ${program} first: cmake --build ${buildDir} --target orvel-terminal-e2e`);
  process.exit(1);
}

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

// ---------------------------------------------------------------- scratch and listing

const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'ov-page-bench-'));
const home = path.join(dir, 'home');
fs.mkdirSync(home);
const listing = path.join(dir, 'listing.txt');

// Lines in the shape of a long directory listing, like the core benchmark's.
function writeListing(file, bytes) {
  const fd = fs.openSync(file, 'w');
  let written = 0;
  const exts = ['cpp', 'h', 'txt'];
  const pad = (n, w, c = ' ') => String(n).padStart(w, c);
  let batch = [];
  for (let i = 0; written < bytes; i++) {
    const size = Number((BigInt(i) * 2654435761n) % 100000000n);
    const line = `-rw-r--r-- 1 user group ${pad(size, 9)} Dec ${pad(1 + (i % 28), 2)} ${pad(i % 24, 2, '0')}:${pad(i % 60, 2, '0')} src/module_${pad(i % 997, 3, '0')}/file_${pad(i, 6, '0')}.${exts[i % 3]}\n`;
    batch.push(line);
    written += line.length;
    if (batch.length === 4096) {
      fs.writeSync(fd, batch.join(''));
      batch = [];
    }
  }
  fs.writeSync(fd, batch.join(''));
  fs.closeSync(fd);
}
writeListing(listing, MIB * 1024 * 1024);

// ---------------------------------------------------------------- the application

const socketPath = path.join(dir, 'control.sock');
const stderrPath = path.join(dir, 'stderr.log');
const env = {
  ...process.env,
  HOME: home,
  XDG_DATA_HOME: path.join(home, '.local/share'),
  XDG_CACHE_HOME: path.join(home, '.cache'),
  XDG_CONFIG_HOME: path.join(home, '.config'),
  OV_E2E_CONTROL: socketPath,
  ORVEL_SHARED_SIGNIN: '0',
  LANG: 'en_US.UTF-8',
  SHELL: '/bin/sh',
};
const app = spawn(program, [], { env, stdio: ['ignore', 'ignore', fs.openSync(stderrPath, 'w')] });
let appEnded = false;
app.on('exit', () => { appEnded = true; });

function cleanup() {
  if (!appEnded) app.kill('SIGTERM');
  fs.rmSync(dir, { recursive: true, force: true });
}
process.on('exit', cleanup);

async function connect() {
  for (let i = 0; i < 500; i++) {
    if (appEnded) break;
    try {
      return await new Promise((resolve, reject) => {
        const s = net.createConnection(socketPath, () => resolve(s));
        s.once('error', reject);
      });
    } catch {
      await sleep(20);
    }
  }
  throw new Error('no control socket; stderr:\n' + fs.readFileSync(stderrPath, 'utf8'));
}

const control = await connect();
let inbox = '';
const waiting = [];
control.on('data', (chunk) => {
  inbox += chunk.toString('utf8');
  let nl;
  while ((nl = inbox.indexOf('\n')) >= 0) {
    const line = inbox.slice(0, nl);
    inbox = inbox.slice(nl + 1);
    waiting.shift()(JSON.parse(line));
  }
});

// Evaluates `js` as an async function body in the main page; its value.
let lastScript = '';
function evalPage(js) {
  lastScript = js.replace(PRELUDE, '').replace(/\s+/g, ' ').slice(0, 160);
  if (process.env.OV_BENCH_DEBUG) console.error('eval:', js.replace(PRELUDE, '').replace(/\s+/g, ' ').slice(0, 160));
  return new Promise((resolve, reject) => {
    waiting.push((reply) => (reply.ok ? resolve(reply.value) : reject(new Error(reply.error))));
    control.write(JSON.stringify({ window: 'main', js }) + '\n');
  });
}

async function waitTrue(js, ms) {
  const deadline = Date.now() + ms;
  while (Date.now() < deadline) {
    try {
      if ((await evalPage(js)) === true) return true;
    } catch { /* between documents */ }
    await sleep(50);
  }
  return false;
}

// ---------------------------------------------------------------- process tree memory

function children() {
  const byParent = new Map();
  for (const name of fs.readdirSync('/proc')) {
    if (!/^\d+$/.test(name)) continue;
    try {
      const stat = fs.readFileSync(`/proc/${name}/stat`, 'utf8');
      const ppid = Number(stat.slice(stat.lastIndexOf(')') + 2).split(' ')[1]);
      if (!byParent.has(ppid)) byParent.set(ppid, []);
      byParent.get(ppid).push(Number(name));
    } catch { /* gone */ }
  }
  return byParent;
}

// PSS (shared pages split among their users) and RSS of the application and every
// process below it: the web processes and the shells.
function treeMemory() {
  const byParent = children();
  const todo = [app.pid];
  let pss = 0, rss = 0;
  const parts = {};
  while (todo.length) {
    const pid = todo.pop();
    for (const c of byParent.get(pid) || []) todo.push(c);
    try {
      const rollup = fs.readFileSync(`/proc/${pid}/smaps_rollup`, 'utf8');
      const kb = (key) => Number((rollup.match(new RegExp(`^${key}:\\s+(\\d+) kB`, 'm')) || [0, 0])[1]);
      const comm = fs.readFileSync(`/proc/${pid}/comm`, 'utf8').trim();
      pss += kb('Pss');
      rss += kb('Rss');
      parts[comm] = (parts[comm] || 0) + kb('Pss');
    } catch { /* gone */ }
  }
  return { pss, rss, parts };
}
const mb = (kb) => (kb / 1024).toFixed(1);

// ---------------------------------------------------------------- page-side helpers

// Installed once: the first pane's session, a watcher of its output, and `run` that
// writes a command line and resolves when a marker has appeared in the output and the
// widget has parsed everything before it.
const PRELUDE = `
  const T = window.__ovTerm;
  const id = [...T.byPty.keys()][0];
  const pane = T.byPty.get(id);
  const B = window.__ovBench || (window.__ovBench = { watchers: new Set(), chunks: null });
  if (!B.listening) {
    B.listening = window.__OV_API__.listen('pty-data', (ev) => {
      const p = ev && ev.payload;
      if (!p || p.id !== id) return;
      if (B.chunks) B.chunks.push(p.data);
      for (const w of [...B.watchers]) w(p.data);
    });
    await B.listening;
  }
  const parsed = () => new Promise((r) => pane.term.write('', r));
  const seen = (marker) => new Promise((resolve) => {
    let tail = '';
    const w = (data) => {
      const text = tail + data;
      if (text.includes(marker)) { B.watchers.delete(w); resolve(); }
      tail = text.slice(-marker.length);
    };
    B.watchers.add(w);
  });
  const send = (data) => window.__OV_IPC__.invoke('pty_write', { id, data });
`;

async function main() {
  if (!(await waitTrue('return !!(window.__ovTerm && window.__ovTerm.byPty.size > 0);', 40000)))
    throw new Error('no terminal pane; stderr:\n' + fs.readFileSync(stderrPath, 'utf8'));
  await evalPage(PRELUDE + `const ready = seen('READY'); await send('stty -echo; PS1="$ "; echo RE""ADY\\r'); await ready; await parsed(); return true;`);
  await sleep(2000);
  const idle = treeMemory();

  // Per added pane: three more panes in the tab, each with its shell at a prompt, then
  // closed again so that the rest runs on the first pane alone.
  const addedPanes = 3;
  await evalPage(`
    const T = window.__ovTerm;
    const first = T.cur.focus;
    for (let i = 0; i < ${addedPanes}; i++) {
      T.split(i % 2 ? 'col' : 'row');
      const p = T.cur.focus;
      const until = Date.now() + 15000;
      while (p.pty == null || !/[#$] *$/.test(T.text(p))) {
        if (Date.now() > until) throw new Error('pane ' + i + ' shows no prompt: ' + JSON.stringify(T.text(p).slice(-200)));
        await new Promise((r) => setTimeout(r, 50));
      }
    }
    T.focusPane(first);
    return true;`);
  await sleep(2000);
  const withPanes = treeMemory();
  await evalPage(`
    const T = window.__ovTerm;
    const first = [...T.byPty.values()][0];
    for (const p of [...T.cur.panes]) if (p !== first) T.closePane(p);
    T.focusPane(first);
    return true;`);
  await sleep(500);

  // Flood: yes for a while; the tree's memory sampled as it runs, then stopped.
  const samples = [];
  await evalPage(PRELUDE + `await send('yes\\r'); return true;`);
  const floodStart = Date.now();
  let responsive = 0;
  let mostWaiting = 0;
  while (Date.now() - floodStart < FLOOD_SECONDS * 1000) {
    await sleep(250);
    samples.push(treeMemory());
    const t0 = Date.now();
    const waiting = await evalPage(PRELUDE + 'return pane.pending.size;');
    responsive = Math.max(responsive, Date.now() - t0);
    mostWaiting = Math.max(mostWaiting, waiting);
  }
  await evalPage(PRELUDE + `await send('\\x03'); await new Promise((r) => setTimeout(r, 300)); const quiet = seen('QUIET'); await send('echo QU""IET\\r'); await quiet; await parsed(); return true;`);
  await sleep(1000);
  const afterFlood = treeMemory();
  // Throughput, in rounds (the engine's own speed varies from run to run): cat of the
  // listing, then the same text fed directly, each round's ratio kept.
  const rounds = [];
  let afterCat = null;
  for (let round = 0; round < ROUNDS; round++) {
    // Through the shell: cat of the listing, from the command's write until the widget
    // has parsed the marker printed after it. The text is kept for the direct feed.
    const viaShell = await evalPage(PRELUDE + `
      B.chunks = [];
      const t0 = performance.now();
      const done = seen('END-MARK');
      await send('cat ${listing}; echo EN""D-MARK\\r');
      await done;
      await parsed();
      const ms = performance.now() - t0;
      const chunks = B.chunks;
      B.chunks = null;
      B.saved = chunks;
      return { ms, events: chunks.length, chars: chunks.reduce((n, c) => n + c.length, 0) };`);
    if (!afterCat) afterCat = treeMemory();

    // The same text written straight into a fresh widget of the same size and options,
    // laid over the page so that it renders like the pane does.
    const direct = await evalPage(PRELUDE + `
      const box = document.createElement('div');
      const r = pane.term.element.getBoundingClientRect();
      box.style.cssText = 'position:fixed;left:0;top:0;z-index:9999;width:' + r.width + 'px;height:' + r.height + 'px';
      document.body.appendChild(box);
      const o = pane.term.options;
      const term = new Terminal({ cols: pane.term.cols, rows: pane.term.rows, scrollback: o.scrollback,
        fontFamily: o.fontFamily, fontSize: o.fontSize, lineHeight: o.lineHeight, theme: o.theme });
      term.open(box);
      const chunks = B.saved;
      B.saved = null;
      const t0 = performance.now();
      // The widget drops text past its own high-water mark, so this side keeps at most
      // 2 MiB unparsed too, as the shell does.
      let inflight = 0;
      let wake = null;
      for (const c of chunks) {
        inflight += c.length;
        term.write(c, () => {
          inflight -= c.length;
          if (wake && inflight <= 1048576) { const w = wake; wake = null; w(); }
        });
        if (inflight >= 2097152) await new Promise((r) => { wake = r; });
      }
      await new Promise((r) => term.write('', r));
      const ms = performance.now() - t0;
      term.dispose();
      box.remove();
      return { ms };`);
    rounds.push({ viaShell, direct });
  }

  // Echo: a key typed into the widget until its echo is parsed, the terminal's own echo
  // on and a reader that discards the input.
  await evalPage(PRELUDE + `await send('stty echo -icanon; cat > /dev/null\\r'); await new Promise((r) => setTimeout(r, 300)); return true;`);
  const echo = await evalPage(PRELUDE + `
    const out = [];
    for (let i = 0; i < ${KEYS}; i++) {
      const ch = String.fromCharCode(97 + (i % 26));
      const t0 = performance.now();
      const echoed = seen(ch);
      pane.term.input(ch, true);
      await echoed;
      await parsed();
      out.push(performance.now() - t0);
    }
    // One page call's round trip, as the floor under any key's echo.
    const rtt = [];
    for (let i = 0; i < ${KEYS}; i++) {
      const t0 = performance.now();
      await send('');
      rtt.push(performance.now() - t0);
    }
    return { out, rtt };`);
  await evalPage(PRELUDE + `await send('\\x03'); const back = seen('BACK'); await send('stty icanon -echo; echo BA""CK\\r'); await back; await parsed(); return true;`);

  const peak = samples.reduce((a, s) => (s.pss > a.pss ? s : a), samples[0]);

  const pct = (v, p) => {
    const s = [...v].sort((a, b) => a - b);
    const rank = (p / 100) * (s.length - 1);
    const lo = Math.floor(rank), hi = Math.ceil(rank);
    return s[lo] + (s[hi] - s[lo]) * (rank - lo);
  };
  const listingBytes = fs.statSync(listing).size;
  const mibs = (ms) => listingBytes / (1024 * 1024) / (ms / 1000);
  const parts = (m) => Object.entries(m.parts).map(([k, v]) => `${k} ${mb(v)}`).join(', ');

  const { viaShell } = rounds[0];
  console.log(`listing: ${MIB} MiB file; ${viaShell.events} data events, ${viaShell.chars} characters`);
  console.log(`process tree at rest: PSS ${mb(idle.pss)} MiB, RSS ${mb(idle.rss)} MiB (${parts(idle)})`);
  console.log(`process tree with ${addedPanes} more panes: PSS ${mb(withPanes.pss)} MiB; ` +
    `per added pane ${mb((withPanes.pss - idle.pss) / addedPanes)} MiB (${parts(withPanes)})`);
  console.log(`process tree after the listing, its text still held for the direct feed: PSS ${mb(afterCat.pss)} MiB`);
  console.log(`flood (${FLOOD_SECONDS} s of yes): peak PSS ${mb(peak.pss)} MiB (${parts(peak)}), ` +
    `after ${mb(afterFlood.pss)} MiB; slowest page answer during it ${responsive} ms`);
  console.log(`most texts waiting in the widget during the flood: ${mostWaiting}`);
  console.log(`ratio flood peak/at rest: ${(peak.pss / idle.pss).toFixed(3)}`);
  const mean = (v) => v.reduce((a, b) => a + b, 0) / v.length;
  console.log(`(page clocks tick in whole milliseconds; the means are exact over the run)`);
  console.log(`echo in page over ${KEYS} keys: mean ${(mean(echo.out) * 1000).toFixed(0)} us, median ${(pct(echo.out, 50) * 1000).toFixed(0)} us, ` +
    `p99 ${(pct(echo.out, 99) * 1000).toFixed(0)} us`);
  console.log(`page call round trip: mean ${(mean(echo.rtt) * 1000).toFixed(0)} us, median ${(pct(echo.rtt, 50) * 1000).toFixed(0)} us, ` +
    `p99 ${(pct(echo.rtt, 99) * 1000).toFixed(0)} us`);
  console.log(`ratio echo/round trip, means: ${(mean(echo.out) / mean(echo.rtt)).toFixed(2)}`);
  rounds.forEach((r, i) => {
    console.log(`round ${i + 1}: shell to widget ${mibs(r.viaShell.ms).toFixed(1)} MiB/s (${(r.viaShell.ms / 1000).toFixed(2)} s), ` +
      `widget fed directly ${mibs(r.direct.ms).toFixed(1)} MiB/s (${(r.direct.ms / 1000).toFixed(2)} s), ratio ${(r.direct.ms / r.viaShell.ms).toFixed(3)}`);
  });
  const shellMs = rounds.map((r) => r.viaShell.ms);
  const directMs = rounds.map((r) => r.direct.ms);
  console.log(`throughput shell to widget, median of ${ROUNDS}: ${mibs(pct(shellMs, 50)).toFixed(1)} MiB/s`);
  console.log(`widget fed directly, median of ${ROUNDS}: ${mibs(pct(directMs, 50)).toFixed(1)} MiB/s`);
  console.log(`ratio shell/direct, median of the rounds: ${pct(rounds.map((r) => r.direct.ms / r.viaShell.ms), 50).toFixed(3)}`);
}

try {
  await main();
} catch (e) {
  console.error('page bench: ' + (e && e.message ? e.message : e) + '\n  in: ' + lastScript);
  process.exitCode = 1;
} finally {
  control.destroy();
  app.kill('SIGTERM');
  await new Promise((r) => (appEnded ? r() : app.once('exit', r)));
}
