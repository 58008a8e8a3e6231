#pragma once
// The panel layout every schema object shares: the kind's rows, then the
// Dependencies section, whose opening asks the agent for the object's
// "obj-depend-list" and shows the rows in a filterable table, then the
// kind's trailing content. The request's life is decided in
// `poll_dependencies` (no drawing); the section only draws what it says.
// GUI thread only.
#include "info_rows/language.h"
#include "tree/instance/database/schemas/object_info.h"
#include "tree/node_id.h"
#include "ui/code_view.h"
#include "ui/function_ref.h"
#include "ui/request_mark.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace velk::tree::instance::database::schemas {

inline constexpr std::string_view kDependenciesPreset = "obj-depend-list";
inline constexpr std::string_view kObjectsLogTarget = "velk::tree::instance::database::schemas::schema::objects";
inline constexpr std::string_view kDependencyListType = "std::vector<Dependency>";

// The rows of an "obj-depend-list" output: an array of objects ("ty" also as
// "deptype_name", "ref_obj_subname" optional) or positional arrays. One bad
// row fails the list.
json::Result<std::vector<Dependency>> read_dependencies(const json::Value& output);

// Sends "obj-depend-list" with {"obj_oid"} to the agent on the object's
// host; an earlier request and its reply are dropped. Rows and filter stay.
void request_dependencies(ObjectInfo& info);

// What the section shows in this frame.
struct DependenciesView {
    // Pending: spinner, hover `name`; Failed: "err" icon, hover `name` +
    // " -> " + `detail`; HttpFailed: "err" icon, hover lines `name`,
    // `detail` and `body` when present.
    ui::RequestMark mark = ui::RequestMark::None;
    std::string name;
    std::string detail;
    std::optional<std::string> body;
    bool table = true;  // whether the rows' table follows the mark
};

// Polls the section's request once.
// - a transport error or an HTTP status other than 200 is logged once and
//   recorded (unescaped) in the request: from then on only the "err" icon
//   shows, until the section is opened again;
// - a status-200 reply is decoded (a body that is not UTF-8 is an error, a
//   non-zero result code ends the session): success replaces the rows, a
//   failure is logged and kept as `dependencies_error`, shown above the
//   earlier rows until the section is opened again.
DependenciesView poll_dependencies(ObjectInfo& info);

// The body of the open section: mark and table.
void show_dependencies(ObjectInfo& info, const info_rows::Language& lang);

// Whether the section sends its request in this frame, given the open state
// stored before the frame and whether its toggle was activated: when the
// toggle opens it, and when it is drawn open for a node that never asked
// (a node made anew under an identity whose section was left open).
bool dependencies_wanted(bool was_open, bool toggled, const ObjectInfo& info);

// The section's key in the toolkit's memory: the node's identity text and
// "_dependencies", hashed without the ID stack so it is the same wherever
// the panel is drawn.
std::uint32_t dependencies_section_id(const NodeId& id);

// The collapsing header and body; sends the request when
// `dependencies_wanted` says so.
void dependencies_section(const NodeId& id, ObjectInfo& info, const info_rows::Language& lang);

// The kind's rows, an empty line, the Dependencies section and, when given,
// an empty line and the trailing content.
void object_panel(const NodeId& id, ObjectInfo& info, const info_rows::Language& lang, ui::FunctionRef<void()> rows);
void object_panel(const NodeId& id, ObjectInfo& info, const info_rows::Language& lang, ui::FunctionRef<void()> rows,
                  ui::FunctionRef<void()> trailing);

// The code view settings of every read-only code text of the object panels:
// line numbers, at least one row and growing with the text, the whole
// width, the palette of the current mode. Makes `view` on first use.
void show_read_only_code(const char* id, std::unique_ptr<ui::CodeView>& view, const std::string& text,
                         text::CodeLanguage language);

}  // namespace velk::tree::instance::database::schemas
