#include "agent/presets/stateful.h"

#include "json/writer.h"

namespace velk::agent::presets {

void write_stateful(json::Writer& out, const Stateful& stateful) {
    out.key("stateful");
    switch (stateful.kind) {
        case Stateful::Kind::None: out.string("None"); break;
        case Stateful::Kind::New: out.string("New"); break;
        case Stateful::Kind::Existing: out.begin_object().member("Existing", stateful.id).end_object(); break;
        case Stateful::Kind::Close: out.begin_object().member("Close", stateful.id).end_object(); break;
    }
}

}  // namespace velk::agent::presets
