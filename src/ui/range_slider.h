#pragma once
// A slider with two handles on one scale, for a range [lo, hi] (the rows a
// result view renders, a heat span). Values are floats; callers round as
// they need.
#include <imgui.h>

#include <optional>

namespace velk::ui {

// How a slider is drawn beyond its handles.
struct RangeSliderLook {
    float width = 0.0f;   // 0: the width left
    float height = 0.0f;  // 0: the frame height
    // A track shaded from `low` at the scale's start to `high` at its end
    // (linear RGBA, as ImGui colours are), in place of the frame colour.
    std::optional<ImVec4> low;
    std::optional<ImVec4> high;
    // A disabled slider is greyed and takes no input.
    bool enabled = true;
    // The two values written on the track.
    bool show_values = true;
};

// Keeps both values inside [min, max] and lo at most hi.
void clamp_range(float& lo, float& hi, float min, float max);

// The value at screen x on a track from x0 to x1 over [min, max].
float range_value_at(float x, float x0, float x1, float min, float max);

// `id` is a fixed key of ours; `width` 0 takes the width left. A press
// takes the nearer handle, which then follows the pointer and cannot pass
// the other one. True in the frame a value changed.
bool range_slider(const char* id, float& lo, float& hi, float min, float max, float width = 0.0f);
bool range_slider(const char* id, float& lo, float& hi, float min, float max, const RangeSliderLook& look);

}  // namespace velk::ui
