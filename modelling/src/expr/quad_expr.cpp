/*
 * Keeps a quadratic expression as a linked list of cells, each a coefficient times two variables,
 * and wraps it in a numeric and an integer node that share the list code. Terms may repeat or have
 * a zero coefficient until normalize sorts and merges them, which display triggers. Cells are
 * taken from and returned to an environment, so list operations must be given the one that owns
 * the cells. Neither node has a constant part.
 */
#include "kiv/quad_expr.h"

#include <algorithm>
#include <ostream>
#include <vector>

#include "kiv/algorithm.h"
#include "kiv/env.h"
#include "kiv/extractable_visitor.h"
#include "kiv/variables.h"

bool KivIsRemoved(const KivExtractableI* extractable) { return extractable == nullptr || extractable->isEnded(); }

namespace {

void writeVar(std::ostream& os, const KivNumVarI* var) {
  if (const char* name = var->getName())
    os << name;
  else
    var->display(os);
}

}  // namespace

// ---- KivQuadTermList ----------------------------------------------------------------------------

KivInt KivQuadTermList::getSize() const {
  // Counts by walking the list, with duplicates and zero terms included.
  KivInt n = 0;
  for (KivQuadTermCell* c = first_; c; c = c->next) ++n;
  return n;
}

// Overwrites the cell's next pointer, so a caller that is walking a chain must have read that
// pointer beforehand.
void KivQuadTermList::append(KivQuadTermCell* cell) {
  cell->next = nullptr;
  if (last_)
    last_->next = cell;
  else
    first_ = cell;
  last_ = cell;
}

void KivQuadTermList::normalize(KivEnvI* env) {
  if (!first_) return;
  // The pointers are gathered first because append relinks the cells while the groups are still
  // being processed.
  std::vector<KivQuadTermCell*> cells;
  for (KivQuadTermCell* c = first_; c; c = c->next) cells.push_back(c);
  // Sorts by descending ids, which brings equal pairs together for the merge below. Being stable,
  // it keeps equal pairs in their old order, so the earliest cell of a group survives.
  std::stable_sort(cells.begin(), cells.end(), [](const KivQuadTermCell* a, const KivQuadTermCell* b) {
    KivInt fa = a->first->getId(), fb = b->first->getId();
    if (fa != fb) return fa > fb;
    return a->second->getId() > b->second->getId();
  });
  first_ = last_ = nullptr;
  std::size_t i = 0;
  while (i < cells.size()) {
    KivQuadTermCell* head = cells[i];
    std::size_t j = i + 1;
    KivNum sum = head->coefficient;
    // The pair is ordered: x * y and y * x stay separate terms. For 2, 3 and -5 on the same pair
    // the sum is 0, and all three cells are freed.
    while (j < cells.size() && cells[j]->first == head->first && cells[j]->second == head->second) {
      sum += cells[j]->coefficient;
      ++j;
    }
    // The followers are freed in either case; the head is kept with the sum or freed below.
    for (std::size_t k = i + 1; k < j; ++k) env->freeQuadTermCell(cells[k]);
    if (sum != 0.0) {  // a NaN sum counts as non-zero
      head->coefficient = sum;
      append(head);
    } else {
      env->freeQuadTermCell(head);
    }
    i = j;
  }
}

void KivQuadTermList::purgeRemoved(KivEnvI* env) {
  KivQuadTermCell* prev = nullptr;
  KivQuadTermCell* c = first_;
  while (c) {
    // Read before the cell may be freed.
    KivQuadTermCell* next = c->next;
    if (KivIsRemoved(c->first) || KivIsRemoved(c->second)) {
      if (prev)
        prev->next = next;
      else
        first_ = next;
      env->freeQuadTermCell(c);
    } else {
      prev = c;
    }
    c = next;
  }
  // prev is the last cell kept, or null if none was, so the tail stays valid for the next append.
  last_ = prev;
}

void KivQuadTermList::scale(KivEnvI* env, KivNum factor) {
  // Scaling by zero empties the list instead of leaving terms with zero coefficients.
  if (factor == 0.0) {
    clear(env);
    return;
  }
  for (KivQuadTermCell* c = first_; c; c = c->next) c->coefficient *= factor;
}

void KivQuadTermList::clear(KivEnvI* env) {
  KivQuadTermCell* c = first_;
  while (c) {
    KivQuadTermCell* next = c->next;
    env->freeQuadTermCell(c);
    c = next;
  }
  first_ = last_ = nullptr;
}

// The new cells refer to the same variables, so this suits copies within one environment;
// cloneCells also copies the variables. Duplicate terms are not merged.
void KivQuadTermList::copyNonZeroInto(KivEnvI* env, KivQuadTermList& target) const {
  for (KivQuadTermCell* c = first_; c; c = c->next)
    if (c->coefficient != 0.0) target.append(env->newQuadTermCell(c->first, c->second, c->coefficient));
}

void KivQuadTermList::display(std::ostream& os) const {
  // An empty list still prints as a product, and it evaluates to 0.
  if (!first_) {
    os << "0*0";
    return;
  }
  os << "(";
  for (KivQuadTermCell* c = first_; c; c = c->next) {
    if (c != first_) os << " + ";
    os << c->coefficient << " * ";
    writeVar(os, c->first);
    os << " * ";
    writeVar(os, c->second);
  }
  os << ")";
}

KivNum KivQuadTermList::eval(KivAlgorithmI* algorithm) const {
  KivNum sum = 0.0;
  for (KivQuadTermCell* c = first_; c; c = c->next)
    sum += (c->coefficient * c->first->eval(algorithm)) * c->second->eval(algorithm);
  return sum;
}

namespace {

// Clone of the cells: copies of both variables (the second first) on the target environment.
void cloneCells(const KivQuadTermList& source, KivEnvI* env, KivQuadTermList& target) {
  for (KivQuadTermCell* c = source.getFirst(); c; c = c->next) {
    // A variable that occurs only in zero terms is not copied into the target environment.
    if (c->coefficient == 0.0) continue;
    auto* second = static_cast<KivNumVarI*>(env->getCopy(c->second));
    auto* first = static_cast<KivNumVarI*>(env->getCopy(c->first));
    target.append(env->newQuadTermCell(first, second, c->coefficient));
  }
}

void visitCells(KivExtractableI* self, const KivQuadTermList& cells, KivExtractableVisitor* visitor) {
  visitor->beginVisit(self);
  for (KivQuadTermCell* c = cells.getFirst(); c; c = c->next) {
    // Zero terms are hidden from visitors too, so the children seen match those a clone would
    // copy.
    if (c->coefficient == 0.0) continue;
    visitor->visitChild(self, c->first);
    visitor->visitChild(self, c->second);
  }
  visitor->endVisit(self);
}

}  // namespace

// ---- KivNumQuadExprI ----------------------------------------------------------------------------

KIV_RTTI_DEFINE(KivNumQuadExprI, KivNumExprI)
KIV_EXTRACTABLE_HOOKS_DEFINE(KivNumQuadExprI)

KivNumQuadExprI::KivNumQuadExprI(KivEnvI* env) : KivNumExprI(env) {}

// Takes over the cell, which the destructor later frees, and finds its environment through the
// first variable, which must therefore not be null.
KivNumQuadExprI::KivNumQuadExprI(KivQuadTermCell* cell) : KivNumExprI(cell->first->getEnv()) { cells_.append(cell); }

KivNumQuadExprI::~KivNumQuadExprI() { cells_.clear(env_); }

// Builds new cells over the same variables and leaves the source unchanged.
KivNumQuadExprI* KivNumQuadExprI::FromInt(const KivIntQuadExprI* source) {
  auto* result = new (source->getEnv()) KivNumQuadExprI(source->getEnv());
  source->getCells().copyNonZeroInto(source->getEnv(), result->cells_);
  return result;
}

KivExtractableI* KivNumQuadExprI::makeClone(KivEnvI* env) const {
  auto* result = new (env) KivNumQuadExprI(env);
  cloneCells(cells_, env, result->cells_);
  return result;
}

// Drops just the terms whose variable is gone; the expression itself remains, possibly with no
// terms.
void KivNumQuadExprI::endIfUsingMarked() { cells_.purgeRemoved(env_); }

void KivNumQuadExprI::visitSubExtractables(KivExtractableVisitor* visitor) { visitCells(this, cells_, visitor); }

void KivNumQuadExprI::display(std::ostream& os) const {
  // Printing reorders and merges the stored cells although the method is const, so pointers to
  // cells should not be kept across it.
  const_cast<KivQuadTermList&>(cells_).normalize(env_);
  cells_.display(os);
}

KivNumExprI* KivNumQuadExprI::copyForUpdate() {
  // The copy has cells of its own, so changing its coefficients does not affect this expression.
  auto* result = new (env_) KivNumQuadExprI(env_);
  cells_.copyNonZeroInto(env_, result->cells_);
  return result;
}

bool KivNumQuadExprI::isIntegerValued() const { return false; }
KivNum KivNumQuadExprI::eval(KivAlgorithmI* algorithm) { return cells_.eval(algorithm); }
KivNum KivNumQuadExprI::getConstant() const { return 0.0; }

// ---- KivIntQuadExprI ----------------------------------------------------------------------------

KIV_RTTI_DEFINE(KivIntQuadExprI, KivIntExprI)
KIV_EXTRACTABLE_HOOKS_DEFINE(KivIntQuadExprI)

KivIntQuadExprI::KivIntQuadExprI(KivEnvI* env) : KivIntExprI(env) {}

KivIntQuadExprI::KivIntQuadExprI(KivQuadTermCell* cell) : KivIntExprI(cell->first->getEnv()) { cells_.append(cell); }

KivIntQuadExprI::~KivIntQuadExprI() { cells_.clear(env_); }

KivExtractableI* KivIntQuadExprI::makeClone(KivEnvI* env) const {
  auto* result = new (env) KivIntQuadExprI(env);
  cloneCells(cells_, env, result->cells_);
  return result;
}

void KivIntQuadExprI::endIfUsingMarked() { cells_.purgeRemoved(env_); }

void KivIntQuadExprI::visitSubExtractables(KivExtractableVisitor* visitor) { visitCells(this, cells_, visitor); }

void KivIntQuadExprI::display(std::ostream& os) const {
  // As in the numeric node, printing normalizes the stored list.
  const_cast<KivQuadTermList&>(cells_).normalize(env_);
  cells_.display(os);
}

KivIntExprI* KivIntQuadExprI::copyForUpdateInt() {
  auto* result = new (env_) KivIntQuadExprI(env_);
  // The result stays an integer expression; FromInt is the way to a numeric one.
  cells_.copyNonZeroInto(env_, result->cells_);
  return result;
}

KivNum KivIntQuadExprI::eval(KivAlgorithmI* algorithm) { return cells_.eval(algorithm); }
KivNum KivIntQuadExprI::getConstant() const { return 0.0; }
