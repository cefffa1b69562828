#include "orvel/signin/keyring.h"

#include <memory>

#include <libsecret/secret.h>

#include "orvel/base/glib_owners.h"
#include "orvel/base/utf8.h"

namespace orvel::signin {
namespace {

// Items are found by their attributes alone (not by a schema name), so an entry made
// by any of the maker's applications with the same service and username is the entry.
const SecretSchema kSchema = {"io.orvel.desktop.signin.Shared",
                              SECRET_SCHEMA_DONT_MATCH_NAME,
                              {
                                  {"service", SECRET_SCHEMA_ATTRIBUTE_STRING},
                                  {"username", SECRET_SCHEMA_ATTRIBUTE_STRING},
                                  {"target", SECRET_SCHEMA_ATTRIBUTE_STRING},
                                  {"application", SECRET_SCHEMA_ATTRIBUTE_STRING},
                                  {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING},
                              },
                              0,
                              nullptr,
                              nullptr,
                              nullptr,
                              nullptr,
                              nullptr,
                              nullptr,
                              nullptr};

constexpr char kTarget[] = "default";
constexpr char kApplication[] = "orvel-desktop";
constexpr char kLabel[] = "Orvel shared sign-in";

using HashPtr = base::GHashTablePtr;
using ListPtr = base::GListOwning<g_object_unref>;
using ValuePtr = base::GOwner<SecretValue, secret_value_unref>;

// Attribute values are copied into the table, so the caller's texts may go away.
HashPtr lookup_attributes(const KeyringIds& ids) {
  GHashTable* t = g_hash_table_new_full(g_str_hash, g_str_equal, g_free, g_free);
  g_hash_table_insert(t, g_strdup("service"), g_strdup(ids.service.c_str()));
  g_hash_table_insert(t, g_strdup("username"), g_strdup(ids.account.c_str()));
  return HashPtr(t);
}

HashPtr store_attributes(const KeyringIds& ids) {
  HashPtr t = lookup_attributes(ids);
  g_hash_table_insert(t.get(), g_strdup("target"), g_strdup(kTarget));
  g_hash_table_insert(t.get(), g_strdup("application"), g_strdup(kApplication));
  return t;
}

ov::Result<ListPtr> search(const KeyringIds& ids, SecretSearchFlags flags) {
  base::GErrorSlot error;
  HashPtr attrs = lookup_attributes(ids);
  ListPtr items(secret_service_search_sync(nullptr, &kSchema, attrs.get(), flags, nullptr, error.out()));
  if (error) return std::unexpected(error.message_or("keyring search failed"));
  return items;
}

}  // namespace

KeyringIds shared_keyring_ids() { return {"io.orvel.desktop.signin", "shared"}; }

ov::Result<std::optional<std::string>> keyring_read(const KeyringIds& ids) {
  auto found = search(ids, static_cast<SecretSearchFlags>(SECRET_SEARCH_UNLOCK | SECRET_SEARCH_LOAD_SECRETS));
  if (!found) return std::unexpected(found.error());
  if (!*found) return std::optional<std::string>{};
  auto* item = static_cast<SecretItem*>((*found)->data);
  ValuePtr value(secret_item_get_secret(item));
  if (!value) return std::unexpected(std::string("the keyring item is locked"));
  gsize length = 0;
  const gchar* bytes = secret_value_get(value.get(), &length);
  std::string text(bytes ? bytes : "", bytes ? length : 0);
  // A secret that is not text cannot be a record; reading it as none lets a sign-out
  // remove it instead of failing on it forever.
  if (!base::is_valid_utf8(text)) return std::optional<std::string>{};
  return std::optional<std::string>(std::move(text));
}

ov::Status keyring_store(const KeyringIds& ids, std::string_view secret) {
  auto found = search(ids, static_cast<SecretSearchFlags>(SECRET_SEARCH_ALL | SECRET_SEARCH_UNLOCK));
  if (!found) return std::unexpected(found.error());
  ValuePtr value(secret_value_new(secret.data(), static_cast<gssize>(secret.size()), "text/plain"));
  base::GErrorSlot error;
  if (*found) {
    // Replace the secret of the existing item in place, so readers never see the entry
    // missing; any further copies would make reads ambiguous and are removed.
    auto* first = static_cast<SecretItem*>((*found)->data);
    if (!secret_item_set_secret_sync(first, value.get(), nullptr, error.out()))
      return std::unexpected(error.message_or("keyring write failed"));
    for (GList* l = (*found)->next; l != nullptr; l = l->next) {
      base::GErrorSlot ignored;
      secret_item_delete_sync(static_cast<SecretItem*>(l->data), nullptr, ignored.out());
    }
    return {};
  }
  HashPtr attrs = store_attributes(ids);
  if (!secret_service_store_sync(nullptr, &kSchema, attrs.get(), SECRET_COLLECTION_DEFAULT, kLabel, value.get(),
                                 nullptr, error.out()))
    return std::unexpected(error.message_or("keyring write failed"));
  return {};
}

ov::Status keyring_delete(const KeyringIds& ids) {
  base::GErrorSlot error;
  HashPtr attrs = lookup_attributes(ids);
  // Clearing removes every matching item and reports false without an error when there
  // was none, which counts as deleted.
  secret_password_clearv_sync(&kSchema, attrs.get(), nullptr, error.out());
  if (error) return std::unexpected(error.message_or("keyring delete failed"));
  return {};
}

RecordRead read_shared_record(const KeyringIds& ids) {
  auto text = keyring_read(ids);
  if (!text) return VaultUnavailable{std::move(text.error())};
  if (!*text) return NoRecord{};
  auto record = shared_record_parse(**text);
  if (!record) return NoRecord{};
  return std::move(*record);
}

}  // namespace orvel::signin
