/*
 * Ties each ImGui scope to a C++ object: the constructor opens it and the destructor closes it.
 * Guards on one block are destroyed in reverse order of declaration, which is the nesting ImGui
 * expects. Those that convert to bool tell the caller whether to draw the contents, and their
 * destructors decide separately whether a closing call is due. A guard must be a named local, as a
 * temporary would close its scope at the end of the statement.
 */
#pragma once
// RAII guards for every ImGui Begin/Push. The packaged ImGui aborts on an
// unbalanced pair even in release builds, so no drawing code calls End or Pop
// by hand: an early return is then always safe.
#include "ui/keyboard_nav.h"

#include <imgui.h>

#include <cstdint>
#include <string_view>

namespace velk::ui {

// A copied or moved guard would close the same scope twice. The last line has no semicolon, so
// each use supplies it.
#define VELK_UI_NO_COPY(T)        \
    T(const T&) = delete;         \
    T& operator=(const T&) = delete; \
    T(T&&) = delete;              \
    T& operator=(T&&) = delete

// Begin always needs End, whatever it returned.
class [[nodiscard]] Window {
public:
    // False means collapsed or fully clipped, so the contents can be skipped; the destructor still
    // ends the window.
    Window(const char* name, bool* open = nullptr, ImGuiWindowFlags flags = 0)
        : visible_(ImGui::Begin(name, open, flags)) {}
    ~Window() { ImGui::End(); }
    explicit operator bool() const { return visible_; }
    VELK_UI_NO_COPY(Window);

private:
    bool visible_;
};

// BeginChild always needs EndChild, whatever it returned.
class [[nodiscard]] Child {
public:
    Child(const char* id, ImVec2 size = {0, 0}, bool border = false, ImGuiWindowFlags flags = 0)
        : visible_(ImGui::BeginChild(id, size, border, flags)) {}
    // Takes an ID already computed, which ImGui uses as it is instead of hashing it with the ID
    // stack.
    Child(ImGuiID id, ImVec2 size = {0, 0}, bool border = false, ImGuiWindowFlags flags = 0)
        : visible_(ImGui::BeginChild(id, size, border, flags)) {}
    ~Child() { ImGui::EndChild(); }
    explicit operator bool() const { return visible_; }
    VELK_UI_NO_COPY(Child);

private:
    bool visible_;
};

// From here on, the guards that keep `open_` close only what did open: ImGui forbids the End call
// after these Begin calls return false.
class [[nodiscard]] Table {
public:
    Table(const char* id, int columns, ImGuiTableFlags flags = 0, ImVec2 outer = {0, 0}, float inner_width = 0)
        : open_(ImGui::BeginTable(id, columns, flags, outer, inner_width)) {}
    ~Table() {
        if (open_) ImGui::EndTable();
    }
    explicit operator bool() const { return open_; }
    VELK_UI_NO_COPY(Table);

private:
    bool open_;
};

// Shows only after `ImGui::OpenPopup` was called for the same id at the same level of the ID
// stack.
class [[nodiscard]] Popup {
public:
    explicit Popup(const char* id, ImGuiWindowFlags flags = 0) : open_(ImGui::BeginPopup(id, flags)) {}
    ~Popup() {
        if (open_) ImGui::EndPopup();
    }
    explicit operator bool() const { return open_; }
    VELK_UI_NO_COPY(Popup);

private:
    bool open_;
};

class [[nodiscard]] PopupModal {
public:
    PopupModal(const char* id, bool* open = nullptr, ImGuiWindowFlags flags = 0)
        : open_(ImGui::BeginPopupModal(id, open, flags)) {}
    ~PopupModal() {
        // ImGui has no separate end for modals; `EndPopup` closes both kinds.
        if (open_) ImGui::EndPopup();
    }
    explicit operator bool() const { return open_; }
    VELK_UI_NO_COPY(PopupModal);

private:
    bool open_;
};

// The closed box with its preview is drawn by the constructor; the body is wanted only while the
// list is open.
class [[nodiscard]] Combo {
public:
    Combo(const char* label, const char* preview, ImGuiComboFlags flags = 0)
        : open_(ImGui::BeginCombo(label, preview, flags)) {}
    ~Combo() {
        if (open_) ImGui::EndCombo();
    }
    explicit operator bool() const { return open_; }
    VELK_UI_NO_COPY(Combo);

private:
    bool open_;
};

class [[nodiscard]] Menu {
public:
    explicit Menu(const char* label, bool enabled = true) : open_(ImGui::BeginMenu(label, enabled)) {}
    ~Menu() {
        if (open_) ImGui::EndMenu();
    }
    explicit operator bool() const { return open_; }
    VELK_UI_NO_COPY(Menu);

private:
    bool open_;
};

class [[nodiscard]] TabBar {
public:
    explicit TabBar(const char* id, ImGuiTabBarFlags flags = 0) : open_(ImGui::BeginTabBar(id, flags)) {}
    ~TabBar() {
        if (open_) ImGui::EndTabBar();
    }
    explicit operator bool() const { return open_; }
    VELK_UI_NO_COPY(TabBar);

private:
    bool open_;
};

// Must be made while a `TabBar` guard is open, and be destroyed before it. True only for the tab
// whose contents are to be shown.
class [[nodiscard]] TabItem {
public:
    TabItem(const char* label, bool* open = nullptr, ImGuiTabItemFlags flags = 0)
        : open_(ImGui::BeginTabItem(label, open, flags)) {}
    ~TabItem() {
        if (open_) ImGui::EndTabItem();
    }
    explicit operator bool() const { return open_; }
    VELK_UI_NO_COPY(TabItem);

private:
    bool open_;
};

class [[nodiscard]] ListBox {
public:
    ListBox(const char* label, ImVec2 size = {0, 0}) : open_(ImGui::BeginListBox(label, size)) {}
    ~ListBox() {
        if (open_) ImGui::EndListBox();
    }
    explicit operator bool() const { return open_; }
    VELK_UI_NO_COPY(ListBox);

private:
    bool open_;
};

// TreeNode needs TreePop only when it returned true (and was not NoTreePushOnOpen).
class [[nodiscard]] TreeNode {
public:
    // The pointer is the node's identity, so the label may change without losing the open state.
    // Going through "%s" keeps a percent sign in the label from being read as a format.
    TreeNode(const void* id, ImGuiTreeNodeFlags flags, const char* text)
        : open_(ImGui::TreeNodeEx(id, flags, "%s", text)),
          pushed_(open_ && !(flags & ImGuiTreeNodeFlags_NoTreePushOnOpen)) {}
    ~TreeNode() {
        if (pushed_) ImGui::TreePop();
    }
    explicit operator bool() const { return open_; }
    VELK_UI_NO_COPY(TreeNode);

private:
    bool open_;
    // Must stay declared after `open_`: members are initialised in declaration order, and this one
    // is computed from it.
    bool pushed_;
};

// A tree node keyed by a fixed ASCII string of ours, with any text as its
// label (drawn through "%.*s"): the state stays when the label changes.
class [[nodiscard]] TreeNodeKey {
public:
    // The precision passes the length, so the view needs no terminating zero.
    TreeNodeKey(const char* key, ImGuiTreeNodeFlags flags, std::string_view text)
        : open_(ImGui::TreeNodeEx(key, flags, "%.*s", static_cast<int>(text.size()), text.data())),
          pushed_(open_ && !(flags & ImGuiTreeNodeFlags_NoTreePushOnOpen)) {}
    ~TreeNodeKey() {
        if (pushed_) ImGui::TreePop();
    }
    explicit operator bool() const { return open_; }
    VELK_UI_NO_COPY(TreeNodeKey);

private:
    bool open_;
    bool pushed_;
};

// Defined with the other hover helpers (whole_text.cpp).
void begin_tooltip();

// A tooltip kept inside the display (see `begin_tooltip`).
class [[nodiscard]] Tooltip {
public:
    Tooltip() { begin_tooltip(); }
    // Unconditional, so `begin_tooltip` has to leave a tooltip begun each time.
    ~Tooltip() { ImGui::EndTooltip(); }
    VELK_UI_NO_COPY(Tooltip);
};

// Once closed, the items inside count as one, for hover tests and for `SameLine` after it.
class [[nodiscard]] Group {
public:
    Group() { ImGui::BeginGroup(); }
    ~Group() { ImGui::EndGroup(); }
    VELK_UI_NO_COPY(Group);
};

// Greyed, out of the pointer's reach, and pressed by no key either.
class [[nodiscard]] Disabled {
public:
    // `BeginDisabled` is called for false too, because it pushes an entry either way and the
    // destructor always ends it. The keyboard activation is taken only when really disabled.
    explicit Disabled(bool disabled = true) : disabled_(disabled) {
        ImGui::BeginDisabled(disabled);
        if (disabled_) taken_ = take_nav_activation();
    }
    ~Disabled() {
        // Hands back what the constructor took, so items after this scope can still receive it.
        if (disabled_) give_back_nav_activation(taken_);
        ImGui::EndDisabled();
    }
    VELK_UI_NO_COPY(Disabled);

private:
    bool disabled_;
    // Filled only when `disabled_` is true, and read only then.
    NavActivation taken_;
};

// IDs come from integers or pointers, never from outside text (see STYLE).
class [[nodiscard]] Id {
public:
    explicit Id(int id) { ImGui::PushID(id); }
    explicit Id(const void* ptr) { ImGui::PushID(ptr); }
    // Folds both halves into the 32 bits ImGui takes, so the high half counts too:
    // 0x0000000100000002 becomes 1 ^ 2 = 3. Different hashes can fold to the same ID.
    explicit Id(std::uint64_t hash) { ImGui::PushID(static_cast<int>(hash ^ (hash >> 32))); }
    // Fixed ASCII keys only.
    explicit Id(const char* fixed_key) { ImGui::PushID(fixed_key); }
    ~Id() { ImGui::PopID(); }
    VELK_UI_NO_COPY(Id);
};

// Each guard pushes one colour and pops one, so several colours need several guards.
class [[nodiscard]] StyleColor {
public:
    StyleColor(ImGuiCol idx, ImVec4 colour) { ImGui::PushStyleColor(idx, colour); }
    StyleColor(ImGuiCol idx, ImU32 colour) { ImGui::PushStyleColor(idx, colour); }
    ~StyleColor() { ImGui::PopStyleColor(); }
    VELK_UI_NO_COPY(StyleColor);
};

// The overload must match the variable's own type: ImGui asserts when a float is given for an
// `ImVec2` variable, or the reverse.
class [[nodiscard]] StyleVar {
public:
    StyleVar(ImGuiStyleVar idx, float value) { ImGui::PushStyleVar(idx, value); }
    StyleVar(ImGuiStyleVar idx, ImVec2 value) { ImGui::PushStyleVar(idx, value); }
    ~StyleVar() { ImGui::PopStyleVar(); }
    VELK_UI_NO_COPY(StyleVar);
};

class [[nodiscard]] Font {
public:
    // A null font pushes ImGui's default one, so the pop stays balanced.
    explicit Font(ImFont* font) { ImGui::PushFont(font); }
    ~Font() { ImGui::PopFont(); }
    VELK_UI_NO_COPY(Font);
};

class [[nodiscard]] ItemWidth {
public:
    // A negative width leaves that many pixels free at the right edge of the window.
    explicit ItemWidth(float width) { ImGui::PushItemWidth(width); }
    ~ItemWidth() { ImGui::PopItemWidth(); }
    VELK_UI_NO_COPY(ItemWidth);
};

class [[nodiscard]] TextWrapPos {
public:
    // Zero wraps at the right edge of the content, a positive value at that x in the window, a
    // negative one turns wrapping off.
    explicit TextWrapPos(float pos = 0.0f) { ImGui::PushTextWrapPos(pos); }
    ~TextWrapPos() { ImGui::PopTextWrapPos(); }
    VELK_UI_NO_COPY(TextWrapPos);
};

class [[nodiscard]] ClipRect {
public:
    // With `intersect` the rectangle can only narrow the current one; without it, drawing may
    // reach outside the enclosing clip.
    ClipRect(ImVec2 min, ImVec2 max, bool intersect = true) { ImGui::PushClipRect(min, max, intersect); }
    ~ClipRect() { ImGui::PopClipRect(); }
    VELK_UI_NO_COPY(ClipRect);
};

#undef VELK_UI_NO_COPY

}  // namespace velk::ui
