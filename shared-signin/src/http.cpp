/*
 * Sends the sign-in library's JSON POST requests through libcurl and turns the replies into JSON
 * or one of a few error kinds. post_json checks the headers and serialises the body, then the
 * runner performs one blocking transfer on a fresh handle. During it the callbacks record status,
 * body and timing in a Transfer on the runner's stack, and end the transfer early by their return
 * values. read_json_response then judges the finished reply.
 */
#include "orvel/signin/http.h"

#include <curl/curl.h>

#include <memory>
#include <mutex>

#include "orvel/base/json_reader.h"
#include "orvel/base/result.h"
#include "orvel/build_settings.h"

namespace orvel::signin {

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

constexpr char kUserAgent[] = "OrvelDesktop-Signin/0.1.0";
constexpr milliseconds kConnectTimeout{4000};
constexpr milliseconds kRequestTimeout{8000};
// Replies of the sign-in calls are a few hundred bytes; a body beyond this is no reply.
constexpr size_t kMaxBody = 1 << 20;

// Runs when a client is built and again before every request; only the first call does the work,
// and threads arriving meanwhile wait for it.
void global_init() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

struct EasyFree {
  void operator()(CURL* c) const { curl_easy_cleanup(c); }
};
struct SlistFree {
  void operator()(curl_slist* l) const { curl_slist_free_all(l); }
};

// State shared with libcurl's callbacks during one transfer.
struct Transfer {
  CURL* easy = nullptr;
  const HttpSettings* settings = nullptr;
  Clock::time_point started;
  // Code of the latest status line; a final reply overwrites an interim one.
  long status = 0;
  // Still false after the transfer means that no usable reply arrived, whatever libcurl returned.
  bool headers_done = false;
  bool failure_status = false;
  Clock::time_point headers_at;
  std::string body;
  bool body_too_big = false;
};

// libcurl passes one header line per call, without a terminating NUL, so the length has to come
// from size * count.
size_t on_header(char* data, size_t size, size_t count, void* user) {
  auto* t = static_cast<Transfer*>(user);
  const size_t n = size * count;
  std::string_view line(data, n);
  if (line.starts_with("HTTP/")) {
    // In "HTTP/1.1 200 OK" the blank is at 8, so the three characters from 9 give 200. A line
    // without a blank gives 0, which ends as a failure status.
    const size_t sp = line.find(' ');
    t->status =
        sp == std::string_view::npos ? 0 : std::strtol(std::string(line.substr(sp + 1, 3)).c_str(), nullptr, 10);
  } else if (line == "\r\n" || line == "\n") {
    if (t->status >= 100 && t->status < 200) return n;  // an interim reply; more follow
    t->headers_done = true;
    t->headers_at = Clock::now();
    if (t->status < 200 || t->status > 299) {
      // The body of a failure is never read: end the transfer here.
      t->failure_status = true;
      return 0;
    }
  }
  return n;
}

// Returning less than was offered makes libcurl abort. A body of exactly kMaxBody bytes still
// passes; the chunk that would exceed it is dropped whole.
size_t on_body(char* data, size_t size, size_t count, void* user) {
  auto* t = static_cast<Transfer*>(user);
  const size_t n = size * count;
  if (t->body.size() + n > kMaxBody) {
    t->body_too_big = true;
    return 0;
  }
  t->body.append(data, n);
  return n;
}

// Bounds the wait for the status and headers, counted from the moment the request is
// sent, and then the body read, each by its own time-out.
int on_progress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  auto* t = static_cast<Transfer*>(user);
  const auto now = Clock::now();
  // A non-zero result aborts the transfer. Once the headers are in, only the body time-out counts,
  // starting afresh from their arrival.
  if (t->headers_done) return now - t->headers_at > t->settings->body_timeout ? 1 : 0;
  curl_off_t pretransfer_us = 0;
  curl_easy_getinfo(t->easy, CURLINFO_PRETRANSFER_TIME_T, &pretransfer_us);
  if (pretransfer_us <= 0) return 0;  // still connecting; the connect time-out applies
  // libcurl reports this time relative to the start of the transfer. With 300000 microseconds of
  // connecting and a request time-out of 8 s, the abort comes about 8.3 s after the start.
  const auto sent_at = t->started + std::chrono::microseconds(pretransfer_us);
  return now - sent_at > t->settings->request_timeout ? 1 : 0;
}

// A refused option does not stop the later ones from being set; the result only tells whether all
// were taken.
bool apply_settings(CURL* easy, const HttpSettings& s) {
  bool ok = true;
  if (s.user_agent) ok &= curl_easy_setopt(easy, CURLOPT_USERAGENT, s.user_agent->c_str()) == CURLE_OK;
  if (s.connect_timeout)
    ok &= curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(s.connect_timeout->count())) == CURLE_OK;
  // A backstop over the whole transfer; the phases are bounded by on_progress.
  const auto total =
      s.connect_timeout.value_or(milliseconds(0)) + s.request_timeout + s.body_timeout + milliseconds(1000);
  // With the time-outs of build_signin_http_client this is 4000 + 8000 + 8000 + 1000 = 21000 ms,
  // later than the phase limits together, so those normally act first.
  ok &= curl_easy_setopt(easy, CURLOPT_TIMEOUT_MS, static_cast<long>(total.count())) == CURLE_OK;
  return ok;
}

}  // namespace

struct HttpRequestRunner {
  static std::expected<HttpReply, SigninCallError> run(const HttpClient& client, std::string_view path,
                                                       const std::string& body, std::span<const HttpHeader> headers);
};

HttpClient::HttpClient(HttpSettings s) : m_settings(std::move(s)), m_origin(orvel::settings::kPlatformOrigin) {}

HttpClient build_signin_http_client() {
  global_init();
  HttpSettings wanted;
  wanted.user_agent = kUserAgent;
  wanted.connect_timeout = kConnectTimeout;
  wanted.request_timeout = kRequestTimeout;
  // The body gets its own 8 s on top of the 8 s for the headers.
  wanted.body_timeout = kRequestTimeout;
  // The settings are applied to every request's handle; check once that libcurl takes
  // them, and fall back to its defaults when it does not.
  std::unique_ptr<CURL, EasyFree> probe(curl_easy_init());
  if (probe && apply_settings(probe.get(), wanted)) return HttpClient(std::move(wanted));
  return HttpClient(HttpSettings{});
}

// Rejects CR, LF and NUL among the control characters, so a value cannot begin another header
// line. Tab and bytes from 128 up pass; the unsigned type matters, as a signed char would make
// those bytes negative and fail them.
bool header_value_valid(std::string_view value) {
  for (unsigned char c : value)
    if ((c < 32 && c != '\t') || c == 127) return false;
  return true;
}

// A bad header or unserialisable body is reported as RequestFailed before anything is sent. The
// serialised text lives here until run returns, because libcurl reads it in place.
std::expected<HttpReply, SigninCallError> post_json(const HttpClient& client, std::string_view path,
                                                    const nlohmann::json& body, std::span<const HttpHeader> headers) {
  for (const auto& h : headers)
    if (!header_value_valid(h.value) || !header_value_valid(h.name))
      return std::unexpected(SigninCallError::RequestFailed);
  std::string text;
  try {
    text = body.dump();
  } catch (const nlohmann::json::exception&) {
    return std::unexpected(SigninCallError::RequestFailed);  // text that is not UTF-8
  }
  return HttpRequestRunner::run(client, path, text, headers);
}

std::expected<HttpReply, SigninCallError> HttpRequestRunner::run(const HttpClient& client, std::string_view path,
                                                                 const std::string& body,
                                                                 std::span<const HttpHeader> headers) {
  global_init();
  std::unique_ptr<CURL, EasyFree> easy(curl_easy_init());
  if (!easy) return std::unexpected(SigninCallError::RequestFailed);
  CURL* e = easy.get();
  Transfer t;
  t.easy = e;
  t.settings = &client.m_settings;

  const std::string url = client.m_origin + std::string(path);
  std::unique_ptr<curl_slist, SlistFree> list;
  auto add_header = [&](const std::string& line) {
    // On failure append returns null and leaves the old list intact and still owned. On success
    // the result includes the old nodes, so ownership must be released before the reset, which
    // would otherwise free them.
    curl_slist* next = curl_slist_append(list.get(), line.c_str());
    if (next == nullptr) return false;
    (void)list.release();
    list.reset(next);
    return true;
  };
  // The empty "Expect:" removes the header libcurl may add by itself to larger posts, and with it
  // the wait for a 100 reply.
  bool ok = add_header("Content-Type: application/json") && add_header("Expect:");
  for (const auto& h : headers) ok = ok && add_header(std::string(h.name) + ": " + std::string(h.value));

  std::unique_ptr<curl_slist, SlistFree> connect_to;
  if (client.m_loopback_port) {
    // host:443 -> 127.0.0.1:port, keeping the host name for the certificate check.
    const std::string host = client.m_origin.substr(client.m_origin.find("://") + 3);
    const std::string entry = host + ":443:127.0.0.1:" + std::to_string(*client.m_loopback_port);
    connect_to.reset(curl_slist_append(nullptr, entry.c_str()));
    ok = ok && connect_to != nullptr;
  }
  if (!ok) return std::unexpected(SigninCallError::RequestFailed);

  ok &= curl_easy_setopt(e, CURLOPT_URL, url.c_str()) == CURLE_OK;
  ok &= curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "https") == CURLE_OK;
  // A redirect is not followed, so the headers and tokens go to no other address; on_header treats
  // the 3xx as a failure status.
  ok &= curl_easy_setopt(e, CURLOPT_FOLLOWLOCATION, 0L) == CURLE_OK;
  ok &= curl_easy_setopt(e, CURLOPT_SSL_VERIFYPEER, 1L) == CURLE_OK;
  // The value 2 requires the certificate to match the host name.
  ok &= curl_easy_setopt(e, CURLOPT_SSL_VERIFYHOST, 2L) == CURLE_OK;
  // Keeps libcurl from using signals for time-outs, which is unsuitable in a process with several
  // threads.
  ok &= curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L) == CURLE_OK;
  ok &= curl_easy_setopt(e, CURLOPT_POST, 1L) == CURLE_OK;
  ok &= curl_easy_setopt(e, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size())) == CURLE_OK;
  // The pointer is not copied, so body must outlive the transfer; the same holds for the header
  // list.
  ok &= curl_easy_setopt(e, CURLOPT_POSTFIELDS, body.c_str()) == CURLE_OK;
  ok &= curl_easy_setopt(e, CURLOPT_HTTPHEADER, list.get()) == CURLE_OK;
  ok &= curl_easy_setopt(e, CURLOPT_HEADERFUNCTION, on_header) == CURLE_OK;
  ok &= curl_easy_setopt(e, CURLOPT_HEADERDATA, &t) == CURLE_OK;
  ok &= curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, on_body) == CURLE_OK;
  ok &= curl_easy_setopt(e, CURLOPT_WRITEDATA, &t) == CURLE_OK;
  ok &= curl_easy_setopt(e, CURLOPT_XFERINFOFUNCTION, on_progress) == CURLE_OK;
  ok &= curl_easy_setopt(e, CURLOPT_XFERINFODATA, &t) == CURLE_OK;
  // Without this libcurl never calls on_progress, and the request and body time-outs would not
  // act.
  ok &= curl_easy_setopt(e, CURLOPT_NOPROGRESS, 0L) == CURLE_OK;
  if (connect_to) {
    ok &= curl_easy_setopt(e, CURLOPT_CONNECT_TO, connect_to.get()) == CURLE_OK;
    // Bypasses any proxy, including one from the environment, so the connection goes straight to
    // the loopback port.
    ok &= curl_easy_setopt(e, CURLOPT_NOPROXY, "*") == CURLE_OK;
  }
  if (!client.m_extra_ca_file.empty())
    ok &= curl_easy_setopt(e, CURLOPT_CAINFO, client.m_extra_ca_file.c_str()) == CURLE_OK;
  // Settings that libcurl refused were caught when the client was built.
  ov::ignore(apply_settings(e, client.m_settings),
             "a refusal would only drop a user agent or a time-out, which the backstop still bounds");
  if (!ok) return std::unexpected(SigninCallError::RequestFailed);

  // Taken right before the transfer, since on_progress adds libcurl's own elapsed time to it.
  t.started = Clock::now();
  const CURLcode rc = curl_easy_perform(e);
  // The result code is not tested first: a failure status also ends in an error code, because
  // on_header stops the transfer, yet its status is a valid answer.
  if (!t.headers_done) return std::unexpected(SigninCallError::RequestFailed);
  HttpReply reply;
  reply.status = t.status;
  if (!t.failure_status) {
    reply.body = std::move(t.body);
    // A transfer broken off after the headers still yields a reply, marked incomplete, so a caller
    // that needs only the status can use it.
    reply.body_complete = rc == CURLE_OK && !t.body_too_big;
  }
  return reply;
}

// Tests the status before the body, as a failure reply carries none. 401 and 403 become
// Unauthorised and 404 or 500 RequestFailed, while a 2xx with a cut-off or unparsable body is
// BadReply.
std::expected<nlohmann::json, SigninCallError> read_json_response(HttpReply reply) {
  if (reply.status == 401 || reply.status == 403) return std::unexpected(SigninCallError::Unauthorised);
  if (reply.status < 200 || reply.status > 299) return std::unexpected(SigninCallError::RequestFailed);
  if (!reply.body_complete) return std::unexpected(SigninCallError::BadReply);
  auto value = base::read_json(reply.body);
  if (!value) return std::unexpected(SigninCallError::BadReply);
  return std::move(*value);
}

}  // namespace orvel::signin
