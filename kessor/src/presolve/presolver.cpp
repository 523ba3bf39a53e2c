// The presolve driver: clone the model, run the passes over the clone in rounds, collect garbage
// after every pass, stop early on an added False, a counted error or the time limit.
#include <cfenv>
#include <memory>

#include "zovp/presolve/transformer.h"

ZovLaModel::Context::~Context() = default;

const char* ZovLaModelPresolver::DefaultContext::get() const { return running ? running->getName() : nullptr; }

namespace {
// Gives the clone back to its allocator unless presolve hands it over.
struct CloneDeleter {
  ZovAllocator* allocator;
  void operator()(ZovLaModel* model) const { ZovDeleteLaModel(*allocator, model); }
};

// Owns one pass from its creation to its destruction by its factory; the clone neither names nor
// lends itself to the pass any more afterwards.
struct PassGuard {
  ZovLaTransformerFactoryBase* factory;
  ZovLaModelTransformer* pass;
  ZovLaModelPresolver::DefaultContext& context;
  ~PassGuard() {
    context.running = nullptr;
    pass->setModel(nullptr);
    factory->destroy(pass);
  }
};

// Removes the presolve context from the clone however presolve leaves; while it is installed,
// what the passes rewrite away keeps the conditions its operators put on their operands.
struct ContextGuard {
  ZovLaModel& model;
  ~ContextGuard() {
    model.setContext(nullptr);
    model.setKeepsConditions(false);
  }
};
}  // namespace

ZovLaModel* ZovLaModelPresolver::presolve(ZovLaModel& model, ZovAllocator& allocator) {
  std::fesetround(FE_TONEAREST);
  statistics_->reset();
  std::unique_ptr<ZovLaModel, CloneDeleter> clone(model.clone(allocator), CloneDeleter{&allocator});
  ZovLaModel& m = *clone;
  DefaultContext context;
  ContextGuard installed{m};
  m.setContext(&context);
  m.setKeepsConditions(true);

  auto rounds = static_cast<std::int64_t>(solver_->presolveParameter(ZovParamPresolveIterations));
  if (rounds < 1 || solver_->presolveParameter(ZovParamPresolve) == 0) rounds = 1;
  // With no pass chosen the clone is the presolved model.
  if (count_ == 0) rounds = 0;

  const ZovMessageManager* diagnostics = m.getDiagnostics() ? m.getDiagnostics() : solver_->presolveMessages();
  std::int64_t j = 0;
  std::int64_t r = 0;
  for (;;) {
    if (m.getAddedFalseCount() > 0) break;
    if (diagnostics && diagnostics->getNbErrors() > 0) break;
    if (r >= rounds) break;
    if (isTimeLimitReached()) break;
    ZovLaTransformerFactoryBase* factory = factories_[j];
    PassGuard pass{factory, factory->create(), context};
    context.running = pass.pass;
    pass.pass->setModel(&m);
    pass.pass->transform(m);
    pass.pass->setModel(nullptr);
    statistics_->eliminated() += pass.pass->getEliminated();
    statistics_->generated() += pass.pass->getGenerated();
    m.collectGarbage();
    if (++j == count_) {
      j = 0;
      ++r;
    }
  }
  return clone.release();
}
