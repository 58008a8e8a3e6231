#pragma once
// A row of controls that wraps: each unit stays on the current line while it
// fits the window's width and starts a new line otherwise, so no control
// hangs past the right edge of a narrow panel. Used for one row of one
// frame, on the GUI thread.
#include "ui/function_ref.h"

#include <imgui.h>

namespace velk::ui {

class FlowRow {
public:
    // `key` names the unit inside the current ID scope (a fixed key of
    // ours); `draw` draws it, and it never breaks inside. With `separator`
    // a vertical separator stands before the unit while it shares a line
    // with the one before; a unit that opens a line needs none.
    void item(const char* key, FunctionRef<void()> draw, bool separator = false);

private:
    bool first_ = true;
};

}  // namespace velk::ui
