/*
 * Turns JSON elements into views and materialized views and draws their detail panels. Both
 * readers go through read_object and read_item; a view also takes its definition and a column
 * list, whose elements go through the table code's own column reader. The panels draw inside
 * object_panel under the node's id and read the record as it stands.
 */
#include "tree/instance/database/schemas/view.h"

#include "info_rows/info_rows.h"
#include "tree/instance/database/schemas/object_panel.h"
#include "tree/node.h"
#include "ui/scope.h"

#include <imgui.h>

namespace velk::tree::instance::database::schemas {

json::Result<View> View::deserialize(const json::Value& value) {
    return read_object<View>([&](View& v) {
        return read_item(value, v.info, json::field("definition", v.definition),
                         strict_list("columns", v.columns, TableColumn::deserialize));
    });
}

json::Result<MaterializedView> MaterializedView::deserialize(const json::Value& value) {
    return read_object<MaterializedView>([&](MaterializedView& v) { return read_item(value, v.info); });
}

void show_object(Node& self, View& view, Tree&, const info_rows::Language& lang) {
    object_panel(self.id(), view.info, lang, [&] {
        info_rows::info_row_str("definition", view.definition, lang);
        // A view without columns gets no section at all rather than an empty one.
        if (view.columns.empty()) return;
        const auto caption = info_rows::tr(lang.texts, "columns");
        // The fixed key is passed apart from the caption, which is translated when a text exists
        // and otherwise falls back to the key.
        ui::TreeNodeKey section("columns", ImGuiTreeNodeFlags_DefaultOpen | ImGuiTreeNodeFlags_Framed,
                                caption ? *caption : std::string_view("columns"));
        if (!section) return;
        for (std::size_t i = 0; i < view.columns.size(); ++i) {
            // Every column repeats the same three row keys, so its index goes into the ImGui ID to
            // keep the rows of two columns apart.
            ui::Id column{static_cast<int>(i)};
            // Without its name a column's type and NULL rule say nothing.
            info_rows::info_row_str("name", view.columns[i].info.name, lang);
            info_rows::info_row_str("ty", view.columns[i].ty, lang);
            info_rows::info_row_bool("not_null", view.columns[i].not_null, lang);
        }
    });
}

void show_object(Node& self, MaterializedView& view, Tree&, const info_rows::Language& lang) {
    object_panel(self.id(), view.info, lang, [&] {
        info_rows::info_row_u64("oid", view.info.oid, lang);
        info_rows::info_row_str("name", view.info.name, lang);
        info_rows::info_row_str("description", view.info.description, lang);
    });
}

}  // namespace velk::tree::instance::database::schemas
