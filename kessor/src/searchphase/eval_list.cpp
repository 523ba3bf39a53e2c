/*
 * Keeps a table of the built-in search evaluators, found by name and argument kinds, and
 * translates search phases into plain descriptions of their filters. The constructor fills the
 * table from a static list; a lookup returns an entry whose maker then builds the evaluator.
 * Separately, the describe functions walk a chooser's selectors and turn each into a filter
 * specification, with explicit and index evaluators expanded into one number per phase variable or
 * per listed value. That expansion for variables goes through a scratch array held in the list
 * object, so it changes state although its result goes to the caller. Free functions check and
 * collect a phase's engine variables.
 */
#include "zovp/searchphase/eval_list.h"

#include <cctype>
#include <initializer_list>

#include "zovp/convert/converter.h"
#include "zovp/la/la_codes.h"
#include "zovp/la/la_object.h"
#include "zovp/la/la_search.h"
#include "zovp/la/la_terms.h"
#include "zovp/solver/cp.h"
#include "zovp/solver/solver.h"

// The kind follows from which maker is present: a variable maker makes it VarEval, otherwise it is
// ValueEval. A row is therefore expected to fill exactly one of the two.
ZovEvalList::EvalInfo::EvalInfo(KivCPI* solver, const char* name, const KivIntArray& kinds, VarMaker varMaker,
                                ValueMaker valueMaker)
    : solver_(solver),
      kind_(varMaker ? VarEval : ValueEval),
      name_(name),
      kinds_(kinds),
      varMaker_(varMaker),
      valueMaker_(valueMaker) {}

// The entry ends the kinds array it was given, so each entry needs an array of its own and whoever
// built it must not end it as well.
ZovEvalList::EvalInfo::~EvalInfo() { kinds_.end(); }

// An entry of the value kind has no variable maker and yields an empty handle here; makeValueEval
// does the same the other way round.
KivIntVarEval ZovEvalList::EvalInfo::makeVarEval(const KivEnv& env, const ZovEvalArgument* args) const {
  return varMaker_ ? varMaker_(env, args) : KivIntVarEval();
}
KivIntValueEval ZovEvalList::EvalInfo::makeValueEval(const KivEnv& env, const ZovEvalArgument* args) const {
  return valueMaker_ ? valueMaker_(env, args) : KivIntValueEval();
}

namespace {
using VarMaker = ZovEvalList::EvalInfo::VarMaker;
using ValueMaker = ZovEvalList::EvalInfo::ValueMaker;

// One row of the table: name, argument kinds (-1 ends them) and the maker of its kind.
struct EvalRow {
  const char* name;
  // A row with three kinds has no room for the -1 and ends with the array. In shorter rows the
  // elements after the -1 are zero-initialised, so a reader has to stop at the -1 or it would take
  // those zeros for kinds.
  KivInt kinds[3];
  VarMaker varMaker;
  ValueMaker valueMaker;
};

// Adapts a maker that takes no arguments to the signature shared by the table. The maker is a
// template argument, so every instance is an ordinary function whose address can stand in a row.
template <KivIntVarEval (*Maker)(const KivEnv&)>
KivIntVarEval plainVar(const KivEnv& env, const ZovEvalArgument*) {
  return Maker(env);
}
template <KivIntValueEval (*Maker)(const KivEnv&)>
KivIntValueEval plainValue(const KivEnv& env, const ZovEvalArgument*) {
  return Maker(env);
}
// The explicit makers over (array, evaluations) with a default argument or 0.
template <class First, class Evaluations, bool WithDefault, class Result,
          Result (*Maker)(const KivEnv&, const First&, const Evaluations&, KivNum)>
Result explicitEval(const KivEnv& env, const ZovEvalArgument* a) {
  // The third argument is read only in the WithDefault instances, so callers of the two-argument
  // forms may pass an array of just two.
  return Maker(env, First(a[0].array), Evaluations(a[1].array), WithDefault ? a[2].number : 0);
}
template <class Array, bool WithDefault, class Result, Result (*Maker)(const KivEnv&, const Array&, KivInt)>
Result indexEval(const KivEnv& env, const ZovEvalArgument* a) {
  // Without a default argument, -1 is passed on, while the explicit evaluators above use 0.
  return Maker(env, Array(a[0].array), WithDefault ? a[1].integer : -1);
}

constexpr KivInt evalListNone = -1;
using VarArrayEval = KivIntVarEval (*)(const KivEnv&, const KivIntVarArray&, const KivIntArray&, KivNum);
using VarNumEval = KivIntVarEval (*)(const KivEnv&, const KivIntVarArray&, const KivNumArray&, KivNum);
using ValueArrayEval = KivIntValueEval (*)(const KivEnv&, const KivIntArray&, const KivIntArray&, KivNum);
using ValueNumEval = KivIntValueEval (*)(const KivEnv&, const KivIntArray&, const KivNumArray&, KivNum);
// The maker's name is overloaded; the declared pointer type selects the integer or the number
// version, giving the rows an unambiguous template argument.
constexpr VarArrayEval ExplicitVarInt = &KivExplicitVarEval;
constexpr VarNumEval ExplicitVarNum = &KivExplicitVarEval;
constexpr ValueArrayEval ExplicitValueInt = &KivExplicitValueEval;
constexpr ValueNumEval ExplicitValueNum = &KivExplicitValueEval;

// The form without arguments passes -1 where localImpactDepth passes the caller's integer.
KivIntVarEval localImpact(const KivEnv& env, const ZovEvalArgument*) { return KivVarLocalImpact(env, -1); }
KivIntVarEval localImpactDepth(const KivEnv& env, const ZovEvalArgument* a) {
  return KivVarLocalImpact(env, a[0].integer);
}

using K = ZovEvalList;
// Names may repeat as long as the kinds differ: "varIndex" is listed once with an array and once
// with an array and an integer. The search runs from the top and takes the first match, so a
// second row with equal name and kinds would never be found.
const EvalRow EvalRows[] = {
    {"domainSize", {evalListNone}, &plainVar<&KivDomainSize>, nullptr},
    {"domainMin", {evalListNone}, &plainVar<&KivDomainMin>, nullptr},
    {"domainMax", {evalListNone}, &plainVar<&KivDomainMax>, nullptr},
    {"degree", {evalListNone}, &plainVar<&KivDegree>, nullptr},
    {"regretOnMin", {evalListNone}, &plainVar<&KivRegretOnMin>, nullptr},
    {"regretOnMax", {evalListNone}, &plainVar<&KivRegretOnMax>, nullptr},
    {"sizeOverDegree", {evalListNone}, &plainVar<&KivSizeOverDegree>, nullptr},
    {"successRate", {evalListNone}, &plainVar<&KivVarSuccessRate>, nullptr},
    {"impact", {evalListNone}, &plainVar<&KivVarImpact>, nullptr},
    {"localImpact", {evalListNone}, &localImpact, nullptr},
    {"localImpact", {K::Integer, evalListNone}, &localImpactDepth, nullptr},
    {"impactOfLastBranch", {evalListNone}, &plainVar<&KivImpactOfLastBranch>, nullptr},
    {"varLowerObjVariation", {evalListNone}, &plainVar<&KivVarLowerObjVariation>, nullptr},
    {"varUpperObjVariation", {evalListNone}, &plainVar<&KivVarUpperObjVariation>, nullptr},
    {"explicitVarEval",
     {K::IntVarArray, K::IntArray, evalListNone},
     &explicitEval<KivIntVarArray, KivIntArray, false, KivIntVarEval, ExplicitVarInt>,
     nullptr},
    {"explicitVarEval",
     {K::IntVarArray, K::IntArray, K::Number},
     &explicitEval<KivIntVarArray, KivIntArray, true, KivIntVarEval, ExplicitVarInt>,
     nullptr},
    {"explicitVarEval",
     {K::IntVarArray, K::NumArray, evalListNone},
     &explicitEval<KivIntVarArray, KivNumArray, false, KivIntVarEval, ExplicitVarNum>,
     nullptr},
    {"explicitVarEval",
     {K::IntVarArray, K::NumArray, K::Number},
     &explicitEval<KivIntVarArray, KivNumArray, true, KivIntVarEval, ExplicitVarNum>,
     nullptr},
    {"varIndex",
     {K::IntVarArray, evalListNone},
     &indexEval<KivIntVarArray, false, KivIntVarEval, &KivVarIndex>,
     nullptr},
    {"varIndex",
     {K::IntVarArray, K::Integer, evalListNone},
     &indexEval<KivIntVarArray, true, KivIntVarEval, &KivVarIndex>,
     nullptr},
    {"value", {evalListNone}, nullptr, &plainValue<&KivValue>},
    {"valueImpact", {evalListNone}, nullptr, &plainValue<&KivValueImpact>},
    {"valueSuccessRate", {evalListNone}, nullptr, &plainValue<&KivValueSuccessRate>},
    {"valueLocalImpact", {evalListNone}, nullptr, &plainValue<&KivValueLocalImpact>},
    {"valueLowerObjVariation", {evalListNone}, nullptr, &plainValue<&KivValueLowerObjVariation>},
    {"valueUpperObjVariation", {evalListNone}, nullptr, &plainValue<&KivValueUpperObjVariation>},
    {"explicitValueEval",
     {K::IntArray, K::IntArray, evalListNone},
     nullptr,
     &explicitEval<KivIntArray, KivIntArray, false, KivIntValueEval, ExplicitValueInt>},
    {"explicitValueEval",
     {K::IntArray, K::IntArray, K::Number},
     nullptr,
     &explicitEval<KivIntArray, KivIntArray, true, KivIntValueEval, ExplicitValueInt>},
    {"explicitValueEval",
     {K::IntArray, K::NumArray, evalListNone},
     nullptr,
     &explicitEval<KivIntArray, KivNumArray, false, KivIntValueEval, ExplicitValueNum>},
    {"explicitValueEval",
     {K::IntArray, K::NumArray, K::Number},
     nullptr,
     &explicitEval<KivIntArray, KivNumArray, true, KivIntValueEval, ExplicitValueNum>},
    {"valueIndex",
     {K::IntArray, evalListNone},
     nullptr,
     &indexEval<KivIntArray, false, KivIntValueEval, &KivValueIndex>},
    {"valueIndex",
     {K::IntArray, K::Integer, evalListNone},
     nullptr,
     &indexEval<KivIntArray, true, KivIntValueEval, &KivValueIndex>},
};

// Compares without regard to case. The cast to unsigned char is needed because tolower is
// undefined for negative char values.
bool sameName(const char* a, const char* b) {
  for (; *a && *b; ++a, ++b)
    if (std::tolower(static_cast<unsigned char>(*a)) != std::tolower(static_cast<unsigned char>(*b))) return false;
  // Here at least one string has ended, so equality means both have. "value" against "valueImpact"
  // compares the terminator with 'I' and fails.
  return *a == *b;
}
}  // namespace

ZovEvalList::ZovEvalList(KivCPI* solver) : solver_(solver) { buildEvalTable(); }

// Clearing goes through the solver's allocator, so the solver must still be alive when the list is
// destroyed.
ZovEvalList::~ZovEvalList() { clearEvalTable(); }

// Expects size_ to be 0: the pointer array has room for exactly one entry per row, and every row
// appends one. To rebuild, call clearEvalTable first.
void ZovEvalList::buildEvalTable() {
  ZovPersistentAlloc* alloc = solver_->getPersistentAlloc();
  constexpr KivInt n = sizeof(EvalRows) / sizeof(EvalRows[0]);
  if (!entries_) {
    entries_ = static_cast<EvalInfo**>(alloc->alloc(n * sizeof(EvalInfo*)));
    capacity_ = n;
  }
  KivEnv env(solver_->getEnv());
  for (const EvalRow& row : EvalRows) {
    // A fresh array for each row, because the entry takes it over and ends it in its destructor.
    KivIntArray kinds(env, 0);
    for (KivInt kind : row.kinds) {
      if (kind == evalListNone) break;
      kinds.add(kind);
    }
    // The entry is constructed in raw storage from the solver's allocator, so it cannot be
    // released with delete; clearEvalTable undoes the two steps separately.
    void* storage = alloc->alloc(sizeof(EvalInfo));
    entries_[size_++] = ::new (storage) EvalInfo(solver_, row.name, kinds, row.varMaker, row.valueMaker);
  }
}

void ZovEvalList::clearEvalTable() {
  ZovPersistentAlloc* alloc = solver_->getPersistentAlloc();
  for (KivInt i = 0; i < size_; ++i) {
    // The destructor has to run before the storage goes back, since it still reads kinds_. The
    // size passed to free matches the one used in buildEvalTable.
    entries_[i]->~EvalInfo();
    alloc->free(entries_[i], sizeof(EvalInfo));
  }
  // Needs capacity_ for the size of the block, so the counters are reset only afterwards. With
  // everything at zero, a second call frees nothing.
  if (entries_) alloc->free(entries_, capacity_ * sizeof(EvalInfo*));
  entries_ = nullptr;
  size_ = capacity_ = 0;
}

// The number of kinds is compared before the kinds themselves, so no index runs past an entry's
// array. With a count of 0, kinds is not read and may be null. No conversion is tried: an integer
// array does not match a row that asks for a number array.
const ZovEvalList::EvalInfo* ZovEvalList::findEvalInfo(const char* name, const KivInt* kinds, KivInt count) const {
  for (KivInt i = 0; i < size_; ++i) {
    const EvalInfo* entry = entries_[i];
    if (!sameName(entry->getName(), name) || entry->getArgumentKinds().getSize() != count) continue;
    bool same = true;
    for (KivInt k = 0; k < count && same; ++k) same = entry->getArgumentKinds()[k] == kinds[k];
    if (same) return entry;
  }
  return nullptr;
}

const ZovEvalList::EvalInfo* ZovEvalList::findEvalInfo(const char* name, const KivIntArray& kinds) const {
  const KivInt n = kinds.isEmpty() ? 0 : kinds.getSize();
  KivInt buffer[8] = {};
  // More than 8 kinds would overflow the buffer. Nothing is lost by giving up, as a row holds at
  // most three.
  if (n > 8) return nullptr;
  for (KivInt i = 0; i < n; ++i) buffer[i] = kinds[i];
  return findEvalInfo(name, buffer, n);
}

// Looks at the name alone, so it can be true where findEvalInfo returns null: "varIndex" exists,
// but not with an empty list of kinds. That lets a caller tell an unknown name from wrong
// arguments.
bool ZovEvalList::hasEvalInfo(const char* name) const {
  for (KivInt i = 0; i < size_; ++i)
    if (sameName(entries_[i]->getName(), name)) return true;
  return false;
}

namespace {
// Only a selectSmallest or selectLargest is asked for its evaluator; other selectors count as not
// using impacts, and their argument 0 is never touched.
bool usesImpact(const ZovLaObject* selector) {
  const int op = selector->getOpCode();
  if (op != ZovLaOp_SelectSmallest && op != ZovLaOp_SelectLargest) return false;
  const ZovLaObject* e = selector->getArgument(0);
  const int sub = e->getSubKind();
  switch (e->getOpCode()) {
    case ZovLaOp_VarLocalImpact:
      return true;
    case ZovLaOp_IntVarEval:
      // These sub-kinds are positions in VarFilterNames below: 4 is VarImpact, 6 and 7 are the
      // lower and upper objective variations. Renumbering there has to be repeated here.
      return sub == 4 || sub == 6 || sub == 7;
    case ZovLaOp_IntValueEval:
      // The same three by their positions in ValueFilterNames: 1 is ValueImpact, 3 and 4 the
      // objective variations.
      return sub == 1 || sub == 3 || sub == 4;
    default:
      return false;
  }
}
}  // namespace

// Accepts a single selector or an array of them; one that uses impacts is enough, and null gives
// false.
bool KivCPUsesImpactEvaluator(const ZovLaObject* selectors) {
  if (!selectors) return false;
  if (selectors->getOpCode() != ZovLaOp_ObjectArray) return usesImpact(selectors);
  for (std::int64_t i = 0; i < selectors->getArgumentCount(); ++i)
    if (usesImpact(selectors->getArgument(i))) return true;
  return false;
}

// Fills out with one number per phase variable, in phase order. For phase indices 5, 2, 9, listed
// indices 9, 5 and evaluations 0.5, 0.1, the result is 0.1, default, 0.5. Without evaluations the
// place in the list counts instead, which gives 1, default, 0.
void ZovEvalList::mapEvaluations(const ZovLaObject* phaseVars, const ZovLaObject* listed,
                                 const ZovLaObject* evaluations, double defaultValue, ZovLaArray<double>& out) {
  const std::int64_t n = phaseVars ? phaseVars->getArgumentCount() : 0;
  out.clear();
  out.growTo(n, defaultValue);
  // Position in the phase of each La index, -1 where none (or already given its evaluation).
  positions_.clear();
  for (std::int64_t i = 0; i < n; ++i) {
    const std::int64_t index = phaseVars->getArgument(i)->getIndex();
    // Indices come in any order, so the array grows as needed and the gaps read -1. If a variable
    // occurs twice in the phase, its later position overwrites the earlier one, which then keeps
    // the default.
    positions_.growTo(index + 1, -1);
    positions_[index] = i;
  }
  const std::int64_t m = listed ? listed->getArgumentCount() : 0;
  for (std::int64_t j = 0; j < m; ++j) {
    const std::int64_t index = listed->getArgument(j)->getIndex();
    // Skips a listed variable that is not in the phase. The size test comes first because its
    // index may lie beyond the array.
    if (index >= positions_.size || positions_[index] < 0) continue;
    out[positions_[index]] = evaluations ? ZovLaNumberAt(evaluations, j) : static_cast<double>(j);
    // Marks the variable as served, so when it is listed twice the first evaluation stands.
    positions_[index] = -1;
  }
}

void ZovEvalList::makeExplicitEvaluations(const ZovLaObject* phaseVars, const ZovLaObject* evaluator,
                                          ZovLaArray<double>& out) {
  // With two arguments the evaluator brings its own variable list first and the numbers second.
  const bool own = evaluator->getArgumentCount() == 2;
  mapEvaluations(phaseVars, own ? evaluator->getArgument(0) : nullptr, evaluator->getArgument(own ? 1 : 0),
                 static_cast<const ZovLaExplicitVarEval*>(evaluator)->getDefault(), out);
}

void ZovEvalList::makeIndexEvaluations(const ZovLaObject* phaseVars, const ZovLaObject* evaluator,
                                       ZovLaArray<double>& out) {
  // Passing null for the evaluations makes mapEvaluations use list positions as the numbers.
  mapEvaluations(phaseVars, evaluator->getArgumentCount() == 1 ? evaluator->getArgument(0) : nullptr, nullptr,
                 static_cast<const ZovLaVarIndex*>(evaluator)->getDefault(), out);
}

// Builds the label of a phase's goal. Phase "p" without a strategy gives "(p-[User strategy])",
// whatever strategyName holds; with a strategy but a null name it gives "(p-[Unknown strategy])".
// A null phase name becomes "?".
std::string ZovPhaseGoalName(const char* phaseName, bool hasStrategy, const char* strategyName) {
  const char* strategy = !hasStrategy ? "[User strategy]" : strategyName ? strategyName : "[Unknown strategy]";
  return std::string("(") + (phaseName ? phaseName : "?") + "-" + strategy + ")";
}

namespace {
// The engine variable of one phase variable, null when it is not extracted and converted.
ZovKSRIntVarI* engineVarOf(KivCPI* solver, const KivExtractableI* var) {
  ZovLaObject* object = var ? solver->getLaObject(var) : nullptr;
  ZovLaCPConverter* converter = solver->getConverter();
  // The conversion is tested before the converter is asked for the variable, so an object known to
  // the solver but not yet converted also yields null.
  return object && converter->isConverted(object) ? converter->getIntVar(object) : nullptr;
}
}  // namespace

// A null or empty array counts as extracted, since there is nothing left to look up.
bool KivCPArePhaseVarsExtracted(KivCPI* solver, const KivArrayI* vars) {
  for (KivInt i = 0; vars && i < vars->getSize(); ++i)
    if (!engineVarOf(solver, vars->get<KivExtractableI*>(i))) return false;
  return true;
}

void KivCPGetPhaseEngineVars(KivCPI* solver, const KivArrayI* vars, std::vector<ZovKSRIntVarI*>& out) {
  out.clear();
  // All variables are checked before the first is stored, so an exception leaves out empty and a
  // normal return leaves no null in it. Entry i then belongs to vars element i.
  if (!KivCPArePhaseVarsExtracted(solver, vars))
    throw KivCP::ObjectNotExtracted(
        "Extractable not found for search phase (a variable is present in a search phase but not in the model?)");
  for (KivInt i = 0; vars && i < vars->getSize(); ++i)
    out.push_back(engineVarOf(solver, vars->get<KivExtractableI*>(i)));
}

namespace {
// The display names of the engine filters of the built-in evaluators, by La sub-kind (null where
// the evaluator makes no filter of its own).
constexpr const char* VarFilterNames[] = {nullptr,
                                          "DomainSize",
                                          "DomainMin",
                                          "DomainMax",
                                          "VarImpact",
                                          "VarSuccessRate",
                                          "VarLowerObjVariation",
                                          "VarUpperObjVariation",
                                          "VarImpactOfLastBranch",
                                          "ValuePruning",
                                          "BoundPruning",
                                          "Degree",
                                          "SizeOverDegree",
                                          "RegretOnMin",
                                          "RegretOnMax",
                                          "Dichotomy",
                                          "MaxSizeVarEvaluator",
                                          nullptr};
// The order is significant: a sub-kind is used directly as the index, so a new name must go in at
// the position of its sub-kind.
constexpr const char* ValueFilterNames[] = {
    "ValueItself",      "ValueImpact", "ValueSuccessRate", "ValueLowerObjVariation", "ValueUpperObjVariation",
    "ValueLocalImpact", nullptr};

bool isSmallestOrLargest(const ZovLaObject* selector) {
  return selector->getOpCode() == ZovLaOp_SelectSmallest || selector->getOpCode() == ZovLaOp_SelectLargest;
}
// The rule of a selectSmallest or selectLargest: smallest flag, number and mode.
ZovFilterSpec ruleOf(const ZovLaObject* selector) {
  ZovFilterSpec spec;
  spec.minimize = selector->getOpCode() == ZovLaOp_SelectSmallest;
  spec.number = spec.minimize ? static_cast<const ZovLaSelectSmallest*>(selector)->getValue()
                              : static_cast<const ZovLaSelectLargest*>(selector)->getValue();
  const int mode = selector->getSubKind();
  // Modes outside 1 to 3 are folded into 0; a sub-kind of 5, for instance, becomes mode 0.
  spec.mode = mode >= 1 && mode <= 3 ? mode : 0;
  return spec;
}
// The start of a filter's description: a random selector or one that makes no filter is complete
// (false); the others get their rule.
bool describeRule(const ZovLaObject* selector, int randomOp, ZovFilterSpec& spec) {
  if (selector->getOpCode() == randomOp) {
    spec.kind = ZovFilterSpec::Random;
    return false;
  }
  if (!isSmallestOrLargest(selector)) return false;
  // Replaces the whole specification, so callers fill in kind, name and evaluations only after
  // describeRule has returned true.
  spec = ruleOf(selector);
  return true;
}
template <std::size_t N>
const char* nameOf(const char* const (&names)[N], int subKind) {
  // Takes the length from the array type, so sub-kinds that are negative or past the end give
  // null, just like the null entries. The callers turn a null name into a filter of kind None.
  return subKind >= 0 && subKind < static_cast<int>(N) ? names[subKind] : nullptr;
}
}  // namespace

// Lets callers treat a lone selector like an array of one. The chooser must not be null; an empty
// array gives an empty list.
std::vector<const ZovLaObject*> ZovLaSelectorsOf(const ZovLaObject* chooser) {
  if (chooser->getOpCode() != ZovLaOp_ObjectArray) return {chooser};
  std::vector<const ZovLaObject*> list;
  for (std::int64_t i = 0; i < chooser->getArgumentCount(); ++i) list.push_back(chooser->getArgument(i));
  return list;
}

ZovFilterSpec ZovEvalList::describeVarFilter(const ZovLaObject* selector, const ZovLaObject* phaseVars) {
  ZovFilterSpec spec;
  if (!describeRule(selector, ZovLaOp_SelectRandomVar, spec)) return spec;
  const ZovLaObject* e = selector->getArgument(0);
  ZovLaArray<double> evaluations;
  switch (e->getOpCode()) {
    case ZovLaOp_IntVarEval:
      spec.name = nameOf(VarFilterNames, e->getSubKind());
      spec.kind = spec.name ? ZovFilterSpec::Builtin : ZovFilterSpec::None;
      // Sub-kinds 15 and 16, Dichotomy and MaxSizeVarEvaluator, also record how many arguments the
      // selector has.
      if (e->getSubKind() == 15 || e->getSubKind() == 16) spec.parameter = selector->getArgumentCount();
      return spec;
    case ZovLaOp_VarLocalImpact:
      spec.kind = ZovFilterSpec::LocalImpact;
      spec.name = "VarLocalImpact";
      spec.parameter = static_cast<const ZovLaVarLocalImpact*>(e)->getValue();
      return spec;
    case ZovLaOp_ExplicitVarEval:
    case ZovLaOp_VarIndex:
      spec.kind = ZovFilterSpec::Explicit;
      spec.name = "ExplicitVarEval";
      if (e->getOpCode() == ZovLaOp_ExplicitVarEval)
        makeExplicitEvaluations(phaseVars, e, evaluations);
      else
        makeIndexEvaluations(phaseVars, e, evaluations);
      // An index evaluator is also reduced to explicit numbers and shares the name, so a reader of
      // the specification sees no difference between the two. The numbers follow the order of
      // phaseVars, which must therefore be the array the filter is later applied to.
      spec.evaluations.assign(evaluations.begin(), evaluations.end());
      return spec;
    default:
      spec.kind = ZovFilterSpec::Custom;
      // Any other evaluator is treated as custom too, but with a null pointer, because only this
      // operation code makes the cast valid.
      spec.custom =
          e->getOpCode() == ZovLaOp_CustomVarEval ? static_cast<const ZovLaCustomVarEval*>(e)->getSupplied() : nullptr;
      return spec;
  }
}

ZovFilterSpec ZovEvalList::describeValueFilter(const ZovLaObject* selector) {
  ZovFilterSpec spec;
  if (!describeRule(selector, ZovLaOp_SelectRandomValue, spec)) return spec;
  const ZovLaObject* e = selector->getArgument(0);
  switch (e->getOpCode()) {
    case ZovLaOp_IntValueEval:
      spec.name = nameOf(ValueFilterNames, e->getSubKind());
      spec.kind = spec.name ? ZovFilterSpec::Builtin : ZovFilterSpec::None;
      return spec;
    case ZovLaOp_ExplicitValueEval:
    case ZovLaOp_ValueIndex: {
      spec.kind = ZovFilterSpec::Explicit;
      spec.name = "ExplicitValueEval";
      const ZovLaObject* values = e->getArgument(0);
      const bool index = e->getOpCode() == ZovLaOp_ValueIndex;
      // Values and evaluations are filled in step, so equal positions belong together. For an
      // index evaluator over 7, 3, 5 the evaluations are 0, 1, 2. For an explicit one, argument 1
      // needs at least as many elements as argument 0.
      for (std::int64_t i = 0; i < ZovLaElementCount(values); ++i) {
        spec.values.push_back(static_cast<std::int64_t>(ZovLaNumberAt(values, i)));
        spec.evaluations.push_back(index ? static_cast<double>(i) : ZovLaNumberAt(e->getArgument(1), i));
      }
      // Unlike variables, the values are not matched against a phase here, so the default travels
      // along for values that are not listed.
      spec.defaultEvaluation = index ? static_cast<const ZovLaValueIndex*>(e)->getDefault()
                                     : static_cast<const ZovLaExplicitValueEval*>(e)->getDefault();
      return spec;
    }
    default:
      spec.kind = ZovFilterSpec::Custom;
      spec.custom = e->getOpCode() == ZovLaOp_CustomValueEval
                        ? static_cast<const ZovLaCustomValueEval*>(e)->getSupplied()
                        : nullptr;
      return spec;
  }
}

ZovChooserSpec ZovEvalList::describeVarChooser(const ZovLaObject* chooser, const ZovLaObject* phaseVars) {
  ZovChooserSpec spec;
  // A custom chooser is passed on as it was supplied, and firstEvaluations and filters are left
  // untouched.
  if (chooser->getOpCode() == ZovLaOp_CustomVarChooser) {
    spec.custom = static_cast<const ZovLaCustomVarChooser*>(chooser)->getSupplied();
    return spec;
  }
  std::vector<const ZovLaObject*> selectors = ZovLaSelectorsOf(chooser);
  std::size_t next = 0;
  // A first selector over an explicit evaluator orders the candidates itself; its rule is not used.
  if (!selectors.empty() && isSmallestOrLargest(selectors[0]) &&
      selectors[0]->getArgument(0)->getOpCode() == ZovLaOp_ExplicitVarEval) {
    ZovLaArray<double> evaluations;
    makeExplicitEvaluations(phaseVars, selectors[0]->getArgument(0), evaluations);
    // Negating for selectLargest lets smaller mean better in both cases: 3, 1, 2 becomes -3, -1,
    // -2, and the former largest comes first.
    const double sign = selectors[0]->getOpCode() == ZovLaOp_SelectLargest ? -1 : 1;
    for (double v : evaluations) spec.firstEvaluations.push_back(sign * v);
    spec.explicitFirst = true;
    // Keeps the selector just handled from being described again as a filter. A first selector
    // over VarIndex does not take this path and stays an ordinary filter.
    next = 1;
  }
  for (; next < selectors.size(); ++next) spec.filters.push_back(describeVarFilter(selectors[next], phaseVars));
  return spec;
}

// Every selector becomes a filter, in chooser order; an explicit evaluator in first place gets no
// special treatment as it does for variables.
ZovChooserSpec ZovEvalList::describeValueChooser(const ZovLaObject* chooser) {
  ZovChooserSpec spec;
  if (chooser->getOpCode() == ZovLaOp_CustomValueChooser) {
    spec.custom = static_cast<const ZovLaCustomValueChooser*>(chooser)->getSupplied();
    return spec;
  }
  for (const ZovLaObject* selector : ZovLaSelectorsOf(chooser)) spec.filters.push_back(describeValueFilter(selector));
  return spec;
}
