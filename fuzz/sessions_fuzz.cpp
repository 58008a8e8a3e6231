// The "active-sessions" reply as the sessions view takes it, and the same
// bytes as the reply to a cancel: a good list installs a table and a lock
// graph that agree with each other, anything else leaves an error text and
// the previous sessions; every graph node is a session pid of the list, a
// blocker named by one, or "Locks", and every child link has its parent
// link back.
#include "fuzz_support.h"
#include "json/reader.h"
#include "net/oneshot.h"
#include "net/reply.h"
#include "text/utf8.h"
#include "tree/instance/database/sessions/lock_graph.h"
#include "tree/instance/database/sessions/sessions_state.h"

#include <cstdint>
#include <set>
#include <string>

using namespace velk;
using namespace velk::tree::instance::database::sessions;

namespace {

using velk::fuzz::answered;

void check_graph(const SessionsState& state) {
    const ProcessList& list = *state.process_list;
    VELK_FUZZ_CHECK(list.rows.size() == list.processes.size());
    std::set<std::uint64_t> known{0};
    for (const auto& [pid, p] : list.processes) {
        VELK_FUZZ_CHECK(p && p->pid == pid);
        VELK_FUZZ_CHECK(p->pending_explain_sql == state.pending_explain_sql);
        known.insert(pid);
        known.insert(p->blocking_pids.begin(), p->blocking_pids.end());
    }
    for (const auto& [id, node] : state.lock_graph.nodes) {
        VELK_FUZZ_CHECK(known.contains(id) && node->id == id);
        const auto* lock = node->payload_as<LockNode>();
        VELK_FUZZ_CHECK(lock != nullptr);
        if (auto p = lock->process.lock()) VELK_FUZZ_CHECK(list.processes.at(p->pid) == p);
        for (const auto& [cid, child] : node->children) VELK_FUZZ_CHECK(child->parents.contains(id));
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const bool ready = [] {
        fuzz::quiet_log();
        fuzz::offline();
        return true;
    }();
    (void)ready;
    const std::string_view body = fuzz::as_text(data, size);

    // The bytes as a time stamp: what reads without an hours-only offset
    // reads the same with it allowed.
    if (const auto strict = parse_timestamp(body, false)) VELK_FUZZ_CHECK(parse_timestamp(body, true) == strict);

    // The bytes as the list itself, straight to the reader and the graph.
    if (auto doc = json::Document::parse(body)) {
        auto list = read_lock_list(doc->root());
        fuzz::check_outcome(list);
    }

    // The bytes as the whole reply.
    // A database's views start unbound; its instance gives them its agent.
    const agent::AgentHandle agent = std::make_shared<agent::Agent>();
    SessionsState state;
    state.agent = agent;
    const ProcessList* before = state.process_list.get();
    state.list_request = answered(std::string(kActiveSessions), body);
    poll_sessions(state);
    VELK_FUZZ_CHECK(!state.list_request);
    if (state.lock_graph_ready) {
        VELK_FUZZ_CHECK(!state.list_error);
        check_graph(state);
    } else {
        VELK_FUZZ_CHECK(state.list_error && !state.list_error->empty());
        VELK_FUZZ_CHECK(state.process_list.get() == before);
    }

    // The bytes as the reply to a cancel: done or refused, and the list is
    // asked for again either way.
    SessionsState acted;
    acted.agent = agent;
    acted.action_request = answered(std::string(kCancelBackend), body);
    poll_sessions(acted);
    VELK_FUZZ_CHECK(!acted.action_request);
    VELK_FUZZ_CHECK(acted.list_request.has_value());
    if (acted.action_error) VELK_FUZZ_CHECK(!acted.action_error->empty());
    return 0;
}
