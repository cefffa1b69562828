// Pages of the platform's hosts for end-to-end tests: a loopback HTTPS server behind a
// proxy, which the test program's webviews use when launched with `env()`.
#pragma once

#include <sys/types.h>

#include <map>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "orvel/test_support/scratch_dir.h"

namespace e2e {

class PlatformPages {
 public:
  // Starts the servers; `hosts` are the names whose pages the certificate is accepted for.
  explicit PlatformPages(std::vector<std::string> hosts);
  ~PlatformPages();
  PlatformPages(const PlatformPages&) = delete;
  PlatformPages& operator=(const PlatformPages&) = delete;

  bool ready() const { return m_proxy_port != 0; }
  // Serves `body` at https://HOST/PATH (and http://HOST/PATH); PATH starts with "/".
  void put(const std::string& host, const std::string& path, const std::string& body) const;
  // What the launch of the test program adds to its environment to reach these pages.
  std::map<std::string, std::string> env() const;
  // Every request so far: {scheme, host, method, path}.
  std::vector<nlohmann::json> requests() const;
  const std::string& dir() const { return m_dir.path(); }

 private:
  orvel::test_support::ScratchDir m_dir{"ov-pages"};
  std::vector<std::string> m_hosts;
  pid_t m_pid = -1;
  int m_proxy_port = 0;
};

}  // namespace e2e
