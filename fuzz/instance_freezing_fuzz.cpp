// The instance's freezing replies on arbitrary bytes: each of the four
// decoders on the body, then each poll of an instance's space state taking
// the same bytes as a status-200 reply, which must agree with its decoder.
#include "fuzz_support.h"
#include "text/utf8.h"
#include "tree/instance/space/freezing_records.h"
#include "tree/instance/space/space_tab.h"

#include <cstdint>
#include <string>

using namespace velk;
using tree::instance::InstanceSpace;

namespace {

agent::PendingRequest answered(std::string_view name, const std::string& body) {
    auto [sender, receiver] = net::make_slot<net::Reply>();
    net::HttpReply http;
    http.response = net::Response{200, "OK", body};
    if (text::is_valid_utf8(body)) http.text = body;
    sender.send(net::Reply(std::move(http)));
    return agent::PendingRequest{std::string(name), std::nullopt, std::move(receiver), 1};
}

// The poll took the reply: decoded (and agreeing with the decoder), or
// failed with a kept error that says something and the figure unchanged.
template <class Poll, class Field, class Unchanged>
void check_poll(InstanceSpace& space, std::optional<agent::PendingRequest>& request,
                std::optional<tree::instance::database::space::KeptError>& kept, std::string_view preset,
                const std::string& body, bool decodes, Poll poll, Field&, Unchanged unchanged) {
    request = answered(preset, body);
    const auto status = poll(space);
    VELK_FUZZ_CHECK(!request);
    VELK_FUZZ_CHECK(status.decoded == decodes);
    if (status.decoded) {
        VELK_FUZZ_CHECK(!kept);
    } else {
        VELK_FUZZ_CHECK(kept && !kept->text.empty() && kept->name == preset);
        VELK_FUZZ_CHECK(unchanged());
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool quiet = (fuzz::quiet_log(), fuzz::offline(), true);
    (void)quiet;
    const std::string body(fuzz::as_text(data, size));
    const bool utf8 = text::is_valid_utf8(body);

    agent::Agent scratch;
    auto xids = utf8 ? tree::instance::decode_available_xids(&scratch, body)
                     : json::Result<std::optional<tree::instance::AvailableXids>>(std::unexpected(json::Error{"x"}));
    auto vacuums = utf8 ? tree::instance::decode_vacuum_list(&scratch, body)
                        : json::Result<std::vector<tree::instance::VacuumMonitoring>>(std::unexpected(json::Error{"x"}));
    auto horizons = utf8 ? tree::instance::decode_db_horizons(&scratch, body)
                         : json::Result<std::vector<tree::instance::FrozenHorizonDB>>(std::unexpected(json::Error{"x"}));
    auto settings = utf8 ? tree::instance::decode_frozen_settings(body)
                         : json::Result<tree::instance::FrozenSettingsVec>(std::unexpected(json::Error{"x"}));
    fuzz::check_outcome(xids);
    fuzz::check_outcome(vacuums);
    fuzz::check_outcome(horizons);
    fuzz::check_outcome(settings);
    // The three decoders that end the session agree on whether it ended.
    if (xids || vacuums || horizons) VELK_FUZZ_CHECK(scratch.messages.empty());

    InstanceSpace space;
    space.agent = std::make_shared<agent::Agent>();
    space.agent->ticket = "T";
    const tree::instance::AvailableXids sentinel{1, "sentinel", 2, 3};
    space.avail_xids = sentinel;
    space.vacuum_list.resize(1);
    space.db_horizons.resize(2);
    space.frozen_settings.resize(3);
    check_poll(space, space.avail_xids_request, space.avail_xids_failure, tree::instance::kAvailXidsPreset, body,
               xids.has_value(), tree::instance::poll_available_xids, space.avail_xids,
               [&] { return space.avail_xids == sentinel; });
    check_poll(space, space.vacuum_request, space.vacuum_failure, tree::instance::kVacuumPreset, body,
               vacuums.has_value(), tree::instance::poll_vacuum_list, space.vacuum_list,
               [&] { return space.vacuum_list.size() == 1; });
    check_poll(space, space.db_horizons_request, space.db_horizons_failure, tree::instance::kDbHorizonsPreset, body,
               horizons.has_value(), tree::instance::poll_db_horizons, space.db_horizons,
               [&] { return space.db_horizons.size() == 2; });
    check_poll(space, space.frozen_settings_request, space.frozen_settings_failure,
               tree::instance::kFrozenSettingsPreset, body, settings.has_value(),
               tree::instance::poll_frozen_settings, space.frozen_settings,
               [&] { return space.frozen_settings.size() == 3; });
    if (xids) VELK_FUZZ_CHECK(space.avail_xids == *xids);
    if (vacuums) VELK_FUZZ_CHECK(space.vacuum_list == *vacuums);
    if (horizons) VELK_FUZZ_CHECK(space.db_horizons == *horizons);
    if (settings) VELK_FUZZ_CHECK(space.frozen_settings == *settings);
    // Only the shared decoder's replies end the session, and they end it
    // exactly when a non-zero code failed them.
    VELK_FUZZ_CHECK(space.agent->messages.size() == scratch.messages.size());
    return 0;
}
