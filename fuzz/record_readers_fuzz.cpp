// The record readers that their replies' decoders call, each on its own over
// any JSON value the bytes hold, and on each element of an array: every one
// gives a value or an error with words, and the lenient readers never fail.
#include "fuzz_support.h"
#include "json/lenient.h"
#include "json/reader.h"
#include "tree/cluster/cluster.h"
#include "tree/instance/backup/decode.h"
#include "tree/instance/cache/records.h"
#include "tree/instance/config/config_setting.h"
#include "tree/instance/database/database.h"
#include "tree/instance/database/space/frozen/horizons_tables.h"
#include "tree/instance/space/freezing_records.h"

#include <cstdint>

using namespace velk;
using namespace velk::tree;

namespace {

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
    bool flag = true;
    json::read_bool_or_false(v, flag);
    if (!v.is_bool()) VELK_FUZZ_CHECK(!flag);
    double number = 1.0;
    json::read_f64_or_zero(v, number);
    if (!v.is_number()) VELK_FUZZ_CHECK(number == 0.0);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::quiet_log();
    fuzz::offline();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    auto doc = json::Document::parse(fuzz::as_text(data, size));
    if (!doc) return 0;
    const json::Value root = doc->root();
    read_one(root);
    simdjson::dom::array array;
    if (!root.get_array().get(array)) {
        int n = 0;
        for (json::Value element : array) {
            if (++n > 64) break;
            read_one(element);
        }
    }
    return 0;
}
