/*
 * Builds the objects that describe a search and hands them to the solver. Evaluators go into
 * selectors, selectors into choosers, and choosers, with or without variables, into phases, which
 * the solver handle takes singly or as arrays. Arrays are copied on the way, while evaluators,
 * selectors and choosers are passed on by pointer. The makers check their handles before they
 * allocate, and a guard holds each half-built part until its new owner exists. A phase is raw
 * storage from the environment's allocator and is given back by an explicit call of end().
 */
#include "zovp/searchphase/search_api.h"

#include <cstring>
#include <memory>
#include <utility>

#include "kiv/env.h"
#include "zovp/solver/cp.h"
#include "zovp/solver/solver.h"

namespace {

// A copy of an array on an environment's allocator.
KivArrayI* copyArray(KivGenAlloc* allocator, const KivArrayI* array) {
  // Null stays null, which lets callers pass an optional array straight through: a phase without
  // variables, or the unused one of two evaluation arrays.
  if (!array) return nullptr;
  return new (allocator) KivArrayI(allocator, *array);
}
KivArrayI* copyArray(KivEnvI* env, const KivArrayI* array) { return copyArray(env->getAllocator(), array); }

// A text copied into an allocator, and its release (length plus one byte).
char* copyText(KivGenAlloc* allocator, const char* text) {
  if (!text) return nullptr;
  // The terminating zero is counted, so "abc" takes 4 bytes.
  const std::size_t n = std::strlen(text) + 1;
  char* copy = static_cast<char*>(allocator->alloc(n));
  std::memcpy(copy, text, n);
  return copy;
}
void releaseText(KivGenAlloc* allocator, char*& text) {
  // The allocator wants the size back, and it is measured again from the text. A text from
  // copyText must therefore keep its length until it is released here; shortening it in place
  // would return the wrong size.
  if (text) allocator->free(text, std::strlen(text) + 1);
  // The caller's own pointer is cleared through the reference, so a second release does nothing.
  text = nullptr;
}

// Owns a freshly allocated array until it is handed over.
struct ArrayGuard {
  KivArrayI* array;
  ~ArrayGuard() { delete array; }
  // After the hand-over the guard holds null, and its destructor then deletes nothing.
  KivArrayI* release() { return std::exchange(array, nullptr); }
};

void checkVariables(const KivIntVarArray& x) {
  if (x.isEmpty()) throw KivCP::EmptyHandle("KivIntVarArray is a empty handle");
  // An array of size 0 passes; it is only a missing element that throws here.
  for (KivInt i = 0; i < x.getSize(); ++i)
    if (!x.getPointer(i)) throw KivCP::EmptyHandle("Empty handle in KivIntVarArray");
}

// Allocates an evaluator on the environment, with the environment's implementation as first
// constructor argument. The other arguments are taken by value, which suits the pointers and
// numbers passed here. The raw pointer that comes back turns into a handle in the maker's return
// statement.
template <class Eval, class... Args>
auto makeEval(const KivEnv& env, Args... args) {
  return new (env.getImpl()) Eval(env.getImpl(), args...);
}

}  // namespace

KIV_RTTI_DEFINE(KivIntVarEvalI, KivExtensibleRttiEnvObjectI)
KIV_RTTI_DEFINE(KivIntValueEvalI, KivExtensibleRttiEnvObjectI)
KivIntVarEvalI::~KivIntVarEvalI() = default;
KivIntValueEvalI::~KivIntValueEvalI() = default;

// The expansions bring their own final semicolon or brace, so the uses below carry none.
#define KIV_DEFINE_BUILTIN_EVAL(Class, Base) \
  KIV_RTTI_DEFINE(Class, Base)               \
  Class::~Class() = default;
// Fits only evaluators whose constructor needs nothing but the environment.
#define KIV_DEFINE_BUILTIN_MAKER(Maker, Class, Handle) \
  Handle Maker(const KivEnv& env) { return makeEval<Class>(env); }
// Ties the evaluator's base class to the matching handle type, so a variable evaluator cannot be
// returned as a value evaluator.
#define KIV_BUILTIN_VAR(Maker, Class)            \
  KIV_DEFINE_BUILTIN_EVAL(Class, KivIntVarEvalI) \
  KIV_DEFINE_BUILTIN_MAKER(Maker, Class, KivIntVarEval)
#define KIV_BUILTIN_VALUE(Maker, Class)            \
  KIV_DEFINE_BUILTIN_EVAL(Class, KivIntValueEvalI) \
  KIV_DEFINE_BUILTIN_MAKER(Maker, Class, KivIntValueEval)

// This use, for example, defines the type information and destructor of KivDomainSizeI and the
// function KivDomainSize(env), which returns a KivIntVarEval.
KIV_BUILTIN_VAR(KivDomainSize, KivDomainSizeI)
KIV_BUILTIN_VAR(KivDomainMin, KivDomainMinI)
KIV_BUILTIN_VAR(KivDomainMax, KivDomainMaxI)
KIV_BUILTIN_VAR(KivVarImpact, KivVarImpactI)
KIV_BUILTIN_VAR(KivVarSuccessRate, KivVarSuccessRateI)
KIV_BUILTIN_VAR(KivVarLowerObjVariation, KivVarLowerObjVariationI)
KIV_BUILTIN_VAR(KivVarUpperObjVariation, KivVarUpperObjVariationI)
KIV_BUILTIN_VAR(KivImpactOfLastBranch, KivImpactOfLastBranchI)
KIV_BUILTIN_VAR(KivDegree, KivDegreeI)
KIV_BUILTIN_VAR(KivSizeOverDegree, KivSizeOverDegreeI)
KIV_BUILTIN_VAR(KivRegretOnMin, KivRegretOnMinI)
KIV_BUILTIN_VAR(KivRegretOnMax, KivRegretOnMaxI)
KIV_BUILTIN_VAR(KivRandomVar, KivRandomVarI)
KIV_BUILTIN_VALUE(KivValue, KivValueI)
KIV_BUILTIN_VALUE(KivValueImpact, KivValueImpactI)
KIV_BUILTIN_VALUE(KivValueSuccessRate, KivValueSuccessRateI)
KIV_BUILTIN_VALUE(KivValueLowerObjVariation, KivValueLowerObjVariationI)
KIV_BUILTIN_VALUE(KivValueUpperObjVariation, KivValueUpperObjVariationI)
KIV_BUILTIN_VALUE(KivValueLocalImpact, KivValueLocalImpactI)
KIV_BUILTIN_VALUE(KivRandomValue, KivRandomValueI)
// Types the conversion recognises, without makers.
KIV_DEFINE_BUILTIN_EVAL(KivValuePruningI, KivIntVarEvalI)
KIV_DEFINE_BUILTIN_EVAL(KivBoundPruningI, KivIntVarEvalI)
KIV_DEFINE_BUILTIN_EVAL(KivDichotomyI, KivIntVarEvalI)
KIV_DEFINE_BUILTIN_EVAL(KivMaxSizeVarEvaluatorI, KivIntVarEvalI)

KIV_RTTI_DEFINE(KivVarLocalImpactI, KivIntVarEvalI)
KivVarLocalImpactI::~KivVarLocalImpactI() = default;
// Written out by hand because the depth has to reach the constructor, and the maker macro has no
// place for a further argument.
KivIntVarEval KivVarLocalImpact(const KivEnv& env, KivInt depth) { return makeEval<KivVarLocalImpactI>(env, depth); }

// ---- explicit and index evaluators ----------------------------------------------------------------

KIV_RTTI_DEFINE(KivExplicitVarRootI, KivIntVarEvalI)
KivExplicitVarRootI::KivExplicitVarRootI(KivEnvI* env, KivArrayI* vars, KivNum defaultEval)
    : KivIntVarEvalI(env), vars_(copyArray(env, vars)), default_(defaultEval) {}
// Frees the copy made in the constructor, never the caller's array. Derived classes leave vars_ to
// this destructor, which runs after theirs.
KivExplicitVarRootI::~KivExplicitVarRootI() { delete vars_; }

template <class Value>
KivExplicitVarEvalValuesI<Value>::KivExplicitVarEvalValuesI(KivEnvI* env, KivArrayI* vars, KivArrayI* evaluations,
                                                            KivNum defaultEval)
    : KivExplicitVarRootI(env, vars, defaultEval), evaluations_(copyArray(env, evaluations)) {}
template <class Value>
KivExplicitVarEvalValuesI<Value>::~KivExplicitVarEvalValuesI() {
  // Only the evaluations belong to this level; vars_ is deleted by the base class.
  delete evaluations_;
}
// The template's members are defined in this source file, so the two value types used elsewhere
// have to be instantiated here. A further value type needs its own line, or its users will not
// link.
template class KivExplicitVarEvalValuesI<KivInt>;
template class KivExplicitVarEvalValuesI<KivNum>;
KivVarIndexI::~KivVarIndexI() = default;

KIV_RTTI_DEFINE(KivExplicitValueEvalI, KivIntValueEvalI)
KivExplicitValueEvalI::KivExplicitValueEvalI(KivEnvI* env, KivArrayI* values, KivArrayI* intEvaluations,
                                             KivArrayI* numEvaluations, KivNum defaultEval)
    : KivIntValueEvalI(env),
      values_(nullptr),
      numEvaluations_(nullptr),
      intEvaluations_(nullptr),
      default_(defaultEval) {
  // All three copies are made under guards before a member is set. The destructor does not run for
  // an object whose constructor throws, so if the second copy fails it is the guard that frees the
  // first. From the first release() on, nothing allocates any more.
  ArrayGuard v{copyArray(env, values)};
  ArrayGuard n{copyArray(env, numEvaluations)};
  ArrayGuard i{copyArray(env, intEvaluations)};
  values_ = v.release();
  numEvaluations_ = n.release();
  intEvaluations_ = i.release();
}
KivExplicitValueEvalI::~KivExplicitValueEvalI() {
  // An evaluator from the makers below has just one of the two evaluation arrays; deleting the
  // null one has no effect.
  delete values_;
  delete numEvaluations_;
  delete intEvaluations_;
}

KIV_RTTI_DEFINE(KivValueIndexI, KivIntValueEvalI)
KivValueIndexI::KivValueIndexI(KivEnvI* env, KivArrayI* values, KivNum defaultIndex)
    : KivIntValueEvalI(env), values_(copyArray(env, values)), default_(defaultIndex) {}
KivValueIndexI::~KivValueIndexI() { delete values_; }

namespace {
// The caller names the class to build, while the type of the evaluation array is deduced. The
// message is passed in because it names that array type.
template <class Class, class Evaluations>
KivIntVarEval makeExplicitVarEval(const KivEnv& env, const KivIntVarArray& x, const Evaluations& e, KivNum d,
                                  const char* emptyMessage) {
  checkVariables(x);
  if (e.isEmpty()) throw KivCP::EmptyHandle(emptyMessage);
  // Evaluations are matched to variables by position, so 5 variables with 4 evaluations are
  // refused. The sizes are read only after both handles are known to be non-empty.
  if (x.getSize() != e.getSize()) throw KivCP::Exception("Explicit variable evaluator: arrays sizes do not match");
  return makeEval<Class>(env, x.getImpl(), e.getImpl(), d);
}
template <class Evaluations>
KivIntValueEval makeExplicitValueEval(const KivEnv& env, const KivIntArray& v, const Evaluations& e, KivNum d,
                                      const char* emptyMessage) {
  // Unlike the variables above, the elements are plain integers, so there are no element handles
  // to check.
  if (v.isEmpty()) throw KivCP::EmptyHandle("KivIntArray is a empty handle");
  if (e.isEmpty()) throw KivCP::EmptyHandle(emptyMessage);
  if (v.getSize() != e.getSize()) throw KivCP::Exception("Explicit value evaluator: arrays sizes do not match");
  // One evaluator class serves both number types and tells them apart by which array is present.
  // With a KivIntArray the integer slot is filled and the other is null; with a KivNumArray it is
  // the reverse.
  constexpr bool integers = std::is_same_v<Evaluations, KivIntArray>;
  return makeEval<KivExplicitValueEvalI>(env, v.getImpl(), integers ? e.getImpl() : nullptr,
                                         integers ? nullptr : e.getImpl(), d);
}
}  // namespace

KivIntVarEval KivExplicitVarEval(const KivEnv& env, const KivIntVarArray& x, const KivIntArray& e, KivNum d) {
  return makeExplicitVarEval<KivExplicitVarEvalIntI>(env, x, e, d, "KivIntArray is a empty handle");
}
KivIntVarEval KivExplicitVarEval(const KivEnv& env, const KivIntVarArray& x, const KivNumArray& e, KivNum d) {
  return makeExplicitVarEval<KivExplicitVarEvalNumI>(env, x, e, d, "KivNumArray is a empty handle");
}
KivIntVarEval KivVarIndex(const KivEnv& env, const KivIntVarArray& x, KivInt defaultIndex) {
  checkVariables(x);
  // The index is converted because the evaluator takes its default as a KivNum.
  return makeEval<KivVarIndexI>(env, x.getImpl(), static_cast<KivNum>(defaultIndex));
}
KivIntValueEval KivExplicitValueEval(const KivEnv& env, const KivIntArray& v, const KivIntArray& e, KivNum d) {
  return makeExplicitValueEval(env, v, e, d, "KivIntArray is a empty handle");
}
KivIntValueEval KivExplicitValueEval(const KivEnv& env, const KivIntArray& v, const KivNumArray& e, KivNum d) {
  return makeExplicitValueEval(env, v, e, d, "KivNumArray is a empty handle");
}
KivIntValueEval KivValueIndex(const KivEnv& env, const KivIntArray& v, KivInt defaultIndex) {
  if (v.isEmpty()) throw KivCP::EmptyHandle("KivIntArray is a empty handle");
  return makeEval<KivValueIndexI>(env, v.getImpl(), static_cast<KivNum>(defaultIndex));
}

// ---- selectors ------------------------------------------------------------------------------------

KIV_RTTI_DEFINE(KivVarValueSelectorI, KivExtensibleRttiEnvObjectI)
KivVarValueSelectorI::~KivVarValueSelectorI() { releaseText(env_->getAllocator(), name_); }
void KivVarValueSelectorI::setName(const char* name) {
  // The copy is made before the old name is released. The new text may be the current name itself,
  // and if the allocation throws, the old name is still in place. A null name leaves the selector
  // without one.
  char* copy = copyText(env_->getAllocator(), name);
  releaseText(env_->getAllocator(), name_);
  name_ = copy;
}
KIV_RTTI_DEFINE(KivVarSelectorI, KivVarValueSelectorI)
KIV_RTTI_DEFINE(KivValueSelectorI, KivVarValueSelectorI)
KivVarSelectorI::~KivVarSelectorI() = default;
KivValueSelectorI::~KivValueSelectorI() = default;

namespace {
// The messages of one maker: empty variable evaluator, empty value evaluator, minimum below 1.
struct SelectorMessages {
  // The constants below fill these fields by position, so the order here and there must agree.
  const char* emptyVarEval;
  const char* emptyValueEval;
  const char* minNumber;
};
constexpr SelectorMessages LargestMessages{"KivSelectLargest - empty KivIntVarEval handle",
                                           "KivSelectLargest - empty KivIntValueEval handle",
                                           "KivSelectLargest - minNumber must be greater than 0"};
constexpr SelectorMessages SmallestMessages{"KivSelectSmallest - empty KivIntVarEval handle",
                                            "KivSelectSmallest - empty KivIntValueEval handle",
                                            "KivSelectSmallest - minNumber must be greater than 0"};

// Shared by the makers with and without a number. Mode 2 carries the number in the parameter; mode
// 0 passes 0 for it and skips its check.
template <class Selector, class Eval>
Selector* makeSelector(const Eval& e, const SelectorMessages& messages, KivInt direction, KivNum parameter,
                       std::int32_t mode) {
  // Decided at compile time from the evaluator's handle type, so one function can report either
  // message.
  constexpr bool values = std::is_same_v<Eval, KivIntValueEval>;
  if (e.isEmpty()) throw KivCP::Exception(values ? messages.emptyValueEval : messages.emptyVarEval);
  // Written as a negated comparison so that a NaN is refused too, since it compares false with 1.
  // A value of 1 passes and 0.5 throws.
  if (mode == 2 && !(parameter >= 1)) throw KivCP::Exception(messages.minNumber);
  // The environment comes from the evaluator, which is why these makers take no environment
  // argument. The handle must have passed the empty test before it is followed here.
  KivEnvI* env = e.getImpl()->getEnv();
  return new (env) Selector(env, e.getImpl(), false, direction, parameter, mode);
}
}  // namespace

// The four makers of one name and direction.
#define KIV_SELECTOR_MAKERS(Maker, Messages, Direction)                                                                \
  KivVarSelector Maker(KivNum minNumber, const KivIntVarEval& e) {                                                     \
    return makeSelector<KivVarSelectorI>(e, Messages, Direction, minNumber, 2);                                        \
  }                                                                                                                    \
  KivVarSelector Maker(const KivIntVarEval& e) { return makeSelector<KivVarSelectorI>(e, Messages, Direction, 0, 0); } \
  KivValueSelector Maker(KivNum minNumber, const KivIntValueEval& e) {                                                 \
    return makeSelector<KivValueSelectorI>(e, Messages, Direction, minNumber, 2);                                      \
  }                                                                                                                    \
  KivValueSelector Maker(const KivIntValueEval& e) {                                                                   \
    return makeSelector<KivValueSelectorI>(e, Messages, Direction, 0, 0);                                              \
  }
// Each use defines four overloads. KivSelectLargest(3, e) gives direction 0, parameter 3 and mode
// 2; KivSelectLargest(e) gives direction 0, parameter 0 and mode 0. The smallest makers differ in
// the direction, 1, and in their messages.
KIV_SELECTOR_MAKERS(KivSelectLargest, LargestMessages, 0)
KIV_SELECTOR_MAKERS(KivSelectSmallest, SmallestMessages, 1)

namespace {
template <class Selector, class Random>
Selector* makeRandomSelector(const KivEnv& env) {
  KivEnvI* impl = env.getImpl();
  // Holds the evaluator while the selector is being allocated, so that an exception there does not
  // leave it behind.
  std::unique_ptr<Random> evaluator(new (impl) Random(impl));
  // The flag is true here, where the evaluator is created together with its selector, and false in
  // makeSelector, where the caller supplies it.
  Selector* selector = new (impl) Selector(impl, evaluator.get(), true, 0, 0, 0);
  // Let go only once the selector exists, because from then on the selector refers to the
  // evaluator.
  evaluator.release();
  return selector;
}
}  // namespace

KivVarSelector KivSelectRandomVar(const KivEnv& env) { return makeRandomSelector<KivVarSelectorI, KivRandomVarI>(env); }
KivValueSelector KivSelectRandomValue(const KivEnv& env) {
  return makeRandomSelector<KivValueSelectorI, KivRandomValueI>(env);
}

// ---- choosers -------------------------------------------------------------------------------------

KIV_RTTI_DEFINE(KivIntVarChooserI, KivExtensibleRttiEnvObjectI)
KIV_RTTI_DEFINE(KivIntValueChooserI, KivExtensibleRttiEnvObjectI)
KivIntVarChooserI::~KivIntVarChooserI() = default;
KivIntValueChooserI::~KivIntValueChooserI() = default;

KIV_RTTI_DEFINE(KivIntVarEvalChooserI, KivIntVarChooserI)
KIV_RTTI_DEFINE(KivIntValueEvalChooserI, KivIntValueChooserI)
KivIntVarEvalChooserI::KivIntVarEvalChooserI(KivEnvI* env, KivArrayI* selectors)
    : KivIntVarChooserI(env), selectors_(selectors) {}
// The constructor keeps the array it is given without copying it, so whoever creates a chooser
// must pass an array made for it alone. Both functions below do so.
KivIntVarEvalChooserI::~KivIntVarEvalChooserI() { delete selectors_; }
KivIntValueEvalChooserI::KivIntValueEvalChooserI(KivEnvI* env, KivArrayI* selectors)
    : KivIntValueChooserI(env), selectors_(selectors) {}
KivIntValueEvalChooserI::~KivIntValueEvalChooserI() { delete selectors_; }

namespace {
// A chooser over a copy of the selector array, made in the array's environment.
template <class Chooser>
Chooser* makeChooser(KivArrayI* selectors) {
  // The next line follows the pointer, so this call must not return.
  if (!selectors) kiv_detail::arrayEmptyHandle();
  // The constructors pass no environment; it is found again from the allocator that the selector
  // array was made on.
  KivEnvI* env = KivEnvOfAllocator(selectors->getMemoryManagerImpl());
  ArrayGuard copy{copyArray(env, selectors)};
  // The guard still owns the copy during this line. Releasing it inside the call would lose the
  // array if allocating the chooser threw.
  Chooser* chooser = new (env) Chooser(env, copy.array);
  copy.release();
  return chooser;
}
// A chooser of one selector.
template <class Chooser, class Selector>
Chooser* makeChooserOf(Selector* selector) {
  if (!selector) kiv_detail::arrayEmptyHandle();
  KivEnvI* env = selector->getEnv();
  ArrayGuard array{new (env->getAllocator()) KivArrayI(env->getAllocator(), 0, 8)};
  // What is stored is the selector's address, not a copy of the selector. A later change to the
  // selector, such as a new name, is thus seen through the chooser too.
  array.array->add(static_cast<void*>(selector));
  Chooser* chooser = new (env) Chooser(env, array.array);
  array.release();
  return chooser;
}
}  // namespace

// An array is copied for the chooser, while a single selector is wrapped in a new array of one, so
// the chooser class itself only ever deals with an array.
KivIntVarChooser::KivIntVarChooser(const KivVarSelectorArray& selectors)
    : KivSearchHandle(makeChooser<KivIntVarEvalChooserI>(selectors.getImpl())) {}
KivIntVarChooser::KivIntVarChooser(const KivVarSelector& selector)
    : KivSearchHandle(makeChooserOf<KivIntVarEvalChooserI>(selector.getImpl())) {}
KivIntValueChooser::KivIntValueChooser(const KivValueSelectorArray& selectors)
    : KivSearchHandle(makeChooser<KivIntValueEvalChooserI>(selectors.getImpl())) {}
KivIntValueChooser::KivIntValueChooser(const KivValueSelector& selector)
    : KivSearchHandle(makeChooserOf<KivIntValueEvalChooserI>(selector.getImpl())) {}

// ---- search phases --------------------------------------------------------------------------------

KivSearchPhaseI::KivSearchPhaseI(KivGenAlloc* memoryManager, std::int32_t kind, KivArrayI* vars,
                                 KivIntVarChooserI* varChooser, KivIntValueChooserI* valueChooser)
    : memoryManager_(memoryManager), kind_(kind), vars_(vars), varChooser_(varChooser), valueChooser_(valueChooser) {}

// Frees what the phase owns, its copy of the variables and its name. The choosers are only pointed
// to and must live as long as the phase uses them.
KivSearchPhaseI::~KivSearchPhaseI() {
  delete vars_;
  releaseText(memoryManager_, name_);
}

void KivSearchPhaseI::setName(const char* name) {
  // Copied before the release for the same reasons as a selector's name, but on the phase's own
  // memory manager, the one its destructor gives the text back to.
  char* copy = copyText(memoryManager_, name);
  releaseText(memoryManager_, name_);
  name_ = copy;
}

namespace {
constexpr const char* EmptyIntVarArray = "KivSearchPhase::KivSearchPhase - empty KivIntVarArray handle";
constexpr const char* EmptyVarChooser = "KivSearchPhase::KivSearchPhase - empty KivIntVarChooser handle";
constexpr const char* EmptyValueChooser = "KivSearchPhase::KivSearchPhase - empty KivIntValueChooser handle";
constexpr const char* EmptyEnv = "KivSearchPhase::KivSearchPhase - empty KivEnv handle";

// Allocates a phase on the environment with its own copy of the variables.
KivSearchPhaseI* makePhase(const KivEnv& env, std::int32_t kind, const KivArrayI* vars, KivIntVarChooserI* v,
                           KivIntValueChooserI* w) {
  // The phase keeps this allocator, because end() needs it later to return the storage.
  KivGenAlloc* allocator = env.getImpl()->getAllocator();
  // Without variables this guard holds null, and the phase is built with a null array.
  ArrayGuard copy{copyArray(allocator, vars)};
  void* storage = allocator->alloc(sizeof(KivSearchPhaseI));
  // Constructs in the storage obtained above; the global form bypasses any operator new of the
  // class. Size and allocator must match those in end(), which takes the object apart by hand.
  KivSearchPhaseI* phase = ::new (storage) KivSearchPhaseI(allocator, kind, copy.array, v, w);
  copy.release();
  return phase;
}

// The checks of the scheduling forms: the environment, the array, every element.
void checkScheduling(const KivEnv& env, const KivExtractableArray& x, const char* emptyArray,
                     const char* emptyElement) {
  // Tested first because makePhase follows the environment's pointer without looking at it. An
  // array with no elements passes all these checks.
  if (env.isEmpty()) throw KivCP::Exception(EmptyEnv);
  if (x.isEmpty()) throw KivCP::Exception(emptyArray);
  for (KivInt i = 0; i < x.getSize(); ++i)
    if (!x.getPointer(i)) throw KivCP::Exception(emptyElement);
}
}  // namespace

KivSearchPhase::KivSearchPhase(const KivEnv& env, const KivIntVarArray& x) {
  if (x.isEmpty()) throw KivCP::Exception(EmptyIntVarArray);
  // The null choosers mark a phase that names its variables but not how to choose among them.
  impl_ = makePhase(env, KivSearchPhaseI::Integer, x.getImpl(), nullptr, nullptr);
}

KivSearchPhase::KivSearchPhase(const KivEnv& env, const KivIntVarArray& x, const KivIntVarChooser& v,
                               const KivIntValueChooser& w) {
  // The order of the tests decides the message when several handles are empty: the variables are
  // reported before the variable chooser, and that before the value chooser.
  if (x.isEmpty()) throw KivCP::Exception(EmptyIntVarArray);
  if (v.isEmpty()) throw KivCP::Exception(EmptyVarChooser);
  if (w.isEmpty()) throw KivCP::Exception(EmptyValueChooser);
  impl_ = makePhase(env, KivSearchPhaseI::Integer, x.getImpl(), v.getImpl(), w.getImpl());
}

KivSearchPhase::KivSearchPhase(const KivEnv& env, const KivIntVarChooser& v, const KivIntValueChooser& w) {
  if (v.isEmpty()) throw KivCP::Exception(EmptyVarChooser);
  if (w.isEmpty()) throw KivCP::Exception(EmptyValueChooser);
  // The variables are left null, so the phase consists of its two choosers alone.
  impl_ = makePhase(env, KivSearchPhaseI::Integer, nullptr, v.getImpl(), w.getImpl());
}

KivSearchPhase::KivSearchPhase(const KivEnv& env, const KivIntervalVarArray& x) {
  checkScheduling(env, x, "KivSearchPhase::KivSearchPhase - empty KivIntervalVarArray handle",
                  "KivSearchPhase::KivSearchPhase - empty KivIntervalVar handle");
  // Scheduling phases take no choosers; the kind is what sets this form apart from the sequence
  // form below.
  impl_ = makePhase(env, KivSearchPhaseI::Interval, x.getImpl(), nullptr, nullptr);
}

KivSearchPhase::KivSearchPhase(const KivEnv& env, const KivIntervalSequenceVarArray& x) {
  checkScheduling(env, x, "KivSearchPhase::KivSearchPhase - empty KivIntervalSequenceVarArray handle",
                  "KivSearchPhase::KivSearchPhase - empty KivIntervalSequenceVar handle");
  impl_ = makePhase(env, KivSearchPhaseI::Sequence, x.getImpl(), nullptr, nullptr);
}

void KivSearchPhase::end() {
  if (!impl_) return;
  // Read before the destructor runs, since the pointer is a member of the object about to be
  // destroyed.
  KivGenAlloc* allocator = impl_->getMemoryManager();
  impl_->~KivSearchPhaseI();
  allocator->free(impl_, sizeof(KivSearchPhaseI));
  // Makes a second end() on this handle harmless. Only this handle is cleared, so another one to
  // the same phase must not be used afterwards.
  impl_ = nullptr;
}

// ---- the solver handle's searches over phases -------------------------------------------------

namespace {
// The one phase as a list of the solver's phase memory; its end at the end of the call.
struct OnePhase {
  OnePhase(KivCPI* solver, const KivSearchPhase& phase) : list(solver->getSearchPhaseAllocator(), 0, sizeof(void*)) {
    // An empty phase handle gives an empty list, not a list with a null element.
    if (phase.getImpl()) list.add(phase.getImpl());
  }
  KivArrayI list;
};
}  // namespace

bool KivCP::solve(const KivSearchPhase& phase) const {
  KivCPI* solver = checked();
  // The list has to be a named local so that it lives through the whole solve; it ends once the
  // result has been obtained.
  OnePhase one(solver, phase);
  return solver->solveImpl(nullptr, &one.list);
}
bool KivCP::solve(const KivSearchPhaseArray& phases) const { return checked()->solveImpl(nullptr, phases.getImpl()); }
void KivCP::startNewSearch(const KivSearchPhaseArray& phases) const {
  checked()->startNewSearchImpl(nullptr, phases.getImpl());
}
void KivCP::setSearchPhases(const KivSearchPhaseArray& phases) const { checked()->setSearchPhases(phases.getImpl()); }
void KivCP::setSearchPhases(const KivSearchPhase& phase) const {
  KivCPI* solver = checked();
  OnePhase one(solver, phase);
  // The list is gone when this function returns, so the solver must not keep the pointer to it.
  solver->setSearchPhases(&one.list);
}
