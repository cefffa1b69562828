// The terminal as a user feels it, in the real application on a display: output
// throughput into the page's widget beside the widget fed the same text directly and
// beside a VTE terminal (xfce4-terminal) of the same size, the same with the window
// minimised, Ctrl+C during a `yes` flood until the prompt shows, beside the same in the
// VTE terminal, echo latency of a typed key beside one page-call round trip, and the
// memory of the application, its web process and the shells at rest and under a flood.
// Usage: node bench/terminal/page_bench.mjs [build-dir] [listing-MiB] [keys] [flood-seconds] [rounds]
// (run it on a display: bench/terminal/run-page.sh does that). Without xfce4-terminal or
// xdotool the VTE or the minimised rounds are left out. With the WebGL renderer add-on in
// node_modules (npm install --no-save @xterm/addon-webgl@0.19.0) each round also feeds the
// text directly to a widget drawn by it.
import { spawn, spawnSync } from 'node:child_process';
import fs from 'node:fs';
import net from 'node:net';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { lineChannel, treeMemory as treeMemoryOf, waitTrue as waitTrueIn } from '../support/page_tools.mjs';

const [buildDir = 'build', mibArg = '64', keysArg = '1000', floodArg = '20', roundsArg = '3'] = process.argv.slice(2);
const ROUNDS = Math.max(1, Number(roundsArg));
const MIB = Number(mibArg);
const KEYS = Number(keysArg);
const FLOOD_SECONDS = Number(floodArg);
const program = path.resolve(buildDir, 'orvel-terminal-e2e');
if (!fs.existsSync(program)) {
  console.error(`build ${program} first: cmake --build ${buildDir} --target orvel-terminal-e2e`);
  process.exit(1);
}
const has = (tool) => spawnSync('sh', ['-c', `command -v ${tool}`]).status === 0;
const HAVE_VTE = has('xfce4-terminal');
const HAVE_XDOTOOL = has('xdotool');
// The interrupt rounds' probe, built with the benchmarks.
const PROBE = path.resolve(buildDir, 'bench', 'bench-terminal-interrupt-probe');
const HAVE_PROBE = HAVE_XDOTOOL && fs.existsSync(PROBE);
// How long `yes` runs before Ctrl+C.
const INTERRUPT_AFTER_MS = 3000;
const repo = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../..');
const webglFile = path.join(repo, 'node_modules/@xterm/addon-webgl/lib/addon-webgl.js');
const WEBGL = fs.existsSync(webglFile) ? fs.readFileSync(webglFile, 'utf8') : null;
const loadStart = os.loadavg()[0];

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
const ask = lineChannel(control);

// Evaluates `js` as an async function body in the main page; its value.
let lastScript = '';
function evalPage(js) {
  lastScript = js.replace(PRELUDE, '').replace(/\s+/g, ' ').slice(0, 160);
  if (process.env.OV_BENCH_DEBUG) console.error('eval:', js.replace(PRELUDE, '').replace(/\s+/g, ' ').slice(0, 160));
  return ask({ window: 'main', js }).then((reply) => {
    if (!reply.ok) throw new Error(reply.error);
    return reply.value;
  });
}

const waitTrue = (js, ms) => waitTrueIn(evalPage, js, ms);

// ---------------------------------------------------------------- process tree memory

const treeMemory = () => treeMemoryOf(app.pid);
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

  // Flood: yes for a while; the tree's memory sampled as it runs, then stopped, and
  // sampled again once things have settled.
  const samples = [];
  const beforeFlood = treeMemory();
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
  await sleep(5000);
  const afterFlood = treeMemory();

  // The window, for minimising it and bringing it back.
  let windowId = null;
  if (HAVE_XDOTOOL) {
    const found = spawnSync('xdotool', ['search', '--onlyvisible', '--pid', String(app.pid)], { encoding: 'utf8' });
    windowId = (found.stdout || '').trim().split('\n').filter(Boolean).pop() || null;
  }
  const xdo = (...args) => spawnSync('xdotool', args, { encoding: 'utf8', timeout: 10000 });

  // Through the shell: cat of the listing, from the command's write until the widget has
  // parsed the marker printed after it. `keep` keeps the text for the direct feed.
  const throughShell = (keep) => evalPage(PRELUDE + `
      B.chunks = ${keep ? '[]' : 'null'};
      const t0 = performance.now();
      const done = seen('END-MARK');
      await send('cat ${listing}; echo EN""D-MARK\\r');
      await done;
      await parsed();
      const ms = performance.now() - t0;
      const chunks = B.chunks || [];
      B.chunks = null;
      if (${keep}) B.saved = chunks;
      return { ms, events: chunks.length, chars: chunks.reduce((n, c) => n + c.length, 0), hidden: document.hidden };`);

  // The same text written straight into a fresh widget of the same size and options,
  // laid over the page so that it renders like the pane does; drawn by the WebGL
  // renderer when asked.
  const fedDirectly = (renderer) => evalPage(PRELUDE + `
      const box = document.createElement('div');
      const r = pane.term.element.getBoundingClientRect();
      box.style.cssText = 'position:fixed;left:0;top:0;z-index:9999;width:' + r.width + 'px;height:' + r.height + 'px';
      document.body.appendChild(box);
      const o = pane.term.options;
      const term = new Terminal({ cols: pane.term.cols, rows: pane.term.rows, scrollback: o.scrollback,
        fontFamily: o.fontFamily, fontSize: o.fontSize, lineHeight: o.lineHeight, theme: o.theme, allowProposedApi: true });
      term.open(box);
      if (${JSON.stringify(renderer)} === 'webgl') term.loadAddon(new WebglAddon.WebglAddon());
      const chunks = B.saved;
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

  // A VTE terminal of the pane's size and font: cat of the same listing, timed inside its
  // shell from before cat starts until it has written its last byte.
  const size = await evalPage(PRELUDE + 'return { cols: pane.term.cols, rows: pane.term.rows, px: pane.term.options.fontSize };');
  const viaVte = () => {
    const out = path.join(dir, 'vte.ns');
    fs.rmSync(out, { force: true });
    const script = `s=$(date +%s%N); cat ${listing}; e=$(date +%s%N); echo $((e-s)) > ${out}`;
    spawnSync('xfce4-terminal', ['--disable-server', `--geometry=${size.cols}x${size.rows}`,
      `--font=DejaVu Sans Mono ${size.px * 0.75}`, '-x', 'sh', '-c', script],
    // In a UTF-8 locale that exists (VTE converts everything it reads otherwise, at half
    // its speed); the application's own language setting is not one here.
    { env: { ...env, LANG: 'C.UTF-8', LC_ALL: '' }, timeout: 600000, stdio: 'ignore' });
    const ns = fs.existsSync(out) ? Number(fs.readFileSync(out, 'utf8')) : NaN;
    return { ms: ns / 1e6 };
  };

  if (WEBGL) await evalPage(`if (!window.WebglAddon) (0, eval)(${JSON.stringify(WEBGL)}); return true;`);
  const rounds = [];
  let afterCat = null;
  for (let round = 0; round < ROUNDS; round++) {
    const r = { viaShell: await throughShell(true) };
    if (!afterCat) afterCat = treeMemory();
    r.direct = await fedDirectly('dom');
    if (WEBGL) r.webgl = await fedDirectly('webgl');
    await evalPage(PRELUDE + 'B.saved = null; return true;');
    if (HAVE_VTE) r.vte = viaVte();
    if (windowId) {
      xdo('windowminimize', '--sync', windowId);
      await waitTrue('return document.hidden;', 10000);
      r.minimised = await throughShell(false);
      xdo('windowactivate', '--sync', windowId);
      await waitTrue('return !document.hidden;', 10000);
    }
    rounds.push(r);
  }

  // Ctrl+C after `yes` has run for a while, pressed through the X server, until the
  // prompt is on the screen: in the pane and in a VTE terminal of the same size and font,
  // round after round. Both run /bin/sh with a prompt that starts with a block of one
  // colour, which the probe looks for in the window's pixels.
  const interrupts = { pane: [], vte: [] };
  if (HAVE_PROBE && windowId) {
    const ps1 = `PS1="$(printf '\\033[48;2;255;0;255m      \\033[0m$ ')"`;
    const probe = (win) => {
      const r = spawnSync(PROBE, [win, 'ff00ff', '5000'], { encoding: 'utf8', timeout: 20000 });
      return r.status === 0 ? Number(r.stdout.trim()) : NaN;
    };
    let vteWindow = null;
    let vte = null;
    if (HAVE_VTE) {
      const before = new Set(xdo('search', '--onlyvisible', '--class', 'xfce4-terminal').stdout.trim().split('\n').filter(Boolean));
      vte = spawn('xfce4-terminal', ['--disable-server', `--geometry=${size.cols}x${size.rows}`,
        `--font=DejaVu Sans Mono ${size.px * 0.75}`, '-x', 'sh', '-c', `${ps1}; export PS1; exec sh -i`],
      { env: { ...env, LANG: 'C.UTF-8', LC_ALL: '' }, stdio: 'ignore' });
      for (let i = 0; i < 200 && !vteWindow; i++) {
        await sleep(50);
        const now = xdo('search', '--onlyvisible', '--class', 'xfce4-terminal').stdout.trim().split('\n').filter(Boolean);
        vteWindow = now.find((w) => !before.has(w)) || null;
      }
    }
    await evalPage(PRELUDE + `await send(${JSON.stringify(ps1 + '\r')}); return true;`);
    for (let round = 0; round < ROUNDS; round++) {
      xdo('windowactivate', '--sync', windowId);
      await evalPage(PRELUDE + `T.focusPane(pane); await send('clear; yes\\r'); return true;`);
      await sleep(INTERRUPT_AFTER_MS);
      interrupts.pane.push(probe(windowId));
      await waitTrue(PRELUDE + 'return /[$] *$/.test(T.text(pane));', 10000);
      if (vteWindow) {
        xdo('windowactivate', '--sync', vteWindow);
        xdo('type', '--delay', '5', 'clear; yes\n');
        await sleep(INTERRUPT_AFTER_MS);
        interrupts.vte.push(probe(vteWindow));
        await sleep(500);
      }
    }
    if (vte) vte.kill('SIGTERM');
    xdo('windowactivate', '--sync', windowId);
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

  const peak = samples.reduce((a, x) => (x.pss > a.pss ? x : a), samples[0]);
  const peakOf = (role) => samples.reduce((m, x) => Math.max(m, x.roles[role]), 0);

  const pct = (v, p) => {
    const sorted = [...v].sort((a, b) => a - b);
    const rank = (p / 100) * (sorted.length - 1);
    const lo = Math.floor(rank), hi = Math.ceil(rank);
    return sorted[lo] + (sorted[hi] - sorted[lo]) * (rank - lo);
  };
  const listingBytes = fs.statSync(listing).size;
  const mibs = (ms) => listingBytes / (1024 * 1024) / (ms / 1000);
  const parts = (m) => Object.entries(m.parts).map(([k, v]) => `${k} ${mb(v)}`).join(', ');
  const mean = (v) => v.reduce((a, b) => a + b, 0) / v.length;
  const median = (key) => pct(rounds.map((r) => r[key].ms), 50);
  const ok = (cond) => (cond ? 'met' : 'NOT met');

  const { viaShell } = rounds[0];
  console.log(`listing: ${MIB} MiB file; ${viaShell.events} data events, ${viaShell.chars} characters`);
  console.log(`process tree at rest: PSS ${mb(idle.pss)} MiB, RSS ${mb(idle.rss)} MiB (${parts(idle)})`);
  console.log(`process tree with ${addedPanes} more panes: PSS ${mb(withPanes.pss)} MiB; ` +
    `per added pane ${mb((withPanes.pss - idle.pss) / addedPanes)} MiB (${parts(withPanes)})`);
  console.log(`process tree after the listing, its text still held for the direct feed: PSS ${mb(afterCat.pss)} MiB`);
  console.log(`flood (${FLOOD_SECONDS} s of yes): peak PSS ${mb(peak.pss)} MiB (${parts(peak)}), ` +
    `5 s after ${mb(afterFlood.pss)} MiB; slowest page answer during it ${responsive} ms`);
  console.log(`most texts waiting in the widget during the flood: ${mostWaiting}`);
  console.log(`(page clocks tick in whole milliseconds; the means are exact over the run)`);
  console.log(`echo in page over ${KEYS} keys: mean ${(mean(echo.out) * 1000).toFixed(0)} us, median ${(pct(echo.out, 50) * 1000).toFixed(0)} us, ` +
    `p99 ${(pct(echo.out, 99) * 1000).toFixed(0)} us`);
  console.log(`page call round trip: mean ${(mean(echo.rtt) * 1000).toFixed(0)} us, median ${(pct(echo.rtt, 50) * 1000).toFixed(0)} us, ` +
    `p99 ${(pct(echo.rtt, 99) * 1000).toFixed(0)} us`);
  console.log(`ratio echo/round trip, means: ${(mean(echo.out) / mean(echo.rtt)).toFixed(2)}`);
  rounds.forEach((r, i) => {
    let line = `round ${i + 1}: shell to widget ${mibs(r.viaShell.ms).toFixed(1)} MiB/s (${(r.viaShell.ms / 1000).toFixed(2)} s), ` +
      `widget fed directly ${mibs(r.direct.ms).toFixed(1)} MiB/s, ratio ${(r.direct.ms / r.viaShell.ms).toFixed(3)}`;
    if (r.webgl) line += `; fed directly, WebGL renderer ${mibs(r.webgl.ms).toFixed(1)} MiB/s`;
    if (r.vte) line += `; VTE ${mibs(r.vte.ms).toFixed(1)} MiB/s`;
    if (r.minimised) line += `; minimised ${mibs(r.minimised.ms).toFixed(1)} MiB/s${r.minimised.hidden ? '' : ' (page was not hidden)'}`;
    console.log(line);
  });

  // The figures with goals, each beside its goal, measured in this run.
  const loadEnd = os.loadavg()[0];
  console.log(`machine load average (1 min) at start ${loadStart.toFixed(1)}, at end ${loadEnd.toFixed(1)}, on ${os.cpus().length} CPUs` +
    (Math.max(loadStart, loadEnd) > 1 ? ': other work ran beside the benchmark' : ''));
  const ratios = rounds.map((r) => r.direct.ms / r.viaShell.ms);
  console.log(`throughput shell to widget, median of ${ROUNDS}: ${mibs(median('viaShell')).toFixed(1)} MiB/s; ` +
    `widget fed directly ${mibs(median('direct')).toFixed(1)} MiB/s` + (WEBGL ? `; WebGL renderer ${mibs(median('webgl')).toFixed(1)} MiB/s` : ''));
  console.log(`ratio shell/direct per round: ${ratios.map((x) => x.toFixed(3)).join(', ')} (goal at least 0.9 in every round: ${ok(ratios.every((x) => x >= 0.9))})`);
  if (HAVE_VTE) {
    const vs = mibs(median('viaShell')) / mibs(median('vte'));
    console.log(`shell to widget against VTE (xfce4-terminal), medians: ${mibs(median('viaShell')).toFixed(1)} against ` +
      `${mibs(median('vte')).toFixed(1)} MiB/s, ratio ${vs.toFixed(3)} (goal above 1: ${ok(vs > 1)})`);
  } else {
    console.log('VTE reference: xfce4-terminal is not installed (apt-get install xfce4-terminal)');
  }
  if (windowId) {
    const mins = rounds.map((r) => r.viaShell.ms / r.minimised.ms);
    console.log(`minimised against visible per round: ${mins.map((x) => x.toFixed(3)).join(', ')} (goal at least 0.5 in every round: ${ok(mins.every((x) => x >= 0.5))})`);
  } else {
    console.log('minimised rounds: xdotool is not installed');
  }
  if (interrupts.pane.length) {
    const list = (v) => v.map((x) => (isNaN(x) ? 'none' : x.toFixed(1))).join(', ');
    const med = (v) => pct(v.filter((x) => !isNaN(x)), 50);
    let line = `Ctrl+C after ${INTERRUPT_AFTER_MS / 1000} s of yes until the prompt is on the screen, per round: pane ${list(interrupts.pane)} ms`;
    if (interrupts.vte.length) line += `; VTE (xfce4-terminal) ${list(interrupts.vte)} ms`;
    console.log(line);
    const pane = med(interrupts.pane);
    let verdict = `Ctrl+C during a flood, median of ${interrupts.pane.length}: pane ${pane.toFixed(1)} ms`;
    if (interrupts.vte.length) verdict += ` beside VTE ${med(interrupts.vte).toFixed(1)} ms`;
    console.log(verdict + ` (goal within 150 ms: ${ok(pane <= 150 && interrupts.pane.every((x) => !isNaN(x)))})`);
  } else {
    console.log('interrupt rounds: need xdotool and bench-terminal-interrupt-probe (cmake --build ' + buildDir + ')');
  }
  const grew = (peakOf('app') - beforeFlood.roles.app) / 1024;
  const kept = (afterFlood.roles.app - beforeFlood.roles.app) / 1024;
  console.log(`application during ${FLOOD_SECONDS} s of yes: from ${mb(beforeFlood.roles.app)} to at most ${mb(peakOf('app'))} MiB PSS, ` +
    `grew by ${grew.toFixed(1)} MiB (goal at most 20: ${ok(grew <= 20)}); 5 s after ${mb(afterFlood.roles.app)} MiB, ` +
    `${kept.toFixed(1)} MiB above its rest (goal within 10: ${ok(kept <= 10)})`);
  console.log(`web process during the flood: at most ${mb(peakOf('web'))} MiB PSS (goal under 400: ${ok(peakOf('web') / 1024 < 400)}); 5 s after ${mb(afterFlood.roles.web)} MiB`);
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
