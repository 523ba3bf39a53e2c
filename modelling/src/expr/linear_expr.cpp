/*
 * Implements linear expressions in a numeric and an integer form: cells pairing a variable with a
 * coefficient, a constant, and parts, which are other expressions added whole, one of which may be
 * marked as the quadratic part. KivLinTermLists stores these, with the less common fields in an
 * extras block made on demand. To add a temporary, absorb moves its cells and parts over and ends
 * it; normalize later merges repeated variables. The numeric form also records what rounding takes
 * from coefficients and constant, while the integer form checks ranges and throws on overflow.
 */
#include "kiv/linear_expr.h"

#include <cmath>
#include <limits>
#include <ostream>
#include <type_traits>
#include <vector>

#include "expr/arith_builders.h"
#include "expr/operator_chain.h"
#include "kiv/algorithm.h"
#include "kiv/array.h"
#include "kiv/env.h"
#include "kiv/exception.h"
#include "kiv/expr_node.h"
#include "kiv/model_evaluator.h"
#include "kiv/mutex.h"
#include "kiv/quad_expr.h"
#include "kiv/scope_guard.h"
#include "kiv/variables.h"

namespace {

// Holds the environment's mutex (when it has one) for a scope.
class EnvMutexGuard {
public:
  // The mutex is read once and kept, so the destructor unlocks the very one that was locked.
  explicit EnvMutexGuard(KivEnvI* env) : mutex_(env->getMutex()) {
    if (mutex_) mutex_->lock();
  }
  ~EnvMutexGuard() {
    if (mutex_) mutex_->unlock();
  }
  // A copy would unlock the same mutex a second time.
  EnvMutexGuard(const EnvMutexGuard&) = delete;
  EnvMutexGuard& operator=(const EnvMutexGuard&) = delete;

private:
  KivBaseEnvMutex* mutex_;
};

const char* const kAdditionOverflow = "overflow occurred in addition";
const char* const kMultiplicationOverflow = "overflow occurred in multiplication";

// Both kinds are tested because a numeric expression can also be handed an integer quadratic one.
bool isQuad(const KivNumExprI* e) {
  return e->isType(KivNumQuadExprI::GetTypeInfo()) || e->isType(KivIntQuadExprI::GetTypeInfo());
}

// The variable as a display writes it inside a linear expression.
void writeTermVar(std::ostream& os, const KivNumVarI* var) {
  if (const char* name = var->getName())
    os << name << " ";
  else
    var->display(os);
}

// The terms at once, then the parts and the constant through the form.
template <class Lin>
void writeLinear(const Lin* self, std::ostream& os, const KivLinTermLists& lists, kiv_detail::DisplayForm& form) {
  bool wrote = false;
  bool previousWrote = false;
  for (KivTermCell* c = lists.first; c; c = c->next) {
    if (previousWrote) os << " + ";
    previousWrote = self->displayTerm(os, c);
    wrote = wrote || previousWrote;
  }
  if (KivLinTermPart* firstPart = lists.firstPart()) {
    if (wrote) os << " + ";
    for (KivLinTermPart* p = firstPart; p; p = p->next) {
      if (p != firstPart) form.text(" + ");
      form.operand(p->expr);
    }
    wrote = true;
  }
  // A constant of -0.0 counts as zero and is left out, while a NaN compares unequal to 0.0 and is
  // shown.
  bool zero = false;
  if constexpr (std::is_same_v<Lin, KivIntLinTermI>)
    zero = self->getIntConstant() == 0;
  else
    zero = self->getConstant() == 0.0;
  if (!zero) {
    if (wrote) form.text(" + ");
    if constexpr (std::is_same_v<Lin, KivIntLinTermI>)
      form.integer(self->getIntConstant());
    else
      form.number(self->getConstant());
    form.text(" ");
  } else if (!wrote) {
    // An expression that has written nothing so far still has to show a value.
    form.text("0 ");
  }
}

// For a variable x, coefficient 3 writes "3 * x", 1 writes "x", and 0 writes nothing and returns
// false, which tells the caller that no separator is due.
bool displayOneTerm(std::ostream& os, const KivTermCell* cell) {
  if (cell->coefficient == 0.0) return false;
  if (cell->coefficient != 1.0) os << cell->coefficient << " * ";
  writeTermVar(os, cell->variable);
  return true;
}

// Cells with coefficient 0 may sit in a list that has not been normalized; their variables are not
// reported, since they do not affect the expression.
void visitLinear(KivExtractableI* self, const KivLinTermLists& lists, KivExtractableVisitor* visitor) {
  visitor->beginVisit(self);
  for (KivLinTermPart* p = lists.firstPart(); p; p = p->next) visitor->visitChild(self, p->expr);
  for (KivTermCell* c = lists.first; c; c = c->next)
    if (c->coefficient != 0.0) visitor->visitChild(self, c->variable);
  visitor->endVisit(self);
}

// The recorded rounding errors take no part in the value; only parts, terms and the given constant
// do.
KivNum evalLinear(const KivLinTermLists& lists, KivAlgorithmI* algorithm, KivNum constant) {
  KivNum sum = 0.0;
  for (KivLinTermPart* p = lists.firstPart(); p; p = p->next) sum += kiv_detail::evalOperand(p->expr, algorithm);
  for (KivTermCell* c = lists.first; c; c = c->next) sum += c->coefficient * c->variable->eval(algorithm);
  return sum + constant;
}

// The terms and the coefficients' errors (of the quadratic part's too), each variable as `copy`
// gives it.
template <class Copy>
void copyTermsAs(KivEnvI* env, const KivLinTermLists& from, KivLinTermLists& to, Copy copy) {
  // The constant and the parts are left to the callers, which add them in their own way. The
  // normalized flag of the target is not touched either.
  for (KivTermCell* c = from.first; c; c = c->next) to.appendTerm(env->newTermCell(copy(c->variable), c->coefficient));
  for (KivTermCell* c = from.firstError(); c; c = c->next) to.addError(env, copy(c->variable), c->coefficient);
  for (KivQuadTermCell* c = from.firstQuadError(); c; c = c->next)
    to.addQuadError(env, copy(c->first), copy(c->second), c->coefficient);
}

void copyTerms(KivEnvI* env, const KivLinTermLists& from, KivLinTermLists& to) {
  copyTermsAs(env, from, to, [](KivNumVarI* v) { return v; });
}

void cloneTerms(KivEnvI* env, const KivLinTermLists& from, KivLinTermLists& to) {
  copyTermsAs(env, from, to, [env](KivNumVarI* v) { return static_cast<KivNumVarI*>(env->getCopy(v)); });
}

// Ends a temporary that has been emptied into another expression. A temporary (count 0 or less)
// is held by nobody, so no user has to be looked for: it is destroyed at once, which keeps long
// sums linear. Held expressions, and destructions that a deleter or a running batch takes over,
// go the ordinary way.
void endEmptiedTemporary(KivNumExprI* p) {
  KivEnvI* env = p->getEnv();
  if (p->getReferenceCount() > 0 || env->getDeleter() != nullptr || env->activeRecycleBin != nullptr ||
      p->getId() < 0) {
    p->end();
    return;
  }
  p->decrementReferenceCount();
  env->endExtractableNow(p, 0, 1);
}

// Makes q the quadratic part: a new part node holding a reference to it.
void attachQuadPart(KivEnvI* env, KivLinTermLists& lists, KivNumExprI* q) {
  // Only the part node holds a reference. The quad pointer merely marks which part is the
  // quadratic one, so exactly one reference is taken here and one given back in takeQuadPart.
  lists.appendPart(env, q);
  q->incrementReferenceCount();
  lists.setQuad(env, q);
}

// The quadratic part, a new empty one attached when there is none.
template <class Quad>
Quad* quadPartMadeIfMissing(KivEnvI* env, KivLinTermLists& lists) {
  // Quad has to be the kind that belongs to the expression owning the lists. The cast below relies
  // on this, and the addExpr methods keep it by attaching no other kind.
  if (!lists.quad()) attachQuadPart(env, lists, new (env) Quad(env));
  return static_cast<Quad*>(lists.quad());
}

// Adds the parts to a copy made for update; a held quadratic part is copied first.
template <class Term>
void addPartsForUpdate(Term* result, const KivLinTermLists& lists) {
  // The quadratic part is changed in place by later additions and scaling, so sharing it would
  // alter the original through its copy. Other parts are shared by both expressions, since scaling
  // replaces them by new products.
  for (KivLinTermPart* p = lists.firstPart(); p; p = p->next) {
    KivNumExprI* part = p->expr;
    if (part == lists.quad() && part->getReferenceCount() > 0) part = part->copyForUpdate();
    result->addExpr(part);
  }
}

// Moves the term cells of other to the end of lists; true when there were some.
// Merges the cells of each variable into its last one and drops a last cell whose coefficient is
// 0 (a NaN counts as non-zero), rebuilding the tail; `merged`(into, from) hears of each merge
// before `from` goes. Returns the number of cells merged away. The caller holds the environment's
// mutex: the variables' scratch pointers serve.
template <class Merged>
KivInt mergeRepeated(KivEnvI* env, KivTermCell*& first, KivTermCell*& last, Merged merged) {
  // Later cells overwrite earlier ones, so each variable ends up pointing to its last cell. For
  // 2x, 1y, 3x the first cell is merged into the third and freed, which leaves 1y, 5x and a count
  // of 1.
  for (KivTermCell* c = first; c; c = c->next) c->variable->setScratch(c);
  KivInt count = 0;
  KivTermCell* prev = nullptr;
  KivTermCell* c = first;
  while (c) {
    KivTermCell* next = c->next;
    KivTermCell* lastCell = c->variable->getScratch();
    bool keep;
    // The last cell is reached after the earlier cells of its variable were merged into it, so its
    // coefficient is final when tested: 2x followed by -2x leaves no cell at all.
    if (c == lastCell) {
      keep = c->coefficient != 0.0;
    } else {
      merged(lastCell, c);
      keep = false;
      ++count;
    }
    if (keep) {
      prev = c;
    } else {
      if (prev)
        prev->next = next;
      else
        first = next;
      env->freeTermCell(c);
    }
    c = next;
  }
  // prev is the last cell kept, or null when none was, so both ends of the list are null together.
  last = prev;
  return count;
}

// These two overloads let dropCells return either kind of cell to its own pool.
void freeCell(KivEnvI* env, KivTermCell* c) { env->freeTermCell(c); }
void freeCell(KivEnvI* env, KivQuadTermCell* c) { env->freeQuadTermCell(c); }

// Unlinks and returns to the pool every cell for which `drop`(cell) holds, rebuilding the tail.
template <class Cell, class Drop>
void dropCells(KivEnvI* env, Cell*& first, Cell*& last, Drop drop) {
  Cell* prev = nullptr;
  Cell* c = first;
  while (c) {
    Cell* next = c->next;
    // Called once for each cell, in list order, so a predicate may also change the cell, as
    // scaleErrors does.
    if (drop(c)) {
      if (prev)
        prev->next = next;
      else
        first = next;
      freeCell(env, c);
    } else {
      prev = c;
    }
    c = next;
  }
  last = prev;
}

// Links the list from..fromLast after first..last and leaves it empty.
template <class Node>
void spliceAfter(Node*& first, Node*& last, Node*& from, Node*& fromLast) {
  // With nothing to move, last must stay as it is; going on would set it to null while first still
  // points to cells.
  if (!from) return;
  if (last)
    last->next = from;
  else
    first = from;
  last = fromLast;
  from = fromLast = nullptr;
}

// Nothing is merged here, so a variable may now have cells from both lists. A numeric caller has
// to clear its normalized flag when the result is true.
bool moveTermCells(KivLinTermLists& lists, KivLinTermLists& other) {
  const bool moved = other.first != nullptr;
  spliceAfter(lists.first, lists.last, other.first, other.last);
  other.last = nullptr;
  return moved;
}

// Detaches the quadratic part of other (its node freed); the reference the node held goes with it.
KivNumExprI* takeQuadPart(KivEnvI* env, KivLinTermLists& other) {
  // The expression comes back without the reference of its node, so it may be held by nobody.
  // Callers pass it straight to addExpr, which can then attach it without a copy.
  KivNumExprI* q = other.quad();
  if (!q) return nullptr;
  // The node is found by comparing with the quad pointer, so it has to be unlinked before that
  // pointer is cleared.
  other.unlinkQuadNode(env);
  other.setQuad(env, nullptr);
  q->decrementReferenceCount();
  return q;
}

// Replaces each non-quadratic part by its product (its reference moved); scaleQuad scales the
// quadratic part in place.
template <class ScaleQuad, class Times>
void scaleParts(KivEnvI* env, KivLinTermLists& lists, ScaleQuad scaleQuad, Times times) {
  for (KivLinTermPart* p = lists.firstPart(); p; p = p->next) {
    if (p->expr == lists.quad()) {
      scaleQuad();
      continue;
    }
    KivNumExprI* old = p->expr;
    KivNumExprI* product = times(old);
    // times may return the part itself, as for a factor of 1, and then no count changes. Otherwise
    // the product gets its reference before the old part loses its own, since that release may
    // destroy the old part.
    if (product != old) {
      product->incrementReferenceCount();
      p->expr = product;
      env->releaseExpr(old);
    }
  }
}

}  // namespace

bool KivIsExactInteger(KivNum x) {
  // Written as a negation so that a NaN, for which both comparisons are false, is rejected along
  // with infinities and values beyond the limits. Of the rest 3.0 passes and 3.5 does not.
  if (!(x >= -static_cast<KivNum>(KivIntMax) && x <= static_cast<KivNum>(KivIntMax))) return false;
  return std::trunc(x) == x;
}

// A constant may lie beyond KivIntMax while other terms could still bring the total back;
// storeExactConstant allows this.
bool KivHasWideIntConstant(const KivNumExprI* e) {
  if (!e->isType(KivIntLinTermI::GetTypeInfo())) return false;
  const KivInt k = static_cast<const KivIntLinTermI*>(e)->getIntConstant();
  return k > KivIntMax || k < -KivIntMax;
}

bool KivIsWideIntConstant(const KivNumExprI* e) {
  return KivHasWideIntConstant(e) && static_cast<const KivIntLinTermI*>(e)->isConstant();
}

// Gives what rounding took from a + b, so that s plus the result is the exact sum. For a = 1e16
// and b = 1 the sum rounds to 1e16, back is 0, and the result is 0 + 1 = 1. In exact arithmetic
// the formula is 0, so the order of the operations must not be simplified.
KivNum KivSumError(KivNum a, KivNum b, KivNum s) {
  if (!std::isfinite(s)) return 0.0;
  const KivNum back = s - a;
  return (a - (s - back)) + (b - back);
}

// fma rounds only once, after subtracting p from the full product, so it shows what the rounding
// of p took away.
KivNum KivProductError(KivNum a, KivNum b, KivNum p) { return std::isfinite(p) ? std::fma(a, b, -p) : 0.0; }

// Only the numeric linear form carries such an error; any other expression reports 0.
KivNum KivConstantErrorOf(const KivNumExprI* e) {
  return e->isType(KivNumLinTermI::GetTypeInfo()) ? static_cast<const KivNumLinTermI*>(e)->getConstantError() : 0.0;
}

// Both limits are included: KivIntMax and -KivIntMax pass, and the next value beyond either one
// throws.
void KivCheckIntRange(KivNum x, const char* message) {
  if (x > static_cast<KivNum>(KivIntMax) || x < -static_cast<KivNum>(KivIntMax))
    throw KivIntExpr::KivOverflowOccurred(message);
}

// ---- KivLinTermLists ----------------------------------------------------------------------------

KivLinTermExtras& KivLinTermLists::extrasMade(KivEnvI* env) {
  // word_ holds either the address of the block or, without a block, a flag for a constant of
  // -0.0. The normalized flag is kept in both forms.
  if (KivLinTermExtras* block = extras()) return *block;
  auto* block = static_cast<KivLinTermExtras*>(env->alloc(sizeof(KivLinTermExtras)));
  // The address is about to replace the flag in word_, so the sign of the zero has to move into
  // the block first. A plain 0.0 has all bits clear and so reads as the integer 0 too.
  block->constant.num = (word_ & NegativeZeroBit) != 0 ? -0.0 : 0.0;
  block->constantError = 0.0;
  block->firstError = block->lastError = nullptr;
  block->firstQuadError = block->lastQuadError = nullptr;
  block->quad = nullptr;
  block->firstPart = block->lastPart = nullptr;
  block->absorbed = nullptr;
  // Address and flag share one word, which relies on the allocator returning addresses that leave
  // the flag bits clear.
  word_ = reinterpret_cast<std::uintptr_t>(block) | (word_ & NormalizedBit);
  return *block;
}

void KivLinTermLists::dropEmptyExtras(KivEnvI* env) {
  // This may free the block, so no pointer or reference to it may be used after a call. A constant
  // of -0.0 has its sign bit set, reads as a non-zero integer and therefore keeps the block alive.
  KivLinTermExtras* block = extras();
  // Only a constant of all zero bits (+0, or the integer 0) without errors goes with the block.
  if (!block || block->quad || block->firstPart || block->absorbed || block->constant.integer != 0 ||
      block->constantError != 0.0 || block->firstError || block->firstQuadError)
    return;
  word_ &= NormalizedBit;
  env->free(block, sizeof(KivLinTermExtras));
}

// Only marks the part: its node and its reference are the caller's business. Clearing the mark
// does not create a block, but may free one that has become empty.
void KivLinTermLists::setQuad(KivEnvI* env, KivNumExprI* q) {
  if (q) {
    extrasMade(env).quad = q;
  } else if (KivLinTermExtras* block = extras()) {
    block->quad = nullptr;
    dropEmptyExtras(env);
  }
}

void KivLinTermLists::setNumConstant(KivEnvI* env, KivNum constant, KivNum error) {
  // An error is only kept beside a finite constant.
  if (!std::isfinite(constant) || std::isnan(error)) error = 0.0;
  if (KivLinTermExtras* block = extras()) {
    block->constant.num = constant;
    block->constantError = error;
    dropEmptyExtras(env);
  } else if (constant == 0.0 && error == 0.0 && !std::isnan(constant)) {
    // Both zeros arrive here, because -0.0 equals 0.0; the sign goes into the flag, so neither of
    // them needs a block.
    setFlag(NegativeZeroBit, std::signbit(constant));
  } else {
    KivLinTermExtras& block = extrasMade(env);
    block.constant.num = constant;
    block.constantError = error;
  }
}

void KivLinTermLists::setIntConstant(KivEnvI* env, KivInt constant) {
  if (KivLinTermExtras* block = extras()) {
    block->constant.integer = constant;
    dropEmptyExtras(env);
  } else if (constant != 0) {
    // Without a block the constant is 0 anyway, so only another value is worth an allocation.
    extrasMade(env).constant.integer = constant;
  }
}

void KivLinTermLists::addError(KivEnvI* env, KivNumVarI* var, KivNum error) {
  // Refused before a cell or a block is made for it.
  if (error == 0.0 || !std::isfinite(error)) return;
  KivTermCell* cell = env->newTermCell(var, error);
  cell->next = nullptr;
  // spliceAfter resets the head and tail it is given, so it works on these two local pointers.
  KivTermCell* last = cell;
  KivLinTermExtras& block = extrasMade(env);
  spliceAfter(block.firstError, block.lastError, cell, last);
}

void KivLinTermLists::addQuadError(KivEnvI* env, KivNumVarI* a, KivNumVarI* b, KivNum error) {
  if (error == 0.0 || !std::isfinite(error)) return;
  KivQuadTermCell* cell = env->newQuadTermCell(a, b, error);
  cell->next = nullptr;
  KivQuadTermCell* last = cell;
  KivLinTermExtras& block = extrasMade(env);
  spliceAfter(block.firstQuadError, block.lastQuadError, cell, last);
}

void KivLinTermLists::moveErrors(KivEnvI* env, KivLinTermLists& other) {
  KivLinTermExtras* from = other.extras();
  if (!from || (!from->firstError && !from->firstQuadError)) return;
  KivLinTermExtras& to = extrasMade(env);
  spliceAfter(to.firstError, to.lastError, from->firstError, from->lastError);
  spliceAfter(to.firstQuadError, to.lastQuadError, from->firstQuadError, from->lastQuadError);
  // Comes last because it may free the block that from points to.
  other.dropEmptyExtras(env);
}

// Only the errors of single variables are merged; the list for pairs of variables may go on
// holding a pair more than once.
void KivLinTermLists::mergeErrors(KivEnvI* env) {
  KivLinTermExtras* block = extras();
  if (!block || !block->firstError) return;
  {
    EnvMutexGuard guard(env);
    // The rounding of a sum of errors lies far below them: it is not kept.
    mergeRepeated(env, block->firstError, block->lastError,
                  [](KivTermCell* into, const KivTermCell* from) { into->coefficient += from->coefficient; });
  }
  dropEmptyExtras(env);
}

void KivLinTermLists::scaleErrors(KivEnvI* env, KivNum x) {
  KivLinTermExtras* block = extras();
  if (!block || (!block->firstError && !block->firstQuadError)) return;
  // A product that leaves the doubles, or is no number, is no error any more.
  auto scaled = [x](auto* c) {
    // The predicate scales the cell and then judges the new value: an error of 1e-300 scaled by
    // 1e-300 underflows to 0, and its cell is dropped.
    c->coefficient *= x;
    return c->coefficient == 0.0 || !std::isfinite(c->coefficient);
  };
  dropCells(env, block->firstError, block->lastError, scaled);
  dropCells(env, block->firstQuadError, block->lastQuadError, scaled);
  dropEmptyExtras(env);
}

void KivLinTermLists::dropErrors(KivEnvI* env, const KivNumVarI* var) {
  KivLinTermExtras* block = extras();
  if (!block || !block->firstError) return;
  dropCells(env, block->firstError, block->lastError, [var](const KivTermCell* c) { return c->variable == var; });
  dropEmptyExtras(env);
}

// The normalized flag is not cleared here, so a caller that may be repeating a variable has to do
// it.
void KivLinTermLists::appendTerm(KivTermCell* cell) {
  cell->next = nullptr;
  if (last)
    last->next = cell;
  else
    first = cell;
  last = cell;
}

void KivLinTermLists::prependTerm(KivTermCell* cell) {
  cell->next = first;
  first = cell;
  if (!last) last = cell;
}

// Stores the pointer only; the caller takes the reference that destroy later gives back.
void KivLinTermLists::appendPart(KivEnvI* env, KivNumExprI* expr) {
  auto* node = static_cast<KivLinTermPart*>(env->alloc(sizeof(KivLinTermPart)));
  node->expr = expr;
  node->next = nullptr;
  KivLinTermExtras& block = extrasMade(env);
  if (block.lastPart)
    block.lastPart->next = node;
  else
    block.firstPart = node;
  block.lastPart = node;
}

// Frees the node alone. The quad pointer, the reference and the possibly empty block are left to
// the caller.
void KivLinTermLists::unlinkQuadNode(KivEnvI* env) {
  KivLinTermExtras* block = extras();
  if (!block) return;
  KivLinTermPart* prev = nullptr;
  for (KivLinTermPart* p = block->firstPart; p; prev = p, p = p->next) {
    if (p->expr != block->quad) continue;
    if (prev)
      prev->next = p->next;
    else
      block->firstPart = p->next;
    // When the node was the tail, its predecessor takes over; for the only node this is null, in
    // step with firstPart.
    if (block->lastPart == p) block->lastPart = prev;
    env->free(p, sizeof(KivLinTermPart));
    return;
  }
}

// For a quadratic expression whose cells were copied into the one already present. It is still
// held by a reference until destroy, and one absorbed twice is listed and counted twice.
void KivLinTermLists::keepAbsorbed(KivEnvI* env, KivNumExprI* expr) {
  KivLinTermExtras& block = extrasMade(env);
  if (!block.absorbed) block.absorbed = new (env->getAllocator()) KivArrayI(env->getAllocator(), 0, 8);
  block.absorbed->add(static_cast<void*>(expr));
  expr->incrementReferenceCount();
}

// The references travel with the nodes, so no count changes. The quad pointer of other is not
// moved, so its quadratic part has to be taken out with takeQuadPart beforehand.
void KivLinTermLists::moveParts(KivEnvI* env, KivLinTermLists& other) {
  KivLinTermExtras* from = other.extras();
  if (!from || !from->firstPart) return;
  KivLinTermExtras& to = extrasMade(env);
  spliceAfter(to.firstPart, to.lastPart, from->firstPart, from->lastPart);
  other.dropEmptyExtras(env);
}

// The old nodes are overwritten, not freed, so the caller must have dealt with them.
void KivLinTermLists::setParts(KivEnvI* env, KivLinTermPart* firstNode, KivLinTermPart* lastNode) {
  if (!firstNode && !extras()) return;
  KivLinTermExtras& block = extrasMade(env);
  block.firstPart = firstNode;
  block.lastPart = lastNode;
  dropEmptyExtras(env);
}

// Replaces the terms and parts of this list where absorb would join them, so it is meant for a
// new, empty expression. The constant and the errors of other are not taken over.
void KivLinTermLists::adopt(KivEnvI* env, KivLinTermLists& other) {
  first = other.first;
  last = other.last;
  other.first = other.last = nullptr;
  KivLinTermExtras* from = other.extras();
  if (!from || (!from->firstPart && !from->quad)) return;
  KivLinTermExtras& to = extrasMade(env);
  to.firstPart = from->firstPart;
  to.lastPart = from->lastPart;
  to.quad = from->quad;
  from->firstPart = from->lastPart = nullptr;
  from->quad = nullptr;
  other.dropEmptyExtras(env);
}

void KivLinTermLists::destroy(KivEnvI* env) {
  // The lists are detached before anything is released: releasing a part may destroy it, and
  // that destruction purges the parts of its users, this expression among them when it lives on
  // (an integer expression scaled by 0).
  KivLinTermExtras* block = extras();
  KivLinTermPart* p = block ? block->firstPart : nullptr;
  KivArrayI* kept = block ? block->absorbed : nullptr;
  KivTermCell* errors = block ? block->firstError : nullptr;
  KivQuadTermCell* quadErrors = block ? block->firstQuadError : nullptr;
  KivTermCell* c = first;
  // From here on the lists are a valid empty expression with constant 0, which the integer scale
  // by 0 uses as its result.
  word_ &= NormalizedBit;
  first = last = nullptr;
  if (block) env->free(block, sizeof(KivLinTermExtras));
  while (p) {
    KivLinTermPart* next = p->next;
    KivNumExprI* part = p->expr;
    env->free(p, sizeof(KivLinTermPart));
    env->releaseExpr(part);
    p = next;
  }
  // Terms and errors are cells of the same type and go back to the same pool.
  for (KivTermCell* cells : {c, errors})
    while (cells) {
      KivTermCell* next = cells->next;
      env->freeTermCell(cells);
      cells = next;
    }
  while (quadErrors) {
    KivQuadTermCell* next = quadErrors->next;
    env->freeQuadTermCell(quadErrors);
    quadErrors = next;
  }
  if (kept) {
    for (KivInt i = 0; i < kept->getSize(); ++i) env->releaseExpr(kept->get<KivNumExprI*>(i));
    delete kept;
  }
}

void KivLinTermLists::purgeRemoved(KivEnvI* env) {
  if (KivLinTermExtras* block = extras()) {
    KivLinTermPart* prevPart = nullptr;
    KivLinTermPart* p = block->firstPart;
    while (p) {
      KivLinTermPart* next = p->next;
      if (KivIsRemoved(p->expr)) {
        // The mark has to go together with the node, or it would point to an expression that has
        // ended.
        if (p->expr == block->quad) block->quad = nullptr;
        if (prevPart)
          prevPart->next = next;
        else
          block->firstPart = next;
        // Only the node is freed; no reference is given back to an expression already marked as
        // removed.
        env->free(p, sizeof(KivLinTermPart));
      } else {
        prevPart = p;
      }
      p = next;
    }
    block->lastPart = prevPart;
    // A quadratic part that stays may still have cells with removed variables. These lists serve
    // both expression forms, so its type has to be tested here.
    if (KivNumExprI* q = block->quad) {
      if (q->isType(KivNumQuadExprI::GetTypeInfo()))
        static_cast<KivNumQuadExprI*>(q)->getCells().purgeRemoved(env);
      else
        static_cast<KivIntQuadExprI*>(q)->getCells().purgeRemoved(env);
    }
    dropCells(env, block->firstError, block->lastError, [](const KivTermCell* c) { return KivIsRemoved(c->variable); });
    // An error for a pair of variables goes as soon as either of them is removed.
    dropCells(env, block->firstQuadError, block->lastQuadError,
              [](const KivQuadTermCell* c) { return KivIsRemoved(c->first) || KivIsRemoved(c->second); });
    dropEmptyExtras(env);
  }
  dropCells(env, first, last, [](const KivTermCell* c) { return KivIsRemoved(c->variable); });
}

// An expression without parts counts as well. setLinearCoef uses this to refuse expressions that
// hold any other kind of part.
bool KivLinTermLists::onlyQuadPart() const {
  const KivLinTermExtras* block = extras();
  if (!block || !block->firstPart) return true;
  return block->quad && block->firstPart == block->lastPart && block->firstPart->expr == block->quad;
}

// Counts cells, not variables, so x + x gives 2 before normalization and 1 after it.
KivInt KivLinTermLists::getTermCount() const {
  KivInt n = 0;
  for (KivTermCell* c = first; c; c = c->next) ++n;
  return n;
}

// ---- KivNumLinTermI -----------------------------------------------------------------------------

KIV_RTTI_DEFINE(KivNumLinTermI, KivNumExprI)
KIV_EXTRACTABLE_HOOKS_DEFINE(KivNumLinTermI)

KivNumLinTermI::KivNumLinTermI(KivEnvI* env, KivNum constant) : KivNumExprI(env) {
  lists_.setNumConstant(env, constant);
}

KivNumLinTermI::KivNumLinTermI(KivTermCell* cell) : KivNumExprI(cell->variable->getEnv()) { lists_.appendTerm(cell); }

KivNumLinTermI::~KivNumLinTermI() { lists_.destroy(env_); }

KivNumQuadExprI* KivNumLinTermI::getQuadPart() const { return static_cast<KivNumQuadExprI*>(lists_.quad()); }

KivExtractableI* KivNumLinTermI::makeClone(KivEnvI* env) const {
  KivCopyOperatorChainAhead(env, this);
  auto* result = new (env) KivNumLinTermI(env, 0.0);
  // The constructor takes only the constant, so constant and error are set together here.
  result->setConstant(getConstant(), getConstantError());
  for (KivLinTermPart* p = lists_.firstPart(); p; p = p->next)
    result->addExpr(static_cast<KivNumExprI*>(env->getCopy(p->expr)));
  cloneTerms(env, lists_, result->lists_);
  // addExpr normalizes and may leave the flag set, but the terms were copied after that and can
  // repeat a variable. Without this line the clone would not be merged.
  result->lists_.setNormalized(false);
  return result;
}

void KivNumLinTermI::endIfUsingMarked() { lists_.purgeRemoved(env_); }

void KivNumLinTermI::visitSubExtractables(KivExtractableVisitor* visitor) { visitLinear(this, lists_, visitor); }

bool KivNumLinTermI::displayTerm(std::ostream& os, const KivTermCell* cell) const { return displayOneTerm(os, cell); }

void KivNumLinTermI::display(std::ostream& os) const {
  kiv_detail::displayExpressionTree(os, this, &kiv_detail::linearForm);
}

bool KivNumLinTermI::hasDecisionVar() { return lists_.hasTerms() || KivNumExprI::hasDecisionVar(); }

KivNumExprI* KivNumLinTermI::copyForUpdate() {
  auto* result = new (env_) KivNumLinTermI(env_, 0.0);
  result->setConstant(getConstant(), getConstantError());
  addPartsForUpdate(result, lists_);
  // The copy's flag is what adding the parts left it (set when there were parts, else clear), so
  // terms linked to this expression after its normalization are merged in the copy.
  copyTerms(env_, lists_, result->lists_);
  return result;
}

KivNumLinTermI* KivNumLinTermI::makeLinTerm() { return this; }

bool KivNumLinTermI::isIntegerValued() const {
  // Each part, variable and coefficient has to pass alone, so a true answer is certain, but a
  // false one may only mean that merging is due: 0.5x + 0.5x with an integer x fails until it is
  // normalized to 1x.
  for (KivLinTermPart* p = lists_.firstPart(); p; p = p->next)
    if (!p->expr->isIntegerValued()) return false;
  for (KivTermCell* c = lists_.first; c; c = c->next) {
    if (!c->variable->isIntegerValued()) return false;
    if (!KivIsExactInteger(c->coefficient)) return false;
  }
  return KivIsExactInteger(getConstant());
}

KivNum KivNumLinTermI::eval(KivAlgorithmI* algorithm) { return evalLinear(lists_, algorithm, getConstant()); }

void KivNumLinTermI::addExpr(KivNumExprI* e) {
  if (isQuad(e)) {
    if (e != lists_.quad()) {
      if (lists_.quad()) {
        const KivQuadTermList& cells = e->isType(KivNumQuadExprI::GetTypeInfo())
                                           ? static_cast<KivNumQuadExprI*>(e)->getCells()
                                           : static_cast<KivIntQuadExprI*>(e)->getCells();
        // There is a single quadratic part, so a second quadratic expression is added cell by
        // cell; the cells are copied because e may have other users.
        cells.copyNonZeroInto(env_, getQuadPart()->getCells());
        lists_.keepAbsorbed(env_, e);
      } else {
        // An integer quadratic expression is converted, since getQuadPart casts to the numeric
        // kind. A held numeric one is copied, since the attached part will be changed in place.
        KivNumExprI* q;
        if (e->isType(KivIntQuadExprI::GetTypeInfo()))
          q = KivNumQuadExprI::FromInt(static_cast<KivIntQuadExprI*>(e));
        else
          q = e->getReferenceCount() > 0 ? e->copyForUpdate() : e;
        attachQuadPart(env_, lists_, q);
      }
    }
  } else {
    lists_.appendPart(env_, e);
    e->incrementReferenceCount();
  }
  normalize();
}

// Empties p into this expression and ends it, so p has to be a temporary other than this one and
// must not be used afterwards.
void KivNumLinTermI::absorb(KivNumLinTermI* p) {
  KivLinTermLists& other = p->lists_;
  if (moveTermCells(lists_, other)) lists_.setNormalized(false);
  if (KivNumExprI* q = takeQuadPart(env_, other)) {
    // addExpr normalizes at the end, but that returns at once while the flag is set and would
    // leave the new quadratic cells unmerged.
    lists_.setNormalized(false);
    addExpr(q);
  }
  lists_.moveParts(env_, other);
  lists_.moveErrors(env_, other);
  addToConstant(p->getConstant(), p->getConstantError());
  p->setConstant(0.0);
  endEmptiedTemporary(p);
}

// Adds up three errors: the one already kept, the one that comes with x, and what the new sum
// rounds away. Adding 1 to 1e16 keeps 1e16 with error 1; adding -1e16 then gives 0, still with
// error 1.
void KivNumLinTermI::addToConstant(KivNum x, KivNum xError) {
  const KivNum c = getConstant();
  const KivNum sum = c + x;
  setConstant(sum, getConstantError() + xError + KivSumError(c, x, sum));
}

KivInt KivNumLinTermI::normalize() {
  // With normalization switched off the flag stays clear, so the work is done by a later call once
  // it is on again.
  if (lists_.isNormalized() || env_->isNormalizationOff()) return 0;
  // Done outside the lock taken below, which covers only the merge of the term cells.
  if (lists_.quad()) getQuadPart()->normalize();
  KivInt merged = 0;
  {
    EnvMutexGuard guard(env_);
    // What a sum of coefficients rounds away joins the variable's error.
    merged = mergeRepeated(env_, lists_.first, lists_.last, [this](KivTermCell* into, const KivTermCell* from) {
      // The error needs both old coefficients, so it is recorded before the sum is stored. It goes
      // to the separate error list, not to the one being walked.
      const KivNum sum = into->coefficient + from->coefficient;
      lists_.addError(env_, into->variable, KivSumError(into->coefficient, from->coefficient, sum));
      into->coefficient = sum;
    });
  }
  // mergeErrors takes the mutex itself, so it is called after the block with the guard has ended.
  lists_.mergeErrors(env_);
  lists_.setNormalized(true);
  return merged;
}

// Returns the previous coefficient, or 0 when the variable had no cell.
KivNum KivNumLinTermI::setLinearCoef(KivNumVarI* var, KivNum coef) {
  // Merging first leaves at most one cell for each variable while normalization is on, so the
  // search below can stop at the first match.
  normalize();
  if (!lists_.onlyQuadPart()) throw KivWrongUsage("You can not change the coefficient of a nonlinear expression");
  // The coefficient is the one given, exactly.
  lists_.dropErrors(env_, var);
  KivTermCell* prev = nullptr;
  for (KivTermCell* c = lists_.first; c; prev = c, c = c->next) {
    if (c->variable != var) continue;
    KivNum old = c->coefficient;
    if (coef == 0.0) {
      if (prev)
        prev->next = c->next;
      else
        lists_.first = c->next;
      if (lists_.last == c) lists_.last = prev;
      env_->freeTermCell(c);
    } else {
      c->coefficient = coef;
    }
    if (old != 0.0) {
      KivNumLinTermRemoveVar change(this, var);
      notifyChange(&change);
    }
    return old;
  }
  // Setting a variable that has no cell to 0 changes nothing, so neither a cell nor a message is
  // made.
  if (coef != 0.0) {
    lists_.appendTerm(env_->newTermCell(var, coef));
    KivNumLinTermAddVar change(this, var);
    notifyChange(&change);
  }
  lists_.setNormalized(true);
  return 0.0;
}

// Asks the model evaluator to rewrite each part except the quadratic one, adds up the results in s
// and folds s back into this expression. A part without a rewritten form goes into s as it is.
// Without parts or without a model evaluator the method stops early.
void KivNumLinTermI::expandNonLinearParts() {
  if (lists_.quad()) getQuadPart()->normalize();
  if (!lists_.firstPart()) return;
  KivAlgorithmI* evaluatorAlgorithm = env_->getDefaultEvaluator();
  auto* evaluator = dynamic_cast<KivModelEvaluatorI*>(evaluatorAlgorithm);
  if (!evaluator) return;
  EnvMutexGuard guard(env_);
  KivNumExprI* s = new (env_) KivNumLinTermI(env_, 0.0);
  KivExtractableArray replaced(KivMemoryManager(env_->getAllocator()), 0);
  KivLinTermPart* quadNode = nullptr;
  KivLinTermPart* p = lists_.firstPart();
  while (p) {
    KivLinTermPart* next = p->next;
    if (p->expr == lists_.quad()) {
      quadNode = p;
    } else {
      KivNumExprI* part = p->expr;
      KivNumExprI* rewritten = evaluator->evaluateExpr(part);
      if (rewritten) {
        s = KivNumSum(s, rewritten);
        // The reference is given back only after the part list has been reset, because a release
        // may destroy the part, and that in turn reaches into the lists of its users.
        replaced.addPointer(part);
      } else {
        // The part moves from this expression's list into s, with its reference.
        part->decrementReferenceCount();
        s = KivNumSum(s, part);
      }
      env_->free(p, sizeof(KivLinTermPart));
    }
    p = next;
  }
  // The quadratic part's node is kept (its reference stays).
  if (quadNode) quadNode->next = nullptr;
  // The list is reset to the quadratic node alone, or to nothing, before parts are released and
  // the sum is added.
  lists_.setParts(env_, quadNode, quadNode);
  for (KivInt i = 0; i < replaced.getSize(); ++i) env_->releaseExpr(replaced.getPointer(i));
  replaced.end();
  // The sums may have produced another kind of expression. absorb empties and ends its argument,
  // so it may only be given a linear one that nobody holds.
  if (s->isType(KivNumLinTermI::GetTypeInfo()) && s->getReferenceCount() <= 0) {
    absorb(static_cast<KivNumLinTermI*>(s));
  } else {
    addExpr(s);
  }
}

bool KivNumLinTermI::hasAggregate() {
  KivFindAggregate finder;
  visitSubExtractables(&finder);
  return finder.isFound();
}

// Multiplies by a factor whose exact value is x plus xError. A non-zero divisor says that x stands
// for its inverse, which gives a more exact way to find the errors.
void KivNumLinTermI::scale(KivNum x, KivNum xError, KivNum divisor) {
  // What c x rounds away from c times the exact factor: from the quotient's remainder when x is
  // the inverse of the divisor (the error of an inverse below the normal doubles keeps few digits).
  auto productError = [&](KivNum c, KivNum product) {
    // Dividing a coefficient 1 by 3 gives a product p near 0.333; fma yields the remainder 1 - 3p
    // with one rounding, and a third of it is what p lacks.
    if (divisor != 0.0) return std::isfinite(product) ? std::fma(-product, divisor, c) / divisor : 0.0;
    return KivProductError(c, x, product) + c * xError;
  };
  // A factor of 1 with an error still goes on: the coefficients stay, but the error has to be
  // spread over them.
  if (x == 1.0 && xError == 0.0) return;
  // Done first, so that the errors added below, which already belong to the scaled coefficients,
  // are not scaled again.
  lists_.scaleErrors(env_, x);
  // The quadratic cells keep what their products round away, as the terms do below. A non-linear
  // part becomes its product by x, which the engine computes outward; the factor's error times the
  // part joins the parts after the walk ((abs(f) - 1) / 3 is 0.3333333333333333 abs(f) - ...,
  // below a third of abs(f)).
  std::vector<KivNumExprI*> partErrors;
  // The products not yet handed to the list go back on an exception.
  KivOnUnwind releaseErrors([&] {
    for (KivNumExprI* e : partErrors)
      if (e) env_->releaseExpr(e);
  });
  auto scaleQuad = [&] {
    KivNumQuadExprI* q = getQuadPart();
    // Runs before the quadratic part is scaled, because the errors are worked out from its old
    // coefficients.
    for (const KivQuadTermCell* c = q->getCells().getFirst(); c; c = c->next) {
      const KivNum product = c->coefficient * x;
      lists_.addQuadError(env_, c->first, c->second, productError(c->coefficient, product));
    }
    if (x != 1.0) q->scale(x);
  };
  scaleParts(env_, lists_, scaleQuad, [&](KivNumExprI* old) {
    // The error products are set aside: adding them now would append to the list being walked, and
    // they would be scaled in turn. Each one is held by a reference meanwhile.
    if (xError != 0.0) {
      KivNumExprI* error = KivNumTimesConst(old, xError);
      error->incrementReferenceCount();
      partErrors.push_back(error);
    }
    return x == 1.0 ? old : KivNumTimesConst(old, x);
  });
  // addExpr takes a reference of its own, so the one held here is simply dropped. Setting the
  // entry to null then tells the unwind handler that nothing is left to release; if addExpr
  // throws, the entry is still set.
  for (KivNumExprI*& e : partErrors) {
    addExpr(e);
    e->decrementReferenceCount();
    e = nullptr;
  }
  // A power of two exact as given keeps every coefficient that stays a normal double.
  int exponent = 0;
  // frexp gives a fraction of exactly 0.5 in magnitude for powers of two alone: 8 is 0.5 times 2
  // to the 4th, while 6 gives 0.75 and 0 gives 0.
  const bool exactFactor = xError == 0.0 && std::fabs(std::frexp(x, &exponent)) == 0.5;
  bool rounded = false;
  for (KivTermCell* c = lists_.first; c; c = c->next) {
    const KivNum product = c->coefficient * x;
    // An exact power of two only shifts the exponent, so bits can be lost only when the product
    // falls below the smallest normal double. Any other factor needs the check for each cell.
    if (!exactFactor || (product != 0.0 && std::fabs(product) < std::numeric_limits<KivNum>::min())) {
      const KivNum error = productError(c->coefficient, product);
      lists_.addError(env_, c->variable, error);
      rounded = rounded || error != 0.0;
    }
    c->coefficient = product;
  }
  if (rounded) lists_.mergeErrors(env_);
  const KivNum constant = getConstant();
  const KivNum product = constant * x;
  // The old error scales with the constant, and what this product rounds away is added to it.
  setConstant(product, getConstantError() * x + productError(constant, product));
}

void KivNumLinTermI::addQuadCell(KivQuadTermCell* cell) {
  quadPartMadeIfMissing<KivNumQuadExprI>(env_, lists_)->addCell(cell);
}

// ---- KivIntLinTermI -----------------------------------------------------------------------------

KIV_RTTI_DEFINE(KivIntLinTermI, KivIntExprI)
KIV_EXTRACTABLE_HOOKS_DEFINE(KivIntLinTermI)

KivIntLinTermI::KivIntLinTermI(KivEnvI* env, KivInt constant) : KivIntExprI(env) {
  lists_.setIntConstant(env, constant);
}

KivIntLinTermI::KivIntLinTermI(KivTermCell* cell) : KivIntExprI(cell->variable->getEnv()) { lists_.appendTerm(cell); }

KivIntLinTermI::~KivIntLinTermI() { lists_.destroy(env_); }

KivIntQuadExprI* KivIntLinTermI::getQuadPart() const { return static_cast<KivIntQuadExprI*>(lists_.quad()); }

KivExtractableI* KivIntLinTermI::makeClone(KivEnvI* env) const {
  KivCopyOperatorChainAhead(env, this);
  auto* result = new (env) KivIntLinTermI(env, getIntConstant());
  for (KivLinTermPart* p = lists_.firstPart(); p; p = p->next)
    result->addExpr(static_cast<KivNumExprI*>(env->getCopy(p->expr)));
  cloneTerms(env, lists_, result->lists_);
  return result;
}

void KivIntLinTermI::endIfUsingMarked() { lists_.purgeRemoved(env_); }

void KivIntLinTermI::visitSubExtractables(KivExtractableVisitor* visitor) { visitLinear(this, lists_, visitor); }

bool KivIntLinTermI::displayTerm(std::ostream& os, const KivTermCell* cell) const { return displayOneTerm(os, cell); }

void KivIntLinTermI::display(std::ostream& os) const {
  kiv_detail::displayExpressionTree(os, this, &kiv_detail::linearForm);
}

// A numeric expression is normalized first, an integer one only its quadratic part.
void kiv_detail::linearForm(std::ostream& os, const KivExtractableI* node, DisplayForm& form) {
  if (node->isType(KivIntLinTermI::GetTypeInfo())) {
    // Displaying may merge cells, which changes a const object in form but not in value.
    auto* lin = const_cast<KivIntLinTermI*>(static_cast<const KivIntLinTermI*>(node));
    if (lin->getLists().quad()) lin->getQuadPart()->normalize();
    writeLinear(lin, os, lin->getLists(), form);
  } else {
    auto* lin = const_cast<KivNumLinTermI*>(static_cast<const KivNumLinTermI*>(node));
    lin->normalize();
    writeLinear(lin, os, lin->getLists(), form);
  }
}

bool KivIntLinTermI::hasDecisionVar() { return lists_.hasTerms() || KivIntExprI::hasDecisionVar(); }

KivIntExprI* KivIntLinTermI::copyForUpdateInt() {
  auto* result = new (env_) KivIntLinTermI(env_, getIntConstant());
  addPartsForUpdate(result, lists_);
  copyTerms(env_, lists_, result->lists_);
  return result;
}

KivNumLinTermI* KivIntLinTermI::makeLinTerm() {
  auto* result = new (env_) KivNumLinTermI(env_, static_cast<KivNum>(getIntConstant()));
  // An expression that nobody holds is emptied into the result and ended; a held one is left
  // intact and its contents are copied below.
  if (referenceCount_ <= 0) {
    KivNumExprI* oldQuad = lists_.quad();
    KivNumQuadExprI* newQuad = nullptr;
    if (oldQuad) {
      newQuad = KivNumQuadExprI::FromInt(static_cast<KivIntQuadExprI*>(oldQuad));
      // The node stays and now names the numeric quadratic part. That one gets a reference for it,
      // and the reference the node had on the old one is given back once the lists have moved.
      for (KivLinTermPart* p = lists_.firstPart(); p; p = p->next)
        if (p->expr == oldQuad) p->expr = newQuad;
      newQuad->incrementReferenceCount();
    }
    result->getLists().adopt(env_, lists_);
    // adopt brought along the pointer to the old integer quadratic part, so it is replaced here,
    // or cleared when there was none.
    result->getLists().setQuad(env_, newQuad);
    setConstant(KivInt(0));
    if (oldQuad) env_->releaseExpr(oldQuad);
    endEmptiedTemporary(this);
    return result;
  }
  for (KivLinTermPart* p = lists_.firstPart(); p; p = p->next) result->addExpr(p->expr);
  for (KivTermCell* c = lists_.first; c; c = c->next)
    result->appendTerm(env_->newTermCell(c->variable, c->coefficient));
  return result;
}

KivIntLinTermI* KivIntLinTermI::makeIntLinTerm() { return this; }

KivNum KivIntLinTermI::eval(KivAlgorithmI* algorithm) {
  return evalLinear(lists_, algorithm, static_cast<KivNum>(getIntConstant()));
}

// Unlike the numeric form, this does not normalize: repeated variables stay in separate cells.
void KivIntLinTermI::addExpr(KivNumExprI* e) {
  if (e->isType(KivIntQuadExprI::GetTypeInfo())) {
    if (e == lists_.quad()) return;
    if (lists_.quad()) {
      static_cast<KivIntQuadExprI*>(e)->getCells().copyNonZeroInto(env_, getQuadPart()->getCells());
      lists_.keepAbsorbed(env_, e);
      return;
    }
    // A held quadratic expression is copied before it is attached, since later additions and
    // scaling change the part in place.
    attachQuadPart(env_, lists_, e->getReferenceCount() > 0 ? e->copyForUpdate() : e);
    return;
  }
  lists_.appendPart(env_, e);
  e->incrementReferenceCount();
}

void KivIntLinTermI::absorb(KivIntLinTermI* p) {
  KivLinTermLists& other = p->lists_;
  moveTermCells(lists_, other);
  if (KivNumExprI* q = takeQuadPart(env_, other)) addExpr(q);
  lists_.moveParts(env_, other);
  // The sum is formed in 128 bits, where two 64-bit values cannot overflow, so the range test sees
  // the true value. It has to be read before the constant of p is cleared.
  const __int128 sum = static_cast<__int128>(getIntConstant()) + p->getIntConstant();
  p->setConstant(KivInt(0));
  // p no longer owns anything: it ends before an overflow is reported.
  endEmptiedTemporary(p);
  storeExactConstant(sum, kAdditionOverflow);
}

// KivIntMax + 1 is accepted beside a term x but throws when the constant stands alone.
void KivIntLinTermI::storeExactConstant(__int128 value, const char* message) {
  // The other terms and parts may bring a constant beyond the limits back within them: the value
  // of the whole expression is tested where it is computed. A constant alone is the value.
  const __int128 limit = isConstant() ? KivIntMax : INT64_MAX;
  // The limits are symmetric, so INT64_MIN is refused as well and a stored constant can be negated
  // without overflow.
  if (value > limit || value < -limit) throw KivIntExpr::KivOverflowOccurred(message);
  setConstant(static_cast<KivInt>(value));
}

void KivIntLinTermI::scale(KivInt a) {
  // By 0 the term becomes the constant 0, unless a part may have no value: each part then becomes
  // its product by 0, which keeps that requirement.
  if (a == 0 && !KivMayHaveNoValue(this)) {
    // Leaves no terms, no parts and constant 0, so nothing else has to be set.
    lists_.destroy(env_);
    return;
  }
  if (a == 1) return;
  scaleParts(
      env_, lists_, [&] { getQuadPart()->scale(a); },
      [a](KivNumExprI* old) {
        return old->isType(KivIntExprI::GetTypeInfo())
                   ? static_cast<KivNumExprI*>(KivIntTimesConst(static_cast<KivIntExprI*>(old), a))
                   : KivNumTimesConst(old, static_cast<KivNum>(a));
      });
  // When a is 0 and a part may have no value, the cells stay with coefficient 0; display and
  // visits skip them.
  KivNum factor = static_cast<KivNum>(a);
  for (KivTermCell* c = lists_.first; c; c = c->next) {
    KivNum product = c->coefficient * factor;
    // Tested before the product is stored, so a coefficient beyond the limits does not enter its
    // cell.
    KivCheckIntRange(product, kMultiplicationOverflow);
    c->coefficient = std::trunc(product);
  }
  // Widened before the multiplication, so the product is exact when its range is tested. It comes
  // after the parts and terms because the limit depends on whether any are left.
  storeExactConstant(static_cast<__int128>(getIntConstant()) * a, kMultiplicationOverflow);
}

void KivIntLinTermI::addQuadCell(KivQuadTermCell* cell) {
  quadPartMadeIfMissing<KivIntQuadExprI>(env_, lists_)->addCell(cell);
}

// ---- change records -----------------------------------------------------------------------------

KIV_RTTI_DEFINE(KivNumLinTermAddVar, KivChange)
KIV_CHANGE_HOOK_DEFINE(KivNumLinTermAddVar)
KivNumLinTermAddVar::~KivNumLinTermAddVar() = default;
// Tells the receiver which variable came in; the coefficient is not passed on.
void KivNumLinTermAddVar::forwardTo(KivEnvI*, KivExtractableI* context, KivChangeReceiver* receiver) {
  receiver->add(context, var_);
}

KIV_RTTI_DEFINE(KivNumLinTermRemoveVar, KivChange)
KIV_CHANGE_HOOK_DEFINE(KivNumLinTermRemoveVar)
KivNumLinTermRemoveVar::~KivNumLinTermRemoveVar() = default;
void KivNumLinTermRemoveVar::forwardTo(KivEnvI*, KivExtractableI* context, KivChangeReceiver* receiver) {
  receiver->remove(context, var_);
}

KIV_RTTI_DEFINE(KivIntLinTermRemoveVar, KivChange)
KIV_CHANGE_HOOK_DEFINE(KivIntLinTermRemoveVar)
KivIntLinTermRemoveVar::~KivIntLinTermRemoveVar() = default;
void KivIntLinTermRemoveVar::forwardTo(KivEnvI*, KivExtractableI* context, KivChangeReceiver* receiver) {
  receiver->remove(context, var_);
}

// ---- KivFindAggregate ---------------------------------------------------------------------------

void KivFindAggregate::beginVisit(KivExtractableI* object) {
  if (object && object->isAggregate()) found = 1;
}

void KivFindAggregate::visitArray(KivExtractableI*, const KivExtractableArray& array) {
  if (array.isEmpty()) return;
  // Stops at the first aggregate, and null entries are stepped over.
  for (KivInt i = 0; i < array.getSize() && !found; ++i)
    if (KivExtractableI* e = array.getPointer(i)) descend(e);
}

void KivFindAggregate::visitChild(KivExtractableI*, KivExtractableI* child) {
  if (!found && child) descend(child);
}

bool KivFindAggregate::isDone() const { return found != 0; }

// ---- term handles and the cell iterator ---------------------------------------------------------

KivNumLinExprTerm::KivNumLinExprTerm(const KivNumVar& var, KivNum coef)
    : cell_(var.getImpl()->getEnv()->newTermCell(var.getImpl(), coef)) {}

// Merging first means the iterator does not meet a variable twice while normalization is on. A
// null term is allowed and handed on as it is.
KivLinearCellIterator KivLinearCellIterator::normalized(KivNumLinTermI* term) {
  if (term) term->normalize();
  return KivLinearCellIterator(term);
}

// A linear expression of terms alone takes the 64-byte cells of the environment's pools (one size
// class up, it would take 128).
static_assert(sizeof(KivNumLinTermI) <= 64 && sizeof(KivIntLinTermI) <= 64);
