#pragma once
// A node's space figure for the proportional space chart: a caption, its own
// bytes, the bytes below it and a colour, with sub-chunks of its own. Held by
// value in every node header; GUI thread only.
#include <cstdint>
#include <string>
#include <vector>

namespace velk::tree::space {

// ImGui's packed colour order (IM_COL32: red in the low byte), kept here as a
// plain integer so the model needs no ImGui header.
constexpr std::uint32_t rgba(std::uint8_t r, std::uint8_t g, std::uint8_t b, std::uint8_t a = 255) {
    return std::uint32_t(r) | std::uint32_t(g) << 8 | std::uint32_t(b) << 16 | std::uint32_t(a) << 24;
}
inline constexpr std::uint32_t kWhite = rgba(255, 255, 255);

struct SpaceChunk {
    std::string name;
    std::string detail;  // a second text the space views keep; the chart does not show it
    std::vector<SpaceChunk> children;
    std::uint64_t size = 0;           // bytes of the thing itself
    std::uint64_t children_size = 0;  // bytes below it
    std::uint32_t color = kWhite;
    bool dirty = true;
    bool visible = true;

    std::uint64_t total() const { return size + children_size; }

    // children_size := the sum of the sub-chunks' totals, each sub-chunk that
    // has sub-chunks of its own summed first. A sub-chunk without any keeps
    // its children_size: the instance space view sets it directly.
    void sum_sizes();

    // "<name> <size>\n"
    std::string fmt() const;
};

}  // namespace velk::tree::space
