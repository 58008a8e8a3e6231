/*
 * Draws the heat panel in immediate mode and turns clicks into calls on the plan model. Tick boxes
 * and sliders edit the selected entry's ranges in place, while recolouring, hiding and picking are
 * noted in flags and carried out once the child window has closed. The rows thus work on the
 * stored heat directly, and the graph is touched after the last row is drawn.
 */
#include "tree/instance/database/plans/heat_view.h"

#include "info_rows/value_text.h"
#include "ui/range_slider.h"
#include "ui/scope.h"

#include <fmt/format.h>

#include <string>

namespace velk::tree::instance::database::plans {

namespace {

const ImVec4 kLow{0.2f, 1.0f, 0.0f, 1.0f};
const ImVec4 kHigh{1.0f, 0.0f, 0.0f, 1.0f};

// Alpha is scaled along with the colour, so kLow becomes 0.02, 0.1, 0, 0.1: a faint bar for a
// metric without a range.
ImVec4 tenth(ImVec4 c) { return {c.x * 0.1f, c.y * 0.1f, c.z * 0.1f, c.w * 0.1f}; }

// ImGui hides what follows "##" but hashes it into the id, so two keys whose translations read the
// same still make distinct buttons.
std::string caption(const info_rows::Language& lang, const char* key) {
    return fmt::format("{}##{}", info_rows::tr_or_missing(lang, key), key);
}

// Asks about the item submitted last, so it must directly follow the widget it describes.
void span_tooltip(const Range& display) {
    if (!ImGui::IsItemHovered()) return;
    ui::Tooltip tip;
    const std::string text = fmt::format("{} - {}", info_rows::f64_text(display.min), info_rows::f64_text(display.max));
    ImGui::TextUnformatted(text.c_str(), text.c_str() + text.size());
}

}  // namespace

void plan_heat_controls(bool& ranges, const info_rows::Language& lang, Heat* heat, bool& changed, bool& hide) {
    ImGui::Checkbox(caption(lang, "ranges").c_str(), &ranges);
    ImGui::SameLine();
    if (ImGui::Button(caption(lang, "clear").c_str())) {
        if (heat) heat_clear(*heat);
        changed = true;
    }
    ImGui::SameLine();
    if (ImGui::Button(caption(lang, "hide").c_str())) hide = true;
}

void heat_range_row(HeatRange& range, bool ranges, ImVec2 size, bool& changed, HeatMetric metric) {
    // The rows reuse labels such as "##span"; the metric's number on the id stack keeps their
    // widgets apart.
    ui::Id key{static_cast<int>(metric)};
    if (ranges) {
        clamp_display(range);
        ui::RangeSliderLook look;
        look.width = size.x;
        look.height = size.y;
        look.low = kLow;
        look.high = kHigh;
        look.enabled = range.enabled;
        look.show_values = false;
        // The slider works on copies: it would also tidy an inverted span,
        // which is the model's to keep. It speaks floats; the bounds stay
        // exact until the operator drags.
        float lo = static_cast<float>(range.display.min), hi = static_cast<float>(range.display.max);
        if (ui::range_slider("##span", lo, hi, static_cast<float>(range.actual.min),
                             static_cast<float>(range.actual.max), look)) {
            range.display = {lo, hi};
            changed = true;
        }
        span_tooltip(range.display);
        ImGui::SameLine();
    }
    const std::string label = fmt::format("{}##enabled", heat_metric_name(metric));
    if (ImGui::Checkbox(label.c_str(), &range.enabled)) changed = true;
    span_tooltip(range.display);
}

void heat_add_row(bool ranges, ImVec2 size, HeatMetric metric, Heat* heat, std::optional<HeatMetric>& picked) {
    ui::Id key{static_cast<int>(metric)};
    if (ranges) {
        ui::RangeSliderLook look;
        look.width = size.x;
        look.height = size.y;
        look.low = tenth(kLow);
        look.high = tenth(kHigh);
        look.enabled = false;
        look.show_values = false;
        float lo = 0.0f, hi = 1.0f;
        (void)ui::range_slider("##span", lo, hi, 0.0f, 1.0f, look);
        ImGui::SameLine();
    }
    const std::string label = fmt::format("{}##add", heat_metric_name(metric));
    // The width counts the visible name without "##add", which keeps the clickable area from
    // running to the end of the line.
    if (ImGui::Selectable(label.c_str(), false, 0, ImVec2(ImGui::CalcTextSize(label.c_str(), nullptr, true).x, 0.0f))) {
        if (heat) heat->fields.try_emplace(metric, new_heat_range(metric));
        picked = metric;
    }
}

void plan_heat_view(PlansState& state, std::span<const HeatMetric> offered, const info_rows::Language& lang) {
    bool changed = false, hide = false;
    std::optional<HeatMetric> picked;
    {
        ui::Child area{"plan_heat", ImVec2(0.0f, 0.0f), false, ImGuiWindowFlags_HorizontalScrollbar};
        if (area && state.selected_entry && *state.selected_entry < state.history.size()) {
            // This copy of the shared pointer keeps the heat alive while the rows hold raw
            // pointers into it.
            const std::shared_ptr<Heat> cell = state.history[*state.selected_entry].heat;
            Heat* heat = cell.get();
            plan_heat_controls(state.ranges, lang, heat, changed, hide);
            const float h = ImGui::GetTextLineHeight();
            const ImVec2 size(12.0f * h, h);
            for (HeatMetric metric : offered) {
                HeatRange* range = nullptr;
                if (heat)
                    if (auto it = heat->fields.find(metric); it != heat->fields.end()) range = &it->second;
                if (range)
                    heat_range_row(*range, state.ranges, size, changed, metric);
                else
                    heat_add_row(state.ranges, size, metric, heat, picked);
            }
        }
    }
    // The order matters if flags coincide: hiding comes after recolouring and so blanks the
    // colours, and a pick comes last because it recolours the graph itself.
    if (changed) apply_heat(state);
    if (hide) hide_heat(state);
    if (picked) heat_pick_metric(state, *picked);
}

}  // namespace velk::tree::instance::database::plans
