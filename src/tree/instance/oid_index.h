#pragma once
// A lookup table by oid, made once for one pass over a big list and dropped
// after it. Applying a role list looks up every membership of every role:
// with 20,000 roles a binary search over the merged maps took about as long
// as the rest of the apply, while this table finds most oids at the first
// slot it probes. Open addressing over one block: no allocation per entry.
#include <bit>
#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

namespace velk::tree::instance {

// `V` is a small value whose default is empty: false as a bool, and never
// added.
template <class V>
class OidIndex {
public:
    // Room for `count` different oids, no more: some slots always stay
    // empty, which ends every search. At most two slots in three are taken,
    // so probe runs stay short and the table small enough to stay in cache.
    explicit OidIndex(std::size_t count)
        : slots_(std::bit_ceil(count + count / 2 + 2)), mask_(slots_.size() - 1) {}

    // The first entry of an oid stays: a later add of the same oid is ignored,
    // as a search that looks in one map before another finds the first.
    void add(std::uint64_t oid, V value) {
        for (std::size_t i = slot_of(oid);; i = (i + 1) & mask_) {
            auto& [key, held] = slots_[i];
            if (!held) {
                slots_[i] = {oid, value};
                return;
            }
            if (key == oid) return;
        }
    }

    // Empty when the oid was never added.
    V find(std::uint64_t oid) const {
        for (std::size_t i = slot_of(oid);; i = (i + 1) & mask_) {
            const auto& [key, held] = slots_[i];
            if (!held) return V{};
            if (key == oid) return held;
        }
    }

private:
    // Fibonacci hashing: oids of one server come in runs of neighbours,
    // which the multiplication spreads over the whole table.
    std::size_t slot_of(std::uint64_t oid) const {
        return static_cast<std::size_t>((oid * 0x9E3779B97F4A7C15ull) >> 32) & mask_;
    }

    // An empty value marks an empty slot, so every oid, 0 included, is a key.
    std::vector<std::pair<std::uint64_t, V>> slots_;
    std::size_t mask_;
};

}  // namespace velk::tree::instance
