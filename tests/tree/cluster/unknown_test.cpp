/*
 * Draws an Unknown cluster node in a test window once per language and compares the captured text
 * with one fixed English string.
 */
#include "tree/cluster/unknown.h"

#include "info_rows/language.h"
#include "support/gui_harness.h"
#include "support/text_capture.h"
#include "tree/tree.h"
#include "ui/scope.h"

#include <gtest/gtest.h>
#include <imgui.h>

namespace velk::tree::cluster {
namespace {

// The page of a cluster of unknown kind says so, untranslated, in either language.
TEST(UnknownCluster, PageShowsUnknownClusterInEveryLanguage) {
    test::GuiHarness gui;
    auto agent = std::make_shared<agent::Agent>();
    Tree tree(agent);
    auto node = std::make_shared<Unknown>(
        NodeHeader(NodeId{7, 0, 0, NodeType::Cluster}, "odd", "", net::make_address("", 0), agent));
    for (const info_rows::Language* lang : {&info_rows::english(), &info_rows::russian()}) {
        std::string shown;
        // The text is captured while the window is open but compared after the frame ends, so the
        // string lives outside the lambda and starts empty for each language.
        gui.frame([&] {
            ui::Window window{"T", nullptr, ImGuiWindowFlags_NoSavedSettings};
            shown = test::capture_text([&] { node->show(tree, *lang); });
        });
        EXPECT_EQ(shown, "Unknown Cluster");
    }
}

}  // namespace
}  // namespace velk::tree::cluster
