// The lookup table of a list apply finds what an ordered map of the same
// entries finds, for every oid added and for the oids around them.
#include "tree/instance/oid_index.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <map>
#include <string>
#include <vector>

namespace velk::tree::instance {
namespace {

struct Entry {
    const int* value = nullptr;
    explicit operator bool() const { return value != nullptr; }
};

TEST(OidIndex, FindsWhatAMapOfTheSameEntriesFinds) {
    constexpr std::uint64_t kMax = std::numeric_limits<std::uint64_t>::max();
    std::vector<std::uint64_t> dense, strided, wide;
    for (std::uint64_t i = 0; i < 3000; ++i) dense.push_back(16384 + i);
    // Multiples of a power of two: what a weak hash would pile into one slot.
    for (std::uint64_t i = 0; i < 3000; ++i) strided.push_back(i << 16);
    for (std::uint64_t i = 0; i < 3000; ++i) wide.push_back(kMax - i * 0x9E3779B97F4A7C15ull);
    struct Case {
        std::string name;
        std::vector<std::uint64_t> oids;  // in the order added; repeats keep the first
        std::size_t room;                 // what the table is made for
    };
    const Case cases[] = {
        {"none", {}, 0},
        {"one", {7}, 1},
        {"zero and the largest oid are keys", {0, kMax}, 2},
        {"repeats keep the first", {5, 9, 5, 9, 5}, 5},
        {"a server's run of oids", dense, dense.size()},
        {"strided", strided, strided.size()},
        {"spread over the whole range", wide, wide.size()},
        {"as full as it is made for", {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}, 11},
    };
    for (const Case& c : cases) {
        // One distinct address per add, so a hit tells which add it found.
        std::vector<int> values(c.oids.size());
        std::map<std::uint64_t, const int*> plain;
        OidIndex<Entry> index(c.room);
        for (std::size_t i = 0; i < c.oids.size(); ++i) {
            plain.try_emplace(c.oids[i], &values[i]);
            index.add(c.oids[i], Entry{&values[i]});
        }
        std::vector<std::uint64_t> probes{0, 1, 2, kMax, kMax - 1};
        for (const std::uint64_t oid : c.oids) probes.insert(probes.end(), {oid, oid - 1, oid + 1, oid ^ (1ull << 40)});
        for (const std::uint64_t oid : probes) {
            const auto found = plain.find(oid);
            const int* expected = found == plain.end() ? nullptr : found->second;
            ASSERT_EQ(index.find(oid).value, expected) << c.name << ", oid " << oid;
        }
    }
}

}  // namespace
}  // namespace velk::tree::instance
