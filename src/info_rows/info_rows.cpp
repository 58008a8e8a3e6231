#include "info_rows/info_rows.h"

#include "info_rows/value_text.h"
#include "text/unescape.h"
#include "text/utf8.h"
#include "ui/buttons.h"
#include "ui/fit_table.h"
#include "ui/labels.h"
#include "ui/scope.h"
#include "ui/shown_text.h"
#include "ui/text_input.h"

#include <imgui.h>

#include <algorithm>
#include <cfloat>

#include <fmt/format.h>

#include <string>

namespace velk::info_rows {
namespace {

void text(std::string_view s) { ui::text(s); }

template <class Value>
void row_of(std::string_view key, const Language& lang, const Value& value_text) {
    // Numbers and booleans always give a text, so the skip rule of the text
    // row never applies to them.
    if (value_text.empty()) return;
    info_row([&](RowLayout& row) { info_row_body(row, key, lang, value_text); });
}

}  // namespace

void RowLayout::next_item() {
    if (!first_) ImGui::SameLine();
    first_ = false;
}

void tr_label(std::string_view key, const Language& lang) {
    const auto caption = tr(lang.texts, key);
    text(caption ? *caption : key);
}

void value_label(std::string_view s) { ui::coloured_label(s, ui::strong_text_colour()); }

void begin_info_row() {
    ImGui::BeginGroup();
    // Labels sit on the frame-padding baseline, so the row is as high as a
    // button or field and the texts are centred in it.
    ImGui::AlignTextToFramePadding();
}

void end_info_row() { ImGui::EndGroup(); }

void info_row_body(RowLayout& row, std::string_view key, const Language& lang, std::string_view value) {
    row.next_item();
    tr_label(key, lang);
    row.next_item();
    value_label(value);
}

void info_row_datetime_body(RowLayout& row, std::string_view key, const Language& lang,
                            std::chrono::sys_seconds utc) {
    info_row_body(row, key, lang, datetime_text(utc));
}

void info_row_bool(std::string_view key, bool value, const Language& lang) { row_of(key, lang, bool_text(value)); }
void info_row_f32(std::string_view key, float value, const Language& lang) { row_of(key, lang, f32_text(value)); }
void info_row_f64(std::string_view key, double value, const Language& lang) { row_of(key, lang, f64_text(value)); }
void info_row_i32(std::string_view key, std::int32_t value, const Language& lang) {
    row_of(key, lang, fmt::format("{}", value));
}
void info_row_port(std::uint16_t port, const Language& lang) { row_of("port", lang, fmt::format("{}", port)); }
void info_row_u32(std::string_view key, std::uint32_t value, const Language& lang) {
    row_of(key, lang, fmt::format("{}", value));
}
void info_row_u64(std::string_view key, std::uint64_t value, const Language& lang) {
    row_of(key, lang, fmt::format("{}", value));
}

void info_row_role(std::string_view role, const Language& lang) {
    info_row([&](RowLayout& row) { info_row_body(row, "role", lang, role); });
}

void info_row_str(std::string_view key, std::string_view value, const Language& lang) {
    if (value.empty()) return;
    info_row([&](RowLayout& row) { info_row_body(row, key, lang, value); });
}

void info_row_datetime(std::string_view key, std::chrono::sys_seconds utc, const Language& lang) {
    info_row([&](RowLayout& row) { info_row_datetime_body(row, key, lang, utc); });
}

void show_result_lines(std::string_view name, std::string_view status_text, std::optional<std::string_view> body) {
    text(name);
    text(status_text);
    if (!body || body->empty()) return;
    // Drawn in every frame of a hover: only as much of the body is read as
    // a text is ever shown of, however long the reply was.
    const std::string_view head = ui::shown_prefix(*body, ui::kShownTextBytes);
    if (text::is_valid_utf8(head)) text(text::unescape_output(head));
}

bool clear_filters_button(const Language& lang, bool filtered) {
    const ui::IdLabel label(tr_or_missing(lang, "clear_filters"), "clear_filters");
    return ui::filter_button(label.c_str(), filtered);
}

bool tr_label_edit(std::string_view key, const Language& lang, std::string* filter) {
    ui::cell_text(tr_or_missing(lang, key));
    if (filter == nullptr) return false;
    const ui::HeaderFill fill;
    ImGui::SetNextItemWidth(-FLT_MIN);
    return ui::input_text("##filter", *filter);
}

void collapsing_translated(std::span<const std::string> lines, std::string_view key, const Language& lang) {
    if (lines.empty()) return;
    const auto caption = tr(lang.texts, key);
    const std::string_view title = caption ? *caption : key;
    // The ID is the untranslated key (our own fixed text) and the title is
    // drawn through "%s", so renaming the title never moves the state.
    const std::string id(key);
    ui::TreeNodeKey section(id.c_str(), ImGuiTreeNodeFlags_DefaultOpen | ImGuiTreeNodeFlags_Framed, title);
    if (!section) return;
    for (const std::string& line : lines) info_row_str("", line, lang);
}

void port_edit_row(std::uint16_t& port, const Language& lang) {
    ImGui::AlignTextToFramePadding();
    tr_label("port", lang);
    ImGui::SameLine();
    int value = port;
    ImGui::SetNextItemWidth(-FLT_MIN);
    if (ImGui::DragInt("##port", &value, 0.25f, 0, 65535, "%d", ImGuiSliderFlags_AlwaysClamp))
        port = static_cast<std::uint16_t>(std::clamp(value, 0, 65535));
}

}  // namespace velk::info_rows
