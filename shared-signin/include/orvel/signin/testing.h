// For tests only (library orvel_shared_signin_testing): reach a loopback HTTPS server
// that plays the platform. The client keeps the platform's host name, so the server's
// certificate is checked against it, signed by the given test CA.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>

#include "orvel/signin/http.h"

namespace orvel::signin::testing {

struct Access {
  static void route_to_loopback(HttpClient& client, uint16_t port, std::string ca_file);
  static void set_timeouts(HttpClient& client, std::chrono::milliseconds connect, std::chrono::milliseconds request,
                           std::chrono::milliseconds body);
};

inline void route_to_loopback(HttpClient& client, uint16_t port, std::string ca_file) {
  Access::route_to_loopback(client, port, std::move(ca_file));
}
inline void set_timeouts(HttpClient& client, std::chrono::milliseconds connect, std::chrono::milliseconds request,
                         std::chrono::milliseconds body) {
  Access::set_timeouts(client, connect, request, body);
}

}  // namespace orvel::signin::testing
