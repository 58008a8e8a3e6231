#include "agent/settings_window.h"

#include "agent/agent_status.h"
#include "agent/login.h"
#include "agent/status_view.h"
#include "app/settings_file.h"
#include "log/log.h"
#include "ui/fit_table.h"
#include "ui/glyphs.h"
#include "ui/labels.h"
#include "ui/scope.h"

#include <fmt/format.h>
#include <imgui.h>
#include <imgui_stdlib.h>

#include <algorithm>
#include <cfloat>

namespace velk::agent {
namespace {

using info_rows::icon;
using info_rows::tr_or_missing;

constexpr std::string_view kTarget = "velk::agent";
constexpr float kZoomStep = 0.25f;
constexpr float kZoomMin = 0.25f;
constexpr float kZoomMax = 4.0f;

// "<caption>###<key>" in a stack buffer: labels are rebuilt every frame
// without touching the heap. A caption too long for it is cut; the key stays.
class Label {
public:
    template <class... A>
    Label(std::string_view key, fmt::format_string<A...> caption, A&&... args) {
        const std::size_t room = sizeof text_ - 1 - 3 - std::min(key.size(), sizeof text_ / 2);
        char* end = fmt::format_to_n(text_, room, caption, std::forward<A>(args)...).out;
        end = fmt::format_to_n(end, sizeof text_ - 1 - static_cast<std::size_t>(end - text_), "###{}", key).out;
        *end = '\0';
    }
    const char* c_str() const { return text_; }

private:
    char text_[160];
};

// The "err" icon and "<name> -> <detail>", wrapped at the window's edge.
// Agent text is drawn as is, never as a format.
void error_line(std::string_view name, std::string_view detail) {
    ImGui::TextUnformatted(icon("err"));
    ImGui::SameLine();
    const std::string line = fmt::format("{} -> {}", name, detail);
    ui::TextWrapPos wrap{0.0f};
    ui::text(line);
}

// The translated label in the first column, the editor filling the second.
void form_row(const info_rows::Language& lang, std::string_view key) {
    ImGui::TableNextRow();
    ImGui::TableNextColumn();
    ImGui::AlignTextToFramePadding();
    ImGui::TextUnformatted(tr_or_missing(lang, key));
    ImGui::TableNextColumn();
    ImGui::SetNextItemWidth(-FLT_MIN);
}

// The load button's action: a failure goes to the log and, with code -1, to
// the message log; what the load changed before failing stays.
void load_from_dialog(Agent& agent, ui::FileDialog& dialog) {
    const ui::FileDialogRequest request{"Load TOML", {ui::FileFilter{"toml", {"toml", ""}}}, {}, {}};
    const std::optional<std::filesystem::path> path = dialog.open_file(request);
    if (!path) return;
    if (auto error = app::load_config_file(agent, *path)) {
        log::warn(kTarget, "{}", error->text);
        agent.messages.push_back(Message{std::move(error->text), -1});
    }
}

void request_repaint(const Agent& agent) {
    if (agent.repaint_ctx) agent.repaint_ctx->request_repaint();
}

}  // namespace

bool u16_field(const char* id, std::uint16_t& value) {
    static constexpr std::uint16_t kMin = 0;
    static constexpr std::uint16_t kMax = 65535;
    // AlwaysClamp also clamps typed values, so 70000 stays within range.
    return ImGui::DragScalar(id, ImGuiDataType_U16, &value, 1.0f, &kMin, &kMax, "%u", ImGuiSliderFlags_AlwaysClamp);
}

void show_login_status(Agent& agent, const std::string& host, const info_rows::Language& lang) {
    const LoginIndicator login = poll_login(agent);
    switch (login.state) {
        case LoginIndicator::State::Idle: break;
        case LoginIndicator::State::Pending: ui::spinner(true); break;
        case LoginIndicator::State::Failed: error_line(login.name, login.detail); break;
    }

    // Only an existing entry is shown: the form does not make one for every host typed.
    const auto entry = agent.status_requests.find(host);
    if (entry == agent.status_requests.end()) return;
    const StatusIndicator status = poll_agent_status(agent, host);
    using State = StatusIndicator::State;
    switch (status.state) {
        case State::Idle:
            if (!status.output.empty()) agent_version_row(status.output, lang);
            return;
        case State::Pending: {
            ui::spinner(true);
            if (ImGui::IsItemHovered()) {
                ui::Tooltip tip;
                ui::text(status.name);
            }
            return;
        }
        case State::Failed:
        case State::HttpFailed: {
            error_line(status.name, status.detail());
            if (status.body) {
                ui::TextWrapPos wrap{0.0f};
                ui::text(*status.body);
            }
            return;
        }
    }
}

void zoom_theme_row(ui::Visuals& visuals, const Agent& agent, const info_rows::Language& lang) {
    ImGui::AlignTextToFramePadding();
    ImGui::TextUnformatted(tr_or_missing(lang, "interface"));
    ImGui::SameLine();
    if (ImGui::Button(Label("zoom_out", "{}", icon("minus")).c_str())) {
        visuals.zoom = std::max(visuals.zoom - kZoomStep, kZoomMin);
        request_repaint(agent);
    }
    ImGui::SameLine();
    if (ImGui::Button(Label("zoom_reset", "{}", icon("equals")).c_str())) {
        visuals.zoom = 1.0f;
        request_repaint(agent);
    }
    ImGui::SameLine();
    if (ImGui::Button(Label("zoom_in", "{}", icon("plus")).c_str())) {
        visuals.zoom = std::min(visuals.zoom + kZoomStep, kZoomMax);
        request_repaint(agent);
    }
    ImGui::SameLine();
    // A frameless button: no fill until hovered, no border.
    const bool dark = visuals.dark_mode;
    const Label theme("theme", "{}", ui::glyph_utf8(dark ? 0x2600 : 0x1F319));
    bool clicked = false;
    {
        ui::StyleColor fill{ImGuiCol_Button, ImVec4{0, 0, 0, 0}};
        ui::StyleVar border{ImGuiStyleVar_FrameBorderSize, 0.0f};
        clicked = ImGui::Button(theme.c_str());
    }
    if (ImGui::IsItemHovered()) ImGui::SetTooltip("%s", dark ? "Switch to light mode" : "Switch to dark mode");
    if (clicked) visuals.dark_mode = !dark;
}

void show_agent_form(Agent& agent, ui::Visuals& visuals, ui::FileDialog& dialog, const info_rows::Language& lang) {
    const bool load_clicked = ImGui::Button(Label("load", "{} {}", icon("load"), tr_or_missing(lang, "load")).c_str());
    ImGui::Separator();

    bool returned = false;
    if (ui::Table rows{"##agent_form", 2, ImGuiTableFlags_SizingFixedFit}) {
        ImGui::TableSetupColumn("##label", ImGuiTableColumnFlags_WidthFixed);
        ImGui::TableSetupColumn("##editor", ImGuiTableColumnFlags_WidthStretch);
        // Fixed rows: one fit when first shown (and again with a new zoom).
        const ui::FitColumns fit{ui::rows_key(&agent, 6, static_cast<std::uint64_t>(ImGui::GetFontSize() * 64.0f))};
        form_row(lang, "host");
        ImGui::InputText("##host", &agent.host);
        form_row(lang, "port");
        u16_field("##port", agent.port);
        form_row(lang, "kvb_port");
        u16_field("##kvb_port", agent.kvb_port);
        form_row(lang, "metrics_db");
        ImGui::InputText("##metrics_db", &agent.metrics_db);
        form_row(lang, "username");
        ImGui::InputText("##user", &agent.user);
        form_row(lang, "password");
        // Return in the last field sends the form, as the button does.
        returned = ImGui::InputText("##password", &agent.password,
                                    ImGuiInputTextFlags_Password | ImGuiInputTextFlags_EnterReturnsTrue);
    }

    bool login_clicked = false;
    {
        // Read after the rows, so that typing the last missing field enables it in the same frame.
        const bool can_login = !agent.host.empty() && !agent.user.empty();
        ui::Disabled disabled{!can_login};
        const bool pressed = ImGui::Button(Label("login", "{}", tr_or_missing(lang, "login")).c_str());
        login_clicked = (pressed || returned) && can_login;
    }
    ImGui::Separator();
    const std::string host = agent.host;
    show_login_status(agent, host, lang);
    ImGui::Separator();
    zoom_theme_row(visuals, agent, lang);

    // Acted on after drawing: the dialog blocks, and a load or login changes
    // what the rows above have just shown.
    if (load_clicked) load_from_dialog(agent, dialog);
    if (login_clicked) agent.login(agent.repaint_ctx.value_or(net::RepaintContext{}));
}

void show_settings_body(Agent& agent, ui::Visuals& visuals, ui::FileDialog& dialog, const info_rows::Language& lang) {
    // Drawn even when the child is clipped, so that the login reply is still taken.
    ui::Child body{"##settings_body", {0, 0}, false, ImGuiWindowFlags_HorizontalScrollbar};
    show_agent_form(agent, visuals, dialog, lang);
}

LoginOutcome show_login_body(Agent& agent, ui::Visuals& visuals, ui::FileDialog& dialog,
                             const info_rows::Language& lang) {
    const bool had_ticket = !agent.ticket.empty();
    show_agent_form(agent, visuals, dialog, lang);
    if (agent.ticket.empty()) return {};
    agent.login_open = false;
    log::debug(kTarget, "login window closed: a ticket is held");
    // A login completed elsewhere (the settings window, drawn earlier) does not ask for the tree.
    return LoginOutcome{!had_ticket};
}

}  // namespace velk::agent
