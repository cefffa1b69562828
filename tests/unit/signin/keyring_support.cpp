/*
 * Talks to the secret service through libsecret directly, so that a test can plant an item and
 * count items without going through the sign-in library. Both functions use one schema and the
 * same service and username, which is why an item stored by the first is found by the second.
 * Calls are synchronous, and failures come back as false or -1.
 */
#include "keyring_support.h"

#include <libsecret/secret.h>

#include "orvel/base/glib_owners.h"

namespace signin_test {
namespace {

// Lists every attribute used below, as libsecret rejects names the schema lacks. With
// DONT_MATCH_NAME a search ignores the schema name, so items stored under another schema are found
// too.
const SecretSchema kAny = {"org.example.Any",
                           SECRET_SCHEMA_DONT_MATCH_NAME,
                           {{"service", SECRET_SCHEMA_ATTRIBUTE_STRING},
                            {"username", SECRET_SCHEMA_ATTRIBUTE_STRING},
                            {"target", SECRET_SCHEMA_ATTRIBUTE_STRING},
                            {"application", SECRET_SCHEMA_ATTRIBUTE_STRING},
                            {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING}},
                           0,
                           nullptr,
                           nullptr,
                           nullptr,
                           nullptr,
                           nullptr,
                           nullptr,
                           nullptr};

}  // namespace

bool store_foreign_item(const std::string& secret, const std::string& application) {
  // The table has no free functions and merely borrows its strings; `application` must stay alive
  // until the store call returns.
  const orvel::base::GHashTablePtr attrs(g_hash_table_new(g_str_hash, g_str_equal));
  g_hash_table_insert(attrs.get(), (gpointer) "service", (gpointer) "io.orvel.desktop.signin");
  g_hash_table_insert(attrs.get(), (gpointer) "username", (gpointer) "shared");
  g_hash_table_insert(attrs.get(), (gpointer) "target", (gpointer) "default");
  g_hash_table_insert(attrs.get(), (gpointer) "application", (gpointer)application.c_str());
  const orvel::base::GOwner<SecretValue, secret_value_unref> value(
      secret_value_new(secret.data(), static_cast<gssize>(secret.size()), "text/plain"));
  orvel::base::GErrorSlot error;
  return secret_service_store_sync(nullptr, &kAny, attrs.get(), SECRET_COLLECTION_DEFAULT, "test item", value.get(),
                                   nullptr, error.out());
}

int count_shared_items() {
  // Target and application are left out, so items differing in those are all counted.
  const orvel::base::GHashTablePtr attrs(g_hash_table_new(g_str_hash, g_str_equal));
  g_hash_table_insert(attrs.get(), (gpointer) "service", (gpointer) "io.orvel.desktop.signin");
  g_hash_table_insert(attrs.get(), (gpointer) "username", (gpointer) "shared");
  orvel::base::GErrorSlot error;
  const orvel::base::GListOwning<g_object_unref> items(
      secret_service_search_sync(nullptr, &kAny, attrs.get(), SECRET_SEARCH_ALL, nullptr, error.out()));
  // An empty list is also null, so the error alone tells a failed search from zero items.
  if (error) return -1;
  return static_cast<int>(g_list_length(items.get()));
}

}  // namespace signin_test
