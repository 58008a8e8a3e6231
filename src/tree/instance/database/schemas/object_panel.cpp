/*
 * Draws the panel of a schema object and runs the request behind its Dependencies section. In a
 * frame, `dependencies_section` reads the stored open state, applies the toggle, polls and draws
 * the body if open, and only then sends a request if one is wanted. `poll_dependencies` turns the
 * request's state into a `DependenciesView`, and `show_dependencies` draws that view. The request,
 * rows, filter and last error are shared through the object's `DependenciesSection`, while the
 * open state lives in the toolkit's storage.
 */
#include "tree/instance/database/schemas/object_panel.h"

#include "agent/decode.h"
#include "info_rows/info_rows.h"
#include "json/writer.h"
#include "log/log.h"
#include "text/unescape.h"
#include "tree/node_panel/child_table.h"
#include "ui/labels.h"
#include "ui/scope.h"

#include <imgui.h>
#include <imgui_internal.h>

namespace velk::tree::instance::database::schemas {

namespace {

// The order of the fields is also the column order of a row sent as a positional array, so
// reordering them changes how such rows are read.
json::Result<Dependency> read_dependency(const json::Value& value) {
    Dependency row;
    if (auto e = json::read_record(value, {"struct Dependency", true, true},
                                   json::also(json::field("ty", row.deptype_name), "deptype_name"),
                                   json::field("obj_name", row.obj_name), json::field("obj_type", row.obj_type),
                                   json::field("oid", row.oid), json::field("ref_obj_name", row.ref_obj_name),
                                   json::optional_field("ref_obj_subname", row.ref_obj_subname)))
        return std::unexpected(std::move(*e));
    return row;
}

// The toolkit's collapse triangle as an item of its own under `id`, so that
// only the triangle opens and closes the section. True when activated.
bool collapse_toggle(ImGuiID id, bool open) {
    ImGuiWindow* window = ImGui::GetCurrentWindow();
    if (window->SkipItems) return false;
    const float size = ImGui::GetFrameHeight();
    const ImVec2 pos = window->DC.CursorPos;
    const ImRect bb(pos, ImVec2(pos.x + size, pos.y + size));
    // The space is claimed before `ItemAdd` can reject a clipped item, so the layout stays the
    // same whether or not the triangle is visible.
    ImGui::ItemSize(bb.GetSize(), 0.0f);
    if (!ImGui::ItemAdd(bb, id)) return false;
    bool hovered = false, held = false;
    const bool pressed = ImGui::ButtonBehavior(bb, id, &hovered, &held);
    ImGui::RenderNavHighlight(bb, id);  // where the keyboard focus is
    if (hovered || held)
        window->DrawList->AddRectFilled(bb.Min, bb.Max, ImGui::GetColorU32(held ? ImGuiCol_ButtonActive : ImGuiCol_ButtonHovered),
                                        ImGui::GetStyle().FrameRounding);
    const float font = ImGui::GetFontSize();
    // Centres a glyph of font size in the frame-high square: with a size of 19 and a font of 13
    // the offset is 3 on both axes.
    const ImVec2 arrow(pos.x + (size - font) * 0.5f, pos.y + (size - font) * 0.5f);
    ImGui::RenderArrow(window->DrawList, arrow, ImGui::GetColorU32(ImGuiCol_Text), open ? ImGuiDir_Down : ImGuiDir_Right);
    return pressed;
}

// Ties the unindent to the scope, so an early return inside the body cannot leave the rest of the
// panel indented.
struct Indent {
    Indent() { ImGui::Indent(); }
    ~Indent() { ImGui::Unindent(); }
    Indent(const Indent&) = delete;
    Indent& operator=(const Indent&) = delete;
};

}  // namespace

json::Result<std::vector<Dependency>> read_dependencies(const json::Value& output) {
    return json::read_list(output, read_dependency);
}

void request_dependencies(ObjectInfo& info) {
    DependenciesSection& sec = info.section();
    sec.dependencies_error.reset();
    // Set before the agent check: an object without an agent also counts as asked, and an open
    // section does not try again on each frame.
    sec.asked = true;
    if (!info.agent) return;
    json::Writer params;
    params.begin_object().member("obj_oid", info.oid).end_object();
    info.agent->send_preset_params(info.conn_str.host, std::string(kDependenciesPreset), info.conn_str,
                                   params.text(), sec.promise_dependencies);
}

DependenciesView poll_dependencies(ObjectInfo& info) {
    DependenciesSection& sec = info.section();
    using ui::RequestMark;
    DependenciesView out;
    std::optional<agent::PendingRequest>& field = sec.promise_dependencies;
    // With no request held, the only thing left to report is a decode failure kept from an earlier
    // reply; the rows still follow it.
    if (!field) {
        if (sec.dependencies_error) {
            out.mark = RequestMark::Failed;
            out.name = std::string(kDependenciesPreset);
            out.detail = *sec.dependencies_error;
        }
        return out;
    }
    out.name = field->name;
    // A failure recorded on an earlier frame: it is shown again without polling or logging, and
    // the table is hidden.
    if (field->error) {
        out.mark = RequestMark::Failed;
        out.detail = *field->error;
        out.table = false;
        return out;
    }
    const net::Reply* reply = field->poll();
    // The view's `table` stays true here, so rows from an earlier load remain visible under the
    // spinner while a reload runs.
    if (!reply) {
        out.mark = RequestMark::Pending;
        return out;
    }
    if (!reply->has_value()) {
        log::error(kObjectsLogTarget, "{} -> {}", out.name, reply->error());
        out.mark = RequestMark::Failed;
        out.detail = text::unescape_output(reply->error());
        // Recording the text in the request sends later frames into the `field->error` branch
        // above, which is what keeps the log to one line per failure.
        field->error = out.detail;
        return out;
    }
    const net::HttpReply& http = **reply;
    if (http.response.status != 200) {
        log::error(kObjectsLogTarget, "{} -> get_dependencies - {}", out.name, http.response.status);
        out.mark = RequestMark::HttpFailed;
        out.detail = text::unescape_output(http.response.status_text);
        if (http.text && !http.text->empty()) out.body = text::unescape_output(*http.text);
        field->error = out.detail;
        return out;
    }
    // The handle is held apart: a non-zero code writes the Agent.
    const agent::AgentHandle agent = info.agent;
    const net::RepaintContext repaint = agent && agent->repaint_ctx ? *agent->repaint_ctx : net::RepaintContext{};
    std::optional<std::vector<Dependency>> rows;
    auto error = agent::poll_reply_into(agent.get(), agent::OnCode::EndSession, repaint, field, kDependencyListType,
                                        read_dependencies, rows);
    // Rows are set only by a reply that decoded, so a failure leaves the old list alone. The
    // table's cache was built from the old rows and must be dropped together with them.
    if (rows) {
        sec.dependencies = std::move(*rows);
        sec.filter_cache.invalidate();
    }
    if (!error) return out;
    log::error(kObjectsLogTarget, "{} -> {}", out.name, error->text);
    out.mark = RequestMark::Failed;
    out.detail = text::unescape_output_owned(std::move(error->text));
    // Kept in the section rather than in the request, because the branch for no request is the one
    // that reads it on later frames.
    sec.dependencies_error = out.detail;
    return out;
}

void show_dependencies(ObjectInfo& info, const info_rows::Language& lang) {
    DependenciesSection& sec = info.section();
    const DependenciesView view = poll_dependencies(info);
    const std::optional<std::string_view> body =
        view.body ? std::optional<std::string_view>(*view.body) : std::nullopt;
    ui::request_mark(view.mark, view.name, view.detail, body);
    if (!view.table || sec.dependencies.empty()) return;
    show_filter_table(sec.dependencies, sec.filter, sec.filter_cache, lang);
}

bool dependencies_wanted(bool was_open, bool toggled, const ObjectInfo& info) {
    // A toggle decides alone: opening sends even when rows are already loaded, which makes closing
    // and opening a reload, and closing sends nothing.
    if (toggled) return !was_open;
    // The open state belongs to the node's identity, not to the node: a
    // node made anew when its schema was fetched again finds it open with
    // nothing loaded and nothing asked, and asks as the opening did.
    return was_open && !(info.section_state && info.section_state->asked);
}

std::uint32_t dependencies_section_id(const NodeId& id) {
    const std::string key = node_panel::node_id_debug_text(id) + "_dependencies";
    return ImHashStr(key.data(), key.size());
}

void dependencies_section(const NodeId& id, ObjectInfo& info, const info_rows::Language& lang) {
    const ImGuiID section = dependencies_section_id(id);
    ImGuiStorage* storage = ImGui::GetStateStorage();
    const bool was_open = storage->GetBool(section, false);
    // Lowers the text baseline to suit the frame-high triangle that shares the line with the
    // label.
    ImGui::AlignTextToFramePadding();
    const bool toggled = collapse_toggle(section, was_open);
    ImGui::SameLine();
    ImGui::TextUnformatted(info_rows::tr_or_missing(lang, "dependencies"));
    // The toggle flips the stored state: open and toggled gives closed, closed and toggled gives
    // open, and without a toggle nothing changes.
    const bool open = was_open != toggled;
    if (toggled) storage->SetBool(section, open);
    const bool send = dependencies_wanted(was_open, toggled, info);
    if (open) {
        Indent body;
        show_dependencies(info, lang);
    }
    // Sent after the body is drawn, so this frame still shows the state before the request and the
    // new request is first polled on the next frame. A closed section is not polled at all.
    if (send) request_dependencies(info);
}

void object_panel(const NodeId& id, ObjectInfo& info, const info_rows::Language& lang, ui::FunctionRef<void()> rows) {
    rows();
    ImGui::TextUnformatted("");
    // Text runs on to the right for the rest of the panel.
    ui::TextWrapPos no_wrap{-1.0f};
    dependencies_section(id, info, lang);
}

// The no-wrap setting lasts until the function returns, so it covers the trailing content as well
// as the section.
void object_panel(const NodeId& id, ObjectInfo& info, const info_rows::Language& lang, ui::FunctionRef<void()> rows,
                  ui::FunctionRef<void()> trailing) {
    rows();
    ImGui::TextUnformatted("");
    ui::TextWrapPos no_wrap{-1.0f};
    dependencies_section(id, info, lang);
    ImGui::TextUnformatted("");
    trailing();
}

void show_read_only_code(const char* id, std::unique_ptr<ui::CodeView>& view, const std::string& text,
                         text::CodeLanguage language) {
    // The text is handed over only when the view is made; later calls ignore `text`, so a caller
    // that changes it must reset `view` to have the change shown.
    if (!view) {
        view = std::make_unique<ui::CodeView>(language);
        view->set_text(text);
    }
    ui::CodeViewOptions options;
    options.dark = ui::dark_background();
    options.rows = ui::kAllLines;
    options.min_rows = 1;
    ui::show_code_view(id, *view, options);
}

}  // namespace velk::tree::instance::database::schemas
