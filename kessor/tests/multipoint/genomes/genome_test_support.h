// Test-only walk of genomes, independent of the genome walkers under test.
#pragma once

#include <vector>

#include "zovp/multipoint/genomes/genomes.h"

// Calls onLeaf with every leaf occurrence of the genome, left to right (null children skipped).
template <class OnLeaf>
void mpForEachLeaf(const KivGenomeI* genome, OnLeaf&& onLeaf) {
  std::vector<const KivGenomeI*> stack{genome};
  while (!stack.empty()) {
    const KivGenomeI* x = stack.back();
    stack.pop_back();
    if (!x) continue;
    if (x->isType(KivKSREANodeI::GetTypeInfo())) {
      auto* n = static_cast<const KivKSREANodeI*>(x);
      stack.push_back(n->getRight());
      stack.push_back(n->getLeft());
    } else {
      onLeaf(static_cast<const KivKSREALeafI*>(x));
    }
  }
}
