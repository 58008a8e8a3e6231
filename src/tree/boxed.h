#pragma once
// Holders for the parts of a node that nearly every node of a large tree
// leaves empty: each takes one pointer in the node until something first
// writes to it, instead of the room of the whole value. A reload builds and
// frees tens of thousands of nodes, and their size is what it pays for.
// GUI thread only, like the nodes.
#include <memory>
#include <optional>
#include <utility>

namespace velk::tree {

// An optional value behind a pointer. It reads and is written like a
// `std::optional<T>`, and it stands in for one where a function takes
// `std::optional<T>&` (the request senders and pollers fill such fields):
// that conversion makes the holder. Once made, the holder stays until the
// owner goes, so a reference taken through the conversion stays valid
// however the value is reset or replaced afterwards.
template <class T>
class BoxedOptional {
public:
    BoxedOptional() = default;
    BoxedOptional(const BoxedOptional&) = delete;
    BoxedOptional& operator=(const BoxedOptional&) = delete;
    BoxedOptional(BoxedOptional&&) noexcept = default;
    // Moves the value, not the holder: a reference into this one's holder
    // stays valid.
    BoxedOptional& operator=(BoxedOptional&& other) {
        if (this == &other) return *this;
        if (other.has_value())
            slot() = std::move(*other.box_);
        else
            reset();
        return *this;
    }

    BoxedOptional& operator=(std::nullopt_t) {
        reset();
        return *this;
    }
    BoxedOptional& operator=(std::optional<T> value) {
        if (value || box_) slot() = std::move(value);
        return *this;
    }
    BoxedOptional& operator=(T value) {
        slot() = std::move(value);
        return *this;
    }

    template <class... Args>
    T& emplace(Args&&... args) {
        return slot().emplace(std::forward<Args>(args)...);
    }
    void reset() {
        if (box_) box_->reset();
    }

    bool has_value() const { return box_ && box_->has_value(); }
    explicit operator bool() const { return has_value(); }
    T& operator*() { return **box_; }
    const T& operator*() const { return **box_; }
    T* operator->() { return &**box_; }
    const T* operator->() const { return &**box_; }

    // The optional itself, for the functions that take one.
    operator std::optional<T>&() { return slot(); }  // NOLINT: stands where an optional did
    operator const std::optional<T>&() const { return box_ ? *box_ : none(); }  // NOLINT

    friend bool operator==(const BoxedOptional& held, std::nullopt_t) { return !held.has_value(); }

private:
    std::optional<T>& slot() {
        if (!box_) box_ = std::make_unique<std::optional<T>>();
        return *box_;
    }
    static const std::optional<T>& none() {
        static const std::optional<T> empty;
        return empty;
    }

    std::unique_ptr<std::optional<T>> box_;
};

// A value behind a pointer, made (default-constructed) when something first
// changes it. Until then readers see a shared default value.
template <class T>
class BoxedValue {
public:
    BoxedValue() = default;
    BoxedValue(BoxedValue&&) noexcept = default;
    BoxedValue& operator=(BoxedValue&&) noexcept = default;

    T& operator*() { return made(); }
    T* operator->() { return &made(); }
    const T& operator*() const { return box_ ? *box_ : none(); }
    const T* operator->() const { return &**this; }
    // Whether something has reached for it to change it.
    bool is_made() const { return box_ != nullptr; }

private:
    T& made() {
        if (!box_) box_ = std::make_unique<T>();
        return *box_;
    }
    static const T& none() {
        static const T empty{};
        return empty;
    }

    std::unique_ptr<T> box_;
};

}  // namespace velk::tree
