// The two private schemes: embedded files ("ov://localhost/...") and page calls
// ("ovipc://localhost/<command>").
#include <libsoup/soup.h>

#include <cstring>

#include "app_core.h"
#include "orvel/base/glib_owners.h"
#include "ov/command.h"
#include "payload_json.h"

namespace ov {
namespace {

using orvel::base::GBytesPtr;
using orvel::base::GObjectPtr;

std::string mime_for(std::string_view path) {
  auto ends = [&](std::string_view ext) {
    return path.size() >= ext.size() && path.substr(path.size() - ext.size()) == ext;
  };
  if (ends(".html") || ends(".htm")) return "text/html; charset=utf-8";
  if (ends(".js") || ends(".mjs")) return "text/javascript; charset=utf-8";
  if (ends(".css")) return "text/css; charset=utf-8";
  if (ends(".json")) return "application/json";
  if (ends(".svg")) return "image/svg+xml";
  if (ends(".png")) return "image/png";
  if (ends(".ico")) return "image/vnd.microsoft.icon";
  if (ends(".woff2")) return "font/woff2";
  if (ends(".woff")) return "font/woff";
  if (ends(".txt") || ends("LICENSE")) return "text/plain; charset=utf-8";
  return "application/octet-stream";
}

void finish_bytes(WebKitURISchemeRequest* request, int status, const std::string& body, const std::string& type,
                  const std::string& allow_origin) {
  const GBytesPtr bytes(g_bytes_new(body.data(), body.size()));
  const GObjectPtr<GInputStream> stream(g_memory_input_stream_new_from_bytes(bytes.get()));
  const GObjectPtr<WebKitURISchemeResponse> response(
      webkit_uri_scheme_response_new(stream.get(), static_cast<gint64>(body.size())));
  webkit_uri_scheme_response_set_status(response.get(), status, nullptr);
  webkit_uri_scheme_response_set_content_type(response.get(), type.c_str());
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  if (!allow_origin.empty()) {
    soup_message_headers_append(headers, "Access-Control-Allow-Origin", allow_origin.c_str());
    soup_message_headers_append(headers, "Access-Control-Allow-Methods", "POST, OPTIONS");
    soup_message_headers_append(headers, "Access-Control-Allow-Headers", "Content-Type");
    soup_message_headers_append(headers, "Vary", "Origin");
  }
  soup_message_headers_append(headers, "Content-Type", type.c_str());
  soup_message_headers_append(headers, "Cache-Control", "no-store");
  webkit_uri_scheme_response_set_http_headers(response.get(), headers);  // takes the headers
  webkit_uri_scheme_request_finish_with_response(request, response.get());
}

// Embedded files, with the fallbacks that make every unknown address show the front end.
void serve_asset(WebKitURISchemeRequest* request, gpointer data) {
  auto* core = static_cast<AppCore*>(data);
  const char* raw_path = webkit_uri_scheme_request_get_path(request);
  std::string path = raw_path && *raw_path ? raw_path : "/";
  if (path[0] != '/') path.insert(path.begin(), '/');
  const auto& asset = core->context().asset;
  std::string tried[] = {path, path + ".html",
                         (path.back() == '/' ? path.substr(0, path.size() - 1) : path) + "/index.html", "/index.html"};
  for (const auto& key : tried) {
    if (!asset) break;
    if (auto bytes = asset(key)) {
      finish_bytes(request, 200, *bytes, mime_for(key), "");
      return;
    }
  }
  const orvel::base::GErrorPtr error(g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "not found"));
  webkit_uri_scheme_request_finish_error(request, error.get());
}

std::string header(WebKitURISchemeRequest* request, const char* name) {
  SoupMessageHeaders* headers = webkit_uri_scheme_request_get_http_headers(request);
  if (!headers) return {};
  const char* v = soup_message_headers_get_one(headers, name);
  return v ? v : "";
}

// The body in one piece. A body the engine holds in memory tells its length, so a large
// one (a download's chunk) is read into its place at once instead of grown and copied.
std::string read_body(WebKitURISchemeRequest* request) {
  std::string body;
  const GObjectPtr<GInputStream> owned(webkit_uri_scheme_request_get_http_body(request));
  GInputStream* stream = owned.get();
  if (!stream) return body;
  if (G_IS_SEEKABLE(stream) && g_seekable_can_seek(G_SEEKABLE(stream)) &&
      g_seekable_seek(G_SEEKABLE(stream), 0, G_SEEK_END, nullptr, nullptr)) {
    const goffset length = g_seekable_tell(G_SEEKABLE(stream));
    if (g_seekable_seek(G_SEEKABLE(stream), 0, G_SEEK_SET, nullptr, nullptr) && length > 0) body.reserve(length);
  }
  char buf[65536];
  for (;;) {
    gssize n = g_input_stream_read(stream, buf, sizeof buf, nullptr, nullptr);
    if (n <= 0) break;
    body.append(buf, static_cast<size_t>(n));
  }
  return body;
}

PageOrigin origin_of(const std::string& origin_header) {
  PageOrigin origin;
  std::string local = std::string(kAssetScheme) + "://";
  if (origin_header.rfind(local, 0) == 0) {
    origin.kind = PageOrigin::Kind::Local;
    origin.url = origin_header;
  } else {
    origin.kind = PageOrigin::Kind::Remote;
    origin.url = origin_header + "/";
  }
  return origin;
}

// The command key of a page call: the request path without its leading slash, unescaped.
// An escaped NUL stays in the key, so a refusal still names the call; a path that does
// not unescape is taken as it stands.
std::string command_key(WebKitURISchemeRequest* request) {
  const char* raw_path = webkit_uri_scheme_request_get_path(request);
  std::string key = raw_path ? raw_path : "";
  if (const GBytesPtr bytes{g_uri_unescape_bytes(key.c_str(), -1, nullptr, nullptr)}) {
    gsize size = 0;
    const auto* data = static_cast<const char*>(g_bytes_get_data(bytes.get(), &size));
    key.assign(data ? data : "", size);
  }
  if (!key.empty() && key[0] == '/') key.erase(0, 1);
  return key;
}

struct Payload {
  std::optional<nlohmann::json> args;  // none when the page sent raw bytes
  std::vector<uint8_t> bytes;
};

// The call's arguments: JSON text (an empty body is an empty object), or raw bytes when
// the page sent bytes.
Result<Payload> read_payload(WebKitURISchemeRequest* request, const std::string& key) {
  std::string body = read_body(request);
  const char* uri = webkit_uri_scheme_request_get_uri(request);
  Payload payload;
  if (uri && std::strstr(uri, "?raw=1") != nullptr) {
    payload.bytes.assign(body.begin(), body.end());
    return payload;
  }
  if (body.empty()) body = "{}";
  auto parsed = parse_payload(body);
  if (!parsed && parsed.error() == orvel::base::JsonReadError::TooDeep)
    return fail("command " + key + ": the arguments nest deeper than " + std::to_string(orvel::base::kJsonDepthLimit) +
                " levels");
  if (!parsed) return fail("command " + key + ": the arguments are not valid JSON");
  payload.args = std::move(*parsed);
  return payload;
}

// The call's reply handle. It may be answered from any thread; the request is finished on
// the main thread.
Responder reply_handle(AppCore* core, WebKitURISchemeRequest* request, const std::string& origin_header) {
  // Held by hand, not by an owner: the reference must go on the main thread, after the
  // request is finished, and the closure that carries it may be copied or dropped on any
  // thread.
  g_object_ref(request);
  std::weak_ptr<AppCore> weak = core->weak_from_this();
  return Responder([weak, request, origin_header](bool ok, std::string json_text) {
    auto finish = [request, origin_header, ok, json_text = std::move(json_text)] {
      finish_bytes(request, ok ? 200 : 400, json_text, "application/json", origin_header);
      g_object_unref(request);
    };
    auto core = weak.lock();
    if (AppHandle::on_main_thread())
      finish();
    else if (!core || !core->post(finish)) {
      // The loop is gone; the request dies with the process.
    }
  });
}

// A built-in command ("plugin:<module>|<command>") or one of the application's.
void route_call(AppCore* core, CommandCall call) {
  const std::string key = call.name();
  if (key.rfind("plugin:", 0) == 0) {
    auto bar = key.find('|');
    if (bar == std::string::npos) {
      call.reject("Command " + key + " not found");
      return;
    }
    run_builtin_command(core, std::move(call), key.substr(7, bar - 7), key.substr(bar + 1));
    return;
  }
  InvokeHandler handler = core->handler();
  if (!handler || !handler(call)) call.reject("Command " + key + " not found");
}

// Page calls. The engine sets Origin per frame, so the check judges the frame that made
// the call; nothing in the body takes part in it.
void serve_ipc(WebKitURISchemeRequest* request, gpointer data) {
  auto* core = static_cast<AppCore*>(data);
  const std::string origin_header = header(request, "Origin");
  const char* method = webkit_uri_scheme_request_get_http_method(request);
  if (method && std::strcmp(method, "OPTIONS") == 0) {
    finish_bytes(request, 204, "", "text/plain", origin_header);
    return;
  }
  WebKitWebView* webview = webkit_uri_scheme_request_get_web_view(request);
  WindowEntry* entry = webview ? core->entry_for_webview(webview) : nullptr;
  const std::string key = command_key(request);
  auto reject_now = [&](const std::string& text) {
    finish_bytes(request, 400, nlohmann::json(text).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace),
                 "application/json", origin_header);
  };

  const bool well_formed =
      entry && !origin_header.empty() && origin_header != "null" && method && std::strcmp(method, "POST") == 0;
  if (!well_formed || !core->context().admits ||
      !core->context().admits(AccessRequest{key, entry->label, entry->label, origin_of(origin_header)})) {
    reject_now("Command " + key + " not allowed by ACL");
    return;
  }
  // Only the bridge's calls are read: the engine cannot hand over a body made of a Blob
  // or a File (asking for one ends the process), and only the bridge is sure not to send one.
  if (!core->bridge().marks(header(request, "Content-Type"))) {
    reject_now("command " + key + ": the call was not made through the page bridge");
    return;
  }
  auto payload = read_payload(request, key);
  if (!payload) {
    reject_now(payload.error());
    return;
  }
  route_call(core, CommandCall(core->handle(), key, std::move(payload->args), std::move(payload->bytes), entry->label,
                               reply_handle(core, request, origin_header)));
}

}  // namespace

void register_schemes(AppCore* core) {
  WebKitWebContext* ctx = core->web_context();
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(ctx);
  webkit_web_context_register_uri_scheme(ctx, kAssetScheme, serve_asset, core, nullptr);
  webkit_security_manager_register_uri_scheme_as_secure(security, kAssetScheme);
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, kAssetScheme);
  webkit_web_context_register_uri_scheme(ctx, kIpcScheme, serve_ipc, core, nullptr);
  webkit_security_manager_register_uri_scheme_as_secure(security, kIpcScheme);
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, kIpcScheme);
}

}  // namespace ov
