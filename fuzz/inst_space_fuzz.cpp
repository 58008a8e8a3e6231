// The instance space overview on arbitrary bytes: the body decoded, then
// handed to an instance that knows two databases, as its poll does.
#include "fuzz_support.h"
#include "text/utf8.h"
#include "tree/instance/database/database.h"
#include "tree/instance/instance.h"
#include "tree/instance/space/inst_space.h"

#include <cstdint>
#include <string>

using namespace velk;

namespace {

// Summing holds when every box's children fit inside it.
bool sums_hold(const tree::space::SpaceChunk& c) {
    // Recurses depth first, so a mismatch at any depth fails the whole tree. For a box whose
    // children total 3 and 5, children_size must be exactly 8.
    std::uint64_t sum = 0;
    for (const auto& sub : c.children) {
        if (!sums_hold(sub)) return false;
        sum += sub.total();
    }
    // A box without children passes whatever its children_size says, since there is nothing to
    // sum.
    return c.children.empty() || c.children_size == sum;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // The static initialiser runs once per process, on the first input, so logging is off and the
    // shared client shut down before any instance exists.
    static const bool quiet = (fuzz::quiet_log(), fuzz::offline(), true);
    (void)quiet;
    const std::string body(fuzz::as_text(data, size));
    // The decoder is called directly only on UTF-8; other bytes still reach the instance below, as
    // a reply without text.
    if (text::is_valid_utf8(body)) {
        auto decoded = tree::instance::decode_inst_space(body);
        VELK_FUZZ_CHECK(decoded || !decoded.error().text.empty());
    }

    auto agent = std::make_shared<agent::Agent>();
    tree::instance::Instance inst(
        tree::NodeHeader({7, 0, 7, tree::NodeType::Instance}, "i", "", net::make_address(), agent),
        tree::instance::InstanceInfo{}, tree::NodeWeak(), tree::NodeWeak());
    // The reply is sent before the receiver is returned, so it is already waiting when the poll
    // looks.
    auto list = [](std::string_view output) {
        auto [sender, receiver] = net::make_slot<net::Reply>();
        net::HttpReply http;
        http.response = net::Response{200, "OK", std::string(output)};
        http.text = std::string(output);
        sender.send(net::Reply(std::move(http)));
        return std::move(receiver);
    };
    // The instance must know databases 5 and 16384 before the space reply is applied.
    inst.db_request = agent::PendingRequest{
        "db-list", std::nullopt, list(R"({"result_code":0,"output":[{"oid":5,"name":"a"},{"oid":16384,"name":"b"}]})"), 1};
    inst.poll_tree();
    VELK_FUZZ_CHECK(inst.db_map->size() == 2);

    auto [sender, receiver] = net::make_slot<net::Reply>();
    net::HttpReply http;
    http.response = net::Response{200, "OK", body};
    if (text::is_valid_utf8(body)) http.text = body;
    sender.send(net::Reply(std::move(http)));
    inst.space_request = agent::PendingRequest{"inst-space", std::nullopt, std::move(receiver), 1};
    // Taken after the database list has been applied, so that a difference later can only come
    // from the space reply.
    const std::uint64_t before = inst.header().space_chunk.total();
    tree::instance::apply_inst_space(inst, std::nullopt);
    // Applied and cleared, or kept with its error (and nothing changed).
    VELK_FUZZ_CHECK(!inst.space_request || inst.space_request->error);
    if (inst.space_request) {
        VELK_FUZZ_CHECK(inst.header().space_chunk.total() == before);
    } else {
        VELK_FUZZ_CHECK(inst.header().space_chunk.children.size() == 2);
        VELK_FUZZ_CHECK(inst.space->tbs_chunk.name == "TBS");
        VELK_FUZZ_CHECK(sums_hold(inst.space->tbs_chunk));
    }
    // Holds on both branches: neither an applied nor a failed reply may leave a message on the
    // agent.
    VELK_FUZZ_CHECK(agent->messages.empty());
    return 0;
}
