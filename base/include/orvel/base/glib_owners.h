// Move-only owners for what GLib hands out. One template, `GOwner`, ties a pointer to the
// call that releases it; the GLib types used across the tree have a name here, and an
// owner of another library's type (the web engine's, the keyring's) is written next to
// its use with the same template.
#pragma once

#include <glib-object.h>
#include <glib.h>

#include <memory>
#include <string>
#include <utility>

namespace orvel::base {

// The deleter that hands what it holds to `Release`.
template <auto Release>
struct GRelease {
  template <class T>
  void operator()(T* held) const {
    Release(held);
  }
};

// Owns what `Release` gives back: `GOwner<WebKitUserScript, webkit_user_script_unref>`.
template <class T, auto Release>
using GOwner = std::unique_ptr<T, GRelease<Release>>;

// Owns one reference: adopt a full reference (a constructor's or g_object_ref's result).
template <class T>
using GObjectPtr = GOwner<T, g_object_unref>;
using GErrorPtr = GOwner<GError, g_error_free>;
using GText = GOwner<gchar, g_free>;
using GUriPtr = GOwner<GUri, g_uri_unref>;
using GBytesPtr = GOwner<GBytes, g_bytes_unref>;
using GVariantPtr = GOwner<GVariant, g_variant_unref>;
using GHashTablePtr = GOwner<GHashTable, g_hash_table_unref>;
// A list whose items belong to someone else: only the links are freed.
using GListPtr = GOwner<GList, g_list_free>;

// A list that owns its items too: each goes to `ReleaseItem`, then the links are freed.
template <auto ReleaseItem>
struct GListFreeFull {
  void operator()(GList* list) const {
    g_list_free_full(list, [](gpointer item) { release_item(ReleaseItem, item); });
  }

 private:
  template <class Item>
  static void release_item(void (*release)(Item*), gpointer item) {
    release(static_cast<Item*>(item));
  }
};
template <auto ReleaseItem>
using GListOwning = std::unique_ptr<GList, GListFreeFull<ReleaseItem>>;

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
  std::string message_or(std::string fallback) const {
    return m_raw && m_raw->message ? std::string(m_raw->message) : fallback;
  }
  GErrorPtr take() { return GErrorPtr(std::exchange(m_raw, nullptr)); }

 private:
  GError* m_raw = nullptr;
};

}  // namespace orvel::base
