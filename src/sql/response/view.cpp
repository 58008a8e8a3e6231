/*
 * Draws the result entries one under another and moves their requests on while doing so. For each
 * entry the header row comes first, then the reply is polled, so the SQL, slider and Markdown
 * drawn below already show a reply that arrived in this frame. Clicks on fetch, close and delete
 * act on the entry at once, except that removing it from the list waits until all entries are
 * drawn.
 */
#include "sql/response/view.h"

#include "info_rows/info_rows.h"
#include "text/clipboard.h"
#include "ui/code_view.h"
#include "ui/gtk_file_dialog.h"
#include "ui/labels.h"
#include "ui/range_slider.h"
#include "ui/scope.h"

#include <imgui.h>
#include <imgui_internal.h>

#include <fmt/format.h>

#include <optional>

namespace velk::sql::response {

namespace {

ui::FileDialog& default_export_dialog() {
    static ui::GtkFileDialog dialog;
    return dialog;
}

// Tables longer than this get the row slider.
constexpr std::size_t kSliderRows = 12;

std::string caption(const info_rows::Language& lang, std::string_view key) {
    return fmt::format("{}###{}", info_rows::tr_or_missing(lang, key), key);
}

// Reads the latest result: after an error the controls go, though the rows fetched so far stay in
// the table.
bool shows_fetch_row(const SqlResponse& e) {
    return e.stateful->kind == Stateful::Kind::Existing && !e.in_session && !e.is_command && e.result.is_output();
}

void show_fetch_row(const info_rows::Language& lang, SqlResponse& e) {
    ImGui::SameLine();
    ImGui::SeparatorEx(ImGuiSeparatorFlags_Vertical);
    ImGui::SameLine();
    info_rows::tr_label("fetch_next", lang);
    ImGui::SameLine();
    constexpr std::uint64_t kMin = 1, kMax = 100;
    ImGui::SetNextItemWidth(ImGui::GetFontSize() * 4);
    // AlwaysClamp holds typed numbers to the range 1 to 100 as well, not just dragged ones.
    ImGui::DragScalar("##fetch_rows", ImGuiDataType_U64, &e.fetch_rows, 0.25f, &kMin, &kMax, "%llu",
                      ImGuiSliderFlags_AlwaysClamp);
    ImGui::SameLine();
    if (ImGui::Button(fmt::format("{}###fetch", info_rows::icon("right")).c_str())) sql_cursor_fetch(e);
    ImGui::SameLine();
    if (ImGui::Button(caption(lang, "close").c_str())) sql_cursor_close(e);
}

// The entry's header row and its reply: the transport failure, when there
// is one, goes on its own line under the row.
void sql_response_handle(const info_rows::Language& lang, SqlResponse& e) {
    info_rows::tr_label("database", lang);
    ImGui::SameLine();
    info_rows::value_label(e.database);
    ImGui::SameLine();
    info_rows::tr_label("username", lang);
    ImGui::SameLine();
    info_rows::value_label(e.user);
    if (shows_fetch_row(e)) show_fetch_row(lang, e);

    // Copied before the poll, because a handled reply empties the slot or leaves the first fetch
    // in it.
    std::string pending_name = e.reply ? e.reply->name : std::string();
    switch (poll_sql_response(e)) {
        case ReplyPoll::Waiting:
            ImGui::SameLine();
            ui::spinner(true);
            if (ImGui::IsItemHovered()) {
                ui::Tooltip tip;
                ui::text(pending_name);
            }
            break;
        case ReplyPoll::Failed:
            ImGui::TextUnformatted(info_rows::icon("err"));
            ImGui::SameLine();
            ui::text(e.result.text);
            break;
        case ReplyPoll::Idle:
        case ReplyPoll::Handled: break;
    }
}

void response_actions(const info_rows::Language& lang, SqlResponse& e, std::string& editor,
                      std::optional<std::size_t>& delete_mark, std::size_t position) {
    if (ImGui::Button(caption(lang, "cp_md").c_str())) (void)text::copy_to_clipboard(markdown_fragment(e));
    ImGui::SameLine();
    if (ImGui::Button(caption(lang, "repeat").c_str())) editor += e.sql;
    ImGui::SameLine();
    if (ImGui::Button(caption(lang, "delete").c_str())) {
        // A session's entries share the session's server session: closing
        // it here would leave the session's header at Existing and its next
        // query failing. Only the session's own close button ends it.
        if (!e.in_session) sql_cursor_close(e);
        // Only marked here: erasing now would pull the entry from under show_entry, which still
        // has its export section to draw, and shift the ones after it.
        delete_mark = position;
    }
}

void show_entry(const info_rows::Language& lang, SqlResponse& e, std::string& editor, std::string& export_dir,
                ui::FileDialog& dialog, std::optional<std::size_t>& delete_mark, std::size_t i) {
    // Keyed by position: two entries with the same SQL stay apart, and the
    // operator's text never reaches an ID.
    ui::Id scope{static_cast<int>(i)};
    sql_response_handle(lang, e);
    if (e.views_stale) {
        if (e.sql_view.text() != e.sql) e.sql_view.set_text(e.sql);
        e.views_stale = false;
    }
    ui::CodeViewOptions options;
    options.dark = ui::dark_background();
    options.rows = ui::kAllLines;
    options.own_scrollbar = false;
    ui::show_code_view("single_query", e.sql_view, options);

    const std::size_t rows = e.table.rows.size();
    if (rows > kSliderRows) {
        const float max = static_cast<float>(rows);
        ui::clamp_range(e.shown_rows.lo, e.shown_rows.hi, 0.0f, max);
        // The slider works on copies, so the rows are rendered again only when it reports a
        // change. Its upper end is the row count, one past the last position, which to_markdown
        // lowers.
        float lo = e.shown_rows.lo, hi = e.shown_rows.hi;
        if (ui::range_slider("##rows", lo, hi, 0.0f, max)) move_shown_rows(e, lo, hi);
    }
    // Two lines, headers and separator, stand above the first row in the Markdown, hence the 2:
    // with first at 10 the offset is 8. The cast comes before the subtraction because first may be
    // 0, and an unsigned 0 - 2 would wrap.
    options.line_number_offset = static_cast<std::int64_t>(e.shown_rows.first) - 2;
    ui::show_code_view("single_respond", e.result_view, options);

    response_actions(lang, e, editor, delete_mark, i);
    // Command outputs and errors also land in the table, where their first line can become the
    // headers, so filled headers alone do not show that there are query rows to export.
    if (!e.table.headers.empty() && !e.is_command && e.result.is_output()) {
        if (ImGui::CollapsingHeader(caption(lang, "export").c_str()))
            result_export_menu(lang, export_dir, e.table, e.export_options, e.export_outcome, dialog);
    }
    ImGui::Separator();
}

}  // namespace

void sql_response_view(const info_rows::Language& lang, std::vector<SqlResponse>& responses, std::string& editor,
                       std::string& export_dir, ui::FileDialog* dialog) {
    ui::FileDialog& files = dialog ? *dialog : default_export_dialog();
    std::optional<std::size_t> delete_mark;
    for (std::size_t i = 0; i < responses.size(); ++i)
        show_entry(lang, responses[i], editor, export_dir, files, delete_mark, i);
    // Later entries move up one position here, and since IDs come from positions, they take over
    // those of their predecessors in the next frame.
    if (delete_mark && *delete_mark < responses.size())
        responses.erase(responses.begin() + static_cast<std::ptrdiff_t>(*delete_mark));
}

}  // namespace velk::sql::response
