/*
 * Folds a frame's draw data into one 64-bit number: first the display rectangle and the list
 * count, then for each list its commands, indices and vertices. Each value is mixed into the state
 * left by those before it, so order counts as well as content. Texture and callback pointers enter
 * as addresses, so a digest is only comparable within one run of the program.
 */
#include "ui/draw_digest.h"

#include <imgui.h>

#include <cstring>

namespace velk::ui {
namespace {

// Eight bytes at a time: a frame of a big table holds a few megabytes of
// vertices, and this runs once per drawn frame.
class Digest {
public:
    void add(std::uint64_t word) {
        h_ ^= word;
        h_ *= 0x9E3779B97F4A7C15ULL;
        // Multiplication carries changes only toward higher bits; the shift brings them back down
        // to the low ones.
        h_ ^= h_ >> 29;
    }
    void add_bytes(const void* data, std::size_t size) {
        const auto* bytes = static_cast<const unsigned char*>(data);
        std::size_t at = 0;
        for (; at + 8 <= size; at += 8) {
            std::uint64_t word;
            std::memcpy(&word, bytes + at, 8);
            add(word);
        }
        std::uint64_t tail = 0;
        if (at < size) std::memcpy(&tail, bytes + at, size - at);
        // At most seven bytes are left over, so on a little-endian machine the top byte is free
        // for the size's low eight bits. Thirteen bytes make one full word, then five bytes with
        // 13 above them.
        add(tail ^ (static_cast<std::uint64_t>(size) << 56));
    }
    void add_float(float f) {
        std::uint32_t bits;
        // Compares bits, not values: 0.0 and -0.0 give different digests.
        std::memcpy(&bits, &f, sizeof bits);
        add(bits);
    }
    std::uint64_t value() const { return h_; }

private:
    std::uint64_t h_ = 0x243F6A8885A308D3ULL;
};

}  // namespace

std::uint64_t draw_digest(const ImDrawData& data) {
    Digest d;
    d.add_float(data.DisplayPos.x);
    d.add_float(data.DisplayPos.y);
    d.add_float(data.DisplaySize.x);
    d.add_float(data.DisplaySize.y);
    d.add(static_cast<std::uint64_t>(data.CmdListsCount));
    for (int n = 0; n < data.CmdListsCount; ++n) {
        const ImDrawList& list = *data.CmdLists[n];
        // Field by field: a command's padding bytes are not part of it.
        for (const ImDrawCmd& cmd : list.CmdBuffer) {
            d.add_float(cmd.ClipRect.x);
            d.add_float(cmd.ClipRect.y);
            d.add_float(cmd.ClipRect.z);
            d.add_float(cmd.ClipRect.w);
            d.add(reinterpret_cast<std::uintptr_t>(cmd.TextureId));
            d.add(cmd.VtxOffset);
            d.add(cmd.IdxOffset);
            d.add(cmd.ElemCount);
            d.add(reinterpret_cast<std::uintptr_t>(cmd.UserCallback));
        }
        d.add_bytes(list.IdxBuffer.Data, static_cast<std::size_t>(list.IdxBuffer.Size) * sizeof(ImDrawIdx));
        d.add_bytes(list.VtxBuffer.Data, static_cast<std::size_t>(list.VtxBuffer.Size) * sizeof(ImDrawVert));
    }
    return d.value();
}

}  // namespace velk::ui
