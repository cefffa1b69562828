// For the end-to-end test program only (library ov_framework_testing); the shipped
// program never links it.
#pragma once

#include <string>
#include <vector>

#include "ov/app.h"
#include "ov/result.h"

namespace ov::testing {

// Sends the traffic of every webview through the HTTP proxy at `proxy_url` (which the
// tests point at a loopback server) and accepts the certificate in the PEM file
// `certificate_path` for each of `hosts`. Takes effect for the loads that follow.
Status route_web_traffic(const AppHandle& app, const std::string& proxy_url, const std::string& certificate_path,
                         const std::vector<std::string>& hosts);

// Gives the webview of window `label` the engine's mock camera and microphone in place of
// real capture devices.
Status use_mock_capture_devices(const AppHandle& app, const std::string& label);

// Adds `source` to the scripts that run at document start in the top frame of window
// `label`'s webview, after the window's own; takes effect for the loads that follow.
Status add_page_script(const AppHandle& app, const std::string& label, const std::string& source);

// The Content-Type that marks the page bridge's calls in this run, so a test can send a
// call body that the bridge itself would never write (JSON nested deeper than the page's
// writer goes, say).
std::string bridge_content_type(const AppHandle& app);

}  // namespace ov::testing
