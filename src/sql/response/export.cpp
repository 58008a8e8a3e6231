/*
 * Draws the export controls of a result entry and turns a click into a file. Each button asks for
 * a path through choose_file, hands it with the table to the Markdown or the workbook function,
 * and gives what comes back to record, which keeps it as the text to show and logs it. A cancelled
 * dialog stops before any of that, so the previous outcome stays. The workbook path has two
 * stages: the first click only creates the options, and a later one, with their controls on
 * screen, writes the file.
 */
#include "sql/response/export.h"

#include "info_rows/info_rows.h"
#include "log/log.h"
#include "ui/scope.h"
#include "ui/whole_text.h"
#include "ui/labels.h"
#include "ui/text_input.h"

#include <imgui.h>
#include <imgui_internal.h>

#include <fmt/format.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <system_error>

namespace velk::sql::response {

namespace {

constexpr std::string_view kTarget = "velk::sql::response";

// The part after "###" alone makes the ImGui ID, so a control keeps its identity when the
// language, and with it the visible text, changes.
std::string caption(const info_rows::Language& lang, std::string_view key) {
    return fmt::format("{}###{}", info_rows::tr_or_missing(lang, key), key);
}

// Returns nothing when the operator cancels, and export_dir then stays as it was. Otherwise the
// chosen file's folder is stored there for the next dialog's request; a path without a folder part
// leaves the old value.
std::optional<std::filesystem::path> choose_file(ui::FileDialog& dialog, std::string& export_dir, std::string title,
                                                 ui::FileFilter filter) {
    const ui::FileDialogRequest request{std::move(title), {std::move(filter)}, {}, export_dir};
    auto chosen = dialog.save_file(request);
    if (!chosen) return std::nullopt;
    const std::filesystem::path parent = chosen->parent_path();
    if (!parent.empty()) export_dir = parent.string();
    return chosen;
}

std::optional<std::string> write_text_file(const std::filesystem::path& path, std::string_view text) {
    std::filesystem::path temp = path;
    // The part file lies in the target's own folder, so that the rename stays on one file system:
    // "/a/t.md" is written first as "/a/.t.md.velk-part".
    temp.replace_filename("." + path.filename().string() + ".velk-part");
    {
        std::ofstream out(temp, std::ios::binary | std::ios::trunc);
        if (!out) return fmt::format("{}: {}", temp.string(), std::strerror(errno));
        out.write(text.data(), static_cast<std::streamsize>(text.size()));
        // Closing flushes the stream's buffer, so a full disk may show up only here; the test has
        // to come after it.
        out.close();
        if (!out) {
            std::error_code ignored;
            std::filesystem::remove(temp, ignored);
            return fmt::format("{}: cannot write", temp.string());
        }
    }
    std::error_code ec;
    std::filesystem::rename(temp, path, ec);
    if (ec) {
        std::error_code ignored;
        std::filesystem::remove(temp, ignored);
        return fmt::format("{}: {}", path.string(), ec.message());
    }
    return std::nullopt;
}

void record(std::string& outcome, const std::expected<std::filesystem::path, std::string>& result) {
    if (result) {
        outcome = fmt::format("saved to {}", result->string());
        log::info(kTarget, "{}", outcome);
    } else {
        outcome = result.error();
        log::error(kTarget, "{}", outcome);
    }
}

void export_group_by_combo(ExportOptions& options, const info_rows::Language& lang) {
    const std::string none = info_rows::tr_or_missing(lang, "none");
    const std::string& face = options.group_by_column ? *options.group_by_column : none;
    info_rows::tr_label("group_by_column", lang);
    ImGui::SameLine();
    ImGui::SetNextItemWidth(ImGui::GetFontSize() * 10);
    ui::FaceCombo combo{"##group_by_column", face.c_str()};
    if (!combo) return;
    if (ImGui::Selectable(caption(lang, "none").c_str(), !options.group_by_column)) options.group_by_column.reset();
    for (std::size_t i = 0; i < options.columns.size(); ++i) {
        // The header names come from the result and may repeat or contain "##", so each item takes
        // its ID from its position, and the name is drawn beside it as plain text.
        ui::Id scope{static_cast<int>(i)};
        const std::string& name = options.columns[i].name;
        const bool selected = options.group_by_column == name;
        if (ImGui::Selectable("##column", selected)) options.group_by_column = name;
        ImGui::SameLine(0.0f, 0.0f);
        ui::text(name);
    }
}

}  // namespace

std::optional<ExportOptions> prepare_export_options(const ResultTable& table) {
    auto columns = xlsx_export::build_columns(table.headers, table.rows);
    if (!columns) return std::nullopt;
    ExportOptions options;
    options.columns = std::move(*columns);
    return options;
}

std::expected<std::filesystem::path, std::string> export_markdown(const ResultTable& table,
                                                                  const std::filesystem::path& chosen) {
    std::filesystem::path target = chosen;
    // Gives "t.markdown" and "t" alike the name "t.md". The dialog was answered for the chosen
    // name only, which is why a changed name that already exists is refused below.
    target.replace_extension("md");
    std::error_code ec;
    if (target != chosen && std::filesystem::exists(target, ec))
        return std::unexpected(
            fmt::format("{} exists and was not chosen; nothing written to {}", target.string(), chosen.string()));
    // to_markdown takes an inclusive last position. With no rows, size() - 1 would wrap round, so
    // 0 is passed and only the header and separator lines come out.
    const std::string text = table.to_markdown(0, table.rows.empty() ? 0 : table.rows.size() - 1);
    if (auto error = write_text_file(target, text)) return std::unexpected(std::move(*error));
    return target;
}

std::optional<std::string> export_xlsx(const ResultTable& table, ExportOptions& options,
                                       const std::filesystem::path& chosen) {
    // Built again because fetches may have added rows since the options were prepared. The options
    // change only after this has succeeded, so a mismatch leaves the earlier columns in place.
    auto columns = xlsx_export::build_columns(table.headers, table.rows);
    if (!columns) return std::string(xlsx_export::kSizeMismatch);
    options.columns = std::move(*columns);
    const xlsx_export::SheetOptions sheet{options.sheet_name, options.group_by_column, options.bold_headers,
                                          options.auto_width};
    return xlsx_export::write_workbook(chosen, options.columns, sheet);
}

void result_export_menu(const info_rows::Language& lang, std::string& export_dir, const ResultTable& table,
                        std::optional<ExportOptions>& export_options, std::string& outcome, ui::FileDialog& dialog) {
    if (ImGui::Button(caption(lang, "export_md").c_str())) {
        if (auto chosen = choose_file(dialog, export_dir, "Save Markdown", {"MD", {"md", "markdown"}}))
            record(outcome, export_markdown(table, *chosen));
    }
    ImGui::SameLine();
    ImGui::SeparatorEx(ImGuiSeparatorFlags_Vertical);
    ImGui::SameLine();
    if (!export_options) {
        if (ImGui::Button(caption(lang, "export_xls").c_str())) export_options = prepare_export_options(table);
    } else {
        ExportOptions& options = *export_options;
        ImGui::Checkbox(caption(lang, "bold_headers").c_str(), &options.bold_headers);
        ImGui::SameLine();
        ImGui::Checkbox(caption(lang, "auto_width").c_str(), &options.auto_width);
        ImGui::SameLine();
        export_group_by_combo(options, lang);
        ImGui::SameLine();
        {
            ui::Disabled greyed{options.group_by_column.has_value()};
            ui::Group group;
            info_rows::tr_label("sheet_name", lang);
            ImGui::SameLine();
            ImGui::SetNextItemWidth(ImGui::GetFontSize() * 8);
            ui::input_text("##sheet_name", options.sheet_name);
        }
        ImGui::SameLine();
        if (ImGui::Button(caption(lang, "export_xls").c_str())) {
            if (auto chosen = choose_file(dialog, export_dir, "Save XLS", {"XLS", {"xls", "xlsx"}})) {
                if (auto error = export_xlsx(table, options, *chosen))
                    record(outcome, std::unexpected(std::move(*error)));
                else
                    record(outcome, *chosen);
            }
        }
    }
    if (!outcome.empty()) ui::text(outcome);
}

}  // namespace velk::sql::response
