// The navigator's rows: one collapsible line per node with its label and move
// target, the children loop in the open body, and the selected row's buttons
// with the add-child and delete menus. The rules behind them are in rules.h.
#include "info_rows/language.h"
#include "tree/navigator/row_index.h"
#include "tree/navigator/rules.h"
#include "tree/node.h"
#include "tree/tree.h"
#include "ui/buttons.h"
#include "ui/scope.h"
#include "ui/shown_text.h"
#include "ui/whole_text.h"

#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

namespace velk::tree {

namespace {

using info_rows::Language;

// An id scope seeded with an id we hashed ourselves.
class [[nodiscard]] IdScope {
public:
    explicit IdScope(ImGuiID id) { ImGui::PushOverrideID(id); }
    ~IdScope() { ImGui::PopID(); }
    IdScope(const IdScope&) = delete;
    IdScope& operator=(const IdScope&) = delete;

};

// The open body of a row: indented, and its rows' ids seeded by the row's id.
class [[nodiscard]] BodyScope {
public:
    explicit BodyScope(ImGuiID id) { ImGui::TreePushOverrideID(id); }
    ~BodyScope() { ImGui::TreePop(); }
    BodyScope(const BodyScope&) = delete;
    BodyScope& operator=(const BodyScope&) = delete;
};

// The row's context menu, opened by a secondary click on the label. Only a
// row that has buttons to put in it opens one: any other row would open an
// empty box. EndPopup is needed only while it is open.
class [[nodiscard]] ContextMenu {
public:
    ContextMenu(const char* key, bool offered) {
        if (!offered) return;
        open_ = ImGui::BeginPopupContextItem(key);
    }
    ~ContextMenu() {
        if (open_) ImGui::EndPopup();
    }
    explicit operator bool() const { return open_; }
    ContextMenu(const ContextMenu&) = delete;
    ContextMenu& operator=(const ContextMenu&) = delete;

private:
    bool open_ = false;
};

// The row's id: its key text hashed as plain bytes under the container's id.
// ImGui's string hash restarts at "###", which a node name may hold, so two
// names sharing a "###" tail would otherwise get one id.
ImGuiID row_id_of(const Node& node) {
    const std::string key = navigator::row_key_of(node.id(), node.name());
    return ImHashData(key.data(), key.size(), ImGui::GetCurrentWindow()->IDStack.back());
}

// The row buttons follow each other on one line: the label's line, or the
// first line of the context menu. Nothing stands before the first widget of
// a freshly begun menu, so it starts that line.
void place_in_row() {
    const ImGuiWindow* window = ImGui::GetCurrentWindow();
    if (window->DC.CursorPos.x != window->DC.CursorStartPos.x || window->DC.CursorPos.y != window->DC.CursorStartPos.y)
        ImGui::SameLine();
}

// An icon button that opens its menu. While the menu is open the button's
// window takes no hover, so the click that lands on the button only closes the
// menu: the button toggles it.
void menu_button(const char* glyph, const char* menu_key) {
    if (ImGui::Button(glyph)) ImGui::OpenPopup(menu_key);
    ui::place_popup_at_last_item(menu_key);
}

// ImGui keeps a menu open when a click lands inside it; ours close on any
// click in them, after the entry under the pointer has acted.
void close_on_click() {
    if (ImGui::IsWindowHovered() && ImGui::IsMouseReleased(ImGuiMouseButton_Left)) ImGui::CloseCurrentPopup();
}

// The nodes whose open bodies the row being drawn stands in. A role's
// memberships may lead back to a role above it: such a row is drawn closed,
// or the rows would nest without end.
std::vector<const Node*>& open_path() {
    static std::vector<const Node*> path;
    return path;
}

bool on_open_path(const Node& node) {
    for (const Node* above : open_path())
        if (above == &node) return true;
    return false;
}

class [[nodiscard]] PathScope {
public:
    explicit PathScope(const Node& node) { open_path().push_back(&node); }
    ~PathScope() { open_path().pop_back(); }
    PathScope(const PathScope&) = delete;
    PathScope& operator=(const PathScope&) = delete;
};

// The open bodies drawn so far in this frame that are open only around the
// current node, as the spans of the navigator they cover: a click on a row
// below them makes that row current, and in the next frame they are closed.
// A body ends after the bodies inside it, so a body replaces those it holds.
// Kept in the navigator window's memory, valid for the frame that wrote it.
namespace closing {

ImGuiID key() { return ImHashStr("##bodies_closing_on_click"); }

int count(const ImGuiStorage& storage) {
    return storage.GetInt(key(), -1) == ImGui::GetFrameCount() ? storage.GetInt(key() + 1) : 0;
}

void add(float start, float end) {
    ImGuiStorage* storage = ImGui::GetStateStorage();
    const ImGuiID base = key();
    int n = count(*storage);
    while (n > 0 && storage->GetFloat(base + 2 + 2 * static_cast<ImGuiID>(n - 1)) >= start) --n;
    storage->SetFloat(base + 2 + 2 * static_cast<ImGuiID>(n), start);
    storage->SetFloat(base + 3 + 2 * static_cast<ImGuiID>(n), end - start);
    storage->SetInt(base, ImGui::GetFrameCount());
    storage->SetInt(base + 1, n + 1);
}

float height() {
    const ImGuiStorage* storage = ImGui::GetStateStorage();
    float sum = 0.0f;
    for (int i = 0, n = count(*storage); i < n; ++i) sum += storage->GetFloat(key() + 3 + 2 * static_cast<ImGuiID>(i));
    return sum;
}

}  // namespace closing

struct HeaderOut {
    bool label_clicked = false;
    bool double_clicked = false;
};

void show_row_header(const Node& node, Tree& tree, const NodeWeak& self, bool offers_target, bool is_selected,
                     bool row_open, const NodeId& parent, const Language& lang, HeaderOut& out) {
    if (offers_target && tree.move_source) {
        const NodeRef current = tree.current();
        if (current && navigator::shows_move_target(tree, node, current.get(), offers_target)) {
            if (ImGui::Button(info_rows::icon("right"))) {
                current->request_move(*tree.move_source, node.id());
                navigator::end_move(tree);
            }
            ImGui::SameLine();
        }
    }

    // The label is outside text: the selectable gets a fixed key and the text
    // is drawn over it, never used as an id or a format.
    // Built from the name as far as a line shows it: the label cut there
    // reads as the whole one's, without a copy of a long name every frame.
    const std::string label = node.label_for(ui::shown_line(node.name()));
    const ui::ShownLabel shown(label);
    ImGuiWindow* window = ImGui::GetCurrentWindow();
    const float line_top = window->DC.CursorPos.y;
    const ImVec2 text_pos{window->DC.CursorPos.x, line_top + window->DC.CurrLineTextBaseOffset};
    const ImVec2 text_size(ui::text_width(shown.view()), ImGui::GetTextLineHeight());
    const bool pressed = ImGui::Selectable("##label", is_selected, ImGuiSelectableFlags_AllowDoubleClick, text_size);
    const std::string_view drawn = ui::visible_part(text_pos.x, shown.view());
    window->DrawList->AddText(text_pos, ImGui::GetColorU32(ImGuiCol_Text), drawn.data(), drawn.data() + drawn.size());
    const bool cut = shown.is_cut() || ui::cut_by_clip(text_pos.x, text_size.x);
    ui::whole_text_on_hover(label, cut);
    if (pressed) {
        navigator::end_move(tree);
        if (!is_selected) {
            tree.select_node(self);
            // The bodies above that close with this click would pull the
            // row away from the pointer: the view follows it up.
            if (const float closed = closing::height(); closed > 0.0f)
                ImGui::SetScrollY(std::max(0.0f, window->Scroll.y - closed));
        }
        out.label_clicked = true;
        if (ImGui::IsMouseDoubleClicked(ImGuiMouseButton_Left)) {
            node.header().opened = !row_open;
            out.double_clicked = true;
        }
    }

    if (ContextMenu menu{"##row_menu", is_selected && navigator::has_row_buttons(node.id().ty)})
        node.show_row_buttons(parent, tree, is_selected, lang);
    node.show_row_buttons(parent, tree, is_selected, lang);

    // A cut label also shows whole while the pointer rests on the rest of
    // its line in view: the label's own part in view may be a few points
    // wide, or nothing at all for a row indented past the right edge.
    if (cut && !ImGui::IsAnyItemHovered()) {
        const ImRect& clip = window->ClipRect;
        const ImRect line{clip.Min.x, line_top, clip.Max.x, line_top + ImGui::GetFrameHeight()};
        if (ImGui::ItemAdd(line, 0)) ui::whole_text_on_hover(label, true);
    }
}

void delete_confirm_buttons(const Language& lang, const Node& node, const NodeId& parent) {
    if (ImGui::Button(info_rows::tr_or_missing(lang, "delete"))) node.request_del(parent);
    ImGui::SameLine();
    // "No" only closes the menu, as any click in it does.
    ImGui::Button(info_rows::tr_or_missing(lang, "no"));
}

}  // namespace

RowFlags Node::show_row(const NodeId& parent, Tree& tree, const NodeWeak& self, bool can_target,
                        const info_rows::Language& lang) const {
    bool is_selected = false;
    const bool repeated = on_open_path(*this);
    bool row_open = header_.opened && !repeated;
    {
        const NodeRef current = tree.current();
        is_selected = current && current->id() == header_.node_id;
        if (!row_open && !repeated && current) row_open = contains(current->id());
    }
    const bool offers_target = can_target && !is_selected;

    const float line_height = ImGui::GetFrameHeight();
    // Only above or below the view is a line out of it: a row indented past
    // the right edge still has its line in view, which answers a hover.
    const ImGuiWindow* window = ImGui::GetCurrentWindow();
    const float line_y = window->DC.CursorPos.y;
    if (line_y + line_height <= window->ClipRect.Min.y || line_y >= window->ClipRect.Max.y) {
        // Out of view nothing can be clicked: keep the line's height and the
        // body's id scope, so the rows below keep their place and their ids,
        // and still poll the children of an open row.
        ImGui::Dummy(ImVec2(0.0f, line_height));
        if (row_open) {
            PathScope path{*this};
            BodyScope body{row_id_of(*this)};
            const float start = window->DC.CursorPos.y;
            show_children(tree, offers_target, lang);
            if (!header_.opened) closing::add(start, window->DC.CursorPos.y);
        }
        return 0;
    }

    const ImGuiID row_id = row_id_of(*this);
    // Every line is a frame high, buttons or not, so an unseen line can stand
    // in with a dummy of the same height.
    ImGui::AlignTextToFramePadding();
    // The open state is ours, recomputed every frame; the toolkit's stored flag
    // only tells us whether the expander was clicked.
    ImGui::SetNextItemOpen(row_open, ImGuiCond_Always);
    const bool now_open =
        ImGui::TreeNodeBehavior(row_id,
                                ImGuiTreeNodeFlags_OpenOnArrow | ImGuiTreeNodeFlags_NoTreePushOnOpen |
                                    ImGuiTreeNodeFlags_AllowItemOverlap,
                                "");
    const bool expander_clicked = now_open != row_open;
    ImGui::SameLine(0.0f, 0.0f);

    HeaderOut out;
    {
        IdScope line{row_id};
        show_row_header(*this, tree, self, offers_target, is_selected, row_open, parent, lang, out);
    }

    if (now_open && !repeated) {
        PathScope path{*this};
        BodyScope body{row_id};
        const float start = window->DC.CursorPos.y;
        show_children(tree, offers_target, lang);
        if (row_open && !header_.opened) closing::add(start, window->DC.CursorPos.y);
    }

    if (expander_clicked) {
        header_.opened = !row_open;
        if (row_open) {
            // Closing the row around the current node would hide it: the row
            // itself becomes current instead.
            const NodeRef current = tree.current();
            if (current && contains(current->id())) tree.select_node(self);
        }
    }

    RowFlags flags = 0;
    if ((expander_clicked || out.double_clicked) && !row_open) flags |= kRowExpanded;
    if (out.label_clicked) flags |= kRowClicked;
    return flags;
}

namespace {

// One row of the children loop, drawn or passed as out of view by show_row.
void child_row(const NodeRef& child, const NodeId& parent, Tree& tree, bool can_target,
               const info_rows::Language& lang) {
    const NodeWeak self = child;
    const RowFlags flags = child->show_row(parent, tree, self, can_target, lang);
    // Fixed order: a row opened by a double click has its page data reset
    // before it loads, and a freshly opened row sends before its first poll.
    if (flags & kRowClicked) child->reset_init();
    if (flags & kRowExpanded) child->row_expanded();
    child->poll_tree();
}

// Leaves the cursor where `rows` plain lines would have left it, each a
// frame high and each ended by ImGui's ItemSize, as show_row's dummy for an
// unseen line does.
void skip_lines(std::size_t rows, float line_height) {
    if (rows == 0) return;
    ImGuiWindow* window = ImGui::GetCurrentWindow();
    const float spacing = ImGui::GetStyle().ItemSpacing.y;
    const float before_last = navigator::rows_end_y(window->DC.CursorPos.y, rows - 1, line_height, spacing);
    const float end = navigator::rows_end_y(before_last, 1, line_height, spacing);
    window->DC.CursorPosPrevLine = ImVec2(window->DC.CursorPos.x, before_last);
    window->DC.CursorPos.x = IM_FLOOR(window->Pos.x + window->DC.Indent.x + window->DC.ColumnsOffset.x);
    window->DC.CursorPos.y = end;
    window->DC.CursorMaxPos.x = ImMax(window->DC.CursorMaxPos.x, window->DC.CursorPosPrevLine.x);
    window->DC.CursorMaxPos.y = ImMax(window->DC.CursorMaxPos.y, end - spacing);
    window->DC.PrevLineSize.y = line_height;
    window->DC.CurrLineSize.y = 0.0f;
    window->DC.PrevLineTextBaseOffset = ImMax(window->DC.CurrLineTextBaseOffset, -1.0f);
    window->DC.CurrLineTextBaseOffset = 0.0f;
}

// The first of `count` plain lines from the cursor for which `past` holds
// (`past` turns true once and stays), or `count`.
template <class Past>
std::size_t first_line(std::size_t count, float line_height, Past past) {
    const float y = ImGui::GetCurrentWindow()->DC.CursorPos.y;
    const float spacing = ImGui::GetStyle().ItemSpacing.y;
    std::size_t lo = 0, hi = count;
    while (lo < hi) {
        const std::size_t mid = lo + (hi - lo) / 2;
        if (past(navigator::rows_end_y(y, mid, line_height, spacing)))
            hi = mid;
        else
            lo = mid + 1;
    }
    return lo;
}

}  // namespace

void Node::show_children(Tree& tree, bool can_target, const info_rows::Language& lang) const {
    const NodeId parent = header_.node_id;
    const NodeList& list = children();
    if (list.size() < navigator::kIndexedRows) {
        for (const NodeRef& child : list) child_row(NodeRef(child), parent, tree, can_target, lang);
        return;
    }

    // A long list: the plain lines out of view are passed as one gap each,
    // polling on the way only the rows with a request to take; rows that may
    // be more than a line (open, or around the current node) and the lines
    // in view are drawn as always.
    if (!row_index_) row_index_ = std::make_unique<navigator::RowIndex>();
    const NodeRef current = tree.current();
    row_index_->refresh(list, current.get());
    // Only this loop touches the index, and the open path keeps it from
    // running inside itself.
    const std::vector<std::size_t>& unplain = row_index_->unplain;
    const std::vector<std::size_t>& pollable = row_index_->pollable;
    const NodeList& rows = list;
    const float line_height = ImGui::GetFrameHeight();
    const ImRect clip = ImGui::GetCurrentWindow()->ClipRect;

    auto poll_hidden = [&](std::size_t from, std::size_t to) {
        auto it = std::lower_bound(pollable.begin(), pollable.end(), from);
        for (; it != pollable.end() && *it < to; ++it)
            if (rows[*it]->has_tree_request()) NodeRef(rows[*it])->poll_tree();
    };
    // Plain lines [from, to): the unseen lines above the view, those in it,
    // the unseen lines below.
    auto plain_run = [&](std::size_t from, std::size_t to) {
        const std::size_t count = to - from;
        // ImGui's test for a line in view: its rectangle overlaps the clip rectangle.
        const std::size_t first =
            first_line(count, line_height, [&](float y) { return y + line_height > clip.Min.y; });
        skip_lines(first, line_height);
        poll_hidden(from, from + first);
        const std::size_t after =
            first + first_line(count - first, line_height, [&](float y) { return !(y < clip.Max.y); });
        for (std::size_t i = from + first; i < from + after; ++i) child_row(NodeRef(rows[i]), parent, tree, can_target, lang);
        skip_lines(count - after, line_height);
        poll_hidden(from + after, to);
    };

    std::size_t next = 0;
    for (const std::size_t special : unplain) {
        if (special >= rows.size()) break;
        if (special > next) plain_run(next, special);
        child_row(NodeRef(rows[special]), parent, tree, can_target, lang);
        next = special + 1;
    }
    if (next < rows.size()) plain_run(next, rows.size());
}

void Node::show_row_buttons(const NodeId& parent, Tree& tree, bool is_selected,
                            const info_rows::Language& lang) const {
    if (!is_selected) return;
    switch (header_.node_id.ty) {
        case NodeType::Group:
        case NodeType::Host:
        case NodeType::Cluster:
            show_add_dialog(tree, lang);
            if (navigator::offers_delete(*this)) show_delete_dialog(parent, lang);
            place_in_row();
            if (ui::toggle_button(info_rows::icon("right"), tree.move_source.has_value()))
                navigator::toggle_move(tree, parent, header_.node_id);
            return;
        case NodeType::Instance: show_delete_dialog(parent, lang); return;
        default: return;
    }
}

void Node::show_add_dialog(Tree&, const info_rows::Language& lang) const {
    const auto kinds = navigator::child_kinds(header_.node_id.ty);
    if (kinds.empty()) return;
    place_in_row();
    menu_button(info_rows::icon("plus"), "##add_menu");
    if (ui::Popup menu{"##add_menu"}) {
        ImGui::TextUnformatted(info_rows::tr_or_missing(lang, "add"));
        for (const NodeType kind : kinds) {
            std::string entry(node_type_glyph(kind));
            entry += ' ';
            entry += info_rows::tr_or_missing(lang, navigator::kind_text_key(kind));
            if (ImGui::Button(entry.c_str())) request_new(kind);
        }
        close_on_click();
    }
}

void Node::show_delete_dialog(const NodeId& parent, const info_rows::Language& lang) const {
    place_in_row();
    menu_button(info_rows::icon("delete"), "##delete_menu");
    if (ui::Popup menu{"##delete_menu"}) {
        ImGui::TextUnformatted(info_rows::tr_or_missing(lang, "sure?"));
        delete_confirm_buttons(lang, *this, parent);
        close_on_click();
    }
}

}  // namespace velk::tree
