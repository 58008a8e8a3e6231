#pragma once
// The page frame of the current node: the header strip's rows, the summary
// headers of the list nodes and the child table's header rows, for the node
// types and panels that compose them. Drawing functions; GUI thread only,
// inside an ImGui frame.
#include "info_rows/language.h"
#include "tree/node.h"

namespace velk::tree::node_panel {

// First header row: kind glyph, name (the name editor while editing), the
// update state, the node's own panel poll and, for a host, its agent status.
void show_header_info(Node& node, const info_rows::Language& lang);
// Second header row: refresh, edit, the "comment" caption and the comment
// (the comment editor while editing).
void show_header_buttons(Node& node, const info_rows::Language& lang);

// One-row headers of the list nodes: glyph and name in the heading style.
// The databases and roles lists poll nothing; the schemas list runs its own
// panel poll after the name. With `wraps`, a narrow panel puts the name
// on a second line.
void show_total_header(Node& node, const info_rows::Language& lang, bool wraps = false);
void show_schemas_header(Node& node, const info_rows::Language& lang);

// The three header cells of a child table: "Name", "OID" and "Description",
// or "Comment" as the third caption. Call inside a three-column table's
// header row.
void child_table_header(const info_rows::Language& lang);
void child_table_header_with_comment(const info_rows::Language& lang);

// The inner width of a list table that scrolls by itself (the databases,
// users and roles lists, a host's instances) and sideways too: what its
// columns needed in the last frame where that is more than the table shows,
// so a narrow page scrolls it instead of squeezing its columns, the comment
// that stretches included; otherwise 0, and the last column stretches over
// what the table shows.
float list_table_inner_width(const char* str_id);

}  // namespace velk::tree::node_panel
