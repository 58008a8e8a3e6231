#pragma once
// The "Schemas" node, the one child of every database node, and its
// `Schema` children. "Schemas" loads the database's schema list
// ("schema-list"); a schema loads its objects ("schema-objects") into
// folders and can hand its object text to the chat. Both requests are taken
// by whichever poll meets the reply first, the navigator's or the panel's.
// A failed reply keeps what was loaded and shows its error until the next
// request. GUI thread only.
#include "agent/pending_request.h"
#include "json/value.h"
#include "tree/node.h"
#include "ui/request_mark.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velk::tree::instance::database::schemas {

inline constexpr std::string_view kSchemaListPreset = "schema-list";
inline constexpr std::string_view kSchemaObjectsPreset = "schema-objects";
inline constexpr std::string_view kSchemasLogTarget = "velk::tree::instance::database::schemas";
inline constexpr std::string_view kSchemaLogTarget = "velk::tree::instance::database::schemas::schema";
inline constexpr std::string_view kSchemaListType = "Vec<velk::tree::instance::database::schemas::schema::SchemaInfo>";

// One row of the schema list: an object with these four keys, or an array
// of the four values in this order. A description that is not text reads
// as empty.
struct SchemaInfo {
    std::string description;
    std::uint64_t oid = 0;
    std::string schema_name;
    std::string schema_owner;

    static json::Result<SchemaInfo> deserialize(const json::Value& value);
};

// The "output" of "schema-list": an array of rows; one bad row fails it.
json::Result<std::vector<SchemaInfo>> read_schema_list(const json::Value& output);

// Which poll meets a reply: the navigator records an HTTP failure as its
// status number, the panel as its reason text.
enum class Taker : std::uint8_t { Tree, Panel };

// What a load request shows in this frame: nothing, a spinner, or the "err"
// icon (hover `name` + " -> " + `detail`; for an HTTP failure the lines
// `name`, `detail` and `body`).
struct LoadView {
    ui::RequestMark mark = ui::RequestMark::None;
    std::string name;
    std::string detail;
    std::optional<std::string> body;
};

// Polls a load request once: a transport failure or a status other than 200
// is logged once under `target` and recorded; a status-200 reply goes to
// `take`, whose error is logged and recorded in place of the dropped request.
template <class Take>
LoadView poll_load(std::optional<agent::PendingRequest>& field, Taker taker, std::string_view target, Take&& take);

class Schema final : public Node {
public:
    Schema(NodeHeader&& header, std::string db, SchemaInfo info)
        : Node(std::move(header)), db_name(std::move(db)), schema_info(std::move(info)) {}

    // "schema-objects" with {"schema": the list's name, also while renamed}.
    void fetch() override;
    void refresh() override { fetch(); }
    // Takes a status-200 reply: on success the folders and `output_text` are
    // replaced; a failure leaves both as they were.
    bool poll_fetch() override { return !take_reply(); }
    std::optional<json::Error> take_reply();
    void poll_tree() override;
    bool has_tree_poll() const override { return true; }
    bool has_tree_request() const override { return request && !request->error; }
    void poll_panel() override;
    void show(Tree& tree, const info_rows::Language& lang) override;

    // The schema handed to the chat: the current name and `output_text`;
    // opens the chat window. Nothing while there is no text.
    void feed_schema();

    std::string db_name;
    SchemaInfo schema_info;
    std::string output_text;  // the last objects reply that read, as indented JSON
    std::optional<agent::PendingRequest> request;
};

class Schemas final : public Node {
public:
    Schemas(NodeHeader&& header, std::string db) : Node(std::move(header)), db_name(std::move(db)) {}

    // "schema-list", no params.
    void fetch() override;
    void refresh() override { fetch(); }
    bool poll_fetch() override { return !take_reply(); }
    // On success every schema node is replaced by the reply's, in its order.
    std::optional<json::Error> take_reply();
    void poll_tree() override;
    bool has_tree_poll() const override { return true; }
    bool has_tree_request() const override { return request && !request->error; }
    void poll_panel() override;
    void show_header(Tree& tree, const info_rows::Language& lang) override;
    void show(Tree& tree, const info_rows::Language& lang) override { show_table(tree, lang); }

    std::string db_name;
    std::optional<agent::PendingRequest> request;
};

}  // namespace velk::tree::instance::database::schemas

#include "tree/instance/database/schemas/schemas_poll.h"
