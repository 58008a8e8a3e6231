#include "tree/instance/database/plans/plan.h"

#include "json/reader.h"
#include "tree/instance/database/plans/heat.h"

#include <algorithm>
#include <array>
#include <bitset>
#include <cstring>
#include <span>
#include <utility>

namespace velk::tree::instance::database::plans {

namespace {

constexpr PlanFieldInfo kFields[] = {
#define VELK_PLAN_INFO(name, key, kind) {#name, key, PlanFieldKind::kind},
    VELK_PLAN_FIELDS(VELK_PLAN_INFO)
#undef VELK_PLAN_INFO
};
static_assert(std::size(kFields) == kPlanFieldCount);

struct KeyRow {
    std::string_view key;
    std::uint8_t field;
};

// Both spellings of every member, sorted for bisection.
const std::array<KeyRow, 2 * kPlanFieldCount>& sorted_keys() {
    static const auto keys = [] {
        std::array<KeyRow, 2 * kPlanFieldCount> out{};
        for (std::size_t i = 0; i < kPlanFieldCount; ++i) {
            out[2 * i] = {kFields[i].name, std::uint8_t(i)};
            out[2 * i + 1] = {kFields[i].server_key, std::uint8_t(i)};
        }
        std::sort(out.begin(), out.end(), [](const KeyRow& a, const KeyRow& b) { return a.key < b.key; });
        return out;
    }();
    return keys;
}

std::optional<json::Error> read_text(json::Value v, std::optional<std::string>& out) {
    if (v.is_null()) return std::nullopt;
    std::string_view s;
    if (v.get_string().get(s)) return json::invalid_type(v, "a string");
    out.emplace(s);
    return std::nullopt;
}

std::optional<json::Error> read_filter(json::Value v, std::optional<std::string>& out) {
    bool b = false;
    if (!v.get_bool().get(b)) {
        out.emplace(b ? "true" : "false");
        return std::nullopt;
    }
    return read_text(v, out);
}

std::optional<json::Error> read_json_text(json::Value v, std::optional<std::string>& out) {
    if (v.is_null()) return std::nullopt;
    std::string_view s;
    if (!v.get_string().get(s))
        out.emplace(s);
    else
        out.emplace(simdjson::minify(v));
    return std::nullopt;
}

std::optional<json::Error> read_bool(json::Value v, std::optional<bool>& out) {
    if (v.is_null()) return std::nullopt;
    bool b = false;
    if (v.get_bool().get(b)) return json::invalid_type(v, "a boolean");
    out = b;
    return std::nullopt;
}

std::optional<json::Error> read_f64(json::Value v, std::optional<double>& out) {
    if (v.is_null()) return std::nullopt;
    auto r = json::read_f64(v);
    if (!r) return r.error();
    out = *r;
    return std::nullopt;
}

std::optional<json::Error> read_u64(json::Value v, std::optional<std::uint64_t>& out) {
    if (v.is_null()) return std::nullopt;
    auto r = json::read_u64(v);
    if (!r) return r.error();
    out = *r;
    return std::nullopt;
}

std::optional<json::Error> read_list(json::Value v, std::vector<std::string>& out) {
    simdjson::dom::array array;
    if (v.get_array().get(array)) return json::invalid_type(v, "a sequence");
    out.reserve(array.size());
    for (json::Value element : array) {
        std::string_view s;
        if (element.get_string().get(s)) return json::invalid_type(element, "a string");
        out.emplace_back(s);
    }
    return std::nullopt;
}

std::optional<json::Error> read_node_type(json::Value v, PlanNodeType& out) {
    auto r = plan_node_type_from_value(v);
    if (!r) return r.error();
    out = *r;
    return std::nullopt;
}

template <PlanFieldKind K, class T>
std::optional<json::Error> read_kind(json::Value v, T& out) {
    if constexpr (K == PlanFieldKind::NodeType)
        return read_node_type(v, out);
    else if constexpr (K == PlanFieldKind::Text)
        return read_text(v, out);
    else if constexpr (K == PlanFieldKind::Json)
        return read_json_text(v, out);
    else if constexpr (K == PlanFieldKind::Filter)
        return read_filter(v, out);
    else if constexpr (K == PlanFieldKind::Bool)
        return read_bool(v, out);
    else if constexpr (K == PlanFieldKind::F64)
        return read_f64(v, out);
    else if constexpr (K == PlanFieldKind::U64)
        return read_u64(v, out);
    else
        return read_list(v, out);
}

// Stores a member's value by its field index; made from the member list, so
// the table and the record cannot drift apart.
using ApplyField = std::optional<json::Error> (*)(Plan&, json::Value);
constexpr ApplyField kApply[] = {
#define VELK_PLAN_APPLY(name, key, kind) \
    [](Plan& plan, json::Value v) { return read_kind<PlanFieldKind::kind>(v, plan.name); },
    VELK_PLAN_FIELDS(VELK_PLAN_APPLY)
#undef VELK_PLAN_APPLY
};
static_assert(std::size(kApply) == kPlanFieldCount);

// Every node read gets a colour cell and a heat cell of its own. They are
// made in blocks that the nodes share ownership of (each pointer aliases
// its own element): one cell at a time was two small allocations a node,
// and their frees, interleaved with the nodes' large ones, kept the
// allocator consolidating. A block lives while any of its cells is held.
class CellBlocks {
public:
    void give(Plan& plan) {
        if (used_ == size_) {
            size_ = std::min<std::size_t>(size_ == 0 ? 4 : 2 * size_, 256);
            colours_ = std::make_shared<PlanColour[]>(size_);
            heats_ = std::make_shared<Heat[]>(size_);
            used_ = 0;
        }
        plan.colour = std::shared_ptr<PlanColour>(colours_, &colours_[used_]);
        plan.heat_ranges = std::shared_ptr<Heat>(heats_, &heats_[used_]);
        ++used_;
    }

private:
    std::shared_ptr<PlanColour[]> colours_;
    std::shared_ptr<Heat[]> heats_;
    std::size_t size_ = 0;
    std::size_t used_ = 0;
};

// What one reading of a plan shares between its nodes.
struct NodeReader {
    CellBlocks cells;
    // A node's own members wait until its children are read, so a faulty
    // child is reported before a fault of its parent. The nodes being read
    // keep theirs on one stack: each node's members lie at its top while it
    // is read, and it gives them back once it has stored them, before its
    // parent takes its next member. A list in each node was an allocation,
    // and one held on the stack was sixty-four values to clear.
    struct Kept {
        std::size_t field;
        json::Value value;
    };
    std::vector<Kept> kept;
};

// Reads into `plan`, a fresh node, where it will stay: a node is some
// kilobytes of members, and a 5,000-node plan moved each one twice on its
// way into its parent's list.
std::optional<json::Error> read_node_into(json::Value value, Plan& plan, NodeReader& reader) {
    reader.cells.give(plan);
    simdjson::dom::object object;
    if (value.get_object().get(object)) return json::invalid_type(value, "struct Plan");

    bool children_seen = false;
    const std::size_t first = reader.kept.size();
    for (auto [key, member] : object) {
        if (key == "Plans" || key == "plans") {
            if (children_seen) return json::Error{std::string("duplicate field `plans`")};
            children_seen = true;
            simdjson::dom::array array;
            if (member.get_array().get(array)) return json::invalid_type(member, "a sequence");
            plan.plans.reserve(array.size());
            for (json::Value element : array)
                if (auto e = read_node_into(element, plan.plans.emplace_back(Plan::NoCells{}), reader)) return e;
            continue;
        }
        if (auto field = plan_field_key(key)) reader.kept.push_back({*field, member});
    }

    std::bitset<kPlanFieldCount> set;
    for (std::size_t i = first; i < reader.kept.size(); ++i) {
        const NodeReader::Kept k = reader.kept[i];
        if (set[k.field]) return json::duplicate_field(kFields[k.field].name);
        set[k.field] = true;
        if (auto e = kApply[k.field](plan, k.value)) return e;
    }
    reader.kept.resize(first);
    if (!set[0]) return json::missing_field("node_type");
    return std::nullopt;
}

json::Result<Plan> read_node(json::Value value) {
    Plan plan(Plan::NoCells{});
    NodeReader reader;
    if (auto e = read_node_into(value, plan, reader)) return std::unexpected(std::move(*e));
    return plan;
}

}  // namespace

Plan::Plan() : colour(std::make_shared<PlanColour>()), heat_ranges(std::make_shared<Heat>()) {}

Plan::~Plan() {
    if (plans.empty()) return;
    // Child lists are handed on, never the nodes: a node is some kilobytes of
    // members, and moving each one before it goes cost as much as freeing it.
    std::vector<std::vector<Plan>> pending;
    pending.push_back(std::move(plans));
    while (!pending.empty()) {
        std::vector<Plan> list = std::move(pending.back());
        pending.pop_back();
        for (Plan& child : list)
            if (!child.plans.empty()) pending.push_back(std::move(child.plans));
    }
}

Plan Plan::copy_without_children() const {
    Plan out(static_cast<const PlanFields&>(*this), NoCells{});
    out.colour = colour;
    out.heat_ranges = heat_ranges;
    return out;
}

json::Result<Plan> Plan::from_value(json::Value value) { return read_node(value); }

json::Result<Plan> Plan::deserialize(std::string_view text) {
    auto doc = json::Document::parse(text);
    // Too deep a text is refused as such, also when it is not valid JSON.
    if (auto e = doc ? check_plan_nesting(*doc) : check_plan_nesting(text)) return std::unexpected(std::move(*e));
    if (!doc) return std::unexpected(std::move(doc.error()));
    return read_node(doc->root());
}

std::span<const PlanFieldInfo, kPlanFieldCount> plan_fields() { return std::span<const PlanFieldInfo, kPlanFieldCount>(kFields); }

namespace {

// The index of both spellings: open addressing over a power-of-two table
// more than twice as large as the 186 keys. Asked for every member of every
// node of a plan, where the standard hash and its bucket chains took a
// tenth of reading.
constexpr std::size_t kKeySlots = 512;
static_assert(kKeySlots >= 2 * (2 * kPlanFieldCount), "the table stays under half full");

// A key's length and its first and last eight bytes (overlapping in a short
// key), mixed by one multiply: enough to spread the members' names, in a few
// cycles where a hash that steps byte by byte took a multiply per byte. Keys
// that agree in all three only probe further.
std::size_t key_hash(std::string_view key) {
    const std::size_t n = key.size();
    std::uint64_t head = 0, tail = 0;
    if (n >= 8) {
        std::memcpy(&head, key.data(), 8);
        std::memcpy(&tail, key.data() + n - 8, 8);
    } else if (n > 0) {
        std::memcpy(&head, key.data(), n);
    }
    const std::uint64_t mixed = (head ^ (tail * 0x9E3779B97F4A7C15u) ^ n) * 0xFF51AFD7ED558CCDu;
    return static_cast<std::size_t>(mixed >> 40) & (kKeySlots - 1);
}

struct KeySlot {
    std::string_view key;  // no data: the slot is free
    std::uint8_t field = 0;
};

const std::array<KeySlot, kKeySlots>& key_slots() {
    static const auto slots = [] {
        std::array<KeySlot, kKeySlots> out{};
        for (const KeyRow& row : sorted_keys()) {
            std::size_t i = key_hash(row.key);
            while (out[i].key.data() != nullptr && out[i].key != row.key) i = (i + 1) & (kKeySlots - 1);
            out[i] = {row.key, row.field};
        }
        return out;
    }();
    return slots;
}

}  // namespace

std::optional<std::size_t> plan_field_key(std::string_view key) {
    const auto& slots = key_slots();
    for (std::size_t i = key_hash(key); slots[i].key.data() != nullptr; i = (i + 1) & (kKeySlots - 1))
        if (slots[i].key == key) return slots[i].field;
    return std::nullopt;
}

std::optional<json::Error> check_plan_nesting(const json::Document& parsed) {
    if (parsed.nests_deeper_than(kPlanNestingLimit)) return json::Error{"recursion limit exceeded"};
    return std::nullopt;
}

std::optional<json::Error> check_plan_nesting(std::string_view text) {
    std::size_t depth = 0;
    const char* const end = text.data() + text.size();
    for (const char* p = text.data(); p < end; ++p) {
        switch (*p) {
            case '"': {
                // To the closing quote: one that an odd run of backslashes
                // escapes stays inside. Strings are most of a plan's text,
                // and the search for the quote goes many bytes at a time.
                const char* const open = p;
                for (;;) {
                    p = static_cast<const char*>(std::memchr(p + 1, '"', static_cast<std::size_t>(end - p - 1)));
                    if (!p) return std::nullopt;
                    std::size_t slashes = 0;
                    for (const char* q = p - 1; q > open && *q == '\\'; --q) ++slashes;
                    if (slashes % 2 == 0) break;
                }
                break;
            }
            case '[':
            case '{':
                if (++depth > kPlanNestingLimit) return json::Error{"recursion limit exceeded"};
                break;
            case ']':
            case '}':
                if (depth > 0) --depth;
                break;
            default: break;
        }
    }
    return std::nullopt;
}

}  // namespace velk::tree::instance::database::plans
