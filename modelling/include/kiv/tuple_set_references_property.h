// The named property "TupleSetReferences" of a tuple-set expression: which of its tuples' columns
// hold references, and for each the tuple set referenced. The language runtime attaches it to the
// set expressions whose value is not a tuple set of their own; copies of the expression take a
// copy of it.
#pragma once

#include <iosfwd>

#include "kiv/properties.h"
#include "kiv/types.h"

class KivTupleCollectionI;

class KivTupleSetReferencesPropertyI : public KivNamedPropertyI {
  KIV_RTTI_DECLARE(KivTupleSetReferencesPropertyI)
public:
  // Copies the count columns and targets into memory from the memory manager.
  KivTupleSetReferencesPropertyI(KivGenAlloc* memoryManager, KivInt count, const KivInt* columns,
                                 KivTupleCollectionI* const* targets);
  ~KivTupleSetReferencesPropertyI() override;
  KivTupleSetReferencesPropertyI(const KivTupleSetReferencesPropertyI&) = delete;
  KivTupleSetReferencesPropertyI& operator=(const KivTupleSetReferencesPropertyI&) = delete;

  // "TupleSetReferences"
  const char* getName() const override;
  // The name, then " (" and the column:target-address pairs separated by ", ", then ")".
  void display(std::ostream& os) const override;
  // A new property with copies of both arrays from the memory manager.
  KivNamedPropertyI* makeClone(KivGenAlloc* memoryManager) const override;

  KivInt getCount() const { return count_; }
  KivInt getColumn(KivInt i) const { return columns_[i]; }
  KivTupleCollectionI* getTarget(KivInt i) const { return targets_[i]; }

private:
  KivInt count_;
  KivInt* columns_ = nullptr;
  KivTupleCollectionI** targets_ = nullptr;
};
