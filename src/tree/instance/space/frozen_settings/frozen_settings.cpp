// The freezing sub-tab of the instance space tab: the freeze-related
// settings, then the available XIDs, the running vacuums and the horizon of
// every database, top to bottom.
#include "info_rows/info_rows.h"
#include "tree/instance/database/space/panel.h"
#include "tree/instance/space/space_tab.h"
#include "ui/scope.h"

#include <imgui.h>

namespace velk::tree::instance {

namespace {

namespace dbspace = database::space;

constexpr ImGuiTreeNodeFlags kSection = ImGuiTreeNodeFlags_CollapsingHeader | ImGuiTreeNodeFlags_DefaultOpen;

// Returns a pointer borrowed from the language's texts or from the key, so it is meant for
// immediate use by the widget. An untranslated key is shown as itself.
const char* caption_or_key(const info_rows::Language& lang, std::string_view key) {
    // The keys here are literals, so the fallback is zero-terminated too.
    const auto text = info_rows::tr(lang.texts, key);
    return text ? text->data() : key.data();
}

}  // namespace

dbspace::ListStatus poll_frozen_settings(InstanceSpace& space) {
    static const std::optional<net::RepaintContext> none;
    // The decoder gets a reference to the settings alone. They are replaced after a successful
    // read, so a failed reply does not overwrite them.
    FrozenSettingsVec& out = space.frozen_settings;
    return dbspace::poll_list(space.frozen_settings_request, space.frozen_settings_failure,
                              {kFrozenSettingsTarget, kFrozenSettingsTarget, kFrozenSettingsType},
                              space.agent ? space.agent->repaint_ctx : none,
                              [&out](std::string_view body) -> std::optional<json::Error> {
                                  auto read = decode_frozen_settings(body);
                                  if (!read) return std::move(read.error());
                                  out = std::move(*read);
                                  return std::nullopt;
                              });
}

void show_frozen_settings_section(const FrozenSettingsVec& settings, const info_rows::Language& lang) {
    // With no settings the header is left out too, so no empty section appears before the first
    // reply.
    if (settings.empty()) return;
    ui::TreeNodeKey section("settings", kSection, caption_or_key(lang, "settings"));
    if (!section) return;
    ui::Id rows{"settings_rows"};
    // A setting's name is shown translated when it is itself a caption key.
    for (const FrozenSetting& s : settings)
        info_rows::info_row([&](info_rows::RowLayout& row) { info_rows::info_row_body(row, s.name, lang, s.setting); });
}

// Polls and draws the whole sub-tab once per frame, from top to bottom. The polls do not depend on
// each other, so a failed figure does not stop the ones below it.
void show_frozen_settings(InstanceSpace& space, Tree& tree, const DatabaseMap& databases,
                          const info_rows::Language& lang) {
    const dbspace::ListStatus settings = poll_frozen_settings(space);
    dbspace::show_list_status(settings);
    // After a failed request the rows are hidden even if the vector still holds some.
    if (!settings.request_failed) show_frozen_settings_section(space.frozen_settings, lang);
    ImGui::Separator();
    {
        // Ends with the braces, before the sections start, so that the group covers just the two
        // status marks.
        ui::Group row;
        poll_space_xids(space);
    }
    // A request still in its slot hides the section and the blank line below it. A null reply
    // empties the slot but leaves no record, so then just the blank line is drawn.
    if (!space.avail_xids_request) {
        if (space.avail_xids) {
            ui::TreeNodeKey section("available_xids", kSection, caption_or_key(lang, "available_xids"));
            if (section) available_xids_rows(*space.avail_xids, lang);
        }
        ImGui::TextUnformatted("");
    }
    if (!space.vacuum_request && !space.vacuum_list.empty()) {
        ui::TreeNodeKey section("vacuum_monitoring", kSection, info_rows::tr_or_missing(lang, "vacuum_monitoring"));
        if (section) vacuum_monitoring_section(space.vacuum_list, lang);
    }
    // Comes last because the table sizes itself by the height that remains under the sections
    // above.
    show_frozen_db_horizons(space, tree, databases, lang);
}

}  // namespace velk::tree::instance
