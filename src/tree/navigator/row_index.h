#pragma once
// What the children loop of a long open row needs to skip the rows out of
// view without visiting them: the few children that are more than one plain
// line (open, or around the current node), the children whose tree poll may
// have a reply to take, and where the cursor stands after a run of plain
// lines. Plain C++ over the tree model; owned by the parent node, GUI thread
// only.
#include "tree/node.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace velk::tree::navigator {

// Below this many children a list is drawn row by row: the index would cost
// more than it saves.
inline constexpr std::size_t kIndexedRows = 64;

struct RowIndex {
    // Positions in the list, ascending: children that may draw more than one
    // line, and children of a kind with a tree poll.
    std::vector<std::size_t> unplain;
    std::vector<std::size_t> pollable;

    // Rebuilds the positions unless nothing they depend on changed since the
    // last call: the list (its storage and length), any node's open flag, and
    // the current node. True when it rebuilt.
    bool refresh(const NodeList& list, const Node* current);

private:
    const NodeRef* data_ = nullptr;
    std::size_t size_ = 0;
    std::uint64_t open_changes_ = 0;
    const Node* current_ = nullptr;
    NodeId current_id_{};
    bool built_ = false;
};

// Where the cursor stands after `rows` lines of `line_height`, `spacing`
// apart, from `y`. ImGui 1.86 starts each next line at
// (float)(int)(y + line_height + spacing): the cast truncates toward zero, so
// a line above the window's origin advances one pixel more than one below it
// when the sum has a fraction, and large coordinates round. The result is
// that of the rows laid out one by one, found without a pass over them
// wherever the arithmetic is exact.
float rows_end_y(float y, std::size_t rows, float line_height, float spacing);

}  // namespace velk::tree::navigator
