#include "ui/fit_table.h"

#include "ui/frame_request.h"
#include "ui/shown_text.h"
#include "ui/whole_text.h"

#include <imgui_internal.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <span>

namespace velk::ui {
namespace {

// What the next frame applies. kRefit, alone or with new rows: a caption
// changed width.
enum Pending : int { kNone = 0, kExact = 1, kWiden = 2, kRefit = 4 };

// Keys in the outer window's storage, derived from the table's own ID so two
// tables of one window never share them.
ImGuiID storage_key(const ImGuiTable& table, int what) {
    const int seed[2] = {static_cast<int>(table.ID), what};
    return ImHashData(seed, sizeof(seed), 0x5f17u);
}
constexpr int kRowsKey = -1;
constexpr int kPending = -2;
// Per column, what its header row needed in the last frame: 1000 + column.
constexpr int kHeaderWidth = 1000;
// Per column, the widest body the fits have seen since the first one, rows
// since scrolled away included: 2000 + column.
constexpr int kBodyWidth = 2000;
// Per column, the width a caption change gives it: 3000 + column.
constexpr int kRefitWidth = 3000;
// Per column, its width as the fit last left it; a column whose width
// differs was resized by hand: 4000 + column.
constexpr int kFitWidth = 4000;
// Per column, what every row of the last reply asked of it, those out of
// view too: 5000 + column.
constexpr int kWholeWidth = 5000;

bool is_kept(const ImGuiTableColumn& column, int n, std::uint64_t keep_mask) {
    if (column.Flags & ImGuiTableColumnFlags_WidthStretch) return true;
    return n < 64 && ((keep_mask >> n) & 1u) != 0;
}

// Where the first line break at or after `from` is, or npos. Two memchr
// scans: find_first_of calls memchr once per character.
std::size_t line_break(std::string_view text, std::size_t from = 0) {
    if (from >= text.size()) return std::string_view::npos;
    const char* begin = text.data() + from;
    const std::size_t count = text.size() - from;
    const auto* lf = static_cast<const char*>(std::memchr(begin, '\n', count));
    const std::size_t until = lf != nullptr ? static_cast<std::size_t>(lf - begin) : count;
    const auto* cr = static_cast<const char*>(std::memchr(begin, '\r', until));
    if (cr != nullptr) return from + static_cast<std::size_t>(cr - begin);
    return lf != nullptr ? from + until : std::string_view::npos;
}

// Calls `fn` for each line of `text` (a "\r\n" counts as one break).
template <class Fn>
void for_each_line(std::string_view text, Fn&& fn) {
    std::size_t start = 0;
    while (true) {
        const std::size_t at = line_break(text, start);
        if (at == std::string_view::npos) {
            fn(text.substr(start));
            return;
        }
        fn(text.substr(start, at - start));
        start = at + 1;
        if (text[at] == '\r' && start < text.size() && text[start] == '\n') ++start;
    }
}

// Every line measured here is bounded already: a long one's width is kept.
float line_width(std::string_view line) { return text_width(line); }

// The share of what `table` shows that a fit gives a column for a long text.
float view_share(const ImGuiTable& table) {
    const float area = table.OuterWindow->InnerClipRect.GetWidth();
    // A table as wide as its columns, in an area that scrolls sideways,
    // shows as much as the area does: its own width follows the fit, and a
    // share of that would narrow with every column it narrowed.
    const bool as_wide_as_columns =
        !(table.Flags & ImGuiTableFlags_ScrollX) && (table.OuterWindow->Flags & ImGuiWindowFlags_HorizontalScrollbar);
    const float view = as_wide_as_columns ? area : std::min(table.OuterRect.GetWidth(), area);
    return kFitShareOfView * std::max(view, 0.0f);
}

// Texts of at most this many characters count whole for their column's fit.
constexpr std::size_t kWholeChars = 64;

// Whether `text` holds more than `kWholeChars` characters.
bool has_more_than_whole_chars(std::string_view text) {
    if (text.size() <= kWholeChars) return false;
    std::size_t chars = 0;
    for (const char c : text)
        if ((static_cast<unsigned char>(c) & 0xC0u) != 0x80u && ++chars > kWholeChars) return true;
    return false;
}

// ImGui sizes a column the operator cannot resize itself, in every frame,
// to what the last frame drew in it, and fits any column to that on a
// double click on its border: the rows out of view count as drawn there,
// at what every row asked when the fit measured them.
void count_rows_out_of_view(ImGuiTable& table, ImGuiStorage& storage, std::uint64_t keep_mask) {
    for (int n = 0; n < std::min(table.ColumnsCount, RowCells::kMaxColumns); ++n) {
        ImGuiTableColumn& column = table.Columns[n];
        if (is_kept(column, n, keep_mask)) continue;
        const float whole = storage.GetFloat(storage_key(table, kWholeWidth + n), 0.0f);
        if (whole > 0.0f) column.ContentMaxXUnfrozen = std::max(column.ContentMaxXUnfrozen, column.WorkMinX + whole);
    }
}

}  // namespace

std::uint64_t rows_key(const void* rows, std::size_t count, std::uint64_t salt) {
    std::uint64_t h = reinterpret_cast<std::uintptr_t>(rows);
    h ^= (static_cast<std::uint64_t>(count) + 0x9e3779b97f4a7c15ull + (h << 6) + (h >> 2));
    h ^= (salt + 0x9e3779b97f4a7c15ull + (h << 6) + (h >> 2));
    // Zero marks a table that was never shown. Only zero itself moves: a
    // forced low bit would make lists one row or one version apart alike.
    return h != 0 ? h : 1u;
}

FitColumns::FitColumns(std::uint64_t rows, std::uint64_t keep_mask, std::uint64_t translated_mask)
    : FitColumns(rows, std::nullopt, keep_mask, translated_mask) {}

FitColumns::FitColumns(std::uint64_t rows, std::optional<EveryRow> every_row, std::uint64_t keep_mask,
                       std::uint64_t translated_mask)
    : keep_mask_(keep_mask), translated_mask_(translated_mask), every_row_(every_row) {
    ImGuiTable* table = ImGui::GetCurrentTable();
    if (table == nullptr || table->IsLayoutLocked) return;
    ImGuiStorage* storage = table->OuterWindow->DC.StateStorage;
    const ImGuiID pending_key = storage_key(*table, kPending);
    const int pending = storage->GetInt(pending_key, kNone);
    // Negative: a frame measured but never reached its end; measure again.
    if (pending < 0) measure_ = true;
    if (pending > 0) {
        const bool exact = (pending & kExact) != 0;
        const bool refit = (pending & kRefit) != 0;
        for (int n = 0; n < table->ColumnsCount; ++n) {
            ImGuiTableColumn& column = table->Columns[n];
            if (is_kept(column, n, keep_mask_)) continue;
            const float width = storage->GetFloat(storage_key(*table, n), -1.0f);
            if (width < 0.0f) continue;
            // A caption change sets a column the fit still owns to what it
            // needs under the new caption, narrower too; one the operator
            // resized keeps its width.
            const float fitted = storage->GetFloat(storage_key(*table, kFitWidth + n), -1.0f);
            const bool owned = fitted >= 0.0f && std::abs(column.WidthRequest - fitted) <= 0.5f;
            float target = -1.0f;
            if (exact) {
                target = width;
            } else if (refit && owned) {
                target = storage->GetFloat(storage_key(*table, kRefitWidth + n), width);
            } else if ((pending & kWiden) != 0 && width > column.WidthRequest) {
                target = width;
            }
            if (target >= 0.0f) {
                column.WidthRequest = target;
                applied_ |= std::uint64_t{1} << n;
            }
            // ImGui's own fit of a new table's first frames looks at the
            // body and its own header widget only: left queued, it would
            // undo this one and cut a caption drawn beside a check box.
            column.AutoFitQueue = 0;
        }
        table->IsSettingsDirty = true;
        storage->SetInt(pending_key, kNone);
    }
    const ImGuiID rows_id = storage_key(*table, kRowsKey);
    const auto last = reinterpret_cast<std::uintptr_t>(storage->GetVoidPtr(rows_id));
    if (last != rows) {
        measure_ = true;
        storage->SetInt(pending_key, last == 0 ? -kExact : -kWiden);
        storage->SetVoidPtr(rows_id, reinterpret_cast<void*>(static_cast<std::uintptr_t>(rows)));
    }
    if (!measure_ || !every_row_) return;
    // What every row asks widens its column in this frame already; the
    // next one adds the captions and whatever else the rows drew.
    walk_every_row();
    for (int n = 0; n < std::min(table->ColumnsCount, RowCells::kMaxColumns); ++n) {
        ImGuiTableColumn& column = table->Columns[n];
        const float whole = whole_[static_cast<std::size_t>(n)];
        if (is_kept(column, n, keep_mask_) || whole <= column.WidthRequest) continue;
        column.WidthRequest = whole;
        column.AutoFitQueue = 0;
        applied_ |= std::uint64_t{1} << n;
        table->IsSettingsDirty = true;
    }
}

void FitColumns::walk_every_row() {
    if (walked_ || !every_row_) return;
    walked_ = true;
    // In the texts and the language the rows show now.
    RowCells cells{ImGui::GetCurrentTable()->ColumnsCount};
    (*every_row_)(cells);
    std::ranges::copy(cells.widest(), whole_.begin());
}

FitColumns::~FitColumns() {
    ImGuiTable* table = ImGui::GetCurrentTable();
    if (table == nullptr) return;
    ImGuiStorage* storage = table->OuterWindow->DC.StateStorage;
    const ImGuiID pending_key = storage_key(*table, kPending);
    // What the fit gave a column stands as its own until the operator drags
    // the border, which the table applies after this, at its end.
    for (int n = 0; n < table->ColumnsCount; ++n)
        if ((applied_ >> n) & 1u) storage->SetFloat(storage_key(*table, kFitWidth + n), table->Columns[n].WidthRequest);

    // The cell being built has not reported its extent to its column yet.
    const float open_cell = table->InnerWindow->DC.CursorMaxPos.x;
    const bool open_header = (table->RowFlags & ImGuiTableRowFlags_Headers) != 0;
    const auto header_width = [&](int n) {
        const ImGuiTableColumn& column = table->Columns[n];
        float right = std::max(column.ContentMaxXHeadersUsed, column.ContentMaxXHeadersIdeal);
        if (n == table->CurrentColumn && open_header) right = std::max(right, open_cell);
        return std::max(0.0f, right - column.WorkMinX);
    };
    // A caption that changed width with the same rows (another language,
    // another font size) fits its column again, either way; a column the
    // operator resized under an unchanged caption stays as it is.
    bool header_changed = false;
    for (int n = 0; n < table->ColumnsCount; ++n) {
        if (is_kept(table->Columns[n], n, keep_mask_)) continue;
        const float header = header_width(n);
        const ImGuiID key = storage_key(*table, kHeaderWidth + n);
        const float last = storage->GetFloat(key, -1.0f);
        storage->SetFloat(key, header);
        if (last >= 0.0f && std::abs(header - last) > 0.5f) header_changed = true;
    }
    if (header_changed) {
        const int kind = measure_ ? -storage->GetInt(pending_key, -kWiden) : kNone;
        storage->SetInt(pending_key, -(kind | kRefit));
        measure_ = true;
    }
    if (!measure_) {
        if (every_row_) count_rows_out_of_view(*table, *storage, keep_mask_);
        return;
    }
    const int kind = -storage->GetInt(pending_key, -kWiden);
    // Every row of the reply, those out of view too: walked already where
    // new rows came, here where a caption changed.
    walk_every_row();
    const std::span<const float> whole = whole_;
    for (int n = 0; n < table->ColumnsCount; ++n) {
        const ImGuiTableColumn& column = table->Columns[n];
        if (is_kept(column, n, keep_mask_)) continue;
        float right = std::max(column.ContentMaxXFrozen, column.ContentMaxXUnfrozen);
        if (n == table->CurrentColumn && !open_header) right = std::max(right, open_cell);
        float body = right - column.WorkMinX;
        const auto at = static_cast<std::size_t>(n);
        if (every_row_ && at < whole.size()) {
            body = std::max(body, whole[at]);
            storage->SetFloat(storage_key(*table, kWholeWidth + n), whole[at]);
        }
        body = std::max(0.0f, body);
        const float header = header_width(n);
        storage->SetFloat(storage_key(*table, n), std::max(body, header));
        // The rows in view are not all rows a fit has seen: a caption change
        // keeps the columns as wide as every body measured before it, but
        // for rows that show the language, whose old texts are gone.
        const ImGuiID seen_key = storage_key(*table, kBodyWidth + n);
        const bool translated = n < 64 && ((translated_mask_ >> n) & 1u) != 0;
        const bool afresh = (kind & kExact) != 0 || (translated && (kind & kRefit) != 0);
        const float seen = afresh ? body : std::max(body, storage->GetFloat(seen_key, 0.0f));
        storage->SetFloat(seen_key, seen);
        storage->SetFloat(storage_key(*table, kRefitWidth + n), std::max(seen, header));
    }
    storage->SetInt(pending_key, kind);
    if (every_row_) count_rows_out_of_view(*table, *storage, keep_mask_);
    // The widths are applied in the next frame, which the loop would not
    // draw before the next event.
    request_frame();
}

// In whole pixels: ImGui rounds each line's end toward zero, so at a half-pixel
// step every second row drawn above the screen's top edge comes out half a
// pixel taller (the text log turns the clipper off and draws them all), and
// the rows after them lie lower than the clipper counts, the last one past the
// end of the list.
float row_pitch(float content) { return std::ceil(content + 2.0f * ImGui::GetStyle().CellPadding.y); }

float text_row_pitch() { return row_pitch(ImGui::GetTextLineHeight()); }

float frame_row_pitch() { return row_pitch(ImGui::GetFrameHeight()); }

float rows_table_height(float header, std::size_t rows, float pitch, float bar, float limit, float least) {
    // One spare pixel for the table's outer border.
    const float want = header + static_cast<float>(rows) * pitch + bar + 1.0f;
    return std::min(want, std::max(limit, least));
}

float sideways_bar_room(const char* str_id) {
    const ImGuiTable* last = ImGui::TableFindByID(ImGui::GetID(str_id));
    const bool shown = last == nullptr || last->InnerWindow == nullptr || last->InnerWindow->ScrollbarX;
    return shown ? ImGui::GetStyle().ScrollbarSize : 0.0f;
}

void first_row_after_filter_change(std::uint64_t filter_changes) {
    ImGuiStorage* storage = ImGui::GetStateStorage();
    const ImGuiID seen_key = ImGui::GetID("##filter_seen");
    const ImGuiID count_key = ImGui::GetID("##filter_changes");
    const int count = static_cast<int>(filter_changes);
    const bool seen = storage->GetBool(seen_key, false);
    if (seen && storage->GetInt(count_key, 0) != count) ImGui::SetScrollY(0.0f);
    storage->SetBool(seen_key, true);
    storage->SetInt(count_key, count);
}

float fitted_table_width(const char* str_id) {
    const ImGuiTable* last = ImGui::TableFindByID(ImGui::GetID(str_id));
    if (last == nullptr || last->InnerWindow == nullptr) return 0.0f;
    // ImGui's sum leaves out the padding after the last column.
    const ImGuiStyle& style = ImGui::GetStyle();
    return last->ColumnsAutoFitWidth + style.CellPadding.x + (last->InnerWindow->ScrollbarY ? style.ScrollbarSize : 0.0f);
}

float full_or_fitted_width(const char* str_id) {
    return std::max(fitted_table_width(str_id), ImGui::GetContentRegionAvail().x);
}

float fit_width(std::string_view text, float full) {
    const ImGuiTable* table = ImGui::GetCurrentTable();
    if (table == nullptr) return full;
    const float share = view_share(*table);
    if (full <= share) return full;
    // Its first 64 characters are not held whole: a connection string's
    // would still push the columns after it out of view.
    return has_more_than_whole_chars(text) ? share : full;
}

CellRoom cell_room(std::string_view text, float full) {
    if (ImGui::GetCurrentTable() == nullptr) return {full, full};
    const float room = std::max(ImGui::GetContentRegionAvail().x, 1.0f);
    // Half a point of slack, as rounding leaves a text that fits.
    return {fit_width(text, full), full > room + 0.5f ? room : full};
}

float cell_text_width(std::string_view whole) {
    // A cell is one line: no more of it is measured than any column shows.
    const std::string_view text = shown_line(whole);
    const float mark = text.size() < whole.size() ? line_width(cut_mark()) : 0.0f;
    // Most cells are one line: no blank to measure for them.
    if (line_break(text) == std::string_view::npos) return line_width(text) + mark;
    float width = 0.0f;
    bool first = true;
    const float space = line_width(" ");
    for_each_line(text, [&](std::string_view line) {
        if (!first) width += space;
        first = false;
        width += line_width(line);
    });
    return width + mark;
}

void header_needs(float width) {
    ImGuiTable* table = ImGui::GetCurrentTable();
    if (table == nullptr || table->CurrentColumn < 0) return;
    ImGuiTableColumn& column = table->Columns[table->CurrentColumn];
    column.ContentMaxXHeadersIdeal = std::max(column.ContentMaxXHeadersIdeal, ImGui::GetCursorScreenPos().x + width);
}

HeaderFill::HeaderFill() {
    const ImGuiTable* table = ImGui::GetCurrentTable();
    if (table == nullptr || table->CurrentColumn < 0 || (table->RowFlags & ImGuiTableRowFlags_Headers) == 0) return;
    reach_ = table->InnerWindow->DC.CursorMaxPos.x;
    active_ = true;
}

HeaderFill::~HeaderFill() {
    if (!active_) return;
    const ImGuiTable* table = ImGui::GetCurrentTable();
    if (table == nullptr || table->CurrentColumn < 0) return;
    const ImGuiTableColumn& column = table->Columns[table->CurrentColumn];
    const float first = (column.Flags & ImGuiTableColumnFlags_WidthFixed) ? column.InitStretchWeightOrWidth : 0.0f;
    table->InnerWindow->DC.CursorMaxPos.x = std::max(reach_, column.WorkMinX + std::max(0.0f, first));
}

void header_label(const char* text) {
    header_needs(ImGui::CalcTextSize(text).x);
    ImGui::TextUnformatted(text);
}

void cell_text(std::string_view whole, float after) {
    ImGuiWindow* window = ImGui::GetCurrentWindow();
    if (window->SkipItems) return;
    // Drawn and measured only as far as any column shows it; the width
    // reported (and so the fit) is that of the shown part and its mark.
    const std::string_view text = shown_line(whole);
    const bool cut = text.size() < whole.size();
    const bool has_break = line_break(text) != std::string_view::npos;
    const float full = has_break || cut ? cell_text_width(whole) : line_width(text);
    const float height = ImGui::GetTextLineHeight();
    const ImVec2 pos = window->DC.CursorPos;
    const float avail = ImGui::GetContentRegionAvail().x;
    // What follows gives way before the text is cut below two letters'
    // room, about a letter and the mark.
    const float room = std::max(avail - after, std::min({avail, full, 2.0f * ImGui::GetFontSize()}));
    if (ImGuiTable* table = ImGui::GetCurrentTable();
        table != nullptr && (table->RowFlags & ImGuiTableRowFlags_Headers) != 0)
        header_needs(full + after);
    // The column is asked for a long text's share of the view only, while
    // the item covers all that is drawn, up to the column's edge and its
    // mark: the whole of it answers a hover.
    CellRoom cell = cell_room(text, full);
    if (after > 0.0f && full > room + 0.5f) cell.drawn = std::max(room, 1.0f);
    const ImRect bb(pos, ImVec2(pos.x + cell.drawn, pos.y + height));
    ImGui::ItemSize(ImVec2(cell.asked, height), 0.0f);
    if (!ImGui::ItemAdd(bb, 0)) return;
    const bool clipped = cut || full > room + 0.5f;
    const float clip_x = pos.x + std::max(room, 0.0f);
    float x = pos.x;
    const float space = has_break ? line_width(" ") : 0.0f;
    bool done = false;
    for_each_line(text, [&](std::string_view line) {
        if (done) return;
        const char* begin = line.data();
        const char* end = begin + line.size();
        // One line is the whole text, measured above.
        const float w = has_break ? line_width(line) : full;
        if (!clipped || x + w <= clip_x) {
            // RenderText, not the draw list: ImGui's log (copy to clipboard,
            // the tests' captures) sees the cell like any other label. A
            // long line in a column as wide as it is laid out as far as the
            // table shows it.
            const std::string_view seen = visible_part(x, line);
            ImGui::RenderText(ImVec2(x, pos.y), seen.data(), seen.data() + seen.size(), false);
        } else {
            const ImVec2 size(w, height);
            ImGui::RenderTextEllipsis(window->DrawList, ImVec2(x, pos.y), ImVec2(clip_x, pos.y + height), clip_x,
                                      clip_x, begin, end, &size);
            done = true;
        }
        x += w + space;
        if (x >= clip_x) done = true;
    });
    // All that is shown fits: the mark still says the text goes on.
    if (cut && !done) {
        const std::string_view mark = cut_mark();
        ImGui::RenderText(ImVec2(x - space, pos.y), mark.data(), mark.data() + mark.size(), false);
    }
    // Past the edge of a view that scrolls sideways it is cut as well.
    whole_text_on_hover(whole, clipped || has_break || cut_by_clip(pos.x, full));
}

}  // namespace velk::ui
