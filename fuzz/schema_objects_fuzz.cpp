// Schema object items and dependency rows from arbitrary bytes: every reader
// gives a record or an error, never neither, and never crashes. Each kind's
// deserialize reads through the shared read_object and read_item (the
// common keys beside the kind's own), and ObjectInfo's reads the common keys
// alone.
#include "json/reader.h"
#include "tree/instance/database/schemas/data_type.h"
#include "tree/instance/database/schemas/index.h"
#include "tree/instance/database/schemas/object_info.h"
#include "tree/instance/database/schemas/object_panel.h"
#include "tree/instance/database/schemas/table.h"
#include "tree/instance/database/schemas/view.h"

#include <cstdint>
#include <cstdlib>
#include <string_view>

using namespace velk::tree::instance::database::schemas;

namespace {

template <class T>
void check(const velk::json::Value& v) {
    auto r = T::deserialize(v);
    if (!r && r.error().text.empty()) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    auto doc = velk::json::Document::parse(std::string_view(reinterpret_cast<const char*>(data), size));
    if (!doc) return 0;
    const velk::json::Value v = doc->root();
    check<ObjectInfo>(v);
    check<TableParsed>(v);
    check<TableColumn>(v);
    check<Constraint>(v);
    check<IndexOid>(v);
    check<ForeignKey>(v);
    check<TriggerParsed>(v);
    check<View>(v);
    check<MaterializedView>(v);
    check<Index>(v);
    check<Routine>(v);
    check<DataType>(v);
    check<Sequence>(v);
    auto rows = read_dependencies(v);
    if (!rows && rows.error().text.empty()) std::abort();
    return 0;
}
