#include "tree/instance/instance_info.h"

#include "json/writer.h"

namespace velk::tree::instance {

std::string_view role_name(InstanceRole role) {
    switch (role) {
        case InstanceRole::Leader: return "Leader";
        case InstanceRole::Replica: return "Replica";
        case InstanceRole::Unknown: break;
    }
    return "Unknown";
}

std::string InstanceInfo::to_json() const {
    json::Writer out;
    out.begin_object()
        .member("backups_dir", backups_dir)
        .member("pgdata", pgdata)
        .member("port", port)
        .member("role", role_name(role))
        .key("use_metrics")
        .boolean(use_metrics)
        .end_object();
    return out.take();
}

}  // namespace velk::tree::instance
