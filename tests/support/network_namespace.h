#pragma once
// For tests that take the network away from a request: a process of their
// own in a network namespace of its own, whose loopback they switch.

namespace velk::test {

// Switches the loopback interface of the calling thread's network namespace.
bool set_loopback(bool up);

// Whether this process may make a network namespace of its own and switch
// its loopback (root, or a user namespace that allows it); tried in a child.
bool can_make_network_namespace();

// Moves the calling thread, and the threads it starts later, into a fresh
// network namespace with its loopback up: nothing they send leaves it.
bool enter_network_namespace();

}  // namespace velk::test
