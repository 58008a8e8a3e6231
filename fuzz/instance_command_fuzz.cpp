// Server command replies as the instance's control view reads them: any
// body gives an output text, and an error only with a result code other
// than 0, which the error then names first.
#include "fuzz_support.h"
#include "tree/instance/control.h"

#include <fmt/format.h>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    velk::fuzz::quiet_log();
    const std::string_view body = velk::fuzz::as_text(data, size);
    const velk::tree::instance::CommandOutcome outcome = velk::tree::instance::decode_command_reply(body);
    if (outcome.error) {
        VELK_FUZZ_CHECK(!outcome.error->starts_with("0: "));
        VELK_FUZZ_CHECK(outcome.error->ends_with(outcome.output));
    }
    return 0;
}
