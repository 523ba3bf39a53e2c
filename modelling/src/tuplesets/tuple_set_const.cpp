/*
 * Presents an existing tuple set as a constant set expression: it takes over the set's schema,
 * offers no children to visitors and displays as a fixed text.
 */
#include "kiv/tuple_set_const.h"

#include <ostream>

#include "kiv/env.h"
#include "kiv/exception.h"
#include "kiv/extractable_visitor.h"
#include "kiv/tuple_collection.h"

KIV_RTTI_DEFINE(KivTupleSetConstI, KivTupleSetExprI)
KIV_EXTRACTABLE_HOOKS_DEFINE(KivTupleSetConstI)

namespace {
// Runs in the initializer list, so a null set throws before the constructor body reads its schema.
KivTupleSetI* checkedSet(KivTupleSetI* set) {
  if (!set) throw KivWrongUsage("KivTupleSetConstI::KivTupleSetConstI");
  return set;
}
}  // namespace

KivTupleSetConstI::KivTupleSetConstI(KivEnvI* env, KivTupleSetI* set, KivBool ownsSet)
    : KivTupleSetExprI(env, nullptr), set_(checkedSet(set)), ownsSet_(ownsSet) {
  setSchema(set->getSchema());
}

KivTupleSetConstI::~KivTupleSetConstI() {
  if (ownsSet_ && set_ && env_ && !env_->isEnding()) delete set_;
  set_ = nullptr;
}

KivExtractableI* KivTupleSetConstI::makeClone(KivEnvI* env) const {
  // The clone shares the set but passes 0 for ownership, leaving deletion to an owning original.
  auto* copy = new (env) KivTupleSetConstI(env, set_, 0);
  copy->setSchema(schema_);
  return copy;
}

void KivTupleSetConstI::visitSubExtractables(KivExtractableVisitor* visitor) {
  visitor->beginVisit(this);
  visitor->endVisit(this);
}

void KivTupleSetConstI::display(std::ostream& os) const { os << "{?}"; }
