#pragma once
// The desktop's file dialogs, behind an interface so that tests can answer
// them. Both run modally on the GUI thread and return the chosen path, or
// nothing when the operator cancels. The filter is one named extension.
#include <filesystem>
#include <optional>
#include <string_view>

namespace velk::ui {

class FileDialog {
public:
    virtual ~FileDialog();
    virtual std::optional<std::filesystem::path> save_file(std::string_view title, std::string_view default_name,
                                                           std::string_view filter_name,
                                                           std::string_view filter_ext) = 0;
    virtual std::optional<std::filesystem::path> open_file(std::string_view title, std::string_view filter_name,
                                                           std::string_view filter_ext) = 0;
};

}  // namespace velk::ui
