/*
 * Reads tables and their parts from JSON and draws the panels of the nodes made from them. The
 * deserialize functions nest: a table reads its columns, constraints, foreign keys, index oids and
 * triggers through their own readers, and a foreign key does the same for its reference. The
 * show_object overloads each hand object_panel the node's id, the common info and a callback for
 * the rows, some adding a second callback for what follows them. A table's panel draws its parts
 * through the node's child folders, not from the parsed lists.
 */
#include "tree/instance/database/schemas/table.h"

#include "info_rows/info_rows.h"
#include "json/reader.h"
#include "tree/instance/database/schemas/object_panel.h"
#include "tree/node.h"
#include "tree/tree.h"
#include "ui/labels.h"
#include "ui/scope.h"

#include <fmt/format.h>
#include <imgui.h>

namespace velk::tree::instance::database::schemas {

namespace {

constexpr json::RecordForm kReferenceForm{"struct Reference", true, true};

}  // namespace

json::Result<TableColumn> TableColumn::deserialize(const json::Value& value) {
    return read_object<TableColumn>([&](TableColumn& c) {
        // Reads the common item fields into `info` along with the column's own. The type text is
        // taken under "type" as well as "ty", and a missing default stays distinct from an empty
        // one because `default_value` is optional.
        return read_item(value, c.info, json::also(lenient_text("ty", c.ty), "type"), json::field("not_null", c.not_null),
                         lenient_optional_text("default_value", c.default_value));
    });
}

json::Result<Constraint> Constraint::deserialize(const json::Value& value) {
    return read_object<Constraint>([&](Constraint& c) {
        return read_item(value, c.info, json::also(lenient_text("ty", c.ty), "type"), json::field("columns", c.columns));
    });
}

json::Result<IndexOid> IndexOid::deserialize(const json::Value& value) {
    IndexOid out;
    if (auto e = json::read_record(value, {"struct IndexOid", true, true}, json::field("oid", out.oid)))
        return std::unexpected(std::move(*e));
    return out;
}

json::Result<Reference> Reference::deserialize(const json::Value& value) {
    Reference out;
    // The list form has exactly three values: schema, table, columns.
    simdjson::dom::array array;
    // get() yields zero on success, so the length is checked only when the value really is an
    // array; an object goes straight on to read_record. ["public", "users"] has size 2 and fails
    // here with an invalid length.
    if (!value.get_array().get(array) && array.size() != 3)
        return std::unexpected(json::invalid_length(array.size(), "an array of 3"));
    if (auto e = json::read_record(value, kReferenceForm, json::field("schema", out.schema),
                                   json::field("table", out.table), json::field("columns", out.columns)))
        return std::unexpected(std::move(*e));
    return out;
}

json::Result<ForeignKey> ForeignKey::deserialize(const json::Value& value) {
    return read_object<ForeignKey>([&](ForeignKey& k) {
        return read_item(value, k.info, json::field("columns", k.columns),
                         json::field_with("references", [&k](json::Value v) -> std::optional<json::Error> {
                             auto r = Reference::deserialize(v);
                             if (!r) return r.error();
                             k.references = std::move(*r);
                             return std::nullopt;
                         }));
    });
}

json::Result<TriggerParsed> TriggerParsed::deserialize(const json::Value& value) {
    return read_object<TriggerParsed>([&](TriggerParsed& t) {
        // Only the function's oid is read here, as a number; the link to a routine node that the
        // trigger panel follows is not part of this form.
        return read_item(value, t.info, json::field("trigger_level", t.trigger_level), json::field("events", t.events),
                         json::field("timing", t.timing), json::field("function_oid", t.function_oid),
                         json::field("trigger_definition", t.trigger_definition));
    });
}

json::Result<TableParsed> TableParsed::deserialize(const json::Value& value) {
    return read_object<TableParsed>([&](TableParsed& t) {
        // The info and the two sizes go into the inner `table`, while the five lists stay beside
        // it in TableParsed. Each list is read leniently, with the element type's own deserialize.
        return read_item(value, t.table.info, json::field("table_size", t.table.table_size),
                         json::field("indexes_size", t.table.indexes_size),
                         lenient_list("columns", t.columns, TableColumn::deserialize),
                         lenient_list("constraints", t.constraints, Constraint::deserialize),
                         lenient_list("foreign_keys", t.foreign_keys, ForeignKey::deserialize),
                         lenient_list("table_indexes", t.table_indexes, IndexOid::deserialize),
                         lenient_list("triggers", t.triggers, TriggerParsed::deserialize));
    });
}

void show_object(Node& self, Table& table, Tree& tree, const info_rows::Language& lang) {
    object_panel(
        self.id(), table.info, lang,
        [&] {
            info_rows::info_row_u64("table_size", table.table_size, lang);
            info_rows::info_row_u64("indexes_size", table.indexes_size, lang);
        },
        [&] {
            // One section per child folder, kept open or closed by position:
            // the folders of a table never change after it is built.
            const NodeList& children = self.children();
            for (std::size_t i = 0; i < children.size(); ++i) {
                Node& child = *children[i];
                {
                    // Every section uses the same key, so the position pushed here is what tells
                    // them apart, even if two titles were equal. `section` is declared later and
                    // so destroyed first, which closes the tree node before the id scope around it
                    // ends.
                    ui::Id position{static_cast<int>(i)};
                    const std::string title = child.label();
                    ui::TreeNodeKey section("child_section", ImGuiTreeNodeFlags_DefaultOpen | ImGuiTreeNodeFlags_Framed,
                                            title);
                    if (section) child.show(tree, lang);
                }
                // An empty text leaves a blank line after each section, whether it is open or
                // closed.
                ImGui::TextUnformatted("");
            }
        });
}

// Builds the tree label with the type in brackets: a column "id" of type "integer" reads as the
// type's glyph followed by " id [integer]". An empty type still leaves "[]".
std::string object_label(const Node& self, std::string_view name, const TableColumn& column) {
    std::string out(node_type_glyph(self.id().ty));
    out += ' ';
    out += name;
    out += " [";
    out += column.ty;
    out += ']';
    return out;
}

void show_object(Node& self, TableColumn& column, Tree&, const info_rows::Language& lang) {
    const auto rows = [&] {
        info_rows::info_row_str("ty", column.ty, lang);
        info_rows::info_row_bool("not_null", column.not_null, lang);
    };
    // Tests whether a default is present, not whether it has text, so an empty default still gets
    // its code area. Both branches share `rows`, which keeps the upper part of the panel the same.
    if (!column.default_value) {
        object_panel(self.id(), column.info, lang, rows);
        return;
    }
    object_panel(self.id(), column.info, lang, rows, [&] {
        info_rows::tr_label("default_value", lang);
        // The view state lives in the column, not in this function, so it carries over from frame
        // to frame.
        show_read_only_code("default_value", column.default_view, *column.default_value, text::CodeLanguage::Plain);
    });
}

void show_object(Node& self, Constraint& constraint, Tree&, const info_rows::Language& lang) {
    object_panel(self.id(), constraint.info, lang, [&] {
        info_rows::info_row_str("ty", constraint.ty, lang);
        info_rows::collapsing_translated(constraint.columns, "columns", lang);
    });
}

void show_object(Node& self, ForeignKey& key, Tree&, const info_rows::Language& lang) {
    object_panel(self.id(), key.info, lang, [&] {
        // This list and the referenced one below are drawn under the same "columns" key; the id
        // scope opened before the second keeps them from sharing one open state, and it lasts to
        // the end of the callback.
        info_rows::collapsing_translated(key.columns, "columns", lang);
        info_rows::info_row_str("schema", key.references.schema, lang);
        info_rows::info_row_str("table", key.references.table, lang);
        // The referenced columns keep an open state of their own.
        ui::Id referenced{"references"};
        info_rows::collapsing_translated(key.references.columns, "columns", lang);
    });
}

std::string function_text(const Trigger& trigger) {
    // The locked reference keeps the routine alive while its name is copied into the result. With
    // no live routine the oid stands in as decimal text, so 16384 gives "16384".
    if (const NodeRef routine = trigger.function.lock()) return routine->name();
    return fmt::format("{}", trigger.function_oid);
}

void show_object(Node& self, Trigger& trigger, Tree& tree, const info_rows::Language& lang) {
    object_panel(
        self.id(), trigger.info, lang,
        [&] {
            info_rows::info_row([&](info_rows::RowLayout& row) {
                row.next_item();
                info_rows::tr_label("function", lang);
                row.next_item();
                // Worked out anew on each draw, so a renamed routine shows its current name and
                // one that has gone falls back to its oid, in step with the plain text chosen
                // below.
                const std::string text = function_text(trigger);
                // Only a routine of the same reply is a place to go.
                if (trigger.function.expired())
                    ui::text(text);
                else if (ui::link_label(text))
                    tree.select_node(trigger.function);
            });
            info_rows::info_row_str("trigger_level", trigger.trigger_level, lang);
            info_rows::info_row_str("events", trigger.events, lang);
            info_rows::info_row_str("timing", trigger.timing, lang);
        },
        [&] {
            // The definition goes in the second callback, below the rows, and is shown as SQL; its
            // view state is kept in the trigger between frames.
            info_rows::tr_label("trigger_definition", lang);
            show_read_only_code("trigger_definition", trigger.definition_view, trigger.trigger_definition,
                                text::CodeLanguage::Sql);
        });
}

}  // namespace velk::tree::instance::database::schemas
