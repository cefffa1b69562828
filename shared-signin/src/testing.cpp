#include "orvel/signin/testing.h"

namespace orvel::signin::testing {

void Access::route_to_loopback(HttpClient& client, uint16_t port, std::string ca_file) {
  client.m_loopback_port = port;
  client.m_extra_ca_file = std::move(ca_file);
}

void Access::set_timeouts(HttpClient& client, std::chrono::milliseconds connect, std::chrono::milliseconds request,
                          std::chrono::milliseconds body) {
  client.m_settings.connect_timeout = connect;
  client.m_settings.request_timeout = request;
  client.m_settings.body_timeout = body;
}

}  // namespace orvel::signin::testing
