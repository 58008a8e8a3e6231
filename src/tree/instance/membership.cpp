/*
 * Draws the row that links an instance to its host and cluster and, in edit mode, sends the agent
 * the request to move it. The row first settles an earlier pick, then draws the links or the
 * drop-down. A picked cluster is kept in cluster_choice while its request is pending, and as long
 * as that cluster is alive its name stands as plain text where the drop-down was.
 */
#include "tree/instance/membership.h"

#include "info_rows/info_rows.h"
#include "json/writer.h"
#include "tree/tree.h"
#include "ui/labels.h"
#include "ui/scope.h"
#include "ui/shown_text.h"
#include "ui/whole_text.h"

#include <fmt/format.h>
#include <imgui.h>

#include <algorithm>

namespace velk::tree::instance {

std::string cluster_action_params(const NodeId& instance, const std::optional<NodeId>& cluster) {
    json::Writer w;
    w.begin_object().member("instance", instance.to_json());
    if (cluster) {
        // The oid gets a writer of its own because cluster_id goes in as finished text, not as a
        // nested object: oid 7 becomes the string {"oid":7}.
        json::Writer oid;
        oid.begin_object().member("oid", cluster->oid).end_object();
        w.member("cluster", cluster->to_json()).member("cluster_id", oid.take());
    }
    w.end_object();
    return w.take();
}

void set_instance_cluster(Instance& inst, const std::optional<NodeId>& cluster) {
    const agent::AgentHandle agent = inst.header().agent;
    const agent::ConnStr block = agent->conn_str();
    const std::string params = cluster_action_params(inst.id(), cluster);
    const std::string host = agent->host;
    agent->push_preset_params(host, std::string(cluster ? kUpdateCluster : kUnsetCluster), block, params);
}

void settle_cluster_choice(Instance& inst) {
    if (!inst.cluster_choice) return;
    const auto& pending = inst.header().agent->pending_actions;
    const bool waiting = std::ranges::any_of(pending, [](const agent::PendingRequest& r) { return r.name == kUpdateCluster; });
    if (!waiting) inst.cluster_choice.reset();
}

void cluster_choice_menu(const std::optional<NodeId>& current, const info_rows::Language& lang, Instance& inst,
                         const agent::ClusterRegistry& index) {
    // The outer optional tells whether a row was clicked, the inner one what it means: an empty
    // inner value is the "none" row, which sends the unset action.
    std::optional<std::optional<NodeId>> picked;
    if (ImGui::Selectable(fmt::format("{}###cluster_none", info_rows::tr_or_missing(lang, "none")).c_str(),
                          !current))
        picked = std::optional<NodeId>();
    int key = 0;
    for (const auto& [id, weak] : index) {
        // The registry holds weak links, so a cluster that is gone is skipped and takes no key.
        const NodeRef cluster = weak.lock();
        if (!cluster) continue;
        ui::Id scope(++key);
        // The cluster's name is outside text: shown, never part of the ID.
        const ui::IdLabel caption(cluster->name(), "cluster");
        if (ImGui::Selectable(caption.c_str(), current && *current == cluster->id())) picked = cluster->id();
    }
    if (!picked) return;
    // Picking "none" leaves cluster_choice empty, so the drop-down stays in place for that action.
    inst.cluster_choice = *picked;
    set_instance_cluster(inst, *picked);
}

void instance_mode_info(Instance& inst, const info_rows::Language& lang, Tree& tree) {
    // Settling comes before drawing, so a finished request brings the drop-down back in this same
    // frame.
    settle_cluster_choice(inst);
    // A clicked link is only noted here; the selection changes once the whole row is drawn.
    NodeRef go_to;
    if (const NodeRef host = inst.host_parent.lock()) {
        ImGui::AlignTextToFramePadding();
        ImGui::TextUnformatted(info_rows::tr_or_missing(lang, "host"));
        ImGui::SameLine();
        if (ui::link_label(host->name(), 1)) go_to = host;
        ImGui::SameLine();
    }
    const NodeRef cluster = inst.cluster_parent.lock();
    if (!inst.header().info.is_editing()) {
        if (cluster) {
            ImGui::TextUnformatted(info_rows::tr_or_missing(lang, "cluster"));
            ImGui::SameLine();
            if (ui::link_label(cluster->name(), 2)) go_to = cluster;
        }
    } else {
        ImGui::TextUnformatted(info_rows::tr_or_missing(lang, "cluster"));
        ImGui::SameLine();
        const auto index = inst.header().agent->cluster_nodes;
        NodeRef chosen;
        if (index && inst.cluster_choice)
            if (const auto it = index->find(*inst.cluster_choice); it != index->end()) chosen = it->second.lock();
        if (chosen) {
            // Waiting for the agent: no second pick until this one settles.
            ui::text(chosen->name());
        } else {
            const std::string preview = cluster ? cluster->name() : info_rows::tr_or_missing(lang, "none");
            // The text's width plus 40, but at least 160: a 100 wide name gives 160, a 200 wide
            // one 240.
            ImGui::SetNextItemWidth(std::max(ui::shown_line_width(preview) + 40.0f, 160.0f));
            ui::FaceCombo combo("##cluster_choice", preview.c_str());
            if (combo && index) {
                std::optional<NodeId> current;
                if (cluster) current = cluster->id();
                cluster_choice_menu(current, lang, inst, *index);
            }
        }
    }
    ImGui::NewLine();
    if (go_to) tree.select_node(go_to);
}

}  // namespace velk::tree::instance
