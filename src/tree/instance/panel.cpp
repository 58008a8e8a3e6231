/*
 * Draws an instance's tab strip and the body of its selected tab. Both work from the same `tab`
 * member: a click in the strip goes through select_tab, which stores the new tab and then sends
 * that tab's request, and show() dispatches on the stored value. The info tab has two forms, plain
 * rows from the stored settings or edit rows bound to the edit copy, chosen by the header's edit
 * mode. With that mode off, the edit copy is dropped before the info tab draws anything.
 */
#include "tree/instance/panel.h"

#include "info_rows/info_rows.h"
#include "tree/instance/backup/panel.h"
#include "tree/instance/backup/requests.h"
#include "tree/instance/cache/panel.h"
#include "tree/instance/config/panel.h"
#include "tree/instance/control.h"
#include "tree/instance/hba/panel.h"
#include "tree/instance/log/panel.h"
#include "tree/instance/membership.h"
#include "tree/instance/metrics/panel.h"
#include "tree/instance/metrics/requests.h"
#include "tree/instance/space/space_tab.h"
#include "ui/labels.h"
#include "ui/scope.h"
#include "ui/text_input.h"

#include <fmt/format.h>
#include <imgui.h>

#include <array>
#include <cfloat>

namespace velk::tree::instance {

namespace {

using info_rows::tr_or_missing;

// The order here is the order of the strip. Both lists are kept in step by hand: a tab added to
// only one of them would come and go with use_metrics.
constexpr std::array<InstanceTab, 9> kAllTabs{InstanceTab::Info, InstanceTab::Sql,   InstanceTab::Config,
                                              InstanceTab::Hba,  InstanceTab::Log,   InstanceTab::Backup,
                                              InstanceTab::Space, InstanceTab::Metrics, InstanceTab::Cache};
constexpr std::array<InstanceTab, 8> kTabsWithoutMetrics{InstanceTab::Info, InstanceTab::Sql,    InstanceTab::Config,
                                                         InstanceTab::Hba,  InstanceTab::Log,    InstanceTab::Backup,
                                                         InstanceTab::Space, InstanceTab::Cache};

// The label is aligned to the frame padding so that it sits level with the box beside it, and a
// width of -FLT_MIN stretches the box to the right edge.
void text_edit_row(std::string_view key, const char* id, std::string& value, const info_rows::Language& lang) {
    ImGui::AlignTextToFramePadding();
    info_rows::tr_label(key, lang);
    ImGui::SameLine();
    ImGui::SetNextItemWidth(-FLT_MIN);
    ui::input_text(id, value);
}

}  // namespace

// The span views a constant with static storage, so it stays valid after the call.
std::span<const InstanceTab> shown_tabs(bool use_metrics) {
    if (use_metrics) return kAllTabs;
    return kTabsWithoutMetrics;
}

// Cache leaves the switch by its break and is served by the last return, which also gives a value
// outside the enumerators a defined result. Hba's key is needed although its caption is fixed,
// because instance_tabs builds the widget's ID from it.
std::string_view tab_key(InstanceTab tab) {
    switch (tab) {
        case InstanceTab::Info: return "info";
        case InstanceTab::Sql: return "sql";
        case InstanceTab::Config: return "config";
        case InstanceTab::Hba: return "hba";
        case InstanceTab::Log: return "log";
        case InstanceTab::Backup: return "backup";
        case InstanceTab::Space: return "space";
        case InstanceTab::Metrics: return "metrics";
        case InstanceTab::Cache: break;
    }
    return "cache";
}

void request_tab(Instance& inst) {
    switch (inst.tab) {
        case InstanceTab::Config: config::request_common_settings(*inst.config); return;
        case InstanceTab::Hba: hba::request_hba_settings(*inst.hba); return;
        case InstanceTab::Log: request_log_list(*inst.log); return;
        case InstanceTab::Backup:
            backup::fetch_backup_list(*inst.backup);
            backup::fetch_backup_settings(*inst.backup);
            return;
        case InstanceTab::Metrics: request_metrics_config(*inst.metrics); return;
        case InstanceTab::Cache: cache::cache_get_info(*inst.cache); return;
        case InstanceTab::Info:
        case InstanceTab::Sql:
        case InstanceTab::Space: return;
    }
}

void select_tab(Instance& inst, InstanceTab tab) {
    // Stored first, because request_tab reads inst.tab and not the argument; the other way round,
    // the request would go out for the tab being left.
    inst.tab = tab;
    if (tab == InstanceTab::Info)
        inst.refresh();
    else
        request_tab(inst);
}

void drop_abandoned_edit(Instance& inst) {
    if (!inst.header().info.is_editing()) inst.instance_info.revert();
}

void instance_tabs(Instance& inst, const info_rows::Language& lang) {
    std::optional<InstanceTab> clicked;
    bool first = true;
    // The stored settings decide, not the edit copy, so ticking use_metrics in the edit rows
    // leaves the strip alone until the stored value changes.
    for (const InstanceTab tab : shown_tabs(inst.instance_info.stored().use_metrics)) {
        const std::string_view key = tab_key(tab);
        const char* caption = tab == InstanceTab::Hba ? "HBA" : tr_or_missing(lang, key);
        std::array<char, 32> id{};
        // format_to_n adds no terminator; the limit of 31 leaves the last zero of the array in
        // place. The longest key gives "inst_tab_metrics", 16 characters.
        fmt::format_to_n(id.data(), id.size() - 1, "inst_tab_{}", key);
        const ui::IdLabel label(caption, id.data());
        if (!first) ImGui::SameLine();
        first = false;
        // An explicit size is needed, since a Selectable would otherwise take the rest of the
        // line. The `true` leaves the part from "##" on out of the measured width.
        if (ImGui::Selectable(label.c_str(), inst.tab == tab, 0, ImGui::CalcTextSize(label.c_str(), nullptr, true)))
            clicked = tab;
    }
    // Acted on after the loop, so the whole strip is drawn with one selection.
    if (clicked) select_tab(inst, *clicked);
}

void instance_info_rows(const InstanceInfo& info, const info_rows::Language& lang) {
    info_rows::info_row_str("backups_dir", info.backups_dir, lang);
    info_rows::info_row_str("pgdata", info.pgdata, lang);
    info_rows::info_row_str("host", info.host, lang);
    info_rows::info_row_port(info.port, lang);
    info_rows::info_row_role(role_name(info.role), lang);
    info_rows::info_row_bool("use_metrics", info.use_metrics, lang);
}

void backups_dir_edit_row(std::string& value, const info_rows::Language& lang) {
    text_edit_row("backups_dir", "##backups_dir", value, lang);
}

void pgdata_edit_row(std::string& value, const info_rows::Language& lang) {
    text_edit_row("pgdata", "##pgdata", value, lang);
}

void role_edit_row(InstanceRole& role, const info_rows::Language& lang) {
    ImGui::AlignTextToFramePadding();
    info_rows::tr_label("role", lang);
    for (const auto& [choice, key] : {std::pair{InstanceRole::Leader, "leader"}, std::pair{InstanceRole::Replica, "replica"}}) {
        ImGui::SameLine();
        // The text from "###" on alone makes the ID, so it stays the same when the caption's
        // language changes.
        const std::string label = fmt::format("{}###role_{}", tr_or_missing(lang, key), key);
        if (ImGui::Selectable(label.c_str(), role == choice, 0, ImGui::CalcTextSize(label.c_str(), nullptr, true)))
            role = choice;
    }
}

void show_info_tab(Instance& inst, Tree& tree, const info_rows::Language& lang) {
    drop_abandoned_edit(inst);
    instance_mode_info(inst, lang, tree);
    ImGui::Separator();
    if (!inst.header().info.is_editing()) {
        const std::string title =
            fmt::format("{}###instance_info", info_rows::tr(lang.texts, "info").value_or("info"));
        if (ImGui::CollapsingHeader(title.c_str(), ImGuiTreeNodeFlags_DefaultOpen))
            instance_info_rows(inst.instance_info.stored(), lang);
    } else {
        // The rows below write straight into the edit copy; the stored settings are not touched by
        // typing.
        InstanceInfo& edit = inst.instance_info.edit();
        backups_dir_edit_row(edit.backups_dir, lang);
        pgdata_edit_row(edit.pgdata, lang);
        info_rows::port_edit_row(edit.port, lang);
        role_edit_row(edit.role, lang);
        const std::string check = fmt::format("{}###use_metrics", tr_or_missing(lang, "use_metrics"));
        ImGui::Checkbox(check.c_str(), &edit.use_metrics);
    }
    ImGui::Separator();
    // lock() gives a pointer only while a cluster parent is alive, so the control row and the
    // status output are drawn just for an instance without one.
    if (inst.cluster_parent.lock()) return;
    instance_control_row(lang, inst);
    show_status_output(inst);
    ImGui::Separator();
}

void Instance::show_side(Tree&, const info_rows::Language& lang) { instance_tabs(*this, lang); }

void Instance::show(Tree& tree, const info_rows::Language& lang) {
    switch (tab) {
        case InstanceTab::Info: show_info_tab(*this, tree, lang); return;
        // Drawn by the SQL console once it is wired in.
        case InstanceTab::Sql:
            // Handed over on each frame before drawing, so the console works with the dialog the
            // agent holds now.
            sql->file_dialog = agent()->file_dialog;
            sql->show(lang);
            return;
        case InstanceTab::Config: config::show_config(*config, lang); return;
        case InstanceTab::Hba: hba::show_hba(*hba, lang); return;
        case InstanceTab::Log: show_log_tab(*log, lang); return;
        case InstanceTab::Backup: backup::show_backup_tab(*backup, lang); return;
        case InstanceTab::Space: show_instance_space(*this, tree, lang); return;
        case InstanceTab::Metrics: show_metrics_tab(*metrics, lang); return;
        case InstanceTab::Cache: cache::show_cache_tab(*cache, tree, lang); return;
    }
}

}  // namespace velk::tree::instance
