#include "tree/instance/tab_stubs.h"

namespace velk::tree::instance {

void show_instance_space(Instance&, Tree&, const info_rows::Language&) {}

}  // namespace velk::tree::instance
