// The default LP extractor's conjunctions, special ordered sets and variable type conversions.
#include <cmath>

#include "kiv/column_extractor.h"
#include "kiv/conversion.h"
#include "kiv/default_lp_extractor.h"
#include "kiv/logical_constraints.h"
#include "kiv/lp_extractor_manager.h"
#include "kiv/scope_guard.h"
#include "kiv/sorvo.h"
#include "kiv/sorvo_index_set.h"
#include "kiv/sos.h"
#include "kiv/variables.h"

namespace {

constexpr double sosBig = KivSorvoI::Infinity;
constexpr double IntegralLimit = static_cast<double>(KivIntMax);

// Column type of a conversion's target type (3 Boolean, 1 integer, anything else continuous).
char conversionColumnType(std::int32_t target) { return target == 3 ? 'B' : target == 1 ? 'I' : 'C'; }

// Integral bounds at the integer limit mean "unbounded" to the library.
void clampIntegralBounds(KivNum& lb, KivNum& ub) {
  // The arguments are changed in place, each side on its own: bounds of 0 and KivIntMax become 0
  // and the library's infinity.
  if (lb <= -IntegralLimit) lb = -sosBig;
  if (ub >= IntegralLimit) ub = sosBig;
}

}  // namespace

// ---- conjunctions -----------------------------------------------------------------------------------

KivBool KivDefaultLPExtractor::extractConjunction(KivAndI* conjunction) {
  // A conjunction makes nothing in the problem itself. Acquiring each member extracts it in its
  // own right, and removeConjunction later takes back one use per member.
  for (const KivExtractableList::Node* node = conjunction->getMembers().getFirst(); node != nullptr; node = node->next)
    if (node->member != nullptr) manager_->acquire(node->member);
  return 1;
}

KivBool KivDefaultLPExtractor::removeConjunction(KivAndI* conjunction) {
  for (const KivExtractableList::Node* node = conjunction->getMembers().getFirst(); node != nullptr;
       node = node->next) {
    KivExtractableI* member = node->member;
    if (member == nullptr) continue;
    // The failure is caught per member so that the rest are still handled, and the result stays 1,
    // unlike in removeModel, which throws once its loop is done.
    try {
      KivLPExtractorManager::Entry* entry = manager_->getRowEntry(member->getId());
      // A member also used elsewhere just loses one use; it leaves the problem when its count
      // reaches zero.
      if (entry != nullptr && --entry->count() <= 0) manager_->remove(member);
    } catch (const KivAlgorithm::RemoveFailure&) {
    }
  }
  return 1;
}

// ---- special ordered sets ---------------------------------------------------------------------------

KivBool KivDefaultLPExtractor::extractSOS(KivSOSI* sos, char type, int** slot) {
  KivExtractableArray vars = sos->getVars();
  KivNumArray weights = sos->getWeights();
  // An array without an implementation counts as empty, and its size is not asked for.
  KivInt n = vars.getImpl() != nullptr ? vars.getSize() : 0;
  // Given weights are used only when there is exactly one per variable. Otherwise positions serve
  // as weights, so three variables get 1, 2 and 3.
  bool ownWeights = weights.getImpl() != nullptr && weights.getSize() == n;
  KivSorvoBuffer<int*> columns;
  KivSorvoBuffer<KivNum> values;
  KivInt acquired = 0;
  // A failure gives back the columns acquired so far.
  KivOnUnwind giveBack([&] {
    for (KivInt i = 0; i < acquired; ++i) manager_->releaseColumn(static_cast<KivNumExprI*>(vars.getPointer(i)));
  });
  for (KivInt i = 0; i < n; ++i) {
    columns.append(manager_->acquireColumn(static_cast<KivNumExprI*>(vars.getPointer(i))));
    // Raised only after acquireColumn has returned: if it throws at the third variable, the guard
    // releases the first two and nothing more.
    ++acquired;
    values.append(ownWeights ? weights[i] : static_cast<KivNum>(i + 1));
  }
  int* entity = solver_->addSOS(sos, type, columns, values, sos->getName());
  if (slot != nullptr) *slot = entity;
  return 1;
}

KivBool KivDefaultLPExtractor::removeSOS(KivSOSI* sos, int* slot) {
  KivExtractableArray vars = sos->getVars();
  // One failed release turns the result to 0, but the loop goes on so that the other variables
  // still give up their columns.
  KivBool result = 1;
  KivInt n = vars.getImpl() != nullptr ? vars.getSize() : 0;
  for (KivInt i = 0; i < n; ++i)
    if (manager_->releaseColumn(static_cast<KivNumExprI*>(vars.getPointer(i))) == 0) result = 0;
  // deleteSOS lowers the count and maps the problem type back once nothing is integral any more.
  if (slot != nullptr && solver_->getSOSSet()->holds(*slot, sos)) solver_->deleteSOS(*slot);
  return result;
}

// ---- variable type conversions ----------------------------------------------------------------------

KivBool KivDefaultLPExtractor::extractConversion(KivConversionI* conversion) {
  KivExtractableArray vars = conversion->getVars();
  KivInt n = vars.getImpl() != nullptr ? vars.getSize() : 0;
  char target = conversionColumnType(conversion->getType());
  KivSorvoBuffer<int> columns;
  KivSorvoBuffer<KivNum> lbs;
  KivSorvoBuffer<KivNum> ubs;
  KivSorvoBuffer<int> types;
  // Variables that already carry a conversion are gathered over the whole list, so the exception
  // names all of them. The library's bounds and types are changed only after this check.
  KivSorvoBuffer<KivExtractableI*> twice;
  for (KivInt i = 0; i < n; ++i) {
    auto* var = static_cast<KivNumVarI*>(vars.getPointer(i));
    int* slot = manager_->acquireColumn(var);
    if (slot == nullptr) continue;
    int column = *slot;
    char current = solver_->getColumnType(column);
    // Zero means no conversion. A converted column holds its target letter here, which is nonzero
    // even for 'C'.
    if (solver_->getColumnConversion(column) != 0) {
      twice.append(var);
      continue;
    }
    // A column already of the target type is left alone and gets no conversion mark, so a later
    // conversion of it is not refused.
    if (current == target) continue;
    KivNum lb = var->getLB();
    KivNum ub = var->getUB();
    // The current type matters as well as the target: turning an integral column continuous must
    // also open bounds that merely stood at the integer limit.
    if (target == 'B' || target == 'I' || current == 'I' || current == 'N') clampIntegralBounds(lb, ub);
    columns.append(column);
    lbs.append(lb);
    ubs.append(ub);
    types.append(target);
  }
  if (twice.getCount() > 0) {
    KivExtractableArray doubled(KivEnv(env_), 0);
    for (KivInt i = 0; i < twice.getCount(); ++i) doubled.addPointer(twice[i]);
    throw KivSorvo::MultipleConversionException(conversion, doubled);
  }
  // The three calls share the order of columns: entry i of the bounds and types belongs to
  // columns[i], so skipped variables must be left out of all four buffers.
  solver_->setColumnBoundArrays(columns, lbs, ubs);
  solver_->setColumnTypes(columns, types);
  solver_->setColumnConversions(columns, types);
  return 1;
}

KivBool KivDefaultLPExtractor::removeConversion(KivConversionI* conversion) {
  KivExtractableArray vars = conversion->getVars();
  KivInt n = vars.getImpl() != nullptr ? vars.getSize() : 0;
  KivBool result = 1;
  KivSorvoBuffer<int> columns;
  KivSorvoBuffer<KivNum> lbs;
  KivSorvoBuffer<KivNum> ubs;
  KivSorvoBuffer<int> types;
  for (KivInt i = 0; i < n; ++i) {
    auto* var = static_cast<KivNumVarI*>(vars.getPointer(i));
    if (manager_->releaseColumn(var) == 0) result = 0;
    // Looked up after the release, which may have ended the last use: a variable without a column
    // any more has nothing to restore.
    int* slot = manager_->getColumnSlot(var);
    if (slot == nullptr) continue;
    KivNum lb = var->getLB();
    KivNum ub = var->getUB();
    char own;
    // The type to return to comes from the variable itself. For a semi-continuous one it also
    // depends on the upper bound, and the lower bound is worked out from the threshold, so the
    // type must be known first.
    if (var->isType(KivSemiContVarI::GetTypeInfo())) {
      own = KivColumnExtractor::semiContinuousType(var->getType(), ub);
      lb = KivColumnExtractor::adjustSemiContinuous(lb, static_cast<KivSemiContVarI*>(var)->getThreshold(), ub, own);
    } else {
      own = conversionColumnType(static_cast<std::int32_t>(var->getType()));
    }
    char current = solver_->getColumnType(*slot);
    if (own == 'B' || own == 'I' || current == 'I' || current == 'N') clampIntegralBounds(lb, ub);
    columns.append(*slot);
    lbs.append(lb);
    ubs.append(ub);
    types.append(own);
  }
  solver_->setColumnBoundArrays(columns, lbs, ubs);
  solver_->setColumnTypes(columns, types);
  KivSorvoBuffer<int> none;
  // One zero per restored column clears its conversion mark; otherwise extractConversion would
  // report the variable as converted twice.
  none.appendCopies(columns.getCount(), 0);
  solver_->setColumnConversions(columns, none);
  return result;
}
