/*
 * Drives the object panels against a local test agent, from opening the dependencies section to
 * the request, the reply and the text drawn. Toggling the section open sends a request; the reply
 * then waits in the section's promise until a drawn frame or a direct poll takes it and moves the
 * rows or the error into the section. Because that first poll changes state, the order of waiting,
 * polling and drawing matters throughout. The later tests need no server replies: they build a
 * record of one kind, draw it and look for its rows in the captured text.
 */
#include "tree/instance/database/schemas/object_panel.h"

#include "agent/decode.h"
#include "info_rows/language.h"
#include "support/gui_harness.h"
#include "support/log_capture.h"
#include "support/reply_wait.h"
#include "support/test_agent.h"
#include "support/text_capture.h"
#include "tree/instance/database/schemas/data_type.h"
#include "tree/instance/database/schemas/index.h"
#include "tree/instance/database/schemas/object_node.h"
#include "tree/instance/database/schemas/table.h"
#include "tree/instance/database/schemas/view.h"
#include "tree/tree.h"
#include "ui/scope.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace velk::tree::instance::database::schemas {
namespace {

using ui::RequestMark;

// One row for each accepted shape: an object with the short key "ty", an object with
// "deptype_name" and a null subname, and a plain array whose values go by position. The name
// orders_total comes last and is what the tests search for to tell whether the rows are drawn.
constexpr const char* kRows =
    R"({"result_code":0,"output":[{"ty":"normal","obj_name":"orders","obj_type":"table","oid":16384,"ref_obj_name":"public"},)"
    R"({"deptype_name":"auto","obj_name":"orders_pkey","obj_type":"index","oid":16390,"ref_obj_name":"orders","ref_obj_subname":null},)"
    R"(["normal","orders_total","view",16400,"orders","total"]]})";

// Replies wait a little, so that the frames of the toggle that sent the
// request never take the reply before the test looks at it.
constexpr std::chrono::milliseconds kLag{250};

test::FixtureReply reply(std::string body, int status = 200, std::string reason = "OK") {
    return {status, std::move(reason), std::move(body), "application/json", kLag};
}

// Joins a test server, an agent pointed at it, a tree and an ImGui harness around one index node.
// Server and agent are declared before the tree and the node, so they are destroyed after them.
struct ObjectPanel : ::testing::Test {
    test::TestAgent server;
    agent::AgentHandle agent = std::make_shared<agent::Agent>();
    Tree tree{agent};
    test::GuiHarness gui;
    std::shared_ptr<ObjectNode<Index>> node;
    const info_rows::Language& lang = info_rows::english();

    ObjectPanel() {
        // The port is known only from the running server, so the agent is filled in here. The
        // ticket reappears in the expected request body, and login_open starts false so that a
        // test can see it turn true.
        agent->host = "127.0.0.1";
        agent->port = server.port();
        agent->ticket = "t1";
        agent->login_open = false;
        node = made_anew();
    }

    // The index as the tree builder makes it, again on every schema reply.
    std::shared_ptr<ObjectNode<Index>> made_anew() {
        // Each call gives a fresh record with no rows and no promise under the same NodeId. The
        // section's open state goes by that identity, so a replacement node finds its section
        // still open. The last part of conn_str is nullopt and leaves no key in the request body.
        Index index;
        index.info.oid = 16390;
        index.info.name = "orders_pkey";
        index.info.conn_str = agent::ConnStr{"127.0.0.1", 5433, "shop", "velk", std::nullopt};
        index.info.agent = agent;
        index.ty = "btree";
        index.columns = {"id"};
        index.index_size = 8192;
        return make(NodeId{16390, 2200, 1, NodeType::Index}, std::move(index));
    }

    template <class Object>
    std::shared_ptr<ObjectNode<Object>> make(NodeId id, Object&& object) {
        // The name is read into the header before the object is moved from, as std::move is only a
        // cast and the move happens later, when the node is constructed. Callers pass temporaries
        // or moved values; an lvalue would deduce a reference type for Object.
        return std::make_shared<ObjectNode<Object>>(NodeHeader(id, object.info.name, "", net::make_address(), agent),
                                                    std::move(object));
    }

    ObjectInfo& info() { return node->object.info; }

    // The returned function holds a reference to the node, so the node must stay alive while it is
    // in use. The window name "panel" also seeds the item ids, which the trigger test computes by
    // hand.
    std::function<void()> draw(Node& shown) {
        return [this, &shown] {
            ui::Window window("panel");
            shown.show(tree, lang);
        };
    }
    // This runs a real frame, not just a look at the state. It can take a waiting reply or send a
    // request, so it must not come between a wait and a poll whose first result matters.
    std::string text_of(Node& shown) {
        std::string out;
        gui.frame([&] {
            ui::Window window("panel");
            out = test::capture_text([&] { shown.show(tree, lang); });
        });
        return out;
    }
    // A frame first: the toolkit activates only items of a window it has seen.
    void toggle() {
        gui.frame(draw(*node));
        // Flips the section, so whether a call opens or closes it depends on the calls before. Two
        // in a row on an open section close it and open it again, which sends a new request.
        gui.activate(dependencies_section_id(node->id()), draw(*node));
    }
    // Blocks until the reply is there but leaves it in the promise, so the next poll or frame is
    // the one that reads it. A failed ASSERT leaves only this helper; the test itself carries on.
    void wait() {
        ASSERT_TRUE(info().section().promise_dependencies);
        ASSERT_NE(test::wait_for_reply(*info().section().promise_dependencies), nullptr);
    }
};

TEST_F(ObjectPanel, OpeningSendsTheRequestClosingSendsNothingReopeningKeepsTheRowsUnderTheSpinner) {
    server.on_preset("obj-depend-list", reply(kRows));
    gui.frames(3, draw(*node));
    EXPECT_EQ(server.request_count(), 0u) << "showing the panel sends nothing";
    EXPECT_EQ(text_of(*node).find("orders_total"), std::string::npos);

    toggle();
    wait();
    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].path, "/run-preset");
    EXPECT_EQ(requests[0].body,
              R"({"name":"obj-depend-list","conn_str":{"host":"127.0.0.1","port":5433,"dbname":"shop","user":"velk"},)"
              R"("params":{"obj_oid":16390},"ticket":"t1"})");
    // Drawing this text takes the reply, which is why the stored rows are checked only after it.
    const std::string shown = text_of(*node);
    EXPECT_NE(shown.find("Clear Filters"), std::string::npos);
    EXPECT_NE(shown.find("orders_total"), std::string::npos);
    ASSERT_EQ(info().section().dependencies.size(), 3u);
    // The first key of this row is "deptype_name" where the row before used "ty"; both fill the
    // same field. The null subname reads as absent, while the array row supplies "total".
    EXPECT_EQ(info().section().dependencies[1].deptype_name, "auto");
    EXPECT_FALSE(info().section().dependencies[1].ref_obj_subname);
    EXPECT_EQ(info().section().dependencies[2].ref_obj_subname, "total");

    toggle();  // closes
    gui.frames(2, draw(*node));
    EXPECT_EQ(server.request_count(), 1u);
    EXPECT_EQ(text_of(*node).find("orders_total"), std::string::npos);

    // The gate holds the answer back until it is opened, so the pending state can be checked
    // without a race against a timer.
    test::FixtureReply held{200, "OK", kRows};
    held.gate = std::make_shared<test::ReplyGate>();
    server.on_preset("obj-depend-list", held);
    toggle();  // opens again
    // The server counts from the start of the test, so the second request is the one sent by
    // reopening.
    ASSERT_TRUE(server.wait_for_requests(2));
    EXPECT_EQ(poll_dependencies(info()).mark, RequestMark::Pending);
    EXPECT_NE(text_of(*node).find("orders_total"), std::string::npos) << "the old rows stay under the spinner";
    held.gate->open();
}

TEST_F(ObjectPanel, TheOpenStateSurvivesAnotherNodeBeingShown) {
    server.on_preset("obj-depend-list", reply(kRows));
    toggle();
    wait();
    // Takes the reply into the section before the other node is shown.
    gui.frame(draw(*node));
    Index other_index;
    other_index.info.name = "other";
    // Its id differs from that of the index under test, so its own section is closed and none of
    // the rows appear there.
    auto other = make(NodeId{5, 2200, 1, NodeType::Index}, std::move(other_index));
    gui.frames(3, draw(*other));
    EXPECT_EQ(text_of(*other).find("orders_total"), std::string::npos);
    // The first node was not drawn for several frames, yet its section is still open and its rows
    // are still there, without a second request.
    EXPECT_NE(text_of(*node).find("orders_total"), std::string::npos);
    EXPECT_EQ(server.request_count(), 1u);
}

TEST_F(ObjectPanel, ASectionLeftOpenAsksOnceForTheNodeMadeAnewUnderItsIdentity) {
    struct Case {
        const char* name;
        test::FixtureReply answer;
        bool rows;
    };
    // Each answer settles the section in its own way. An empty list and a failure both leave no
    // rows, so a check that asked again whenever the rows are empty would send requests on each
    // frame.
    const std::vector<Case> cases = {
        {"rows", reply(kRows), true},
        {"an empty list", reply(R"({"result_code":0,"output":[]})"), false},
        {"a failure", reply("no such preset", 404, "Not Found"), false},
    };
    server.on_preset("obj-depend-list", reply(kRows));
    toggle();
    wait();
    gui.frame(draw(*node));
    ASSERT_NE(text_of(*node).find("orders_total"), std::string::npos);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The answer is replaced and the count set to zero before the new node is drawn, since
        // that first frame already sends the request.
        server.on_preset("obj-depend-list", c.answer);
        server.clear_requests();
        node = made_anew();  // the schema was fetched again; the section stays open
        // No toggle here: drawing the new node with its section open is what sends the request.
        gui.frame(draw(*node));
        ASSERT_TRUE(server.wait_for_requests(1));
        wait();
        // The first of these frames takes the answer, and the others would ask again if the
        // section did not remember that it had been answered.
        gui.frames(3, draw(*node));
        ASSERT_TRUE(test::wait_for_transfers_done());  // a request sent again would have arrived
        EXPECT_EQ(server.request_count(), 1u) << "an answer, whatever it says, is not asked for again";
        EXPECT_EQ(text_of(*node).find("orders_total") != std::string::npos, c.rows);
    }
    server.clear_requests();
    toggle();  // closed: a node made anew now shows nothing and asks nothing
    node = made_anew();
    gui.frames(3, draw(*node));
    ASSERT_TRUE(test::wait_for_transfers_done());
    EXPECT_EQ(server.request_count(), 0u);
}

TEST_F(ObjectPanel, AnEmptyListShowsNoTable) {
    server.on_preset("obj-depend-list", reply(R"({"result_code":0,"output":[]})"));
    toggle();
    wait();
    EXPECT_EQ(text_of(*node).find("Clear Filters"), std::string::npos);
    // An empty list is a success, so there is neither an error nor a spinner, only no table.
    EXPECT_EQ(poll_dependencies(info()).mark, RequestMark::None);
}

TEST_F(ObjectPanel, AnHttpFailureKeepsTheErrorAndHidesTheTableUntilReopened) {
    server.on_preset("obj-depend-list", reply(kRows));
    toggle();
    wait();
    gui.frame(draw(*node));
    // Started after the good reply was taken, so the lines compared below belong to the failure
    // alone.
    test::LogCapture logs("error");
    server.on_preset("obj-depend-list", reply("no such preset", 404, "Not Found"));
    // Closes and reopens the section, which sends the request that gets the 404.
    toggle();
    toggle();
    wait();
    // Polled directly and not drawn first, because HttpFailed and the reply body are reported only
    // by the poll that takes the reply. Polls after it return plain Failed with the same detail
    // and no table.
    DependenciesView view = poll_dependencies(info());
    EXPECT_EQ(view.mark, RequestMark::HttpFailed);
    EXPECT_EQ(view.detail, "Not Found");
    EXPECT_EQ(view.body, "no such preset");
    for (int i = 0; i < 3; ++i) {
        view = poll_dependencies(info());
        EXPECT_EQ(view.mark, RequestMark::Failed);
        EXPECT_EQ(view.detail, "Not Found");
        EXPECT_FALSE(view.table);
    }
    EXPECT_EQ(text_of(*node).find("orders_total"), std::string::npos);
    // Exactly one line is expected after four polls and a drawn frame, so the failure is logged
    // when it is taken and not again on later polls.
    EXPECT_EQ(logs.lines(), std::vector<std::string>{
                                "ERROR velk::tree::instance::database::schemas::schema::objects obj-depend-list -> "
                                "get_dependencies - 404"});

    server.on_preset("obj-depend-list", reply(kRows));
    toggle();
    toggle();
    wait();
    // Reopening drops the kept error, and a good reply brings the mark back to None.
    EXPECT_EQ(poll_dependencies(info()).mark, RequestMark::None);
}

TEST_F(ObjectPanel, AReplyThatFailsToReadKeepsItsErrorAboveTheEarlierRowsUntilReopened) {
    struct Case {
        const char* name;
        std::string body;
        std::string detail;
    };
    // Here the request itself succeeds and the body is what cannot be read: a string where a list
    // belongs, one field under both its names, a missing key, a byte that is not UTF-8, and no
    // result code. The texts are compared whole, so rewording a reader's error breaks this table.
    const std::vector<Case> cases = {
        {"string output", R"({"result_code":0,"output":"[]"})", "invalid type: string \"[]\", expected a sequence"},
        {"both type names",
         R"({"result_code":0,"output":[{"ty":"a","deptype_name":"b","obj_name":"o","obj_type":"t","oid":1,"ref_obj_name":"r"}]})",
         "duplicate field `ty`"},
        {"missing key", R"({"result_code":0,"output":[{"ty":"a","obj_type":"t","oid":1,"ref_obj_name":"r"}]})",
         "missing field `obj_name`"},
        {"not utf-8", std::string("{\"result_code\":0,\"output\":[\"\xff\"]}"), "reply body is not valid UTF-8"},
        {"no code", R"({"output":[]})", "No result code"},
    };
    server.on_preset("obj-depend-list", reply(kRows));
    toggle();
    wait();
    // Stores the three good rows first; the loop then checks that no failed reply replaces them.
    gui.frame(draw(*node));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        server.on_preset("obj-depend-list", reply(c.body));
        toggle();
        toggle();
        wait();
        // The body is read by the first poll, not on arrival, so starting the capture after the
        // wait still catches both lines.
        test::LogCapture logs("error");
        for (int i = 0; i < 3; ++i) {
            const DependenciesView view = poll_dependencies(info());
            EXPECT_EQ(view.mark, RequestMark::Failed);
            EXPECT_EQ(view.name, "obj-depend-list");
            EXPECT_EQ(view.detail, c.detail);
            // Unlike an HTTP failure, an unreadable reply leaves the table visible with the rows
            // from before.
            EXPECT_TRUE(view.table);
        }
        EXPECT_EQ(logs.lines().size(), 2u) << "the reply reading and the section log it once each";
        EXPECT_NE(text_of(*node).find("orders_total"), std::string::npos);
        EXPECT_EQ(info().section().dependencies.size(), 3u);
    }
    // Read failures stay within the section; none of them reaches the agent's messages, as a
    // non-zero result code does in the next test.
    EXPECT_TRUE(agent->messages.empty());
}

TEST_F(ObjectPanel, ANonZeroCodeEndsTheSessionOnce) {
    // With a non-zero code the output is a message and not a list, so it must not be read as rows.
    server.on_preset("obj-depend-list", reply(R"({"result_code":3,"output":"ticket expired"})"));
    toggle();
    wait();
    // Three frames but a single message: the reply acts on the agent once, when it is taken. It
    // also empties the ticket and opens the login.
    gui.frames(3, draw(*node));
    ASSERT_EQ(agent->messages.size(), 1u);
    EXPECT_EQ(agent->messages[0], (agent::Message{"ticket expired", 3}));
    EXPECT_TRUE(agent->ticket.empty());
    EXPECT_TRUE(agent->login_open);
    const DependenciesView view = poll_dependencies(info());
    EXPECT_EQ(view.mark, RequestMark::Failed);
    // The detail joins the code and the message, here 3 and "ticket expired".
    EXPECT_EQ(view.detail, "3: ticket expired");
}

TEST_F(ObjectPanel, ATransportErrorStaysUntilReopened) {
    server.on_preset("obj-depend-list", {200, "OK", "", "application/json", kLag, true});
    toggle();
    wait();
    DependenciesView view = poll_dependencies(info());
    // A transport error is plain Failed from the first poll on, with no HttpFailed step before it.
    // Its wording is left open; it only has to be non-empty.
    EXPECT_EQ(view.mark, RequestMark::Failed);
    EXPECT_FALSE(view.detail.empty());
    view = poll_dependencies(info());
    EXPECT_EQ(view.mark, RequestMark::Failed);
    EXPECT_FALSE(view.table);
}

// Panels of the kinds, drawn on records made here.

TEST_F(ObjectPanel, AColumnIsListedWithItsTypeAndShowsAnEmptyDefault) {
    TableColumn column;
    column.info.name = "id";
    column.ty = "integer";
    column.not_null = true;
    // A default that is present but empty. The panel must still show its caption, while the column
    // below, with no default at all, must not.
    column.default_value = "";
    auto id = make(NodeId{1, 2, 1, NodeType::Column}, std::move(column));
    EXPECT_EQ(id->label(), std::string(node_type_glyph(NodeType::Column)) + " id [integer]");
    const std::string shown = text_of(*id);
    EXPECT_NE(shown.find("Type integer"), std::string::npos);
    EXPECT_NE(shown.find("Not NULL true"), std::string::npos);
    EXPECT_NE(shown.find("Default Value"), std::string::npos);
    ASSERT_TRUE(id->object.default_view);
    EXPECT_EQ(id->object.default_view->text(), "");

    TableColumn bare;
    bare.info.name = "n";
    auto plain = make(NodeId{3, 2, 1, NodeType::Column}, std::move(bare));
    // The brackets stay in the label when the type is empty, although the panel leaves out the
    // type row.
    EXPECT_EQ(plain->label(), std::string(node_type_glyph(NodeType::Column)) + " n []");
    const std::string plain_text = text_of(*plain);
    EXPECT_EQ(plain_text.find("Default Value"), std::string::npos);
    EXPECT_EQ(plain_text.find("Type"), std::string::npos) << "an empty type draws no row";
}

TEST_F(ObjectPanel, ATriggerLinksToItsRoutineOrShowsTheOidAsText) {
    Routine routine_record;
    routine_record.info.oid = 900;
    routine_record.info.name = "audit_fn";
    routine_record.definition = "BEGIN RETURN NEW; END";
    auto routine = make(NodeId{900, 2200, 1, NodeType::Routine}, std::move(routine_record));

    TriggerParsed parsed;
    parsed.info.name = "audit";
    parsed.function_oid = 900;
    parsed.events = "INSERT OR UPDATE";
    parsed.trigger_definition = "CREATE TRIGGER audit BEFORE INSERT ON t";
    // The trigger is given the routine's node, and the local shared pointer keeps that node alive
    // for the whole test.
    auto trigger = make(NodeId{77, 2200, 1, NodeType::Trigger}, Trigger(std::move(parsed), routine));
    std::string shown = text_of(*trigger);
    EXPECT_NE(shown.find("Function"), std::string::npos);
    EXPECT_EQ(function_text(trigger->object), "audit_fn");
    EXPECT_NE(shown.find("Events INSERT OR UPDATE"), std::string::npos);
    EXPECT_NE(shown.find("Definition"), std::string::npos);
    ASSERT_TRUE(trigger->object.definition_view);
    EXPECT_EQ(trigger->object.definition_view->text(), "CREATE TRIGGER audit BEFORE INSERT ON t");

    // The link text comes from the node's header at the time of the call, so a rename shows at
    // once without touching the trigger.
    routine->header_mut().set_name("audit_v2");
    EXPECT_EQ(function_text(trigger->object), "audit_v2");

    // The link is the first keyed item of the panel's window.
    const int key = 0;
    // Rebuilds the id that ImGui gives to integer key 0 in this window: the key's bytes hashed
    // with the hash of the window name as seed. Drawing another keyed item before the link, or
    // renaming the window, changes the target.
    gui.activate(ImHashData(&key, sizeof(key), ImHashStr("panel")), draw(*trigger));
    EXPECT_EQ(tree.current(), routine);

    TriggerParsed lone;
    lone.function_oid = 4242;
    // With an empty weak pointer there is nothing to link to, so the number 4242 is drawn instead.
    auto orphan = make(NodeId{78, 2200, 1, NodeType::Trigger}, Trigger(std::move(lone), NodeWeak()));
    EXPECT_NE(text_of(*orphan).find("Function 4242"), std::string::npos);
}

TEST_F(ObjectPanel, ASequenceShowsNegativeValuesAndTheLastValueOnlyWhenSent) {
    Sequence s;
    s.info.name = "countdown";
    s.schema_name = "public";
    s.owner = "app";
    s.data_type = "bigint";
    // A descending sequence: it starts at its maximum of 1000 and steps by -1 towards -100000, so
    // negative numbers must survive formatting.
    s.start_value = SequenceNumber::of(1000);
    s.min_value = SequenceNumber::of(-100000);
    s.max_value = SequenceNumber::of(1000);
    s.increment_by = SequenceNumber::of(-1);
    s.cache_size = SequenceNumber::of(1);
    auto seq = make(NodeId{50, 2200, 1, NodeType::Sequence}, std::move(s));
    const std::string shown = text_of(*seq);
    EXPECT_NE(shown.find("Min Value -100000"), std::string::npos);
    EXPECT_NE(shown.find("Increment by -1"), std::string::npos);
    EXPECT_NE(shown.find("Cycle false"), std::string::npos);
    EXPECT_EQ(shown.find("Last Value"), std::string::npos);
    // Zero is a value like any other; the row depends on the optional being filled and not on the
    // number. The node is changed in place and the next draw shows it.
    seq->object.last_value = SequenceNumber::of(0);
    EXPECT_NE(text_of(*seq).find("Last Value 0"), std::string::npos);
}

TEST_F(ObjectPanel, OtherKindsShowTheirRows) {
    MaterializedView mv;
    mv.info.oid = 60;
    auto matview = make(NodeId{60, 2200, 1, NodeType::MaterializedView}, std::move(mv));
    const std::string mv_text = text_of(*matview);
    EXPECT_NE(mv_text.find("OID 60"), std::string::npos) << mv_text;

    View v;
    v.definition = "SELECT 1";
    TableColumn c1, c2;
    c1.info.name = "id";
    c1.ty = "integer";
    c1.not_null = true;
    // This name holds a format mark and ImGui's label separator, and both must reach the screen as
    // plain text.
    c2.info.name = "%s ##x";
    v.columns.push_back(std::move(c1));
    v.columns.push_back(std::move(c2));
    auto view = make(NodeId{61, 2200, 1, NodeType::View}, std::move(v));
    const std::string view_text = text_of(*view);
    EXPECT_NE(view_text.find("Definition SELECT 1"), std::string::npos);
    // Pins the order and the indentation of the column rows. The second column has no type, so
    // "Not NULL" follows its name directly.
    EXPECT_NE(view_text.find("Name id\n    Type integer\n    Not NULL true\n    Name %s ##x\n    Not NULL false"),
              std::string::npos)
        << view_text;

    ForeignKey k;
    k.columns = {"customer_id"};
    // The parts are the schema, the table and the referenced columns, in that order.
    k.references = {"sales", "customers", {"id"}};
    auto fk = make(NodeId{62, 2200, 1, NodeType::ForeignKey}, std::move(k));
    const std::string fk_text = text_of(*fk);
    EXPECT_NE(fk_text.find("customer_id"), std::string::npos);
    EXPECT_NE(fk_text.find("Schema sales"), std::string::npos);
    EXPECT_NE(fk_text.find("Table customers"), std::string::npos);

    Index x;
    // A size of zero is still drawn, while an empty column list draws no row at all.
    x.index_size = 0;
    auto empty_index = make(NodeId{63, 2200, 1, NodeType::Index}, std::move(x));
    const std::string index_text = text_of(*empty_index);
    EXPECT_NE(index_text.find("Index Size 0"), std::string::npos);
    EXPECT_EQ(index_text.find("Columns"), std::string::npos);

    Table t;
    t.table_size = 4096;
    auto table = make(NodeId{64, 2200, 1, NodeType::Table}, std::move(t));
    EXPECT_NE(text_of(*table).find("Table Size 4096"), std::string::npos);
}

}  // namespace
}  // namespace velk::tree::instance::database::schemas
