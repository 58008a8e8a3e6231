#pragma once
// The application object: everything the window shows, described again each
// frame by `App::update`. Lives on the GUI thread from window creation to close.
#include "agent/agent.h"
#include "info_rows/language.h"
#include "net/repaint.h"
#include "tree/tree.h"
#include "ui/file_dialog.h"
#include "ui/gtk_file_dialog.h"
#include "ui/panels.h"
#include "ui/visuals.h"

#include <memory>

namespace velk::app {

class App {
public:
    App(tree::Tree tree, agent::AgentHandle agent, ui::Visuals visuals);

    // One frame, in the fixed order of the window. `repaint` wakes the loop
    // when a reply arrives; it is stored in the Agent on the first frame.
    void update(const net::RepaintContext& repaint);

    tree::Tree tree;
    const info_rows::Language* language;
    agent::AgentHandle agent;
    bool show_log = false;

    ui::Visuals visuals;
    ui::PanelSize left_panel{200.0f, 96.0f};
    ui::PanelSize log_panel{0.0f, 0.0f};  // sized from the body line on first show
    // The desktop's file dialogs; tests put an answering fake here.
    std::unique_ptr<ui::FileDialog> file_dialog = std::make_unique<ui::GtkFileDialog>();

private:
    void show_top_panel(float width, float height);
};

// Builds the App once the ImGui context exists: styles, fonts, one Agent and
// the Tree around it, English as the language.
App create_app();

}  // namespace velk::app
