/*
 * Keeps one process-wide atomic, zero until first written, shared by reference.
 */
#include "signin/signin_seen.h"

namespace orvel {

std::atomic<int64_t>& signed_out_at_seen() {
  static std::atomic<int64_t> seen{0};
  return seen;
}

}  // namespace orvel
