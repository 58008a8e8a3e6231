// The record readers that their replies' decoders call, each on its own over
// any JSON value the bytes hold, and on each element of an array: every one
// gives a value or an error with words, and the lenient readers give their
// empty value for anything of another kind.
#include "fuzz_support.h"
#include "json/lenient.h"
#include "agent/login.h"
#include "json/reader.h"
#include "tree/cluster/cluster.h"
#include "tree/host/host_info.h"
#include "tree/instance/backup/decode.h"
#include "tree/instance/cache/records.h"
#include "tree/instance/config/config_setting.h"
#include "tree/instance/database/database.h"
#include "tree/instance/database/space/frozen/horizons_tables.h"
#include "tree/instance/database/plans/heat.h"
#include "tree/instance/database/profiling/queries.h"
#include "tree/instance/database/profiling/query_graph.h"
#include "tree/instance/database/schemas/data_type.h"
#include "tree/instance/database/sessions/process.h"
#include "tree/instance/hba/hba_config.h"
#include "tree/instance/instance_info.h"
#include "tree/instance/role/privileges/privilege.h"
#include "tree/instance/role/role.h"
#include "tree/instance/space/freezing_records.h"
#include "tree/instance/space/inst_space.h"
#include "tree/node_header.h"
#include "tree/parse/parse.h"

#include <cstdint>
#include <string>
#include <vector>

using namespace velk;
using namespace velk::tree;

namespace {

// Puts one value through every reader, whatever its kind, so a reader meant for objects also meets
// nulls, numbers and arrays. Apart from the two role row readers, which are compared with each
// other, no result feeds a later step. A reader added here runs on the root and on the array
// elements without further wiring.
void read_one(json::Value v) {
    fuzz::check_outcome(instance::read_available_xids(v));
    fuzz::check_outcome(instance::read_available_xids_output(v));
    fuzz::check_outcome(instance::read_frozen_horizon_db(v));
    fuzz::check_outcome(instance::read_frozen_setting(v));
    fuzz::check_outcome(instance::database::space::frozen::read_frozen_horizon_table(v));
    fuzz::check_outcome(instance::backup::read_backup_file(v));
    fuzz::check_outcome(instance::backup::read_backup_settings(v));
    fuzz::check_outcome(instance::cache::read_cache_info_list(v));
    fuzz::check_outcome(instance::config::read_config_settings(v));
    fuzz::check_outcome(instance::database::read_database_row(v));
    fuzz::check_outcome(instance::database::read_database(v));
    fuzz::check_outcome(cluster::read_cluster_kind(v));
    fuzz::check_outcome(instance::read_frozen_settings(v));
    fuzz::check_outcome(instance::read_vacuum_list(v));
    fuzz::check_outcome(instance::read_vacuum_monitoring(v));
    fuzz::check_outcome(instance::read_space_database(v));
    fuzz::check_outcome(instance::read_space_instance(v));
    fuzz::check_outcome(instance::read_space_tbs(v));
    fuzz::check_outcome(instance::read_instance_info(v, "host"));
    fuzz::check_outcome(instance::hba::read_hba_settings(v));
    fuzz::check_outcome(instance::database::plans::read_heat(v));
    fuzz::check_outcome(instance::database::plans::read_heat_range(v));
    fuzz::check_outcome(instance::database::plans::read_heat_ranges(v));
    fuzz::check_outcome(instance::database::plans::read_range(v));
    fuzz::check_outcome(instance::database::profiling::read_query(v));
    fuzz::check_outcome(instance::database::profiling::read_query_list(v));
    fuzz::check_outcome(instance::database::profiling::read_query_profile(v));
    fuzz::check_outcome(instance::database::profiling::read_query_profiles(v));
    fuzz::check_outcome(instance::database::sessions::read_process(v));
    fuzz::check_outcome(instance::database::schemas::read_sequence_number(v));
    fuzz::check_outcome(instance::cache::read_plans_list(v));
    fuzz::check_outcome(instance::role::privileges::read_privilege(v));
    fuzz::check_outcome(instance::role::read_role(v));
    {
        // The list's in-place reader fails exactly where the single-row one does.
        const auto row = instance::role::read_role_row(v);
        fuzz::check_outcome(row);
        // A fresh row for each value, so nothing from an earlier call can affect this one. The two
        // readers report failure in opposite ways: this one returns an error when it fails, the
        // other returns a row when it succeeds, hence the negation in the comparison. Only success
        // or failure is compared, not the fields read.
        instance::role::RoleRow in_place;
        const auto error = instance::role::read_role_row_into(v, in_place);
        fuzz::check_error(error);
        VELK_FUZZ_CHECK(error.has_value() == !row.has_value());
    }
    fuzz::check_outcome(instance::role::read_special_settings(v));
    fuzz::check_outcome(host::read_host_info(v));
    fuzz::check_outcome(agent::read_login_ticket(v));
    fuzz::check_outcome(read_node_row(v));
    fuzz::check_outcome(parse::read_tree_rows(v));
    // Each output below starts at something other than its fallback, so a reader that returns
    // without writing is caught. For the JSON text "a", flag must go from true to false; had it
    // started as false, an untouched flag would pass unnoticed.
    bool flag = true;
    json::read_bool_or_false(v, flag);
    if (!v.is_bool()) VELK_FUZZ_CHECK(!flag);
    double number = 1.0;
    json::read_f64_or_zero(v, number);
    if (!v.is_number()) VELK_FUZZ_CHECK(number == 0.0);
    std::int64_t signed_number = 1;
    json::read_i64_or_zero(v, signed_number);
    std::uint64_t unsigned_number = 1;
    json::read_u64_or_zero(v, unsigned_number);
    // Only values that are not numbers must give zero here. For a number such as -1 or 1.5 both
    // readers still run, but nothing is claimed about what they store.
    if (!v.is_number()) VELK_FUZZ_CHECK(signed_number == 0 && unsigned_number == 0);
    std::string text = "x";
    json::read_text_or_empty(v, text);
    if (!v.is_string()) VELK_FUZZ_CHECK(text.empty());
    // Starts with one element so that leftovers show: a value that is not an array must clear the
    // vector, not just add nothing to it. What an array with mixed elements yields is left
    // unchecked.
    std::vector<std::string> texts{"x"};
    json::read_texts_or_empty(v, texts);
    if (!v.is_array()) VELK_FUZZ_CHECK(texts.empty());
}

}  // namespace

VELK_FUZZ_QUIET_OFFLINE_START()

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // Bytes that are not JSON end the run quietly, since the readers need a parsed value. The
    // document has to outlive root and the elements taken from it, because simdjson values point
    // into the parsed document and own no data.
    auto doc = json::Document::parse(fuzz::as_text(data, size));
    if (!doc) return 0;
    const json::Value root = doc->root();
    read_one(root);
    simdjson::dom::array array;
    // The simdjson getter returns an error code that is zero on success, so the negated test is
    // true when the root is an array. Any other root has been fully handled by the call above.
    if (!root.get_array().get(array)) {
        int n = 0;
        for (json::Value element : array) {
            // The counter rises before the test, so elements 1 to 64 are read and the 65th ends
            // the loop, which bounds the work for one input. Nested arrays are not opened here:
            // [[1],[2]] leads to three calls, for the whole array, [1] and [2].
            if (++n > 64) break;
            read_one(element);
        }
    }
    return 0;
}
