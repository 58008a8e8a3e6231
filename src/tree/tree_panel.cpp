#include "tree/tree_panel.h"

#include "tree/navigator/rules.h"

#include "tree/parse/get_tree.h"
#include "ui/flow_row.h"
#include "ui/frame_request.h"
#include "ui/scope.h"
#include "ui/shown_text.h"
#include "ui/whole_text.h"

#include <fmt/format.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cmath>
#include <string>

namespace velk::tree {

namespace {

using info_rows::tr_or_missing;

void tooltip_on_hover(const char* text) {
    if (!ImGui::IsItemHovered()) return;
    ui::Tooltip tip;
    ImGui::TextUnformatted(text);
}

// A view label as wide as its text; where even a line of its own is
// narrower (a long translation in the narrowest panel), it shrinks to the
// line with an ellipsis and shows its whole text on hover.
bool view_label(const char* text, const char* id_key, bool selected) {
    const ImVec2 full = ImGui::CalcTextSize(text);
    const ImVec2 at = ImGui::GetCursorScreenPos();
    const float room = std::max(1.0f, ImGui::GetContentRegionMaxAbs().x - at.x);
    const bool clicked = ImGui::Selectable(id_key, selected, 0, ImVec2(std::min(full.x, room), full.y));
    const ImVec2 end = ImGui::GetItemRectMax();
    ImGui::RenderTextEllipsis(ImGui::GetWindowDrawList(), at, end, end.x, end.x, text, nullptr, &full);
    ui::whole_text_on_hover(text, full.x > room);
    return clicked;
}

void tree_switch(Tree& tree, const info_rows::Language& lang) {
    const NodeRef selected = tree.current();
    const NodeType selected_kind = selected ? selected->id().ty : NodeType::Unknown;
    const bool host_selected = selected_kind == NodeType::Host;
    const bool cluster_selected = selected_kind == NodeType::Cluster;

    NodeType& view = *tree.view_kind;
    // The panel may be as narrow as its minimum: the row wraps rather than
    // cut off the buttons at its end.
    ui::FlowRow row;
    bool hosts_clicked = false, clusters_clicked = false;
    row.item("view_hosts", [&] {
        hosts_clicked = view_label(tr_or_missing(lang, "hosts"), "###view_hosts", view == NodeType::Host);
    });
    row.item("view_clusters", [&] {
        clusters_clicked = view_label(tr_or_missing(lang, "clusters"), "###view_clusters", view == NodeType::Cluster);
    });

    if (hosts_clicked) {
        view = NodeType::Host;
        if (cluster_selected) tree.select_node(tree.root);
    } else if (clusters_clicked) {
        view = NodeType::Cluster;
        if (host_selected) tree.select_node(tree.root);
    } else if (host_selected) {
        view = NodeType::Host;
    } else if (cluster_selected) {
        view = NodeType::Cluster;
    }

    const NodeRef current = tree.current();  // the switch may have selected the root
    if (!current) {
        ImGui::SameLine();
        ImGui::SeparatorEx(ImGuiSeparatorFlags_Vertical);
        return;
    }
    row.item(
        "tree_buttons",
        [&] {
            const std::string expand = fmt::format("{}###expand_all", info_rows::icon("expand"));
            if (ImGui::SmallButton(expand.c_str())) current->expand_all();
            tooltip_on_hover(tr_or_missing(lang, "expand"));
            ImGui::SameLine();
            const std::string collapse = fmt::format("{}###collapse_all", info_rows::icon("collapse"));
            if (ImGui::SmallButton(collapse.c_str())) {
                const NodeId keep = current->id();
                const GroupRef root = tree.root;  // holds the list while the walk runs
                for (const NodeRef& child : root->children()) child->collapse_except(keep);
            }
            tooltip_on_hover(tr_or_missing(lang, "collapse"));
        },
        true);
}

void root_row(Tree& tree, const info_rows::Language& lang) {
    const GroupRef root = tree.root;
    // The toolkit's remembered state is keyed by the root's oid, name and
    // glyph; the text only goes through the hash, never through a format.
    const std::string key = fmt::format("{}{}{}", root->oid(), root->name(), node_type_glyph(root->id().ty));
    const ImGuiID row_id = ImGui::GetID(key.c_str(), key.c_str() + key.size());
    const bool was_opened = root->header().opened;

    bool arrow_clicked = false;
    {
        ui::Id id{static_cast<int>(row_id)};
        ImGui::SetNextItemOpen(was_opened, ImGuiCond_Always);
        const ImGuiTreeNodeFlags flags = ImGuiTreeNodeFlags_CollapsingHeader | ImGuiTreeNodeFlags_AllowItemOverlap |
                                         ImGuiTreeNodeFlags_OpenOnArrow | ImGuiTreeNodeFlags_SpanAvailWidth;
        (void)ImGui::TreeNodeEx("##root_row", flags);
        arrow_clicked = ImGui::IsItemToggledOpen();

        const NodeRef selected = tree.current();
        const bool root_selected = selected && selected->id() == root->id();
        // The navigator's rule: no target once the history has moved away
        // from the node that was picked, so a move never carries a wrong parent.
        const std::optional<NodeId> old_parent = navigator::move_parent_for(tree, selected.get());
        if (old_parent && !root_selected && navigator::shows_move_target(tree, *root, selected.get(), true)) {
            ImGui::SameLine();
            const std::string target = fmt::format("{}###root_move_target", info_rows::icon("right"));
            if (ImGui::SmallButton(target.c_str())) {
                selected->request_move(*old_parent, kRootId);
                navigator::end_move(tree);
            }
        }
        ImGui::SameLine();
        // The name is the agent's text: the selectable gets a fixed key and no
        // caption, and the label is drawn over it as it is ("##" included).
        const std::string label = root->label_for(ui::shown_line(root->name()));
        const ui::ShownLabel shown(label);
        const std::string_view face = shown.view();
        const ImVec2 size = ImGui::CalcTextSize(face.data(), face.data() + face.size());
        const bool clicked =
            ImGui::Selectable("###root_label", root_selected, ImGuiSelectableFlags_AllowDoubleClick, size);
        ImGui::GetWindowDrawList()->AddText(ImGui::GetItemRectMin(), ImGui::GetColorU32(ImGuiCol_Text), face.data(),
                                            face.data() + face.size());
        ui::whole_text_on_hover(label, shown.is_cut());
        if (clicked) {
            if (!root_selected) tree.select_node(root);
            if (ImGui::IsMouseDoubleClicked(ImGuiMouseButton_Left)) root->header().opened = !was_opened;
        }
        if (root_selected) {
            ImGui::SameLine();
            root->show_add_dialog(tree, lang);
        }
    }

    if (was_opened) {
        ImGui::Indent();
        // May replace the whole tree state: nothing of the old one is used after it.
        if (parse::get_tree(tree)) {
            const GroupRef shown = tree.root;
            const NodeId parent = shown->id();
            const NodeRef selected = tree.current();
            const std::optional<NodeId> selected_id = selected ? std::optional(selected->id()) : std::nullopt;
            const NodeList& children = shown->children();
            for (std::size_t i = 0; i < children.size(); ++i) {
                const NodeRef child = children[i];
                const bool not_current = selected_id && *selected_id != child->id();
                ui::Id id{child.get()};
                (void)child->show_row(parent, tree, child, not_current, lang);
            }
        }
        ImGui::Unindent();
    }

    if (arrow_clicked && !was_opened) tree.request_tree();
}

}  // namespace

void show_tree_panel(Tree& tree, const info_rows::Language& lang) {
    tree_switch(tree, lang);
    ui::Child scroll("##tree_scroll", {0, 0}, false, ImGuiWindowFlags_HorizontalScrollbar);
    root_row(tree, lang);
    // Rows that open or close change what the scroll bars span, and the
    // toolkit takes that in the next frame, which the loop would not draw
    // before the next event: the bars and a hover would stay as they were.
    const ImGuiWindow* window = ImGui::GetCurrentWindow();
    const ImVec2 extent(window->DC.CursorMaxPos.x - window->DC.CursorStartPos.x,
                        window->DC.CursorMaxPos.y - window->DC.CursorStartPos.y);
    ImGuiStorage* storage = ImGui::GetStateStorage();
    const ImGuiID key = ImGui::GetID("##rows_extent");
    if (std::abs(storage->GetFloat(key) - extent.x) > 0.5f || std::abs(storage->GetFloat(key + 1) - extent.y) > 0.5f) {
        ui::request_frame();
        storage->SetFloat(key, extent.x);
        storage->SetFloat(key + 1, extent.y);
    }
}

void show_central_panel(Tree& tree, const info_rows::Language& lang) {
    // Held for the call: the node's page may select another node.
    if (const NodeRef node = tree.current()) node->show_panel(tree, lang);
}

}  // namespace velk::tree
