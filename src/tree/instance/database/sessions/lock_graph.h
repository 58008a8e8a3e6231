#pragma once
// The lock graph: which session blocks which, built once per "active-sessions"
// reply and handed to the graph view. Blockers are parents of the sessions
// they block; node 0, "Locks", is the parent of every blocker that is not
// blocked itself. GUI thread only.
#include "graph_view/graph_view.h"
#include "tree/instance/database/sessions/process.h"
#include "tree/instance/database/sessions/processes.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace velk::tree::instance::database::sessions {

// One node's payload. `blocks` and `waits_on` are the graph node's children
// and parents.
class LockNode final : public graph_view::GraphPayload {
public:
    explicit LockNode(std::uint64_t id);

    std::uint64_t id = 0;
    std::uint64_t pid = 0;  // 0 until a record is merged
    std::vector<std::uint64_t> blocked_by;
    std::weak_ptr<Process> process;

    // The label: "Locks" for node 0, the pid of a merged record, and for a
    // blocker without a record of its own its id.
    void merged();
    std::string_view payload_title() const override { return title_; }
    // Drawn by the lock graph panel; set by it so the model stays free of drawing.
    void payload_body() override {
        if (body) body(*this);
    }
    std::function<void(LockNode&)> body;

private:
    std::string title_;
};

// "Locks" for 0, else the number in decimal.
std::string lock_node_label(std::uint64_t pid);

// Builds the node map from the list (reply order) and the filled process map,
// and returns the view over it: every node drawn, children below their
// parents, node 0 selected when it exists, else the lowest id that blocks
// nobody, else nothing. Records whose pid did not read (0) stay out: they
// would merge into "Locks".
graph_view::GraphView build_lock_graph(const LockList& list, const ProcessMap& processes);
// The same over the shared records of a reply, in reply order.
graph_view::GraphView build_lock_graph(const std::vector<std::shared_ptr<Process>>& list,
                                       const ProcessMap& processes);

}  // namespace velk::tree::instance::database::sessions
