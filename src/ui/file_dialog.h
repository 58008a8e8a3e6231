#pragma once
// The desktop's file dialogs behind a small interface, so that the program
// runs the GTK chooser and tests answer with a fake. Both calls are modal:
// they block the GUI thread until the dialog closes. GUI thread only.
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace velk::ui {

struct FileFilter {
    std::string name;
    std::vector<std::string> extensions;  // without the dot; "" for files without one
};

struct FileDialogRequest {
    std::string title;
    std::vector<FileFilter> filters;
    std::string file_name;  // the suggested name of a file to save
    std::string start_dir;  // the folder the dialog opens in; empty: the dialog's choice
};

class FileDialog {
public:
    virtual ~FileDialog() = default;
    // The chosen file, or nothing when the operator cancelled.
    virtual std::optional<std::filesystem::path> open_file(const FileDialogRequest& request) = 0;
    virtual std::optional<std::filesystem::path> save_file(const FileDialogRequest& request) = 0;
    // Several files to open, in the order the dialog gives them; empty when
    // the operator cancelled. A dialog that can choose only one gives that.
    virtual std::vector<std::filesystem::path> open_files(const FileDialogRequest& request) {
        std::vector<std::filesystem::path> out;
        if (auto one = open_file(request)) out.push_back(std::move(*one));
        return out;
    }
};

}  // namespace velk::ui
