#pragma once
#include "agent/agent.h"

namespace velk::app {

// Looks the settings file up (VELK_CONFIG_PATH, else velk_config.toml in the
// working directory) and loads it into the Agent.
void load_settings_at_start(agent::Agent& agent);

}  // namespace velk::app
