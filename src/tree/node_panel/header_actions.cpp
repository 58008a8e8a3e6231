#include "tree/node_panel/header_actions.h"

#include "tree/host/host.h"

namespace velk::tree::node_panel {

void refresh_and_revert(Node& node) {
    node.refresh();
    NodeHeader& header = node.header_mut();
    header.info.revert();
    // A host edits its record beside the header; the record's unsent edit
    // belongs to the same edit and goes with it.
    if (auto* host = dynamic_cast<host::Host*>(&node)) host->info.revert();
    if (header.promise_update_info && header.promise_update_info->error) header.promise_update_info.reset();
}

void edit_or_apply(Node& node) {
    EditCopy<HeaderInfo>& info = node.header_mut().info;
    if (!info.is_editing())
        info.start_edit();
    else
        node.request_update();
}

}  // namespace velk::tree::node_panel

namespace velk::tree::node_panel {

void run_first_show(Node& node) {
    if (node.is_init()) return;
    node.request_status();
    node.set_init();
}

}  // namespace velk::tree::node_panel
