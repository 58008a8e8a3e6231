// The host panel: the tab strip, the host record (shown or edited), the
// space chart and the table of the host's instances.
#include "tree/host/host.h"
#include "info_rows/language.h"
#include "tree/tree.h"
#include "ui/scope.h"

#include <fmt/format.h>
#include <imgui.h>

#include <algorithm>
#include <cfloat>
#include <string>

namespace velk::tree::host {

namespace {

using info_rows::tr_or_missing;

void text(std::string_view s) { ImGui::TextUnformatted(s.data(), s.data() + s.size()); }

// A key's text, or the key itself when the language has none.
std::string_view label_of(const info_rows::Language& lang, std::string_view key) {
    return info_rows::tr(lang.texts, key).value_or(key);
}

void info_row(const info_rows::Language& lang, std::string_view key, std::string_view value) {
    if (value.empty()) return;
    text(label_of(lang, key));
    ImGui::SameLine();
    text(value);
}

void edit_label(const info_rows::Language& lang, std::string_view key) {
    ImGui::AlignTextToFramePadding();
    text(label_of(lang, key));
    ImGui::SameLine();
}

// A single-line field on a std::string, growing the buffer as the operator types.
bool input_text(const char* id, std::string& value) {
    ImGui::SetNextItemWidth(-FLT_MIN);
    const auto grow = [](ImGuiInputTextCallbackData* data) {
        if (data->EventFlag == ImGuiInputTextFlags_CallbackResize) {
            auto* s = static_cast<std::string*>(data->UserData);
            s->resize(static_cast<std::size_t>(data->BufTextLen));
            data->Buf = s->data();
        }
        return 0;
    };
    return ImGui::InputText(id, value.data(), value.capacity() + 1, ImGuiInputTextFlags_CallbackResize, grow, &value);
}

void port_row(const info_rows::Language& lang, std::uint16_t& port) {
    edit_label(lang, "port");
    int value = port;
    ImGui::SetNextItemWidth(-FLT_MIN);
    if (ImGui::DragInt("##port", &value, 1.0f, 0, 65535, "%d", ImGuiSliderFlags_AlwaysClamp))
        port = static_cast<std::uint16_t>(std::clamp(value, 0, 65535));
}

void record_section(const info_rows::Language& lang, const HostInfo& record) {
    const std::string title = fmt::format("{}###host_record", label_of(lang, "info"));
    if (!ImGui::CollapsingHeader(title.c_str(), ImGuiTreeNodeFlags_DefaultOpen)) return;
    info_row(lang, "dns_name", record.dns_name);
    text(label_of(lang, "port"));
    ImGui::SameLine();
    ImGui::Text("%u", static_cast<unsigned>(record.port));
    info_row(lang, "os", record.os);
}

void record_editor(const info_rows::Language& lang, HostInfo& record) {
    edit_label(lang, "dns_name");
    input_text("##dns_name", record.dns_name);
    port_row(lang, record.port);
    edit_label(lang, "os");
    input_text("##os", record.os);
}

void instance_table(Tree& tree, const NodeList& children, const info_rows::Language& lang) {
    const ImGuiTableFlags flags = ImGuiTableFlags_ScrollY | ImGuiTableFlags_RowBg | ImGuiTableFlags_Resizable;
    const float min_height = 200.0f;
    const float rows_height = ImGui::GetTextLineHeightWithSpacing() * static_cast<float>(children.size() + 1);
    ui::Table table("##host_instances", 4, flags, {0.0f, std::max(min_height, rows_height + 8.0f)});
    if (!table) return;
    ImGui::TableSetupScrollFreeze(0, 1);
    ImGui::TableSetupColumn(tr_or_missing(lang, "name"), ImGuiTableColumnFlags_WidthFixed, 100.0f);
    ImGui::TableSetupColumn(tr_or_missing(lang, "oid"), ImGuiTableColumnFlags_WidthFixed, 100.0f);
    ImGui::TableSetupColumn(tr_or_missing(lang, "comment"), ImGuiTableColumnFlags_WidthFixed, 100.0f);
    ImGui::TableSetupColumn("##rest", ImGuiTableColumnFlags_WidthStretch);
    ImGui::TableHeadersRow();

    NodeRef clicked;
    ImGuiListClipper clipper;
    clipper.Begin(static_cast<int>(children.size()));
    while (clipper.Step()) {
        for (int row = clipper.DisplayStart; row < clipper.DisplayEnd; ++row) {
            const NodeRef& child = children[static_cast<std::size_t>(row)];
            ui::Id id{child.get()};
            ImGui::TableNextRow();
            ImGui::TableSetColumnIndex(0);
            const std::string& name = child->name();
            {
                ui::StyleColor link{ImGuiCol_Text, ImGui::GetStyleColorVec4(ImGuiCol_ButtonActive)};
                if (ImGui::Selectable(fmt::format("{}###link", name).c_str(), false)) clicked = child;
            }
            if (ImGui::IsItemHovered()) ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
            ImGui::TableSetColumnIndex(1);
            ImGui::Text("%llu", static_cast<unsigned long long>(child->oid()));
            ImGui::TableSetColumnIndex(2);
            text(child->comment());
        }
    }
    // After drawing, so the list is not walked while it may change.
    if (clicked) {
        tree.select_node(clicked);
        clicked->refresh();
    }
}

}  // namespace

void Host::show_side(Tree&, const info_rows::Language& lang) {
    const std::string info_tab = fmt::format("{}###host_tab_info", tr_or_missing(lang, "info"));
    const std::string space_tab = fmt::format("{}###host_tab_space", tr_or_missing(lang, "space"));
    bool clicked = false;
    if (ImGui::Selectable(info_tab.c_str(), tab == HostTab::Info, 0, ImGui::CalcTextSize(info_tab.c_str(), nullptr, true))) {
        tab = HostTab::Info;
        clicked = true;
    }
    ImGui::SameLine();
    if (ImGui::Selectable(space_tab.c_str(), tab == HostTab::Space, 0,
                          ImGui::CalcTextSize(space_tab.c_str(), nullptr, true))) {
        tab = HostTab::Space;
        clicked = true;
    }
    if (clicked) refresh();
}

void Host::show(Tree& tree, const info_rows::Language& lang) {
    if (tab == HostTab::Space) {
        show_space_chart();
        return;
    }
    if (header_.info.is_editing())
        record_editor(lang, info.edit());
    else
        record_section(lang, info.stored());
    ImGui::TextUnformatted("");
    ui::Child area("##host_instances_area", {0, 0});
    instance_table(tree, header_.children, lang);
}

}  // namespace velk::tree::host
