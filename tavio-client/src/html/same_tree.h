#pragma once

#include <span>

#include "html/dom.h"

namespace tavio::html {

// Whether the two trees hold the same nodes in the same places: kinds,
// namespaces, names, attributes in order, texts and doctype. The children
// of the nodes of `a` listed in `left_out` are not compared, only the nodes
// themselves.
bool same_tree(const Node& a, const Node& b, std::span<const Node* const> left_out = {});

}  // namespace tavio::html
