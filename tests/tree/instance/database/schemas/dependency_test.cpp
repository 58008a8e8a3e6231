/*
 * Checks the dependency list in two layers: the row functions on their own, then the table drawn
 * through ImGui. The plain tests turn a row into cells, match it against a filter that is itself a
 * Dependency, and ask whether a filter is set. The fixture draws the same rows with a filter and a
 * cache that live across frames, sends mouse and keyboard input through the harness, and reads the
 * result from the cache, the captured text and the vertex colours. Input shows up only through a
 * drawn frame, so checks come after a frame has run.
 */
#include "tree/instance/database/schemas/dependency.h"

#include "support/gui_harness.h"
#include "support/text_capture.h"
#include "ui/buttons.h"
#include "ui/scope.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace velk::tree::instance::database::schemas {
namespace {

// The referenced name is "ref" in each row built here, so expected cells can rely on it. Leaving
// out the last argument gives a row with no subname, which is distinct from an empty one.
Dependency dep(std::string type, std::string name, std::string obj_type, std::uint64_t oid,
               std::optional<std::string> sub = std::nullopt) {
    return Dependency{std::move(type), std::move(name), std::move(obj_type), oid, "ref", std::move(sub)};
}

// The values are picked to collide: 512 is both a whole oid and the tail of 16512, "view" and
// "table" occur in both cases, and one name is Cyrillic. Changing a row shifts the expected lists
// and counts in the tests below.
const std::vector<Dependency> kRows = {
    dep("normal", "public.users", "table", 16384),
    dep("normal", "users_view", "view", 16512, "id"),
    dep("auto", "users_pkey", "index", 512),
    dep("normal", "orders_view", "VIEW", 77),
    dep("internal", "Пользователи", "TABLE", 9000123),
};

// Runs the matcher over the rows in their stored order, so the expected lists must name survivors
// in that order too.
std::vector<std::string> kept_names(const Dependency& filter) {
    std::vector<std::string> out;
    for (const Dependency& d : kRows)
        if (dependency_row_matches(d, filter)) out.push_back(d.obj_name);
    return out;
}

TEST(DependencyCells, SixColumnsInOrderWithTheOidInDecimal) {
    const DependencyCells cells = dependency_row_cells(kRows[1]);
    const char* keys[] = {"deptype_name", "obj_name", "obj_type", "oid", "ref_obj_name", "ref_obj_subname"};
    const char* texts[] = {"normal", "users_view", "view", "16512", "ref", "id"};
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(cells[i].key, keys[i]);
        EXPECT_EQ(cells[i].text, texts[i]);
    }
    EXPECT_EQ(dependency_row_cells(kRows[0])[5].text, "") << "an absent subname is an empty cell";
}

TEST(DependencyMatches, FiltersByColumn) {
    struct Case {
        const char* name;
        Dependency filter;
        std::vector<std::string> kept;
    };
    // Starts from a default Dependency, so a case restricts only the columns its edit touches.
    auto f = [](auto edit) {
        Dependency d;
        edit(d);
        return d;
    };
    // An oid filter is compared as decimal text: 900 is found inside 9000123, and 512 keeps both
    // 16512 and 512. Filters on several columns must all match, so "users" with "view" leaves
    // users_view but drops public.users, a table. An empty subname filter still lets through rows
    // that have no subname.
    const std::vector<Case> cases = {
        {"empty", Dependency{},
         {"public.users", "users_view", "users_pkey", "orders_view", "Пользователи"}},
        {"case_blind", f([](Dependency& d) { d.obj_type = "TAB"; }), {"public.users", "Пользователи"}},
        {"two_columns", f([](Dependency& d) {
             d.obj_name = "users";
             d.obj_type = "view";
         }),
         {"users_view"}},
        {"cyrillic", f([](Dependency& d) { d.obj_name = "ПОЛЬЗ"; }), {"Пользователи"}},
        {"oid_as_text", f([](Dependency& d) { d.oid = 900; }), {"Пользователи"}},
        {"oid_substring", f([](Dependency& d) { d.oid = 512; }), {"users_view", "users_pkey"}},
        {"empty_subname_filter_keeps_absent", f([](Dependency& d) { d.ref_obj_subname = ""; }),
         {"public.users", "users_view", "users_pkey", "orders_view", "Пользователи"}},
        {"subname_filter", f([](Dependency& d) { d.ref_obj_subname = "I"; }), {"users_view"}},
        {"no_match", f([](Dependency& d) { d.deptype_name = "zzz"; }), {}},
    };
    for (const Case& c : cases) EXPECT_EQ(kept_names(c.filter), c.kept) << c.name;
}

TEST(DependencyFilterState, SetAndCleared) {
    Dependency f;
    EXPECT_FALSE(any_dependency_filter_set(f));
    // The second edit stores an empty string in the optional subname. That counts as a set filter
    // although it hides no row, so the state depends on presence here and not on the text.
    for (auto edit : std::vector<void (*)(Dependency&)>{
             [](Dependency& d) { d.obj_name = "x"; }, [](Dependency& d) { d.ref_obj_subname = ""; },
             [](Dependency& d) { d.oid = 1; }, [](Dependency& d) { d.ref_obj_name = "y"; }}) {
        Dependency d;
        edit(d);
        EXPECT_TRUE(any_dependency_filter_set(d));
        clear_dependency_filter(d);
        EXPECT_FALSE(any_dependency_filter_set(d));
        // Clearing has to reset the optional itself; an empty string left behind would still
        // report a set filter.
        EXPECT_FALSE(d.ref_obj_subname.has_value());
    }
}

// Holds what must outlast a frame: the filter the boxes write to and the cache of kept rows. Tests
// change rows, filter, lang or capture directly, and the next draw picks the change up.
struct DependencyTableGui : ::testing::Test {
    test::GuiHarness gui;
    std::vector<Dependency> rows = kRows;
    Dependency filter;
    info_rows::FilterTableCache cache;
    const info_rows::Language* lang = &info_rows::english();
    ImVec2 button;
    std::string text;
    bool capture = false;

    void draw() {
        // A fixed position and size on each frame keep the mouse coordinates used by the tests
        // inside the window.
        ImGui::SetNextWindowPos({20, 20}, ImGuiCond_Always);
        ImGui::SetNextWindowSize({1000, 600}, ImGuiCond_Always);
        ui::Window w("deps", nullptr, ImGuiWindowFlags_NoSavedSettings);
        const ImVec2 a = ImGui::GetCursorScreenPos();
        // A point 10 pixels into the content area and half a frame height down, which lies on the
        // button in the top row. It is refreshed by each draw, so at least one frame must run
        // before a test clicks it.
        button = {a.x + 10, a.y + ImGui::GetFrameHeight() / 2};
        if (capture)
            text = test::capture_text([&] { show_filter_table(rows, filter, cache, *lang); });
        else
            show_filter_table(rows, filter, cache, *lang);
    }
    std::function<void()> fn() {
        return [this] { draw(); };
    }

    // Centre of the filter box of a column in the header row.
    ImVec2 box(int column) {
        // The table is looked up inside the frame, after drawing. Opening "deps" a second time
        // appends to the same window, so GetID hashes the label with the same seed the table was
        // made with.
        ImGuiTable* table = nullptr;
        gui.frame([&] {
            draw();
            ui::Window w("deps", nullptr, ImGuiWindowFlags_NoSavedSettings);
            table = ImGui::TableFindByID(ImGui::GetID("##filter_table"));
        });
        EXPECT_NE(table, nullptr);
        if (!table) return {};
        const ImGuiTableColumn& col = table->Columns[column];
        const ImGuiStyle& s = ImGui::GetStyle();
        // Steps down from the table's top edge past the cell padding, the caption line and the
        // item spacing, then half a frame height to reach the middle of the box.
        const float y = table->OuterRect.Min.y + s.CellPadding.y + ImGui::GetTextLineHeight() + s.ItemSpacing.y +
                        ImGui::GetFrameHeight() / 2;
        return {(col.MinX + col.MaxX) / 2, y};
    }

    // Looks for a vertex of exactly this colour in a band from 30 pixels above the button's middle
    // to 5 below it. The band keeps coloured items further down from being mistaken for the
    // button.
    bool button_in(ImU32 c) {
        ImGuiWindow* w = test::GuiHarness::window("deps");
        for (const ImDrawVert& v : w->DrawList->VtxBuffer)
            if (v.col == c && v.pos.y < button.y + 5 && v.pos.y > button.y - 30) return true;
        return false;
    }

    std::size_t shown() const { return cache.kept().size(); }
};

TEST_F(DependencyTableGui, TypingFiltersAtOnceAndClearFiltersRestoresAll) {
    gui.frames(2, fn());
    EXPECT_EQ(shown(), 5u);
    EXPECT_TRUE(button_in(ImGui::GetColorU32(ImGuiCol_Button)));

    // Column 2 is the object type. The letter "v" occurs in "view" and "VIEW" alone, which gives
    // the two rows expected below.
    gui.click(box(2), fn());
    gui.type("v", fn());
    EXPECT_EQ(filter.obj_type, "v");
    EXPECT_EQ(shown(), 2u) << "the body follows the box in the frame of the key";
    // The row count is checked right after the key, but the button colour only after one more
    // frame.
    gui.frame(fn());
    EXPECT_TRUE(button_in(ui::filter_set_colour())) << "one character sets the filter colour";

    gui.key(ImGuiKey_Backspace, fn());
    gui.frame(fn());
    EXPECT_EQ(filter.obj_type, "");
    EXPECT_EQ(shown(), 5u);
    EXPECT_TRUE(button_in(ImGui::GetColorU32(ImGuiCol_Button))) << "emptied by hand: normal colour again";

    // No new click is needed, because the box keeps the keyboard focus after Backspace.
    gui.type("zzz", fn());
    gui.frame(fn());
    EXPECT_EQ(shown(), 0u);
    capture = true;
    gui.frame(fn());
    EXPECT_NE(text.find("Obj Type"), std::string::npos) << "the header stays with an empty body";
    capture = false;

    // Deactivate the box first: ImGui keeps its own copy of a field being edited.
    gui.key(ImGuiKey_Escape, fn());
    gui.click(button, fn());
    gui.move_mouse({900, 590});  // off the button, so it is not drawn hovered
    gui.frame(fn());
    EXPECT_EQ(filter.obj_type, "");
    EXPECT_EQ(shown(), 5u);
    EXPECT_TRUE(button_in(ImGui::GetColorU32(ImGuiCol_Button)));
}

TEST_F(DependencyTableGui, SubnameBoxOnlyWhilePresentAndCaptionsFollowTheLanguage) {
    filter.obj_name = "users";
    capture = true;
    gui.frame(fn());
    EXPECT_NE(text.find("Ref Object Subname"), std::string::npos);
    // The name filter "users" keeps public.users, users_view and users_pkey.
    EXPECT_EQ(shown(), 3u);
    lang = &info_rows::russian();
    gui.frame(fn());
    EXPECT_NE(text.find(std::string(*info_rows::tr(lang->texts, "obj_name"))), std::string::npos);
    EXPECT_EQ(filter.obj_name, "users") << "the filter texts stay as typed";
    EXPECT_EQ(shown(), 3u);
}

TEST_F(DependencyTableGui, NewRowsAreFilteredAgainAndServerTextStaysText) {
    // Used as plain search text, "%s" occurs in none of the five names. The row added below
    // contains it, along with ImGui's label marks, and must come out unchanged.
    filter.obj_name = "%s";
    gui.frame(fn());
    EXPECT_EQ(shown(), 0u);
    rows.push_back(dep("normal", "%s {} ##x ###y", "table", 1));
    capture = true;
    gui.frame(fn());
    EXPECT_EQ(shown(), 1u) << "a grown list is seen without an explicit invalidate";
    EXPECT_NE(text.find("%s {} ##x ###y"), std::string::npos);

    // The old name matched the filter and the new one does not, so the count falls to 0 only if
    // the cache is rebuilt.
    rows.back().obj_name = "renamed";  // replaced in place: same address, same count
    cache.invalidate();
    gui.frame(fn());
    EXPECT_EQ(shown(), 0u);
}

}  // namespace
}  // namespace velk::tree::instance::database::schemas
