#include "app/message_log.h"

#include <imgui.h>

namespace velk::app {

void show_message_log(const agent::Agent&, const info_rows::Language&) {}

}  // namespace velk::app
