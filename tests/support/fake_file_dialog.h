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
        bool several = false;
        ui::FileDialogRequest request;
    };

    void answer(std::optional<std::filesystem::path> path) { answers_.push_back(std::move(path)); }
    // The answer of the next choice of several files; empty: cancelled.
    void answer_files(std::vector<std::filesystem::path> paths) { several_answers_.push_back(std::move(paths)); }

    std::optional<std::filesystem::path> open_file(const ui::FileDialogRequest& request) override {
        return take(false, request);
    }
    std::optional<std::filesystem::path> save_file(const ui::FileDialogRequest& request) override {
        return take(true, request);
    }
    std::vector<std::filesystem::path> open_files(const ui::FileDialogRequest& request) override {
        calls.push_back({false, true, request});
        if (several_answers_.empty()) return {};
        auto out = std::move(several_answers_.front());
        several_answers_.pop_front();
        return out;
    }

    std::vector<Call> calls;

private:
    std::optional<std::filesystem::path> take(bool save, const ui::FileDialogRequest& request) {
        calls.push_back({save, false, request});
        if (answers_.empty()) return std::nullopt;
        auto out = std::move(answers_.front());
        answers_.pop_front();
        return out;
    }
    std::deque<std::optional<std::filesystem::path>> answers_;
    std::deque<std::vector<std::filesystem::path>> several_answers_;
};

}  // namespace velk::test
