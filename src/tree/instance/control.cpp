#include "tree/instance/control.h"

#include "agent/decode.h"
#include "info_rows/info_rows.h"
#include "json/reader.h"
#include "log/log.h"
#include "text/unescape.h"
#include "ui/buttons.h"
#include "ui/code_view.h"
#include "ui/labels.h"
#include "ui/request_mark.h"
#include "ui/scope.h"

#include <fmt/format.h>
#include <imgui.h>
#include <simdjson.h>

#include <utility>

namespace velk::tree::instance {

namespace {

constexpr std::string_view kTarget = "velk::tree::instance";

// The items of the control row wrap onto a new line when the next one does
// not fit in what is left of this one.
class WrapRow {
public:
    void next(const char* caption) {
        const ImGuiStyle& style = ImGui::GetStyle();
        const float width = ImGui::CalcTextSize(caption, nullptr, true).x + style.FramePadding.x * 2.0f;
        if (!first_) {
            ImGui::SameLine();
            if (ImGui::GetContentRegionAvail().x < width) ImGui::NewLine();
        }
        first_ = false;
    }

private:
    bool first_ = true;
};

}  // namespace

std::string command_preset(std::string_view key) { return fmt::format("kvb-{}", key); }

void run_instance_command(Instance& inst, std::string_view command) {
    const agent::AgentHandle agent = inst.header().agent;
    const std::string host = inst.addr()->host;
    agent->send_server_command(host, std::string(command), inst.instance_info.stored().pgdata, inst.command_request);
}

CommandOutcome decode_command_reply(std::string_view body) {
    auto doc = json::Document::parse(body);
    if (!doc) return {std::move(doc.error().text), std::nullopt};
    const json::Value root = doc->root();
    std::optional<json::Value> code_value;
    if (root.is_object()) code_value = json::member(root, "result_code");
    // Only a whole number in the signed 64-bit range is a result code.
    if (!code_value || !code_value->is_int64()) return {std::string(agent::kNoResultCode), std::nullopt};
    const std::int64_t code = std::int64_t(*code_value);
    const std::optional<json::Value> output = json::member(root, "output");
    if (code == 0) {
        std::string text;
        if (auto error = json::read_record(root, {"struct ParsedStruct with 1 element", true},
                                           json::field("output", text)))
            return {std::move(error->text), std::nullopt};
        return {std::move(text), std::nullopt};
    }
    std::string text;
    if (output && output->is_string()) text = std::string(std::string_view(*output));
    text = text::unescape_output_owned(std::move(text));
    std::string error = fmt::format("{}: {}", code, text);
    return {std::move(text), std::move(error)};
}

void set_status_output(Instance& inst, std::string text) {
    inst.status_output = std::move(text);
    // The view takes its copy only now, never per frame: what is typed
    // there is gone with the next reply, and a big output costs nothing
    // while it stands.
    inst.status_view->set_text(inst.status_output);
}

CommandMark poll_command(Instance& inst) {
    std::optional<agent::PendingRequest>& field = inst.command_request;
    if (!field) return {};
    CommandMark mark{CommandMark::Pending, field->name, {}, std::nullopt};
    if (field->error) {
        mark.kind = CommandMark::Failed;
        mark.detail = *field->error;
        return mark;
    }
    const net::Reply* reply = field->poll();
    if (!reply) return mark;
    const std::optional<net::RepaintContext>& repaint = inst.header().agent->repaint_ctx;
    if (!reply->has_value()) {
        log::error(kTarget, "{} -> {}", mark.name, reply->error());
        // The first frame shows the failure as it came; later ones the kept, unescaped text.
        mark.kind = CommandMark::Failed;
        mark.detail = reply->error();
        field->error = text::unescape_output(reply->error());
        return mark;
    }
    const net::HttpReply& http = **reply;
    if (http.response.status != 200) {
        log::error(kTarget, "{} -> get_os - {}", mark.name, http.response.status);
        mark.kind = CommandMark::HttpFailed;
        mark.detail = text::unescape_output(http.response.status_text);
        if (http.text && !http.text->empty()) mark.body = *http.text;
        field->error = mark.detail;
        return mark;
    }
    if (!http.text) {
        log::error(kTarget, "{} -> {}", mark.name, agent::kNotUtf8);
        mark.kind = CommandMark::Failed;
        mark.detail = agent::kNotUtf8;
        field->error = mark.detail;
        return mark;
    }
    CommandOutcome outcome = decode_command_reply(*http.text);
    set_status_output(inst, std::move(outcome.output));
    if (repaint) repaint->request_repaint();
    if (outcome.error) {
        // A refusal stays behind "err" until the next command.
        log::error(kTarget, "{} -> {}", mark.name, *outcome.error);
        mark.kind = CommandMark::Failed;
        mark.detail = *outcome.error;
        field->error = std::move(outcome.error);
        return mark;
    }
    field.reset();
    return {};
}

void show_instance_control(const info_rows::Language& lang, Instance& inst) {
    WrapRow row;
    std::optional<std::string_view> chosen;
    for (const std::string_view key : kCommandKeys) {
        // The caption is translated; "###" and the key keep the ID fixed.
        const std::string caption = fmt::format("{}###cmd_{}", info_rows::tr_or_missing(lang, key), key);
        row.next(caption.c_str());
        if (!needs_confirmation(key)) {
            if (ImGui::Button(caption.c_str())) chosen = key;
            continue;
        }
        const std::string popup = fmt::format("confirm_{}", key);
        ui::PopupButton button(caption.c_str(), popup.c_str());
        if (!button) continue;
        ImGui::TextUnformatted(info_rows::tr_or_missing(lang, "sure?"));
        ImGui::TextUnformatted("");
        const std::string confirm = fmt::format("{}###do_{}", info_rows::tr_or_missing(lang, key), key);
        if (ImGui::Button(confirm.c_str())) {
            chosen = key;
            ImGui::CloseCurrentPopup();
        }
    }
    if (chosen) run_instance_command(inst, command_preset(*chosen));

    const CommandMark mark = poll_command(inst);
    if (mark.kind == CommandMark::None) return;
    ImGui::SameLine();
    switch (mark.kind) {
        case CommandMark::None: return;
        case CommandMark::Pending: ui::request_mark(ui::RequestMark::Pending, mark.name, {}); return;
        case CommandMark::Failed: ui::request_mark(ui::RequestMark::Failed, mark.name, mark.detail); return;
        case CommandMark::HttpFailed:
            ui::request_mark(ui::RequestMark::HttpFailed, mark.name, mark.detail, mark.body);
            return;
    }
}

void instance_control_row(const info_rows::Language& lang, Instance& inst) { show_instance_control(lang, inst); }

void show_status_output(Instance& inst) {
    ui::CodeViewOptions options;
    options.dark = ui::dark_background();
    options.line_numbers = false;
    // As tall as its text, from one line: a view that filled the height left
    // on the tab, with the separator below it, made the tab one separator
    // taller than its room, so the page's scroll bars came and went frame
    // by frame.
    options.rows = ui::kAllLines;
    options.min_rows = 1;
    options.stick_to_bottom = true;
    ui::show_code_view("status output", *inst.status_view, options);
}

}  // namespace velk::tree::instance
