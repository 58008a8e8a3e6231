/*
 * Draws the Host panel in test frames, activates its widgets by computed ImGui ids and checks the
 * nodes and the tree afterwards. frame() draws once, and press() draws the same content while
 * activating one id. A test calls frame() before it presses anything, because the lookup of a
 * table link needs windows that exist only once they have been drawn. Editing is shared between
 * the header and the host's record: drawing opens the record's copy, and poll_panel closes it
 * after a revert.
 */
#include "tree/host/host.h"

#include "info_rows/language.h"
#include "support/gui_harness.h"
#include "tree/tree.h"
#include "ui/scope.h"

#include "tree/tree_test_support.h"

#include <gtest/gtest.h>

#include <memory>

namespace velk::tree::host {
namespace {

using testing::Counting;

// Members are built in this order and destroyed in reverse, so the GUI harness outlives the tree
// and the nodes, and the agent exists before the tree that takes it.
struct HostPanel : ::testing::Test {
    test::GuiHarness gui;
    agent::AgentHandle agent = std::make_shared<agent::Agent>();
    Tree tree{agent};
    std::shared_ptr<Host> host;
    std::shared_ptr<Counting> a, b;

    HostPanel() {
        host = std::make_shared<Host>(header({2, 1, 0, NodeType::Host}, "h"), HostInfo{"db1", 8080, "linux"});
        a = std::make_shared<Counting>(header({3, 2, 3, NodeType::Instance}, "a"));
        b = std::make_shared<Counting>(header({4, 2, 4, NodeType::Instance}, "b"));
        // b goes in before a, against name and oid order. The tests find a link by its node, so
        // the position does not matter.
        host->add_child(b);
        host->add_child(a);
    }
    NodeHeader header(NodeId id, std::string name) {
        return NodeHeader(id, std::move(name), "c", net::make_address("db1", 8080), agent);
    }
    void draw() {
        ImGui::SetNextWindowSize({800, 600});  // room for the whole table
        ui::Window window("##center");
        host->show_side(tree, info_rows::english());
        host->show(tree, info_rows::english());
    }
    void frame() {
        gui.frame([&] { draw(); });
    }
    void press(ImGuiID id) {
        gui.activate(id, [&] { draw(); });
    }
    // The instance table's link of `child`: inside the nested area and the table's scroll window.
    static ImGuiID link_of(const Node& child) {
        ImGuiWindow* area = nullptr;
        // ImGui names a child window parent/child. "##center" has 8 characters, so a last slash at
        // index 8 picks the area directly under it and skips windows nested deeper, such as the
        // table's own scroll window.
        for (ImGuiWindow* w : GImGui->Windows)
            if (const std::string_view name = w->Name;
                name.starts_with("##center/##host_instances_area") && name.rfind('/') == 8)
                area = w;
        EXPECT_NE(area, nullptr);
        if (!area) return 0;
        // Each hash is the seed of the next: area, table name, node pointer, then the int key. The
        // order has to match the id scopes of the drawing code, or the id belongs to no widget.
        const ImGuiID table = ImHashStr("##host_instances", 0, area->ID);
        const void* ptr = &child;
        const int link_key = 0;  // the link label's own key inside the row's scope
        return ImHashData(&link_key, sizeof link_key, ImHashData(&ptr, sizeof(ptr), table));
    }
};

TEST_F(HostPanel, InstanceLinkSelectsAndRefreshesTheInstance) {
    frame();
    press(link_of(*b));
    EXPECT_EQ(tree.current(), b);
    EXPECT_EQ(b->refreshes, 1);
    EXPECT_EQ(a->refreshes, 0);
}

TEST_F(HostPanel, EitherTabRefreshesEveryInstance) {
    frame();
    // ImGui starts the hash afresh at "###", so the id does not depend on the label shown before
    // it.
    press(test::GuiHarness::id_in("##center", {"###host_tab_info"}));
    EXPECT_EQ(host->tab, HostTab::Info);
    EXPECT_EQ(a->refreshes, 1) << "the tab already shown refreshes too";
    EXPECT_EQ(b->refreshes, 1);
    press(test::GuiHarness::id_in("##center", {"###host_tab_space"}));
    EXPECT_EQ(host->tab, HostTab::Space);
    // One refresh from each press makes 2; the plain frame before them added none.
    EXPECT_EQ(a->refreshes, 2);
}

TEST_F(HostPanel, EditRowsWorkOnTheRecordsEditCopyAndARevertDropsIt) {
    frame();
    EXPECT_FALSE(host->info.is_editing()) << "shown, not edited, while the header is not edited";
    host->header_mut().info.start_edit();
    // Starting the header edit does not touch the record by itself. The record's edit copy is
    // opened when the panel is drawn.
    frame();
    ASSERT_TRUE(host->info.is_editing());
    host->info.edit().dns_name = "typed";
    EXPECT_EQ(host->info_json(), R"({"dns_name":"typed","port":8080,"os":"linux"})");

    // The header strip's revert (or refresh) ends the header edit; the next poll drops the typed record.
    host->header_mut().info.revert();
    host->poll_panel();
    EXPECT_FALSE(host->info.is_editing());
    EXPECT_EQ(host->info_json(), R"({"dns_name":"db1","port":8080,"os":"linux"})");
    host->header_mut().info.start_edit();
    frame();
    EXPECT_EQ(host->info.current().dns_name, "db1") << "a new edit starts from the stored record";
}

TEST_F(HostPanel, RenameMovesOnlyItsOwnRegistryEntry) {
    auto other = std::make_shared<Counting>(header({9, 1, 0, NodeType::Host}, "other"));
    (*agent->host_nodes)["db1"] = other;
    host->header_mut().info.stored_mut().custom_info = R"({"dns_name":"db2","port":1,"os":""})";
    host->poll_panel();
    EXPECT_EQ(agent->host_nodes->at("db1").lock(), other) << "another node's entry is left alone";
    EXPECT_FALSE(agent->host_nodes->contains("db2"));
    EXPECT_EQ(*host->addr(), (net::SocketAddress{"db2", 1}));
}

}  // namespace
}  // namespace velk::tree::host
