#include "app/settings_file.h"

namespace velk::app {

void load_settings_at_start(agent::Agent&) {}

}  // namespace velk::app
