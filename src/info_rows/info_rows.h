#pragma once
// The name-and-value lines of the detail panels: a translated caption, then
// the value in the strong text colour, one horizontal row each. Stateless:
// every call draws into the current ImGui window and returns. GUI thread only.
#include "info_rows/language.h"

#include <chrono>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>

namespace velk::info_rows {

// Places the items of one row left to right: every item after the first goes
// on the same line. Handed to the body of `info_row`.
class RowLayout {
public:
    void next_item();

private:
    bool first_ = true;
};

// Caption of `key`, or the key itself when the language has no text for it.
void tr_label(std::string_view key, const Language& lang);
// `text` in the strong text colour.
void value_label(std::string_view text);

void begin_info_row();
void end_info_row();

// Runs `body(RowLayout&)` inside one row whose items are vertically centred
// on the height of an interactive widget.
template <class Body>
void info_row(Body&& body) {
    begin_info_row();
    RowLayout row;
    std::forward<Body>(body)(row);
    end_info_row();
}

// The standard body: `tr_label` of the key, then `value_label` of the value.
void info_row_body(RowLayout& row, std::string_view key, const Language& lang, std::string_view value);
// The timestamp body: the key, then the UTC date and time as `datetime_text` writes it.
void info_row_datetime_body(RowLayout& row, std::string_view key, const Language& lang,
                            std::chrono::sys_seconds utc);

// Typed rows. All are drawn always, except `info_row_str`, which draws
// nothing at all (no caption either) for an empty text.
void info_row_bool(std::string_view key, bool value, const Language& lang);
void info_row_f32(std::string_view key, float value, const Language& lang);
void info_row_f64(std::string_view key, double value, const Language& lang);
void info_row_i32(std::string_view key, std::int32_t value, const Language& lang);
void info_row_port(std::uint16_t port, const Language& lang);  // key "port"
void info_row_u32(std::string_view key, std::uint32_t value, const Language& lang);
void info_row_u64(std::string_view key, std::uint64_t value, const Language& lang);
void info_row_role(std::string_view role, const Language& lang);  // key "role", also when empty
void info_row_str(std::string_view key, std::string_view value, const Language& lang);
// The caption "port", then a drag field over the width left: whole ports
// from 0 to 65535, a quarter port per point dragged, clamped into range.
void port_edit_row(std::uint16_t& port, const Language& lang);
void info_row_datetime(std::string_view key, std::chrono::sys_seconds utc, const Language& lang);

// Hover content for a reply with an HTTP status other than 200: the request's
// name, the status text (already unescaped by the caller) and, when the body
// is valid UTF-8 and not empty, the body unescaped. Not selectable.
void show_result_lines(std::string_view name, std::string_view status_text, std::optional<std::string_view> body);

// A table header cell: the caption cut with an ellipsis when it is wider than
// the column ("????" for a missing key), and below it, when `filter` is
// given, a single-line field bound to it over the width left in the cell.
// True in the frame the filter text changed.
bool tr_label_edit(std::string_view key, const Language& lang, std::string* filter);

// The "Clear Filters" button above a filtered table ("###clear_filters"):
// filled with the filter colour (ui::filter_set_colour) while `filtered`,
// so that hidden rows show at a glance, with the plain button colour
// otherwise. True when clicked; the caller clears its own filters.
bool clear_filters_button(const Language& lang, bool filtered);

// A collapsing section titled with the caption of `key` (the key itself when
// missing), open the first time it is shown; its state is kept under the
// untranslated key, so a language switch keeps it open or closed. Nothing is
// drawn for an empty list; empty lines are skipped in the body.
void collapsing_translated(std::span<const std::string> lines, std::string_view key, const Language& lang);

}  // namespace velk::info_rows
