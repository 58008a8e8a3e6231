/*
 * Draws the two halves of a role's privileges page: the side with the database list and the
 * membership tree, and the table of privileges. Both work on one RolePrivileges: a click on the
 * side sets the database, the role or the recursive flag and then sends the request, while the
 * table polls the reply, applies the column filters and draws the rows that are kept. Clicks in
 * the list and in the tree are collected while drawing and acted on afterwards, so at most one
 * request per frame comes from each.
 */
#include "tree/instance/role/privileges/panel.h"

#include "info_rows/info_rows.h"
#include "tree/instance/database/database.h"
#include "tree/instance/role/role_oid.h"
#include "tree/node_panel/scroll_area.h"
#include "tree/tree.h"
#include "ui/fit_table.h"
#include "ui/flow_row.h"
#include "ui/labels.h"
#include "ui/panels.h"
#include "ui/request_mark.h"
#include "ui/scope.h"
#include "ui/whole_text.h"

#include <imgui.h>

#include <algorithm>
#include <string>
#include <unordered_set>
#include <vector>

namespace velk::tree::instance::role::privileges {

namespace {

// Height of the database list until one is stored, and the limit passed with it to the split.
constexpr float kTopHeight = 150.0f;
constexpr float kTopMin = 20.0f;

// An empty-labelled selectable with the text drawn beside it: names come
// from the server and never reach an ID.
bool text_selectable(std::string_view text, bool selected, std::optional<ImU32> colour = std::nullopt) {
    // The label is the same for every entry, so the caller has to push an ID of its own first;
    // both callers push the OID.
    const bool clicked = ImGui::Selectable("##name", selected);
    // An empty label takes no width in the layout although the highlight spans the row, so with
    // zero spacing the text lands on top of the selectable.
    ImGui::SameLine(0.0f, 0.0f);
    if (colour) {
        ui::coloured_label(text, *colour);
        // Reads the rectangle of the label just drawn; no other item may come between the two
        // calls.
        ui::whole_text_on_hover(text, ui::cut_by_clip(ImGui::GetItemRectMin().x, ImGui::GetItemRectSize().x));
    } else {
        ui::text_whole_on_hover(text);
    }
    return clicked;
}

// Users are searched before the other roles. The result is null when neither map has the OID, and
// the tree then leaves that membership out.
RoleRef find_role(const RoleMaps& maps, std::uint64_t oid) {
    if (auto u = maps.users.find(oid); u != maps.users.end()) return u->second;
    if (auto r = maps.roles.find(oid); r != maps.roles.end()) return r->second;
    return nullptr;
}

// What a click in the tree chose, acted on after the tree is drawn.
struct TreeChoice {
    std::uint64_t oid = 0;
    std::string name;
    // Tells a click from no click; the OID is not tested for that.
    bool made = false;
};

// The children of an open entry sit indented under the entry's key.
class Indented {
public:
    Indented() {
        ImGui::Indent();
        ImGui::PushID("priv_tree");
    }
    ~Indented() {
        ImGui::PopID();
        ImGui::Unindent();
    }
    // A copy would pop the ID and unindent a second time.
    Indented(const Indented&) = delete;
    Indented& operator=(const Indented&) = delete;
};

// One entry under a key of the role's OID: a collapsing entry (open at
// first) whose header holds the toggle and the name, or a leaf with the
// name alone: a role without memberships, or one that already stands on
// the path above it, so membership cycles end.
template <class Body>
void entry(std::uint64_t oid, std::string_view name, bool branch, const RolePrivileges& p, TreeChoice& choice,
           Body&& body) {
    ui::Id id{oid};
    bool open = false;
    if (branch) {
        // The name is drawn by text_selectable, so the node gets an empty text and serves as the
        // arrow alone. With NoTreePushOnOpen there is no TreePop to call; Indented does the
        // indenting and the ID push instead.
        open = ImGui::TreeNodeEx("priv_tree", ImGuiTreeNodeFlags_DefaultOpen | ImGuiTreeNodeFlags_NoTreePushOnOpen,
                                 "%s", "");
        ImGui::SameLine();
    }
    // Ahead of the test for open, so a collapsed entry still shows its name and can be chosen. The
    // highlight goes by OID, so a role that stands in several places is marked in each.
    if (text_selectable(name, p.selected_oid == oid)) choice = {oid, std::string(name), true};
    if (!open) return;
    Indented children;
    body();
}

// `path` holds the OIDs from the root down to the parent. If A is a member of B and B of A, the
// walk from A starts with [A]; B is not on it and opens with [A, B], and the A beneath B is found
// on the path and becomes a leaf, which ends the recursion.
void show_privilege_tree(const RolePrivileges& p, std::uint64_t oid, const RoleMaps& maps,
                         std::vector<std::uint64_t>& path, TreeChoice& choice) {
    const RoleRef role = find_role(maps, oid);
    if (!role) return;
    const bool on_path = std::ranges::find(path, oid) != path.end();
    const bool branch = !on_path && !role->member_of.empty();
    entry(oid, role->name(), branch, p, choice, [&] {
        // Popped again after the children, so only ancestors count: a role shared by two siblings
        // can be opened under both.
        path.push_back(oid);
        for (const std::uint64_t member : role->member_of) show_privilege_tree(p, member, maps, path, choice);
        path.pop_back();
    });
}

}  // namespace

void privileges_database_list(std::span<const OidField> db_list, const DatabaseMapLink& all_dbs, RolePrivileges& p,
                              const info_rows::Language& lang) {
    ImGui::TextUnformatted(info_rows::tr_or_missing(lang, "db_list"));
    ui::Child area{"##privileges_databases", {0, 0}, false, ImGuiWindowFlags_HorizontalScrollbar};
    const DatabaseMapCell dbs = all_dbs.lock();
    if (!dbs) return;
    std::unordered_set<std::uint64_t> own;
    for (const OidField& db : db_list) own.insert(db.oid);
    const ImU32 strong = ui::strong_text_colour();
    bool send = false;
    for (const auto& [oid, db] : *dbs) {
        if (!db) continue;
        ui::Id id{static_cast<std::uint64_t>(oid)};
        const std::string& name = db->name();
        // Compared by name, since the choice is kept in dbname as a name.
        const bool chosen = name == p.dbname;
        if (text_selectable(name, chosen, own.contains(oid) ? std::optional<ImU32>(strong) : std::nullopt)) {
            if (!chosen) p.dbname = name;
            // Set for the chosen database as well, so clicking it again repeats the request.
            send = true;
        }
    }
    if (send) request_role_privs(p);
}

void privilege_tree_view(Role& role, const info_rows::Language& lang) {
    RolePrivileges& p = role.role_privileges;
    ImGui::TextUnformatted(info_rows::tr_or_missing(lang, "roles"));
    {
        // The side panel is narrow: a caption that does not fit beside the
        // other goes below it instead of being cut.
        ui::FlowRow row;
        row.item("##recursive_unit", [&] {
            const std::string recursive = std::string(info_rows::tr_or_missing(lang, "recursive")) + "###recursive";
            // Checkbox returns true only in the frame of the change, so one toggle sends one
            // request. The box for public below sends none.
            if (ImGui::Checkbox(recursive.c_str(), &p.recursive)) request_role_privs(p);
        });
        row.item("##public_unit", [&] {
            const std::string show_public = std::string(info_rows::tr_or_missing(lang, "public")) + "###public";
            ImGui::Checkbox(show_public.c_str(), &p.show_public);
        });
    }
    // Role names longer than the panel is wide scroll into view.
    ui::Child area{"##privileges_tree", {0, 0}, false, ImGuiWindowFlags_HorizontalScrollbar};
    const RoleMapsCell maps = role.all_users_and_roles.lock();
    if (!maps) return;
    TreeChoice choice;
    {
        // The root is on the path from the start, so a cycle back to it ends there. It is drawn
        // through entry directly and always as a branch, and so appears even when the maps lack it
        // or it has no memberships.
        std::vector<std::uint64_t> path{role.oid()};
        entry(role.oid(), role.name(), true, p, choice, [&] {
            for (const std::uint64_t member : role.member_of) show_privilege_tree(p, member, *maps, path, choice);
        });
    }
    if (choice.made) {
        // The OID and the name are set together before the request goes out, so the highlighted
        // entry and rolename belong to the same role.
        p.selected_oid = choice.oid;
        p.rolename = std::move(choice.name);
        request_role_privs(p);
    }
}

void privileges_side_panel(Role& role, const info_rows::Language& lang) {
    const ImGuiID key = ImGui::GetID("##privileges_top_height");
    ui::PanelSize top{ImGui::GetStateStorage()->GetFloat(key, kTopHeight), kTopMin};
    ui::split_panel(
        "privileges_side", ui::Edge::Top, top,
        [&] { privileges_database_list(role.db_list, role.all_dbs, role.role_privileges, lang); },
        [&] { privilege_tree_view(role, lang); });
    // ImGui keeps this storage per window, so the read and the write both stand outside the
    // callbacks, in the window of the side panel itself.
    ImGui::GetStateStorage()->SetFloat(key, top.size);
}

void privileges_central_panel(Role& role, Tree& tree, const info_rows::Language& lang) {
    node_panel::ScrollArea area{"##privileges_central"};
    const std::string own_name = role.name();
    show_privileges(role.role_privileges, OwnRole{own_name, role.oid()}, tree, role.all_users_and_roles, lang);
}

void show_privileges(RolePrivileges& p, OwnRole own, Tree& tree, const RoleMapsLink& maps,
                     const info_rows::Language& lang) {
    using State = agent::ViewReply::State;
    const agent::ViewReply reply = poll_privileges(p);
    switch (reply.state) {
        // The only state that ends the drawing here. The others go on to the table with whatever
        // p.list holds, so a pending or badly answered request does not take the filters off the
        // page.
        case State::Failed: ui::request_mark(ui::RequestMark::Failed, reply.name, reply.detail); return;
        case State::Pending: ui::request_mark(ui::RequestMark::Pending, reply.name, {}); break;
        case State::DecodeFailed: ui::request_mark(ui::RequestMark::Failed, reply.name, reply.detail); break;
        case State::HttpFailed:
            ui::request_mark(ui::RequestMark::HttpFailed, reply.name, reply.detail, reply.body);
            break;
        case State::None:
        case State::Decoded: break;
    }

    // Filters have the type of a row, so a fresh Privilege replaces them all at once. This happens
    // before the header is drawn, so its boxes are already empty in this frame.
    if (info_rows::clear_filters_button(lang, !filters_empty(p.filters))) p.filters = Privilege{};

    const float line = ImGui::GetTextLineHeight();
    // Sideways scrolling keeps the seven fitted columns whole beside the
    // side panel instead of cutting the last ones at the edge.
    constexpr ImGuiTableFlags kFlags = ImGuiTableFlags_RowBg | ImGuiTableFlags_Resizable | ImGuiTableFlags_ScrollY |
                                       ImGuiTableFlags_ScrollX | ImGuiTableFlags_SizingFixedFit;
    ui::Table table{"##privileges", static_cast<int>(kColumns), kFlags};
    if (!table) return;
    for (std::size_t c = 0; c < kColumns; ++c) {
        ui::Id id{static_cast<int>(c)};
        ImGui::TableSetupColumn("##column", ImGuiTableColumnFlags_WidthFixed, 100.0f);
    }
    ImGui::TableSetupScrollFreeze(0, 1);
    // Every privilege, not only those the filter keeps.
    const auto every_row = [&](ui::RowCells& cells) {
        for (const Privilege& row : p.list) {
            cells.first_line(0, role_oid_shown(row.grantee, own, maps).text);
            cells.text(1, row.schema);
            cells.text(2, row.obj_type);
            cells.text(3, row.obj_name);
            cells.first_line(4, role_oid_shown(row.owner, own, maps).text);
            cells.text(5, row.privs);
            cells.first_line(6, role_oid_shown(row.grantor, own, maps).text);
        }
    };
    const ui::FitColumns fit{ui::rows_key(p.list.data(), p.list.size()), every_row};
    ImGui::TableNextRow(ImGuiTableRowFlags_Headers, 2.0f * line);
    {
        // An empty row will do, as only the column keys are read from it. `boxes` gives the header
        // the texts of p.filters to edit; both are indexed by `c`, so they have to share the
        // column order.
        const auto keys = Privilege{}.columns();
        const auto boxes = p.filters.texts();
        for (std::size_t c = 0; c < kColumns; ++c) {
            ImGui::TableSetColumnIndex(static_cast<int>(c));
            ui::Id id{static_cast<int>(c)};
            info_rows::tr_label_edit(keys[c].key, lang, boxes[c]);
        }
    }
    // After the header, so a key typed this frame filters this frame.
    const auto kept = kept_rows(p);
    ui::first_row_after_filter_change(p.kept_rows.filter_changes());
    ImGuiListClipper clipper;
    const float pitch = ui::row_pitch(line);
    // Counts the kept rows, not the list, so the scroll range shrinks with the filter.
    clipper.Begin(static_cast<int>(kept.size()), pitch);
    while (clipper.Step()) {
        for (int i = clipper.DisplayStart; i < clipper.DisplayEnd; ++i) {
            // `kept` holds indexes into p.list: with {2, 5, 9}, display row 1 is p.list[5]. They
            // fit only the list they were made from, so p.list must not change between kept_rows
            // and the end of this loop.
            const Privilege& row = p.list[kept[static_cast<std::size_t>(i)]];
            ImGui::TableNextRow(0, pitch);
            ui::Id id{i};
            // The role cells are named again from the OIDs, so a rename
            // shows at once.
            ImGui::TableSetColumnIndex(0);
            role_oid_label(row.grantee, own, tree, maps);
            ImGui::TableSetColumnIndex(1);
            ui::cell_text(row.schema);
            ImGui::TableSetColumnIndex(2);
            ui::cell_text(row.obj_type);
            ImGui::TableSetColumnIndex(3);
            ui::cell_text(row.obj_name);
            ImGui::TableSetColumnIndex(4);
            {
                // One role can be grantee, owner and grantor of the same row. The column number as
                // a further ID keeps its labels apart; the first column gets by with the row's ID.
                ui::Id cell{4};
                role_oid_label(row.owner, own, tree, maps);
            }
            ImGui::TableSetColumnIndex(5);
            ui::cell_text(row.privs);
            ImGui::TableSetColumnIndex(6);
            {
                ui::Id cell{6};
                role_oid_label(row.grantor, own, tree, maps);
            }
        }
    }
}

}  // namespace velk::tree::instance::role::privileges
