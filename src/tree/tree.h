#pragma once
// Tree state around the one shared Agent. Placeholder until the tree model lands.
#include "agent/agent.h"

namespace velk::tree {

struct Tree {
    explicit Tree(agent::AgentHandle agent) : agent(std::move(agent)) {}
    agent::AgentHandle agent;
    bool root_init = false;
};

}  // namespace velk::tree
