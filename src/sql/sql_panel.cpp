#include "sql/sql_panel.h"

namespace velk::sql {

SqlPanel::SqlPanel(agent::AgentHandle agent_handle, net::AddressCell address, std::string database_name,
                   std::string user_name)
    : database(std::move(database_name)),
      user(std::move(user_name)),
      agent(std::move(agent_handle)),
      addr(std::move(address)) {}

}  // namespace velk::sql
