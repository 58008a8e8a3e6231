#pragma once
// A FileDialog that answers with prepared paths and records what it was asked.
#include "ui/file_dialog.h"

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace velk::test {

class FakeFileDialog : public ui::FileDialog {
public:
    struct Request {
        std::string title;
        std::string default_name;
        std::string filter_name;
        std::string filter_ext;
    };

    // What the next dialogs answer; nothing means the operator cancelled.
    std::optional<std::filesystem::path> save_answer;
    std::optional<std::filesystem::path> open_answer;
    std::vector<Request> save_requests;
    std::vector<Request> open_requests;

    std::optional<std::filesystem::path> save_file(std::string_view title, std::string_view default_name,
                                                   std::string_view filter_name,
                                                   std::string_view filter_ext) override {
        save_requests.push_back({std::string(title), std::string(default_name), std::string(filter_name),
                                 std::string(filter_ext)});
        return save_answer;
    }

    std::optional<std::filesystem::path> open_file(std::string_view title, std::string_view filter_name,
                                                   std::string_view filter_ext) override {
        open_requests.push_back({std::string(title), {}, std::string(filter_name), std::string(filter_ext)});
        return open_answer;
    }
};

}  // namespace velk::test
