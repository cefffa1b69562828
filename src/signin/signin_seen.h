// The last "signed-out-at" marker value this process accepted; the sign-out check acts
// only on a newer one.
#pragma once

#include <atomic>
#include <cstdint>

namespace orvel {

std::atomic<int64_t>& signed_out_at_seen();

}  // namespace orvel
