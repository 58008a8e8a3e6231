/*
 * Runs the schema list node and its Schema children against a local test server that plays back
 * prepared replies. A test sets the reply, calls refresh(), waits for it to arrive and then polls,
 * either as the navigator tree or as the panel; it is the poll that takes the reply. Success
 * clears the request and replaces the children, while a failure stays in the request's error and
 * leaves the old children alone. Waiting before polling matters, since a poll made too early would
 * find nothing to take.
 */
#include "tree/instance/database/schemas/schemas_node.h"

#include "info_rows/language.h"
#include "support/gui_harness.h"
#include <imgui_internal.h>
#include "support/log_capture.h"
#include "support/reply_wait.h"
#include "support/test_agent.h"
#include "support/text_capture.h"
#include "tree/instance/database/schemas/schema_objects.h"
#include "tree/tree.h"
#include "ui/scope.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>

namespace velk::tree::instance::database::schemas {
namespace {

using namespace std::chrono_literals;


// The rows cover three shapes: an object, a list read by position as description, oid, name and
// owner, and an object with a null description, an extra key and the largest unsigned 64-bit oid.
constexpr const char* kList =
    R"({"result_code":0,"output":[{"description":"standard public schema","oid":2200,"schema_name":"public","schema_owner":"pg_database_owner"},)"
    R"(["",16500,"app","app_owner"],{"description":null,"oid":18446744073709551615,"schema_name":"Схема","schema_owner":"x","extra":1}]})";

// The keys are deliberately out of order here, so the text expected below also proves the sorting.
constexpr const char* kObjects =
    R"({"result_code":0,"output":{"views":[{"oid":900,"name":"v","description":"","definition":"SELECT 1","columns":[]}],)"
    R"("types":[],"tables":[{"oid":100,"name":"orders","description":"Заказы","table_size":8192,"indexes_size":0,)"
    R"("columns":[],"constraints":[],"foreign_keys":[],"table_indexes":[],"triggers":[]}],)"
    R"("sequences":[],"routines":[],"materialized_views":[],"indexes":[]}})";

// This is the `output` value of kObjects alone, without result_code, with its keys sorted and its
// Cyrillic left unescaped.
constexpr const char* kObjectsText =
    "{\n"
    "  \"indexes\": [],\n"
    "  \"materialized_views\": [],\n"
    "  \"routines\": [],\n"
    "  \"sequences\": [],\n"
    "  \"tables\": [\n"
    "    {\n"
    "      \"columns\": [],\n"
    "      \"constraints\": [],\n"
    "      \"description\": \"Заказы\",\n"
    "      \"foreign_keys\": [],\n"
    "      \"indexes_size\": 0,\n"
    "      \"name\": \"orders\",\n"
    "      \"oid\": 100,\n"
    "      \"table_indexes\": [],\n"
    "      \"table_size\": 8192,\n"
    "      \"triggers\": []\n"
    "    }\n"
    "  ],\n"
    "  \"types\": [],\n"
    "  \"views\": [\n"
    "    {\n"
    "      \"columns\": [],\n"
    "      \"definition\": \"SELECT 1\",\n"
    "      \"description\": \"\",\n"
    "      \"name\": \"v\",\n"
    "      \"oid\": 900\n"
    "    }\n"
    "  ]\n"
    "}";

// The HTTP status is 200 whatever the body says, so a non-zero result_code can be tested apart
// from HTTP errors.
test::FixtureReply ok(std::string body) { return {200, "OK", std::move(body), "application/json", 0ms}; }

// Members are built in declaration order and destroyed in reverse: the agent must exist before the
// tree that takes it, and the server outlives both.
struct SchemasWire : ::testing::Test {
    test::TestAgent server;
    agent::AgentHandle agent = std::make_shared<agent::Agent>();
    Tree tree{agent};
    test::GuiHarness gui;
    const info_rows::Language& lang = info_rows::english();
    std::shared_ptr<Schemas> schemas;

    // The agent gets the test server's port, while 5432 in the node header is the database address
    // that travels inside the request. The ticket and the closed login are set so that a test can
    // see a session end.
    SchemasWire() {
        agent->host = "127.0.0.1";
        agent->port = server.port();
        agent->ticket = "t1";
        agent->login_open = false;
        schemas = std::make_shared<Schemas>(NodeHeader(NodeId{16384, 16384, 3, NodeType::Schema}, "Schemas", "",
                                                       net::make_address("127.0.0.1", 5432), agent),
                                            "shop");
    }

    // A failed ASSERT returns from this helper alone, so the calling test carries on after it.
    void wait(std::optional<agent::PendingRequest>& field) {
        ASSERT_TRUE(field);
        ASSERT_NE(test::wait_for_reply(*field), nullptr);
    }
    // What the panel header shows, taking the reply when it is there.
    std::string panel_poll(Node& node) {
        std::string out;
        // The panel poll draws, so it needs an open frame and window, and the text has to be
        // captured inside them.
        gui.frame([&] {
            ui::Window window("panel");
            out = test::capture_text([&] { node.poll_panel(); });
        });
        return out;
    }
    // What the panel header shows, as its poll decides it.
    template <class N>
    LoadView panel_view(N& node, std::optional<agent::PendingRequest>& field) {
        // Calls the polling step directly as the panel, with no frame drawn. The field passed in
        // must be the request of the same node, because take_reply works on that node.
        return poll_load(field, Taker::Panel, "test", [&] { return node.take_reply(); });
    }
    // The reply is registered before refresh() sends the request. With the default body this
    // leaves three schemas behind.
    void load_list(const char* body = kList) {
        server.on_preset("schema-list", ok(body));
        schemas->refresh();
        wait(schemas->request);
        schemas->poll_tree();
    }
    // A bad index or another node type throws. The reference does not keep the node alive, so it
    // must not be used after the list has been replaced.
    Schema& schema(std::size_t i) { return dynamic_cast<Schema&>(*schemas->children().at(i)); }
};

std::vector<std::string> names(const NodeList& list) {
    std::vector<std::string> out;
    for (const NodeRef& n : list) out.push_back(n->name());
    return out;
}

TEST_F(SchemasWire, ExpandingSendsTheListAndListsSchemasInReplyOrder) {
    load_list();
    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].path, "/run-preset");
    // The whole body is compared, so key order and the absence of a `params` key are part of the
    // check.
    EXPECT_EQ(requests[0].body,
              R"({"name":"schema-list","conn_str":{"host":"127.0.0.1","port":5432,"dbname":"shop","user":"velk"},"ticket":"t1"})");
    // A reply taken with success leaves no request behind.
    EXPECT_FALSE(schemas->request);
    ASSERT_EQ(names(schemas->children()), (std::vector<std::string>{"public", "app", "Схема"}));
    // The parent oid 16384 and the instance 3 come from the header of the list node.
    EXPECT_EQ(schema(0).id(), (NodeId{2200, 16384, 3, NodeType::Schema}));
    EXPECT_EQ(schema(0).comment(), "standard public schema");
    EXPECT_EQ(schema(1).schema_info.schema_owner, "app_owner");
    EXPECT_EQ(schema(2).oid(), 18446744073709551615ULL);
    EXPECT_EQ(schema(2).comment(), "") << "a null description";
    EXPECT_EQ(schema(2).db_name, "shop");
    EXPECT_EQ(schema(0).addr(), schemas->addr()) << "the cell is shared";
}

TEST_F(SchemasWire, BadRowsKeepTheOldSchemasAndTheErrorStaysUntilTheNextRequest) {
    load_list();
    // Holding the node lets the loop check identity: rebuilt schemas with the same names would not
    // pass.
    const NodeRef first = schemas->children()[0];
    struct Case {
        const char* body;
        const char* error_part;
    };
    // In order: a missing field, a negative oid, a positional row with three of its four values, a
    // string where a list belongs, and a byte that is not valid UTF-8.
    const Case cases[] = {
        {R"({"result_code":0,"output":[{"oid":1,"schema_name":"a","schema_owner":"o"}]})", "missing field `description`"},
        {R"({"result_code":0,"output":[{"description":"","oid":-1,"schema_name":"a","schema_owner":"o"}]})", "integer `-1`"},
        {R"({"result_code":0,"output":[["",1,"a"]]})", "struct SchemaInfo with 4 elements"},
        {R"({"result_code":0,"output":"[]"})", "a sequence"},
        {"{\"result_code\":0,\"output\":[\"\xff\"]}", "UTF-8"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.body);
        test::LogCapture log;
        server.on_preset("schema-list", ok(c.body));
        schemas->refresh();
        wait(schemas->request);
        schemas->poll_tree();
        ASSERT_EQ(schemas->children().size(), 3u);
        EXPECT_EQ(schemas->children()[0], first);
        // Unlike after a success, the request stays in place to carry the error. The next
        // refresh() in the loop replaces it.
        ASSERT_TRUE(schemas->request) << "the failure is recorded";
        ASSERT_TRUE(schemas->request->error);
        EXPECT_NE(schemas->request->error->find(c.error_part), std::string::npos) << *schemas->request->error;
        // The tree has already taken this reply, yet the panel must still show the failure.
        EXPECT_EQ(panel_view(*schemas, schemas->request).mark, ui::RequestMark::Failed);
    }
}

TEST_F(SchemasWire, Http500RecordsTheStatusInTheNavigatorAndTheReasonInThePanel) {
    // The body "boom" shows up in neither error: the tree poll records the status code and the
    // panel poll the reason phrase.
    server.on_preset("schema-list", {500, "Internal Server Error", "boom", "text/plain", 0ms});
    schemas->refresh();
    wait(schemas->request);
    schemas->poll_tree();
    ASSERT_TRUE(schemas->request && schemas->request->error);
    EXPECT_EQ(*schemas->request->error, "500");

    schemas->refresh();
    wait(schemas->request);
    EXPECT_FALSE(schemas->request->error) << "a new request clears the failure";
    // The returned text is not needed; the call is made for the error it records.
    panel_poll(*schemas);
    ASSERT_TRUE(schemas->request && schemas->request->error);
    EXPECT_EQ(*schemas->request->error, "Internal Server Error");
}

TEST_F(SchemasWire, OfTwoQuickRequestsOnlyTheSecondReplyIsUsed) {
    // The counter is atomic so that the handler may run on another thread than the test.
    std::atomic<int> seen{0};
    server.set_handler([&](const test::RecordedRequest&) -> std::optional<test::FixtureReply> {
        // The first reply is held back for 300 ms, so the second request is answered while the
        // first is still open.
        if (seen++ == 0)
            return test::FixtureReply{200, "OK",
                                      R"({"result_code":0,"output":[{"description":"","oid":1,"schema_name":"first","schema_owner":"o"}]})",
                                      "application/json", 300ms};
        return ok(R"({"result_code":0,"output":[{"description":"","oid":2,"schema_name":"second","schema_owner":"o"}]})");
    });
    schemas->refresh();
    // Without this wait the second request could reach the server first and be given the slow
    // reply.
    ASSERT_TRUE(server.wait_for_requests(1));
    schemas->refresh();
    wait(schemas->request);
    schemas->poll_tree();
    EXPECT_EQ(names(schemas->children()), (std::vector<std::string>{"second"}));
    // Confirms that the first request was really sent, so the test did cover two competing
    // replies.
    ASSERT_TRUE(server.wait_for_requests(2));
    EXPECT_FALSE(schemas->request);
}

TEST_F(SchemasWire, NonZeroCodeEndsTheSessionAndKeepsTheSchemas) {
    load_list();
    // The transport succeeds here and the refusal is in result_code, which takes a different path
    // from the HTTP 500 above.
    server.on_preset("schema-list", ok(R"({"result_code":1,"output":"access denied"})"));
    schemas->refresh();
    wait(schemas->request);
    schemas->poll_tree();
    EXPECT_EQ(schemas->children().size(), 3u);
    ASSERT_EQ(agent->messages.size(), 1u);
    EXPECT_EQ(agent->messages[0].code, 1);
    EXPECT_EQ(agent->messages[0].text, "access denied");
    // The fixture started with ticket "t1" and a closed login, so both values show a change made
    // by this reply.
    EXPECT_TRUE(agent->ticket.empty());
    EXPECT_TRUE(agent->login_open);
}

TEST_F(SchemasWire, ExpandingASchemaSendsItsListNameAndBuildsItsFoldersAndText) {
    load_list();
    Schema& s = schema(2);
    // Changes the displayed name alone. The request below must still send the name read from the
    // list, or the server would be asked for a schema it does not know.
    s.header_mut().set_name("renamed");
    server.on_preset("schema-objects", ok(kObjects));
    s.refresh();
    wait(s.request);
    s.poll_tree();
    const auto requests = server.requests();
    // One request for the list and one for the objects.
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[1].body,
              R"({"name":"schema-objects","conn_str":{"host":"127.0.0.1","port":5432,"dbname":"shop","user":"velk"},)"
              R"("params":{"schema":"Схема"},"ticket":"t1"})");
    EXPECT_FALSE(s.request);
    // The five empty lists give no folders.
    EXPECT_EQ(names(s.children()), (std::vector<std::string>{"Tables", "Views"}));
    EXPECT_EQ(s.output_text, kObjectsText);

    // Fed with the current name; the chat window opens.
    s.feed_schema();
    ASSERT_TRUE(agent->chat.fed_schema);
    EXPECT_EQ(agent->chat.fed_schema->name, "renamed");
    EXPECT_EQ(agent->chat.fed_schema->text, kObjectsText);
    EXPECT_TRUE(*agent->chat.chatbot_open);
}

TEST_F(SchemasWire, AFailedObjectsReplyKeepsTheSubtreeAndTheText) {
    load_list();
    Schema& s = schema(0);
    server.on_preset("schema-objects", ok(kObjects));
    s.refresh();
    wait(s.request);
    s.poll_tree();
    // Kept to show that the old folder node itself survives each failure, not a rebuilt one.
    const NodeRef tables = s.children().at(0);
    // Tried in turn: an object without the other lists, a byte that is not valid UTF-8, and a
    // string in place of the object.
    for (const char* body : {R"({"result_code":0,"output":{"tables":[]}})", "{\"result_code\":0,\"output\":\"\xfe\"}",
                             R"({"result_code":0,"output":"text"})"}) {
        SCOPED_TRACE(body);
        server.on_preset("schema-objects", ok(body));
        s.refresh();
        wait(s.request);
        // This poll takes the reply as the panel, so the panel's route is also shown to leave the
        // subtree and text untouched.
        EXPECT_EQ(panel_view(s, s.request).mark, ui::RequestMark::Failed);
        ASSERT_EQ(s.children().size(), 2u);
        EXPECT_EQ(s.children()[0], tables);
        EXPECT_EQ(s.output_text, kObjectsText);
        ASSERT_TRUE(s.request && s.request->error) << "shown until the next request";
    }
}

TEST_F(SchemasWire, FeedingIsDisabledWithoutText) {
    load_list();
    Schema& s = schema(0);
    // The objects were not loaded, so there is no text, and calling the method directly must
    // neither feed the chat nor open its window.
    s.feed_schema();
    EXPECT_FALSE(agent->chat.fed_schema);
    EXPECT_FALSE(*agent->chat.chatbot_open);
    std::string shown;
    ImVec2 button_min{}, button_max{};
    // Fixed position and size keep the button in one place from frame to frame, so coordinates
    // measured in one frame are good for a click in a later one.
    const auto draw = [&] {
        ImGui::SetNextWindowPos({0, 0});
        ImGui::SetNextWindowSize({600, 400});
        ui::Window window("panel");
        const ImVec2 top = ImGui::GetCursorScreenPos();
        shown = test::capture_text([&] { s.show(tree, lang); });
        // The first item: the button, its label's width plus the padding.
        const ImVec2 size = ImGui::CalcTextSize(info_rows::tr_or_missing(lang, "feed_schema"));
        button_min = top;
        // The height of a framed item is the font size plus the vertical padding on both sides.
        button_max = {top.x + size.x + 2 * ImGui::GetStyle().FramePadding.x, top.y + ImGui::GetFrameHeight()};
    };
    // This first frame only measures: the button's rectangle is unknown until it has been drawn
    // once.
    gui.frame(draw);
    // rfind with position 0 can match at the very start alone, so the button must be the first
    // text shown.
    EXPECT_EQ(shown.rfind("[ Feed Schema to ChatBot ]", 0), 0u) << shown;
    const ImVec2 on_button{(button_min.x + button_max.x) / 2, (button_min.y + button_max.y) / 2};
    gui.move_mouse(on_button);
    gui.frame(draw);
    // ImGui sets this internal flag when the item under the mouse is disabled, so it also proves
    // that the computed point lies on the button.
    EXPECT_TRUE(GImGui->HoveredIdDisabled) << "greyed while there is no text";
    gui.click(on_button, draw);
    EXPECT_FALSE(agent->chat.fed_schema);

    // Any text is enough to enable the button, so it is set by hand instead of loading a reply.
    s.output_text = "{\"tables\": []}";
    gui.move_mouse(on_button);
    gui.frame(draw);
    EXPECT_FALSE(GImGui->HoveredIdDisabled);
    // Same point and same drawing as the click that did nothing above, so the text is the one
    // thing that differs.
    gui.click(on_button, draw);
    ASSERT_TRUE(agent->chat.fed_schema) << "the drawn button feeds the text";
    EXPECT_EQ(agent->chat.fed_schema->text, s.output_text);
    EXPECT_TRUE(*agent->chat.chatbot_open);
}

}  // namespace
}  // namespace velk::tree::instance::database::schemas
