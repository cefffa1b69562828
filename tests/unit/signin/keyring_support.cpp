#include "keyring_support.h"

#include <libsecret/secret.h>

namespace signin_test {
namespace {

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
  GHashTable* attrs = g_hash_table_new(g_str_hash, g_str_equal);
  g_hash_table_insert(attrs, (gpointer) "service", (gpointer) "io.orvel.desktop.signin");
  g_hash_table_insert(attrs, (gpointer) "username", (gpointer) "shared");
  g_hash_table_insert(attrs, (gpointer) "target", (gpointer) "default");
  g_hash_table_insert(attrs, (gpointer) "application", (gpointer)application.c_str());
  SecretValue* value = secret_value_new(secret.data(), static_cast<gssize>(secret.size()), "text/plain");
  GError* error = nullptr;
  const bool ok =
      secret_service_store_sync(nullptr, &kAny, attrs, SECRET_COLLECTION_DEFAULT, "test item", value, nullptr, &error);
  if (error) g_error_free(error);
  secret_value_unref(value);
  g_hash_table_unref(attrs);
  return ok;
}

int count_shared_items() {
  GHashTable* attrs = g_hash_table_new(g_str_hash, g_str_equal);
  g_hash_table_insert(attrs, (gpointer) "service", (gpointer) "io.orvel.desktop.signin");
  g_hash_table_insert(attrs, (gpointer) "username", (gpointer) "shared");
  GError* error = nullptr;
  GList* items = secret_service_search_sync(nullptr, &kAny, attrs, SECRET_SEARCH_ALL, nullptr, &error);
  g_hash_table_unref(attrs);
  if (error) {
    g_error_free(error);
    return -1;
  }
  const int n = static_cast<int>(g_list_length(items));
  g_list_free_full(items, g_object_unref);
  return n;
}

}  // namespace signin_test
