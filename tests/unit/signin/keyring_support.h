// Direct access to the test keyring, beside the library: what another application of
// the maker would store, and how many items match the shared identity.
#pragma once

#include <string>

namespace signin_test {

// Stores raw bytes as an item with the shared identity and the given application
// attribute, as another client would (a second item when the attributes differ).
bool store_foreign_item(const std::string& secret, const std::string& application);
// Items that match service and username of the shared identity.
int count_shared_items();

}  // namespace signin_test
