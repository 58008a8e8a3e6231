/*
 * Checks how a query result leaves as a Markdown file or an XLSX workbook. Some tests call the
 * export functions directly with a table; the others draw the response view in ImGui, press its
 * buttons by ID and answer the save dialog with a fake. Markdown is saved at the first press, a
 * workbook at the second, as the first only works out the options for each column. The results are
 * read back from a temporary folder: files as bytes, workbook parts through unzip and, where it is
 * installed, cells through a LibreOffice conversion.
 */
#include "sql/response/export.h"

#include "sql/response/view.h"
#include "support/fake_file_dialog.h"
#include "support/gui_harness.h"
#include "support/text_capture.h"

#include <gtest/gtest.h>

#include <sys/resource.h>

#include <csignal>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace velk::sql::response {
namespace {

namespace fs = std::filesystem;
using xlsx_export::read_number;

// A file that cannot be opened reads as an empty string, so a missing export fails a comparison
// with its expected text.
std::string slurp(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream out;
    out << in.rdbuf();
    return out.str();
}

// One member of a workbook, read with the system's unzip.
std::string member(const fs::path& xlsx, std::string_view name) {
    // Error output is dropped, so a missing part, like a missing unzip, gives an empty string and
    // shows up in the caller's search. The single quotes hold as long as the path has none itself.
    const std::string command = "unzip -p '" + xlsx.string() + "' '" + std::string(name) + "' 2>/dev/null";
    std::string out;
    if (FILE* pipe = popen(command.c_str(), "r")) {
        char buffer[4096];
        for (std::size_t n; (n = fread(buffer, 1, sizeof buffer, pipe)) > 0;) out.append(buffer, n);
        pclose(pipe);
    }
    return out;
}

// A CSV file as rows of cells: fields split at commas outside quotes, "" as
// a quote inside a quoted field, rows at line breaks outside quotes.
std::vector<std::vector<std::string>> read_csv(const std::string& text) {
    std::vector<std::vector<std::string>> rows;
    std::vector<std::string> row;
    std::string cell;
    bool quoted = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (quoted) {
            // The pair is tested before the single quote, or the first of the two would end the
            // field. In "say ""hi""" each pair gives one quote and the last quote closes the
            // field, which leaves say "hi".
            if (c == '"' && i + 1 < text.size() && text[i + 1] == '"') {
                cell += '"';
                ++i;
            } else if (c == '"') {
                quoted = false;
            } else {
                cell += c;
            }
        } else if (c == '"') {
            quoted = true;
        } else if (c == ',') {
            row.push_back(std::move(cell));
            cell.clear();
        } else if (c == '\n' || c == '\r') {
            // A CR LF pair is one line break; without the skip the LF would add a row with one
            // empty cell.
            if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
            row.push_back(std::move(cell));
            cell.clear();
            rows.push_back(std::move(row));
            row.clear();
        } else {
            cell += c;
        }
    }
    if (!cell.empty() || !row.empty()) {
        row.push_back(std::move(cell));
        rows.push_back(std::move(row));
    }
    return rows;
}

// Builds an entry as it stands after a reply: the output is both the result text and the first
// content of the table. fetched is set because the automatic first fetch counts as done.
SqlResponse entry(std::string_view output) {
    SqlResponse e;
    e.agent = std::make_shared<agent::Agent>();
    e.addr = net::make_address("127.0.0.1", 5432);
    e.completer = agent::make_cell<text::Completer>();
    e.stateful = agent::make_cell<Stateful>(Stateful::fresh());
    e.sql = "select";
    e.result = ResultText::output(std::string(output));
    append_result_text(e, output);
    e.fetched = true;
    return e;
}

struct Export : ::testing::Test {
    test::GuiHarness gui;
    test::FakeFileDialog dialog;
    std::vector<SqlResponse> list;
    std::string editor;
    std::string export_dir;
    fs::path dir;

    Export() {
        // Process ID and test name keep parallel runs and tests out of each other's folders;
        // leftovers under the same name are deleted first, so files() counts from zero.
        dir = fs::temp_directory_path() / ("velk_export_" + std::to_string(::getpid()) + "_" +
                                           ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir);
        fs::create_directories(dir);
    }
    ~Export() override { fs::remove_all(dir); }

    std::function<void()> draw() {
        return [this] {
            ImGui::SetNextWindowPos({0, 0});
            ImGui::SetNextWindowSize({1200, 780});
            ImGui::Begin("results");
            sql_response_view(info_rows::english(), list, editor, export_dir, &dialog);
            ImGui::End();
        };
    }
    // Works out the ID that ImGui gives a button: the hash of the window's name, then the entry's
    // position, then the key. ImGui hashes a label from ### on, so the visible text may change
    // freely. The result no longer matches once the window name or the nesting of IDs in the view
    // changes.
    static ImGuiID button(int position, std::string_view key) {
        const ImGuiID scope = ImHashData(&position, sizeof(int), ImHashStr("results"));
        return ImHashStr(("###" + std::string(key)).c_str(), 0, scope);
    }
    // The export section starts closed: the first click opens it, as the
    // operator does.
    void click(std::string_view key) {
        gui.frames(2, draw());
        if (!section_open) {
            gui.activate(button(0, "export"), draw());
            gui.frames(2, draw());
            section_open = true;
        }
        gui.activate(button(0, key), draw());
    }
    // Stays set when a test replaces its entry, which then must find the section still open under
    // the same position.
    bool section_open = false;
    std::size_t files() const {
        return static_cast<std::size_t>(std::distance(fs::directory_iterator(dir), fs::directory_iterator()));
    }
};

TEST(ExportNumbers, ReadOnlyWhatASpreadsheetKeepsExactly) {
    // What passes has at most 15 significant digits: 123456789012345 does, 19 digits do not, and
    // the zeros of 1000000000000000000000 do not count. Numbers that would become infinity or
    // zero, as 1e400 and 1e-400, are refused, and so are words, hex and blanks.
    const std::pair<std::string_view, std::optional<double>> cases[] = {
        {"1", 1.0},        {"-2.5", -2.5},     {".5", 0.5},      {"5.", 5.0},       {"1e10", 1e10},
        {"1E-3", 1e-3},    {"+4", 4.0},        {"007", 7.0},     {"1.50", 1.5},     {"0", 0.0},
        {"123456789012345", 123456789012345.0},                  {"1000000000000000000000", 1e21},
        {"1,5", {}},       {"0x10", {}},       {"e5", {}},       {"1e", {}},        {"", {}},
        {"NaN", {}},       {"inf", {}},        {"-Infinity", {}}, {"1e400", {}},    {"1e-400", {}},
        {"1234567890123456789", {}},           {"1.2345678901234567", {}},          {" 1", {}},
        {"1.2.3", {}},     {"-", {}},          {".", {}},        {"1e+", {}},       {"++1", {}},
    };
    for (const auto& [text, expected] : cases) EXPECT_EQ(read_number(text), expected) << text;
}

TEST(ExportTyping, NumbersThenBooleansThenText) {
    ResultTable table;
    // One column for each rule. Every cell must fit the type: id is numbers and ok is booleans,
    // capitalised or not, but one 19-digit number, one blank cell, or nan and inf make qid, blank
    // and none text.
    table.append_text("id|ok|name|qid|blank|none\n1|True|a|1234567890123456789|1|nan\n2|false|b|5||inf\n");
    auto options = prepare_export_options(table);
    ASSERT_TRUE(options);
    std::vector<std::uint8_t> types;
    for (const auto& c : options->columns) types.push_back(c.type_code);
    // 0 is text, 1 numbers and 2 booleans.
    EXPECT_EQ(types, (std::vector<std::uint8_t>{1, 2, 0, 0, 0, 0}));
    EXPECT_EQ(options->columns[1].candidates, (std::vector<std::uint8_t>{0, 2}));
    ResultTable empty;
    empty.append_text("x\n");
    EXPECT_EQ(prepare_export_options(empty)->columns[0].type_code, 1) << "a column without rows is numbers";
    ResultTable ragged;
    // Two headers over a row of one cell: no options are made for a table whose rows do not match
    // its headers.
    ragged.headers = {"a", "b"};
    ragged.rows = {{"1"}};
    EXPECT_FALSE(prepare_export_options(ragged));
}

TEST_F(Export, MarkdownIsTheWholeTableUnderAnMdName) {
    list.push_back(entry("id|name\n1|a\n2|b\n"));
    append_result_text(list[0], "3|c\n");
    dialog.answer(dir / "report.txt");
    click("export_md");
    ASSERT_EQ(dialog.calls.size(), 1u);
    EXPECT_EQ(dialog.calls[0].request.title, "Save Markdown");
    EXPECT_EQ(dialog.calls[0].request.filters[0].extensions, (std::vector<std::string>{"md", "markdown"}));
    EXPECT_TRUE(dialog.calls[0].request.start_dir.empty());
    // Both row numbers count from 0 and the last is included, so 0, 2 means all three rows. The
    // .txt chosen in the dialog was replaced by .md.
    EXPECT_EQ(slurp(dir / "report.md"), list[0].table.to_markdown(0, 2));
    EXPECT_FALSE(fs::exists(dir / "report.txt"));
    EXPECT_EQ(files(), 1u) << "no temporary file left";
    EXPECT_EQ(export_dir, dir.string());
    EXPECT_EQ(list[0].export_outcome, "saved to " + (dir / "report.md").string());

    // A renamed target that exists was never confirmed: it stays as it was.
    dialog.answer(dir / "report.markdown");
    // A fourth row makes the new text differ from the old, so the file can show whether it was
    // written. The table's first three rows still give the old content.
    list[0].table.append_text("4|d\n");
    click("export_md");
    EXPECT_EQ(dialog.calls[1].request.start_dir, dir.string());
    EXPECT_EQ(slurp(dir / "report.md"), list[0].table.to_markdown(0, 2));
    EXPECT_NE(list[0].export_outcome.find("exists"), std::string::npos) << list[0].export_outcome;
    EXPECT_EQ(files(), 1u);

    // Confirmed by name: replaced.
    dialog.answer(dir / "report.md");
    click("export_md");
    EXPECT_EQ(slurp(dir / "report.md"), list[0].table.to_markdown(0, 3));

    dialog.answer(std::nullopt);
    click("export_md");
    EXPECT_EQ(list[0].export_outcome, "saved to " + (dir / "report.md").string()) << "a cancel changes nothing";
}

TEST_F(Export, MarkdownOfHeadersOnlyIsTwoLines) {
    ResultTable table;
    table.append_text("a|b\n");
    auto written = export_markdown(table, dir / "h");
    ASSERT_TRUE(written);
    EXPECT_EQ(slurp(*written), table.to_markdown(0, 0));
    EXPECT_EQ(written->filename(), "h.md");
}

TEST_F(Export, WorkbookHasBoldHeadersNumbersAndBooleans) {
    list.push_back(entry("id|ok\n1|True\n"));
    click("export_xls");
    EXPECT_TRUE(dialog.calls.empty()) << "the first click only prepares";
    ASSERT_TRUE(list[0].export_options);
    // Rows fetched after the first click are exported too.
    append_result_text(list[0], "2|false\n");
    dialog.answer(dir / "out.xlsx");
    click("export_xls");
    ASSERT_EQ(dialog.calls.size(), 1u);
    EXPECT_EQ(dialog.calls[0].request.title, "Save XLS");
    EXPECT_EQ(list[0].export_outcome, "saved to " + (dir / "out.xlsx").string());

    const std::string workbook = member(dir / "out.xlsx", "xl/workbook.xml");
    EXPECT_NE(workbook.find(R"(name="Sheet")"), std::string::npos);
    const std::string sheet = member(dir / "out.xlsx", "xl/worksheets/sheet1.xml");
    // Row 1 holds the headers, in style 1, and the data starts at row 2. Header texts are stored
    // in a shared table, booleans as 1 or 0 with their own type, and numbers bare.
    EXPECT_NE(sheet.find(R"(<c r="A1" s="1" t="s">)"), std::string::npos) << sheet;
    EXPECT_NE(sheet.find(R"(<c r="B1" s="1" t="s">)"), std::string::npos) << sheet;
    EXPECT_NE(sheet.find(R"(<c r="A2"><v>1</v></c>)"), std::string::npos) << sheet;
    EXPECT_NE(sheet.find(R"(<c r="A3"><v>2</v></c>)"), std::string::npos) << sheet;
    EXPECT_NE(sheet.find(R"(<c r="B2" t="b"><v>1</v></c>)"), std::string::npos) << sheet;
    EXPECT_NE(sheet.find(R"(<c r="B3" t="b"><v>0</v></c>)"), std::string::npos) << sheet;
    const std::string styles = member(dir / "out.xlsx", "xl/styles.xml");
    EXPECT_NE(styles.find("<b/>"), std::string::npos) << styles;
    EXPECT_EQ(files(), 1u);
}

TEST_F(Export, GroupingGivesOneSheetPerValueWithoutItsColumn) {
    ResultTable table;
    table.append_text("g|v\na|1\nb|2\na|3\n");
    auto options = prepare_export_options(table);
    options->group_by_column = "g";
    // export_xlsx returns the text of an error, so an empty result means success.
    ASSERT_FALSE(export_xlsx(table, *options, dir / "g.xlsx"));
    const std::string workbook = member(dir / "g.xlsx", "xl/workbook.xml");
    EXPECT_NE(workbook.find(R"(name="a")"), std::string::npos);
    EXPECT_NE(workbook.find(R"(name="b")"), std::string::npos);
    const std::string first = member(dir / "g.xlsx", "xl/worksheets/sheet1.xml");
    const std::string second = member(dir / "g.xlsx", "xl/worksheets/sheet2.xml");
    // The sheets may come in either order, so the one for a is chosen by which name the workbook
    // lists first.
    const std::string& sheet_a = workbook.find(R"(name="a")") < workbook.find(R"(name="b")") ? first : second;
    EXPECT_NE(sheet_a.find(R"(<c r="A2"><v>1</v></c>)"), std::string::npos) << sheet_a;
    EXPECT_NE(sheet_a.find(R"(<c r="A3"><v>3</v></c>)"), std::string::npos) << sheet_a;
    EXPECT_EQ(sheet_a.find(R"(r="B)"), std::string::npos) << "the grouping column is on no sheet";

    // An empty value would name a sheet that spreadsheets refuse: the export stops.
    ResultTable blank;
    blank.append_text("g|v\na|1\n|2\n");
    options = prepare_export_options(blank);
    options->group_by_column = "g";
    EXPECT_EQ(export_xlsx(blank, *options, dir / "blank.xlsx"), std::string(xlsx_export::kEmptySheetName));
    // Without grouping the sheet takes its name from sheet_name, and an empty one stops the export
    // with the same text.
    options->group_by_column.reset();
    options->sheet_name.clear();
    EXPECT_EQ(export_xlsx(blank, *options, dir / "blank.xlsx"), std::string(xlsx_export::kEmptySheetName));
    EXPECT_FALSE(fs::exists(dir / "blank.xlsx"));
}

TEST_F(Export, StopsWriteNoFileAndShowTheirText) {
    const std::pair<std::string, std::string> cases[] = {
        {"g|v\n", std::string(xlsx_export::kEmptyGroupColumn)},
        {"g|v\na|1\n", std::string(xlsx_export::kNoGroupColumn)},
        {"id\n1\n", "sheet"},
    };
    for (const auto& [rows, text] : cases) {
        list.clear();
        list.push_back(entry(rows));
        click("export_xls");
        ASSERT_TRUE(list[0].export_options);
        // Each case breaks one option after the first press has prepared them. The rows' length
        // tells the two grouping cases apart: the header line alone is 4 characters and groups by
        // its own column g, which has no values; the longer text asks for a column that does not
        // exist.
        if (text == "sheet")
            list[0].export_options->sheet_name = "bad/name";
        else
            list[0].export_options->group_by_column = rows.size() > 4 ? "missing" : "g";
        dialog.answer(dir / "x.xlsx");
        click("export_xls");
        EXPECT_NE(list[0].export_outcome.find(text), std::string::npos) << list[0].export_outcome;
        EXPECT_EQ(files(), 0u) << rows;
        EXPECT_EQ(list[0].export_options->bold_headers, true) << "the options keep their values";
    }
}

// The row says how the last export went until the next one.
TEST_F(Export, TheRowShowsTheLastOutcomeUntilTheNextExport) {
    list.push_back(entry("id\n1\n"));
    // Draws one frame in the same window as draw() and keeps the text the view put out, so the IDs
    // and the entry's state carry on.
    const auto row_text = [&] {
        std::string text;
        gui.frame([&] {
            ImGui::SetNextWindowPos({0, 0});
            ImGui::SetNextWindowSize({1200, 780});
            ImGui::Begin("results");
            text = test::capture_text(
                [&] { sql_response_view(info_rows::english(), list, editor, export_dir, &dialog); });
            ImGui::End();
        });
        return text;
    };
    dialog.answer(dir / "a.md");
    click("export_md");
    EXPECT_NE(row_text().find("saved to " + (dir / "a.md").string()), std::string::npos) << row_text();
    gui.frames(3, draw());
    EXPECT_NE(row_text().find("saved to"), std::string::npos) << "it stays";

    click("export_xls");
    list[0].export_options->sheet_name = "bad/name";
    dialog.answer(dir / "a.xlsx");
    click("export_xls");
    const std::string failed = row_text();
    EXPECT_EQ(failed.find("saved to"), std::string::npos) << failed;
    EXPECT_NE(failed.find("bad/name"), std::string::npos) << failed;
}

// A file that was there stays whole when an export over it fails: the new
// one is written beside it and only a finished file replaces it.
TEST_F(Export, AFailedExportLeavesTheFileItWouldReplace) {
    const auto old_file = [&](const fs::path& path) {
        // The stream is a temporary that closes at the end of the statement, so the file is
        // complete before the export starts.
        std::ofstream(path, std::ios::binary) << "old";
        return path;
    };
    ResultTable table;
    table.append_text("id\n1\n");
    auto options = prepare_export_options(table);
    options->sheet_name = "bad/name";
    const fs::path xlsx = old_file(dir / "keep.xlsx");
    EXPECT_TRUE(export_xlsx(table, *options, xlsx));
    EXPECT_EQ(slurp(xlsx), "old");

    // A write that fails part way: files may not grow beyond 64 bytes.
    ResultTable big;
    std::string rows = "id|name\n";
    for (int i = 0; i < 50; ++i) rows += std::to_string(i) + "|row " + std::to_string(i) + "\n";
    big.append_text(rows);
    const fs::path md = old_file(dir / "keep.md");
    rlimit saved{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    // By default going over the file size limit ends the process with SIGXFSZ; once it is ignored,
    // the write returns an error the export can report.
    const auto previous_handler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = saved;
    // Only the soft limit is lowered, so the process may raise it again itself.
    small.rlim_cur = 64;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    const auto written = export_markdown(big, md);
    // Put back before the checks, since the limit holds for every file the process writes.
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, previous_handler);
    EXPECT_FALSE(written);
    EXPECT_EQ(slurp(md), "old");
    EXPECT_EQ(files(), 2u) << "no temporary file left";
}

// What a spreadsheet makes of the workbook: LibreOffice converts it to CSV
// and every cell reads as the table typed it. Its own profile in the test's
// folder lets it run as root and beside other runs.
TEST_F(Export, LibreOfficeReadsTheSameCells) {
    if (std::system("command -v soffice >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "soffice is not installed (scripts/setup installs libreoffice-calc-nogui)";
    ResultTable table;
    // query_id has one 19-digit number, so the whole column is text and keeps each digit. The id
    // and ratio columns are numbers, so 007 comes back as 7 and 1.50 as 1.5; booleans come back in
    // capitals.
    table.append_text(
        "id|ratio|ok|name|query_id|note\n"
        "1|-2.5|True|plain|1234567890123456789|nan\n"
        "007|1.50|false|a, b|42|\n"
        "1000000|0.125|true|say \"hi\"|7|\xd0\x9f\xd1\x80\xd0\xb8\xd0\xb2\xd0\xb5\xd1\x82\n");
    auto options = prepare_export_options(table);
    ASSERT_TRUE(options);
    ASSERT_FALSE(export_xlsx(table, *options, dir / "cells.xlsx"));

    const fs::path out = dir / "csv";
    const std::string command = "timeout 120 soffice -env:UserInstallation=file://" + (dir / "profile").string() +
                                " --headless --norestore --convert-to 'csv:Text - txt - csv (StarCalc):44,34,76,1'"
                                " --outdir '" + out.string() + "' '" + (dir / "cells.xlsx").string() +
                                "' >'" + (dir / "soffice.log").string() + "' 2>&1";
    ASSERT_EQ(std::system(command.c_str()), 0) << slurp(dir / "soffice.log");
    ASSERT_TRUE(fs::exists(out / "cells.csv")) << slurp(dir / "soffice.log");
    const std::vector<std::vector<std::string>> expected = {
        {"id", "ratio", "ok", "name", "query_id", "note"},
        {"1", "-2.5", "TRUE", "plain", "1234567890123456789", "nan"},
        {"7", "1.5", "FALSE", "a, b", "42", ""},
        {"1000000", "0.125", "TRUE", "say \"hi\"", "7", "\xd0\x9f\xd1\x80\xd0\xb8\xd0\xb2\xd0\xb5\xd1\x82"},
    };
    EXPECT_EQ(read_csv(slurp(out / "cells.csv")), expected) << slurp(out / "cells.csv");
}

}  // namespace
}  // namespace velk::sql::response
