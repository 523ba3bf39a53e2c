// The solver object's solution operations (what storing a solution reads from it) and its MIP
// starts.
#include <limits>

#include "kiv/array_handles.h"
#include "kiv/objective.h"
#include "kiv/owned.h"
#include "kiv/plugin.h"
#include "kiv/saved_vars.h"
#include "kiv/solution.h"
#include "kiv/solution_manager.h"
#include "kiv/sorvo.h"
#include "kiv/sorvo_mutex.h"
#include "kiv/variables.h"
#include "sorvo/sorvo.h"
#include "sorvo_solution_addons.h"

KivSorvoMutex::~KivSorvoMutex() = default;

namespace {

// Marks a column without a value in getMIPStart.
constexpr double sorvoSolutionOpsInf = std::numeric_limits<double>::infinity();

// An element is handled when the solver object extracted its extractable, or when the force bit
// of the operation is set.
bool handles(const KivSolutionOperationsI* ops, KivAlgorithmI* algorithm, KivSolutionElementI* element,
             std::uint32_t bit) {
  return (ops->getFlags() & bit) != 0 || algorithm->isExtracted(element->getExtractable());
}

// Variables: store reads the solver object's value; restore and the feasibility test are not
// supported.
class KivSolutionOperationsKivSorvoKivNumVar : public KivSolutionOperationsI {
public:
  KivSolutionOperationsKivSorvoKivNumVar(KivGenAlloc* allocator, std::uint32_t flags = 0)
      : KivSolutionOperationsI(allocator, KivNumVarI::GetTypeIndex(), flags) {}
  // The clone takes the flags along; without them it would fall back to handling extracted
  // elements only.
  KivSolutionOperationsI* makeClone(KivGenAlloc* allocator) const override {
    return new (allocator) KivSolutionOperationsKivSorvoKivNumVar(allocator, flags_);
  }
  void store(KivAlgorithmI* algorithm, KivSolutionElementI* element) override {
    // An element that is not handled keeps the value it had.
    if (!handles(this, algorithm, element, StoreUnextracted)) return;
    auto* saved = static_cast<KivSavedNumVarI*>(element);
    saved->setValue(algorithm->getValue(saved->getVar()));
  }
  void restore(KivAlgorithmI* algorithm, KivSolutionElementI* element) override {
    // Only a handled element raises; one that the solver object did not extract is passed over
    // silently.
    if (handles(this, algorithm, element, RestoreUnextracted))
      throw KivSolution::OperationNotSupportedException(algorithm, "restore", "KivNumVar");
  }
  bool isFeasible(KivAlgorithmI* algorithm, KivSolutionElementI* element) override {
    if (handles(this, algorithm, element, CheckUnextracted))
      throw KivSolution::OperationNotSupportedException(algorithm, "isFeasible", "KivNumVar");
    // An element that is not handled counts as feasible, so it cannot make the whole solution fail
    // the test.
    return true;
  }
};

// Objectives: store reads the objective value; restore is not supported; always feasible.
class KivSolutionOperationsKivSorvoKivObjective : public KivSolutionOperationsI {
public:
  KivSolutionOperationsKivSorvoKivObjective(KivGenAlloc* allocator, std::uint32_t flags = 0)
      : KivSolutionOperationsI(allocator, KivObjectiveI::GetTypeIndex(), flags) {}
  KivSolutionOperationsI* makeClone(KivGenAlloc* allocator) const override {
    return new (allocator) KivSolutionOperationsKivSorvoKivObjective(allocator, flags_);
  }
  void store(KivAlgorithmI* algorithm, KivSolutionElementI* element) override {
    if (!handles(this, algorithm, element, StoreUnextracted)) return;
    static_cast<KivSavedObjectiveI*>(element)->setObjectiveValue(algorithm->getObjValue());
  }
  void restore(KivAlgorithmI* algorithm, KivSolutionElementI* element) override {
    if (handles(this, algorithm, element, RestoreUnextracted))
      throw KivSolution::OperationNotSupportedException(algorithm, "restore", "KivObjective");
  }
  bool isFeasible(KivAlgorithmI*, KivSolutionElementI*) override { return true; }
};

}  // namespace

KivSolutionOperationsAddonKivSorvoKivNumVar::KivSolutionOperationsAddonKivSorvoKivNumVar(KivEnvI* env)
    : KivSolutionManagerPlugIn(env) {
  // The operations come from the environment's allocator, the same one they are given for their
  // own use.
  setOperations(new (env->getAllocator()) KivSolutionOperationsKivSorvoKivNumVar(env->getAllocator()));
}

KivSolutionOperationsAddonKivSorvoKivObjective::KivSolutionOperationsAddonKivSorvoKivObjective(KivEnvI* env)
    : KivSolutionManagerPlugIn(env) {
  setOperations(new (env->getAllocator()) KivSolutionOperationsKivSorvoKivObjective(env->getAllocator()));
}

KIV_RTTI_DEFINE(KivSolutionOperationsAddonKivSorvoKivNumVar, KivSolutionManagerPlugIn)
KIV_RTTI_DEFINE(KivSolutionOperationsAddonKivSorvoKivObjective, KivSolutionManagerPlugIn)
KivSolutionOperationsAddonKivSorvoKivNumVar::~KivSolutionOperationsAddonKivSorvoKivNumVar() = default;
KivSolutionOperationsAddonKivSorvoKivObjective::~KivSolutionOperationsAddonKivSorvoKivObjective() = default;

namespace {

template <class AddOn>
void fileOnce(KivEnvI* env) {
  KivPlugInRegistry* registry = env->getPlugInRegistry();
  // The registry belongs to the environment, which several solver objects may share. The second
  // one finds the add-on already filed and adds no duplicate.
  if (registry->hasAddOnOfType(AddOn::GetTypeInfo(), KivSorvoI::SolutionManagerName)) return;
  // KivOwned frees the add-on if addAddOn throws. Once it is filed the registry holds it, and
  // release gives up ownership here.
  KivOwned<AddOn> addOn(new (env) AddOn(env));
  registry->addAddOn(addOn.get(), KivSorvoI::SolutionManagerName);
  (void)addOn.release();
}

}  // namespace

// The manager is installed for this solver object, the add-ons once for the environment, both
// under the same name, which ties them together.
void KivSorvoI::installSolutionOperations(KivEnvI* env) {
  KivSolutionManagerI::InstallSolutionManager(this, SolutionManagerName);
  fileOnce<KivSolutionOperationsAddonKivSorvoKivNumVar>(env);
  fileOnce<KivSolutionOperationsAddonKivSorvoKivObjective>(env);
}

// Takes away this object's manager only. The add-ons stay in the environment's registry for other
// solver objects.
void KivSorvoI::removeSolutionOperations() { KivSolutionManagerI::RemoveSolutionManager(this, SolutionManagerName); }

// ---- MIP starts -------------------------------------------------------------------------------------

int KivSorvoI::startEntries(const KivExtractableArray& vars, const KivNumArray& values) {
  // Fills indexBuffer_ and numBuffer_ with one column and value per variable and returns their
  // number. The buffers are shared scratch, so callers hand them to the library before anything
  // else can refill them. values must have at least as many elements as vars.
  KivInt n = vars.isEmpty() ? 0 : vars.getSize();
  // One more than needed, so an empty start still asks for a slot.
  growScratch(n + 1);
  for (KivInt i = 0; i < n; ++i) {
    KivExtractableI* var = vars.getPointer(i);
    int* column = columnSlotOf(var);
    // Raised before the caller reaches the library, so a variable that was not extracted leaves
    // the existing starts unchanged.
    if (column == nullptr) throwNotExtracted(var);
    indexBuffer_[i] = *column;
    numBuffer_[i] = values[i];
  }
  return ClampIndex(n);
}

KivInt KivSorvoI::addMIPStart(const KivExtractableArray& vars, const KivNumArray& values, KivInt effort,
                              const char* name) {
  refreshStatus(true);
  // Counted before the addition: the new start goes to the end, so the old count is its index.
  // With 3 starts present (0 to 2) the result is 3.
  int n = SVOLgetnummipstarts(svoEnv_, svoLp_);
  int count = startEntries(vars, values);
  // One start is passed, and its entries begin at position 0 of the buffers.
  SVOSIZE begin = 0;
  int level = static_cast<int>(effort);
  // The library takes an array of non-const strings; without a name the whole array is left out.
  char* names[1] = {const_cast<char*>(name)};
  check(SVOLaddmipstarts(svoEnv_, svoLp_, 1, count, &begin, indexBuffer_.getData(), numBuffer_.getData(), &level,
                         name != nullptr ? names : nullptr));
  return n;
}

void KivSorvoI::changeMIPStart(KivInt index, const KivExtractableArray& vars, const KivNumArray& values) {
  refreshStatus(true);
  int count = startEntries(vars, values);
  SVOSIZE begin = 0;
  int i = ClampIndex(index);
  // The null last argument passes no effort level; the overload below passes one.
  check(SVOLchgmipstarts(svoEnv_, svoLp_, 1, &i, count, &begin, indexBuffer_.getData(), numBuffer_.getData(), nullptr));
}

void KivSorvoI::changeMIPStart(KivInt index, const KivExtractableArray& vars, const KivNumArray& values,
                               KivInt effort) {
  refreshStatus(true);
  int count = startEntries(vars, values);
  SVOSIZE begin = 0;
  int i = ClampIndex(index);
  int level = static_cast<int>(effort);
  check(SVOLchgmipstarts(svoEnv_, svoLp_, 1, &i, count, &begin, indexBuffer_.getData(), numBuffer_.getData(), &level));
}

void KivSorvoI::deleteMIPStarts(KivInt first, KivInt count) {
  refreshStatus(true);
  // The library takes an inclusive range, here cut to the last existing start. With 5 starts,
  // first 2 and count 10, last is 11 and becomes 4, so starts 2 to 4 go.
  KivInt last = first + count - 1;
  KivInt n = SVOLgetnummipstarts(svoEnv_, svoLp_);
  if (last >= n) last = n - 1;
  check(SVOLdelmipstarts(svoEnv_, svoLp_, ClampIndex(first), ClampIndex(last)));
}

// Returns the effort level and fills values and flags in the order of vars. Either array may be an
// empty handle, which is then left alone.
KivInt KivSorvoI::getMIPStart(KivInt index, const KivExtractableArray& vars, KivNumArray& values, KivIntArray& flags) {
  refreshStatus(true);
  int i = ClampIndex(index);
  SVOSIZE count = 0;
  SVOSIZE begin = 0;
  SVOSIZE surplus = 0;
  int effort = 0;
  if (vars.isEmpty() || vars.getSize() == 0) {
    int code = SVOLgetmipstarts(svoEnv_, svoLp_, &count, &begin, nullptr, nullptr, &effort, 0, &surplus, i, i);
    // Only the effort is wanted, so no room is offered for the entries. The negative surplus this
    // gives for a start with entries is expected, not an error.
    if (code != SVOERR_NEGATIVE_SURPLUS) check(code);
    return effort;
  }
  growScratch(nCols_ + 1);
  check(SVOLgetmipstarts(svoEnv_, svoLp_, &count, &begin, indexBuffer_.getData(), numBuffer_.getData(), &effort, nCols_,
                         &surplus, i, i));
  // The library returns only the columns that the start sets, so they are spread over an array
  // indexed by column. With 4 columns and the single entry (2, 5.0), asking for columns 2 and 0
  // gives values 5 and 0 with flags 1 and 0.
  KivSorvoBuffer<KivNum> dense;
  dense.lengthen(nCols_ + 1);
  for (KivInt j = 0; j < nCols_; ++j) dense[j] = sorvoSolutionOpsInf;
  for (SVOSIZE k = 0; k < count; ++k) dense[indexBuffer_[k]] = numBuffer_[k];
  if (!values.isEmpty()) values.clear();
  if (!flags.isEmpty()) flags.clear();
  for (KivInt k = 0; k < vars.getSize(); ++k) {
    int* column = columnSlotOf(vars.getPointer(k));
    // Unlike startEntries, a variable that was not extracted is no error here; it is reported as
    // not set. The flag tells a missing value from a real 0.
    bool set = column != nullptr && dense[*column] < sorvoSolutionOpsInf;
    if (!values.isEmpty()) values.add(set ? dense[*column] : 0.0);
    if (!flags.isEmpty()) flags.add(set ? 1 : 0);
  }
  return effort;
}

KivInt KivSorvoI::getMIPStartIndex(const char* name) {
  refreshStatus(true);
  int index = -1;
  check(SVOLgetmipstartindex(svoEnv_, svoLp_, name, &index));
  return index;
}

const char* KivSorvoI::getMIPStartName(KivInt index) {
  refreshStatus(true);
  int i = ClampIndex(index);
  int surplus = 0;
  (void)SVOLgetmipstartname(svoEnv_, svoLp_, nullptr, nullptr, 0, &surplus, i, i);
  // The first call offers no room and gets the needed length as a negative surplus: -6 means 6
  // bytes, and the buffer gets 7.
  byteBuffer_.lengthen(-static_cast<KivInt>(surplus) + 1);
  char* name = nullptr;
  check(SVOLgetmipstartname(svoEnv_, svoLp_, &name, byteBuffer_.getData(), static_cast<int>(-surplus), &surplus, i, i));
  // The name lies in byteBuffer_, so copy it before another call reuses that buffer.
  return name;
}

KivInt KivSorvoI::getNMIPStarts() {
  refreshStatus(true);
  return SVOLgetnummipstarts(svoEnv_, svoLp_);
}
