/*
 * Loads a database's schema list and a schema's objects through the Agent and turns the replies
 * into tree nodes. For both node kinds, fetch sends a preset whose pending request lands in
 * `request`; the tree or panel poll hands that field to poll_load, which calls take_reply once a
 * status-200 reply is there. take_reply decodes into locals and swaps the children only after the
 * whole reply has read, so a failed one leaves the old nodes standing. A schema also keeps its
 * reply as indented text, which its panel can pass to the chat state held by the Agent.
 */
#include "tree/instance/database/schemas/schemas_node.h"

#include "agent/decode.h"
#include "info_rows/language.h"
#include "json/reader.h"
#include "json/writer.h"
#include "tree/instance/database/schemas/object_info.h"
#include "tree/instance/database/schemas/schema_objects.h"
#include "tree/node_panel/header_actions.h"
#include "tree/node_panel/panel.h"
#include "ui/scope.h"

#include <imgui.h>

namespace velk::tree::instance::database::schemas {

namespace {

net::RepaintContext repaint_of(const Node& node) { return node.repaint_ctx().value_or(net::RepaintContext{}); }

void show_mark(const LoadView& view) {
    if (view.mark == ui::RequestMark::None) return;
    // Puts the mark on the line of the item drawn last. A view with nothing to show has to return
    // before this, or the next item would be pulled up onto that line.
    ImGui::SameLine();
    // The body is viewed, not copied, so `view` must outlive the call below; the temporary from
    // poll_load does, as it lives to the end of the caller's full expression.
    const std::optional<std::string_view> body =
        view.body ? std::optional<std::string_view>(*view.body) : std::nullopt;
    ui::request_mark(view.mark, view.name, view.detail, body);
}

}  // namespace

json::Result<SchemaInfo> SchemaInfo::deserialize(const json::Value& value) {
    SchemaInfo row;
    // The fields stand in the order of the array form: ["main", 2200, "public", "admin"] gives
    // description "main", oid 2200, schema_name "public" and schema_owner "admin".
    if (auto e = json::read_record(value, {"struct SchemaInfo with 4 elements", true, false},
                                   lenient_text("description", row.description), json::field("oid", row.oid),
                                   json::field("schema_name", row.schema_name),
                                   json::field("schema_owner", row.schema_owner)))
        return std::unexpected(std::move(*e));
    return row;
}

json::Result<std::vector<SchemaInfo>> read_schema_list(const json::Value& output) {
    simdjson::dom::array array;
    // get() returns an error code that is zero on success, so this branch is taken for anything
    // but an array, null included.
    if (output.get_array().get(array)) return std::unexpected(json::invalid_type(output, "a sequence"));
    std::vector<SchemaInfo> rows;
    rows.reserve(array.size());
    for (json::Value element : array) {
        auto row = SchemaInfo::deserialize(element);
        if (!row) return std::unexpected(std::move(row.error()));
        rows.push_back(std::move(*row));
    }
    return rows;
}

// Schemas

void Schemas::fetch() {
    agent::PresetRequest preset;
    preset.name = std::string(kSchemaListPreset);
    preset.conn_str = agent::ConnStr::from_address(header_.addr, db_name);
    header_.agent->send_preset(header_.addr->host, std::move(preset), request);
}

std::optional<json::Error> Schemas::take_reply() {
    // The handle is held apart: a non-zero code writes the Agent.
    const agent::AgentHandle agent = header_.agent;
    std::optional<std::vector<SchemaInfo>> rows;
    auto error = agent::poll_reply_into(agent.get(), agent::OnCode::EndSession, repaint_of(*this), request,
                                        kSchemaListType, read_schema_list, rows);
    // With neither an error nor rows there is nothing to take and the children stay. An empty list
    // is different: `rows` then holds an empty vector and the old schema nodes are all dropped.
    if (error || !rows) return error;
    NodeList children;
    children.reserve(rows->size());
    for (SchemaInfo& row : *rows) {
        // The header takes name and description from the row before the row itself is moved into
        // the node. Oid 2200 under a Schemas node of oid 5 gives the id {2200, 5, instance_oid,
        // Schema}.
        NodeHeader h(NodeId{row.oid, header_.node_id.oid, header_.node_id.instance_oid, NodeType::Schema},
                     row.schema_name, row.description, header_.addr, header_.agent);
        children.push_back(std::make_shared<Schema>(std::move(h), db_name, std::move(row)));
    }
    // The new list is in place before the old one is released, so the node never shows children
    // that are being let go.
    NodeList old = std::exchange(header_.children, std::move(children));
    release_owned(old);
    return std::nullopt;
}

void Schemas::poll_tree() {
    (void)poll_load(request, Taker::Tree, kSchemasLogTarget, [this] { return take_reply(); });
}

void Schemas::poll_panel() {
    show_mark(poll_load(request, Taker::Panel, kSchemasLogTarget, [this] { return take_reply(); }));
}

void Schemas::show_header(Tree&, const info_rows::Language& lang) {
    node_panel::run_first_show(*this);
    node_panel::show_schemas_header(*this, lang);
}

// Schema

void Schema::fetch() {
    json::Writer params;
    params.begin_object().member("schema", schema_info.schema_name).end_object();
    header_.agent->send_preset_params(header_.addr->host, std::string(kSchemaObjectsPreset),
                                      agent::ConnStr::from_address(header_.addr, db_name), params.text(), request);
}

std::optional<json::Error> Schema::take_reply() {
    const agent::AgentHandle agent = header_.agent;
    const net::Reply* reply = request ? request->poll() : nullptr;
    // Measured before poll_reply, which can drop the request and with it the reply this pointer
    // leads to. It is only a size hint, so 0 for a missing text does no harm.
    const std::size_t body_size = reply && reply->has_value() && (*reply)->text ? (*reply)->text->size() : 0;
    std::optional<ParsedSchemaObjects> parsed;
    std::string text;
    auto error = agent::poll_reply(agent.get(), agent::OnCode::EndSession, repaint_of(*this), request,
                                   kParsedSchemaObjectsType, [&](const json::Value& output) -> std::optional<json::Error> {
                                       auto objects = ParsedSchemaObjects::deserialize(output);
                                       // The objects are read first, so a reply that does not read
                                       // costs no rendering and leaves `text` and `parsed` unset.
                                       if (!objects) return objects.error();
                                       text = pretty_json(output, body_size);
                                       parsed = std::move(*objects);
                                       return std::nullopt;
                                   });
    if (error || !parsed) return error;
    // No error return follows, so the text and the folders change together and describe the same
    // reply.
    output_text = std::move(text);
    NodeList children = build_schema_object_tree(agent::ConnStr::from_address(header_.addr, db_name), header_,
                                                 std::move(*parsed));
    NodeList old = std::exchange(header_.children, std::move(children));
    release_owned(old);
    return std::nullopt;
}

void Schema::poll_tree() {
    (void)poll_load(request, Taker::Tree, kSchemaLogTarget, [this] { return take_reply(); });
}

void Schema::poll_panel() {
    show_mark(poll_load(request, Taker::Panel, kSchemaLogTarget, [this] { return take_reply(); }));
}

void Schema::feed_schema() {
    if (output_text.empty()) return;
    agent::ChatState& chat = header_.agent->chat;
    chat.fed_schema = agent::FedSchema{name(), output_text};
    *chat.chatbot_open = true;
}

void Schema::show(Tree& tree, const info_rows::Language& lang) {
    {
        // Disabled until an objects reply has read. The block ends the disabled scope before the
        // separator, so the folders below stay usable.
        ui::Disabled disabled(output_text.empty());
        if (ImGui::Button(info_rows::tr_or_missing(lang, "feed_schema"))) feed_schema();
    }
    ImGui::Separator();
    for (const NodeRef& child : header_.children) {
        // Folder titles are the console's own texts, so the label is a safe key.
        const std::string title = child->label();
        if (ImGui::CollapsingHeader(title.c_str())) child->show_table(tree, lang);
    }
}

}  // namespace velk::tree::instance::database::schemas
