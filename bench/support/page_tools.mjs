// What the page benchmarks share: the application's control socket, the memory of a
// process and everything below it, and waiting for a page expression to turn true.
import fs from 'node:fs';

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

// Children of every process, by parent id.
function childrenByParent() {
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

// PSS (shared pages split among their users) and RSS in kB of `root` and every process
// below it, PSS also by command name and by role: the application itself, its web
// processes, its network process, and the rest (shells, installers).
export function treeMemory(root) {
  const byParent = childrenByParent();
  const todo = [root];
  let pss = 0, rss = 0;
  const parts = {};
  const roles = { app: 0, web: 0, network: 0, shells: 0 };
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
      const role = pid === root ? 'app' : comm.startsWith('WebKitWebProces') ? 'web'
        : comm.startsWith('WebKitNetwork') ? 'network' : 'shells';
      roles[role] += kb('Pss');
    } catch { /* gone */ }
  }
  return { pss, rss, parts, roles };
}

// True once `evalPage(js)` answers true within `ms`; a failing evaluation (the page
// between documents) counts as not yet.
export async function waitTrue(evalPage, js, ms) {
  const deadline = Date.now() + ms;
  while (Date.now() < deadline) {
    try {
      if ((await evalPage(js)) === true) return true;
    } catch { /* between documents */ }
    await sleep(50);
  }
  return false;
}

// Requests over a connected control socket: one JSON line out, one JSON line back, in
// order. Answers with a function that sends a message and resolves with its reply.
export function lineChannel(socket) {
  let inbox = '';
  const waiting = [];
  socket.on('data', (chunk) => {
    inbox += chunk.toString('utf8');
    let nl;
    while ((nl = inbox.indexOf('\n')) >= 0) {
      const line = inbox.slice(0, nl);
      inbox = inbox.slice(nl + 1);
      waiting.shift()(JSON.parse(line));
    }
  });
  return (message) => new Promise((resolve) => {
    waiting.push(resolve);
    socket.write(JSON.stringify(message) + '\n');
  });
}
