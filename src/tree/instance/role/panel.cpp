/*
 * Draws a role's page and the table of roles under a total node. The strip writes the role's
 * `tab`, and Role::show picks the read-only info view or the privileges layout from it. Links to
 * other nodes do not navigate on the spot: they leave the clicked node in a weak reference, and
 * the tree's selection changes once, after the drawing. poll_panel stands apart from both views
 * and shows the state of the role's info request as a mark.
 */
#include "tree/instance/role/panel.h"

#include "info_rows/info_rows.h"
#include "tree/instance/database/database.h"
#include "tree/instance/database/panel.h"
#include "tree/instance/role/privileges/panel.h"
#include "tree/instance/role/role_oid.h"
#include "tree/node_panel/header_actions.h"
#include "tree/node_panel/panel.h"
#include "tree/node_panel/scroll_area.h"
#include "tree/tree.h"
#include "ui/fit_table.h"
#include "ui/labels.h"
#include "ui/panels.h"
#include "ui/request_mark.h"
#include "ui/scope.h"
#include "ui/shown_text.h"
#include "ui/text_input.h"

#include <fmt/format.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <array>
#include <functional>

namespace velk::tree::instance::role {

namespace {

// The width applies until one is stored by show_role_privileges; kSideMin is passed along with it
// as the limit for the split.
constexpr float kSideWidth = 200.0f;
constexpr float kSideMin = 96.0f;

// Ties a caption key to the bool member it stands for, so that one loop draws all the boxes.
struct Flag {
    std::string_view key;
    bool Role::*field;
};

// Array order is drawing order. The keys are literals and so end in a zero, which attribute_row
// relies on when it passes key.data() as an ID.
constexpr std::array<Flag, 7> kFlags{{{"can_login", &Role::can_login},
                                      {"is_super", &Role::is_super},
                                      {"inherit", &Role::inherit},
                                      {"create_role", &Role::create_role},
                                      {"create_db", &Role::create_db},
                                      {"replication", &Role::replication},
                                      {"bypass_rls", &Role::bypass_rls}}};

// Places the next item of a wrapping row: beside the previous one while it
// fits, else on a new line.
void flow(bool first, float width) {
    if (first) return;
    // SameLine comes first because only then does the cursor tell where the item would start;
    // NewLine takes it back if the item would overrun. With the right limit at 300 and the cursor
    // at 250, a width of 40 ends at 290 and stays, while one of 60 ends at 310 and wraps.
    ImGui::SameLine();
    const float right = ImGui::GetWindowContentRegionMax().x;
    if (ImGui::GetCursorPosX() + width > right) ImGui::NewLine();
}

// Worked out by hand, since flow needs the width before the box is drawn: a square of one frame
// height, the inner gap, then the caption. A frame height of 20, a gap of 4 and a text of 60 make
// 84.
float checkbox_width(const char* label) {
    const ImGuiStyle& style = ImGui::GetStyle();
    return ImGui::GetFrameHeight() + style.ItemInnerSpacing.x + ImGui::CalcTextSize(label).x;
}

void attribute_row(const Role& role, const info_rows::Language& lang) {
    // Shown, not changed: a box ticked here would claim an attribute the
    // server does not have, and there is no request to grant it.
    ui::Disabled disabled;
    bool first = true;
    for (const Flag& flag : kFlags) {
        const char* caption = info_rows::tr_or_missing(lang, flag.key);
        flow(first, checkbox_width(caption));
        first = false;
        // The label's ID part is "###flag" for each box, so the key pushed here is what tells them
        // apart, whatever the captions say.
        ui::Id id{flag.key.data()};
        // A copy, because Checkbox wants a writable bool and the role is const.
        bool shown = role.*flag.field;
        const std::string label = fmt::format("{}###flag", caption);
        ImGui::Checkbox(label.c_str(), &shown);
    }
}

void validity_row(const Role& role) {
    ImGui::AlignTextToFramePadding();
    ImGui::TextUnformatted("Valid Until:");
    ImGui::SameLine();
    // Read-only, yet selectable for copying; the buffer is never written.
    std::string scratch;
    // Follows the text but never drops below 120, so an empty value still shows as a field. A text
    // 90 wide gives 120, one 150 wide gives 166.
    ImGui::SetNextItemWidth(std::max(120.0f, ui::shown_line_width(role.valid_until) + 16.0f));
    ui::read_only_field("##valid_until", role.valid_until, scratch);
    ImGui::SameLine();
    ImGui::SeparatorEx(ImGuiSeparatorFlags_Vertical);
    ImGui::SameLine();
    ImGui::TextUnformatted("Connection Limit:");
    ImGui::SameLine();
    // InputScalar takes a writable pointer to exactly the type named by ImGuiDataType_S64, hence
    // the 64-bit local. The null steps leave out the plus and minus buttons.
    std::int64_t limit = role.conn_limit;
    ImGui::SetNextItemWidth(100.0f);
    ImGui::InputScalar("##conn_limit", ImGuiDataType_S64, &limit, nullptr, nullptr, "%lld",
                       ImGuiInputTextFlags_ReadOnly);
}

// The caption is drawn even if the role maps are gone. An OID that find_owner cannot resolve is
// passed over without a trace in the row.
void member_of_row(const Role& role, NodeWeak& clicked, const info_rows::Language& lang) {
    const char* caption = info_rows::tr_or_missing(lang, "member_of");
    ImGui::TextUnformatted(caption);
    const RoleMapsCell maps = role.all_users_and_roles.lock();
    if (!maps) return;
    int key = 0;
    for (const std::uint64_t oid : role.member_of) {
        // Counted before the skips, so a link's key depends on its place in the list and not on
        // which other OIDs resolve.
        ++key;
        if (oid == role.oid()) {
            // A role in itself: its own node is the one being drawn.
            flow(false, ui::shown_line_width(role.name()));
            ui::text(role.name());
            continue;
        }
        const RoleRef member = database::find_owner(role.all_users_and_roles, oid);
        if (!member) continue;
        const std::string name = member->name();
        // Never "first": the caption already stands on the line.
        flow(false, ui::shown_line_width(name));
        if (ui::link_label(name, key)) clicked = member;
    }
}

void databases_row(const Role& role, NodeWeak& clicked, const info_rows::Language& lang) {
    const DatabaseMapCell dbs = role.all_dbs.lock();
    // Returns ahead of the caption, so without the database map nothing of this row appears,
    // unlike in member_of_row.
    if (!dbs) return;
    ImGui::TextUnformatted(info_rows::tr_or_missing(lang, "db_list"));
    int key = 0;
    for (const OidField& db : role.db_list) {
        ++key;
        const auto found = dbs->find(db.oid);
        if (found == dbs->end()) continue;
        const std::string name = found->second->name();
        flow(false, ui::shown_line_width(name));
        // The offset sets these keys apart from those of member_of_row, which count from 1 in the
        // same ID scope: the third entries get 3 and 1003. This holds for up to 1000 memberships.
        if (ui::link_label(name, 1000 + key)) clicked = found->second;
    }
}

// The salt of one entry: both optional OIDs written out, so entries that
// differ in either keep their own table state.
std::string settings_salt(const SpecialSettings& entry) {
    const auto part = [](const std::optional<std::uint64_t>& oid) {
        return oid ? fmt::format("Some({})", *oid) : std::string("None");
    };
    // Database 5 without a role gives "Some(5)None" and role 5 without a database "NoneSome(5)",
    // so the same number in the other place is a different salt.
    return part(entry.db_oid) + part(entry.role_oid);
}

void special_settings_block(const Role& role, Tree& tree, NodeWeak& clicked, const info_rows::Language& lang,
                            float line_height) {
    ImGui::TextUnformatted(info_rows::tr_or_missing(lang, "special_settings"));
    const DatabaseMapCell dbs = role.all_dbs.lock();
    const std::string own_name = role.name();
    const OwnRole own{own_name, role.oid()};
    int index = 0;
    for (const SpecialSettings& entry : role.special_settings) {
        // An empty text serves as a blank line above each entry.
        ImGui::TextUnformatted("");
        const std::string salt = settings_salt(entry);
        // Two scopes with separate jobs: the index keeps entries with equal OID pairs apart, and
        // the salt keeps an entry that moves into this position from taking over the table state
        // of the one before it.
        ui::Id entry_id{index++};
        ui::Id salted{static_cast<std::uint64_t>(std::hash<std::string>{}(salt))};
        ui::Group area;
        // For an entry without a database OID, or with one the map lacks, this part is left out
        // and the line begins with the role.
        if (entry.db_oid && dbs) {
            if (const auto found = dbs->find(*entry.db_oid); found != dbs->end()) {
                ImGui::TextUnformatted("Database");
                ImGui::SameLine();
                if (ui::link_label(found->second->name(), 1)) clicked = found->second;
                ImGui::SameLine();
            }
        }
        ImGui::TextUnformatted("Role");
        if (entry.role_oid) {
            ImGui::SameLine();
            role_oid_label(*entry.role_oid, own, tree, role.all_users_and_roles);
        }
        database::special_settings_table(entry.set_config, line_height);
    }
}

}  // namespace

void role_tabs(RoleTab& tab, RolePrivileges& privileges, const info_rows::Language& lang) {
    const char* info = info_rows::tr_or_missing(lang, "info");
    {
        // The braces close this scope before the second tab opens its own, so the two IDs differ
        // even if both captions come out as the same text.
        ui::Id id{"info"};
        if (ImGui::Selectable(info, tab == RoleTab::Info, 0, ImGui::CalcTextSize(info))) tab = RoleTab::Info;
    }
    ImGui::SameLine();
    const char* privs = info_rows::tr_or_missing(lang, "privileges");
    ui::Id id{"privileges"};
    if (ImGui::Selectable(privs, tab == RoleTab::Privileges, 0, ImGui::CalcTextSize(privs))) {
        tab = RoleTab::Privileges;
        privileges::request_role_privs(privileges);
    }
}

void show_role_info(Role& role, Tree& tree, const info_rows::Language& lang, float line_height) {
    node_panel::ScrollArea area{"##role_info"};
    // Shared by the three blocks below. It is weak, so remembering a click does not keep a node
    // alive.
    NodeWeak clicked;
    attribute_row(role, lang);
    ImGui::Separator();
    validity_row(role);
    ImGui::Separator();
    // Each block goes together with its separator, so an empty list leaves neither a bare caption
    // nor a doubled line.
    if (!role.member_of.empty()) {
        member_of_row(role, clicked, lang);
        ImGui::Separator();
    }
    if (!role.db_list.empty()) {
        databases_row(role, clicked, lang);
        ImGui::Separator();
    }
    if (!role.special_settings.empty()) special_settings_block(role, tree, clicked, lang, line_height);
    // A weak reference that was never set counts as expired too, so one test covers both no click
    // and a node that is gone. It comes last, when no more rows of this role are to be read.
    if (!clicked.expired()) tree.select_node(clicked);
}

void show_role_privileges(Role& role, Tree& tree, const info_rows::Language& lang) {
    // The width lives in the toolkit's memory of the page area, under one
    // key for every role, so it stays when another role is selected.
    const ImGuiID key = ImGui::GetID("##role_privileges_width");
    ui::PanelSize side{ImGui::GetStateStorage()->GetFloat(key, kSideWidth), kSideMin};
    ui::split_panel(
        "role_privileges", ui::Edge::Left, side, [&] { privileges::privileges_side_panel(role, lang); },
        [&] { privileges::privileges_central_panel(role, tree, lang); });
    // `side` is a local, so a width changed inside split_panel would be lost without this; the
    // next frame reads it back under the same key.
    ImGui::GetStateStorage()->SetFloat(key, side.size);
}

void Role::poll_panel() {
    using State = agent::ViewReply::State;
    const agent::ViewReply reply = poll_info(*this);
    // Only when a mark follows, or else the next item drawn by the caller would be pulled up onto
    // this line. The two states excluded here have to match the ones that draw nothing in the
    // switch.
    if (reply.state != State::None && reply.state != State::Decoded) ImGui::SameLine();
    switch (reply.state) {
        case State::Pending: ui::request_mark(ui::RequestMark::Pending, reply.name, {}); break;
        case State::Failed:
        case State::DecodeFailed: ui::request_mark(ui::RequestMark::Failed, reply.name, reply.detail); break;
        case State::HttpFailed:
            ui::request_mark(ui::RequestMark::HttpFailed, reply.name, reply.detail, reply.body);
            break;
        case State::None:
        case State::Decoded: break;
    }
}

void Role::show_side(Tree&, const info_rows::Language& lang) { role_tabs(tab, role_privileges, lang); }

void Role::show(Tree& tree, const info_rows::Language& lang) {
    if (tab == RoleTab::Privileges) {
        show_role_privileges(*this, tree, lang);
        return;
    }
    show_role_info(*this, tree, lang, ImGui::GetTextLineHeight());
}

void RolesTotal::show_header(Tree&, const info_rows::Language& lang) {
    node_panel::run_first_show(*this);
    ui::Child strip{"##roles_total_header"};
    node_panel::show_total_header(*this, lang);
}

void RolesTotal::show(Tree& tree, const info_rows::Language& lang) {
    const float row_height = ImGui::GetTextLineHeight();
    // Fills the rest of the page but keeps at least 200: with 140 left the table is 200 high, with
    // 600 left it is 600.
    const float height = std::max(200.0f, ImGui::GetContentRegionAvail().y);
    // Sideways too: in a narrow page the columns keep their widths.
    ui::Table table{"##roles_total", 3,
                    ImGuiTableFlags_RowBg | ImGuiTableFlags_Resizable | ImGuiTableFlags_ScrollY |
                        ImGuiTableFlags_ScrollX,
                    ImVec2(0.0f, height), node_panel::list_table_inner_width("##roles_total")};
    // The table calls below are valid only inside an open table.
    if (!table) return;
    ImGui::TableSetupColumn("##name", ImGuiTableColumnFlags_WidthFixed, 100.0f);
    ImGui::TableSetupColumn("##oid", ImGuiTableColumnFlags_WidthFixed, 100.0f);
    ImGui::TableSetupColumn("##comment", ImGuiTableColumnFlags_WidthStretch);
    ImGui::TableSetupScrollFreeze(0, 1);
    const NodeList& rows = children();
    // Only the name and the OID are given for measuring; the comment column stretches over what is
    // left. All children are measured, not just the visible ones, so the widths do not depend on
    // the scroll position.
    const auto every_row = [&](ui::RowCells& cells) {
        for (const NodeRef& child : rows) {
            if (!child) continue;
            cells.first_line(0, child->name());
            const fmt::format_int oid(child->oid());
            cells.text(1, {oid.data(), oid.size()});
        }
    };
    const ui::FitColumns fit{ui::rows_key(rows.data(), rows.size()), every_row};
    ImGui::TableNextRow(ImGuiTableRowFlags_Headers, row_height);
    node_panel::child_table_header_with_comment(lang);
    NodeWeak clicked;
    ImGuiListClipper clipper;
    const float pitch = ui::row_pitch(row_height);
    // With one fixed pitch the clipper works out the visible range by division: at a pitch of 20,
    // a scroll of 400 starts at row 20. Each row therefore has to be exactly this high.
    clipper.Begin(static_cast<int>(rows.size()), pitch);
    while (clipper.Step()) {
        for (int i = clipper.DisplayStart; i < clipper.DisplayEnd; ++i) {
            const NodeRef& child = rows[static_cast<std::size_t>(i)];
            // Opened before the null test, so an empty slot still takes up its height and the rows
            // below stay where the clipper expects them.
            ImGui::TableNextRow(0, pitch);
            if (!child) continue;
            // The index keeps the links of children with equal names apart.
            ui::Id row{i};
            ImGui::TableSetColumnIndex(0);
            if (ui::link_label(child->name())) clicked = child;
            ImGui::TableSetColumnIndex(1);
            const fmt::format_int oid(child->oid());
            ui::cell_text({oid.data(), oid.size()});
            ImGui::TableSetColumnIndex(2);
            ui::cell_text(child->comment());
        }
    }
    if (!clicked.expired()) tree.select_node(clicked);
}

}  // namespace velk::tree::instance::role
