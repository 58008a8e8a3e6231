// The bounded text drawing over arbitrary bytes, in a headless ImGui frame:
// every helper that hands outside text to the toolkit (labels, a cut label's
// hover, a cell of a fitted table, a read-only field and a field of a reply's
// value, a link, a button caption, a tooltip's text), the prefix they cut and
// the lines a tooltip keeps. The toolkit's own checks abort on a broken
// scope, what reached a draw list stays within what a bounded line may take,
// and a tooltip stays inside the display.
#include "app/fonts.h"
#include "fuzz_support.h"
#include "text/utf8.h"
#include "ui/fit_table.h"
#include "ui/labels.h"
#include "ui/scope.h"
#include "ui/shown_text.h"
#include "ui/text_input.h"
#include "ui/whole_text.h"

#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <string>

using namespace velk;

namespace {

void check_prefix(std::string_view text, std::size_t limit) {
    const std::string_view head = ui::shown_prefix(text, limit);
    VELK_FUZZ_CHECK(head.data() == text.data());
    VELK_FUZZ_CHECK(head.size() <= text.size());
    VELK_FUZZ_CHECK(text.size() <= limit ? head.size() == text.size() : head.size() <= limit);
    // A well-formed text is never cut inside a code point.
    if (text::is_valid_utf8(text)) VELK_FUZZ_CHECK(text::is_valid_utf8(head));
}

// The prefixes a tooltip keeps grow with the lines asked for, up to the text.
void check_wrapped_lines(std::string_view text) {
    const std::string_view head = ui::shown_prefix(text, ui::kShownWrappedBytes);
    std::size_t last = 0;
    for (const std::size_t lines : {std::size_t{0}, std::size_t{1}, std::size_t{2}, std::size_t{7}, std::size_t{5000}}) {
        const std::size_t end = ui::wrapped_lines_end(head, 150.0f, lines);
        VELK_FUZZ_CHECK(end <= head.size());
        VELK_FUZZ_CHECK(end >= last);
        last = end;
    }
}

void draw(std::string_view text, std::string& scratch, std::string& field) {
    ImGui::SetNextWindowPos({0, 0});
    ImGui::SetNextWindowSize({900, 550});
    ui::Window window("fuzz", nullptr, ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_HorizontalScrollbar);
    ui::text(text);
    ui::text_whole_on_hover(text);
    // Hovered: a tooltip of the text, wherever it breaks.
    {
        const ui::Tooltip tip;
        ui::text(text);
        check_wrapped_lines(text);
    }
    ui::truncated_label(text, 120.0f);
    ui::link_label(text);
    ui::first_line_label(text);
    ImGui::Button(ui::IdLabel(text, "b").c_str());
    ui::read_only_field("##read_only", text, scratch);
    ui::input_text("##field", field);
    if (ui::Table table{"##cells", 2, ImGuiTableFlags_SizingFixedFit | ImGuiTableFlags_Resizable}) {
        ImGui::TableSetupColumn("##a", ImGuiTableColumnFlags_WidthFixed, 100.0f);
        ImGui::TableSetupColumn("##b", ImGuiTableColumnFlags_WidthFixed, 100.0f);
        const ui::FitColumns fit{ui::rows_key(text.data(), text.size())};
        ImGui::TableNextRow();
        ImGui::TableSetColumnIndex(0);
        ui::cell_text(text);
        ImGui::TableSetColumnIndex(1);
        ui::cell_text(ui::shown_line(text));
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::quiet_log();
    fuzz::offline();
    ImGui::CreateContext();
    ImGuiIO& io = ImGui::GetIO();
    io.IniFilename = nullptr;
    io.DisplaySize = {900, 550};
    io.DeltaTime = 1.0f / 60.0f;
    app::install_fonts(*io.Fonts);
    unsigned char* pixels = nullptr;
    int w = 0, h = 0;
    io.Fonts->GetTexDataAsRGBA32(&pixels, &w, &h);
    io.Fonts->SetTexID(reinterpret_cast<ImTextureID>(static_cast<intptr_t>(1)));
    // Over the first lines, so that the hover paths run too.
    io.MousePos = {20, 12};
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text = fuzz::as_text(data, size);
    for (std::size_t limit : {std::size_t{0}, std::size_t{1}, std::size_t{3}, size / 2, ui::kShownLineBytes})
        check_prefix(text, limit);

    std::string scratch;
    std::string field(text);
    for (int frame = 0; frame < 2; ++frame) {
        ImGui::NewFrame();
        draw(text, scratch, field);
        ImGui::Render();
        for (const ImGuiWindow* w : ImGui::GetCurrentContext()->Windows) {
            VELK_FUZZ_CHECK(w->DrawList->VtxBuffer.Size <= static_cast<int>(16 * ui::kShownLineBytes));
            VELK_FUZZ_CHECK(w->DrawList->IdxBuffer.Size <= static_cast<int>(24 * ui::kShownLineBytes));
            if (w->Active && (w->Flags & ImGuiWindowFlags_Tooltip)) {
                VELK_FUZZ_CHECK(w->Size.x <= 900.0f && w->Size.y <= 550.0f);
            }
        }
    }
    // A value too long for a field to edit is left as it was.
    if (size > ui::kShownLineBytes) VELK_FUZZ_CHECK(field == text);
    return 0;
}
