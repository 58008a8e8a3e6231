#include "ui/row_cells.h"

#include "ui/fit_table.h"
#include "ui/shown_text.h"

#include <imgui.h>

#include <algorithm>
#include <cmath>

namespace velk::ui {
namespace {

constexpr float kBoundUnits = 64.0f;  // a bound counts 1/64 of a point

// What a line break counts: more than the other bytes of a shown line sum
// to, so a text holding one is never turned away, and little enough that a
// line of nothing but breaks does not overflow the sum.
constexpr std::uint32_t kAlwaysMeasured = 1u << 17;
static_assert(static_cast<std::uint64_t>(kAlwaysMeasured) * kShownLineBytes < (std::uint64_t{1} << 32));

// The toolkit sums a line's advances one by one in floats: each sum may
// round up by half a unit in the last place.
float with_float_rounding(float bound, std::size_t count) {
    return bound + bound * static_cast<float>(count) * 1.2e-7f;
}

}  // namespace

RowCells::RowCells(int columns) : columns_(std::clamp(columns, 0, kMaxColumns)) {
    const ImFont* font = ImGui::GetFont();
    const float scale = ImGui::GetFontSize() / font->FontSize;
    // A glyph's advance as the toolkit takes it when it lays a line out.
    const auto advance = [&](int c) {
        return (c < font->IndexAdvanceX.Size ? font->IndexAdvanceX[c] : font->FallbackAdvanceX) * scale;
    };
    // Any byte from 0x80 starts at most one glyph: a code point's first
    // byte, or a stray one that the toolkit draws as the fallback.
    float widest = font->FallbackAdvanceX * scale;
    for (const ImFontGlyph& glyph : font->Glyphs) widest = std::max(widest, glyph.AdvanceX * scale);
    const auto units = [](float points) { return static_cast<std::uint32_t>(std::ceil(std::max(points, 0.0f) * kBoundUnits)); };
    for (int c = 0; c < 0x80; ++c) {
        byte_bound_[static_cast<std::size_t>(c)] = units(advance(c));
        widest = std::max(widest, advance(c));
    }
    for (int c = 0x80; c < 0x100; ++c) byte_bound_[static_cast<std::size_t>(c)] = units(widest);
    byte_bound_['\n'] = kAlwaysMeasured;
    byte_bound_['\r'] = kAlwaysMeasured;
    widest_byte_ = static_cast<float>(units(widest)) / kBoundUnits;
    mark_ = text_width(cut_mark());
}

bool RowCells::may_be_wider(std::string_view shown, bool cut, float widest) const {
    const float mark = cut ? mark_ : 0.0f;
    const std::size_t count = shown.size();
    // The toolkit rounds a width up to a whole point.
    if (with_float_rounding(static_cast<float>(count) * widest_byte_, count) + 1.0f + mark <= widest) return false;
    std::uint32_t sum = 0;
    for (const char c : shown) sum += byte_bound_[static_cast<unsigned char>(c)];
    if (sum >= kAlwaysMeasured) return true;
    return std::ceil(with_float_rounding(static_cast<float>(sum) / kBoundUnits, count)) + mark > widest;
}

void RowCells::text(int column, std::string_view whole) {
    if (column < 0 || column >= columns_) return;
    float& widest = widest_[static_cast<std::size_t>(column)];
    const std::string_view shown = shown_line(whole);
    if (!may_be_wider(shown, shown.size() < whole.size(), widest)) return;
    widest = std::max(widest, fit_width(shown, cell_text_width(whole)));
}

void RowCells::first_line(int column, std::string_view text) {
    if (column < 0 || column >= columns_) return;
    float& widest = widest_[static_cast<std::size_t>(column)];
    const std::string_view shown = first_shown_line(text);
    const bool cut = shown.size() < text.size();
    if (!may_be_wider(shown, cut, widest)) return;
    widest = std::max(widest, fit_width(shown, text_width(shown) + (cut ? mark_ : 0.0f)));
}

void RowCells::width(int column, float width) {
    if (column < 0 || column >= columns_) return;
    float& widest = widest_[static_cast<std::size_t>(column)];
    widest = std::max(widest, width);
}

}  // namespace velk::ui
