// Keys and characters typed faster than frames, through the console's own
// input path into the whole console on the demo data: the SQL editor (the
// console's own editor, which takes a frame's keys before its characters)
// and the chat's question field (whose Return sends what it holds) each end
// with what was typed, in the order typed.
#include "app/app.h"
#include "support/demo_console.h"
#include "support/sdl_input.h"
#include "support/test_agent.h"
#include "tree/instance/instance.h"
#include "tree/instance/panel.h"

#include <gtest/gtest.h>
#include <imgui_internal.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace velk::app {
namespace {

using namespace std::chrono_literals;
namespace inst_ns = tree::instance;

// The innermost window whose name holds `part` (a child window's name ends
// in its own ID), drawn in the last frame.
ImGuiWindow* window_named(std::string_view part) {
    ImGuiWindow* found = nullptr;
    for (ImGuiWindow* w : GImGui->Windows)
        if (w->WasActive && std::string_view(w->Name).find(part) != std::string_view::npos) found = w;
    return found;
}

const ImVec2 kWindow{900, 550};

struct TypedInOrder : ::testing::Test, test::SdlEvents {
    test::DemoConsole console{kWindow};

    void SetUp() override { ASSERT_NO_FATAL_FAILURE(open(kWindow)); }
    void TearDown() override { close(); }

    std::function<void()> draw() {
        return [this] {
            console.app.update(console.repaint);
            console.release();
        };
    }
    // The loop's turns, a reply's wake-up the event of the next, until
    // `holds` (bounded).
    bool loop_until(const std::function<bool()>& holds) {
        const auto until = std::chrono::steady_clock::now() + 20s;
        for (run_as_the_loop(draw()); !holds(); run_as_the_loop(draw())) {
            if (std::chrono::steady_clock::now() > until) return false;
            std::this_thread::sleep_for(1ms);
        }
        return true;
    }
    // The loop's frames after what was pushed, then the window found by
    // `part` clicked in its middle; none when there is no such window.
    ImGuiWindow* click_into(std::string_view part) {
        run_as_the_loop(draw());
        ImGuiWindow* target = window_named(part);
        if (target == nullptr) return nullptr;
        push_click(target->InnerRect.GetCenter());
        run_as_the_loop(draw());
        return target;
    }
};

// Each case in one batch, as when the keys come 12 ms apart (a quick hand,
// or xdotool) and the loop draws slower than that.
TEST_F(TypedInOrder, TheSqlEditorEndsWithTheTextTyped) {
    const auto inst = std::dynamic_pointer_cast<inst_ns::Instance>(console.open(test::kDemoInstance));
    ASSERT_NE(inst, nullptr);
    inst_ns::select_tab(*inst, inst_ns::InstanceTab::Sql);
    ASSERT_TRUE(console.settle());
    ImGuiWindow* editor = click_into("/single_request_code_");
    ASSERT_NE(editor, nullptr);
    ASSERT_EQ(GImGui->NavWindow, editor) << "the editor does not have the keyboard";

    const auto text = [this](const char* t) { return [this, t] { push_text(t); }; };
    const auto tap = [this](SDL_Scancode key) { return [this, key] { push_tap(key); }; };
    struct Case {
        const char* keys;
        std::vector<std::function<void()>> push;
        const char* typed;
    };
    const Case cases[] = {
        {"a b BackSpace", {text("ab"), tap(SDL_SCANCODE_BACKSPACE)}, "a"},
        {"a b BackSpace c", {text("ab"), tap(SDL_SCANCODE_BACKSPACE), text("c")}, "ac"},
        {"a b c Left x", {text("abc"), tap(SDL_SCANCODE_LEFT), text("x")}, "abxc"},
        {"x y Home z", {text("xy"), tap(SDL_SCANCODE_HOME), text("z")}, "zxy"},
        {"q w Tab e", {text("qw"), tap(SDL_SCANCODE_TAB), text("e")}, "qw\te"},
        // "ab" opens the completion list; Return takes its first word.
        {"a b Return c d", {text("ab"), tap(SDL_SCANCODE_RETURN), text("cd")}, "ABORTcd"},
    };
    std::string& query = inst->sql->query;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.keys);
        query.clear();
        run_as_the_loop(draw());
        for (const auto& push : c.push) push();
        run_as_the_loop(draw());
        EXPECT_EQ(query, c.typed);
        EXPECT_FALSE(input.pending()) << "the loop rests with events still held";
    }
}

TEST_F(TypedInOrder, ReturnInTheChatSendsTheQuestionTypedBeforeIt) {
    test::TestAgent service;
    const std::string answer = R"(data: {"choices":[{"delta":{"content":"ok"}}]})" "\n\n";
    service.on_stream("POST", "/v1/chat", {200, "OK", "text/event-stream", {{answer, 0ms}}});
    agent::ChatState& chat = console.app.agent->chat;
    chat.settings.url = service.base_url() + "/v1/chat";
    *chat.chatbot_open = true;
    // The greeting's exchange is over before the question is typed.
    ASSERT_TRUE(loop_until([&] { return chat.finished() && !chat.history.empty() && !chat.history[0].answer.empty(); }))
        << "the greeting's answer never came";
    ASSERT_EQ(chat.history.size(), 1u) << "one greeting";
    const ImGuiWindow* field = click_into("/##chat_input_");
    ASSERT_NE(field, nullptr);
    const ImGuiID field_id = ImHashStr("##chat_input", 0, field->ParentWindow->ID);
    ASSERT_EQ(GImGui->ActiveId, field_id) << "the question field does not have the keyboard";

    push_text("size of shop");
    push_tap(SDL_SCANCODE_RETURN);
    run_as_the_loop(draw());
    ASSERT_EQ(chat.history.size(), 2u) << "Return sent nothing";
    EXPECT_EQ(chat.history.back().question, "size of shop");
    EXPECT_EQ(chat.input, "") << "the field keeps what it did not send";
    ASSERT_TRUE(service.wait_for_requests(2));
    EXPECT_NE(service.requests()[1].body.find("\"content\": \"size of shop\""), std::string::npos)
        << service.requests()[1].body;
    EXPECT_EQ(GImGui->ActiveId, field_id) << "the question field keeps the keyboard for the next question";
}

}  // namespace
}  // namespace velk::app
