#pragma once
// The program's file dialogs: GTK 3's native chooser, which goes through the
// desktop portal where one runs and shows GTK's own dialog otherwise. GTK is
// initialised on the first use: a dialog, or the start asking for the
// desktop's theme when the portal has no answer. Owned by the App; GUI
// thread only.
#include "ui/file_dialog.h"

namespace velk::ui {

// Initialises GTK once per process; whether it could be.
bool gtk_ready();

class GtkFileDialog final : public FileDialog {
public:
    std::optional<std::filesystem::path> open_file(const FileDialogRequest& request) override;
    std::optional<std::filesystem::path> save_file(const FileDialogRequest& request) override;
    std::vector<std::filesystem::path> open_files(const FileDialogRequest& request) override;

private:
    bool ensure_gtk();
};

}  // namespace velk::ui
