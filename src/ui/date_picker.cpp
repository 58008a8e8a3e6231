#include "ui/date_picker.h"

#include "ui/buttons.h"
#include "ui/calendar.h"
#include "ui/scope.h"

#include <fmt/format.h>

#include <string>

namespace velk::ui {

using namespace std::chrono;

namespace {

constexpr WeekdayNames kEnglish{{"Mo", "Tu", "We", "Th", "Fr", "Sa", "Su"}};

}  // namespace

bool date_picker(const char* id_salt, year_month_day& date, const WeekdayNames* weekdays) {
    if (weekdays == nullptr) weekdays = &kEnglish;
    Id scope{id_salt};
    date = valid_date(date);
    const std::string label = iso_date(date) + "###date";
    PopupButton button(label.c_str(), "date_popup");
    if (!button) return false;

    // The month shown is kept in the toolkit's memory under the popup, so
    // that paging through months does not change the date until a day is chosen.
    ImGuiStorage* storage = ImGui::GetStateStorage();
    const ImGuiID shown_key = ImGui::GetID("shown_month");
    const int stored = storage->GetInt(shown_key, 0);
    year_month shown = stored == 0 ? year_month{date.year(), date.month()}
                                   : year_month{year{stored / 12}, month{static_cast<unsigned>(stored % 12 + 1)}};
    if (ImGui::IsWindowAppearing()) shown = year_month{date.year(), date.month()};

    if (ImGui::ArrowButton("##prev_year", ImGuiDir_Left)) shown -= years{1};
    ImGui::SameLine();
    if (ImGui::SmallButton("<")) shown -= months{1};
    ImGui::SameLine();
    const std::string title = fmt::format("{:04}-{:02}", static_cast<int>(shown.year()),
                                          static_cast<unsigned>(shown.month()));
    ImGui::TextUnformatted(title.c_str());
    ImGui::SameLine();
    if (ImGui::SmallButton(">")) shown += months{1};
    ImGui::SameLine();
    if (ImGui::ArrowButton("##next_year", ImGuiDir_Right)) shown += years{1};
    storage->SetInt(shown_key, static_cast<int>(shown.year()) * 12 + static_cast<int>(static_cast<unsigned>(shown.month())) - 1);

    bool changed = false;
    if (Table grid{"##days", 7, ImGuiTableFlags_SizingFixedSame}) {
        for (const char* name : weekdays->names) {
            ImGui::TableNextColumn();
            ImGui::TextUnformatted(name);
        }
        const auto cells = month_grid(shown);
        for (int i = 0; i < 42; ++i) {
            ImGui::TableNextColumn();
            const unsigned d = cells[static_cast<std::size_t>(i)];
            if (d == 0) continue;
            const year_month_day candidate = shown / day{d};
            Id cell{i};
            const std::string text = fmt::format("{:2}", d);
            if (ImGui::Selectable(text.c_str(), candidate == date)) {
                date = candidate;
                changed = true;
                ImGui::CloseCurrentPopup();
            }
        }
    }
    return changed;
}

}  // namespace velk::ui
