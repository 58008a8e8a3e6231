// The page of a strovel cluster node: the bottom panel, and above it the
// "info" reply and the map view.
#include "tree/cluster/strovel/strovel_cluster.h"

#include "info_rows/language.h"
#include "ui/labels.h"
#include "ui/panels.h"
#include "ui/scope.h"

#include <imgui.h>

namespace velk::tree::cluster::strovel {

namespace {

// The spinner or the "err" icon, with the request's name or its error as
// the hover text; an HTTP failure also shows the reply body.
void draw_reply_state(const ReplyState& state) {
    using Kind = ReplyState::Kind;
    switch (state.kind) {
        case Kind::None: return;
        case Kind::Pending:
            ui::spinner();
            if (ImGui::IsItemHovered()) {
                ui::Tooltip tip;
                ui::text(state.name);
            }
            return;
        case Kind::Stored:
        case Kind::Failed:
        case Kind::HttpFailed:
            ui::text(info_rows::icon("err"));
            if (ImGui::IsItemHovered()) {
                ui::Tooltip tip;
                ui::text(state.text);
                if (state.body) ui::text(*state.body);
            }
            return;
    }
}

}  // namespace

bool handle_strovel_reply(StrovelCluster& node, std::optional<agent::PendingRequest>& slot, std::string_view log_name,
                          ui::FunctionRef<void(StrovelCluster&)> success) {
    const ReplyState state = poll_strovel_reply(node, slot, log_name, success);
    draw_reply_state(state);
    return state.go_on;
}

void show_strovel_panel(StrovelCluster& node, Tree& tree, const info_rows::Language& lang) {
    ui::split_panel(
        "strovel_page", ui::Edge::Bottom, node.bottom_panel, [&] { strovel_bottom_panel(node, lang); },
        [&] { strovel_panel(node, tree, lang); });
}

void strovel_panel(StrovelCluster& node, Tree& tree, const info_rows::Language& lang) {
    const net::RepaintContext repaint = node.repaint_ctx().value_or(net::RepaintContext{});
    // A failed "info" shows its icon; the map view follows all the same.
    handle_strovel_reply(node, node.info_request, "get_status",
                         [&](StrovelCluster& n) { strovel_parse_info(n, repaint); });
    ui::Child area{"strovel_map"};
    strovel_map_view(node, tree, lang);
}

void strovel_map_view(StrovelCluster& node, Tree&, const info_rows::Language& lang) {
    const net::RepaintContext repaint = node.repaint_ctx().value_or(net::RepaintContext{});
    handle_strovel_reply(node, node.map_request, "get_members",
                         [&](StrovelCluster& n) { strovel_parse_map(n, repaint); });
    if (node.members.empty()) {
        ui::text(info_rows::tr_or_missing(lang, "list_is_empty"));
        return;
    }
}

void strovel_bottom_panel(StrovelCluster&, const info_rows::Language&) {}

}  // namespace velk::tree::cluster::strovel
