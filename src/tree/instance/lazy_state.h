#pragma once
// A tab's state made on its first use: the owner says how to make it (with
// its agent, its address cell, its settings as they are then) and an owner
// whose tab is never opened never allocates it. A tree of many thousand
// instances of which a handful are ever opened builds and frees only these
// small holders. GUI thread only.
#include <memory>

namespace velk::tree::instance {

// The owner says how each kind of state starts through its static member
// template `make_state<T>(const Owner&)`: one function for every holder of
// that kind, where a pointer in every holder would take room in every node.
template <class T, class Owner>
class LazyState {
public:
    // `owner` outlives the holder: it is the object holding it.
    explicit LazyState(const Owner& owner) : owner_(&owner) {}
    LazyState(const LazyState&) = delete;
    LazyState& operator=(const LazyState&) = delete;

    // Make the state on the first call, through a const holder too.
    T& operator*() { return get(); }
    T* operator->() { return &get(); }
    const T& operator*() const { return get(); }
    const T* operator->() const { return &get(); }
    // The state if it has been made, else null; makes nothing.
    T* made() const { return value_.get(); }

private:
    T& get() const {
        if (!value_) value_ = Owner::template make_state<T>(*owner_);
        return *value_;
    }

    const Owner* owner_;
    mutable std::unique_ptr<T> value_;
};

}  // namespace velk::tree::instance
