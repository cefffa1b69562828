// A page's alert, confirm and prompt as dialogs of the window that shows the page: they
// carry the window's own title (the engine's would name the page's internal address) and
// answer the page once the user has answered them, without holding the main loop.
#include "app_core.h"
#include "orvel/base/glib_owners.h"

namespace ov {
namespace {

using ScriptDialogPtr = orvel::base::GOwner<WebKitScriptDialog, webkit_script_dialog_unref>;

// One open dialog: the page's request, and the entry of a prompt.
struct OpenDialog {
  ScriptDialogPtr request;
  GtkWidget* entry = nullptr;
  bool answered = false;
};

// The dialog went (answered, or destroyed with its window): the page gets its answer, or
// a cancel.
void free_open_dialog(gpointer data) {
  auto* open = static_cast<OpenDialog*>(data);
  if (!open->answered) webkit_script_dialog_close(open->request.get());
  delete open;
}

void on_dialog_response(GtkDialog* dialog, gint response, gpointer data) {
  auto* open = static_cast<OpenDialog*>(data);
  const bool accepted = response == GTK_RESPONSE_OK;
  WebKitScriptDialog* request = open->request.get();
  switch (webkit_script_dialog_get_dialog_type(request)) {
    case WEBKIT_SCRIPT_DIALOG_CONFIRM:
    case WEBKIT_SCRIPT_DIALOG_BEFORE_UNLOAD_CONFIRM:
      webkit_script_dialog_confirm_set_confirmed(request, accepted);
      break;
    case WEBKIT_SCRIPT_DIALOG_PROMPT:
      // Left unset, the page's prompt answers null: cancelled.
      if (accepted) webkit_script_dialog_prompt_set_text(request, gtk_entry_get_text(GTK_ENTRY(open->entry)));
      break;
    case WEBKIT_SCRIPT_DIALOG_ALERT:
      break;
  }
  open->answered = true;
  webkit_script_dialog_close(request);
  gtk_widget_destroy(GTK_WIDGET(dialog));
}

gboolean on_script_dialog(WebKitWebView* webview, WebKitScriptDialog* request, gpointer) {
  GtkWidget* top = gtk_widget_get_toplevel(GTK_WIDGET(webview));
  GtkWindow* parent = GTK_IS_WINDOW(top) ? GTK_WINDOW(top) : nullptr;
  const char* title = parent ? gtk_window_get_title(parent) : nullptr;
  const WebKitScriptDialogType type = webkit_script_dialog_get_dialog_type(request);

  GtkWidget* dialog = gtk_dialog_new();
  gtk_window_set_title(GTK_WINDOW(dialog), title ? title : "");
  gtk_window_set_modal(GTK_WINDOW(dialog), TRUE);
  gtk_window_set_destroy_with_parent(GTK_WINDOW(dialog), TRUE);
  if (parent) gtk_window_set_transient_for(GTK_WINDOW(dialog), parent);
  gtk_window_set_resizable(GTK_WINDOW(dialog), FALSE);
  // The buttons in the toolkit's own words for the user's language.
  if (type != WEBKIT_SCRIPT_DIALOG_ALERT)
    gtk_dialog_add_button(GTK_DIALOG(dialog), g_dgettext("gtk30", "_Cancel"), GTK_RESPONSE_CANCEL);
  gtk_dialog_add_button(GTK_DIALOG(dialog), g_dgettext("gtk30", "_OK"), GTK_RESPONSE_OK);
  gtk_dialog_set_default_response(GTK_DIALOG(dialog), GTK_RESPONSE_OK);

  GtkWidget* box = gtk_dialog_get_content_area(GTK_DIALOG(dialog));
  gtk_container_set_border_width(GTK_CONTAINER(box), 12);
  gtk_box_set_spacing(GTK_BOX(box), 8);
  GtkWidget* message = gtk_label_new(webkit_script_dialog_get_message(request));
  gtk_label_set_line_wrap(GTK_LABEL(message), TRUE);
  gtk_label_set_max_width_chars(GTK_LABEL(message), 60);
  gtk_label_set_xalign(GTK_LABEL(message), 0);
  gtk_box_pack_start(GTK_BOX(box), message, FALSE, FALSE, 0);

  auto* open = new OpenDialog{ScriptDialogPtr(webkit_script_dialog_ref(request))};
  if (type == WEBKIT_SCRIPT_DIALOG_PROMPT) {
    open->entry = gtk_entry_new();
    const char* text = webkit_script_dialog_prompt_get_default_text(request);
    gtk_entry_set_text(GTK_ENTRY(open->entry), text ? text : "");
    gtk_entry_set_activates_default(GTK_ENTRY(open->entry), TRUE);
    gtk_box_pack_start(GTK_BOX(box), open->entry, FALSE, FALSE, 0);
  }
  g_object_set_data_full(G_OBJECT(dialog), "ov-script-dialog", open, free_open_dialog);
  g_signal_connect(dialog, "response", G_CALLBACK(on_dialog_response), open);
  gtk_widget_show_all(dialog);
  if (open->entry) gtk_widget_grab_focus(open->entry);
  return TRUE;  // answered by the dialog, later
}

}  // namespace

void connect_script_dialogs(WebKitWebView* webview) {
  g_signal_connect(webview, "script-dialog", G_CALLBACK(on_script_dialog), nullptr);
}

}  // namespace ov
