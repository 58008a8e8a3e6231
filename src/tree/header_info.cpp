/*
 * Reads a node's descriptive record through the shared header fields, listed in their positional
 * order; a failure returns the error without a partial record.
 */
#include "tree/header_info.h"

#include "tree/header_fields.h"

namespace velk::tree {

json::Result<HeaderInfo> read_header_info(const json::Value& value) {
    HeaderInfo info;
    if (auto e = json::read_record(value, {"struct HeaderInfo with 3 elements", true}, name_field(info.name),
                                   comment_field(info.comment), custom_info_field(info.custom_info)))
        return std::unexpected(*e);
    return info;
}

}  // namespace velk::tree
