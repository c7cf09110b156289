#pragma once

#include "html/dom.h"

namespace tavio::html {

// The mode a browser renders the document in, and builds its tree in, by
// the document's doctype. An empty system identifier counts as a missing
// one, as chromium counts it: the tree does not tell them apart. A doctype
// with a fault the tree does not keep (`<!DOCTYPE html x>`) may make a
// quirks-mode document that is not told here.
QuirksMode browser_mode(const Node& document);

}  // namespace tavio::html
