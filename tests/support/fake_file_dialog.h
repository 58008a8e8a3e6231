#pragma once
// A file dialog that answers from a queue: each call takes the next answer
// (a path, or nothing for a cancelled dialog) and records what was asked.
#include "ui/file_dialog.h"

#include <deque>
#include <vector>

namespace velk::test {

class FakeFileDialog final : public ui::FileDialog {
public:
    struct Call {
        bool save = false;
        ui::FileDialogRequest request;
    };

    void answer(std::optional<std::filesystem::path> path) { answers_.push_back(std::move(path)); }

    std::optional<std::filesystem::path> open_file(const ui::FileDialogRequest& request) override {
        return take(false, request);
    }
    std::optional<std::filesystem::path> save_file(const ui::FileDialogRequest& request) override {
        return take(true, request);
    }

    std::vector<Call> calls;

private:
    std::optional<std::filesystem::path> take(bool save, const ui::FileDialogRequest& request) {
        calls.push_back({save, request});
        if (answers_.empty()) return std::nullopt;
        auto out = std::move(answers_.front());
        answers_.pop_front();
        return out;
    }
    std::deque<std::optional<std::filesystem::path>> answers_;
};

}  // namespace velk::test
