// A comprehension: the ordered list of generators over whose combinations aggregates, set
// comprehensions and piecewise-linear aggregates range (first generator outermost).
#pragma once

#include <iosfwd>

#include "kiv/extractable.h"
#include "kiv/types.h"

class KivGeneratorI;

class KivComprehensionI : public KivExtractableI {
  KIV_RTTI_DECLARE(KivComprehensionI)
  KIV_EXTRACTABLE_HOOKS_DECLARE()
public:
  // Unnamed; copies the generator pointers in array order into a block of environment memory and
  // takes one reference on each. An empty handle or an empty array raises KivEmptyHandleException
  // "Using empty handle.".
  KivComprehensionI(KivEnvI* env, const KivExtractableArray& generators);
  // Adopts a block of n generator pointers from the environment's memory and takes one reference
  // on each; n = 0 raises KivEmptyHandleException "Using empty handle.".
  KivComprehensionI(KivEnvI* env, KivInt n, KivGeneratorI** generators);
  // Ends each generator through the environment's guard, then gives the block back.
  ~KivComprehensionI() override;

  KivInt getGeneratorCount() const { return count_; }
  KivGeneratorI* getGenerator(KivInt i) const { return generators_[i]; }

  // A new comprehension over the copies of the generators, each copy given the copies of its
  // source's filters in list order.
  KivExtractableI* makeClone(KivEnvI* env) const override;
  // beginVisit, each generator in order, endVisit.
  void visitSubExtractables(KivExtractableVisitor* visitor) override;
  // Releases one reference; destroyed once none is left.
  void end() override;
  bool isEndedByRelease() const override;
  // The generators' displays separated by ", ".
  void display(std::ostream& os) const override;
  bool isNonground() const override;
  bool isComprehension() const override;
  void resetReferenceCount() override;
  KivInt getReferenceCount() const override;

  void incrementReferenceCount() { ++referenceCount_; }

protected:
  // The block of n pointers of a copy: the copies of the generators with their filters' copies.
  KivGeneratorI** cloneGenerators(KivEnvI* env) const;

  KivInt referenceCount_ = 0;
  KivInt count_ = 0;
  KivGeneratorI** generators_ = nullptr;
};
