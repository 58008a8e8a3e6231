#pragma once
// A tab's state made on its first use: the owner says how to make it (with
// its agent, its address cell, its settings as they are then) and an owner
// whose tab is never opened never allocates it. A tree of many thousand
// instances of which a handful are ever opened builds and frees only these
// small holders. GUI thread only.
#include <memory>

namespace velk::tree::instance {

template <class T, class Owner>
class LazyState {
public:
    using Make = std::unique_ptr<T> (*)(const Owner&);

    // `owner` outlives the holder: it is the object holding it.
    LazyState(const Owner& owner, Make make) : owner_(&owner), make_(make) {}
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
        if (!value_) value_ = make_(*owner_);
        return *value_;
    }

    const Owner* owner_;
    Make make_;
    mutable std::unique_ptr<T> value_;
};

}  // namespace velk::tree::instance
