// The list owners: a list of borrowed items frees its links only, a list that owns its
// items hands each to the release named for it, whatever the item's type.
#include <gtest/gtest.h>

#include "orvel/base/glib_owners.h"

namespace orvel::base {
namespace {

// Counts the objects and byte blocks released while it lives.
struct Released {
  int count = 0;

  GObject* watch(GObject* object) {
    g_object_weak_ref(
        object, [](gpointer self, GObject*) { ++static_cast<Released*>(self)->count; }, this);
    return object;
  }
  GBytes* bytes() {
    static const char data[] = "x";
    return g_bytes_new_with_free_func(
        data, 1, [](gpointer self) { ++static_cast<Released*>(self)->count; }, this);
  }
};

GObject* new_object() { return G_OBJECT(g_object_new(G_TYPE_OBJECT, nullptr)); }

TEST(GlibOwners, ListsReleaseTheirItemsOnlyWhenTheyOwnThem) {
  Released released;
  GObject* borrowed = released.watch(new_object());
  { const GListPtr links(g_list_prepend(nullptr, borrowed)); }
  EXPECT_EQ(released.count, 0);

  {
    GListOwning<g_object_unref> objects;
    for (int i = 0; i < 2; ++i) objects.reset(g_list_prepend(objects.release(), released.watch(new_object())));
    objects.reset(g_list_prepend(objects.release(), borrowed));  // its reference goes with the list
  }
  EXPECT_EQ(released.count, 3);

  {
    GListOwning<g_bytes_unref> blocks;
    for (int i = 0; i < 2; ++i) blocks.reset(g_list_prepend(blocks.release(), released.bytes()));
  }
  EXPECT_EQ(released.count, 5);
}

}  // namespace
}  // namespace orvel::base
