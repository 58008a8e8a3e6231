#pragma once
// The states of the instance panel's tabs, as far as the instance itself
// fills them when it is made: the agent, the address cell and the starting
// values. The views that own each tab add their lists, filters and requests.
// Plain values held by the instance; GUI thread only.
#include "agent/agent.h"
#include "agent/pending_request.h"
#include "net/socket_address.h"
#include "tree/instance/backup/backup_panel.h"
#include "tree/instance/cache/cache.h"
#include "tree/instance/config/config_panel.h"
#include "tree/instance/hba/hba_panel.h"
#include "tree/instance/log/log_tab.h"
#include "tree/instance/maps.h"
#include "tree/instance/metrics/metrics_tab.h"
#include "tree/instance/space/instance_space.h"
#include "tree/node.h"
#include "tree/space/space_chunk.h"
#include "ui/time_picker.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace velk::tree::instance {

enum class InstanceTab : std::uint8_t { Info, Sql, Config, Hba, Log, Backup, Space, Metrics, Cache };

using config::ConfigPanel;
using hba::HbaPanel;

using backup::BackupPanel;

}  // namespace velk::tree::instance
