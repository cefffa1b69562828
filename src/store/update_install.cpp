#include "store/update_install.h"

#include <poll.h>
#include <sys/stat.h>

#include <memory>
#include <thread>

#include "orvel/base/ascii.h"
#include "orvel/base/log.h"
#include "orvel/base/process.h"
#include "orvel/base/thread.h"
#include "orvel/base/utf8.h"
#include "store/downloads.h"
#include "store/file_ops.h"

namespace orvel::store {
namespace {

std::string describe(const base::ExitStatus& status) {
  if (status.kind == base::ExitStatus::Kind::Signaled) return "signal " + std::to_string(status.value);
  return "exit status " + std::to_string(status.value);
}

// Waits out the delay, watching the installer: one that has already failed by then (no
// handler for the file, a program that cannot run) means nothing is replacing the shell,
// so it stays open.
void delayed_exit(std::shared_ptr<UpdateDownloadSlot> slot, std::unique_ptr<base::ChildProcess> child,
                  std::function<void()> exit_app) {
  const auto deadline = std::chrono::steady_clock::now() + kExitDelay;
  for (;;) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) break;
    pollfd fd{child->exit_fd(), POLLIN, 0};
    const int ready = ::poll(&fd, 1, static_cast<int>(left.count()));
    if (ready > 0 && child->try_reap()) break;
  }
  if (child->reaped() && !child->exit_status()->success()) {
    base::log("update", "the installer ended with " + describe(*child->exit_status()) +
                            " before the shell's exit; the shell stays open");
    std::lock_guard lock(slot->exit_mutex);
    slot->exit_pending.reset();
    return;
  }
  // An installer that is done already (an opener that handed the file on) still leaves
  // the shell its full delay. Left running, it is reaped by the process helper's reaper.
  std::this_thread::sleep_until(deadline);
  child.reset();
  exit_app();
}

}  // namespace

UpdateStart update_start_for(const std::string& path) {
  const std::string name = base::ascii_lowered(last_component(path));
  if (name.ends_with(".exe") || name.ends_with(".msi")) return {path, {"/S", "/UPDATE", "/R"}, false};
  if (name.ends_with(".appimage")) return {path, {}, true};
  return {"xdg-open", {path}, false};
}

ov::Result<std::string> install_update(const std::shared_ptr<UpdateDownloadSlot>& slot,
                                       const std::optional<std::string>& path_key, std::function<void()> exit_app) {
  DownloadRecord record;
  {
    OV_TRY(guard, slot->lock());
    OV_TRY_STATUS(check_path_key(*guard, path_key));
    record = *guard;
  }
  if (!record.path) return ov::fail(std::string(kNoDownload));
  std::lock_guard exit_lock(slot->exit_mutex);
  if (slot->exit_pending) return *slot->exit_pending;

  const auto file = open_finished(*record.path, record.file);
  if (!file || file->length == 0 || file->length != record.received) return ov::fail(std::string(kIncompleteDownload));
  if (record.expected != 0 && record.received != record.expected) return ov::fail(std::string(kSizeMismatch));

  const UpdateStart start = update_start_for(*record.path);
  if (start.make_executable)
    ov::ignore(base::sys::change_mode(file->fd.get(), 0755), "the start that follows fails or succeeds on its own");
  base::SpawnOptions streams;
  streams.out = base::Stdio::null();
  streams.err = base::Stdio::null();
  auto child = base::ChildProcess::spawn(base::Command{start.program, start.args, std::nullopt, std::nullopt}, streams);
  if (!child) return ov::fail(std::string(kFailedToStart) + child.error());

  std::string reply = base::lossy_utf8(*record.path);
  // Without the thread nothing ends the shell: the page is told, and may ask again.
  OV_TRY_STATUS(base::start_thread([slot, child = std::move(*child), exit_app = std::move(exit_app)]() mutable {
    delayed_exit(slot, std::move(child), std::move(exit_app));
  }));
  slot->exit_pending = reply;
  return reply;
}

}  // namespace orvel::store
