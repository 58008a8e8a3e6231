#pragma once
// Texts that a column, a panel's edge or a widget's face cuts show whole in a
// tooltip while hovered. One helper for all of them, so every cut text in the
// console answers a hover the same way. GUI thread only.
#include <imgui.h>

#include <string_view>

namespace velk::ui {

// Whether a text drawn from `left` and `width` wide reaches past what the
// current clip rectangle shows (a table column's, or the window's inner
// area, scrolled or not).
bool cut_by_clip(float left, float width);

// ImGui's BeginTooltip, kept inside the display: no larger than it, and
// where ImGui finds no side of the pointer with room for it (it would then
// put it at the pointer, reaching past the display's edge), moved inside.
// The texts drawn in it through `shown_text` fit it (`tooltip_text`). Ended
// by ImGui::EndTooltip; `Tooltip` (scope.h) is its guard.
void begin_tooltip();

// While the last item is hovered and `cut`: the whole `text` in a tooltip,
// wrapped at 40 font sizes or less, as far as the display holds it.
void whole_text_on_hover(std::string_view text, bool cut);

// A label drawn as it is (never a format string) that shows whole on hover
// when its clip rectangle cuts it.
void text_whole_on_hover(std::string_view text);

// ImGui's combo with a face that shows its whole preview on hover when the
// face cuts it. True while the list is open, as BeginCombo.
bool begin_combo(const char* label, const char* preview, ImGuiComboFlags flags = 0);

// The width of a combo whose face holds `face` whole, arrow included.
float combo_width_for(std::string_view face);

// The guard of `begin_combo`: EndCombo only when it opened.
class [[nodiscard]] FaceCombo {
public:
    FaceCombo(const char* label, const char* preview, ImGuiComboFlags flags = 0)
        : open_(begin_combo(label, preview, flags)) {}
    ~FaceCombo() {
        if (open_) ImGui::EndCombo();
    }
    explicit operator bool() const { return open_; }
    FaceCombo(const FaceCombo&) = delete;
    FaceCombo& operator=(const FaceCombo&) = delete;
    FaceCombo(FaceCombo&&) = delete;
    FaceCombo& operator=(FaceCombo&&) = delete;

private:
    bool open_;
};

}  // namespace velk::ui
