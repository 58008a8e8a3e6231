/*
 * Keeps a pair of floats as an ordered range and lets the pointer drag either end along one track.
 * The slider first normalises the caller's values, reserves its space, then turns a press into a
 * choice of handle. While the press lasts, the pointer's position becomes a value through
 * `range_value_at` and is written straight to the caller's floats. Drawing comes last, so it shows
 * the values of this frame.
 */
#include "ui/range_slider.h"

#include "ui/scope.h"

#include <imgui.h>
#include <imgui_internal.h>

#include <fmt/format.h>

#include <algorithm>
#include <cmath>

namespace velk::ui {

// With `max` below `min` the range collapses and both values become `min`. Infinities and NaN are
// replaced before the clamp, since NaN would pass through it. Over 0 to 10, `lo` 8 and `hi` 3 come
// out as 3 and 8.
void clamp_range(float& lo, float& hi, float min, float max) {
    if (max < min) max = min;
    if (!std::isfinite(lo)) lo = min;
    if (!std::isfinite(hi)) hi = max;
    lo = std::clamp(lo, min, max);
    hi = std::clamp(hi, min, max);
    if (lo > hi) std::swap(lo, hi);
}

// Positions off the track take the nearer end. On a track from 100 to 300 over 0 to 10, x 150
// gives t 0.25 and the value 2.5.
float range_value_at(float x, float x0, float x1, float min, float max) {
    // A track without length would divide by zero below.
    if (x1 <= x0) return min;
    const float t = std::clamp((x - x0) / (x1 - x0), 0.0f, 1.0f);
    return min + t * (max - min);
}

bool range_slider(const char* id, float& lo, float& hi, float min, float max, float width) {
    RangeSliderLook look;
    look.width = width;
    return range_slider(id, lo, hi, min, max, look);
}

bool range_slider(const char* id, float& lo, float& hi, float min, float max, const RangeSliderLook& look) {
    ImGuiWindow* window = ImGui::GetCurrentWindow();
    // Runs even when the window skips its items, and a value it corrects is not reported as
    // changed.
    clamp_range(lo, hi, min, max);
    if (window->SkipItems) return false;
    Disabled greyed(!look.enabled);
    const ImGuiStyle& style = ImGui::GetStyle();
    const ImGuiID gid = window->GetID(id);
    const float width = look.width > 0.0f ? look.width : ImGui::GetContentRegionAvail().x;
    const float height = look.height > 0.0f ? look.height : ImGui::GetFrameHeight();
    const ImVec2 pos = window->DC.CursorPos;
    const ImRect bb(pos, ImVec2(pos.x + std::max(width, height * 2), pos.y + height));
    ImGui::ItemSize(bb, style.FramePadding.y);
    if (!ImGui::ItemAdd(bb, gid)) return false;

    // Handles are centred on their value, so the track is inset by half a handle to keep them
    // inside the box at both ends.
    const float grab = std::max(style.GrabMinSize, height * 0.5f);
    const float x0 = bb.Min.x + grab * 0.5f, x1 = bb.Max.x - grab * 0.5f;
    // Equal bounds would divide by zero, so both handles then stand at the start.
    const auto x_of = [&](float v) { return max > min ? x0 + (v - min) / (max - min) * (x1 - x0) : x0; };

    bool hovered = false, held = false;
    ImGui::ButtonBehavior(bb, gid, &hovered, &held, ImGuiButtonFlags_PressedOnClick);
    // Which handle is held (0 low, 1 high) lives in the toolkit's memory
    // under the slider while the press lasts.
    ImGuiStorage* storage = window->DC.StateStorage;
    const ImGuiID which_key = gid + 1;
    bool changed = false;
    if (held) {
        const float mx = ImGui::GetIO().MousePos.x;
        // Chosen once per press: choosing again in later frames could switch handles when they
        // meet.
        if (ImGui::IsItemActivated()) {
            const float dl = std::fabs(mx - x_of(lo)), dh = std::fabs(mx - x_of(hi));
            // On a tie the pointer's side decides, so handles on one spot can part.
            const int which = dl < dh ? 0 : dh < dl ? 1 : (mx < x_of(lo) ? 0 : 1);
            storage->SetInt(which_key, which);
        }
        const float v = range_value_at(mx, x0, x1, min, max);
        if (storage->GetInt(which_key, 0) == 0) {
            // With `hi` at 6 and the pointer at 8, `lo` stops at 6.
            const float nv = std::min(v, hi);
            changed = nv != lo;
            lo = nv;
        } else {
            const float nv = std::max(v, lo);
            changed = nv != hi;
            hi = nv;
        }
        if (changed) ImGui::MarkItemEdited(gid);
    }

    ImDrawList* dl = window->DrawList;
    const ImU32 frame = ImGui::GetColorU32(held ? ImGuiCol_FrameBgActive : hovered ? ImGuiCol_FrameBgHovered : ImGuiCol_FrameBg);
    // Shading needs both colours; one alone leaves the plain frame.
    if (look.low && look.high) {
        // GetColorU32 applies the style's alpha, so a disabled track greys too.
        dl->AddRectFilledMultiColor(bb.Min, bb.Max, ImGui::GetColorU32(*look.low), ImGui::GetColorU32(*look.high),
                                    ImGui::GetColorU32(*look.high), ImGui::GetColorU32(*look.low));
        if (hovered || held) dl->AddRect(bb.Min, bb.Max, frame, style.FrameRounding);
    } else {
        dl->AddRectFilled(bb.Min, bb.Max, frame, style.FrameRounding);
    }
    const float cy = bb.GetCenter().y;
    dl->AddRectFilled(ImVec2(x_of(lo), cy - 2), ImVec2(x_of(hi), cy + 2), ImGui::GetColorU32(ImGuiCol_SliderGrab));
    // `hi` is drawn second, so it covers `lo` where they overlap.
    for (float v : {lo, hi}) {
        const float x = x_of(v);
        dl->AddRectFilled(ImVec2(x - grab * 0.5f, bb.Min.y + 2), ImVec2(x + grab * 0.5f, bb.Max.y - 2),
                          ImGui::GetColorU32(held ? ImGuiCol_SliderGrabActive : ImGuiCol_SliderGrab), style.GrabRounding);
    }
    if (!look.show_values) return changed;
    const std::string label = fmt::format("{:.1f} - {:.1f}", lo, hi);
    ImGui::RenderTextClipped(bb.Min, bb.Max, label.c_str(), label.c_str() + label.size(), nullptr, ImVec2(0.5f, 0.5f));
    return changed;
}

}  // namespace velk::ui
