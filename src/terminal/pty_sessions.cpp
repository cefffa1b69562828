#include "terminal/pty_sessions.h"

#include "orvel/base/env.h"
#include "orvel/base/process.h"
#include "terminal/pseudo_terminal.h"
#include "terminal/shell_list.h"

extern char** environ;

namespace orvel {

namespace terminal {

std::optional<uint32_t> next_session_id(uint32_t last, const std::function<bool(uint32_t)>& taken) {
  uint32_t id = last;
  // Bounded by the id space; in practice the first or second candidate is free.
  for (uint64_t tries = 0; tries <= UINT32_MAX; ++tries) {
    ++id;
    if (id != 0 && !taken(id)) return id;
  }
  return std::nullopt;
}

}  // namespace terminal

using namespace terminal;

namespace {
constexpr std::string_view kNoSuchTerminal = "no such terminal";
}  // namespace

PtySessions::~PtySessions() {
  for (auto& [id, session] : m_sessions) session->request_kill();
}

ov::Result<SpawnedSession> PtySessions::spawn(const SpawnRequest& request, PtyEventSink sink) {
  OV_TRY(pair, open_pty(spawn_size(request.cols, request.rows)));

  base::Command command;
  command.program = request.shell && !request.shell->empty() ? *request.shell : default_shell();
  command.args = shell_arguments(command.program);
  command.cwd = working_directory(request.cwd, base::env_value("HOME"));
  command.env = shell_environment(environ);
  OV_TRY(child, base::ChildProcess::spawn(command, base::SpawnOptions::on_terminal(pair.slave.get())));
  pair.slave.reset();

  std::lock_guard lock(m_mutex);
  auto id = next_session_id(m_next_id, [&](uint32_t candidate) { return m_sessions.contains(candidate); });
  if (!id) return ov::fail("too many terminals");
  OV_TRY(session, PtySession::create(*id, std::move(pair.master), std::move(child), std::move(sink)));
  // Started before the session is stored, so a failure leaves neither a session nor a
  // used id; the gate keeps it quiet until the caller's reply is out.
  OV_TRY_STATUS(session->start_reader());
  m_sessions.emplace(*id, session);
  m_next_id = *id;
  return SpawnedSession{*id, command.program, OutputGate(session)};
}

std::shared_ptr<PtySession> PtySessions::find(uint32_t id) {
  auto it = m_sessions.find(id);
  return it == m_sessions.end() ? nullptr : it->second;
}

void PtySessions::write(uint32_t id, std::string data, WriteDone done) {
  std::shared_ptr<PtySession> session;
  {
    std::lock_guard lock(m_mutex);
    session = find(id);
  }
  // Written outside the table's lock: answering a write may run the caller's code.
  if (!session) {
    done(ov::fail(std::string(kNoSuchTerminal)));
    return;
  }
  session->write(std::move(data), std::move(done));
}

ov::Status PtySessions::resize(uint32_t id, uint16_t cols, uint16_t rows) {
  std::lock_guard lock(m_mutex);
  auto session = find(id);
  if (!session) return ov::fail(std::string(kNoSuchTerminal));
  return session->resize(resize_size(cols, rows));
}

void PtySessions::kill(uint32_t id) {
  std::lock_guard lock(m_mutex);
  auto it = m_sessions.find(id);
  if (it == m_sessions.end()) return;
  it->second->request_kill();
  m_sessions.erase(it);
}

}  // namespace orvel
