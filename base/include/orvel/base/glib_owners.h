// Move-only owners for what GLib hands out: a GObject reference, a GError, a g_free'd
// text and a GUri reference.
#pragma once

#include <glib-object.h>
#include <glib.h>

#include <memory>
#include <string>
#include <utility>

namespace orvel::base {

struct GObjectUnref {
  void operator()(gpointer object) const { g_object_unref(object); }
};
struct GErrorFree {
  void operator()(GError* error) const { g_error_free(error); }
};
struct GFree {
  void operator()(gpointer memory) const { g_free(memory); }
};
struct GUriUnref {
  void operator()(GUri* uri) const { g_uri_unref(uri); }
};

// Owns one reference: adopt a full reference (a constructor's or g_object_ref's result).
template <class T>
using GObjectPtr = std::unique_ptr<T, GObjectUnref>;
using GErrorPtr = std::unique_ptr<GError, GErrorFree>;
using GText = std::unique_ptr<gchar, GFree>;
using GUriPtr = std::unique_ptr<GUri, GUriUnref>;

// An out-parameter for calls that report a GError: `call(..., error.out())`.
class GErrorSlot {
 public:
  GError** out() { return &m_raw; }
  ~GErrorSlot() { g_clear_error(&m_raw); }
  GErrorSlot() = default;
  GErrorSlot(const GErrorSlot&) = delete;
  GErrorSlot& operator=(const GErrorSlot&) = delete;

  explicit operator bool() const { return m_raw != nullptr; }
  // The error's message, or `fallback` when none was reported.
  std::string message_or(std::string fallback) const { return m_raw ? std::string(m_raw->message) : fallback; }
  GErrorPtr take() { return GErrorPtr(std::exchange(m_raw, nullptr)); }

 private:
  GError* m_raw = nullptr;
};

}  // namespace orvel::base
