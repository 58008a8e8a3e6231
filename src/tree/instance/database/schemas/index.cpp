/*
 * Turns one index or routine item of a reply into a record and draws that record's panel. Reading
 * goes through `read_object` and `read_item`, which add the shared keys to the fields listed here.
 * Drawing hands row callbacks to `object_panel`, which places them around the Dependencies
 * section.
 */
#include "tree/instance/database/schemas/index.h"

#include "info_rows/info_rows.h"
#include "tree/instance/database/schemas/object_panel.h"
#include "tree/node.h"

namespace velk::tree::instance::database::schemas {

json::Result<Index> Index::deserialize(const json::Value& value) {
    // The lambda fills a fresh record that `read_object` owns; when a field fails, the half-filled
    // record is dropped and only the error is returned.
    return read_object<Index>([&](Index& x) {
        return read_item(value, x.info, json::also(lenient_text("ty", x.ty), "type"), json::field("columns", x.columns),
                         json::field("index_size", x.index_size));
    });
}

json::Result<Routine> Routine::deserialize(const json::Value& value) {
    return read_object<Routine>([&](Routine& r) {
        return read_item(value, r.info, json::also(lenient_text("ty", r.ty), "routine_type"),
                         json::also(lenient_text("return_ty", r.return_ty), "return_type"),
                         json::also(json::field("definition", r.definition), "routine_definition"));
    });
}

void show_object(Node& self, Index& index, Tree&, const info_rows::Language& lang) {
    object_panel(self.id(), index.info, lang, [&] {
        info_rows::info_row_str("ty", index.ty, lang);
        info_rows::collapsing_translated(index.columns, "columns", lang);
        info_rows::info_row_u64("index_size", index.index_size, lang);
    });
}

void show_object(Node& self, Routine& routine, Tree&, const info_rows::Language& lang) {
    // The first callback draws above the Dependencies section and the second below it, so a long
    // definition does not push the dependencies down.
    object_panel(
        self.id(), routine.info, lang,
        [&] {
            info_rows::info_row_str("ty", routine.ty, lang);
            info_rows::info_row_str("return_ty", routine.return_ty, lang);
        },
        [&] {
            info_rows::tr_label("definition", lang);
            show_read_only_code("routine_definition", routine.definition_view, routine.definition,
                                text::CodeLanguage::Sql);
        });
}

}  // namespace velk::tree::instance::database::schemas
