#pragma once
// Turns the agent's flat tree rows into the live tree. GUI thread only.
#include "tree/parse/parse.h"
#include "tree/tree.h"

#include <vector>

namespace velk::tree::parse {

// Replaces the whole tree state by a fresh one around the same Agent and
// fills it: root, groups, hosts, clusters and instances, linked to their
// parents in one pass per kind (a parent that comes later is not found),
// entered in the indexes and in the Agent's host and cluster registries,
// which start empty so that nothing of an earlier tree stays reachable. The
// new root is expanded, initialised and selected. Reports nothing.
void build_tree(Tree& tree, std::vector<ParsedElement> rows);

}  // namespace velk::tree::parse
