// The statistics record of presolve, the base of the passes, their factories and the presolver's
// list of factories.
#include "zovp/presolve/transformer.h"

#include <cstdlib>
#include <cstring>
#include <ostream>

#include "kiv/exception.h"
#include "zovp/convert/converter.h"
#include "zovp/kernel/manager.h"

std::int64_t ZovLaPresolveStatistics::getTransformationCount() const {
  std::int64_t sum = 0;
  for (std::int64_t c : counters) sum += c;
  return sum;
}

// Pointer and count are cleared together, so a second call frees nothing.
void ZovLaPresolveStatistics::releaseValues() {
  std::free(values);
  values = nullptr;
  valueCount = 0;
}

// Clears the last two counters, the four fields and the value array; the first two counters keep
// running across resets.
void ZovLaPresolveStatistics::reset() {
  counters[2] = counters[3] = 0;
  for (int i = 0; i < 4; ++i) fields[i] = 0;
  releaseValues();
}

// Replaces the array by n zeros; the old contents are not carried over. For n of zero or less the
// record is left without an array and the result is null.
std::int64_t* ZovLaPresolveStatistics::resizeValues(std::int64_t n) {
  releaseValues();
  if (n <= 0) return nullptr;
  values = static_cast<std::int64_t*>(std::calloc(static_cast<std::size_t>(n), sizeof(std::int64_t)));
  if (!values) throw KivMemoryException();
  // Set only after the allocation succeeded, so a throw leaves an empty record and not a count
  // without values.
  valueCount = n;
  return values;
}

// Copies what reset clears; the first two counters of the target stay as they are. The target must
// be another record, since it is emptied before the values are read, and its array is a separate
// copy.
void ZovLaPresolveStatistics::copyTo(ZovLaPresolveStatistics& other) const {
  other.reset();
  other.counters[2] = counters[2];
  other.counters[3] = counters[3];
  for (int i = 0; i < 4; ++i) other.fields[i] = fields[i];
  std::int64_t* copy = other.resizeValues(valueCount);
  if (valueCount > 0) std::memcpy(copy, values, static_cast<std::size_t>(valueCount) * sizeof(std::int64_t));
}

namespace {
// Zero takes the plural form, as in "0 constraints generated".
void printCount(std::ostream& os, std::int64_t n, const char* one, const char* many) {
  if (n == 1)
    os << "1 " << one;
  else
    os << n << ' ' << many;
}
}  // namespace

void ZovLaPresolveStatistics::printSummary(std::ostream& os) const {
  os << " ! Presolve      : ";
  printCount(os, getEliminated(), "extractable eliminated", "extractables eliminated");
  os << ", ";
  printCount(os, getGenerated(), "constraint generated", "constraints generated");
  os << '\n';
}

// The name is copied into the pass's own allocator, so the caller's string need not outlive the
// constructor. The presolver may be null here, but the accessors below need one.
ZovLaModelTransformer::ZovLaModelTransformer(ZovLaModelPresolver* presolver, const char* name)
    : allocator_(presolver ? presolver->getSolver() : nullptr, name), presolver_(presolver) {
  if (name) {
    std::size_t n = std::strlen(name) + 1;
    name_ = static_cast<char*>(allocator_.allocate(n));
    std::memcpy(name_, name, n);
  }
}

ZovLaModelTransformer::~ZovLaModelTransformer() {
  // The allocator wants the size back, which is worked out from the string as in the constructor;
  // the stored name must therefore keep its length.
  if (name_) allocator_.free(name_, std::strlen(name_) + 1);
}

KivCPI* ZovLaModelTransformer::getSolver() const { return presolver_->getSolver(); }
ZovManagerI* ZovLaModelTransformer::getManager() const { return presolver_->getContext()->presolveManager(); }
ZovLaCPConverter* ZovLaModelTransformer::getConverter() const { return presolver_->getContext()->presolveConverter(); }
double ZovLaModelTransformer::getPrecision() const {
  ZovPresolveContext* solver = presolver_->getContext();
  // Works without a solver context by falling back to a fixed precision, unlike the manager and
  // converter accessors, which need one.
  return solver ? solver->presolveManager()->getPrecision() : 1e-10;
}
ZovLaPresolveStatistics& ZovLaModelTransformer::getStatistics() const { return presolver_->getStatistics(); }
bool ZovLaModelTransformer::isTimeLimitReached() const { return presolver_->isTimeLimitReached(); }

namespace {
// Sets a parameter for the time of a scope and back to its value when the scope ends.
class ParameterOverride {
public:
  ParameterOverride(ZovPresolveContext* solver, std::int64_t id, double value)
      : solver_(solver), id_(id), saved_(solver->presolveExchangeParameter(id, value)) {}
  ParameterOverride(const ParameterOverride&) = delete;
  ParameterOverride& operator=(const ParameterOverride&) = delete;
  // Overrides of one parameter have to end in reverse order of their creation, as nested scopes
  // do, or an older value would be put back last.
  ~ParameterOverride() { solver_->presolveExchangeParameter(id_, saved_); }

private:
  ZovPresolveContext* solver_;
  std::int64_t id_;
  double saved_;
};

// Empties the converter when the scope ends, so that no engine object made inside outlives it.
struct ConverterReset {
  ZovLaCPConverter* converter;
  ~ConverterReset() { converter->reset(); }
};
}  // namespace

// The caller chooses what a parameter counts as when there is no solver context.
double ZovLaModelTransformer::getParameterValue(std::int64_t id, double absent) const {
  ZovPresolveContext* solver = presolver_->getContext();
  return solver ? solver->presolveParameter(id) : absent;
}

// Runs a goal on the solver's own manager with one worker and a quiet log, and returns what the
// solve returned. The converter is emptied before and after, so whatever the caller needs from the
// engine must be stored in the model or the pass by the goal itself.
bool ZovLaModelTransformer::runPropagation(ZovKSRGoalI* goal) {
  ZovPresolveContext* solver = presolver_->getContext();
  ZovLaCPConverter* converter = solver->presolveConverter();
  converter->reset();
  ParameterOverride workers(solver, ZovParamWorkers, 1);
  ParameterOverride log(solver, ZovParamLogVerbosity, ZovValueQuiet);
  // Declared last and so destroyed first: the converter is emptied before the two parameters go
  // back, also when the solve leaves by an exception.
  ConverterReset afterwards{converter};
  return solver->presolveManager()->solve(goal, true);
}

ZovLaTransformerFactoryBase::~ZovLaTransformerFactoryBase() = default;

ZovLaModelPresolver::ZovLaModelPresolver(ZovPresolveContext* solver, ZovLaPresolveStatistics* statistics)
    : ZovFastAllocator(solver ? solver->presolveSolver() : nullptr, "presolve"),
      solver_(solver),
      statistics_(statistics) {}

// The presolver owns its factories. They came without a delete operator of their own, so each is
// destroyed and its memory returned by hand.
ZovLaModelPresolver::~ZovLaModelPresolver() {
  for (std::int64_t i = 0; i < count_; ++i) {
    ZovLaTransformerFactoryBase* factory = factories_[i];
    // The size has to be read while the object is alive, because the free that follows the
    // destructor needs it.
    std::uint64_t size = factory->getSize();
    factory->~ZovLaTransformerFactoryBase();
    free(factory, size);
  }
  freeArray(factories_, static_cast<std::uint64_t>(capacity_));
}

// Takes over the factory, which must come from this allocator because the destructor frees it
// there. Factories stay in the order they were added.
void ZovLaModelPresolver::add(ZovLaTransformerFactoryBase* factory) {
  reserveOne();
  factories_[count_++] = factory;
}

// Makes room for one more entry; the capacity runs 1, 2, 4, 8. The new block is filled before the
// old one is freed.
void ZovLaModelPresolver::reserveOne() {
  if (count_ == capacity_) {
    std::int64_t capacity = capacity_ ? 2 * capacity_ : 1;
    auto* grown = allocateArray<ZovLaTransformerFactoryBase*>(static_cast<std::uint64_t>(capacity));
    if (count_) std::memcpy(grown, factories_, static_cast<std::size_t>(count_) * sizeof(*grown));
    freeArray(factories_, static_cast<std::uint64_t>(capacity_));
    factories_ = grown;
    capacity_ = capacity;
  }
}

bool ZovLaModelPresolver::isTimeLimitReached() const { return solver_->presolveTimeLimitReached(); }
