#include "terminal/pseudo_terminal.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <termios.h>

#include <array>

#include "orvel/base/sys.h"

namespace orvel::terminal {
namespace {

// Opening the slave through the master (TIOCGPTPEER) cannot race with another process
// grabbing the device node; older kernels fall back to the name.
ov::Result<base::UniqueFd> open_slave(int master) {
  int fd = ::ioctl(master, TIOCGPTPEER, O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (fd >= 0) return base::UniqueFd(fd);
  std::array<char, 128> name{};
  if (::ptsname_r(master, name.data(), name.size()) != 0) return ov::fail(ov::last_os_error());
  fd = ::open(name.data(), O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return ov::fail(ov::last_os_error());
  return base::UniqueFd(fd);
}

// Our own descriptors 0 to 2 are normally open; should one be closed, the pair must not
// take its number, or the shell's dup2 onto the standard streams would clobber it.
ov::Result<base::UniqueFd> above_stdio(base::UniqueFd fd) {
  if (fd.get() > 2) return fd;
  OV_TRY(copy, base::sys::dup_above_stdio(fd.get()));
  return copy;
}

}  // namespace

ov::Result<PtyPair> open_pty(PtySize size) {
  int raw = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (raw < 0) return ov::fail(ov::last_os_error());
  OV_TRY(master, above_stdio(base::UniqueFd(raw)));
  if (::grantpt(master.get()) != 0 || ::unlockpt(master.get()) != 0) return ov::fail(ov::last_os_error());
  OV_TRY(slave_raw, open_slave(master.get()));
  OV_TRY(slave, above_stdio(std::move(slave_raw)));
  OV_TRY_STATUS(set_pty_size(master.get(), size));
  OV_TRY_STATUS(base::sys::set_nonblocking(master.get()));
  return PtyPair{std::move(master), std::move(slave)};
}

ov::Status set_pty_size(int master, PtySize size) {
  winsize ws{};
  ws.ws_col = size.cols;
  ws.ws_row = size.rows;
  if (::ioctl(master, TIOCSWINSZ, &ws) != 0) return ov::fail(ov::last_os_error());
  return {};
}

}  // namespace orvel::terminal
