/*
 * Draws a button showing the date and, while its popup is open, a calendar for choosing another.
 * The popup works on a month of its own: it is read from ImGui's storage, moved by the year and
 * month selectors and the step arrows, stored again, and then laid out as a grid. Only the day
 * selector and the grid's cells write the caller's date, both through one lambda. The controls run
 * in sequence within a frame, so each sees what those before it did to the month.
 */
#include "ui/date_picker.h"

#include "ui/buttons.h"
#include "ui/calendar.h"
#include "ui/glyphs.h"
#include "ui/scope.h"

#include <fmt/format.h>

#include <algorithm>
#include <string>

namespace velk::ui {

using namespace std::chrono;

namespace {

constexpr WeekdayNames kEnglish{{"Mo", "Tu", "We", "Th", "Fr", "Sa", "Su"}};
constexpr const char* kMonths[] = {"January", "February", "March",     "April",   "May",      "June",
                                   "July",    "August",   "September", "October", "November", "December"};
constexpr char32_t kCalendarIcon = 0x1F4C6;
// Years offered by the year selector around the present one; the shown year
// is always offered too, however far away.
constexpr int kYearsBack = 100;
constexpr int kYearsAhead = 10;

// The year in UTC, since the system clock is not shifted to a time zone. Around New Year it can
// differ from the local one, which only moves the range of years offered.
int today_year() {
    return static_cast<int>(year_month_day{floor<days>(system_clock::now())}.year());
}

}  // namespace

bool date_picker(const char* id_salt, year_month_day& date, const WeekdayNames* weekdays) {
    if (weekdays == nullptr) weekdays = &kEnglish;
    Id scope{id_salt};
    // Written back before anything is drawn, so the caller's date can be altered here even in a
    // frame that returns false.
    date = valid_date(date);
    // ImGui takes the ID from the "###" part alone, so the button keeps its identity when the date
    // in its label changes.
    const std::string label = fmt::format("{} {}###date", iso_date(date), glyph_utf8(kCalendarIcon));
    PopupButton button(label.c_str(), "date_popup");
    if (!button) return false;

    // The month shown is kept in the toolkit's memory under the popup, so
    // that paging through months does not change the date until a day is chosen.
    ImGuiStorage* storage = ImGui::GetStateStorage();
    const ImGuiID shown_key = ImGui::GetID("shown_month");
    // Months are stored as year * 12 + month - 1, and 0 means nothing is stored yet. March 2024 is
    // 24290: divided by 12 it gives 2024, with remainder 2, which is month 3.
    const int stored = storage->GetInt(shown_key, 0);
    year_month shown = stored == 0 ? year_month{date.year(), date.month()}
                                   : year_month{year{stored / 12}, month{static_cast<unsigned>(stored % 12 + 1)}};
    // Each opening starts at the date's own month, dropping whatever month an earlier opening was
    // left on.
    if (ImGui::IsWindowAppearing()) shown = year_month{date.year(), date.month()};

    bool changed = false;
    // Closed at the end, from the calendar's own popup: inside the day
    // selector's list, closing would only close that list.
    auto choose = [&](year_month_day candidate) {
        date = candidate;
        changed = true;
    };

    // Year, month and day selectors; the first two page the calendar, the
    // day one chooses at once.
    const float digit = ImGui::CalcTextSize("0").x;
    // What a selector needs besides its text: the padding on both sides and the square arrow
    // button, as wide as a frame is high.
    const float pad = ImGui::GetStyle().FramePadding.x * 2 + ImGui::GetFrameHeight();
    const int shown_year = static_cast<int>(shown.year());
    {
        ItemWidth width{digit * 5 + pad};
        const std::string preview = fmt::format("{:04}", shown_year);
        if (Combo years{"##year", preview.c_str(), ImGuiComboFlags_HeightLarge}) {
            const int now = today_year();
            // With 2025 as the present year and 1890 shown, the list runs from 2035 down to 1890
            // instead of stopping at 1925.
            const int first = std::min(now - kYearsBack, shown_year);
            const int last = std::max(now + kYearsAhead, shown_year);
            for (int y = last; y >= first; --y) {
                const std::string text = fmt::format("{:04}", y);
                const bool selected = y == shown_year;
                if (ImGui::Selectable(text.c_str(), selected)) shown = year{y} / shown.month();
                // Only as the list opens: scrolling to the selected year in every frame would undo
                // the user's own scrolling.
                if (selected && ImGui::IsWindowAppearing()) ImGui::SetScrollHereY();
            }
        }
    }
    ImGui::SameLine();
    {
        ItemWidth width{ImGui::CalcTextSize("September").x + pad};
        const unsigned shown_month = static_cast<unsigned>(shown.month());
        if (Combo months{"##month", kMonths[shown_month - 1], ImGuiComboFlags_HeightLarge}) {
            for (unsigned m = 1; m <= 12; ++m)
                if (ImGui::Selectable(kMonths[m - 1], m == shown_month)) shown = shown.year() / month{m};
        }
    }
    ImGui::SameLine();
    {
        ItemWidth width{digit * 3 + pad};
        // Compared after the two selectors above may have moved the month. While another month is
        // shown the preview is blank and no day is marked, as the date lies elsewhere.
        const bool date_shown = year_month{date.year(), date.month()} == shown;
        const std::string preview = date_shown ? fmt::format("{:02}", static_cast<unsigned>(date.day())) : "";
        if (Combo days{"##day", preview.c_str(), ImGuiComboFlags_HeightLarge}) {
            // Qualified because the variable being declared already hides the name in its own
            // initializer. February 2024 gives 29.
            const unsigned last = static_cast<unsigned>((shown / std::chrono::last).day());
            for (unsigned d = 1; d <= last; ++d) {
                const std::string text = fmt::format("{:02}", d);
                if (ImGui::Selectable(text.c_str(), date_shown && d == static_cast<unsigned>(date.day())))
                    choose(shown / day{d});
            }
        }
    }

    // Step arrows: a year and a month back, a month and a year on.
    if (ImGui::ArrowButton("##prev_year", ImGuiDir_Left)) shown -= years{1};
    ImGui::SameLine();
    if (ImGui::SmallButton("<")) shown -= months{1};
    ImGui::SameLine();
    const std::string title = fmt::format("{} {:04}", kMonths[static_cast<unsigned>(shown.month()) - 1],
                                          static_cast<int>(shown.year()));
    ImGui::TextUnformatted(title.c_str());
    ImGui::SameLine();
    if (ImGui::SmallButton(">")) shown += months{1};
    ImGui::SameLine();
    if (ImGui::ArrowButton("##next_year", ImGuiDir_Right)) shown += years{1};
    // Stored after the last control that can move the month, so the next frame resumes from it.
    // The - 1 keeps December in its own year: 2024 * 12 + 11 still divides to 2024.
    storage->SetInt(shown_key, static_cast<int>(shown.year()) * 12 + static_cast<int>(static_cast<unsigned>(shown.month())) - 1);

    // The month: ISO week numbers in the first column, weekends shaded.
    if (Table grid{"##days", 8, ImGuiTableFlags_SizingFixedSame}) {
        const ImU32 weekend = ImGui::GetColorU32(ImGuiCol_TableRowBgAlt, 3.0f);
        ImGui::TableNextRow();
        ImGui::TableNextColumn();
        ImGui::TextDisabled("Wk");
        for (int c = 0; c < 7; ++c) {
            ImGui::TableNextColumn();
            if (weekend_column(c)) ImGui::TableSetBgColor(ImGuiTableBgTarget_CellBg, weekend);
            ImGui::TextUnformatted(weekdays->names[c]);
        }
        const auto cells = month_grid(shown);
        const auto weeks = week_numbers(shown);
        for (int row = 0; row < 6; ++row) {
            // A week number of 0 marks a row to leave out, so shorter months take fewer rows.
            if (weeks[static_cast<std::size_t>(row)] == 0) continue;
            ImGui::TableNextRow();
            ImGui::TableNextColumn();
            const std::string week = fmt::format("{:2}", weeks[static_cast<std::size_t>(row)]);
            ImGui::TextDisabled("%s", week.c_str());
            for (int c = 0; c < 7; ++c) {
                const int i = row * 7 + c;
                ImGui::TableNextColumn();
                if (weekend_column(c)) ImGui::TableSetBgColor(ImGuiTableBgTarget_CellBg, weekend);
                const unsigned d = cells[static_cast<std::size_t>(i)];
                // A cell without a day of this month stays blank, though its weekend shading is
                // already set.
                if (d == 0) continue;
                const year_month_day candidate = shown / day{d};
                Id cell{i};
                const std::string text = fmt::format("{:2}", d);
                if (ImGui::Selectable(text.c_str(), candidate == date)) choose(candidate);
            }
        }
    }
    if (changed) ImGui::CloseCurrentPopup();
    return changed;
}

}  // namespace velk::ui
