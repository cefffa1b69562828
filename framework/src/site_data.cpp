// Removing the website data of chosen sites only.
#include <string>

#include "app_core.h"
#include "orvel/base/glib_owners.h"
#include "orvel/base/log.h"

namespace ov {
namespace {

// A step that failed is logged; the clearing still finishes, so what waits for it goes on.
void log_failed_step(const orvel::base::GErrorSlot& error, std::string_view step) {
  if (error) orvel::base::log("framework", std::string(step) + ": " + error.message_or("no reason given"));
}

// One clearing under way, passed as user data from the fetch to the removal. It owns itself: each
// path through the callbacks ends in one finish(), which runs `then` if there is one and deletes
// the object, so nothing may touch it afterwards.
struct SiteClear {
  WebKitWebsiteDataManager* manager;
  std::function<bool(std::string_view)> matches;
  std::function<void()> then;

  void finish() {
    if (then) then();
    delete this;
  }
};

void removed(GObject* source, GAsyncResult* result, gpointer data) {
  orvel::base::GErrorSlot error;
  webkit_website_data_manager_remove_finish(WEBKIT_WEBSITE_DATA_MANAGER(source), result, error.out());
  log_failed_step(error, "the website data of the chosen sites was not removed");
  static_cast<SiteClear*>(data)->finish();
}

void fetched(GObject* source, GAsyncResult* result, gpointer data) {
  auto* clear = static_cast<SiteClear*>(data);
  orvel::base::GErrorSlot error;
  GList* all = webkit_website_data_manager_fetch_finish(WEBKIT_WEBSITE_DATA_MANAGER(source), result, error.out());
  log_failed_step(error, "the website data could not be listed");
  const orvel::base::GListOwning<webkit_website_data_unref> sites(all);
  // The chosen sites are borrowed from `sites`; removing them takes what it needs.
  orvel::base::GListPtr chosen;
  for (GList* item = all; item; item = item->next) {
    auto* site = static_cast<WebKitWebsiteData*>(item->data);
    const char* name = webkit_website_data_get_name(site);
    // Prepending makes a new head, so `chosen` lets go of the old one first; otherwise reset()
    // would free cells the new list still links to.
    if (name && clear->matches(name)) chosen.reset(g_list_prepend(chosen.release(), site));
  }
  if (chosen) {
    webkit_website_data_manager_remove(clear->manager, WEBKIT_WEBSITE_DATA_ALL, chosen.get(), nullptr, removed, clear);
  } else {
    // Nothing matched, or the listing failed and left the list null: no removal is started, but
    // `then` still runs.
    clear->finish();
  }
}

}  // namespace

// Success means only that the clearing was started or queued. Later failures are just logged, and
// `then` runs after them too, so it is no proof of removal. `matches` is called later, from
// fetched().
Status Window::clear_site_data(std::function<bool(std::string_view site)> matches, std::function<void()> then) const {
  if (!m_core) return fail("no application");
  auto core = m_core;
  // Moves its captures out when it runs, so it can run only once.
  auto start = [core, matches = std::move(matches), then = std::move(then)]() mutable {
    auto* clear = new SiteClear{core->data_manager(), std::move(matches), std::move(then)};
    webkit_website_data_manager_fetch(core->data_manager(), WEBKIT_WEBSITE_DATA_ALL, nullptr, fetched, clear);
  };
  if (AppHandle::on_main_thread()) {
    start();
    return {};
  }
  if (!core->post(std::move(start))) return fail("the event loop did not take the request");
  return {};
}

}  // namespace ov
