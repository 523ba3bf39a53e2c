/*
 * Builds the pool processors and pool operators that a solver strings together to turn pools of
 * solutions into new ones. The free make functions check handles, throw on an empty one, and
 * allocate the new object with the memory manager of an argument. An operator enters a chain
 * through toProcessor, makeChain joins processors pairwise, and makeAtLeast appends a width
 * requirement. The operator factory puts a shared prefix, suffix, search limit and prototype
 * around an operator, so those fields must be set before make is called.
 */
#include "zovp/multipoint/processors/pool_processors.h"

#include "zovp/multipoint/base/iim_exceptions.h"

#include <cstring>
#include <ostream>

#include "kiv/env.h"
#include "kiv/properties.h"
#include "zovp/search/model_goals.h"
#include "zovp/solver/model_goal.h"

KIV_RTTI_DEFINE(KivKSRPoolProcI, KivExtensibleRttiMemoryManagerObjectI)
KIV_RTTI_DEFINE(KivKSRSelectSolutionsI, KivKSRPoolProcI)
KIV_RTTI_DEFINE(KivKSRPoolOperatorI, KivExtensibleRttiMemoryManagerObjectI)

KivSearchLimitI::~KivSearchLimitI() = default;
KivKSRPoolProcI::~KivKSRPoolProcI() = default;
KivKSRSelectSolutionsI::~KivKSRSelectSolutionsI() = default;
KivKSRPoolOperatorI::~KivKSRPoolOperatorI() = default;

namespace {

// Being noreturn, it lets callers dereference a handle right after their check without an else
// branch.
[[noreturn]] void poolProcessorsEmptyHandle(const char* message) { throw KivKSRIIMEmptyHandleException(message); }

// A null name leaves the object as it is, so callers can pass an optional name straight through.
void poolProcessorsNameIfAny(KivExtensibleRttiMemoryManagerObjectI* object, const char* name) {
  if (name) object->setName(name);
}

bool poolProcessorsIsGoalName(const char* name) { return name && std::strcmp(name, "KivGoalToOperator") == 0; }

}  // namespace

// Null when the object has no property holder, which is different from a holder whose name was
// never set; callers must accept null either way.
const char* KivKSRPoolObjectName(const KivExtensibleRttiMemoryManagerObjectI* object) {
  KivPropertyHolder* holder = object->getPropertyHolder();
  return holder ? holder->getName() : nullptr;
}

// Falls back from the object's own name to the default name of its class, then to a fixed text, so
// a null pointer is never streamed.
void KivKSRPoolProcI::display(std::ostream& os) const {
  const char* text = getName();
  if (!text) text = getDefaultName();
  os << (text ? text : "KivKSRPoolProcI");
}

const char* KivKSRPoolProcI::getDefaultName() const { return nullptr; }

// Reached when a processor class does not override it: extraction then ends with an exception
// instead of a null engine object.
ZovKSRPoolProcI* KivKSRPoolProcI::extract(KivCPI*) const {
  throw KivKSRIIM::RawException("this pool processor has no engine counterpart");
}

// The resulting chain takes this processor's name, so the width requirement does not hide it in
// displays.
KivKSRPoolProc KivKSRPoolProcI::atLeast(std::int64_t width) { return makeAtLeast(this, width, getName()); }

const char* KivKSRPoolOperatorI::getDefaultName() const { return nullptr; }

ZovKSRPoolOperatorI* KivKSRPoolOperatorI::extract(KivCPI*) const {
  throw KivKSRIIM::RawException("this pool operator has no engine counterpart");
}

KivKSRPoolProc KivKSRPoolOperatorI::toProcessor() { return makeOperatorToProcessor(this, getName()); }

// The wrapper reports the default name of what it wraps, so wrapping an operator does not change
// how it is shown.
const char* KivKSROperatorToProcessorI::getDefaultName() const { return op->getDefaultName(); }

const char* KivKSRLimitedPoolOperatorI::getDefaultName() const { return op->getDefaultName(); }

// A goal that merely accompanies an operator must not hide the operator's name. With a goal first
// and an operator second the second name is returned, and the reverse holds too; two operators
// that are not goals give the generic name. The result can be null when the remaining side has no
// default name.
const char* KivKSRAndPoolOperatorI::getDefaultName() const {
  const char* f = first->getDefaultName();
  const char* s = second->getDefaultName();
  if (poolProcessorsIsGoalName(f)) return s;
  if (poolProcessorsIsGoalName(s)) return f;
  return "KivKSRAndPoolOperator";
}

// The copy takes the same prototype pointer and does not clone the solution, so it depends on that
// prototype staying alive.
KivKSRPoolOperatorFactoryI* KivKSRPoolOperatorFactoryI::copy(KivGenAlloc* memoryManager) const {
  auto* result = new (memoryManager) KivKSRPoolOperatorFactoryI(memoryManager);
  result->prototype = prototype;
  result->searchLimit = searchLimit;
  result->prefix = prefix;
  result->suffix = suffix;
  return result;
}

// Nests from the inside out: with prefix P and suffix S, operator X becomes And(And(P, X), S), and
// a search limit then encloses the whole.
KivKSRPoolOperator KivKSRPoolOperatorFactoryI::make(const KivKSRPoolOperator& op, const char* name) const {
  if (op.isEmpty()) poolProcessorsEmptyHandle("KivPoolOperator: using empty handle");
  KivKSRPoolOperator result = op;
  if (prefix) {
    result = makeAnd(prefix, result);
    if (suffix) result = makeAnd(result, suffix);
  } else if (suffix) {
    result = makeAnd(result, suffix);
  } else {
    // With neither prefix nor suffix the operator is still joined to a goal that is true. This
    // gives a new object; otherwise the prototype and name set below would be written into the
    // caller's own operator.
    KivKSRGoalI* always = KivKSRGoalTrue(op.getImpl()->getEnv());
    result = makeAnd(makeGoalAsOperator(always), result);
  }
  if (searchLimit) result = makeLimited(result.getImpl()->getMemoryManager(), result, searchLimit, nullptr);
  // Set after the limit is applied, so that the prototype lands on the outermost operator, the one
  // that is returned.
  if (prototype) result.getImpl()->prototype = prototype;
  // Without an explicit name the original operator's name is used, not that of the combination
  // around it.
  poolProcessorsNameIfAny(result.getImpl(), name ? name : op.getImpl()->getName());
  return result;
}

KivKSRPoolProc KivKSRTee(const KivKSRSolutionPool& pool) {
  if (!pool.getImpl()) poolProcessorsEmptyHandle("\"KivKSRTee(KivSolutionPool)\": using empty handle");
  KivGenAlloc* m = pool.getImpl()->getMemoryManagerImpl();
  return new (m) KivKSRSolutionTeePoolProcI(m, pool.getImpl());
}

// The chain is allocated with the first processor's memory manager, so the second must live at
// least as long as that one's objects need it.
KivKSRPoolProc makeChain(const KivKSRPoolProc& first, const KivKSRPoolProc& second, const char* name) {
  if (first.isEmpty() || second.isEmpty()) poolProcessorsEmptyHandle("KivPoolProc: using empty handle");
  KivGenAlloc* m = first.getImpl()->getMemoryManagerImpl();
  auto* chain = new (m) KivKSRChainPoolProcI(m, first.getImpl(), second.getImpl());
  poolProcessorsNameIfAny(chain, name);
  return chain;
}

KivKSRPoolProc makeAtLeast(const KivKSRPoolProc& processor, std::int64_t width, const char* name) {
  if (processor.isEmpty()) poolProcessorsEmptyHandle("KivPoolProc: using empty handle");
  KivGenAlloc* m = processor.getImpl()->getMemoryManagerImpl();
  // The name goes to the chain as a whole; the width element inside it stays unnamed.
  return makeChain(processor, new (m) KivKSRAtLeastPoolProcI(m, width), name);
}

KivKSRPoolProc makeAtLeastPoolProc(const KivMemoryManager& memoryManager, std::int64_t width, const char* name) {
  if (memoryManager.isEmpty()) poolProcessorsEmptyHandle("KivMemoryManager: using empty handle");
  KivGenAlloc* m = memoryManager.getImpl();
  auto* result = new (m) KivKSRAtLeastPoolProcI(m, width);
  poolProcessorsNameIfAny(result, name);
  return result;
}

KivKSRPoolProc makeOperatorToProcessor(const KivKSRPoolOperator& op, const char* name) {
  if (op.isEmpty()) poolProcessorsEmptyHandle("KivPoolOperator: using empty handle");
  KivGenAlloc* m = op.getImpl()->getMemoryManagerImpl();
  auto* result = new (m) KivKSROperatorToProcessorI(m, op.getImpl());
  poolProcessorsNameIfAny(result, name);
  return result;
}

KivKSRPoolProc makeSelectProcessor(const KivMemoryManager& memoryManager, const KivKSRPoolProcArray& processors,
                                   const KivKSRAnySelectorI* selector, const char* name) {
  if (memoryManager.isEmpty()) poolProcessorsEmptyHandle("\"KivEnv\": using empty handle");
  if (processors.isEmpty()) poolProcessorsEmptyHandle("\"KivPoolProcArray\": using empty handle");
  if (!selector) poolProcessorsEmptyHandle("\"KivSelector\": using empty handle");
  KivGenAlloc* m = memoryManager.getImpl();
  auto* result = new (m) KivKSRSelectProcessorI(m, processors, selector);
  poolProcessorsNameIfAny(result, name);
  return result;
}

// The last argument is a marker and is passed on without being dereferenced: the solver assembly
// passes a non-null value to ask for selection without replacement, and null for its survival
// step.
KivKSRPoolProc makeSelectSolutions(const KivMemoryManager& memoryManager, const KivKSRAnySelectorI* selector,
                                   const void* withoutReplacement) {
  // Nothing can be made without a memory manager.
  if (memoryManager.isEmpty()) poolProcessorsEmptyHandle("KivMemoryManager: using empty handle");
  KivGenAlloc* m = memoryManager.getImpl();
  return new (m) KivKSRSelectSolutionsI(m, selector, withoutReplacement);
}

KivKSRPoolOperator makeAnd(const KivKSRPoolOperator& first, const KivKSRPoolOperator& second) {
  if (first.isEmpty() || second.isEmpty()) poolProcessorsEmptyHandle("KivPoolOperator: using empty handle");
  KivGenAlloc* m = first.getImpl()->getMemoryManagerImpl();
  return new (m) KivKSRAndPoolOperatorI(m, first.getImpl(), second.getImpl());
}

KivKSRPoolOperator makeLimited(const KivMemoryManager& memoryManager, const KivKSRPoolOperator& op,
                               const KivSearchLimitI* searchLimit, const char* name) {
  if (memoryManager.isEmpty()) poolProcessorsEmptyHandle("KivMemoryManager: using empty handle");
  if (op.isEmpty()) poolProcessorsEmptyHandle("KivPoolOperator: using empty handle");
  if (!searchLimit) poolProcessorsEmptyHandle("KivSearchLimit: using empty handle");
  KivGenAlloc* m = memoryManager.getImpl();
  auto* result = new (m) KivKSRLimitedPoolOperatorI(m, op.getImpl(), searchLimit);
  // The limited operator inherits the inner operator's name when none is given.
  poolProcessorsNameIfAny(result, name ? name : op.getImpl()->getName());
  return result;
}

// Allocates with the goal's environment and carries over the goal's name, if it has one, so the
// operator can be recognised by it.
KivKSRPoolOperator makeGoalAsOperator(KivKSRGoalI* goal) {
  if (!goal) poolProcessorsEmptyHandle("KivGoal: using empty handle");
  KivGenAlloc* m = goal->getEnv()->getAllocator();
  auto* result = new (m) KivKSRGoalAsPoolOperatorI(m, goal);
  KivPropertyHolder* holder = goal->getPropertyHolder();
  poolProcessorsNameIfAny(result, holder ? holder->getName() : nullptr);
  return result;
}

KivKSRPoolOperatorFactoryI* makePoolOperatorFactory(const KivMemoryManager& memoryManager) {
  if (memoryManager.isEmpty()) poolProcessorsEmptyHandle("KivMemoryManager: using empty handle");
  KivGenAlloc* m = memoryManager.getImpl();
  return new (m) KivKSRPoolOperatorFactoryI(m);
}

namespace pool_processors {
KivKSRDefaultVisitorI<KivKSRPoolProc, KivKSRPoolProcArray> defaultPoolProcArrayVisitor;
}

// Returns the address of one shared object with static storage, so callers must not delete it.
const KivKSRDefaultVisitorI<KivKSRPoolProc, KivKSRPoolProcArray>* getDefaultPoolProcArrayVisitor() {
  return &pool_processors::defaultPoolProcArrayVisitor;
}
