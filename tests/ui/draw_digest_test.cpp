// The digest the loop and the settle tests both judge frames by: the same
// for a frame drawn again, and different for any change a pixel shows, even
// one that leaves the counts of vertices, indices and commands as they were.
#include "ui/draw_digest.h"

#include "support/gui_harness.h"
#include "ui/scope.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace velk::ui {
namespace {

struct Drawn {
    ImVec2 at{20, 20};
    const char* text = "select 1";
    ImVec4 clip{10, 10, 200, 100};  // the text lies inside it whole
};

std::uint64_t digest_of(test::GuiHarness& gui, const Drawn& d) {
    gui.frame([&] {
        ImGui::SetNextWindowPos({0, 0}, ImGuiCond_Always);
        ImGui::SetNextWindowSize({400, 300}, ImGuiCond_Always);
        Window w("digest", nullptr, ImGuiWindowFlags_NoSavedSettings);
        ImDrawList& list = *ImGui::GetWindowDrawList();
        list.PushClipRect({d.clip.x, d.clip.y}, {d.clip.z, d.clip.w});
        list.AddText(d.at, IM_COL32_WHITE, d.text);
        list.PopClipRect();
    });
    return draw_digest(*ImGui::GetDrawData());
}

TEST(DrawDigest, TellsEveryChangeAPixelShowsAndNothingElse) {
    struct Case {
        const char* name;
        Drawn drawn;
        bool same;
    };
    const Case cases[] = {
        {"drawn again", {}, true},
        {"the text moved 1 px", {.at = {21, 20}}, false},
        {"a text of the same length with other letters", {.text = "select 2"}, false},
        {"the same text under another clip rectangle", {.clip = {10, 10, 210, 100}}, false},
    };
    test::GuiHarness gui({400, 300});
    digest_of(gui, {});  // a window's first frame places it
    const std::uint64_t first = digest_of(gui, {});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(digest_of(gui, c.drawn) == first, c.same);
        EXPECT_EQ(digest_of(gui, {}), first) << "the first frame drawn again";
    }
}

}  // namespace
}  // namespace velk::ui
