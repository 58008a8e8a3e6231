/*
 * Tells whether bytes are well-formed UTF-8, using simdjson's validator.
 */
#include "net/reply.h"

#include <simdjson.h>

namespace velk::net {

bool is_valid_utf8(std::string_view bytes) { return simdjson::validate_utf8(bytes.data(), bytes.size()); }

}  // namespace velk::net
