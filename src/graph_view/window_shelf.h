#pragma once
// Node windows out of view, taken out of ImGui's window lists while they stay
// out of view. ImGui 1.86 never drops a window it made: NewFrame, EndFrame,
// Render and the hover search visit every window of `g.Windows` each frame,
// and focus changes walk `g.WindowsFocusOrder`, so a graph of 50,000 nodes
// cost 50,000 windows a frame though only the few in view are begun. A shelved
// window keeps its state and its entry in `g.WindowsById` (ImGui still finds
// it by name); in both lists a stand-in window holds its place, so windows
// focused or made in the meantime stand above or below it exactly as they
// would have, and it comes back in its old place, right before it is begun.
// GUI thread only; one shelf per ImGui context, emptied when the context
// shuts down so that ImGui deletes every window it made.
#include <cstdint>
#include <deque>
#include <memory>
#include <unordered_map>
#include <vector>

struct ImGuiContext;
struct ImGuiWindow;

namespace velk::graph_view {

class WindowShelf {
public:
    // The shelf of the current ImGui context, made on first use.
    static WindowShelf& current();
    // Whether ImGui's state may still reach `window` (moving, hovered, active
    // item, navigation, an open popup): such a window stays in the lists.
    static bool referenced(const ImGuiWindow* window);

    // Takes `roots` (top-level windows, neither begun this frame nor in the
    // last, none referenced) and their child windows out of the lists.
    void set_aside(const std::vector<ImGuiWindow*>& roots);
    // Whether `window` is on the shelf.
    bool holds(const ImGuiWindow* window) const { return display_.where.contains(window); }
    // Puts a shelved root window and its child windows back in their places.
    void put_back(ImGuiWindow* window);
    // The same for many windows at once, in one pass over each list: a view
    // whose nodes come back all together (a new graph of the same names) must
    // not pay a pass per window.
    void put_back_all(const std::vector<ImGuiWindow*>& windows);
    // Tells apart the shelves of contexts made one after another at one address.
    std::uint64_t serial() const { return serial_; }
    std::size_t size() const { return display_.where.size(); }
    // Puts every shelved window back into the lists, in no particular order:
    // run when the context shuts down, before ImGui deletes its windows.
    void release_all();

    explicit WindowShelf(ImGuiContext& context);
    ~WindowShelf();
    WindowShelf(const WindowShelf&) = delete;
    WindowShelf& operator=(const WindowShelf&) = delete;

private:
    // Windows that stood next to each other in one list, and the stand-in
    // that holds their place there.
    struct Run {
        ImGuiWindow* stand_in = nullptr;
        std::deque<ImGuiWindow*> windows;
    };
    // One of ImGui's two lists: which run holds each shelved window, and the
    // runs by their stand-ins.
    struct List {
        std::unordered_map<const ImGuiWindow*, Run*> where;
        std::unordered_map<const ImGuiWindow*, std::unique_ptr<Run>> runs;
    };
    template <class Vector>
    void take(Vector& list, List& shelf, const std::vector<ImGuiWindow*>& leaving);
    template <class Vector>
    int restore(Vector& list, List& shelf, ImGuiWindow* window);
    template <class Vector>
    void restore_all(Vector& list, List& shelf, const std::vector<ImGuiWindow*>& windows);
    Run* new_run(List& shelf);
    void drop_run(List& shelf, Run* run);
    Run* merge(List& shelf, Run* first, Run* second);
    void pad();

    ImGuiContext& context_;
    std::uint64_t serial_;
    List display_;
    List focus_;
    std::unordered_map<const ImGuiWindow*, std::vector<ImGuiWindow*>> children_;
    // Stand-ins for nothing at the bottom of the display list: NewFrame
    // asserts that the focus list is not the longer one, and the two lists
    // can have their shelved windows in a different number of runs.
    std::vector<ImGuiWindow*> padding_;
};

}  // namespace velk::graph_view
