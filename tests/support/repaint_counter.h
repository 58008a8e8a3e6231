#pragma once
// Counts the repaints that request completions ask for. The count lives in a
// shared cell, so a reply that lands after the test has ended (its transfer is
// never cancelled) still has somewhere to count.
#include "net/repaint.h"

#include <atomic>
#include <memory>

namespace velk::test {

class RepaintCounter {
public:
    net::RepaintContext context() const {
        return net::RepaintContext([count = count_] { count->fetch_add(1); });
    }
    int load() const { return count_->load(); }
    operator int() const { return load(); }

private:
    std::shared_ptr<std::atomic<int>> count_ = std::make_shared<std::atomic<int>>(0);
};

}  // namespace velk::test
