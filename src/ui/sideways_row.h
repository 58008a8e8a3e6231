#pragma once
// One line of controls that never wraps. Where its area is narrower than the
// controls (beside a side panel, in a small window) the line scrolls sideways,
// so every control stays reachable, with room for its scroll bar only while
// it has one. The holder keeps the row for as long as the line is drawn, so
// the height it reports is that of the last frame.
#include "ui/function_ref.h"

namespace velk::ui {

class SidewaysRow {
public:
    // `id` names the row's child window inside the current ID scope.
    void draw(const char* id, FunctionRef<void()> controls);
    // The height the row takes, for a layout that keeps room for it.
    float height() const;

private:
    bool scrolls_ = false;
};

}  // namespace velk::ui
