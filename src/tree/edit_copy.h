#pragma once
// A stored value with the operator's pending edit beside it. Readers see the
// edit while there is one; reverting drops it, confirming replaces the pair.
// Plain value; GUI thread only where it lives in a node.
#include <optional>
#include <utility>

namespace velk::tree {

template <class T>
class EditCopy {
public:
    EditCopy() = default;
    explicit EditCopy(T value) : stored_(std::move(value)) {}

    // The edit copy while one exists, else the stored value.
    const T& current() const { return edit_ ? *edit_ : stored_; }
    const T& stored() const { return stored_; }
    T& stored_mut() { return stored_; }
    const std::optional<T>& edit_copy() const { return edit_; }

    // The edit copy becomes a copy of the stored value.
    void start_edit() { edit_ = stored_; }
    // The edit copy, started from the stored value when there is none.
    T& edit() {
        if (!edit_) start_edit();
        return *edit_;
    }
    void revert() { edit_.reset(); }
    bool is_editing() const { return edit_.has_value(); }

private:
    T stored_{};
    std::optional<T> edit_;
};

}  // namespace velk::tree
