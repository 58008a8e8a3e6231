// The database's "db-info" reply on arbitrary bytes: the body decoded into
// a database node. A reply that does not read changes nothing and stays
// reported; one that reads replaces the statistics and special settings only.
#include "fuzz_support.h"
#include "net/oneshot.h"
#include "text/utf8.h"
#include "tree/instance/database/database.h"
#include "tree/instance/database/info.h"

#include <cstdint>
#include <string>

using namespace velk;
using tree::instance::database::Database;

// Each input becomes the body of one finished HTTP 200 reply, which is polled twice: the first
// poll must settle it, the second shows what state was left behind.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::quiet_log();
    fuzz::offline();
    const std::string body(reinterpret_cast<const char*>(data), size);
    auto agent = std::make_shared<agent::Agent>();
    agent->ticket = "T";
    Database db(tree::NodeHeader({5, 7, 7, tree::NodeType::Database}, "d", "c", net::make_address(), agent));
    // A marker value: if decoding fails, finding it unchanged shows that the statistics were not
    // touched.
    db.stats.db_size = "before";
    auto [sender, receiver] = net::make_slot<net::Reply>();
    net::HttpReply http;
    http.response = net::Response{200, "OK", body};
    // For a body that is not valid UTF-8, text stays unset while the response still carries the
    // raw bytes.
    if (text::is_valid_utf8(body)) http.text = body;
    // Sent before the first poll, so that poll must already end in Decoded or DecodeFailed.
    sender.send(net::Reply(std::move(http)));
    db.info_request = agent::PendingRequest{"db-info", std::nullopt, std::move(receiver), 1};

    using State = agent::ViewReply::State;
    const agent::ViewReply first = tree::instance::database::poll_info(db);
    VELK_FUZZ_CHECK(first.state == State::Decoded || first.state == State::DecodeFailed);
    VELK_FUZZ_CHECK(!db.info_request);
    if (first.state == State::DecodeFailed) {
        VELK_FUZZ_CHECK(db.stats.db_size == "before");
        VELK_FUZZ_CHECK(db.info_error.has_value());
        // The request is gone by now, so this Failed can only come from the error kept on the
        // node.
        VELK_FUZZ_CHECK(tree::instance::database::poll_info(db).state == State::Failed);
    } else {
        VELK_FUZZ_CHECK(!db.info_error);
        VELK_FUZZ_CHECK(tree::instance::database::poll_info(db).state == State::None);
    }
    VELK_FUZZ_CHECK(db.name() == "d" && db.oid() == 5 && db.comment() == "c");
    // No body, whatever it holds, may drop the ticket or log a message.
    VELK_FUZZ_CHECK(agent->ticket == "T" && agent->messages.empty());
    return 0;
}
