/*
 * Flattens a list of values into the distinct extractables it holds, in the order they are first
 * met. Maps are walked recursively, index values are taken as they are, and other values are
 * skipped. Both paths, like the visitor callback, end in add, which throws on a value that is no
 * extractable and writes through the output pointer that run sets.
 */
#include "kivqel/private/flatten_indices.h"

#include "kiv/exception.h"
#include "kiv/extractable.h"
#include "kiv/map.h"

namespace {

void requireExtractable(const KivQelObject& value) {
  if (!value.holdsExtractable()) throw KivWrongUsage("ASSERT FAILED: Map Item is not an extractable.");
}

}  // namespace

KivQelFlattenIndicesVisitor::~KivQelFlattenIndicesVisitor() = default;

void KivQelFlattenIndicesVisitor::run(const std::vector<KivQelObject>& values, std::vector<KivQelObject>& out) {
  // The output is emptied before the input is read, so the two vectors must be different objects.
  out.clear();
  if (values.empty()) return;
  seen_.clear();
  out_ = &out;
  for (const KivQelObject& value : values) {
    if ((value.getTag() & KivTagMap) != 0) {
      walkMap(static_cast<KivAbstractMapI*>(value.getPointer()));
    } else if ((value.getTag() & KivTagIndex) != 0) {
      add(value);
    }
  }
  out_ = nullptr;
}

void KivQelFlattenIndicesVisitor::visitChild(KivExtractableI*, KivExtractableI* child) {
  if (child != nullptr) add(KivQelObject(child));
}

void KivQelFlattenIndicesVisitor::walkMap(KivAbstractMapI* map) {
  // A map of maps is walked further; the items of a map of modelling objects are listed.
  auto* plain = dynamic_cast<KivMapI*>(map);
  if (plain == nullptr) throw KivWrongUsage("ASSERT FAILED: Map Item is not an extractable.");
  for (KivInt i = 0, n = plain->getSize(); i < n; ++i) {
    const KivQelObject item = plain->getAtAbsoluteIndex(i);
    if ((item.getTag() & KivTagMap) != 0) {
      walkMap(static_cast<KivAbstractMapI*>(item.getPointer()));
    } else if (item.getPointer() != nullptr) {
      add(item);
    }
  }
}

void KivQelFlattenIndicesVisitor::add(const KivQelObject& value) {
  requireExtractable(value);
  // Identity is the pointer: an object reached through two maps keeps its first place.
  if (!seen_.insert(value.getPointer()).second) return;
  out_->push_back(value);
}
