/*
 * Keeps the list of explained plans: draws it, writes an entry to a JSON file, reads such files
 * back and shows the selected plan. A loaded file passes through reading, the UTF-8 check and
 * parsing before it becomes an entry, so a failure there leaves the history as it was. Rows report
 * a click on select or delete as an action, which is applied after the list is drawn. Errors of
 * loading and showing gather in the state's history errors, while a failed save stays with its
 * entry.
 */
#include "tree/instance/database/plans/history.h"

#include "agent/presets/preset_request.h"
#include "json/compact.h"
#include "json/reader.h"
#include "json/writer.h"
#include "log/log.h"
#include "text/syntax.h"
#include "text/utf8.h"
#include "tree/instance/database/plans/graph.h"
#include "tree/instance/database/plans/request.h"
#include "ui/code_view.h"
#include "ui/file_dialog.h"
#include "ui/fonts.h"
#include "ui/labels.h"
#include "ui/request_mark.h"
#include "ui/scope.h"
#include "ui/shown_text.h"
#include "ui/whole_text.h"

#include <fmt/format.h>
#include <imgui.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>
#include <system_error>
#include <utility>

namespace velk::tree::instance::database::plans {

namespace {

constexpr ImGuiWindowFlags kScrollBoth = ImGuiWindowFlags_HorizontalScrollbar;

ui::FileDialogRequest json_dialog(const char* title) { return {title, {ui::FileFilter{"json", {"json"}}}, {}, {}}; }

// Built on the first call and kept for the rest of the run, so callers may hold the reference.
const text::Syntax& sql_syntax_once() {
    static const text::Syntax syntax = text::sql_syntax();
    return syntax;
}

// Writes the value as a JSON string whatever it means, so a port comes out as "5432" in quotes.
// The last member must pass true, as JSON allows no trailing comma.
void append_member(std::string& out, std::string_view indent, std::string_view key, std::string_view value,
                   bool last) {
    out += indent;
    json::append_quoted(out, key);
    out += ": ";
    json::append_quoted(out, value);
    out += last ? "\n" : ",\n";
}

// The request record as indented JSON, without a final line break.
std::string request_text(const ExplainForm& form) {
    const auto sw = [](bool on) { return on ? std::string_view("on") : std::string_view("off"); };
    std::string out = "{\n";
    append_member(out, "  ", "name", "explain-analyze", false);
    out += "  \"params\": {\n";
    const std::string port = fmt::format("{}", form.port);
    append_member(out, "    ", "port_par", port, false);
    append_member(out, "    ", "dbname_par", form.dbname, false);
    append_member(out, "    ", "sql_query", form.sql_query, false);
    append_member(out, "    ", "use_costs", sw(form.costs), false);
    append_member(out, "    ", "use_verbose", sw(form.verbose), false);
    append_member(out, "    ", "use_summary", sw(form.summary), false);
    append_member(out, "    ", "use_sett", sw(form.explain_settings), false);
    append_member(out, "    ", "use_analyze", sw(form.analyze), false);
    append_member(out, "    ", "use_buffers", sw(form.buffers), false);
    append_member(out, "    ", "use_wal", sw(form.wal), false);
    append_member(out, "    ", "use_timing", sw(form.timing), true);
    // The text must end in exactly a line break and a brace: plan_history_file_text cuts these two
    // characters to add further members.
    out += "  }\n}";
    return out;
}

std::string errno_text(int code) { return std::error_code(code, std::generic_category()).message(); }

json::Result<std::string> read_file_text(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    // A stream need not set errno when opening fails; the fallback avoids a message that reports
    // success.
    if (!in) return json::fail(fmt::format("{}: {}", path.string(), errno_text(errno ? errno : ENOENT)));
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) return json::fail(fmt::format("{}: cannot be read", path.string()));
    if (!text::is_valid_utf8(text)) return json::fail(fmt::format("{}: file is not valid UTF-8", path.string()));
    return text;
}

// A write may take just part of the text, so the written bytes are dropped and the rest is tried
// again. On false, errno still holds the cause for the caller's message.
bool write_all(int fd, std::string_view text) {
    while (!text.empty()) {
        const ssize_t n = ::write(fd, text.data(), text.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        text.remove_prefix(std::size_t(n));
    }
    return true;
}

// The result points into the history, so it must not be used after entries are added or erased.
PlanHistoryEntry* selected(PlansState& state) {
    if (!state.selected_entry || *state.selected_entry >= state.history.size()) return nullptr;
    return &state.history[*state.selected_entry];
}

void history_failure(PlansState& state, std::string text) {
    // Logged first, because the next line moves the text away.
    log::error(kHistoryTarget, "{}", text);
    state.history_errors.push_back(std::move(text));
}

// Shows the selected entry's documents and graph, or nothing when there is
// no entry or its plan cannot be shown.
void show_selected_plan(PlansState& state) {
    PlanHistoryEntry* entry = selected(state);
    if (!entry) {
        state.documents.clear();
        clear_plan_graph(state);
        return;
    }
    // The entry keeps its plan as JSON text, which is parsed again whenever it is shown.
    auto documents = read_explain_documents(entry->output);
    if (!documents) {
        state.documents.clear();
        clear_plan_graph(state);
        history_failure(state, std::move(documents.error().text));
        return;
    }
    state.documents = std::move(*documents);
    // Output can parse well and still hold no plan, which is reported as an error of its own.
    if (state.documents.empty()) {
        clear_plan_graph(state);
        history_failure(state, "no explanation");
        return;
    }
    // Just the first document is drawn. The documents are stored in the state beforehand, so the
    // graph is built from the copy that stays there.
    build_plan_graph(state, state.documents.front());
}

}  // namespace

// Returns the first two words joined by one space: "  SELECT\n  *  FROM t" gives "SELECT *". A
// query of white space alone gives an empty label.
std::string history_label(std::string_view sql) {
    std::string out;
    int words = 0;
    std::size_t i = 0;
    while (i < sql.size() && words < 2) {
        // Skip white space; ill-formed bytes count as text.
        while (i < sql.size()) {
            const std::size_t n = text::utf8_sequence_length(sql, i);
            if (n == 0 || !text::is_unicode_space(text::code_point_at(sql, i))) break;
            i += n;
        }
        if (i >= sql.size()) break;
        const std::size_t start = i;
        while (i < sql.size()) {
            const std::size_t n = text::utf8_sequence_length(sql, i);
            if (n != 0 && text::is_unicode_space(text::code_point_at(sql, i))) break;
            // A length of 0 marks an ill-formed byte; stepping over it singly keeps the loop
            // moving.
            i += n == 0 ? 1 : n;
        }
        if (words++ > 0) out += ' ';
        out.append(sql.substr(start, i - start));
    }
    return out;
}

// Accepts decimal digits after an optional plus sign, so "+5432" gives 5432. Empty text, other
// characters and numbers above 65535 give 0, which callers cannot tell from a written "0".
std::uint16_t port_from_text(std::string_view text) {
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    if (text.empty()) return 0;
    std::uint32_t value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return 0;
        value = value * 10 + std::uint32_t(c - '0');
        // Checked after each digit, so the value is at most 65535 before the next multiplication
        // and cannot overflow 32 bits however long the text is. "70000" passes 7000 and is refused
        // at 70000.
        if (value > 65535) return 0;
    }
    return std::uint16_t(value);
}

// Splices heat and output into the request object as sibling members of "name" and "params", the
// layout read_plan_history looks for.
std::string plan_history_file_text(const PlanHistoryEntry& entry) {
    std::string request = request_text(entry.form);
    request.resize(request.size() - 2);  // the line break and the outer closing brace
    const std::string heat = write_heat(entry.heat ? *entry.heat : Heat{});
    std::string out;
    // The fixed text added below comes to 28 bytes, so 32 spare bytes avoid a second allocation.
    out.reserve(request.size() + heat.size() + entry.output.size() + 32);
    out += request;
    out += ",\n";
    out += "\n";
    out += "\"heat\":\n ";
    out += heat;
    out += ",\n";
    out += "\n";
    out += "\"output\": ";
    // Inserted as it stands, without quotes, since the output is itself JSON.
    out += entry.output;
    out += "\n";
    out += "}\n";
    return out;
}

// Replaces an existing extension instead of adding to it: "plan" and "plan.txt" both become
// "plan.json".
std::filesystem::path with_json_extension(const std::filesystem::path& chosen) {
    std::filesystem::path out = chosen;
    out.replace_extension("json");
    return out;
}

// Writes a temporary file and renames it over the target, so a failure on the way leaves an
// existing file with its old content. Returns the error text, or nothing on success.
std::optional<std::string> write_plan_history_file(const PlanHistoryEntry& entry, const std::filesystem::path& chosen) {
    const std::filesystem::path target = with_json_extension(chosen);
    std::error_code ec;
    // If "plan" was chosen and "plan.json" exists, the user has not agreed to replace the latter.
    // With the error code passed in, a failing check counts as "does not exist" instead of
    // throwing.
    if (target != chosen && std::filesystem::exists(target, ec))
        return fmt::format("{} exists already and was not chosen; nothing was saved", target.string());

    const std::string text = plan_history_file_text(entry);
    // The temporary file goes beside the target because a rename cannot cross file systems. A bare
    // file name has no parent path and means the current directory.
    const std::filesystem::path dir = target.has_parent_path() ? target.parent_path() : std::filesystem::path(".");
    static std::atomic<unsigned> counter{0};
    std::filesystem::path temp;
    int fd = -1;
    // O_EXCL refuses a name already in use, and the next attempt takes the next counter value.
    // Other errors end the loop at once, with errno kept for the message below it.
    for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
        // For plan.json in process 4321 the first name is ".plan.json.4321-0.tmp".
        temp = dir / fmt::format(".{}.{}-{}.tmp", target.filename().string(), ::getpid(), counter++);
        fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0 && errno != EEXIST) break;
    }
    if (fd < 0) return fmt::format("{}: {}", target.string(), errno_text(errno));

    // A replaced file keeps its permissions, as truncating it would.
    struct stat existing {};
    if (::stat(target.c_str(), &existing) == 0 && S_ISREG(existing.st_mode))
        (void)::fchmod(fd, existing.st_mode & 07777);

    std::optional<std::string> error;
    // The data are flushed to disk before the rename, so that the target's name does not come to
    // stand for content still unwritten.
    if (!write_all(fd, text))
        error = fmt::format("{}: {}", target.string(), errno_text(errno));
    else if (::fsync(fd) != 0)
        error = fmt::format("{}: {}", target.string(), errno_text(errno));
    // The descriptor is closed after a failed write too. Its own error counts just when there is
    // no earlier one, which is nearer the cause.
    if (::close(fd) != 0 && !error) error = fmt::format("{}: {}", target.string(), errno_text(errno));
    if (!error && ::rename(temp.c_str(), target.c_str()) != 0)
        error = fmt::format("{}: {}", target.string(), errno_text(errno));
    // Covers a failed write, flush, close or rename, so no temporary file is left behind.
    if (error) ::unlink(temp.c_str());
    return error;
}

void save_plan_history_file(PlanHistoryEntry& entry, ui::FileDialog& dialog) {
    const std::optional<std::filesystem::path> chosen = dialog.save_file(json_dialog("Save JSON"));
    if (!chosen) return;
    // Cleared after a file is chosen, so cancelling the dialog keeps the mark of an earlier
    // failure.
    entry.save_error.clear();
    if (auto error = write_plan_history_file(entry, *chosen)) {
        log::error(kHistoryTarget, "save -> {}", *error);
        entry.save_error = std::move(*error);
    }
}

// Needs "params" and "output"; "heat" is optional and other keys are passed over. The values found
// are views into the parsed document, which therefore has to outlive their use here.
json::Result<SavedPlan> read_plan_history(std::string_view text) {
    auto doc = json::Document::parse(text);
    if (!doc) return std::unexpected(std::move(doc.error()));
    const json::Value root = doc->root();
    simdjson::dom::object object;
    if (root.get_object().get(object)) return json::fail("no params");
    std::optional<json::Value> params, output, heat;
    // Assignment lets the later of two equal keys win.
    for (auto [key, value] : object) {
        if (key == "params") params = value;
        else if (key == "output") output = value;
        else if (key == "heat") heat = value;
    }
    if (!params) return json::fail("no params");
    agent::presets::SqlExplainParams p;
    using json::field;
    // A true result means the record could not be read; its details give way to the short message.
    if (json::read_record(*params, json::RecordForm{"struct SqlExplainParams", true, false},
                          field("port_par", p.port_par), field("dbname_par", p.dbname_par),
                          field("sql_query", p.sql_query), field("use_costs", p.use_costs),
                          field("use_verbose", p.use_verbose), field("use_summary", p.use_summary),
                          field("use_sett", p.use_settings), field("use_analyze", p.use_analyze),
                          field("use_buffers", p.use_buffers), field("use_wal", p.use_wal),
                          field("use_timing", p.use_timing)))
        return json::fail("no params");

    SavedPlan out;
    // An unreadable port does not fail the load; it becomes 0.
    out.form.port = port_from_text(p.port_par);
    out.form.dbname = std::move(p.dbname_par);
    out.form.sql_query = std::move(p.sql_query);
    // The switches compare with exactly "on", so "On" or "true" reads as off.
    out.form.costs = p.use_costs == "on";
    out.form.verbose = p.use_verbose == "on";
    out.form.summary = p.use_summary == "on";
    out.form.explain_settings = p.use_settings == "on";
    out.form.analyze = p.use_analyze == "on";
    out.form.buffers = p.use_buffers == "on";
    out.form.wal = p.use_wal == "on";
    out.form.timing = p.use_timing == "on";

    if (!output) return json::fail("no plan");
    auto documents = read_explain_documents(*output);
    if (!documents) return std::unexpected(std::move(documents.error()));
    out.documents = std::move(*documents);
    // The output is written anew in compact form, so the entry does not keep the file's own
    // layout.
    out.output = json::compact_sorted(*output);
    if (heat) {
        // A heat that cannot be read is dropped and the plan still loads, with default heat. This
        // covers files where a bound was not finite: write_heat puts null there, which does not
        // read back.
        if (auto read = read_heat(*heat)) out.heat = std::move(*read);
    }
    return out;
}

// Returns an error or nothing. Errors in reading or parsing come before the state is touched.
std::optional<json::Error> load_saved_explain(PlansState& state, const std::filesystem::path& path) {
    auto text = read_file_text(path);
    if (!text) return std::move(text.error());
    auto saved = read_plan_history(*text);
    if (!saved) return std::move(saved.error());
    PlanHistoryEntry entry;
    // Copied here because the form is needed again for the state, which takes it by move below.
    entry.form = saved->form;
    entry.output = std::move(saved->output);
    *entry.heat = std::move(saved->heat);
    // The entry joins the history before its documents are checked, so a file without a plan is
    // listed as well as reported.
    history_push(state, std::move(entry));
    state.form = std::move(saved->form);
    state.documents = std::move(saved->documents);
    if (state.documents.empty()) {
        // The graph shows the selected entry's plan, and this one has none.
        clear_plan_graph(state);
        return json::Error{"no explanation"};
    }
    build_plan_graph(state, state.documents.front());
    return std::nullopt;
}

void load_plan_history_files(PlansState& state, ui::FileDialog& dialog) {
    const std::vector<std::filesystem::path> paths = dialog.open_files(json_dialog("Load JSON"));
    // Cancelling leaves the earlier errors on view.
    if (paths.empty()) return;
    state.history_errors.clear();
    // A bad file does not stop the others. A file that parses replaces the form and documents of
    // the one before, so the last of them stays in the editor.
    for (const std::filesystem::path& path : paths)
        if (auto error = load_saved_explain(state, path)) history_failure(state, std::move(error->text));
}

// Runs after the rows are drawn. An action of neither kind below changes nothing.
void apply_history_action(PlansState& state, HistoryAction action) {
    using Kind = HistoryAction::Kind;
    if (action.kind == Kind::Select) {
        state.history_errors.clear();
        if (action.index >= state.history.size()) {
            history_failure(state, "no such history id");
            return;
        }
        // Must be set before show_selected_plan, which finds its entry through this index.
        state.selected_entry = action.index;
        state.form = state.history[action.index].form;
        show_selected_plan(state);
        return;
    }
    if (action.kind == Kind::Delete) {
        if (action.index >= state.history.size()) return;
        state.history.erase(state.history.begin() + std::ptrdiff_t(action.index));
        // The selection moves to the entry that slid into the gap, or to the new last one. Of
        // three entries, deleting index 1 selects 1, and deleting index 2 selects min(2, 1) = 1.
        // This happens even if another entry was selected; the form keeps its content.
        if (state.history.empty())
            state.selected_entry.reset();
        else
            state.selected_entry = std::min(action.index, state.history.size() - 1);
        show_selected_plan(state);
    }
}

void plan_history_row(PlanHistoryEntry& entry, std::size_t index, HistoryAction& action,
                      std::optional<std::size_t>& selected_index, ui::FileDialog& dialog) {
    ui::Id key{static_cast<int>(index)};
    // Saving leaves the list's order and length alone, so it can run at once, unlike deletion.
    if (ImGui::Button(fmt::format("{}##save", info_rows::icon("save")).c_str())) save_plan_history_file(entry, dialog);
    ImGui::SameLine();
    // Erasing here would shift the entries while the caller is still looping over them.
    if (ImGui::Button(fmt::format("{}##delete", info_rows::icon("delete")).c_str()))
        action = {HistoryAction::Kind::Delete, index};
    ImGui::SameLine();
    const bool dark = ui::dark_background();
    const text::LayoutJob& job = entry.label.job(history_label(entry.form.sql_query), sql_syntax_once(), dark);
    // The clickable area is drawn first without visible text; the cursor then returns here so that
    // the coloured label lies on top of it.
    const ImVec2 start = ImGui::GetCursorPos();
    ImVec2 size;
    {
        ui::Font mono(ui::font(ui::TextStyle::Monospace));
        size = ImVec2(ui::shown_line_width(job.text), ImGui::GetTextLineHeight());
    }
    // ImGui takes a width of 0 as "fill the line", so an empty label gets a small area of its own.
    size.x = std::max(size.x, ImGui::GetFontSize());
    if (ImGui::Selectable("##label", selected_index == index, 0, size)) {
        selected_index = index;
        action = {HistoryAction::Kind::Select, index};
    }
    // The label is the query's first words: entries of queries that start
    // alike are told apart by the whole query on hover.
    ui::whole_text_on_hover(entry.form.sql_query, !entry.form.sql_query.empty());
    ImGui::SameLine();
    ImGui::SetCursorPos(start);
    ui::show_layout_job(job);
    if (!entry.save_error.empty()) {
        ImGui::SameLine();
        ui::request_mark(ui::RequestMark::Failed, "save", entry.save_error);
    }
}

void plan_history_load(PlansState& state, const info_rows::Language& lang, ui::FileDialog& dialog) {
    // Loading comes before the list is drawn, so the clipper below counts the new entries too.
    if (ImGui::Button(fmt::format("{}##load", info_rows::tr_or_missing(lang, "load")).c_str()))
        load_plan_history_files(state, dialog);
    if (!state.history_errors.empty()) {
        ImGui::SameLine();
        std::string joined;
        for (const std::string& e : state.history_errors) {
            if (!joined.empty()) joined += '\n';
            joined += e;
        }
        ui::request_mark(ui::RequestMark::Failed, "load", joined);
    }
    // Holds one action per frame; a later row's click would replace an earlier one.
    HistoryAction action;
    {
        ui::Child area{"plan_history", ImVec2(0.0f, 0.0f), false, kScrollBoth};
        if (area) {
            // Lays out just the rows in view, on the assumption that rows are equally high.
            ImGuiListClipper clipper;
            clipper.Begin(int(state.history.size()));
            while (clipper.Step())
                for (int i = clipper.DisplayStart; i < clipper.DisplayEnd; ++i)
                    plan_history_row(state.history[std::size_t(i)], std::size_t(i), action, state.selected_entry,
                                     dialog);
        }
    }
    // No row refers to an entry any more at this point, so erasing one cannot leave a loop index
    // or reference behind.
    apply_history_action(state, action);
}

}  // namespace velk::tree::instance::database::plans
