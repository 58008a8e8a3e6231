#include "graph_view/window_shelf.h"

#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <unordered_set>

namespace velk::graph_view {
namespace {

// Gives each shelf a number of its own, so a later shelf differs from an earlier one even if it is
// built at the same address.
std::uint64_t g_next_serial = 1;

// Keyed by context: a shelf lives as long as its context and is emptied by
// the context's shutdown hook, before ImGui deletes the windows of its list.
std::unordered_map<ImGuiContext*, std::unique_ptr<WindowShelf>>& shelves() {
    static std::unordered_map<ImGuiContext*, std::unique_ptr<WindowShelf>> map;
    return map;
}

void shutdown_hook(ImGuiContext* context, ImGuiContextHook*) {
    auto& map = shelves();
    const auto it = map.find(context);
    if (it == map.end()) return;
    it->second->release_all();
    map.erase(it);
}

// ImGui keeps each root window's `FocusOrder` equal to its index in the focus
// list and asserts on it.
void renumber(ImVector<ImGuiWindow*>& focus_order) {
    for (int i = 0; i < focus_order.Size; ++i) focus_order[i]->FocusOrder = static_cast<short>(i);
}

int index_of(const ImVector<ImGuiWindow*>& list, const ImGuiWindow* window) {
    for (int i = 0; i < list.Size; ++i)
        if (list[i] == window) return i;
    return -1;
}

}  // namespace

WindowShelf& WindowShelf::current() {
    ImGuiContext* context = ImGui::GetCurrentContext();
    auto& map = shelves();
    if (const auto it = map.find(context); it != map.end()) return *it->second;
    // Registered once per context, when its shelf is first made. ImGui stores a copy, so a local
    // hook is enough.
    ImGuiContextHook hook;
    hook.Type = ImGuiContextHookType_Shutdown;
    hook.Callback = shutdown_hook;
    ImGui::AddContextHook(context, &hook);
    return *map.emplace(context, std::make_unique<WindowShelf>(*context)).first->second;
}

WindowShelf::WindowShelf(ImGuiContext& context) : context_(context), serial_(g_next_serial++) {}

// A shelf still holding windows when the program ends belongs to a context
// that was never shut down; its windows die with the process.
WindowShelf::~WindowShelf() = default;

// True if the current context still points at the window, or at a child whose root it is, through
// its hover, focus, navigation or popup state. `set_aside` does not ask this itself.
bool WindowShelf::referenced(const ImGuiWindow* window) {
    const ImGuiContext& g = *GImGui;
    const auto reaches = [window](const ImGuiWindow* w) { return w && (w == window || w->RootWindow == window); };
    for (const ImGuiWindow* w :
         {g.CurrentWindow, g.HoveredWindow, g.HoveredWindowUnderMovingWindow, g.MovingWindow, g.WheelingWindow,
          g.ActiveIdWindow, g.ActiveIdPreviousFrameWindow, g.NavWindow, g.NavWindowingTarget,
          g.NavWindowingTargetAnim, g.NavWindowingListWindow})
        if (reaches(w)) return true;
    for (const ImGuiPopupData& p : g.OpenPopupStack)
        if (reaches(p.Window) || reaches(p.SourceWindow)) return true;
    for (const ImGuiPopupData& p : g.BeginPopupStack)
        if (reaches(p.Window) || reaches(p.SourceWindow)) return true;
    return false;
}

WindowShelf::Run* WindowShelf::new_run(List& shelf) {
    auto run = std::make_unique<Run>();
    // A window of no use to ImGui: never begun, so never active, hovered,
    // rendered or focusable, and kept out of the settings file.
    ImGuiWindow* stand_in = IM_NEW(ImGuiWindow)(&context_, "##graph_shelf");
    stand_in->Flags = ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoMouseInputs | ImGuiWindowFlags_NoNav |
                      ImGuiWindowFlags_NoFocusOnAppearing;
    // Begin would normally set these. Without it they stay null, and ImGui follows them from
    // windows it finds in its lists.
    stand_in->RootWindow = stand_in->RootWindowForTitleBarHighlight = stand_in->RootWindowForNav = stand_in;
    run->stand_in = stand_in;
    Run* raw = run.get();
    shelf.runs.emplace(stand_in, std::move(run));
    return raw;
}

void WindowShelf::drop_run(List& shelf, Run* run) {
    ImGuiWindow* stand_in = run->stand_in;
    shelf.runs.erase(stand_in);
    IM_DELETE(stand_in);
}

// `first` must stand directly before `second` in the list. Only the returned run is still alive
// afterwards.
WindowShelf::Run* WindowShelf::merge(List& shelf, Run* first, Run* second) {
    // The shorter run moves into the longer one, so that shelving a few
    // windows next to thousands costs the few.
    if (first->windows.size() >= second->windows.size()) {
        for (ImGuiWindow* w : second->windows) {
            first->windows.push_back(w);
            shelf.where[w] = first;
        }
        drop_run(shelf, second);
        return first;
    }
    // Backwards, so that pushing to the front keeps the order: [A,B] before [C,D,E] pushes B, then
    // A, giving [A,B,C,D,E].
    for (auto it = first->windows.rbegin(); it != first->windows.rend(); ++it) {
        second->windows.push_front(*it);
        shelf.where[*it] = second;
    }
    drop_run(shelf, first);
    return second;
}

// Rebuilds the list in one pass. With B and C leaving, A B C D becomes A S D, where S stands for
// the run [B,C]. Windows not found in the list are ignored.
template <class Vector>
void WindowShelf::take(Vector& list, List& shelf, const std::vector<ImGuiWindow*>& leaving_windows) {
    const std::unordered_set<const ImGuiWindow*> leaving(leaving_windows.begin(), leaving_windows.end());
    Vector kept;
    kept.reserve(list.Size);
    // The run being gathered: windows leaving next to each other, and runs
    // already shelved that they touch, become one run under one stand-in.
    Run* open = nullptr;
    for (ImGuiWindow* w : list) {
        if (leaving.contains(w)) {
            if (!open) open = new_run(shelf);
            open->windows.push_back(w);
            shelf.where[w] = open;
        } else if (const auto it = shelf.runs.find(w); it != shelf.runs.end()) {
            open = open ? merge(shelf, open, it->second.get()) : it->second.get();
        } else {
            if (open) kept.push_back(open->stand_in);
            open = nullptr;
            kept.push_back(w);
        }
    }
    if (open) kept.push_back(open->stand_in);
    list.swap(kept);
}

// Brings back one window, splitting its run around it, and returns its new index. The window must
// be shelved in this list, or `at` throws.
template <class Vector>
int WindowShelf::restore(Vector& list, List& shelf, ImGuiWindow* window) {
    Run* run = shelf.where.at(window);
    shelf.where.erase(window);
    int at = index_of(list, run->stand_in);
    IM_ASSERT(at >= 0);
    const auto it = std::find(run->windows.begin(), run->windows.end(), window);
    const std::size_t before = static_cast<std::size_t>(it - run->windows.begin());
    const std::size_t after = run->windows.size() - before - 1;
    if (before == 0 && after == 0) {
        list[at] = window;
        drop_run(shelf, run);
        return at;
    }
    // The shorter side of the run gets a stand-in of its own.
    if (before <= after) {
        Run* front = nullptr;
        if (before > 0) {
            front = new_run(shelf);
            for (std::size_t i = 0; i < before; ++i) {
                front->windows.push_back(run->windows[i]);
                shelf.where[run->windows[i]] = front;
            }
        }
        run->windows.erase(run->windows.begin(), run->windows.begin() + static_cast<std::ptrdiff_t>(before + 1));
        if (front) list.insert(list.Data + at++, front->stand_in);
        list.insert(list.Data + at, window);
        return at;
    }
    Run* back = nullptr;
    if (after > 0) {
        back = new_run(shelf);
        for (std::size_t i = before + 1; i < run->windows.size(); ++i) {
            back->windows.push_back(run->windows[i]);
            shelf.where[run->windows[i]] = back;
        }
    }
    run->windows.erase(run->windows.begin() + static_cast<std::ptrdiff_t>(before), run->windows.end());
    list.insert(list.Data + at + 1, window);
    if (back) list.insert(list.Data + at + 2, back->stand_in);
    return at + 1;
}

void WindowShelf::set_aside(const std::vector<ImGuiWindow*>& roots) {
    if (roots.empty()) return;
    ImGuiContext& g = context_;
    const std::unordered_set<const ImGuiWindow*> root_set(roots.begin(), roots.end());
    // A root's child windows leave the display list with it; only roots are
    // in the focus list.
    std::vector<ImGuiWindow*> leaving = roots;
    for (ImGuiWindow* w : g.Windows) {
        // Passes over windows that are not children, are their own root, or belong to a root that
        // stays.
        if (!(w->Flags & ImGuiWindowFlags_ChildWindow) || w->RootWindow == w || !root_set.contains(w->RootWindow))
            continue;
        leaving.push_back(w);
        // Remembered by root, so that putting the root back also finds its children.
        children_[w->RootWindow].push_back(w);
    }
    take(g.Windows, display_, leaving);
    take(g.WindowsFocusOrder, focus_, roots);
    renumber(g.WindowsFocusOrder);
    pad();
}

void WindowShelf::put_back(ImGuiWindow* window) {
    ImGuiContext& g = context_;
    // Windows that are not shelved are left alone; `restore` would throw on them.
    if (!display_.where.contains(window)) return;
    restore(g.Windows, display_, window);
    if (const auto it = children_.find(window); it != children_.end()) {
        for (ImGuiWindow* child : it->second)
            if (display_.where.contains(child)) restore(g.Windows, display_, child);
        children_.erase(it);
    }
    if (focus_.where.contains(window)) {
        restore(g.WindowsFocusOrder, focus_, window);
        // Also replaces the outdated index the window kept while it was shelved.
        renumber(g.WindowsFocusOrder);
    }
    pad();
}

// Does the work of many `restore` calls in one pass over the list, rebuilding just the runs that
// lose a window. Windows not shelved here are skipped.
template <class Vector>
void WindowShelf::restore_all(Vector& list, List& shelf, const std::vector<ImGuiWindow*>& windows) {
    std::unordered_set<const ImGuiWindow*> back;
    std::unordered_set<const Run*> touched;
    for (ImGuiWindow* w : windows)
        if (const auto it = shelf.where.find(w); it != shelf.where.end()) {
            back.insert(w);
            touched.insert(it->second);
        }
    if (back.empty()) return;
    Vector out;
    out.reserve(list.Size + static_cast<int>(back.size() + touched.size()));
    for (ImGuiWindow* w : list) {
        const auto found = shelf.runs.find(w);
        if (found == shelf.runs.end() || !touched.contains(found->second.get())) {
            out.push_back(w);
            continue;
        }
        // The run's windows in order: those coming back stand on their own,
        // each stretch of the others keeps a run (the first one this run).
        Run* run = found->second.get();
        std::deque<ImGuiWindow*> windows_of_run;
        // Emptied first, so the run can be refilled with its first remaining stretch while the old
        // contents are walked.
        windows_of_run.swap(run->windows);
        Run* stretch = nullptr;
        for (ImGuiWindow* x : windows_of_run) {
            if (back.contains(x)) {
                shelf.where.erase(x);
                if (stretch) out.push_back(stretch->stand_in);
                stretch = nullptr;
                out.push_back(x);
                continue;
            }
            if (!stretch) {
                stretch = run ? run : new_run(shelf);
                run = nullptr;
            }
            stretch->windows.push_back(x);
            shelf.where[x] = stretch;
        }
        if (stretch) out.push_back(stretch->stand_in);
        // Every window of the run came back.
        if (run) drop_run(shelf, run);
    }
    list.swap(out);
}

void WindowShelf::put_back_all(const std::vector<ImGuiWindow*>& windows) {
    if (windows.empty()) return;
    ImGuiContext& g = context_;
    // Children are added for the display list only, as the focus list holds just roots.
    std::vector<ImGuiWindow*> display = windows;
    for (ImGuiWindow* w : windows)
        if (const auto it = children_.find(w); it != children_.end()) {
            display.insert(display.end(), it->second.begin(), it->second.end());
            children_.erase(it);
        }
    restore_all(g.Windows, display_, display);
    restore_all(g.WindowsFocusOrder, focus_, windows);
    renumber(g.WindowsFocusOrder);
    pad();
}

void WindowShelf::release_all() {
    ImGuiContext& g = context_;
    // Order no longer matters: ImGui is about to delete every window listed.
    ImVector<ImGuiWindow*> windows;
    const std::unordered_set<const ImGuiWindow*> padding(padding_.begin(), padding_.end());
    for (ImGuiWindow* w : g.Windows)
        if (!display_.runs.contains(w) && !padding.contains(w)) windows.push_back(w);
    // Shelved windows go back in so that ImGui deletes them too.
    for (const auto& [stand_in, run] : display_.runs)
        for (ImGuiWindow* w : run->windows) windows.push_back(w);
    g.Windows.swap(windows);
    ImVector<ImGuiWindow*> focus;
    for (ImGuiWindow* w : g.WindowsFocusOrder)
        if (!focus_.runs.contains(w)) focus.push_back(w);
    g.WindowsFocusOrder.swap(focus);
    for (List* list : {&display_, &focus_}) {
        for (auto& [stand_in, run] : list->runs) IM_DELETE(run->stand_in);
        list->runs.clear();
        list->where.clear();
    }
    children_.clear();
    for (ImGuiWindow* w : padding_) IM_DELETE(w);
    padding_.clear();
}

// ImGui asserts that the focus list is no longer than the display list, which shelving can break.
// With display order A B C D and focus order A C B D, shelving A and B leaves S C D against S1 C
// S2 D: 3 entries against 4, so one padding window is added.
void WindowShelf::pad() {
    ImGuiContext& g = context_;
    const int need = g.WindowsFocusOrder.Size - (g.Windows.Size - static_cast<int>(padding_.size()));
    while (static_cast<int>(padding_.size()) < need) {
        ImGuiWindow* w = IM_NEW(ImGuiWindow)(&context_, "##graph_shelf_padding");
        w->Flags = ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoMouseInputs | ImGuiWindowFlags_NoNav |
                   ImGuiWindowFlags_NoFocusOnAppearing;
        w->RootWindow = w->RootWindowForTitleBarHighlight = w->RootWindowForNav = w;
        g.Windows.push_front(w);
        padding_.push_back(w);
    }
    // `need` is negative when the display list is longer by itself; the clamp to 0 then removes
    // all the padding.
    while (!padding_.empty() && static_cast<int>(padding_.size()) > std::max(need, 0)) {
        ImGuiWindow* w = padding_.back();
        padding_.pop_back();
        const int at = index_of(g.Windows, w);
        // Taken out of the list before it is deleted, so ImGui never meets a dead pointer.
        if (at >= 0) g.Windows.erase(g.Windows.Data + at);
        IM_DELETE(w);
    }
}

}  // namespace velk::graph_view
