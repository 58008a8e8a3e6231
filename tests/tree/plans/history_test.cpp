/*
 * Checks how plan-history entries are written to JSON files, read back, chosen, deleted and listed
 * in the GUI. A file's text becomes an entry in PlansState, and showing that entry fills the form,
 * the parsed documents and the plan graph, so the tests check that these agree with the history
 * and its selected index. Failures come back as values, are kept in the state or entry for
 * display, and in the dialog and selection paths are logged too. Tests that touch the disk work in
 * a directory of their own, and a fake file dialog stands in for the user: each answer serves one
 * call, and a call without an answer counts as cancelled.
 */
#include "tree/instance/database/plans/explain.h"
#include "tree/instance/database/plans/graph.h"
#include "tree/instance/database/plans/heat.h"
#include "tree/instance/database/plans/history.h"
#include "tree/instance/database/plans/request.h"
#include "tree/instance/database/plans/state.h"

#include "info_rows/language.h"
#include "support/fake_file_dialog.h"
#include "support/gui_harness.h"
#include "support/log_capture.h"
#include "support/text_capture.h"
#include "ui/glyphs.h"
#include "ui/panels.h"

#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <sys/resource.h>
#include <sys/stat.h>

#include <cmath>
#include <csignal>
#include <cstdlib>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace velk::tree::instance::database::plans {
namespace {

namespace fs = std::filesystem;

// Reads in binary so that comparisons are byte for byte. A file that can't be opened gives an
// empty string, not an error.
std::string read(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Truncates and rewrites an existing file in place, unlike the code under test. The stream closes
// on return, so the bytes are there for the next read.
void write(const fs::path& path, std::string_view text) {
    std::ofstream out(path, std::ios::binary);
    out << text;
}

// The line breaks and indents let the round-trip test tell the output as received from the compact
// form that a load leaves in the entry.
constexpr std::string_view kAgentOutput = R"([
  {
    "Plan": {
      "Node Type": "Result",
      "Total Cost": 1.5
    }
  }
])";

// Must stay in step with the fixture golden.json, which is compared byte for byte. The query's
// quotes and line break have to be escaped in the file.
PlanHistoryEntry golden_entry() {
    PlanHistoryEntry e;
    e.form.dbname = "shop";
    e.form.sql_query = "select \"a\"\nfrom t";
    e.form.costs = true;
    e.form.buffers = true;  // kept as set although analyze is off
    e.output = std::string(kAgentOutput);
    return e;
}

// A plan-history file whose output has `cost` as the root's total cost.
std::string plan_file(std::string_view params, std::string_view extra = {}, std::string_view output = {}) {
    // The arguments are pasted in as raw JSON. `extra` has to bring its own leading comma and
    // lands after the output, so a member repeated there is the later one. An empty `output`
    // selects the default plan of cost 4; an output without plans is passed as "[]".
    std::string out = "{\"name\": \"explain-analyze\", \"params\": ";
    out += params;
    out += ", \"output\": ";
    out += output.empty() ? std::string_view(R"([{"Plan": {"Node Type": "Seq Scan", "Total Cost": 4}}])") : output;
    out += extra;
    out += "}";
    return out;
}

// The port is text and the settings switch is called use_sett; the read tests show that a number
// or use_settings is refused. Several tests edit this text by searching for exact pieces of it, so
// a change of spacing or values here breaks their replace calls.
constexpr std::string_view kParams =
    R"({"port_par": "5432", "dbname_par": "db", "sql_query": "select 1", "use_costs": "on", "use_verbose": "off",
        "use_summary": "off", "use_sett": "on", "use_analyze": "off", "use_buffers": "off", "use_wal": "off",
        "use_timing": "off"})";

// A directory for one test, removed with its contents at the end of the scope. The process id and
// the test's name keep runs side by side apart. It has to be created inside a running test, since
// current_test_info() is null elsewhere.
struct TempDir {
    fs::path path = fs::temp_directory_path() / ("velk_history_" + std::to_string(::getpid()) + "_" +
                                                 ::testing::UnitTest::GetInstance()->current_test_info()->name());
    TempDir() {
        // An earlier run that was killed may have left a directory of the same name, whose files
        // would upset the checks of names().
        fs::remove_all(path);
        fs::create_directories(path);
    }
    ~TempDir() { fs::remove_all(path); }
    std::vector<std::string> names() const {
        std::vector<std::string> out;
        for (const auto& e : fs::directory_iterator(path)) out.push_back(e.path().filename().string());
        // directory_iterator promises no order, and the tests compare whole lists.
        std::sort(out.begin(), out.end());
        return out;
    }
};

TEST(PlanHistoryFile, MatchesTheGoldenFileAndRoundTrips) {
    TempDir dir;
    const PlanHistoryEntry entry = golden_entry();
    const std::string golden = read(fs::path(VELK_FIXTURE_DIR) / "plan_history" / "golden.json");
    ASSERT_FALSE(golden.empty());
    EXPECT_EQ(plan_history_file_text(entry), golden);

    ASSERT_EQ(write_plan_history_file(entry, dir.path / "plan.json"), std::nullopt);
    EXPECT_EQ(read(dir.path / "plan.json"), golden);
    // The target exists this time, but it was chosen by its own name, so it is replaced and not
    // refused.
    ASSERT_EQ(write_plan_history_file(entry, dir.path / "plan.json"), std::nullopt);
    EXPECT_EQ(read(dir.path / "plan.json"), golden);  // twice: the same bytes
    EXPECT_EQ(dir.names(), (std::vector<std::string>{"plan.json"}));  // no temporary left behind

    // A new file: 0666 less the umask.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    struct stat st {};
    ASSERT_EQ(::stat((dir.path / "plan.json").c_str(), &st), 0);
    // With a umask of 022 this is 0644. The umask can't be read without setting it, hence the pair
    // of calls above that sets 0 and puts the old one straight back. A file left with the 0600
    // that mkstemp gives would fail here.
    EXPECT_EQ(st.st_mode & 0777, 0666 & ~mask);

    // Loaded back: same form and heat, the output in compact form; saved
    // again, that compact text is what the file holds.
    PlansState state;
    // A load adds an entry and also copies its form into the state's form, so both are compared.
    ASSERT_EQ(load_saved_explain(state, dir.path / "plan.json"), std::nullopt);
    ASSERT_EQ(state.history.size(), 1u);
    EXPECT_EQ(state.history[0].form, entry.form);
    EXPECT_EQ(state.form, entry.form);
    EXPECT_EQ(state.history[0].output, R"([{"Plan":{"Node Type":"Result","Total Cost":1.5}}])");
    EXPECT_TRUE(state.history[0].heat->fields.empty());
    ASSERT_EQ(write_plan_history_file(state.history[0], dir.path / "again.json"), std::nullopt);
    const std::string again = read(dir.path / "again.json");
    // The output is the file's last member, so this tail and the head compared below cover the
    // whole text. The head must equal the golden file's, while the tail differs in its white
    // space.
    EXPECT_EQ(again.substr(again.find("\"output\": ")),
              "\"output\": [{\"Plan\":{\"Node Type\":\"Result\",\"Total Cost\":1.5}}]\n}\n");
    EXPECT_EQ(again.substr(0, again.find("\"output\"")), golden.substr(0, golden.find("\"output\"")));
}

TEST(PlanHistoryFile, HeatRangesRoundTripThroughAFile) {
    TempDir dir;
    PlanHistoryEntry entry = golden_entry();
    // The fields are enabled, the metric, the actual range and the display range.
    entry.heat->fields[HeatMetric::TotalCost] = {true, HeatMetric::TotalCost, {0.0f, 2.0f}, {0.25f, 1.0f}};
    ASSERT_EQ(write_plan_history_file(entry, dir.path / "heat.json"), std::nullopt);
    auto saved = read_plan_history(read(dir.path / "heat.json"));
    ASSERT_TRUE(saved) << saved.error().text;
    EXPECT_EQ(saved->heat, *entry.heat);
    // Not finite bounds are written as null, and such a heat loads empty.
    entry.heat->fields[HeatMetric::TotalCost].actual.max = std::numeric_limits<float>::infinity();
    ASSERT_EQ(write_plan_history_file(entry, dir.path / "heat.json"), std::nullopt);
    const std::string text = read(dir.path / "heat.json");
    // JSON has no way to write infinity.
    EXPECT_NE(text.find("\"max\": null"), std::string::npos);
    saved = read_plan_history(text);
    ASSERT_TRUE(saved) << saved.error().text;
    // A heat that can't be used costs the entry its ranges but doesn't make the read fail.
    EXPECT_TRUE(saved->heat.fields.empty());
}

// A metric picked on a plan without nodes keeps the bounds a new range
// starts with; the file holds them as the largest 32-bit float and its
// negative, which a reader of 32-bit figures takes as finite, and reads back
// as the same range.
TEST(PlanHistoryFile, ANewHeatRangeIsWrittenWithTheLargestFloat) {
    TempDir dir;
    PlanHistoryEntry entry = golden_entry();
    entry.heat->fields[HeatMetric::TotalCost] = new_heat_range(HeatMetric::TotalCost);
    ASSERT_EQ(write_plan_history_file(entry, dir.path / "heat.json"), std::nullopt);
    const std::string text = read(dir.path / "heat.json");
    std::vector<std::string> bounds;
    // Collects the text after each key up to the next comma or line end. The minimums of the
    // actual and display ranges come first, then the two maximums, so the expected list is two
    // positive bounds followed by two negative ones.
    for (std::string_view key : {"\"min\": ", "\"max\": "})
        for (std::size_t at = text.find(key); at != std::string::npos; at = text.find(key, at + 1)) {
            const std::size_t from = at + key.size();
            bounds.push_back(text.substr(from, text.find_first_of(",\n", from) - from));
        }
    EXPECT_EQ(bounds, (std::vector<std::string>{"3.4028235e38", "3.4028235e38", "-3.4028235e38", "-3.4028235e38"}))
        << text;
    // strtof turns a figure that is too large into infinity. 3.4028235e38 rounds to the largest
    // float, but 3.4028236e38 would already overflow.
    for (const std::string& bound : bounds) EXPECT_TRUE(std::isfinite(std::strtof(bound.c_str(), nullptr))) << bound;
    auto saved = read_plan_history(text);
    ASSERT_TRUE(saved) << saved.error().text;
    EXPECT_EQ(saved->heat, *entry.heat);
}

TEST(PlanHistoryFile, JsonExtensionNeverReplacesAnUnchosenFile) {
    TempDir dir;
    const PlanHistoryEntry entry = golden_entry();
    // An existing extension is replaced, not added to, and a name without one gets it.
    EXPECT_EQ(with_json_extension("/d/plan.txt"), fs::path("/d/plan.json"));
    EXPECT_EQ(with_json_extension("/d/plan"), fs::path("/d/plan.json"));
    EXPECT_EQ(with_json_extension("/d/plan.json"), fs::path("/d/plan.json"));

    // The name picked was plan.txt, but the text goes to plan.json and no plan.txt appears.
    ASSERT_EQ(write_plan_history_file(entry, dir.path / "plan.txt"), std::nullopt);
    EXPECT_EQ(dir.names(), (std::vector<std::string>{"plan.json"}));
    write(dir.path / "plan.json", "precious");
    // plan.txt again leads to plan.json, which now exists and isn't the name that was picked, so
    // the write is refused and the file keeps its contents.
    auto error = write_plan_history_file(entry, dir.path / "plan.txt");
    ASSERT_TRUE(error);
    EXPECT_NE(error->find("plan.json exists already"), std::string::npos) << *error;
    EXPECT_EQ(read(dir.path / "plan.json"), "precious");
    // Chosen by its own name, it is replaced, keeping its permissions.
    ::chmod((dir.path / "plan.json").c_str(), 0640);
    ASSERT_EQ(write_plan_history_file(entry, dir.path / "plan.json"), std::nullopt);
    EXPECT_EQ(read(dir.path / "plan.json"), plan_history_file_text(entry));
    struct stat st {};
    ASSERT_EQ(::stat((dir.path / "plan.json").c_str(), &st), 0);
    // The replacement is a new file renamed into place, so the old mode has to be carried over to
    // it. 0640 differs from what a umask of 022 would give, 0644.
    EXPECT_EQ(st.st_mode & 0777, 0640u);
}

// The text goes to a temporary file beside the target, which is renamed over
// it: another name of the old file keeps the old bytes, and a write that
// fails half way leaves the old file whole and no temporary behind.
TEST(PlanHistoryFile, ReplacingGoesThroughATemporaryFile) {
    TempDir dir;
    const PlanHistoryEntry entry = golden_entry();
    write(dir.path / "plan.json", "precious");
    // Both names lead to the same file. A rename points plan.json at a new file and leaves
    // twin.json on the old one, whereas writing in place would change what both names show.
    fs::create_hard_link(dir.path / "plan.json", dir.path / "twin.json");
    ASSERT_EQ(write_plan_history_file(entry, dir.path / "plan.json"), std::nullopt);
    EXPECT_EQ(read(dir.path / "plan.json"), plan_history_file_text(entry));
    EXPECT_EQ(read(dir.path / "twin.json"), "precious") << "the old file was rewritten in place";

    // A file size limit below the text's size makes the write fail with EFBIG.
    const std::string previous = read(dir.path / "plan.json");
    struct sigaction ignore {}, old_action {};
    // Going over the limit raises SIGXFSZ, which by default ends the process. Ignored, it lets
    // write() fail with EFBIG instead.
    ignore.sa_handler = SIG_IGN;
    ASSERT_EQ(::sigaction(SIGXFSZ, &ignore, &old_action), 0);
    rlimit old_limit {};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old_limit), 0);
    rlimit small = old_limit;
    // Lowers the soft limit alone, since a process without privileges can't raise its hard limit
    // again.
    small.rlim_cur = 100;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    // The result is kept and checked after the limit and signal handler are restored. They hold
    // for the whole process, so a failed assertion that returned before that would leave them in
    // force for later tests.
    const auto error = write_plan_history_file(entry, dir.path / "plan.json");
    ::setrlimit(RLIMIT_FSIZE, &old_limit);
    ::sigaction(SIGXFSZ, &old_action, nullptr);
    ASSERT_TRUE(error);
    EXPECT_NE(error->find("plan.json: "), std::string::npos) << *error;
    EXPECT_EQ(read(dir.path / "plan.json"), previous);
    // The half-written temporary file would show up here as a third name.
    EXPECT_EQ(dir.names(), (std::vector<std::string>{"plan.json", "twin.json"}));
}

TEST(PlanHistoryFile, FailedSaveIsLoggedAndShownUntilTheNextSave) {
    TempDir dir;
    test::LogCapture log("error");
    PlanHistoryEntry entry = golden_entry();
    test::FakeFileDialog dialog;
    // The parent directory doesn't exist, so the save can't create its file.
    dialog.answer(dir.path / "missing" / "plan.json");
    save_plan_history_file(entry, dialog);
    ASSERT_EQ(dialog.calls.size(), 1u);
    EXPECT_TRUE(dialog.calls[0].save);
    EXPECT_EQ(dialog.calls[0].request.title, "Save JSON");
    ASSERT_EQ(dialog.calls[0].request.filters.size(), 1u);
    EXPECT_EQ(dialog.calls[0].request.filters[0].name, "json");
    EXPECT_EQ(dialog.calls[0].request.filters[0].extensions, (std::vector<std::string>{"json"}));
    EXPECT_FALSE(entry.save_error.empty());
    ASSERT_EQ(log.lines().size(), 1u);
    // Searching backwards from position 0 can match at the start alone, so this is a test for the
    // prefix. The rest of the line is left open.
    EXPECT_EQ(log.lines()[0].rfind("ERROR velk::tree::instance::database::plans::history save -> ", 0), 0u)
        << log.lines()[0];
    // Cancelled: nothing changes.
    save_plan_history_file(entry, dialog);
    // The dialog's one answer was used up by the first save, so the second counts as cancelled and
    // the earlier error stays.
    EXPECT_FALSE(entry.save_error.empty());
    // Saved as plan.json, and the success clears the error.
    dialog.answer(dir.path / "plan");
    save_plan_history_file(entry, dialog);
    EXPECT_TRUE(entry.save_error.empty());
    EXPECT_EQ(dir.names(), (std::vector<std::string>{"plan.json"}));
    // A save that fails after its text was written leaves nothing behind.
    fs::create_directory(dir.path / "taken.json");
    // The target is a directory, and a file can't be renamed over one, so the save fails at its
    // last step with the temporary already filled.
    dialog.answer(dir.path / "taken.json");
    save_plan_history_file(entry, dialog);
    EXPECT_FALSE(entry.save_error.empty());
    EXPECT_EQ(dir.names(), (std::vector<std::string>{"plan.json", "taken.json"}));
    EXPECT_TRUE(fs::is_empty(dir.path / "taken.json"));
}

// Runs a table of texts through read_plan_history: broken params or output refuse the text with a
// fixed message, while a broken heat is dropped and the rest is read. Later checks look at the
// values read from the array form, from repeated members and from the switches.
TEST(PlanHistoryRead, ParamsOutputAndHeatRules) {
    struct Case {
        std::string text;
        std::string error;  // empty: reads
    };
    const std::string no_sett = R"({"port_par": "1", "dbname_par": "", "sql_query": "", "use_costs": "on",
        "use_verbose": "off", "use_summary": "off", "use_settings": "on", "use_analyze": "off",
        "use_buffers": "off", "use_wal": "off", "use_timing": "off"})";
    // The array form needs exactly 11 values. Ten and twelve are both refused.
    const std::string ten = R"(["1", "db", "q", "on", "off", "off", "off", "off", "off", "off"])";
    const std::string eleven = R"(["1", "db", "q", "on", "off", "off", "off", "off", "off", "off", "on"])";
    const std::string twelve = R"(["1", "db", "q", "on", "off", "off", "off", "off", "off", "off", "on", "x"])";
    std::string numeric_port(kParams);
    // Six characters are the four digits and their quotes, which leaves the port as a bare number.
    numeric_port.replace(numeric_port.find("\"5432\""), 6, "5432");
    std::string twice(kParams);
    // Position 1 is just after the opening brace, so use_wal now stands twice inside the params.
    // That is refused, although a member repeated at the top level is not.
    twice.insert(1, "\"use_wal\": \"on\", ");
    // Params are judged before the output: a text with neither valid params nor a plan says "no
    // params", and "no plan" needs good params. An output given as a string that holds JSON is
    // refused too.
    const Case cases[] = {
        {plan_file(kParams), ""},
        {plan_file(eleven), ""},
        {plan_file(no_sett), "no params"},
        {plan_file(numeric_port), "no params"},
        {plan_file(ten), "no params"},
        {plan_file(twelve), "no params"},
        {plan_file(twice), "no params"},
        {"[1]", "no params"},
        {R"({"output": []})", "no params"},
        {std::string(R"({"params": )") + std::string(kParams) + "}", "no plan"},
        {plan_file(kParams, "", R"("[{\"Plan\": {}}]")"), "invalid type: string \"[{\"Plan\": {}}]\", expected a sequence"},
        {plan_file(kParams, "", R"([{"Plans": []}])"), "missing field `plan`"},
        {plan_file(kParams, ", \"heat\": 7"), ""},
        {plan_file(kParams, R"(, "heat": {"fields": {"TotalCost": {"enabled": true, "field": "TotalCost", "actual": {"min": null, "max": 1}, "display": [0, 1]}}})"), ""},
        {"{\"params\": 1", ""},  // not one JSON value: the reader's own text
    };
    for (const Case& c : cases) {
        auto read = read_plan_history(c.text);
        // Handled apart because an empty error means "reads" in the table. This text has to fail,
        // but the wording is not pinned.
        if (c.text == "{\"params\": 1") {
            EXPECT_FALSE(read);
            continue;
        }
        if (c.error.empty()) {
            // The message after << is built when the check fails, so error() isn't called on a
            // result that holds a value.
            EXPECT_TRUE(read) << c.text << "\n" << read.error().text;
            if (read) {
                // The cases that read have either no heat or one that can't be used, so an empty
                // heat is right for each.
                EXPECT_TRUE(read->heat.fields.empty()) << c.text;
            }
        } else {
            ASSERT_FALSE(read) << c.text;
            EXPECT_EQ(read.error().text, c.error) << c.text;
        }
    }

    // The array form, and the last of two top-level members counting.
    auto positional = read_plan_history(plan_file(eleven));
    ASSERT_TRUE(positional);
    EXPECT_EQ(positional->form.dbname, "db");
    // In the array the first switch, costs, and the last, timing, are on and the rest off.
    // Checking these two pins both ends of the order.
    EXPECT_TRUE(positional->form.costs);
    EXPECT_TRUE(positional->form.timing);
    // The second params come after the output and win: the query is "q" and not "select 1".
    auto last = read_plan_history(plan_file(kParams, ", \"params\": " + eleven));
    ASSERT_TRUE(last);
    EXPECT_EQ(last->form.sql_query, "q");
    auto settings = read_plan_history(plan_file(kParams));
    ASSERT_TRUE(settings);
    EXPECT_TRUE(settings->form.explain_settings);
    EXPECT_EQ(settings->form.port, 5432);

    // TotalCost listed twice: the second range stands.
    auto heat = read_plan_history(plan_file(kParams, R"(, "heat": {"fields": {
        "TotalCost": {"enabled": true, "field": "TotalCost", "actual": [0, 1], "display": [0, 1]},
        "TotalCost": {"enabled": false, "field": "TotalCost", "actual": [2, 3], "display": [2, 3]}}})"));
    // The ranges are given here as arrays of minimum and maximum, which is read as well as the
    // object with min and max that a save writes.
    ASSERT_TRUE(heat) << heat.error().text;
    ASSERT_EQ(heat->heat.fields.size(), 1u);
    EXPECT_FALSE(heat->heat.fields.at(HeatMetric::TotalCost).enabled);
    EXPECT_EQ(heat->heat.fields.at(HeatMetric::TotalCost).actual, (Range{2, 3}));
}

TEST(PlanHistoryRead, PortAndSwitchTexts) {
    // One leading plus is allowed, and white space isn't skipped. Text that is no 16-bit port
    // gives 0 and never a wrapped number: 99999999999 cut to 16 bits would be 59391, and -1 would
    // be 65535.
    const std::pair<std::string_view, std::uint16_t> ports[] = {
        {"+5432", 5432}, {"65535", 65535}, {"65536", 0}, {"-1", 0}, {"", 0},
        {" 5432", 0},    {"+", 0},         {"54a", 0},   {"0", 0},  {"99999999999", 0},
    };
    for (const auto& [text, port] : ports) EXPECT_EQ(port_from_text(text), port) << text;
    // A switch is on for the exact text "on". Other texts count as off and are not an error.
    for (std::string_view text : {"ON", "On", "true", "1", " on", ""}) {
        std::string p(kParams);
        // 17 is the length of the member being replaced, from the quote before use_costs to the
        // one after on.
        p.replace(p.find("\"use_costs\": \"on\""), 17, "\"use_costs\": \"" + std::string(text) + "\"");
        auto read = read_plan_history(plan_file(p));
        ASSERT_TRUE(read) << text;
        EXPECT_FALSE(read->form.costs) << text;
    }
}

TEST(PlanHistoryLabel, FirstTwoWords) {
    // Leading white space is skipped, and the run of spaces between the two words becomes one.
    EXPECT_EQ(history_label("\n\n   select    *  from t"), "select *");
    EXPECT_EQ(history_label("select"), "select");
    EXPECT_EQ(history_label(""), "");
    EXPECT_EQ(history_label(" \t\n"), "");
    // The no-break space and the em space take several bytes each in UTF-8, so splitting byte by
    // byte on ASCII white space would miss them.
    EXPECT_EQ(history_label("with\u00A0x\u2003as (select 1)"), "with x");  // Unicode white space
}

// Three entries with plans of total cost 1, 2 and 3 (SQL "q1" .. "q3").
PlansState three_entries() {
    PlansState state;
    for (int i = 1; i <= 3; ++i) {
        PlanHistoryEntry e;
        e.form.sql_query = "q" + std::to_string(i);
        // The port differs too, so the forms can't be mistaken for one another.
        e.form.port = std::uint16_t(i);
        e.output = "[{\"Plan\": {\"Node Type\": \"Result\", \"Total Cost\": " + std::to_string(i) + "}}]";
        history_push(state, std::move(e));
    }
    return state;
}

float shown_cost(const PlansState& state) {
    // -1 stands for an empty graph, as no plan in these tests has that cost. Otherwise node 0 is
    // the root.
    if (state.plan_graph.nodes.empty()) return -1;
    return *state.plan_graph.nodes.at(0)->payload_as<PlanPayload>()->plan.total_cost;
}

// After a delete the selection goes to the entry that moved into the freed place, or to the new
// last one if the end was deleted, wherever it stood before.
TEST(PlanHistoryActions, DeleteSelectsTheNextAndShowsItsPlan) {
    using K = HistoryAction::Kind;
    {
        PlansState state = three_entries();
        state.form.sql_query = "edited";
        state.selected_entry = 0;
        // Deleting index 2 of three leaves indices 0 and 1, so the selection becomes 1, the entry
        // with cost 2.
        apply_history_action(state, {K::Delete, 2});
        EXPECT_EQ(state.selected_entry, 1u);
        EXPECT_EQ(shown_cost(state), 2);
        ASSERT_EQ(state.documents.size(), 1u);
        EXPECT_EQ(state.form.sql_query, "edited");  // the form stays
    }
    {
        PlansState state = three_entries();
        state.selected_entry = 2;
        // Index 2 was selected, yet the selection moves to 0, where "q2" now stands.
        apply_history_action(state, {K::Delete, 0});
        EXPECT_EQ(state.selected_entry, 0u);
        EXPECT_EQ(state.history[0].form.sql_query, "q2");
        EXPECT_EQ(shown_cost(state), 2);
    }
    {
        PlansState state = three_entries();
        // Deleted from the back so that each index still exists when its turn comes.
        apply_history_action(state, {K::Delete, 2});
        apply_history_action(state, {K::Delete, 1});
        apply_history_action(state, {K::Delete, 0});
        EXPECT_TRUE(state.history.empty());
        EXPECT_EQ(state.selected_entry, std::nullopt);
        EXPECT_TRUE(state.documents.empty());
        EXPECT_TRUE(state.plan_graph.nodes.empty());
        // Neither pushing nor deleting entries fills the form, so it is still as it was created.
        EXPECT_EQ(state.form.sql_query, "");
    }
}

TEST(PlanHistoryActions, ChooseRestoresFormPlanAndHeat) {
    using K = HistoryAction::Kind;
    test::LogCapture log("error");
    PlansState state = three_entries();
    state.history[0].form.analyze = state.history[0].form.wal = true;
    state.history[0].form.dbname = "old";
    // The range of 5 to 5 doesn't cover this entry's plan, whose cost is 1.
    state.history[0].heat->fields[HeatMetric::TotalCost] = {true, HeatMetric::TotalCost, {5, 5}, {5, 5}};
    state.selected_entry = 0;
    apply_history_action(state, {K::Select, 0});
    EXPECT_EQ(state.form, state.history[0].form);
    EXPECT_EQ(shown_cost(state), 1);
    ASSERT_EQ(state.documents.size(), 1u);
    // Coloured with that entry's ranges, widened over its plan.
    EXPECT_EQ(state.history[0].heat->fields.at(HeatMetric::TotalCost).actual, (Range{1, 5}));
    // The range was widened to 1 to 5, so the cost of 1 sits at its low end, (1 - 1) / (5 - 1) =
    // 0.
    EXPECT_EQ(*state.plan_graph.nodes.at(0)->payload_as<PlanPayload>()->plan.colour, heat_colour(0.0f));
    EXPECT_TRUE(log.lines().empty());

    // An entry with no plan: documents emptied, the graph cleared, the error shown.
    state.history[1].output = "[]";
    // "[]" is valid JSON and a valid list of plans, but there is nothing in it to draw.
    state.selected_entry = 1;
    apply_history_action(state, {K::Select, 1});
    EXPECT_TRUE(state.documents.empty());
    EXPECT_TRUE(state.plan_graph.nodes.empty());
    EXPECT_EQ(state.history_errors, (std::vector<std::string>{"no explanation"}));
    EXPECT_EQ(log.lines(), (std::vector<std::string>{"ERROR velk::tree::instance::database::plans::history no explanation"}));
    // The next choice clears it; an index past the end is an error.
    apply_history_action(state, {K::Select, 7});
    // The new error replaces "no explanation"; the list doesn't grow from choice to choice.
    EXPECT_EQ(state.history_errors, (std::vector<std::string>{"no such history id"}));
    apply_history_action(state, {K::Select, 2});
    EXPECT_TRUE(state.history_errors.empty());
    EXPECT_EQ(shown_cost(state), 3);
}

TEST(PlanHistoryLoad, SeveralFilesTheBrokenOneLoggedAndShown) {
    TempDir dir;
    test::LogCapture log("error");
    write(dir.path / "a.json", plan_file(kParams));
    // Cut off after the key, so this one can't be parsed. It stands between two good files to show
    // that the load carries on after it.
    write(dir.path / "b.json", "{\"params\": ");
    std::string third(kParams);
    // A query of its own tells the third file's form from the first's.
    third.replace(third.find("select 1"), 8, "select 3");
    write(dir.path / "c.json", plan_file(third, "", R"([{"Plan": {"Node Type": "Result", "Total Cost": 3}}])"));
    PlansState state;
    test::FakeFileDialog dialog;
    dialog.answer_files({dir.path / "a.json", dir.path / "b.json", dir.path / "c.json"});
    load_plan_history_files(state, dialog);
    ASSERT_EQ(dialog.calls.size(), 1u);
    EXPECT_TRUE(dialog.calls[0].several);
    EXPECT_EQ(dialog.calls[0].request.title, "Load JSON");
    ASSERT_EQ(state.history.size(), 2u);
    // The last file that could be read is the one selected and shown.
    EXPECT_EQ(state.selected_entry, 1u);
    EXPECT_EQ(state.form.sql_query, "select 3");
    EXPECT_EQ(shown_cost(state), 3);
    ASSERT_EQ(log.lines().size(), 1u);
    ASSERT_EQ(state.history_errors.size(), 1u);
    // The log line and the error shown in the GUI carry the same text.
    EXPECT_EQ(log.lines()[0], "ERROR velk::tree::instance::database::plans::history " + state.history_errors[0]);

    // Cancelled: the shown errors stay; the next load replaces them.
    load_plan_history_files(state, dialog);
    EXPECT_EQ(state.history_errors.size(), 1u);
    dialog.answer_files({dir.path / "a.json"});
    load_plan_history_files(state, dialog);
    EXPECT_TRUE(state.history_errors.empty());
    // a.json is in the history already, but loading it again adds another entry.
    EXPECT_EQ(state.history.size(), 3u);

    // A file that is not UTF-8 or does not exist changes nothing.
    write(dir.path / "bad.json", "{\"params\": \"\xff\"}");
    // The byte 0xFF can't occur in UTF-8, so bad.json fails before its JSON matters. In both cases
    // the history stays as it was.
    for (const char* name : {"bad.json", "none.json"}) {
        auto error = load_saved_explain(state, dir.path / name);
        ASSERT_TRUE(error) << name;
        EXPECT_EQ(state.history.size(), 3u);
    }
}

// Tells two kinds of failure apart. A file that can't be read leaves the state alone, while one
// that reads but has no plan is still added and selected, and returns an error because nothing can
// be drawn.
TEST(PlanHistoryLoad, EmptyOutputAddsTheEntryAndClearsTheGraph) {
    TempDir dir;
    write(dir.path / "a.json", plan_file(kParams));
    write(dir.path / "empty.json", plan_file(kParams, "", "[]"));
    // The output here is a JSON string holding "[]", not an array, so the file is refused as a
    // whole.
    write(dir.path / "string.json", plan_file(kParams, "", R"("[]")"));
    PlansState state;
    ASSERT_EQ(load_saved_explain(state, dir.path / "a.json"), std::nullopt);
    EXPECT_EQ(shown_cost(state), 4);
    EXPECT_TRUE(load_saved_explain(state, dir.path / "string.json"));
    EXPECT_EQ(state.history.size(), 1u);
    EXPECT_EQ(shown_cost(state), 4);
    // Text typed since the last load, to show that the form is overwritten even when the load
    // returns an error.
    state.form.sql_query = "typed";
    auto error = load_saved_explain(state, dir.path / "empty.json");
    ASSERT_TRUE(error);
    EXPECT_EQ(error->text, "no explanation");
    EXPECT_EQ(state.history.size(), 2u);
    EXPECT_EQ(state.selected_entry, 1u);
    EXPECT_EQ(state.form.sql_query, "select 1");
    EXPECT_TRUE(state.documents.empty());
    EXPECT_TRUE(state.plan_graph.nodes.empty());
}

// An entry's label is its query's first words; its hover names the whole
// query, in a wide area as in one that cuts the label, so entries of
// queries that start alike are told apart. A query longer than any display
// shows as far as the tooltip holds it.
TEST(PlanHistoryGui, ALabelNamesItsWholeQueryOnHover) {
    test::GuiHarness gui;
    PlansState state;
    // The first two queries share their first two words and so their label. The third is far
    // longer than a display can show.
    const std::string queries[] = {"SELECT customer_lifetime_value_projection FROM accounts",
                                   "SELECT customer_lifetime_value_projection FROM archived_accounts WHERE closed",
                                   "SELECT " + std::string(300000, 'x') + " FROM t"};
    for (const std::string& q : queries) {
        PlanHistoryEntry e;
        e.form.sql_query = q;
        history_push(state, std::move(e));
    }
    test::FakeFileDialog dialog;
    // drawn_glyphs gives the text without blanks, so the expected query has to lose its spaces
    // too.
    const auto glyphs_of = [](std::string_view text) {
        std::string out;
        for (const char c : text)
            if (c != ' ') out += c;
        return out;
    };
    for (const float width : {1200.0f, 200.0f}) {
        SCOPED_TRACE(width);
        const auto draw = [&] {
            ui::PanelWindow host("##host", {0, 0}, {width, 400});
            plan_history_load(state, info_rows::english(), dialog);
        };
        gui.frames(2, draw);
        // Just the start of the label, without its space, because the narrow area cuts off the
        // rest.
        const std::optional<ImVec2> first = test::drawn_text_at("##host", "SELECTcu");
        ASSERT_TRUE(first) << "the first label";
        // The rows lie one frame height plus spacing apart, so row i is found by adding i times
        // this to the first label's place.
        const float pitch = ImGui::GetFrameHeightWithSpacing();
        for (std::size_t i = 0; i < std::size(queries); ++i) {
            SCOPED_TRACE(i);
            gui.move_mouse({first->x + 2.0f, first->y + 3.0f + pitch * static_cast<float>(i)});
            gui.frames(3, draw);
            const std::string tip = test::drawn_glyphs("##Tooltip");
            if (i + 1 < std::size(queries)) {
                EXPECT_NE(tip.find(glyphs_of(queries[i])), std::string::npos) << tip;
                // "archived" occurs in the second query alone, so this fails if the hover names
                // the query of another row.
                EXPECT_EQ(tip.find("archived") != std::string::npos, i == 1) << tip;
                continue;
            }
            const ImGuiWindow* tooltip = nullptr;
            for (ImGuiWindow* w : GImGui->Windows)
                if (w->Active && (w->Flags & ImGuiWindowFlags_Tooltip)) tooltip = w;
            // The loop above takes a window that has the tooltip flag and is active, as ImGui also
            // keeps windows that are no longer drawn.
            ASSERT_NE(tooltip, nullptr) << "the long query's hover";
            EXPECT_NE(tip.find("SELECTxxxx"), std::string::npos);
            EXPECT_LE(tooltip->Size.x, ImGui::GetIO().DisplaySize.x);
            EXPECT_LE(tooltip->Size.y, ImGui::GetIO().DisplaySize.y);
            // Of 300,000 letters fewer than 20,000 may be drawn. Laying out the whole query in
            // each frame of the hover would be slow.
            EXPECT_LT(tip.size(), 20000u) << "laid out as far as it shows";
        }
        // ImGui reads this position as having no mouse, which takes the tooltip away before the
        // next width is drawn.
        gui.move_mouse({-FLT_MAX, -FLT_MAX});
        gui.frames(2, draw);
    }
}

TEST(PlanHistoryGui, RowsChooseAndTheLoadButtonShowsFailures) {
    test::GuiHarness gui;
    TempDir dir;
    write(dir.path / "b.json", "not json");
    PlansState state = three_entries();
    state.selected_entry = 2;
    test::FakeFileDialog dialog;
    const auto draw = [&] {
        ui::PanelWindow host("##host", {0, 0}, {800, 600});
        plan_history_load(state, info_rows::english(), dialog);
    };
    // The first frame creates the windows that are looked up by name below.
    gui.frame(draw);
    ImGuiWindow* list = nullptr;
    for (ImGuiWindow* w : GImGui->Windows)
        if (std::string_view(w->Name).find("plan_history") != std::string_view::npos) list = w;
    ASSERT_TRUE(list);
    // Rows are keyed by their index in the history, so the same ID means another entry after a
    // delete.
    gui.activate(ImHashStr("##label", 0, list->GetID(0)), draw);
    gui.frames(2, draw);
    EXPECT_EQ(state.selected_entry, 0u);
    EXPECT_EQ(state.form.sql_query, "q1");
    EXPECT_EQ(shown_cost(state), 1);
    // The icon is part of the label and so of the hashed ID.
    const std::string delete_label = std::string(info_rows::icon("delete")) + "##delete";
    gui.activate(ImHashStr(delete_label.c_str(), 0, list->GetID(0)), draw);
    gui.frames(2, draw);
    EXPECT_EQ(state.history.size(), 2u);
    // "q1" is gone, and "q2" has moved to index 0 and is shown.
    EXPECT_EQ(shown_cost(state), 2);

    dialog.answer_files({dir.path / "b.json"});
    ImGuiWindow* host = nullptr;
    for (ImGuiWindow* w : GImGui->Windows)
        if (std::string_view(w->Name) == "##host") host = w;
    ASSERT_TRUE(host);
    // The load button belongs to the host window and not to the list. The host is looked up by its
    // exact name, because a child window's name contains its parent's.
    gui.activate(ImHashStr("Load##load", 0, host->ID), draw);
    gui.frames(2, draw);
    ASSERT_EQ(dialog.calls.size(), 1u);
    EXPECT_EQ(state.history_errors.size(), 1u);
    EXPECT_EQ(state.history.size(), 2u);

    // Failures are drawn: the load's beside its button, a failed save beside
    // its row, each until the next load or save.
    dialog.answer(dir.path / "missing" / "plan.json");
    const std::string save_label = std::string(info_rows::icon("save")) + "##save";
    // Index 1 is the second of the two remaining rows. Its save fails because the directory
    // doesn't exist.
    gui.activate(ImHashStr(save_label.c_str(), 0, list->GetID(1)), draw);
    gui.frames(2, draw);
    // One load and one save: the fake dialog keeps both in the same list.
    ASSERT_EQ(dialog.calls.size(), 2u);
    ASSERT_FALSE(state.history[1].save_error.empty());
    std::string shown;
    // Each frame overwrites the captured text, so what the checks see is the second one.
    for (int frame = 0; frame < 2; ++frame)
        gui.frame([&] {
            ui::PanelWindow host("##host", {0, 0}, {800, 600});
            shown = test::capture_text([&] { plan_history_load(state, info_rows::english(), dialog); });
        });
    const std::string err(ui::glyph_utf8(0xE4E0));
    std::vector<std::string> lines;
    // emplace_back makes room for a line before each read, so the read that fails at the end
    // leaves one empty string behind the real lines.
    for (std::istringstream in(shown); std::getline(in, lines.emplace_back());) {}
    ASSERT_GE(lines.size(), 3u) << shown;
    EXPECT_NE(lines[0].find("Load"), std::string::npos) << shown;
    EXPECT_NE(lines[0].find(err), std::string::npos) << "the load failure beside the button\n" << shown;
    EXPECT_EQ(lines[1].find(err), std::string::npos) << shown;
    EXPECT_NE(lines[2].find(err), std::string::npos) << "the save failure beside its row\n" << shown;
}

}  // namespace
}  // namespace velk::tree::instance::database::plans
