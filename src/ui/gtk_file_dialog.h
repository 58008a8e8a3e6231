#pragma once
// The program's file dialogs: GTK 3's native chooser, which goes through the
// desktop portal where one runs and shows GTK's own dialog otherwise. GTK is
// initialised on the first use, not at start, so a console that never opens
// a dialog never touches GTK. Owned by the App; GUI thread only.
#include "ui/file_dialog.h"

namespace velk::ui {

class GtkFileDialog final : public FileDialog {
public:
    std::optional<std::filesystem::path> open_file(const FileDialogRequest& request) override;
    std::optional<std::filesystem::path> save_file(const FileDialogRequest& request) override;
    std::vector<std::filesystem::path> open_files(const FileDialogRequest& request) override;

private:
    bool ensure_gtk();
    bool tried_init_ = false;
    bool gtk_ready_ = false;
};

}  // namespace velk::ui
