/*
 * Draws one fixed label as the whole page, ignoring the language.
 */
#include "tree/cluster/unknown.h"

#include <imgui.h>

namespace velk::tree::cluster {

void Unknown::show(Tree&, const info_rows::Language&) { ImGui::TextUnformatted(kUnknownClusterText); }

}  // namespace velk::tree::cluster
