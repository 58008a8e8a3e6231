/*
 * Shows GTK's native file chooser and turns the user's choice into filesystem paths. The three
 * dialog methods first make sure GTK is initialised, then hand the request to one shared routine
 * that blocks until the dialog closes. A cancelled dialog and a failed initialisation both come
 * back as an empty result, so the caller cannot tell them apart except by the log.
 */
#include "ui/gtk_file_dialog.h"

#include "log/log.h"

#include <gtk/gtk.h>

namespace velk::ui {
namespace {

std::vector<std::filesystem::path> run_chooser(GtkFileChooserAction action, const FileDialogRequest& request,
                                               bool several) {
    GtkFileChooserNative* chooser =
        gtk_file_chooser_native_new(request.title.c_str(), nullptr, action, nullptr, nullptr);
    GtkFileChooser* as_chooser = GTK_FILE_CHOOSER(chooser);
    for (const FileFilter& filter : request.filters) {
        GtkFileFilter* f = gtk_file_filter_new();  // floating: the chooser takes it
        gtk_file_filter_set_name(f, filter.name.c_str());
        for (const std::string& ext : filter.extensions) {
            // Glob patterns cannot say "no dot in the name", so an empty
            // extension admits every file rather than none.
            const std::string pattern = ext.empty() ? std::string("*") : "*." + ext;
            // Extensions come without their dot: "png" becomes "*.png". A file needs to match just
            // one pattern, so an empty extension beside "png" opens the whole filter.
            gtk_file_filter_add_pattern(f, pattern.c_str());
        }
        gtk_file_chooser_add_filter(as_chooser, f);
    }
    if (action == GTK_FILE_CHOOSER_ACTION_SAVE) {
        gtk_file_chooser_set_do_overwrite_confirmation(as_chooser, TRUE);
        if (!request.file_name.empty()) gtk_file_chooser_set_current_name(as_chooser, request.file_name.c_str());
    }
    if (!request.start_dir.empty()) {
        gtk_file_chooser_set_current_folder(as_chooser, request.start_dir.c_str());
    }
    if (several) gtk_file_chooser_set_select_multiple(as_chooser, TRUE);
    std::vector<std::filesystem::path> chosen;
    if (gtk_native_dialog_run(GTK_NATIVE_DIALOG(chooser)) == GTK_RESPONSE_ACCEPT) {
        GSList* names = gtk_file_chooser_get_filenames(as_chooser);
        for (GSList* it = names; it; it = it->next) {
            // Building a path from a null pointer would be undefined behaviour.
            if (!it->data) continue;
            chosen.emplace_back(static_cast<const gchar*>(it->data));
        }
        // The list and its strings belong to the caller; the paths hold their own copies by now.
        g_slist_free_full(names, g_free);
    }
    g_object_unref(chooser);
    // Let GTK take the closed dialog off the screen before the frame goes on.
    while (gtk_events_pending()) gtk_main_iteration();
    return chosen;
}

}  // namespace

bool gtk_ready() {
    // The static runs the attempt once and keeps its outcome, so a failure stands until the
    // process ends. The locale call works only ahead of GTK's initialisation.
    static const bool ready = [] {
        // GTK would switch the process to the desktop's locale, which changes
        // how every number in the program is parsed and printed.
        gtk_disable_setlocale();
        // Unlike gtk_init, this returns false instead of ending the program when no display can be
        // opened.
        const bool ok = gtk_init_check(nullptr, nullptr);
        if (!ok) log::error("velk::ui", "GTK cannot be initialised");
        return ok;
    }();
    return ready;
}

bool GtkFileDialog::ensure_gtk() {
    if (gtk_ready()) return true;
    log::error("velk::ui", "file dialog: GTK cannot be initialised");
    return false;
}

std::optional<std::filesystem::path> GtkFileDialog::open_file(const FileDialogRequest& request) {
    if (!ensure_gtk()) return std::nullopt;
    auto chosen = run_chooser(GTK_FILE_CHOOSER_ACTION_OPEN, request, false);
    if (chosen.empty()) return std::nullopt;
    // With multiple selection left off, the first path is the whole choice.
    return std::move(chosen.front());
}

std::vector<std::filesystem::path> GtkFileDialog::open_files(const FileDialogRequest& request) {
    if (!ensure_gtk()) return {};
    return run_chooser(GTK_FILE_CHOOSER_ACTION_OPEN, request, true);
}

std::optional<std::filesystem::path> GtkFileDialog::save_file(const FileDialogRequest& request) {
    if (!ensure_gtk()) return std::nullopt;
    // This yields just a path; nothing is created or written here.
    auto chosen = run_chooser(GTK_FILE_CHOOSER_ACTION_SAVE, request, false);
    if (chosen.empty()) return std::nullopt;
    return std::move(chosen.front());
}

}  // namespace velk::ui
