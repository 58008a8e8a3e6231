#include "tree/instance/log/panel.h"

#include "ui/date_picker.h"
#include "ui/flow_row.h"
#include "ui/labels.h"
#include "ui/request_mark.h"
#include "ui/scope.h"
#include "ui/shown_text.h"
#include "ui/whole_text.h"
#include "ui/view_reply_mark.h"

#include <imgui.h>

#include <algorithm>

namespace velk::tree::instance {

namespace {

using info_rows::tr_or_missing;

void caption(const info_rows::Language& lang, std::string_view key) {
    ImGui::AlignTextToFramePadding();
    ui::text(tr_or_missing(lang, key));
    ImGui::SameLine();
}

}  // namespace

void show_log_tab(LogTab& tab, const info_rows::Language& lang) {
    show_log_file_chooser(lang, tab);
    show_log_panel(lang, tab);
    show_log_text(tab);
}

void show_log_file_chooser(const info_rows::Language& lang, LogTab& tab) {
    caption(lang, "log_file");
    // Room for a long file name, but never past the panel's edge.
    ImGui::SetNextItemWidth(std::min(ImGui::GetFontSize() * 24.0f, ImGui::GetContentRegionAvail().x));
    // The preview is drawn as plain text, never as a format.
    ui::FaceCombo combo{"##log_file", tab.selected_file.c_str()};
    if (combo) log_file_list(tab);
}

void log_file_list(LogTab& tab) {
    const LogName* picked = nullptr;
    ImGuiListClipper clipper;
    clipper.Begin(static_cast<int>(tab.files.size()));
    while (clipper.Step()) {
        for (int i = clipper.DisplayStart; i < clipper.DisplayEnd; ++i) {
            ui::Id id{i};
            const LogName& file = tab.files[static_cast<std::size_t>(i)];
            if (log_file_row(tab.selected_file, file)) picked = &file;
        }
    }
    // After the rows, so the pick sends with a list that is not being walked.
    if (picked) pick_log_file(tab, *picked);
}

bool log_file_row(std::string& selected_file, const LogName& file) {
    // The name is drawn beside an unlabelled selectable: as a label its "##"
    // or "###" would hide part of it and change the ID.
    const ImVec2 at = ImGui::GetCursorScreenPos();
    const ui::ShownLabel shown(file.name);
    const char* begin = shown.view().data();
    const char* end = begin + shown.view().size();
    const ImVec2 size = ImGui::CalcTextSize(begin, end);
    const bool clicked = ImGui::Selectable("##file", selected_file == file.name, 0, ImVec2(size.x, 0));
    ImGui::GetWindowDrawList()->AddText(at, ImGui::GetColorU32(ImGuiCol_Text), begin, end);
    ImGui::SameLine();
    ui::text(file.size_text);
    if (clicked) selected_file = file.name;
    return clicked;
}

void show_log_panel(const info_rows::Language& lang, LogTab& tab) {
    // In a narrow window the row wraps between its groups, so the load
    // button never ends up past the right edge.
    ui::FlowRow row;
    row.item("log_from", [&] {
        caption(lang, "from");
        ui::date_picker("date_from", tab.date_from.date);
        ImGui::SameLine();
        ui::TimePicker::show(tab.date_from);
    });
    row.item("log_to", [&] {
        caption(lang, "to");
        ui::date_picker("date_to", tab.date_to.date);
        ImGui::SameLine();
        ui::TimePicker::show(tab.date_to);
    });
    bool load_clicked = false;
    row.item("log_rows", [&] {
        caption(lang, "show_log_rows");
        // A count stored out of range is pulled in before it is shown or sent.
        tab.show_log_rows = clamp_log_rows(tab.show_log_rows);
        ImGui::SetNextItemWidth(ImGui::GetFontSize() * 4.0f);
        ImGui::DragScalar("##show_log_rows", ImGuiDataType_U16, &tab.show_log_rows, 0.25f, &kMinLogRows, &kMaxLogRows,
                          "%u", ImGuiSliderFlags_AlwaysClamp);
        ImGui::SameLine();
        const std::string load = std::string(tr_or_missing(lang, "load")) + "###load";
        load_clicked = ImGui::Button(load.c_str());
        for (const agent::ViewReply& reply : poll_log_requests(tab)) ui::view_reply_mark(reply);
    });
    if (load_clicked) request_log_rows(tab);
}

void show_log_text(LogTab& tab) {
    // The view copies the text only when a new one came: a 20 MB log is
    // not copied every frame, and what is typed into it never reaches it.
    if (tab.view_generation != tab.log_text_generation()) {
        tab.view.set_text(tab.log_text());
        tab.view_generation = tab.log_text_generation();
    }
    ui::show_code_view("log", tab.view, ui::log_view_options(10));
}

}  // namespace velk::tree::instance
