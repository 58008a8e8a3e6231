#pragma once
// A stored value with the operator's pending edit beside it. Readers see the
// edit while there is one; reverting drops it, confirming replaces the pair.
// Movable, not copyable; GUI thread only where it lives in a node.
#include <memory>
#include <utility>

namespace velk::tree {

template <class T>
class EditCopy {
public:
    EditCopy() = default;
    explicit EditCopy(T value) : stored_(std::move(value)) {}
    EditCopy(const EditCopy&) = delete;
    EditCopy& operator=(const EditCopy&) = delete;
    EditCopy(EditCopy&&) noexcept = default;
    EditCopy& operator=(EditCopy&&) noexcept = default;

    const T& current() const { return edit_ ? *edit_ : stored_; }
    const T& stored() const { return stored_; }
    T& stored_mut() { return stored_; }

    void start_edit() { edit_ = std::make_unique<T>(stored_); }
    T& edit() {
        if (!edit_) start_edit();
        return *edit_;
    }
    void revert() { edit_.reset(); }
    bool is_editing() const { return edit_ != nullptr; }

private:
    T stored_{};
    // Held apart: nearly every record of a large tree is never edited.
    std::unique_ptr<T> edit_;
};

}  // namespace velk::tree
