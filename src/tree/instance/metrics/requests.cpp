/*
 * Builds the parameters of the metrics presets and sends the two requests that fill the tab. Both
 * parameter builders share range_members, so the instance and the range are written alike for the
 * list and for the samples.
 */
#include "tree/instance/metrics/requests.h"

#include "json/writer.h"

namespace velk::tree::instance::metrics {

agent::ConnStr metrics_conn_str(const agent::Agent& agent) {
    return agent::ConnStr{agent.host, agent.kvb_port, agent.metrics_db, "velk", std::nullopt};
}

std::string sql_literal(std::string_view text) {
    std::string out;
    out.reserve(text.size() + 2);
    out += '\'';
    for (const char c : text) {
        // Turns it's into 'it''s'; an empty text becomes '', still a valid literal.
        if (c == '\'') out += '\'';
        out += c;
    }
    out += '\'';
    return out;
}

namespace {

// Writes members only: the caller opens the object before and closes it after.
void range_members(json::Writer& w, std::string_view instance_name, const ui::TimePicker& from,
                   const ui::TimePicker& to) {
    w.member("instance_name", instance_name).member("start_dt", from.to_string()).member("finish_dt", to.to_string());
}

}  // namespace

std::string list_params(std::string_view instance_name, const ui::TimePicker& from, const ui::TimePicker& to) {
    json::Writer w;
    w.begin_object();
    range_members(w, instance_name, from, to);
    w.end_object();
    return w.take();
}

std::string data_params(std::string_view instance_name, const ui::TimePicker& from, const ui::TimePicker& to,
                        std::string_view metric_name, std::string_view name_ext) {
    json::Writer w;
    w.begin_object();
    range_members(w, instance_name, from, to);
    // A metric without extensions passes an empty name_ext, which is sent as the literal '' and
    // not left out.
    w.member("metric_name_list", sql_literal(metric_name)).member("metric_name_ext_list", sql_literal(name_ext));
    w.end_object();
    return w.take();
}

}  // namespace velk::tree::instance::metrics

namespace velk::tree::instance {

void request_metrics_config(MetricsPanel& panel) {
    // Emptied before the check below, so a panel without an agent or address shows nothing stale.
    // The generation must step along with the tree, because the side panel's kept rows point into
    // the old one.
    panel.metric_tree = metrics::MetricGroup{};
    ++panel.tree_generation;
    panel.config_rows.clear();
    panel.config_error.reset();
    panel.list_error.reset();
    if (!panel.agent || !panel.addr) return;
    const agent::Agent& ag = *panel.agent;
    // This request goes to the host of the instance, the one after it to the host in the settings.
    ag.send_preset(panel.addr->host,
                   agent::PresetRequest{std::string(metrics::kConfigPreset),
                                        agent::ConnStr::from_address(panel.addr, "velk")},
                   panel.config_request);
    ag.send_preset_params(ag.host, std::string(metrics::kListPreset), metrics::metrics_conn_str(ag),
                          metrics::list_params(panel.instance_name, panel.range.from, panel.range.to),
                          panel.list_request);
}

}  // namespace velk::tree::instance
