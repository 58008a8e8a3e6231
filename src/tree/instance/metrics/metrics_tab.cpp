/*
 * Carries the metrics tab's data from the agent's replies to what the plots and the side tree
 * show. The metric list becomes a tree of dotted names, which is flattened into rows; a chosen
 * metric and extension become a chart entry with its own request, whose samples are scaled into
 * points and then into a plot line. The polls share one helper that keeps a decode error on show
 * after its request is gone. A refetch spans two steps: fetch notes the picked metric and its
 * pairs before dropping the charts, and poll_list asks for them again once the new list has been
 * built.
 */
#include "tree/instance/metrics/metrics_tab.h"

#include "agent/decode.h"
#include "log/log.h"
#include "text/contains.h"
#include "text/unescape.h"
#include "tree/instance/metrics/requests.h"

#include <algorithm>

namespace velk::tree::instance::metrics {

namespace {

constexpr std::string_view kAgentTarget = "velk::agent";

std::string list_type_name(std::string_view element) { return "Vec<" + std::string(element) + ">"; }

template <class T, class Read>
json::Result<std::vector<T>> decode_list(agent::Agent& agent, std::string_view body, Read read) {
    return agent::decode_body_as<std::vector<T>>(&agent, agent::OnCode::EndSession, body, read);
}

// A view's poll with a decode error kept for display: while the request is
// gone and `kept` holds a text, the mark stays. `decode` returns the error.
agent::ViewReply poll_kept(std::optional<agent::PendingRequest>& field, std::optional<std::string>& kept,
                           const agent::AgentHandle& agent, std::string_view op, std::string_view type_name,
                           const agent::BodyDecoder& decode) {
    using State = agent::ViewReply::State;
    if (!field) {
        agent::ViewReply out;
        if (kept) {
            out.state = State::Failed;
            out.detail = *kept;
        }
        return out;
    }
    // Copied before the poll, which may empty the field, because the reply and the log line below
    // still need the name.
    const std::string name = field->name;
    const std::optional<net::RepaintContext> none;
    agent::ViewReply reply =
        agent::poll_view_reply(field, kMetricsTarget, op, agent ? agent->repaint_ctx : none, decode);
    reply.name = name;
    if (reply.state == State::DecodeFailed) {
        // The decoder's record first, as every session-rule reader writes it,
        // then the view's own.
        log::error(kAgentTarget, "{}: parse error: {}", list_type_name(type_name), reply.detail);
        log::error(kMetricsTarget, "{} -> {}", name, reply.detail);
        // The log lines above carry the raw detail; the shown text is unescaped. This call still
        // reports DecodeFailed, and later ones report Failed from the kept text.
        reply.detail = text::unescape_output_owned(std::move(reply.detail));
        kept = reply.detail;
    }
    return reply;
}

}  // namespace

MetricEntry make_metric_entry(const MetricParsed& parsed) {
    MetricEntry e;
    // "node.cpu.load" is labelled "load"; a name without a dot is its own label.
    const std::size_t dot = parsed.metric_name.rfind('.');
    e.label = dot == std::string::npos ? parsed.metric_name : parsed.metric_name.substr(dot + 1);
    e.metric_name = parsed.metric_name;
    // Without a description the entry keeps its defaults: an empty comment, coefficient 0 and unit
    // Units.
    if (parsed.metric_desc) {
        e.comment = parsed.metric_desc->metric_comment;
        e.unit_coeff = parsed.metric_desc->unit_coeff;
        e.unit = parsed.metric_desc->metric_unit;
    }
    e.name_ext_list = parsed.metric_name_ext_list;
    return e;
}

MetricGroup build_metric_tree(const std::vector<MetricParsed>& list) {
    MetricGroup root;
    root.name = "Metrics";
    for (const MetricParsed& m : list) {
        // Each name is walked from the root, making the groups it lacks. "cpu" and "cpu.load"
        // share the node "cpu", which then holds a metric and also has a child.
        MetricGroup* node = &root;
        std::string_view rest = m.metric_name;
        while (true) {
            const std::size_t dot = rest.find('.');
            // With no dot left, substr up to npos takes the whole rest as the last segment.
            const std::string_view segment = rest.substr(0, dot);
            auto it = node->children.find(segment);
            if (it == node->children.end()) {
                it = node->children.emplace(std::string(segment), MetricGroup{}).first;
                it->second.name = std::string(segment);
            }
            node = &it->second;
            if (dot == std::string_view::npos) break;
            rest.remove_prefix(dot + 1);
        }
        node->metric = std::make_shared<MetricEntry>(make_metric_entry(m));
    }
    return root;
}

bool metric_group_matches(const MetricGroup& group, std::string_view filter) {
    if (filter.empty()) return true;
    if (group.metric && group.metric->label.find(filter) != std::string::npos) return true;
    return std::any_of(group.children.begin(), group.children.end(),
                       [&](const auto& child) { return metric_group_matches(child.second, filter); });
}

namespace {

// Post-order: whether the group matches, and its rows appended after its
// own header (the header row is inserted first, then removed when nothing
// below matches), so each node is visited once whatever the depth.
bool flatten_into(MetricGroup& node, std::string_view filter, int depth, std::vector<TreeRow>& out) {
    if (node.metric) {
        // A node holding a metric is that metric only; its children are not
        // reachable.
        if (node.metric->label.find(filter) == std::string::npos) return false;
        out.push_back({&node, depth});
        return true;
    }
    // Marks where this node's header goes, so that one resize can take back the header and
    // whatever was added below it. With three rows already out, at is 3 and body is 4.
    const std::size_t at = out.size();
    out.push_back({&node, depth});
    bool matches = filter.empty();
    const std::size_t body = out.size();
    for (auto& [name, child] : node.children) {
        // The children of a closed group are still visited, since a match among them decides
        // whether its header is shown; their rows are cut again straight away.
        const std::size_t before = out.size();
        if (flatten_into(child, filter, depth + 1, out)) matches = true;
        if (!node.open) out.resize(before);
    }
    // An empty filter counts as a match, so a tree without metrics still gives its root row. A
    // filter that matches nothing gives no rows at all, not even the root.
    if (!matches) {
        out.resize(at);
        return false;
    }
    if (!node.open) out.resize(body);
    return true;
}

}  // namespace

// The rows hold plain pointers into the tree under root, so they must not outlive it: poll_list
// replaces the tree and raises tree_generation when it does.
std::vector<TreeRow> flatten_tree(MetricGroup& root, std::string_view filter) {
    const std::string lowered = text::to_lower(filter);
    std::vector<TreeRow> rows;
    flatten_into(root, lowered, 0, rows);
    return rows;
}

std::string chart_label(std::string_view metric_name, std::string_view name_ext) {
    std::string out(metric_name);
    if (!name_ext.empty()) {
        out += ':';
        out += name_ext;
    }
    return out;
}

std::map<Instant, double> chart_points(const MetricEntry& metric, const std::vector<TimeValueParsed>& samples) {
    std::map<Instant, double> points;
    for (const TimeValueParsed& s : samples)
        points.insert_or_assign(s.dt, scale_value(metric.unit, metric.unit_coeff, s.value));
    return points;
}

plot::LineSummary chart_line(const std::map<Instant, double>& points) {
    std::vector<std::pair<double, double>> xy;
    xy.reserve(points.size());
    // The map is ordered by instant, so x never falls. Samples at 10.2 s and 10.8 s both land on x
    // = 10, as two points in their order.
    for (const auto& [at, value] : points) {
        // Whole seconds, the fraction dropped toward zero.
        const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(at.time_since_epoch()).count();
        xy.emplace_back(static_cast<double>(seconds), value);
    }
    return plot::LineSummary(std::move(xy));
}

// Without an agent or a metric nothing is sent or recorded. The request is stored in the entry
// before the entry moves into the map, so a chart of the same pair is replaced together with its
// old points, error and request.
void request_metrics_data(MetricsPanel& panel, const std::shared_ptr<MetricEntry>& metric, std::string_view name_ext) {
    if (!panel.agent || !metric) return;
    const agent::Agent& ag = *panel.agent;
    ChartKey key{metric->metric_name, std::string(name_ext)};
    ChartEntry entry;
    entry.label = chart_label(metric->metric_name, name_ext);
    entry.agent = panel.agent;
    entry.metric = metric;
    ag.send_preset_params(ag.host, std::string(kDataPreset), metrics_conn_str(ag),
                          data_params(panel.instance_name, panel.range.from, panel.range.to, metric->metric_name,
                                      name_ext),
                          entry.request);
    // The key is copied here because the summary group below takes it by move.
    panel.charts.insert_or_assign(key, std::move(entry));
    auto group = panel.summary.find(metric->unit);
    if (group == panel.summary.end()) {
        SummaryGroup g;
        g.name = std::string(unit_symbol(metric->unit));
        g.unit = metric->unit;
        group = panel.summary.emplace(metric->unit, std::move(g)).first;
    }
    group->second.items.push_back(std::move(key));
}

// The key is read again after the chart is erased, so pass a copy and not a reference into charts
// or into a group's items. A group left without items stays in the summary.
void remove_pair(MetricsPanel& panel, const ChartKey& key) {
    panel.charts.erase(key);
    for (auto& [unit, group] : panel.summary) std::erase(group.items, key);
}

void clear_charts(MetricsPanel& panel) {
    panel.charts.clear();
    panel.summary.clear();
}

void fetch(MetricsPanel& panel) {
    // The strong handle keeps the picked entry alive after its tree is replaced, so poll_list can
    // still compare it with the selection.
    panel.refetched_metric = panel.selected_metric.lock();
    panel.refetched_pairs.clear();
    // The pairs must be read before clear_charts empties the map. Only charts of the picked metric
    // are noted; those of other metrics do not come back.
    if (panel.refetched_metric)
        for (const auto& [key, chart] : panel.charts)
            if (key.first == panel.refetched_metric->metric_name) panel.refetched_pairs.push_back(key.second);
    clear_charts(panel);
    request_metrics_config(panel);
}

// Follows the same split at dots as build_metric_tree. A name that is only a group gives null too:
// "cpu" when the list has just "cpu.load".
std::shared_ptr<MetricEntry> find_metric(const MetricGroup& root, std::string_view metric_name) {
    const MetricGroup* node = &root;
    std::string_view rest = metric_name;
    while (true) {
        const std::size_t dot = rest.find('.');
        const auto it = node->children.find(rest.substr(0, dot));
        if (it == node->children.end()) return nullptr;
        node = &it->second;
        if (dot == std::string_view::npos) return node->metric;
        rest.remove_prefix(dot + 1);
    }
}

bool has_chart(const Charts& charts, std::string_view metric_name) {
    // Keys sort by name and then by extension, and the empty extension sorts first, so the search
    // lands on the metric's first chart if it has one.
    const auto it = charts.lower_bound(ChartKey{std::string(metric_name), std::string()});
    return it != charts.end() && it->first.first == metric_name;
}

json::Result<std::vector<MetricParsed>> decode_metric_list(agent::Agent& agent, std::string_view body) {
    return decode_list<MetricParsed>(agent, body, read_metric_list);
}

json::Result<std::vector<TimeValueParsed>> decode_samples(agent::Agent& agent, std::string_view body) {
    return decode_list<TimeValueParsed>(agent, body, read_time_values);
}

json::Result<std::vector<MetricsConfig>> decode_config(agent::Agent& agent, std::string_view body) {
    return decode_list<MetricsConfig>(agent, body, read_metrics_config);
}

agent::ViewReply poll_list(MetricsPanel& panel) {
    if (!panel.agent) return {};
    // Set only when a list arrived and decoded. A failed one leaves the old tree, its generation
    // and the pairs noted by fetch as they were.
    bool built = false;
    agent::ViewReply reply =
        poll_kept(panel.list_request, panel.list_error, panel.agent, "get_info", kMetricParsedType,
                  [&](std::string_view body) -> std::optional<json::Error> {
                      auto list = decode_metric_list(*panel.agent, body);
                      if (!list) return list.error();
                      panel.metric_tree = build_metric_tree(*list);
                      ++panel.tree_generation;
                      built = true;
                      return std::nullopt;
                  });
    // After "fetch", the new list's entry of the metric picked before takes
    // its place, with its charts over the new range; a metric the new list
    // lacks is no longer picked. A metric picked meanwhile stays.
    if (built && panel.refetched_metric && panel.selected_metric.lock() == panel.refetched_metric) {
        const std::shared_ptr<MetricEntry> again = find_metric(panel.metric_tree, panel.refetched_metric->metric_name);
        // A null result empties the weak link, which is how a metric missing from the new list
        // stops being picked.
        panel.selected_metric = again;
        if (again)
            for (const std::string& name_ext : panel.refetched_pairs) request_metrics_data(panel, again, name_ext);
    }
    // The notes are dropped after the first list that reads, even if another metric was picked
    // meanwhile, so a later list does not ask for the old pairs again.
    if (built) {
        panel.refetched_metric.reset();
        panel.refetched_pairs.clear();
    }
    return reply;
}

agent::ViewReply poll_chart(ChartEntry& chart) {
    if (!chart.agent) return {};
    return poll_kept(chart.request, chart.error, chart.agent, "get_data", kTimeValueParsedType,
                     [&](std::string_view body) -> std::optional<json::Error> {
                         auto samples = decode_samples(*chart.agent, body);
                         if (!samples) return samples.error();
                         // The metric gives the unit and coefficient for scaling. The new points
                         // replace the old set whole, and the line is then made from them; a body
                         // that does not decode leaves both untouched.
                         if (chart.metric) chart.points = chart_points(*chart.metric, *samples);
                         chart.line = chart_line(chart.points);
                         return std::nullopt;
                     });
}

agent::ViewReply poll_config(MetricsPanel& panel) {
    if (!panel.agent) return {};
    return poll_kept(panel.config_request, panel.config_error, panel.agent, "get_config", kMetricsConfigType,
                     [&](std::string_view body) -> std::optional<json::Error> {
                         auto rows = decode_config(*panel.agent, body);
                         if (!rows) return rows.error();
                         // Replaced only after a full decode, so the earlier rows stay when a
                         // reply fails.
                         panel.config_rows = std::move(*rows);
                         return std::nullopt;
                     });
}

}  // namespace velk::tree::instance::metrics
