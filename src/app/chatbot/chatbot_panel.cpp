/*
 * Draws the chat window: the settings menu, the scrolling history of exchanges, and the question
 * field with its stop button and drag edge. Each frame first runs the greeting and channel steps
 * on the shared ChatState, then draws from that state, and sends a question last. Exchanges and
 * segments carry revision numbers, which let unchanged ones reuse their layout and let those
 * scrolled out of view be replaced by a blank of the same height.
 */
#include "app/chatbot/chatbot_panel.h"

#include "app/chatbot/session.h"
#include "app/settings_file.h"
#include "log/log.h"
#include "text/clipboard.h"
#include "ui/buttons.h"
#include "ui/code_view.h"
#include "ui/fonts.h"
#include "ui/labels.h"
#include "ui/scope.h"
#include "ui/text_input.h"

#include <fmt/format.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <limits>

namespace velk::app::chatbot {
namespace {

using info_rows::icon;
using info_rows::tr_or_missing;

// The function-local static is built on the first call and shared by every text segment after
// that.
const text::Syntax& chat_syntax_once() {
    static const text::Syntax syntax = text::chat_syntax();
    return syntax;
}

// ImGui takes the identity from "###" onward, so a new language or glyph changes the label but not
// the widget.
std::string caption(std::string_view glyph, std::string_view text, std::string_view key) {
    return fmt::format("{} {}###{}", glyph, text, key);
}

// Both the field's character filter and the send test ask this, so the Enter press that sends is
// also the one whose line break is kept out. Key repeat counts as a press.
bool enter_pressed_alone() {
    const ImGuiIO& io = ImGui::GetIO();
    if (io.KeyCtrl || io.KeyShift || io.KeyAlt || io.KeySuper) return false;
    return ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_Enter), true) ||
           ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_KeyPadEnter), true);
}

void show_question_box(const std::string& question) {
    const float pad = std::round(ImGui::GetTextLineHeightWithSpacing() * 0.5f);
    ImDrawList* draw = ImGui::GetWindowDrawList();
    const ImVec2 start = ImGui::GetCursorScreenPos();
    {
        ui::Group group;
        ImGui::Dummy({0, pad});
        ImGui::Indent(pad);
        {
            ui::Font heading{ui::font(ui::TextStyle::Heading)};
            ui::text(question);
        }
        ImGui::Unindent(pad);
        ImGui::Dummy({0, pad * 0.5f});
    }
    // The closed group counts as one item, so this is the corner of the whole question. The frame
    // can only be drawn now, when the height of the text is known.
    const ImVec2 end = ImGui::GetItemRectMax();
    draw->AddRect(start, {end.x + pad, end.y}, ImGui::GetColorU32(ImGuiCol_Border), std::round(pad * 0.5f));
}

// Keeps the built layout in the segment and rebuilds it only when the text's revision has moved
// on. A text segment also rebuilds on a theme change; a code segment need not, as its view is dark
// in both themes.
void show_segment(agent::AnswerSegment& segment, ImGuiID scope, std::size_t j, bool dark,
                  const info_rows::Language& lang) {
    agent::SegmentLayout& layout = segment.layout;
    if (segment.is_code) {
        if (!layout.code) layout.code = std::make_unique<ui::CodeView>(text::CodeLanguage::Sql);
        if (layout.revision != segment.revision) {
            layout.code->set_text(segment.text);
            layout.revision = segment.revision;
        }
        // The low 16 bits of the scope keep blocks of different exchanges apart: scope 0x1A2B3C4D
        // with block 2 gives "chatbot_respond_3C4D_2".
        const std::string id = fmt::format("chatbot_respond_{:04X}_{}", scope & 0xFFFF, j);
        ui::CodeViewOptions options;
        options.dark = true;  // the chat's SQL blocks are always "Gruvbox"
        options.rows = ui::kAllLines;
        options.own_scrollbar = false;
        ui::show_code_view(id.c_str(), *layout.code, options);
        // The copy buttons share the key "cp_sql", so the block's index is pushed to give each one
        // in an exchange its own identity.
        ui::Id key{static_cast<int>(j)};
        if (ImGui::Button(caption(icon("copy"), tr_or_missing(lang, "cp_sql"), "cp_sql").c_str()))
            (void)text::copy_to_clipboard(segment.text);  // a failure is of no consequence here
        return;
    }
    if (layout.revision != segment.revision || layout.dark != dark) {
        layout.job = text::highlight_code(segment.text, chat_syntax_once(), dark ? text::gruvbox() : text::gruvbox_light());
        layout.revision = segment.revision;
        layout.dark = dark;
    }
    ui::show_layout_job(layout.job);
}

}  // namespace

// A cancelled dialog changes nothing. A file that fails to load leaves the current settings in
// force and sets the error that the menu shows; a good one replaces them all and clears that
// error.
void load_settings_from_dialog(agent::ChatState& chat, ui::FileDialog& dialog) {
    const ui::FileDialogRequest request{"Load TOML", {ui::FileFilter{"toml", {"toml", ""}}}, {}, {}};
    const std::optional<std::filesystem::path> path = dialog.open_file(request);
    if (!path) return;
    auto settings = load_chatbot_file(*path);
    if (!settings) {
        // Logging comes first because the next line moves the text out.
        log::warn(kTarget, "{}", settings.error().text);
        chat.load_error = std::move(settings.error().text);
        return;
    }
    chat.settings = std::move(*settings);
    chat.load_error.clear();
}

void chatbot_settings(const info_rows::Language& lang, agent::ChatState& chat, ui::FileDialog& dialog) {
    // The body runs only while the menu is open, so values from a file are not brought into range
    // until then.
    if (ui::PopupButton menu{caption(icon("settings"), tr_or_missing(lang, "settings"), "chat_settings").c_str(),
                             "##chat_settings_menu"}) {
        if (ImGui::Button(caption(icon("load"), tr_or_missing(lang, "load"), "chat_load").c_str()))
            load_settings_from_dialog(chat, dialog);
        if (!chat.load_error.empty()) {
            ImGui::TextUnformatted(icon("err"));
            ImGui::SameLine();
            ui::TextWrapPos wrap{ImGui::GetCursorPosX() + 400.0f};
            ui::text(chat.load_error);
        }
        agent::BotSettings& s = chat.settings;
        ImGui::Separator();
        ImGui::AlignTextToFramePadding();
        ImGui::TextUnformatted(tr_or_missing(lang, "model"));
        ImGui::SameLine();
        ui::input_text("##chat_model", s.model);
        ImGui::AlignTextToFramePadding();
        ImGui::TextUnformatted(tr_or_missing(lang, "temperature"));
        ImGui::SameLine();
        // A file may hold values beyond the fields' limits; once shown they
        // are brought to the nearest limit, not only when dragged.
        s.temperature = std::clamp(s.temperature, 0.0f, 2.0f);
        ImGui::DragFloat("##chat_temperature", &s.temperature, 0.1f, 0.0f, 2.0f, "%.1f", ImGuiSliderFlags_AlwaysClamp);
        ImGui::AlignTextToFramePadding();
        ImGui::TextUnformatted(tr_or_missing(lang, "max_tokens"));
        ImGui::SameLine();
        static constexpr std::uint64_t kMinTokens = 1;
        static constexpr std::uint64_t kMaxTokens = std::numeric_limits<std::uint64_t>::max();
        // A loaded 0 becomes 1 here; the upper limit is the type's own maximum.
        s.max_tokens = std::max(s.max_tokens, kMinTokens);
        ImGui::DragScalar("##chat_max_tokens", ImGuiDataType_U64, &s.max_tokens, 0.25f, &kMinTokens, &kMaxTokens, "%llu",
                          ImGuiSliderFlags_AlwaysClamp);
        ImGui::Separator();
        ImGui::TextUnformatted(tr_or_missing(lang, "api_url"));
        ui::input_text_multiline("##chat_url", s.url, {-FLT_MIN, ImGui::GetTextLineHeight() * 4 + 8});
        ImGui::Separator();
        ImGui::TextUnformatted(tr_or_missing(lang, "api_key"));
        ui::input_text("##chat_key", s.key, ImGuiInputTextFlags_Password);
        ImGui::TextUnformatted(tr_or_missing(lang, "system_prompt"));
        ui::input_text_multiline("##chat_prompt", s.prompt, {-FLT_MIN, ImGui::GetTextLineHeight() * 4 + 8});
    }
    if (chat.fed_schema) {
        ImGui::SameLine();
        ImGui::TextUnformatted(tr_or_missing(lang, "schema"));
        ImGui::SameLine();
        const std::string& name = chat.fed_schema->name;
        ui::text(name);
    }
}

// The order matters: both steps run before any drawing, so what they change in `chat` shows in
// this frame, and the question is submitted after the field has been drawn.
void chatbot_panel(agent::ChatState& chat, const info_rows::Language& lang, const ChatUi& ui) {
    greeting_step(ui.client, ui.repaint, chat, tr_or_missing(lang, "hi"));

    channel_step(chat, ui.repaint, tr_or_missing(lang, "no_answer"));

    chatbot_settings(lang, chat, ui.dialog);
    ImGui::Separator();

    const ImGuiStyle& style = ImGui::GetStyle();
    // The question strip keeps at least 20 points and leaves the answers as much.
    constexpr float kMinStrip = 20.0f, kSplitter = 4.0f;
    // The stop button's height is set aside only while an answer is running, so the answers area
    // grows when the button goes.
    const float stop_h = chat.finished() ? 0.0f : ImGui::GetFrameHeightWithSpacing();
    // With 400 points available, no stop button and a spacing of 4, `room` is 400 - 4 - 8 = 388; a
    // question field of 100 then leaves 288 for the answers.
    const float room = ImGui::GetContentRegionAvail().y - stop_h - kSplitter - style.ItemSpacing.y * 2;
    if (chat.input_height <= 0.0f) chat.input_height = ImGui::GetTextLineHeight() * 4 + style.FramePadding.y * 2;
    // The outer maximum wins when space is short: with a `room` of 30 the inner limit is 10, yet
    // the strip gets 20, and so do the answers.
    chat.input_height = std::max(kMinStrip, std::min(chat.input_height, room - kMinStrip));
    const float input_h = chat.input_height;
    const float answers_h = std::max(kMinStrip, room - input_h);

    {
        ui::Child answers{"##chat_answers", {0, answers_h}, false, ImGuiWindowFlags_HorizontalScrollbar};
        if (answers) {
            // Taken before this frame's content is laid out, so new text scrolls the view only if
            // the reader was already at the end. The one point allows for rounding.
            const bool at_bottom = ImGui::GetScrollY() >= ImGui::GetScrollMaxY() - 1.0f;
            const float view_top = ImGui::GetScrollY();
            const float view_bottom = view_top + ImGui::GetWindowHeight();
            for (std::size_t i = 0; i < chat.history.size(); ++i) {
                agent::ChatExchange& exchange = chat.history[i];
                ui::Id scope{static_cast<int>(i)};
                const float top = ImGui::GetCursorPosY();
                // The stored height holds only for the revision and theme it was measured with; a
                // changed exchange is drawn in full once, even out of view, to measure it again.
                const bool known = exchange.drawn_revision == exchange.revision && exchange.drawn_dark == ui.dark;
                // With the view at 500 to 900, an exchange at 100 with height 300 ends at 400 and
                // is skipped; one at 300 ends at 600 and is drawn.
                if (known && (top + exchange.drawn_height < view_top || top > view_bottom)) {
                    // ImGui adds the item spacing after the blank, so it is taken off here: a
                    // height of 300 with spacing 4 needs a blank of 296. Without this the list
                    // would change length as exchanges leave the view.
                    ImGui::Dummy({1.0f, std::max(0.0f, exchange.drawn_height - style.ItemSpacing.y)});
                    continue;
                }
                if (!exchange.question.empty()) show_question_box(exchange.question);
                // The exchange's index is on the ID stack, so the same string gives a different id
                // for each exchange.
                const ImGuiID scope_id = ImGui::GetID("##scope");
                for (std::size_t j = 0; j < exchange.answer.size(); ++j) {
                    show_segment(exchange.answer[j], scope_id, j, ui.dark, lang);
                }
                ImGui::Separator();
                // The cursor already includes the spacing after the separator, which is why the
                // blank above subtracts it.
                exchange.drawn_height = ImGui::GetCursorPosY() - top;
                exchange.drawn_revision = exchange.revision;
                exchange.drawn_dark = ui.dark;
            }
            // The spinner stands in for the last exchange's answer only until its first segment
            // arrives.
            if (!chat.history.empty() && chat.history.back().answer.empty() && chat.receiver)
                ui::spinner(!chat.finished());
            if (at_bottom) ImGui::SetScrollHereY(1.0f);
        }
    }

    if (!chat.finished()) {
        if (ImGui::Button(caption(icon("stop"), tr_or_missing(lang, "stop_reason"), "chat_stop").c_str()))
            stop_stream(chat);
    }

    // The strip's top edge: dragging it makes the question field taller or shorter.
    ImGui::InvisibleButton("##chat_input_edge", {std::max(1.0f, ImGui::GetContentRegionAvail().x), kSplitter});
    if (ImGui::IsItemHovered() || ImGui::IsItemActive()) ImGui::SetMouseCursor(ImGuiMouseCursor_ResizeNS);
    // Dragging up gives a negative delta, so -5 makes the field 5 points taller. Only the minimum
    // is applied here; the upper limit follows at the next frame's layout.
    if (ImGui::IsItemActive())
        chat.input_height = std::max(kMinStrip, chat.input_height - ImGui::GetIO().MouseDelta.y);

    // Return sends what the field holds once it has taken the characters
    // typed before it in the frame, so it is read after the field is drawn;
    // its line break stays out. It counts only while the question field has
    // the keyboard: typing elsewhere (a settings field, another window) must
    // not send.
    const ImGuiID input_id = ImGui::GetID("##chat_input");
    // The filter drops a line break only when Enter is pressed without modifiers, so Shift+Enter
    // and pasted line breaks still reach the text.
    ui::input_text_multiline("##chat_input", chat.input, {-FLT_MIN, input_h}, 0,
                             [](ImWchar c) { return c != '\n' || !enter_pressed_alone(); });
    // `submit_question` stands last so that it runs only when the field is active and Enter was
    // pressed; if it returns false, the field keeps the keyboard.
    if (ImGui::GetActiveID() == input_id && enter_pressed_alone() && submit_question(ui.client, ui.repaint, chat)) {
        // The field keeps its own copy of the text while it is being
        // edited: it lets go, and takes the keyboard again next frame.
        ImGui::ClearActiveID();
        // An offset of -1 means the item just drawn, so no other widget may come between the
        // question field and this call.
        ImGui::SetKeyboardFocusHere(-1);
    }
}

}  // namespace velk::app::chatbot
