// The chat window drawn headless against a chat-completion stand-in on
// 127.0.0.1: the exchanges, Copy SQL, the stop strip and the settings menu.
#include "app/chatbot/chatbot_panel.h"

#include "app/chatbot/session.h"
#include "info_rows/language.h"
#include "support/fake_file_dialog.h"
#include "support/gui_harness.h"
#include "support/log_capture.h"
#include "support/repaint_counter.h"
#include "support/test_agent.h"
#include "support/text_capture.h"
#include "ui/scope.h"

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <imgui_internal.h>

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

namespace velk::app::chatbot {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

// Searched for in the menu's glyphs, in log lines and in a failing URL, so it has to be a text
// that nothing else on screen or in a log would contain by chance.
constexpr std::string_view kKey = "sk-live-7f3a9c";

// One event of the stream, ended by its blank line. The content is pasted into the JSON unescaped,
// so a caller must pass it already escaped: a line break is written "\\n" in C++, which the JSON
// parser turns into one newline.
std::string record(std::string_view content) {
    return "data: {\"choices\":[{\"delta\":{\"content\":\"" + std::string(content) + "\"}}]}\n\n";
}

// Standard output while it lives, read back from a file.
class StdoutCapture {
public:
    // Flushing first sends text that is already buffered to the old output instead of the file.
    // The old descriptor is duplicated so that it can be put back later. The process id in the
    // name keeps test processes that run side by side from sharing a file.
    StdoutCapture() : path_(fs::temp_directory_path() / fmt::format("velk_chat_stdout_{}", ::getpid())) {
        std::fflush(stdout);
        saved_ = ::dup(STDOUT_FILENO);
        std::FILE* file = std::fopen(path_.c_str(), "w");
        ::dup2(::fileno(file), STDOUT_FILENO);
        // Standard output now holds its own duplicate of the descriptor, so closing this handle
        // leaves the redirection in place.
        std::fclose(file);
    }
    // Puts standard output back when a failed assertion leaves the test before finish() is
    // reached.
    ~StdoutCapture() { restore(); }
    // Restoring comes before reading because it flushes the last buffered lines into the file;
    // read earlier, they would be missing.
    std::string finish() {
        restore();
        std::ifstream in(path_);
        std::stringstream text;
        text << in.rdbuf();
        fs::remove(path_);
        return text.str();
    }

private:
    // Runs once per capture: saved_ becomes -1 afterwards, so the destructor does nothing after
    // finish(). The flush must precede dup2, or buffered text would end up on the real output.
    void restore() {
        if (saved_ < 0) return;
        std::fflush(stdout);
        ::dup2(saved_, STDOUT_FILENO);
        ::close(saved_);
        saved_ = -1;
    }
    fs::path path_;
    int saved_ = -1;
};

// The popup's text is read from its glyphs: the toolkit ends its log at the
// end of a popup.
using test::drawn_glyphs;

// Text read from glyphs has no blanks, so expected captions are stripped the same way before the
// search: "Max tokens" is looked for as "Maxtokens". Line breaks and tabs stay.
std::string without_blanks(std::string_view text) {
    std::string out;
    for (char c : text)
        if (c != ' ') out += c;
    return out;
}

// Runs the panel against a local service, with a fake file dialog and a repaint counter. Members
// are destroyed in reverse order, so the chat state goes before the service, the dialog and the
// repaint counter it was used with, and the harness goes last.
struct ChatWindow : ::testing::Test {
    test::GuiHarness gui;
    test::TestAgent service;
    test::FakeFileDialog dialog;
    test::RepaintCounter repaints;
    agent::ChatState chat;
    const info_rows::Language* lang = &info_rows::english();
    std::string text;  // what the last frame rendered
    bool capture = false;

    // Set before any frame is drawn, because the first frame already sends the greeting with these
    // settings.
    ChatWindow() {
        chat.settings.url = service.base_url() + "/v1/chat";
        chat.settings.key = std::string(kKey);
        chat.settings.model = "m";
    }

    // Draws one frame's content at a fixed place and size, so mouse positions worked out in one
    // frame hold in the next. With capture on, the panel's text also replaces `text`.
    void draw() {
        ImGui::SetNextWindowPos({0, 0});
        ImGui::SetNextWindowSize({900, 700});
        ui::Window window("ChatBot");
        const ChatUi ui{true, dialog, repaints.context(), net::Client::shared()};
        if (capture)
            text = test::capture_text([&] { chatbot_panel(chat, *lang, ui); });
        else
            chatbot_panel(chat, *lang, ui);
    }
    // Harness calls that feed input draw frames of their own and need this callback; it refers to
    // the fixture and must not outlive it.
    std::function<void()> drawer() {
        return [this] { draw(); };
    }
    void frame() { gui.frame(drawer()); }
    // Costs one extra frame. Capture is switched off again, so later plain frames leave `text` as
    // it was and failure messages can still print it.
    std::string rendered() {
        capture = true;
        frame();
        capture = false;
        return text;
    }
    // Frames until the stream is over and its queued events are taken (bounded).
    bool drain() {
        // The deadline turns a stream that never ends into a false result instead of a hung test.
        // A frame is drawn before each check, so a greeting that this frame starts is waited for
        // too.
        const auto until = std::chrono::steady_clock::now() + 5s;
        while (std::chrono::steady_clock::now() < until) {
            frame();
            if (chat.finished()) {
                // Events queued before the end still come, one per frame.
                for (int i = 0; i < 100; ++i) frame();
                return true;
            }
            std::this_thread::sleep_for(1ms);
        }
        return false;
    }
    static ImGuiID in_window(std::string_view id) { return test::GuiHarness::id_in("ChatBot", {id}); }
    // Dear ImGui names a popup's window after the popup's id in eight hex digits. The id is hashed
    // within the window that opens the popup, hence in_window().
    static std::string popup_window() {
        return fmt::format("##Popup_{:08x}", in_window("##chat_settings_menu"));
    }
    // Where the widget `id` of `window` is: the point over it that the
    // toolkit reports as hovering it, found by moving the mouse over the window.
    std::optional<ImVec2> locate(ImGuiID id, std::string_view window_name) {
        ImGuiWindow* window = test::GuiHarness::window(window_name);
        if (!window) return std::nullopt;
        const ImVec2 pos = window->Pos, size = window->Size;
        // Scans rows 5 pixels apart, each at 90, 70, 50, 30 and 10 percent of the width: 810, 630,
        // 450, 270 and 90 in a window 900 wide. A widget lower than 5 pixels can fall between two
        // rows.
        for (float y = pos.y + 4; y < pos.y + size.y; y += 5)
            for (float x = pos.x + size.x * 0.9f; x > pos.x; x -= size.x * 0.2f) {
                gui.move_mouse({x, y});
                frame();
                // The hovered id is worked out while the widgets are drawn, so each mouse move
                // needs its own frame before this test. On success the mouse stays over the
                // widget.
                if (GImGui->HoveredId == id) return ImVec2{x, y};
            }
        return std::nullopt;
    }
    // A fatal assertion in here leaves only this helper, so callers wrap the call in
    // ASSERT_NO_FATAL_FAILURE to stop the test as well. The same goes for edit().
    void open_settings() {
        gui.activate(in_window("###chat_settings"), drawer());
        frame();
        ASSERT_NE(test::GuiHarness::window(popup_window()), nullptr) << "the settings menu opened";
    }
    // Clicks a field of the settings menu and types into it.
    void edit(std::string_view field, std::string_view typed, bool double_click = false) {
        const ImGuiID id = test::GuiHarness::id_in(popup_window(), {field});
        const std::optional<ImVec2> at = locate(id, popup_window());
        ASSERT_TRUE(at) << field << " is drawn in the menu";
        // Number fields that are dragged take typed text only after a double click; text fields
        // need a single one.
        if (double_click)
            gui.double_click(*at, drawer());
        else
            gui.click(*at, drawer());
        ASSERT_EQ(GImGui->ActiveId, id) << field << " takes the keyboard";
        // Ctrl+A selects the old text so that typing replaces it: "m" becomes "gpt-x", not
        // "mgpt-x". Ctrl has to be released before typing, since a text field ignores characters
        // while it is held.
        ImGui::GetIO().KeyCtrl = true;
        gui.key(ImGuiKey_A, drawer());
        ImGui::GetIO().KeyCtrl = false;
        gui.type(typed, drawer());
    }
};

TEST_F(ChatWindow, ExchangesShowQuestionsTextAndSqlAndCopySqlCopiesTheBlock) {
    // The greeting is told apart by its quoted "Hi!" and gets a single record; any other body gets
    // the SQL answer. The question below can therefore get its SQL only if its request does not
    // repeat the greeting.
    service.set_stream_handler([](const test::RecordedRequest& r) -> std::optional<test::StreamReply> {
        if (r.body.find("\"Hi!\"") != std::string::npos)
            return test::StreamReply{200, "OK", "text/event-stream", {{record("Hello"), 0ms}}};
        std::vector<test::BodyPiece> pieces;
        // The opening fence arrives in two fragments, "```" and "sql", and must still open a
        // block. The result is three segments: "Here:\n", the code "SELECT 1;" and "\n Done".
        for (const char* f : {"Here:", "\\n", "```", "sql", "\\nSELECT 1;\\n", "```", " Done"})
            pieces.push_back({record(f), 0ms});
        pieces.push_back({"data: [DONE]\n\n", 0ms});
        return test::StreamReply{200, "OK", "text/event-stream", pieces};
    });
    frame();
    ASSERT_TRUE(drain());
    frame();
    ASSERT_EQ(chat.history.size(), 1u) << "one greeting";
    // Draining draws more than a hundred frames, so this also shows that later frames do not greet
    // again.
    EXPECT_EQ(service.request_count(), 1u);

    // Enter in the question field sends it; the field is emptied.
    const std::optional<ImVec2> input = locate(in_window("##chat_input"), "ChatBot");
    ASSERT_TRUE(input);
    gui.click(*input, drawer());
    gui.type("  show one ", drawer());
    gui.key(ImGuiKey_Enter, drawer());
    ASSERT_EQ(chat.history.size(), 2u);
    EXPECT_EQ(chat.history[1].question, "show one");
    EXPECT_TRUE(chat.input.empty());
    ASSERT_TRUE(drain());
    ASSERT_TRUE(service.wait_for_requests(2));
    // The history keeps the trimmed question, while the request carries the text as typed, blanks
    // included.
    EXPECT_NE(service.requests()[1].body.find("\"content\": \"  show one \""), std::string::npos)
        << service.requests()[1].body;

    const std::string page = rendered();
    for (const char* shown : {"Hello", "show one", "Here:", "Copy SQL", "Done"})
        EXPECT_NE(page.find(shown), std::string::npos) << shown << " in\n" << page;
    EXPECT_EQ(page.find("Stop Reasoning"), std::string::npos) << "no stop strip once the answer is in";
    ASSERT_EQ(chat.history[1].answer.size(), 3u);
    ASSERT_TRUE(chat.history[1].answer[1].is_code);

    // The button below the block of exchange 1, segment 1.
    ImGuiWindow* answers = nullptr;
    // Child windows are named "parent/name_id". The search for a further slash starts at 8, just
    // past "ChatBot/", so children nested inside the answers area are passed over.
    for (ImGuiWindow* w : GImGui->Windows)
        if (const std::string_view name = w->Name; name.starts_with("ChatBot/##chat_answers") &&
                                                     name.find('/', 8) == std::string_view::npos)
            answers = w;
    ASSERT_NE(answers, nullptr);
    const int exchange = 1, segment = 1;
    // Rebuilds the id stack by hand: the answers window's id seeds the hash of the exchange
    // number, and that result seeds the hash of the segment number. Swapping the two gives another
    // id, and the button would not be found.
    const ImGuiID scope = ImHashData(&segment, sizeof segment, ImHashData(&exchange, sizeof exchange, answers->ID));
    // Emptied so that text left from earlier cannot satisfy the check.
    ImGui::SetClipboardText("");
    gui.activate(ImHashStr("###cp_sql", 0, scope), drawer());
    EXPECT_STREQ(ImGui::GetClipboardText(), "SELECT 1;");
}

TEST_F(ChatWindow, EnterSendsOnlyFromTheQuestionField) {
    service.on_stream("POST", "/v1/chat", {200, "OK", "text/event-stream", {{record("ok"), 0ms}}});
    frame();
    ASSERT_TRUE(drain());
    // Gives Enter something to send; with an empty field the test would prove nothing.
    chat.input = "typed before";
    gui.key(ImGuiKey_Enter, drawer());
    EXPECT_EQ(chat.history.size(), 1u) << "no field has the keyboard";

    // Enter in a settings field is that field's.
    ASSERT_NO_FATAL_FAILURE(open_settings());
    ASSERT_NO_FATAL_FAILURE(edit("##chat_model", "gpt-x"));
    gui.key(ImGuiKey_Enter, drawer());
    EXPECT_EQ(chat.history.size(), 1u) << "the model field has the keyboard";
    EXPECT_EQ(chat.input, "typed before");
    // Still the greeting's request alone, so nothing was sent behind the history's back.
    EXPECT_EQ(service.request_count(), 1u);
}

// A character and Return that reach the field in one frame: the question
// sent holds the character, and nothing is left in the field, which keeps
// the keyboard. Return with Shift is a line break.
TEST_F(ChatWindow, ReturnSendsWhatWasTypedInItsOwnFrame) {
    service.on_stream("POST", "/v1/chat", {200, "OK", "text/event-stream", {{record("ok"), 0ms}}});
    frame();
    ASSERT_TRUE(drain());
    const std::optional<ImVec2> input = locate(in_window("##chat_input"), "ChatBot");
    ASSERT_TRUE(input);
    gui.click(*input, drawer());
    gui.type("size of sho", drawer());
    ImGuiIO& io = ImGui::GetIO();
    // Queued without drawing a frame, unlike gui.type(), so the character and the Return below are
    // handled in the same frame.
    io.AddInputCharacter('p');
    gui.key(ImGuiKey_Enter, drawer());
    ASSERT_EQ(chat.history.size(), 2u);
    EXPECT_EQ(chat.history[1].question, "size of shop");
    EXPECT_EQ(chat.input, "");

    // Typed without another click, which works only if the field kept the keyboard after sending.
    gui.type("a", drawer());
    io.KeyShift = true;
    gui.key(ImGuiKey_Enter, drawer());
    io.KeyShift = false;
    gui.type("b", drawer());
    EXPECT_EQ(chat.input, "a\nb");
    EXPECT_EQ(chat.history.size(), 2u);
}

TEST_F(ChatWindow, TheQuestionStripResizesByItsTopEdge) {
    service.on_stream("POST", "/v1/chat", {200, "OK", "text/event-stream", {{record("ok"), 0ms}}});
    frame();
    ASSERT_TRUE(drain());
    // Looks the window up again on each call, so the sizes compared are current ones. Child window
    // names end in an id, hence the match on the beginning.
    const auto field = [] {
        for (ImGuiWindow* w : GImGui->Windows)
            if (std::string_view(w->Name).starts_with("ChatBot/##chat_input_")) return w;
        // The cast gives both returns the same type; a bare nullptr would not compile in a lambda
        // with a deduced return type.
        return static_cast<ImGuiWindow*>(nullptr);
    };
    ASSERT_NE(field(), nullptr);
    const float before = field()->Size.y;
    EXPECT_GT(before, ImGui::GetTextLineHeight() * 4) << "four rows at first";
    // The drag handle lies in the gap above the field: one item spacing up from its top edge, and
    // 2 points more to land inside the handle.
    const ImVec2 edge{field()->Pos.x + 100, field()->Pos.y - ImGui::GetStyle().ItemSpacing.y - 2};
    gui.move_mouse(edge);
    frame();
    ASSERT_EQ(GImGui->HoveredId, in_window("##chat_input_edge"));
    // The press gets a frame of its own so that the handle is grabbed before the mouse moves away
    // from it.
    gui.press_mouse();
    frame();
    // Six moves of 10 points add up to the 60 expected below.
    for (int step = 1; step <= 6; ++step) {
        gui.move_mouse({edge.x, edge.y - 10.0f * step});
        frame();
    }
    gui.release_mouse();
    frame();
    frame();
    EXPECT_NEAR(field()->Size.y, before + 60, 1.0f) << "dragged up by 60 points";

    // Dragged far down, it keeps 20 points.
    const ImVec2 moved{edge.x, edge.y - 60};
    gui.move_mouse(moved);
    frame();
    ASSERT_EQ(GImGui->HoveredId, in_window("##chat_input_edge")) << "the edge moved with the strip";
    gui.press_mouse();
    frame();
    gui.move_mouse({moved.x, moved.y + 2000});
    frame();
    gui.release_mouse();
    frame();
    frame();
    EXPECT_NEAR(field()->Size.y, 20.0f, 1.0f);
}

TEST_F(ChatWindow, StopKeepsThePartialAnswerAndA401ShowsItsReason) {
    // The second piece is held back for 2000 ms, which keeps the stream running while the stop
    // button is looked for and pressed.
    service.on_stream("POST", "/v1/chat",
                      {200, "OK", "text/event-stream", {{record("partial"), 0ms}, {record(" late"), 2000ms}}});
    frame();
    const auto until = std::chrono::steady_clock::now() + 5s;
    // drain() would wait for the end of the stream; this loop leaves as soon as the first fragment
    // is in.
    while (chat.history[0].answer.empty() && std::chrono::steady_clock::now() < until) {
        frame();
        std::this_thread::sleep_for(1ms);
    }
    EXPECT_NE(rendered().find("Stop Reasoning"), std::string::npos);
    gui.activate(in_window("###chat_stop"), drawer());
    // Checked without further waiting: pressing the button ends the exchange at once, not when the
    // service closes the stream.
    EXPECT_TRUE(chat.finished());
    const std::string page = rendered();
    EXPECT_EQ(page.find("Stop Reasoning"), std::string::npos) << page;
    EXPECT_NE(page.find("partial"), std::string::npos) << page;

    // Replaces the reply for the same path, so the next question fails where the greeting had
    // worked.
    service.on_stream("POST", "/v1/chat", {401, "Unauthorized", "application/json", {{"{\"error\":{}}", 0ms}}});
    chat.input = "q";
    ASSERT_TRUE(submit_question(net::Client::shared(), repaints.context(), chat));
    ASSERT_TRUE(drain());
    EXPECT_NE(rendered().find("Unauthorized"), std::string::npos);
    EXPECT_EQ(chat.history[0].answer.size(), 1u) << "the stopped answer got nothing more";
}

TEST_F(ChatWindow, AStreamWithoutAnAnswerSaysSoInTheInterfaceLanguage) {
    // Must be set before the first frame, which sends the greeting in the current language.
    lang = &info_rows::russian();
    // A successful reply that yields no fragments: the stream ends without an error, yet there is
    // no text to show.
    service.on_stream("POST", "/v1/chat", {200, "OK", "application/json", {{R"({"choices":[]})", 0ms}}});
    frame();
    ASSERT_TRUE(drain());
    EXPECT_NE(rendered().find("(нет ответа)"), std::string::npos) << text;
    EXPECT_NE(service.requests()[0].body.find("\"Привет!\""), std::string::npos) << "the greeting is Russian too";
}

TEST_F(ChatWindow, SettingsMenuEditsEveryFieldAndMasksTheKey) {
    service.on_stream("POST", "/v1/chat", {200, "OK", "text/event-stream", {{record("ok"), 0ms}}});
    frame();
    ASSERT_TRUE(drain());
    EXPECT_EQ(rendered().find("Schema"), std::string::npos) << "no schema fed: only the menu button";
    chat.fed_schema = agent::FedSchema{"sales", "t(a int)"};
    EXPECT_NE(rendered().find("Settings ] Schema sales"), std::string::npos) << text;
    ASSERT_NO_FATAL_FAILURE(open_settings());
    frame();
    const std::string menu = drawn_glyphs(popup_window());
    for (const char* caption : {"Load", "Model", "Temperature", "Max tokens", "API URL", "API Key", "System Prompt"})
        EXPECT_NE(menu.find(without_blanks(caption)), std::string::npos) << caption << " in\n" << menu;
    // Only the first 16 characters are looked for, so a field that clips the rest of the URL still
    // passes.
    EXPECT_NE(menu.find(without_blanks(chat.settings.url).substr(0, 16)), std::string::npos)
        << "plain fields show their text:\n" << menu;
    EXPECT_EQ(menu.find(kKey), std::string::npos) << "the key is masked:\n" << menu;
    EXPECT_NE(menu.find(std::string(kKey.size(), '*')), std::string::npos) << "one mark per character:\n" << menu;

    ASSERT_NO_FATAL_FAILURE(edit("##chat_model", "gpt-x"));
    ASSERT_NO_FATAL_FAILURE(edit("##chat_prompt", "Be brief."));
    ASSERT_NO_FATAL_FAILURE(edit("##chat_key", "sk-new"));
    ASSERT_NO_FATAL_FAILURE(edit("##chat_temperature", "0.5", true));
    ASSERT_NO_FATAL_FAILURE(edit("##chat_max_tokens", "64", true));
    const std::string url = service.base_url() + "/v2/chat";
    ASSERT_NO_FATAL_FAILURE(edit("##chat_url", url));
    frame();
    EXPECT_EQ(chat.settings.model, "gpt-x");
    EXPECT_EQ(chat.settings.prompt, "Be brief.");
    EXPECT_EQ(chat.settings.key, "sk-new");
    EXPECT_FLOAT_EQ(chat.settings.temperature, 0.5f);
    EXPECT_EQ(chat.settings.max_tokens, 64u);
    EXPECT_EQ(chat.settings.url, url);
    EXPECT_EQ(drawn_glyphs(popup_window()).find("sk-new"), std::string::npos) << "still masked";

    // A drag field never keeps a value outside its limits once shown.
    chat.settings.temperature = 5.0f;
    chat.settings.max_tokens = 0;
    frame();
    EXPECT_FLOAT_EQ(chat.settings.temperature, 2.0f);
    EXPECT_EQ(chat.settings.max_tokens, 1u);

    // The next question uses what was typed.
    service.on_stream("POST", "/v2/chat", {200, "OK", "text/event-stream", {{record("ok"), 0ms}}});
    chat.input = "q";
    ASSERT_TRUE(submit_question(net::Client::shared(), repaints.context(), chat));
    ASSERT_TRUE(service.wait_for_requests(2));
    // Copied from the list, so the checks below work on a fixed request. Index 0 is the greeting,
    // sent with the old settings.
    const test::RecordedRequest sent = service.requests()[1];
    EXPECT_EQ(sent.path, "/v2/chat");
    EXPECT_NE(sent.body.find("\"model\": \"gpt-x\""), std::string::npos) << sent.body;
    EXPECT_NE(sent.body.find("\"content\": \"Be brief.\""), std::string::npos) << sent.body;
    EXPECT_NE(sent.raw_head.find("Authorization: Bearer sk-new\r\n"), std::string::npos);
    ASSERT_TRUE(drain());
}

TEST_F(ChatWindow, LoadTomlReplacesEverySettingOrShowsWhyNot) {
    const fs::path dir = fs::temp_directory_path() / fmt::format("velk_chat_load_{}", ::getpid());
    fs::create_directories(dir);
    // The temporary stream closes at the end of its statement, so the content is on disk before
    // the path is handed to the dialog. A name used again overwrites the earlier file.
    const auto file = [&](std::string name, std::string body) {
        std::ofstream(dir / name) << body;
        return dir / name;
    };
    service.on_stream("POST", "/v1/chat", {200, "OK", "text/event-stream", {{record("ok"), 0ms}}});
    frame();
    ASSERT_TRUE(drain());
    ASSERT_NO_FATAL_FAILURE(open_settings());
    const ImGuiID load = test::GuiHarness::id_in(popup_window(), {"###chat_load"});
    // The dialog's answer must be queued before this is called. The extra frame draws the menu
    // with the outcome of the load.
    const auto press_load = [&] {
        gui.activate(load, drawer());
        frame();
    };
    // Starts after the greeting is over, so the line counts below cover the loads alone.
    test::LogCapture log("warn");

    // Another table and the unknown `stream` entry do not disturb the load, and the whole number 1
    // is accepted for the fractional temperature.
    dialog.answer(file("full.toml", "[agent]\nhost = \"h\"\n[chatbot]\nurl = \"u1\"\nkey = \"k1\"\nmodel = \"m1\"\n"
                                    "temperature = 1\nmax_tokens = 9\nprompt = \"p1\"\nstream = true\n"));
    press_load();
    ASSERT_EQ(dialog.calls.size(), 1u);
    EXPECT_EQ(dialog.calls[0].request.title, "Load TOML");
    EXPECT_EQ(chat.settings.url, "u1");
    EXPECT_FLOAT_EQ(chat.settings.temperature, 1.0f);
    EXPECT_EQ(chat.settings.max_tokens, 9u);
    EXPECT_EQ(chat.settings.prompt, "p1");

    // Failures leave the settings as they are and say why until the next load.
    const agent::BotSettings before = chat.settings;
    // A missing table, a negative number for an unsigned field, and a fraction for a whole one.
    // The last entry's reason stays on display and is what the cancelled load below looks for.
    const std::pair<std::string, std::string> failures[] = {
        {"[agent]\nhost = \"h\"\n", "no chatbot header in config"},
        {"[chatbot]\nmax_tokens = -5\n", "invalid value"},
        {"[chatbot]\nmax_tokens = 10.5\n", "invalid type"},
    };
    for (const auto& [body, why] : failures) {
        // Each failure must log exactly one line, so the lines of the previous round are dropped
        // first.
        log.clear();
        dialog.answer(file("bad.toml", body));
        press_load();
        EXPECT_EQ(chat.settings.url, before.url) << body;
        EXPECT_EQ(chat.settings.max_tokens, before.max_tokens) << body;
        ASSERT_EQ(log.lines().size(), 1u) << body;
        EXPECT_NE(log.lines()[0].find(why), std::string::npos) << log.lines()[0];
        EXPECT_NE(drawn_glyphs(popup_window()).find(without_blanks(why)), std::string::npos)
            << "shown in the menu: " << drawn_glyphs(popup_window());
    }
    dialog.answer(std::nullopt);  // cancelled: nothing changes, the failure stays shown
    press_load();
    EXPECT_NE(drawn_glyphs(popup_window()).find("invalidtype"), std::string::npos);

    // A second file replaces every field: what it leaves out returns to its default.
    dialog.answer(file("short.toml", "[chatbot]\nurl = \"u2\"\nkey = \"k2\"\n"));
    press_load();
    EXPECT_EQ(chat.settings.url, "u2");
    EXPECT_EQ(chat.settings.key, "k2");
    EXPECT_EQ(chat.settings.model, "");
    EXPECT_EQ(chat.settings.prompt, "");
    // The first file had set 1 and 9, so these values can only come from a reset to the defaults.
    EXPECT_FLOAT_EQ(chat.settings.temperature, 1.2f);
    EXPECT_EQ(chat.settings.max_tokens, 1000u);
    EXPECT_EQ(drawn_glyphs(popup_window()).find("invalidtype"), std::string::npos) << "a good load clears the failure";
    fs::remove_all(dir);
}

TEST_F(ChatWindow, FragmentsGoToStandardOutputButTheKeyGoesNowhere) {
    // All four records arrive in one piece, so they must be split apart before each can be printed
    // on its own line.
    service.on_stream("POST", "/v1/chat",
                      {200, "OK", "text/event-stream",
                       {{record("<think>") + record("plan") + record("</think>") + record("Answer"), 0ms}}});
    test::LogCapture log("trace");
    StdoutCapture out;
    frame();
    ASSERT_TRUE(drain());
    ASSERT_EQ(chat.history[0].answer.size(), 1u);
    // The think marks are left out of the answer while the text between them stays; standard
    // output below still gets the marks.
    EXPECT_EQ(chat.history[0].answer[0].text, "planAnswer");

    // A failing stream logs its URL; neither it nor anything else holds the key.
    chat.settings.url = "http://user:pw@127.0.0.1:1/v1/chat?api_key=" + std::string(kKey);
    chat.input = "q";
    ASSERT_TRUE(submit_question(net::Client::shared(), repaints.context(), chat));
    ASSERT_TRUE(drain());
    bool logged_failure = false;
    for (const std::string& line : log.lines()) {
        EXPECT_EQ(line.find(kKey), std::string::npos) << line;
        EXPECT_EQ(line.find("pw@"), std::string::npos) << line;
        // The logged URL ends right after the path and has no user part, which shows that both
        // places that could hold a secret were cut.
        if (line.find("an error occurred while streaming `http://127.0.0.1:1/v1/chat`") != std::string::npos)
            logged_failure = true;
    }
    EXPECT_TRUE(logged_failure);
    // Standard output is restored before the comparison, so a failure message reaches the real
    // output. The failed stream adds no line: the four fragments come from the greeting's answer.
    const std::string printed = out.finish();
    EXPECT_EQ(printed, "CONTENT: <think>\nCONTENT: plan\nCONTENT: </think>\nCONTENT: Answer\n");
}

}  // namespace
}  // namespace velk::app::chatbot
