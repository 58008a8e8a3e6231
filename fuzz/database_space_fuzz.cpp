// The three lists of a database's space tab on arbitrary bytes as a status-200
// reply body: the index and table bloat lists and the tables' frozen-XID
// horizons. Each reply reads or fails with words; a failure keeps the old
// rows and stays shown; a success leaves one row of cells per record.
#include "fuzz_support.h"
#include "json/reader.h"
#include "net/oneshot.h"
#include "text/utf8.h"
#include "tree/instance/database/space/database_space.h"

#include <algorithm>
#include <cstdint>
#include <string>

using namespace velk;
namespace space = tree::instance::database::space;

namespace {

agent::PendingRequest answered(std::string name, const std::string& body) {
    auto [sender, receiver] = net::make_slot<net::Reply>();
    net::HttpReply http;
    http.response = net::Response{200, "OK", body};
    if (text::is_valid_utf8(body)) http.text = body;
    sender.send(net::Reply(std::move(http)));
    return agent::PendingRequest{std::move(name), std::nullopt, std::move(receiver), 1};
}

template <class List>
void check(List& list, const space::ListStatus& status, std::size_t rows_before) {
    VELK_FUZZ_CHECK(!list.request);
    if (status.decoded) {
        VELK_FUZZ_CHECK(!list.failure);
        VELK_FUZZ_CHECK(list.cells.rows() == list.rows.size());
    } else {
        VELK_FUZZ_CHECK(status.mark == ui::RequestMark::Failed && !status.detail.empty());
        VELK_FUZZ_CHECK(list.failure && list.failure->text == status.detail);
        VELK_FUZZ_CHECK(list.rows.size() == rows_before);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::quiet_log();
    fuzz::offline();
    const std::string body(reinterpret_cast<const char*>(data), size);
    space::DatabaseSpace s;
    // A database's views start unbound; its instance gives them its agent.
    space::bind_space(s, std::make_shared<agent::Agent>(), agent::ConnStr{});
    // One old row in each list, which a failed reply must keep.
    s.bloat.indexes.rows.resize(1);
    s.bloat.tables.rows.resize(1);
    s.horizons.rows.resize(1);

    s.bloat.indexes.request = answered("bloat-index-list", body);
    check(s.bloat.indexes, space::bloat::indexes::poll_bloat_indexes(s.bloat.indexes), 1);

    s.bloat.tables.request = answered("bloat-table-list", body);
    check(s.bloat.tables, space::bloat::tables::poll_table_list(s.bloat.tables, std::nullopt), 1);
    VELK_FUZZ_CHECK(s.agent->messages.size() <= 1);

    s.horizons.request = answered("frozen-xid-table-horizon", body);
    const space::ListStatus h = space::frozen::poll_frozen_horizons(s.horizons, std::nullopt);
    check(s.horizons, h, 1);
    if (h.decoded) {
        VELK_FUZZ_CHECK(s.horizons.max_horizon.has_value() == !s.horizons.rows.empty());
        for (const auto& row : s.horizons.rows) VELK_FUZZ_CHECK(row.horizon <= *s.horizons.max_horizon);
    }

    // The body readers on their own agree with what the polls made of it.
    namespace indexes = space::bloat::indexes;
    namespace tables = space::bloat::tables;
    space::DatabaseSpace direct;
    direct.bloat.indexes.agent = direct.agent;
    const auto ix_error = indexes::parse_bloat_index_reply(direct.bloat.indexes, body);
    fuzz::check_error(ix_error);
    if (!s.bloat.indexes.failure) VELK_FUZZ_CHECK(!ix_error && direct.bloat.indexes.rows.size() == s.bloat.indexes.rows.size());
    const auto tb_error = tables::parse_bloat_table_reply(direct.bloat.tables, body);
    fuzz::check_error(tb_error);
    if (!s.bloat.tables.failure) VELK_FUZZ_CHECK(!tb_error && direct.bloat.tables.rows.size() == s.bloat.tables.rows.size());
    const auto hz_error = space::frozen::parse_frozen_horizons_reply(direct.horizons, body);
    fuzz::check_error(hz_error);
    if (h.decoded) VELK_FUZZ_CHECK(!hz_error && direct.horizons.rows.size() == s.horizons.rows.size());

    // The bytes as an output array itself: a list reads only when each item does.
    if (auto doc = json::Document::parse(body); doc && doc->root().is_array()) {
        const auto index_list = indexes::read_bloat_indexes(doc->root());
        fuzz::check_outcome(index_list);
        const auto table_list = tables::read_bloat_tables(doc->root());
        fuzz::check_outcome(table_list);
        std::size_t items = 0, index_items = 0, table_items = 0;
        for (json::Value item : doc->root().get_array()) {
            ++items;
            const auto index = indexes::read_bloat_index(item);
            fuzz::check_outcome(index);
            index_items += index.has_value();
            const auto table = tables::read_bloat_table(item);
            fuzz::check_outcome(table);
            table_items += table.has_value();
        }
        if (index_list) VELK_FUZZ_CHECK(index_items == items && index_list->size() == items);
        if (table_list) VELK_FUZZ_CHECK(table_items == items && table_list->size() == items);
    }
    return 0;
}
