// The column extractor: a column for every decision variable; bound changes, renamings and
// removals of variables.
#include "kiv/column_extractor.h"

#include <cmath>
#include <limits>

#include "kiv/change.h"
#include "kiv/lp_extractor_manager.h"
#include "kiv/sorvo.h"
#include "kiv/sorvo_index_set.h"
#include "kiv/variables.h"

KIV_RTTI_DEFINE(KivColumnExtractor, KivExprExtractor)

namespace {

constexpr double Inf = std::numeric_limits<double>::infinity();

KivColumnExtractor* self(void* extractor) { return static_cast<KivColumnExtractor*>(extractor); }

int* variableColumn(void* extractor, KivNumExprI* expression, KivColumnEntry*) {
  auto* var = static_cast<KivNumVarI*>(expression);
  if (var->isEnumerated()) return nullptr;
  KivNum lb = var->getLB();
  KivNum ub = var->getUB();
  KivInt type = var->getType();
  if (type == 1) {
    if (ub == static_cast<KivNum>(KivIntMax)) ub = Inf;
    if (lb == -static_cast<KivNum>(KivIntMax)) lb = -Inf;
  }
  char column = type == 2 ? 'C' : type == 1 ? 'I' : 'B';
  return self(extractor)->getSolver()->newColumn(var, lb, ub, column, var->getName());
}

int* semiContinuousColumn(void* extractor, KivNumExprI* expression, KivColumnEntry*) {
  auto* var = static_cast<KivSemiContVarI*>(expression);
  if (var->isEnumerated()) return nullptr;
  KivNum lb = var->getLB();
  KivNum ub = var->getUB();
  KivNum threshold = var->getThreshold();
  KivInt type = var->getType();
  bool integer = type == 1 || type == 3;
  char column;
  KivNum lower;
  if (lb > 0.0 || threshold < 0.0) {
    column = integer ? 'I' : 'C';
    lower = lb > threshold ? lb : threshold;
  } else {
    column = integer ? 'N' : 'S';
    lower = threshold;
  }
  if (type == 3 && ub > 1.0) ub = 1.0;
  return self(extractor)->getSolver()->newColumn(var, lower, ub, column, var->getName());
}

// One variable's new bounds.
KivBool setBoundsChange(void* extractor, KivChange* change, KivGeneratedRecord* record) {
  if (record == nullptr || record->slot == nullptr) return 1;
  KivSorvoI* solver = self(extractor)->getSolver();
  auto* c = static_cast<KivSetNumVarBounds*>(change);
  int column = *record->slot;
  KivNumVarI* var = c->getVar();
  KivNum lb = c->getLB();
  KivNum ub = c->getUB();
  if (var->isType(KivSemiContVarI::GetTypeInfo())) {
    auto* semi = static_cast<KivSemiContVarI*>(var);
    char type = solver->getColumnConversion(column);
    if (type == 0) type = KivColumnExtractor::semiContinuousType(var->getType(), ub);
    KivNum lower = lb;
    lower = KivColumnExtractor::adjustSemiContinuous(lower, semi->getThreshold(), ub, type);
    solver->setColumnType(column, type);
    solver->setColumnBounds(column, lower, ub);
    return 1;
  }
  solver->setColumnBounds(column, lb, ub);
  return 1;
}

KivBool acceptChange(void*, KivChange*, KivGeneratedRecord*) { return 1; }

KivBool removeFromAllChange(void* extractor, KivChange* change, KivGeneratedRecord*) {
  KivColumnExtractor* e = self(extractor);
  KivLPExtractorManager* manager = e->getManager();
  KivSorvoI* solver = e->getSolver();
  KivExtractableArray array = change->getChangedExtractableArray();
  KivSorvoBuffer<int> columns(solver->getNcols() + 1);
  for (KivInt i = 0; !array.isEmpty() && i < array.getSize(); ++i) {
    KivExtractableI* object = array.getPointer(i);
    if (object == nullptr) continue;
    KivLPExtractorManager::Entry* entry = manager->getColumnEntry(object->getId());
    if (entry == nullptr || entry->extractor != e) continue;
    if (object->isType(KivNumVarI::GetTypeInfo())) {
      if (entry->record != nullptr && entry->record->slot != nullptr &&
          solver->getColumnSet()->holds(*entry->record->slot, object))
        columns.append(*entry->record->slot);
      solver->decrExtractionCount(object);
      manager->forgetColumn(object->getId());
    } else if (object->isNumExpr()) {
      manager->releaseColumn(static_cast<KivNumExprI*>(object));
    }
  }
  solver->deleteColumns(columns);
  return 1;
}

KivBool renameChange(void* extractor, KivChange* change, KivGeneratedRecord* record) {
  if (record == nullptr || record->slot == nullptr) return 1;
  KivSorvoI* solver = self(extractor)->getSolver();
  KivExtractableI* x = static_cast<KivSetNameChange*>(change)->getExtractable();
  int column = *record->slot;
  if (!solver->getColumnSet()->holds(column, x)) return 1;
  solver->setColumnName(column, x->getName());
  return 1;
}

}  // namespace

KivColumnExtractor::KivColumnExtractor(KivEnvI* env, KivExtensionArrays* extensions)
    : env_(env), extensions_(extensions) {
  registerCallbacks();
  extensions_.construct(env, this);
}

KivColumnExtractor::~KivColumnExtractor() { extensions_.destroy(); }

void KivColumnExtractor::registerCallbacks() {
  setExtractCallback(KivNumVarI::GetTypeIndex(), this, &variableColumn);
  setExtractCallback(KivSemiContVarI::GetTypeIndex(), this, &semiContinuousColumn);
  setChangeCallback(KivSetNumVarBounds::GetTypeIndex(), this, &setBoundsChange);
  setChangeCallback(KivDestroyExtractable::GetTypeIndex(), this, &acceptChange);
  setChangeCallback(KivDestroyExtractableArray::GetTypeIndex(), this, &acceptChange);
  setChangeCallback(KivRemoveFromAllChange::GetTypeIndex(), this, &removeFromAllChange);
  setChangeCallback(KivSetNameChange::GetTypeIndex(), this, &renameChange);
}

void KivColumnExtractor::addExtension(KivEnvI* env, KivExtensionFactory factory, KivExtensionDestroyer destroyer) {
  extensions_.add(env, this, factory, destroyer);
}

char KivColumnExtractor::semiContinuousType(KivInt domainType, KivNum& ub) {
  if (domainType == 3) {
    if (ub > 1.0) ub = 1.0;
    return 'N';
  }
  return domainType == 1 ? 'N' : 'S';
}

KivNum KivColumnExtractor::adjustSemiContinuous(KivNum& lb, KivNum scLowerBound, KivNum& ub, char& type) {
  if (type == 'B') {
    if (ub > 1.0) ub = 1.0;
    return lb;
  }
  if (type == 'N' || type == 'S') {
    if (lb > 0.0 || scLowerBound < 0.0) {
      type = type == 'N' ? 'I' : 'C';
      lb = lb > scLowerBound ? lb : scLowerBound;
    } else {
      lb = scLowerBound;
    }
  }
  return lb;
}
