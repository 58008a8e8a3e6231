// The strict JSON reader and its typed records over arbitrary bytes.
#include "fuzz_support.h"
#include "json/reader.h"
#include "json/writer.h"
#include "text/utf8.h"
#include "tree/header_info.h"
#include "tree/node_header.h"
#include "tree/node_id.h"

#include <simdjson.h>

using namespace velk;

namespace {

// Every typed read either gives a value or says why not.
void read_all(json::Value v, int depth) {
    fuzz::check_outcome(json::read_string(v));
    fuzz::check_outcome(json::read_bool(v));
    fuzz::check_outcome(json::read_u8(v));
    fuzz::check_outcome(json::read_u16(v));
    fuzz::check_outcome(json::read_u32(v));
    fuzz::check_outcome(json::read_u64(v));
    fuzz::check_outcome(json::read_i32(v));
    fuzz::check_outcome(json::read_i64(v));
    fuzz::check_outcome(json::read_f64(v));
    fuzz::check_outcome(json::read_f32(v));
    VELK_FUZZ_CHECK(!json::describe(v).empty());
    // read_list, with element readers that fail and that succeed.
    fuzz::check_outcome(json::read_list(v, json::read_string));
    fuzz::check_outcome(json::read_list(v, json::read_u64));
    if (auto ids = json::read_list(v, tree::NodeId::from_value); ids && v.is_array())
        VELK_FUZZ_CHECK(ids->size() == simdjson::dom::array(v).size());

    auto id = tree::NodeId::from_value(v);
    fuzz::check_outcome(id);
    if (id) {
        // What we write back reads as the same identity.
        auto again = json::Document::parse(id->to_json());
        VELK_FUZZ_CHECK(again.has_value());
        auto round = tree::NodeId::from_value(again->root());
        VELK_FUZZ_CHECK(round.has_value() && *round == *id);
    }
    // Both records read through read_record, whose read_at hands every member
    // met, in the object and the array form, to its field's reader.
    auto header = tree::read_header_info(v);
    fuzz::check_outcome(header);
    if (header && header->custom_info) VELK_FUZZ_CHECK(json::Document::parse(*header->custom_info).has_value());
    fuzz::check_outcome(tree::read_node_id_and_info(v));
    fuzz::check_outcome(tree::node_type_from_value(v));
    fuzz::check_outcome(tree::node_type_from_header_value(v));

    if (depth > 4) return;
    if (v.is_array()) {
        int n = 0;
        for (json::Value e : simdjson::dom::array(v)) {
            read_all(e, depth + 1);
            if (++n == 8) break;
        }
    } else if (v.is_object()) {
        int n = 0;
        for (auto [key, member] : simdjson::dom::object(v)) {
            VELK_FUZZ_CHECK(text::is_valid_utf8(key));
            read_all(member, depth + 1);
            if (++n == 8) break;
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::quiet_log();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    auto text = fuzz::as_text(data, size);
    auto doc = json::Document::parse(text);
    fuzz::check_outcome(doc);
    // Read in place, past whose end lies more of a document, the text parses
    // the same way.
    {
        std::string room(text.size() + 2 * json::kParsePadding, '[');
        room.resize(text.size());
        room.replace(0, text.size(), text);
        VELK_FUZZ_CHECK(json::Text(room).in_place);
        auto in_place = json::Document::parse(room);
        VELK_FUZZ_CHECK(in_place.has_value() == doc.has_value());
        if (!in_place) VELK_FUZZ_CHECK(in_place.error() == doc.error());
    }
    if (!doc) return 0;
    // Only valid UTF-8 ever parses.
    VELK_FUZZ_CHECK(text::is_valid_utf8(text));
    read_all(doc->root(), 0);
    return 0;
}
