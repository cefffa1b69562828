// One shell on a pseudo-terminal: its master side, its input queue, its child, and the
// thread that reads its output and watches its end.
#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "orvel/base/process.h"
#include "orvel/base/result.h"
#include "orvel/base/unique_fd.h"
#include "terminal/output_pace.h"
#include "terminal/pty_event_sink.h"
#include "terminal/spawn_options.h"

namespace orvel::terminal {

// One read never takes more than this.
inline constexpr size_t kReadChunk = 16384;
// Output emitted but not yet delivered is kept within the receiver's budget
// (output_pace.h): reading stops at the budget and starts again at half of it. The
// kernel's pty buffer then holds the producer back, and an interrupt typed meanwhile
// empties it.
// The same for the number of undelivered events:
inline constexpr size_t kEventsPause = 256;
inline constexpr size_t kEventsResume = kEventsPause / 2;
// While the receiver keeps up (nothing emitted is still undelivered), each read goes out
// at once. While it still has output in hand, reads gather into one event: sent when it
// holds kEventBytes, when the receiver has taken in all it had, or kGatherWait after the
// first byte gathered. A pty read rarely gives more than a few KiB, and every event has
// a fixed cost in each process it passes, so a fast producer then makes a few large
// events instead of many small ones, at no cost to the echo of a typed key.
inline constexpr size_t kEventBytes = 64 * 1024;
inline constexpr std::chrono::milliseconds kGatherWait{4};
// From the hang-up signal to the kill signal when the child does not end.
inline constexpr std::chrono::milliseconds kKillGrace{250};

// Answers one write: once its whole text has gone to the terminal, or with the error
// that stopped it (the terminal went, or the session ended first). Called exactly once,
// on the writer's thread when the terminal takes the text at once, else on the reader's.
using WriteDone = std::function<void(ov::Status)>;

class PtySession : public std::enable_shared_from_this<PtySession> {
 public:
  // Builds the session; no thread runs yet.
  static ov::Result<std::shared_ptr<PtySession>> create(uint32_t id, base::UniqueFd master,
                                                        std::unique_ptr<base::ChildProcess> child, PtyEventSink sink);
  ~PtySession();

  uint32_t id() const { return m_id; }

  // Starts the reader thread (detached; it keeps the session alive until the child is
  // reaped and the end announced). Nothing is emitted before open_gate().
  ov::Status start_reader();
  void open_gate();

  // Sends `data` to the shell's input behind anything still waiting, and answers `done`
  // when it has gone. Never blocks: what the terminal cannot take now waits, with its
  // answer, until the shell reads; the text is held once, and only until then.
  void write(std::string data, WriteDone done);
  ov::Status resize(PtySize size);
  // Ends the session: reading stops at once and the end is announced if it was not yet,
  // the child gets SIGHUP and, after the grace time, SIGKILL.
  void request_kill();

 private:
  PtySession(uint32_t id, base::UniqueFd master, std::unique_ptr<base::ChildProcess> child, PtyEventSink sink,
             base::UniqueFd wake);
  // The reader thread and the steps of one turn of its loop (pty_reader.cpp).
  struct ReaderLoop;
  struct TurnWait;
  void run();
  void take_kill_request(ReaderLoop& loop);
  void update_flow_control(ReaderLoop& loop);
  void send_due(ReaderLoop& loop);
  TurnWait turn_wait(const ReaderLoop& loop, int master_fd, short master_events);
  void after_wait(ReaderLoop& loop, const TurnWait& wait);
  void write_input();
  void read_output(ReaderLoop& loop, int master_fd);
  void send_gathered(ReaderLoop& loop);
  void emit_text(std::string text);
  void announce_exit(ReaderLoop& loop);
  // A write answered once the lock is released.
  struct Answer {
    WriteDone done;
    ov::Status status;
  };
  static void answer_all(std::vector<Answer> answers);
  // Sends what the terminal takes now; the writes that finished or failed are returned.
  std::vector<Answer> flush_input_locked();
  // Every waiting write fails with `error`; the queue is then empty.
  std::vector<Answer> fail_writes_locked(const std::string& error);
  void close_master();
  void reader_ended();
  void delivered(size_t bytes);
  void wake();

  const uint32_t m_id;
  PtyEventSink m_sink;
  std::unique_ptr<base::ChildProcess> m_child;
  base::UniqueFd m_wake;

  std::mutex m_io;  // guards the master's lifetime and the input queue
  base::UniqueFd m_master;
  struct PendingWrite {
    std::string text;
    size_t sent = 0;
    WriteDone done;
  };
  std::deque<PendingWrite> m_writes;  // in order; the front one may be partly sent
  bool m_reader_done = false;         // nobody is left to send what waits

  std::atomic<bool> m_gate_open{false};
  std::atomic<bool> m_kill_requested{false};
  std::atomic<size_t> m_backlog{0};         // bytes emitted, not yet delivered
  std::atomic<size_t> m_backlog_events{0};  // events emitted, not yet delivered
  OutputPace m_pace;                        // how many bytes may be undelivered
};

}  // namespace orvel::terminal
