#pragma once
// The "Schemas" node, the one child of every database node. It keeps the
// database name its schema list is asked for under; the list itself joins it
// later. GUI thread only.
#include "agent/pending_request.h"
#include "tree/node.h"

#include <optional>
#include <string>

namespace velk::tree::instance::database::schemas {

class Schemas : public Node {
public:
    Schemas(NodeHeader&& header, std::string db) : Node(std::move(header)), db_name(std::move(db)) {}

    std::string db_name;
    std::optional<agent::PendingRequest> request;
};

}  // namespace velk::tree::instance::database::schemas
