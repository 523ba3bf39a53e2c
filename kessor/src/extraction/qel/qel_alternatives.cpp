/*
 * Alternative, span and synchronize constraints become La objects along one path: the master is
 * extracted, the slave map is gathered into one interval array, and both go into a La constraint
 * that keeps the source's name. The functions share no state beyond the extractor passed in.
 * registerScheduling registers a refusal for these types first, so the registration here has to
 * run after it to take effect.
 */
#include "extraction/qel/qel_alternatives.h"

#include "extraction/ksr_extractors.h"
#include "kiv/collected_map.h"
#include "kiv/scheduling/adv_constraints.h"
#include "kiv/scheduling/interval_var.h"
#include "zovp/extraction/qel/qel_extractor.h"
#include "zovp/extraction/qel/qel_maps.h"
#include "zovp/la/la_classes.h"
#include "zovp/la/la_model.h"
#include "zovp/la/la_scheduling.h"

namespace {

using alternativesExtractor = KivLaQelExtractorI;

// The La interval-variable array of the items of a collected map of intervals.
ZovLaObject* intervalItems(alternativesExtractor& x, KivExtractableCollectedMapI* map, KivExtractableI* owner) {
  ZovLaPtrArray items(&x.getAllocator());
  KivLaQelMaps::collectExtractableItems(x, items, map, owner);
  return KivLaMade(ZovLaIntervalVarArray::make(x.getModel(), items.size, items.buffer));
}

ZovLaObject* alternativesExtractAlternative(alternativesExtractor& x, KivExtractableI* e) {
  auto* c = static_cast<KivAdvAlternativeI*>(e);
  ZovLaObject* master = x.extractOperand(c->getMaster());
  ZovLaObject* items = intervalItems(x, c->getSlaves(), e);
  // Without a cardinality the operand is the constant 1, so the La alternative gets one in either
  // case.
  ZovLaObject* cardinality =
      c->getCardinality() ? x.extractOperand(c->getCardinality()) : KivLaMade(ZovLaConstant::make(x.getModel(), 1.0));
  return KivLaMade(ZovLaAlternative::make(x.getModel(), master, items, cardinality, e->getName()));
}

// Serves constraints with just a master and slaves; the alternative's extra operand keeps it
// apart.
template <class Constraint, class La>
ZovLaObject* extractMasterSlaves(alternativesExtractor& x, KivExtractableI* e) {
  auto* c = static_cast<Constraint*>(e);
  ZovLaObject* master = x.extractOperand(c->getMaster());
  ZovLaObject* items = intervalItems(x, c->getSlaves(), e);
  return KivLaMade(La::make(x.getModel(), master, items, e->getName()));
}

}  // namespace

void KivLaQelRegisterAlternatives(KivLaQelExtractorSet& set) {
  // The type index must match the class the function casts to, as that static_cast checks nothing.
  set.registerQelFunction<&alternativesExtractAlternative>(KivAdvAlternativeI::GetTypeIndex());
  set.registerQelFunction<&extractMasterSlaves<KivAdvSpanI, ZovLaSpan>>(KivAdvSpanI::GetTypeIndex());
  set.registerQelFunction<&extractMasterSlaves<KivAdvSynchronizeI, ZovLaSynchronize>>(
      KivAdvSynchronizeI::GetTypeIndex());
}
