// The config and HBA readers on arbitrary reply bodies, then the row choice
// over whatever read: a reply gives rows or an error, and the chosen rows are
// always a subset of the rows in their order.
#include "fuzz_support.h"
#include "tree/instance/config/config_panel.h"
#include "tree/instance/hba/hba_panel.h"

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string_view>

using namespace velk::tree::instance;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const bool offline = (velk::fuzz::offline(), true);
    (void)offline;
    const std::string_view body(reinterpret_cast<const char*>(data), size);
    auto agent = std::make_shared<velk::agent::Agent>();
    auto addr = velk::net::make_address("h", 5432);

    if (auto settings = config::decode_common_settings(body)) {
        config::ConfigPanel panel(agent, addr);
        const std::size_t count = settings->size();
        config::apply_common_settings(panel, std::move(*settings));
        std::size_t grouped = 0;
        for (const auto& [key, list] : panel.settings) grouped += list.size();
        if (grouped != count) std::abort();
        panel.filter.name = body.substr(0, size % 3);
        panel.changed = size % 2;
        if (panel.chosen_rows().size() > count) std::abort();
    }

    if (auto rules = hba::decode_hba_settings(body)) {
        hba::HbaPanel panel(agent, addr);
        const std::size_t count = rules->size();
        hba::apply_hba_settings(panel, std::move(*rules));
        if (panel.cells().size() != count) std::abort();
        panel.filter.database_filter = body.substr(0, size % 4);
        std::uint32_t last = 0;
        bool first = true;
        for (std::uint32_t i : panel.chosen_rows()) {
            if (i >= count || (!first && i <= last)) std::abort();
            last = i;
            first = false;
        }
    }
    return 0;
}
