/*
 * Draws the SQL console every frame and turns clicks into requests. The panel's mode picks one of
 * two screens: single queries sent from the panel's own fields, or a list of sessions, each with
 * its own editor, results and completion words. create_session copies the panel's choices into a
 * new session and sends its names request; while that session's section is open, sql_editor_panel
 * polls the request and feeds the reply to the completer its editor uses. Widgets write straight
 * into the panel or session and the send calls come after them, so a change made in the same frame
 * still counts.
 */
#include "sql/sql_panel.h"

#include "info_rows/info_rows.h"
#include "agent/decode.h"
#include "json/reader.h"
#include "log/log.h"
#include "sql/requests.h"
#include "sql/response/view.h"
#include "text/unescape.h"
#include "tree/instance/database/database.h"
#include "tree/instance/role/role.h"
#include "ui/labels.h"
#include "ui/scope.h"
#include "ui/whole_text.h"
#include "ui/text_input.h"

#include <imgui.h>
#include <imgui_internal.h>

#include <fmt/format.h>

namespace velk::sql {

namespace {

constexpr std::string_view kTarget = "velk::sql";

ui::IdLabel caption(const info_rows::Language& lang, std::string_view key) {
    return ui::IdLabel(info_rows::tr_or_missing(lang, key), key);
}

// Null nodes are left out, so the result can be shorter than the map. The names are copies and
// stay valid when the map changes.
template <class Map>
std::vector<std::string> names_of(const Map& map) {
    std::vector<std::string> out;
    out.reserve(map.size());
    for (const auto& [oid, node] : map)
        if (node) out.push_back(node->name());
    return out;
}

// Label, then a combo whose face is the field as it is (also a name not in
// the list); choosing copies the name in. The names are read from the maps
// only while the list is open: a closed chooser over thousands of databases
// or users costs nothing a frame.
template <class Names>
void chooser(const info_rows::Language& lang, std::string_view key, std::string& field, Names list_names) {
    info_rows::tr_label(key, lang);
    ImGui::SameLine();
    ImGui::SetNextItemWidth(ImGui::GetFontSize() * 10);
    // Kept in a named string because the combo gets a bare pointer to it.
    const std::string id = fmt::format("##{}", key);
    ui::FaceCombo combo{id.c_str(), field.c_str()};
    if (!combo) return;
    const std::vector<std::string> names = list_names();
    for (std::size_t i = 0; i < names.size(); ++i) {
        // Every row has the label "##name", so the index must tell their ids apart, even when two
        // names are equal. The name is drawn as separate text because ImGui would cut a label at
        // "##".
        ui::Id scope{static_cast<int>(i)};
        const bool selected = names[i] == field;
        if (ImGui::Selectable("##name", selected)) field = names[i];
        ImGui::SameLine(0.0f, 0.0f);
        ui::text(names[i]);
    }
}

// The two choosers of a new query or session.
void database_and_user(const info_rows::Language& lang, SqlPanel& panel) {
    chooser(lang, "database", panel.database, [&] { return database_names(panel); });
    ImGui::SameLine();
    chooser(lang, "username", panel.user, [&] { return user_names(panel); });
}

// The drag field clamps only what is edited, so the value is brought into range first; `max` must
// be at least 1. Both modes edit the same rows_limit: 5000 set for sessions becomes 100 once the
// single mode shows its field.
void rows_field(const char* id, std::uint64_t& value, std::uint64_t max) {
    static constexpr std::uint64_t kMin = 1;
    value = std::clamp<std::uint64_t>(value, kMin, max);
    ImGui::SetNextItemWidth(ImGui::GetFontSize() * 5);
    // At 0.25 a pixel, dragging by 40 pixels changes the count by about 10.
    ImGui::DragScalar(id, ImGuiDataType_U64, &value, 0.25f, &kMin, &max, "%llu", ImGuiSliderFlags_AlwaysClamp);
}

// The options carry a bare pointer to the completer, so the panel or session that owns it must
// outlive the editor call. The editor sits inside a ResultsArea, which does the scrolling for it.
ui::CodeViewOptions editor_options(text::Completer& completer) {
    ui::CodeViewOptions options;
    options.dark = ui::dark_background();
    options.editable = true;
    options.rows = 2;
    options.own_scrollbar = false;
    options.completer = &completer;
    return options;
}

// Sets `clicked` but does not reset it, so a submit already reported by the editor survives when
// the button is not pressed.
void execute_button(const info_rows::Language& lang, bool& clicked) {
    if (ImGui::Button(caption(lang, "execute_sql").c_str())) clicked = true;
    if (ImGui::IsItemHovered()) ImGui::SetTooltip("Ctrl+Enter");
}

// A scroll area in both directions that follows its growing content while
// it was scrolled to the end.
class ResultsArea {
public:
    explicit ResultsArea(const char* id)
        : child_(id, ImVec2(0, 0), false, ImGuiWindowFlags_HorizontalScrollbar) {
        // The child window is open by now, so these calls read its scroll position and not the
        // parent's. Content that fits gives 0 >= 0 and counts as scrolled to the end, so the area
        // starts to follow as soon as it overflows.
        stick_ = ImGui::GetScrollY() >= ImGui::GetScrollMaxY();
    }
    // This body runs before child_ is destroyed, so the request still goes to the child window and
    // means the place below its last item.
    ~ResultsArea() {
        if (stick_ && ImGui::GetScrollMaxY() > 0) ImGui::SetScrollHereY(1.0f);
    }
    ResultsArea(const ResultsArea&) = delete;
    ResultsArea& operator=(const ResultsArea&) = delete;

private:
    ui::Child child_;
    bool stick_ = false;
};

// A selectable of width 0 spans to the row's end, so the first would cover
// the second and take its clicks: each is as wide as its caption.
bool mode_choice(const ui::IdLabel& label, bool selected) {
    // With `true` the width leaves out what follows "##", which is not drawn.
    const float width = ImGui::CalcTextSize(label.c_str(), nullptr, true).x;
    return ImGui::Selectable(label.c_str(), selected, 0, ImVec2(width, 0));
}

void mode_row(const info_rows::Language& lang, SqlPanel& panel) {
    ImGui::TextUnformatted("SQL:");
    ImGui::SameLine();
    if (mode_choice(caption(lang, "single_queries"), panel.single_mode)) panel.single_mode = true;
    ImGui::SameLine();
    if (mode_choice(caption(lang, "stateful_sessions"), !panel.single_mode)) panel.single_mode = false;
}

void single_query_mode(const info_rows::Language& lang, SqlPanel& panel) {
    // Opened first, so results, choosers and editor scroll together, and the end it sticks to is
    // the editor with its buttons.
    ResultsArea area{"single_results"};
    response::sql_response_view(lang, panel.responses, panel.query, panel.export_dir, panel.file_dialog);

    database_and_user(lang, panel);
    // The row count is offered for queries only. The checkbox is drawn further down, so toggling
    // it changes this row from the next frame on.
    if (!panel.is_command) {
        ImGui::SameLine();
        ImGui::SeparatorEx(ImGuiSeparatorFlags_Vertical);
        ImGui::SameLine();
        info_rows::tr_label("fetch_next", lang);
        ImGui::SameLine();
        rows_field("##fetch_next", panel.rows_limit, 100);
    }

    // Starts as the editor's own submit and the button is added to it below, so both together
    // still send once.
    bool execute = ui::show_code_editor("single_request_code", panel.query, panel.editor,
                                        editor_options(*panel.completer))
                       .submit;
    ImGui::Checkbox(caption(lang, "is_command").c_str(), &panel.is_command);
    ImGui::SameLine();
    execute_button(lang, execute);
    if (execute) sql_open_cursor(panel);
}

// Nothing is drawn without a request or once the names are in. The failures share one icon and
// differ in what hovering shows: an HTTP failure adds the reply's body.
void names_mark(const agent::ViewReply& names) {
    using State = agent::ViewReply::State;
    switch (names.state) {
        case State::None:
        case State::Decoded: return;
        case State::Pending:
            ui::spinner(true);
            if (ImGui::IsItemHovered()) {
                ui::Tooltip tip;
                ui::text(names.name);
            }
            return;
        case State::Failed:
        case State::DecodeFailed:
            ImGui::TextUnformatted(info_rows::icon("err"));
            ui::hover_arrow(names.name, names.detail);
            return;
        case State::HttpFailed:
            ImGui::TextUnformatted(info_rows::icon("err"));
            if (ImGui::IsItemHovered()) {
                ui::Tooltip tip;
                info_rows::show_result_lines(names.name, names.detail, names.body);
            }
            return;
    }
}

}  // namespace

SqlPanel::SqlPanel(agent::AgentHandle agent_handle, net::AddressCell address, std::string database_name,
                   std::string user_name)
    : database(std::move(database_name)),
      user(std::move(user_name)),
      agent(std::move(agent_handle)),
      addr(std::move(address)) {}

std::vector<std::string> database_names(const SqlPanel& panel) {
    // The locked map stays in a local until the names are copied, so it cannot go away in between.
    const auto map = panel.databases.lock();
    return map ? names_of(*map) : std::vector<std::string>{};
}

std::vector<std::string> user_names(const SqlPanel& panel) {
    const auto maps = panel.users.lock();
    return maps ? names_of(maps->users) : std::vector<std::string>{};
}

// Database and user are copied, so later choices in the panel leave existing sessions as they are.
void create_session(SqlPanel& panel) {
    SqlSession session;
    session.name = panel.new_session_name;
    session.database = panel.database;
    session.user = panel.user;
    session.agent = panel.agent;
    session.addr = panel.addr;
    session.rows_limit = panel.rows_limit;
    // Numbers only go up and are not reused after a deletion; the widget ids of the sections rely
    // on that.
    session.id = panel.next_session_id++;
    agent::ConnStr conn{panel.addr->host, panel.addr->port, panel.database, panel.user, std::nullopt};
    // Sent while the session is still a local: the pending request is kept in it and moves into
    // the list with it.
    panel.agent->send_preset(panel.addr->host, agent::PresetRequest{std::string(kNamesPreset), std::move(conn)},
                             session.names_request);
    panel.sessions.push_back(std::move(session));
    panel.new_session_name = kNewSessionName;
}

// Checks go from the outside in: JSON, result code, then the list. The completer is touched only
// after the whole list has been read, so a failed reply adds no words.
std::optional<json::Error> read_object_names(std::string_view body, text::Completer& completer) {
    auto fail = [](std::string error) -> std::optional<json::Error> {
        log::error(kTarget, "VecStrings: parse error: {}", error);
        log::error(kTarget, "{} -> {}", kNamesPreset, error);
        return json::Error{std::move(error)};
    };
    auto doc = json::Document::parse(body);
    if (!doc) return fail(doc.error().text);
    const json::Value root = doc->root();
    const auto code = root.is_object() ? json::member(root, "result_code") : std::nullopt;
    if (!code || !code->is_int64()) return fail(std::string(agent::kNoResultCode));
    // With a non-zero code "output" is taken as an error text, not as the list, so this comes
    // before the record is read. A missing or non-string output counts as an empty text.
    if (std::int64_t(*code) != 0) {
        const auto output = json::member(root, "output");
        return fail(text::unescape_output(output && output->is_string() ? std::string_view(*output) : ""));
    }
    std::vector<std::string> names;
    if (auto error = json::read_record(root, {"struct ParsedStruct", false}, json::field("output", names)))
        return fail(error->text);
    for (const std::string& name : names) {
        completer.add(name);
        // For "public.orders.id" the whole name is in already; the loop adds "public" and
        // "orders", and the line after it "id". A name without a dot leaves `rest` equal to it and
        // is added just once.
        std::string_view rest = name;
        for (std::size_t dot; (dot = rest.find('.')) != std::string_view::npos; rest.remove_prefix(dot + 1))
            completer.add(rest.substr(0, dot));
        if (rest != name) completer.add(rest);
    }
    return std::nullopt;
}

std::string session_state_text(const response::Stateful& s) {
    using Kind = response::Stateful::Kind;
    switch (s.kind) {
        case Kind::None: return "None";
        case Kind::New: return "New";
        case Kind::Existing: return fmt::format("Existing({})", s.id);
        case Kind::Close: return fmt::format("Close({})", s.id);
    }
    // Reached only by a value outside the enum.
    return {};
}

agent::ViewReply poll_names_request(SqlSession& session) {
    // The words go into the session's own completer, the one its editor gets through
    // editor_options.
    agent::ViewReply reply = agent::poll_view_reply(
        session.names_request, kTarget, "get_db_objects", session.agent->repaint_ctx,
        [&session](std::string_view body) { return read_object_names(body, *session.completer); });
    // The names are asked once, when the session is made: a failure stays
    // marked for the session's life.
    agent::keep_decode_failure(session.names_request, reply);
    return reply;
}

// The body of one session's section. A failed names request only costs the
// completions: the session stays usable.
void sql_editor_panel(const info_rows::Language& lang, SqlSession& session, ui::FileDialog* dialog) {
    names_mark(poll_names_request(session));
    response::sql_response_view(lang, session.responses, session.query, session.export_dir, dialog);
    using Kind = response::Stateful::Kind;
    // A copy, so both checks below see the same kind even if sending a query changes the state in
    // between.
    const Kind kind = session.stateful->kind;
    if (kind != Kind::New && kind != Kind::Existing) return;
    bool execute = ui::show_code_editor("request_code", session.query, session.editor,
                                        editor_options(*session.completer))
                       .submit;
    ImGui::Checkbox(caption(lang, "is_command").c_str(), &session.is_command);
    ImGui::SameLine();
    execute_button(lang, execute);
    if (execute) sql_send_query(session);
    // A New session has no server session yet, so there is nothing to offer for closing.
    if (kind == Kind::Existing) {
        ImGui::SameLine();
        if (ImGui::Button(caption(lang, "close_session").c_str())) sql_close_session(session);
    }
}

namespace {

void sessions_mode(const info_rows::Language& lang, SqlPanel& panel) {
    info_rows::tr_label("new_session", lang);
    info_rows::tr_label("name", lang);
    ImGui::SameLine();
    ImGui::SetNextItemWidth(ImGui::GetFontSize() * 12);
    ui::input_text("##new_session_name", panel.new_session_name);
    database_and_user(lang, panel);
    ImGui::SameLine();
    info_rows::tr_label("rows_limit", lang);
    ImGui::SameLine();
    rows_field("##rows_limit", panel.rows_limit, 10000);
    // Must stay ahead of the loop: appending may move the sessions, and the loop holds references
    // into the vector.
    if (ImGui::Button(caption(lang, "create_session").c_str())) create_session(panel);
    ImGui::Separator();

    // Opened after the creation fields, so they stay in place while the sections scroll.
    ResultsArea area{"session_results"};
    // Deletion is only noted here and done after the loop, because the rest of the pass still uses
    // the session and its index.
    std::optional<std::size_t> remove;
    for (std::size_t i = 0; i < panel.sessions.size(); ++i) {
        SqlSession& session = panel.sessions[i];
        // Keyed by number, not index: when session 1 goes, session 2 moves to index 0 but keeps
        // its open state.
        ui::Id scope{static_cast<int>(session.id)};
        // ImGui takes the id from "###" on, so the section stays as it was when its text changes,
        // say from New to Existing(5).
        const std::string header = fmt::format(
            "{} | {}: {} | {}: {} | {}###session", session.name, info_rows::tr_or_missing(lang, "database"),
            session.database, info_rows::tr_or_missing(lang, "user"), session.user,
            session_state_text(*session.stateful));
        // The header spans the row; without overlap allowed it would take the clicks meant for the
        // delete button.
        const bool open = ImGui::CollapsingHeader(header.c_str(), ImGuiTreeNodeFlags_DefaultOpen |
                                                                      ImGuiTreeNodeFlags_AllowItemOverlap);
        ImGui::SameLine();
        if (ImGui::SmallButton(caption(lang, "delete").c_str())) {
            // Closing needs the session's data, so it has to come before the erase.
            sql_close_session(session);
            remove = i;
        }
        if (open) sql_editor_panel(lang, session, panel.file_dialog);
    }
    if (remove) panel.sessions.erase(panel.sessions.begin() + static_cast<std::ptrdiff_t>(*remove));
}

}  // namespace

// The mode row comes first, so a click on it switches the screen within the same frame.
void SqlPanel::show(const info_rows::Language& lang) {
    mode_row(lang, *this);
    if (single_mode)
        single_query_mode(lang, *this);
    else
        sessions_mode(lang, *this);
}

}  // namespace velk::sql
