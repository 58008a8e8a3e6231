#pragma once
// The bloat state of one database: its tables' list, then its indexes'.
#include "tree/instance/database/space/bloat/indexes/bloat_index.h"
#include "tree/instance/database/space/bloat/tables/bloat_table.h"

namespace velk::tree::instance::database::space::bloat {

struct BloatLists {
    tables::TableBloatList tables;
    indexes::IndexBloatList indexes;
};

}  // namespace velk::tree::instance::database::space::bloat
