/*
 * Adds up a chunk tree's byte counts from the bottom and formats a chunk as text.
 */
#include "tree/space/space_chunk.h"

#include <fmt/format.h>

namespace velk::tree::space {

void SpaceChunk::sum_sizes() {
    std::uint64_t sum = 0;
    for (SpaceChunk& child : children) {
        // Sub-chunks without children are not visited, so their dirty flag stays as it was.
        if (!child.children.empty()) child.sum_sizes();
        sum += child.total();
    }
    children_size = sum;
    dirty = false;
}

std::string SpaceChunk::fmt() const { return fmt::format("{} {}\n", name, size); }

}  // namespace velk::tree::space
