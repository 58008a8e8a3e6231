#pragma once
// The model half of the database's header poll, usable without a window.
#include "agent/view_reply.h"

namespace velk::tree::instance::database {

class Database;

// Takes the "db-info" reply: success replaces the statistics and special
// settings and drops the request; a failure keeps them and stays reported
// (in the request, or in `info_error` for a reply that did not read) until
// the next fetch.
agent::ViewReply poll_info(Database& db);

}  // namespace velk::tree::instance::database
