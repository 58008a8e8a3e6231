// The page frame of every node: three scroll areas, the header strip and its
// rows, the summary headers and the child table.
#include "tree/node_panel/panel.h"

#include "agent/status_view.h"
#include "tree/node_panel/child_table.h"
#include "tree/node_panel/header_actions.h"
#include "tree/node_panel/scroll_area.h"
#include "tree/node_panel/update_reply.h"
#include "tree/tree.h"
#include "ui/fit_table.h"
#include "ui/fonts.h"
#include "ui/frame_request.h"
#include "ui/labels.h"
#include "ui/request_mark.h"
#include "ui/scope.h"
#include "ui/shown_text.h"
#include "ui/text_input.h"
#include "ui/whole_text.h"

#include <fmt/format.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cmath>
#include <string_view>

namespace velk::tree {

namespace node_panel {

namespace {

constexpr float kMinScrolled = 64.0f;

// The fixed salts of the page's areas: the same for every node, so each
// area keeps its scroll position across nodes.
constexpr const char* kHeaderArea = "##node_header_area";
constexpr const char* kSideArea = "##node_side_area";
constexpr const char* kMainArea = "##node_main_area";

void draw_update(const UpdateIndicator& update) {
    using State = UpdateIndicator::State;
    if (update.state == State::None) return;
    const ui::RequestMark mark = update.state == State::Pending  ? ui::RequestMark::Pending
                                 : update.state == State::Failed ? ui::RequestMark::Failed
                                                                 : ui::RequestMark::HttpFailed;
    ImGui::SameLine();
    const std::optional<std::string_view> body = update.body ? std::optional<std::string_view>(*update.body) : std::nullopt;
    ui::request_mark(mark, update.name, update.detail, body);
}

// Kind glyph and name as two heading labels. When `wraps`, a name that
// does not fit beside the glyph goes onto the next line instead of being
// cut at the panel's edge.
void heading_labels(const Node& node, bool wraps = false) {
    ui::Font heading{ui::font(ui::TextStyle::Heading)};
    const std::string_view glyph = node_type_glyph(node.id().ty);
    ui::text(glyph);
    const std::string& name = node.name();
    const float right = ImGui::GetItemRectMax().x + ImGui::GetStyle().ItemSpacing.x +
                        ui::shown_line_width(name);
    const float edge = ImGui::GetWindowPos().x + ImGui::GetWindowContentRegionMax().x;
    if (!wraps || right <= edge) ImGui::SameLine();
    ui::text(name);
}

// A link in the toolkit's nearest form: coloured text, underlined with a
// pointing hand while hovered. True when clicked. One line high, as a
// navigator row: a name with a line break shows its first line and the cut
// mark, so its row keeps the height the list is clipped with, and reads
// whole on hover.
struct LinkLine {
    std::string_view line;
    bool cut = false;  // a line break or the bound ended it
};

LinkLine link_line(std::string_view label) {
    const std::string_view line = ui::first_shown_line(label);
    return {line, line.size() < label.size()};
}

bool link(std::string_view label, int index) {
    ui::Id id{index};
    ImGuiWindow* window = ImGui::GetCurrentWindow();
    if (window->SkipItems) return false;
    const auto [line, cut] = link_line(label);
    const float full = ui::shown_line_width(line, cut);
    // A long label asks its column only for the fit's share and is cut at
    // the column's edge with the mark, as a cell's text is.
    const ui::CellRoom room = ui::cell_room(line, full);
    const bool cut_by_column = room.drawn < full;
    const ImVec2 size(std::max(room.drawn, 1.0f), ImGui::GetTextLineHeight());
    const ImVec2 pos = window->DC.CursorPos;
    const ImRect bb(pos, ImVec2(pos.x + size.x, pos.y + size.y));
    const ImGuiID link_id = window->GetID("##link");
    ImGui::ItemSize(ImVec2(std::max(room.asked, 1.0f), size.y), 0.0f);
    if (!ImGui::ItemAdd(bb, link_id)) return false;
    bool hovered = false, held = false;
    const bool clicked = ImGui::ButtonBehavior(bb, link_id, &hovered, &held);
    ImGui::RenderNavHighlight(bb, link_id);  // where the keyboard focus is
    const ImU32 colour = ImGui::GetColorU32(ImGuiCol_CheckMark);
    if (cut_by_column) {
        ui::draw_cut_line(pos, colour, line, room.drawn);
    } else {
        ui::StyleColor link_colour{ImGuiCol_Text, colour};
        ui::draw_shown_line(pos, line, cut);
    }
    ui::whole_text_on_hover(label, cut || cut_by_column || ui::cut_by_clip(pos.x, size.x));
    if (hovered) {
        ImGui::GetWindowDrawList()->AddLine({pos.x, pos.y + size.y - 1.0f}, {pos.x + size.x, pos.y + size.y - 1.0f}, colour);
        ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
    }
    return clicked;
}

void header_cells(const info_rows::Language& lang, std::string_view third) {
    for (const std::string_view key : {std::string_view("name"), std::string_view("oid"), third}) {
        ImGui::TableNextColumn();
        // Counted for the column's width, which a header row's plain label
        // is not: the table's fitted width then keeps every caption whole,
        // and one that the view's edge cuts reads whole on hover.
        ui::cell_text(info_rows::tr_or_missing(lang, key));
    }
}

enum class Fit : std::uint8_t { Content, Remaining };

// One scroll area of the page. The toolkit's child windows cannot shrink to
// their content by themselves: an area that fits its content takes the
// height measured on the previous frame.
template <class Draw>
void area(const char* salt, Fit fit, Draw&& draw) {
    ImGuiStorage* storage = ImGui::GetStateStorage();
    const ImGuiID id = ImGui::GetID(salt);
    const ImVec2 avail = ImGui::GetContentRegionAvail();
    const float claim = std::max(avail.y, kMinScrolled);
    float height = claim;
    if (fit == Fit::Content) height = std::clamp(storage->GetFloat(id, 1.0f), 1.0f, claim);
    float measured = -1.0f;
    {
        ScrollArea child{id, {std::max(avail.x, kMinScrolled), height}};
        draw();
        if (child && fit == Fit::Content) {
            const ImGuiWindow* window = ImGui::GetCurrentWindow();
            measured = window->DC.CursorMaxPos.y - window->DC.CursorStartPos.y;
            if (window->ScrollbarX) measured += window->ScrollbarSizes.y;
        }
    }
    if (measured >= 0.0f) {
        // The height is taken in the next frame, which the loop would not
        // draw before the next event.
        if (std::abs(measured - storage->GetFloat(id, 1.0f)) > 0.5f) ui::request_frame();
        ImGui::GetStateStorage()->SetFloat(id, measured);
    }
}

}  // namespace

void show_header_info(Node& node, const info_rows::Language& lang) {
    ImGui::AlignTextToFramePadding();
    {
        ui::Font heading{ui::font(ui::TextStyle::Heading)};
        ui::text(node_type_glyph(node.id().ty));
        ImGui::SameLine();
        EditCopy<HeaderInfo>& info = node.header_mut().info;
        if (info.is_editing())
            ui::input_text("##name", info.edit().name);
        else
            ui::text(info.stored().name);
    }
    draw_update(poll_update_reply(node));
    // A failed update keeps the rest of the row going: the node's own replies
    // and a host's agent status are taken whatever became of the update.
    node.poll_panel();
    if (node.id().ty == NodeType::Host) {
        const agent::AgentHandle agent = node.agent();
        const net::AddressCell addr = node.addr();
        if (agent && addr) {
            ImGui::SameLine();
            agent::show_agent_status(*agent, addr->host, lang);
        }
    }
}

void show_header_buttons(Node& node, const info_rows::Language& lang) {
    ImGui::AlignTextToFramePadding();
    if (ImGui::Button(info_rows::icon("refresh"))) refresh_and_revert(node);
    const bool editing = node.header().info.is_editing();
    ImGui::SameLine();
    const char* edit = info_rows::icon("edit");
    if (ImGui::Selectable(edit, editing, 0, ImGui::CalcTextSize(edit))) edit_or_apply(node);
    ImGui::SameLine();
    ImGui::TextUnformatted(info_rows::tr_or_missing(lang, "comment"));
    ImGui::SameLine();
    EditCopy<HeaderInfo>& info = node.header_mut().info;
    if (info.is_editing()) {
        ImGui::SetNextItemWidth(ImGui::GetContentRegionAvail().x);
        ui::input_text("##comment", info.edit().comment);
    } else {
        // A long comment is cut at the page's edge, not scrolled past it, and reads whole on hover.
        ui::truncated_label(info.stored().comment);
    }
}

void show_total_header(Node& node, const info_rows::Language&, bool wraps) {
    ImGui::AlignTextToFramePadding();
    heading_labels(node, wraps);
}

void show_schemas_header(Node& node, const info_rows::Language&) {
    ImGui::AlignTextToFramePadding();
    heading_labels(node);
    node.poll_panel();
}

void child_table_header(const info_rows::Language& lang) { header_cells(lang, "description"); }

void child_table_header_with_comment(const info_rows::Language& lang) { header_cells(lang, "comment"); }

float list_table_inner_width(const char* str_id) {
    const ImGuiTable* last = ImGui::TableFindByID(ImGui::GetID(str_id));
    if (last == nullptr || last->InnerWindow == nullptr || last->InnerWindow == last->OuterWindow) return 0.0f;
    const ImGuiWindow& inner = *last->InnerWindow;
    // The fitted width counts the vertical bar, which lies beside the
    // scrolled width, not inside it.
    const float needed =
        ui::fitted_table_width(str_id) - (inner.ScrollbarY ? ImGui::GetStyle().ScrollbarSize : 0.0f);
    return needed > inner.InnerRect.GetWidth() + 0.5f ? needed : 0.0f;
}

}  // namespace node_panel

void NodeView::show(Tree& tree, const info_rows::Language& lang) {
    // The container kinds' central panel is their child table.
    auto* node = dynamic_cast<Node*>(this);
    if (!node) return;
    switch (node->id().ty) {
        case NodeType::Root:
        case NodeType::Group:
        case NodeType::Folder: node->show_table(tree, lang); return;
        default: return;
    }
}

void NodeView::show_side(Tree&, const info_rows::Language&) {}

void Node::show_panel(Tree& tree, const info_rows::Language& lang) {
    using node_panel::Fit;
    ui::Group page;
    node_panel::area(node_panel::kHeaderArea, Fit::Content, [&] { show_header(tree, lang); });
    ImGui::Separator();
    node_panel::area(node_panel::kSideArea, Fit::Content, [&] { show_side(tree, lang); });
    ImGui::Separator();
    node_panel::area(node_panel::kMainArea, Fit::Remaining, [&] { show(tree, lang); });
}

void Node::show_header(Tree&, const info_rows::Language& lang) {
    node_panel::run_first_show(*this);
    ui::Group strip;
    node_panel::show_header_info(*this, lang);
    node_panel::show_header_buttons(*this, lang);
}

void Node::show_table(Tree& tree, const info_rows::Language& lang) {
    const std::string salt = node_panel::node_id_debug_text(id());
    const NodeList& list = children();
    const float row_height = ImGui::GetTextLineHeight();
    // Never narrower than its columns: in a narrow panel the page scrolls
    // sideways instead of squeezing the description to a few letters.
    ui::Table table{salt.c_str(), 3, ImGuiTableFlags_RowBg | ImGuiTableFlags_Resizable,
                    ImVec2(ui::full_or_fitted_width(salt.c_str()), 0.0f)};
    if (!table) return;
    ImGui::TableSetupColumn("##name", ImGuiTableColumnFlags_WidthFixed, 100.0f);
    ImGui::TableSetupColumn("##oid", ImGuiTableColumnFlags_WidthFixed, 100.0f);
    ImGui::TableSetupColumn("##description", ImGuiTableColumnFlags_WidthStretch);
    // Children usually arrive after the table's first frame: the fit widens
    // the columns for each new list, to its widest row even out of view.
    const auto every_row = [&](ui::RowCells& cells) {
        for (const NodeRef& child : list) {
            cells.first_line(0, child->label_for(ui::shown_line(child->name())));
            const fmt::format_int oid(child->oid());
            cells.text(1, {oid.data(), oid.size()});
        }
    };
    const ui::FitColumns fit{ui::rows_key(list.data(), list.size()), every_row};
    ImGui::TableNextRow(ImGuiTableRowFlags_Headers, row_height);
    node_panel::child_table_header(lang);

    NodeWeak clicked;
    ImGuiListClipper clipper;
    const float pitch = ui::text_row_pitch();
    clipper.Begin(static_cast<int>(list.size()), pitch);
    while (clipper.Step()) {
        for (int row = clipper.DisplayStart; row < clipper.DisplayEnd; ++row) {
            const Node& child = *list[static_cast<std::size_t>(row)];
            ImGui::TableNextRow(0, pitch);
            ImGui::TableNextColumn();
            if (node_panel::link(child.label_for(ui::shown_line(child.name())), row))
                clicked = list[static_cast<std::size_t>(row)];
            ImGui::TableNextColumn();
            const fmt::format_int oid(child.oid());
            ui::cell_text({oid.data(), oid.size()});
            ImGui::TableNextColumn();
            ui::cell_text(child.comment());
        }
    }
    if (!clicked.expired()) tree.select_node(clicked);
}

}  // namespace velk::tree
