// Lists the modelling objects that the index values of a generator context hold: each object
// once, in the order first met; maps of modelling objects are walked down to their items.
#pragma once

#include <unordered_set>
#include <vector>

#include "kiv/extractable_visitor.h"
#include "kiv/qel_object.h"

class KivAbstractMapI;

class KivQelFlattenIndicesVisitor : public KivExtractableVisitor {
public:
  KivQelFlattenIndicesVisitor() = default;
  ~KivQelFlattenIndicesVisitor() override;

  // Empties out and fills it from the values: index values directly, maps through their items;
  // other values are skipped. A map or listed value without modelling object raises KivWrongUsage
  // "ASSERT FAILED: Map Item is not an extractable.".
  void run(const std::vector<KivQelObject>& values, std::vector<KivQelObject>& out);

  void beginVisit(KivExtractableI*) override {}
  void visitChild(KivExtractableI* parent, KivExtractableI* child) override;
  void endVisit(KivExtractableI*) override {}
  bool isDone() const override { return false; }

private:
  void walkMap(KivAbstractMapI* map);
  void add(const KivQelObject& value);

  std::unordered_set<const void*> seen_;
  std::vector<KivQelObject>* out_ = nullptr;
};
