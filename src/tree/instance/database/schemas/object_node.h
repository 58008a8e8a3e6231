#pragma once
// The node of one schema object: the common header, then the object record
// (its `ObjectInfo` and the kind's fields). The kind's panel is the
// `show_object` overload for its record, found by argument-dependent lookup;
// a column also names itself with its type. Object nodes load nothing: their
// one request is the Dependencies section's.
#include "info_rows/language.h"
#include "tree/node.h"

#include <concepts>
#include <string>
#include <string_view>
#include <utility>

namespace velk::tree::instance::database::schemas {

template <class Object>
class ObjectNode final : public Node {
public:
    ObjectNode(NodeHeader&& header, Object&& record) : Node(std::move(header)), object(std::move(record)) {}

    void show(Tree& tree, const info_rows::Language& lang) override { show_object(*this, object, tree, lang); }

    std::string label_for(std::string_view name) const override {
        if constexpr (requires { object_label(*this, name, object); })
            return object_label(*this, name, object);
        else
            return Node::label_for(name);
    }

    Object object;
};

}  // namespace velk::tree::instance::database::schemas
