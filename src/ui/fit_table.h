#pragma once
// The one way the console's tables size their columns: every column starts
// wide enough for the widest text drawn in it, stays resizable, and widens
// again when new rows bring a wider text. GUI thread only.
#include "ui/function_ref.h"
#include "ui/row_cells.h"

#include <imgui.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <type_traits>

namespace velk::ui {

// Names one set of rows: a new reply shows up as a new key. Built from where
// the rows live and how many there are, the way the filter caches tell lists
// apart; `salt` lets a caller fold in anything else that changes the texts.
std::uint64_t rows_key(const void* rows, std::size_t count, std::uint64_t salt = 0);

// Fits the columns of the current table. Construct it right after the
// columns are set up (before the first row) and let it end before the table
// does. In the first frame a table is shown, and in a frame whose `rows` key
// differs from the last one, it measures what that frame draws in each
// column, and every row when it is handed them (below); the next frame
// applies it. The first fit is exact, later ones
// only widen, so a column the operator widened keeps its width. A caption
// that changes width with the same rows (another language) fits its column
// again, narrower as well, unless the operator resized that column. Stretch
// columns and those in `keep_mask` (one bit per column) keep their width.
// The widths and keys live in ImGui's own per-window storage beside the
// table's other remembered state.
//
// A list whose rows come from a reply hands the fit a walk over every row
// (`every_row`, called with a `RowCells` that it tells each cell of each
// row, as it is drawn): a fit then counts every row, not only those the
// first frame draws, so a text past the first screen, or one a filter shows
// later, stands whole in its column, and a filter changes no width. It runs
// only in a frame that fits (new rows, a caption that changed), once per
// reply, and widens the columns in that frame already; it must outlive the
// fit, so it is passed as a named callable. A column ImGui sizes itself to
// what it drew (one the operator cannot resize) counts the rows out of view
// as drawn, in every frame.
//
// Columns in `translated_mask` (one bit per column) show texts of the
// language in their rows too, as a status: when a caption changes, they fit
// the rows as the new language shows them, and forget the widths the rows
// had in the last one.
//
// As a spreadsheet's auto-fit stops at a width, a fit gives a long text no
// more than `kFitShareOfView` of the width the table shows (`fit_width`):
// the cell ends in the mark there and shows whole on hover, and the columns
// after it stay in view. A text of at most 64 characters (an identifier, a
// short value) always counts whole, and so does a caption. A column the
// operator drags wider keeps that width.
//
// A fit measures in the first frame that draws new rows and applies in the
// next, so new rows stand fitted `kFramesToFit` frames after the frame that
// took them.
inline constexpr int kFramesToFit = 2;
inline constexpr float kFitShareOfView = 0.3f;

// The width a cell of `text`, `full` wide, asks of its column in the current
// table: all of it for a text of at most 64 characters or one within the
// share of the view, and the share for a longer text. `full` outside a
// table.
float fit_width(std::string_view text, float full);

// Where an item that draws `text` (`full` wide) stands in the current table
// cell: the width it asks of its column (`fit_width`) and the width it is
// drawn in, no wider than the column's room. Both are `full` outside a table.
struct CellRoom {
    float asked = 0.0f;
    float drawn = 0.0f;
};
CellRoom cell_room(std::string_view text, float full);

// The height ImGui draws a table row with whose tallest item is `content`
// high: the item and the cell padding above and below it, in whole pixels. A clipped list
// hands its clipper this pitch and asks it of every row as the row's least
// height, so the list ends where its last row does and every row, the last
// ones too, scrolls into view.
float row_pitch(float content);
// A row of one line of text.
float text_row_pitch();
// A row holding a framed widget: a check box, a field, a button.
float frame_row_pitch();

// The outer height of a table that scrolls both ways and is as tall as its
// rows: its header row (`header` high), `rows` body rows of `pitch` and the
// room of its sideways bar (`bar`, see sideways_bar_room), which takes its
// height from the rows' view, so every row stands whole above the bar. Where
// that is more than `limit` it scrolls in `limit`, but never in less than
// `least`.
inline constexpr float kLeastScrollingTableHeight = 200.0f;
float rows_table_height(float header, std::size_t rows, float pitch, float bar, float limit,
                        float least = kLeastScrollingTableHeight);
// The room to keep for the sideways bar of the table `str_id` of the current
// ID scope: the bar's height where the table showed one when last drawn, or
// was never drawn (its first frame then has every row whole), else none, so
// a table whose columns fit ends at its last row. Whether the bar shows
// follows from the widths alone, never from the height, so the two settle.
float sideways_bar_room(const char* str_id);

// Under a filter: a clipped list whose filter changed (`filter_changes`, a
// count its owner keeps) shows its rows from the first, not from the offset
// it stood at over the old rows. Call inside the list's scrolling table or
// window, every frame; the first call only takes note.
void first_row_after_filter_change(std::uint64_t filter_changes);

class [[nodiscard]] FitColumns {
public:
    using EveryRow = FunctionRef<void(RowCells&)>;

    explicit FitColumns(std::uint64_t rows, std::uint64_t keep_mask = 0, std::uint64_t translated_mask = 0);
    template <class Walk>
        requires std::is_invocable_v<Walk&, RowCells&>
    FitColumns(std::uint64_t rows, Walk& every_row, std::uint64_t keep_mask = 0, std::uint64_t translated_mask = 0)
        : FitColumns(rows, EveryRow(every_row), keep_mask, translated_mask) {}
    ~FitColumns();
    FitColumns(const FitColumns&) = delete;
    FitColumns& operator=(const FitColumns&) = delete;

private:
    FitColumns(std::uint64_t rows, std::optional<EveryRow> every_row, std::uint64_t keep_mask,
               std::uint64_t translated_mask);

    // Hands `every_row_` every row, once in a frame that fits.
    void walk_every_row();

    std::uint64_t keep_mask_ = 0;
    std::uint64_t translated_mask_ = 0;
    std::optional<EveryRow> every_row_;
    std::array<float, RowCells::kMaxColumns> whole_{};  // what every row asked of each column
    bool walked_ = false;
    std::uint64_t applied_ = 0;  // the columns whose width this frame set
    bool measure_ = false;
};

// The width the table `str_id` (in the current ID scope) needed last frame
// for all its columns, vertical scroll bar included; 0 before it was first
// shown. Given as its outer width, a table without its own horizontal
// scrolling stays as wide as its columns, so a surrounding area that scrolls
// sideways keeps its scroll bar at the area's foot, in view.
float fitted_table_width(const char* str_id);

// The available width, or the width the columns needed last frame where that
// is more: the table spans the area as usual and only grows past it (for an
// area that scrolls sideways) when its columns would be squeezed.
float full_or_fitted_width(const char* str_id);

// A cell's text on one line: line breaks show as spaces, so a row keeps the
// height its list was clipped with. It reports the width `fit_width` gives
// it to the table, for fitting and a double click on a column border. When the
// column is narrower the text ends in an ellipsis, and hovering it (or any
// text that had a line break) shows the whole text. `after`: the width of
// what follows the text on its line (a header's check box), which the text
// leaves room for as long as it keeps its first letters and mark, and in a
// header asks of the column with its own.
void cell_text(std::string_view text, float after = 0.0f);

// The width `cell_text` reports for `text`.
float cell_text_width(std::string_view text);

// Tells the current table column that its header needs `width` for its
// caption, the way ImGui's own header widget does, so a double click on the
// border keeps the caption whole even when a filter box fills the cell.
void header_needs(float width);

// Around a control that fills its header cell, as a filter box does: it
// takes whatever width the column has, so its extent is no need of its own,
// and counted it would hold a column at any width it once had. Inside this
// guard it needs only the width its column was set up with.
class [[nodiscard]] HeaderFill {
public:
    HeaderFill();
    ~HeaderFill();
    HeaderFill(const HeaderFill&) = delete;
    HeaderFill& operator=(const HeaderFill&) = delete;

private:
    float reach_ = 0.0f;  // the cell's extent before the control
    bool active_ = false;  // in a header cell
};

// A plain caption in a header row that counts for its column's width, which
// a label there does not by itself (ImGui counts only its own header widget).
void header_label(const char* text);

}  // namespace velk::ui
