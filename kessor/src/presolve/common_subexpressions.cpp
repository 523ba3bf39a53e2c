// The common sub-expression factorizer: hash-consing of the model's calls, auxiliary variables
// for the shared expressions, and the propagation of their definitions.
#include <cmath>

#include "pass_support.h"
#include "zovp/convert/converter.h"
#include "zovp/kernel/error_reporter.h"
#include "zovp/kernel/manager.h"
#include "zovp/kernel/propagation_queue.h"
#include "zovp/kernel/search.h"
#include "zovp/presolve/passes.h"
#include "zovp/vars/int_var.h"

using namespace zov_presolve;

namespace {

bool isVariableLeaf(int op) {
  return op == ZovLaOp_IntVar || op == ZovLaOp_FloatVar || op == ZovLaOp_IntervalVar || op == ZovLaOp_IntervalExpr;
}

// Plus, Minus, Times and the comparisons: the operators through which a chain with constants runs.
bool isChainOperator(int op) {
  return op == ZovLaOp_Plus || op == ZovLaOp_Minus || op == ZovLaOp_Times ||
         (op >= ZovLaOp_Equal && op <= ZovLaOp_Less);
}

// Whether a float variable lies below o, o itself included. marks holds, by object index, what is
// known of each object met so far: 0 nothing, 1 no float variable below, 2 one below; stack is the
// walk's work space, (object, next argument to look at), so that deep expressions need no recursion
// and shared parts are walked once in a pass.
bool cseFloatVariableBelow(ZovLaModel& model, ZovLaObject* o, ZovLaArray<std::int64_t>& marks, ZovLaPairArray& stack) {
  marks.growTo(model.getNextIndex(), 0);
  stack.clear();
  stack.push(ZovLaObjectPair{o, 0});
  while (!stack.empty()) {
    ZovLaObject* x = stack.back().object;
    const std::int64_t at = stack.back().value;
    if (marks[x->getIndex()] != 0) {
      stack.pop();
    } else if (x->getOpCode() == ZovLaOp_FloatVar) {
      marks[x->getIndex()] = 2;
      stack.pop();
    } else if (at < x->getArgumentCount()) {
      ++stack.back().value;
      ZovLaObject* a = x->getArgument(at);
      if (a && marks[a->getIndex()] == 0) stack.push(ZovLaObjectPair{a, 0});
    } else {
      std::int64_t mark = 1;
      for (std::int64_t i = 0; i < x->getArgumentCount(); ++i)
        if (const ZovLaObject* a = x->getArgument(i); a && marks[a->getIndex()] == 2) mark = 2;
      marks[x->getIndex()] = mark;
      stack.pop();
    }
  }
  return marks[o->getIndex()] == 2;
}

// The propagation goal: runs the factorizer's propagation step, then fails so that the search
// ends at once.
class ZovLaCommonSubExpressionFactorizerGoalI : public ZovKSRGoalI {
public:
  ZovLaCommonSubExpressionFactorizerGoalI(ZovManagerI* manager, ZovLaCommonSubExpressionFactorizer* factorizer,
                                          ZovLaModel* model)
      : ZovKSRGoalI(manager), factorizer_(factorizer), model_(model) {}
  ZovKSRGoalI* execute() override {
    factorizer_->propagateDefinitions(*model_);
    return manager_->getFailGoal();
  }

private:
  ZovLaCommonSubExpressionFactorizer* factorizer_;
  ZovLaModel* model_;
};

}  // namespace

// Walks the objects below a root, arguments first, each once per pass.
class ZovLaCommonSubExpressionFactorizer::Traverser : public ZovLaTraverser {
public:
  Traverser(ZovLaModel* model, ZovLaCommonSubExpressionFactorizer& factorizer)
      : ZovLaTraverser(model), factorizer_(factorizer) {}
  bool visit(ZovLaObject* object, ZovLaObject*) override { return factorizer_.visited_[object->getIndex()] == 0; }
  void process(ZovLaObject* object) override {
    factorizer_.visited_[object->getIndex()] = 1;
    factorizer_.hashCons(object);
  }

private:
  ZovLaCommonSubExpressionFactorizer& factorizer_;
};

ZovLaCommonSubExpressionFactorizer::ZovLaCommonSubExpressionFactorizer(ZovLaModelPresolver* presolver)
    : ZovLaModelTransformer(presolver, "ZovLaCommonSubExpressionFactorizer"),
      visited_(&getAllocator()),
      auxVariables_(&getAllocator()),
      definitions_(&getAllocator()),
      buckets_(&getAllocator()),
      chains_(&getAllocator()) {
  buckets_.growTo(bucketCount_, -1);
}

std::int64_t ZovLaCommonSubExpressionFactorizer::bucketOf(std::uint64_t hash) const {
  auto h = static_cast<std::int64_t>(hash);
  // The magnitude of the hash as a signed word (the most negative one stays as it is).
  std::uint64_t magnitude = h < 0 ? 0 - static_cast<std::uint64_t>(h) : static_cast<std::uint64_t>(h);
  return static_cast<std::int64_t>(magnitude & static_cast<std::uint64_t>(bucketCount_ - 1));
}

void ZovLaCommonSubExpressionFactorizer::resize(std::int64_t buckets) {
  bucketCount_ = buckets;
  buckets_.release();
  buckets_.growTo(bucketCount_, -1);
  for (std::int64_t i = 0; i < chains_.size; ++i) {
    chains_[i].hash = hashObject(chains_[i].object);
    std::int64_t b = bucketOf(chains_[i].hash);
    chains_[i].next = buckets_[b];
    buckets_[b] = i;
  }
}

void ZovLaCommonSubExpressionFactorizer::hashCons(ZovLaObject* o) {
  int op = o->getOpCode();
  // Two variables are never one, however alike.
  if (op == ZovLaOp_IntVar || op == ZovLaOp_FloatVar || op == ZovLaOp_IntervalVar) return;
  const std::uint64_t hash = hashObject(o);
  std::int64_t b = bucketOf(hash);
  for (std::int64_t i = buckets_[b]; i >= 0; i = chains_[i].next) {
    ZovLaObject* r = chains_[i].object;
    if (r != o && (chains_[i].hash != hash || compareObjects(o, r) != 0)) continue;
    if (r != o) model_->replace(o, r);
    return;
  }
  chains_.push(Chain{o, buckets_[b], hash});
  buckets_[b] = chains_.size - 1;
  ++entryCount_;
  if (static_cast<double>(entryCount_) > static_cast<double>(bucketCount_) * maximumLoad_) resize(2 * bucketCount_);
}

bool ZovLaCommonSubExpressionFactorizer::isSimpleChain(const ZovLaObject* x) {
  for (;;) {
    std::int64_t n = x->getArgumentCount();
    if (n == 0) return true;
    if (n == 1) return isVariableLeaf(x->getArgument(0)->getOpCode());
    if (n > 2) return false;
    bool firstConstant = isOp(x->getArgument(0), ZovLaOp_Constant);
    bool secondConstant = isOp(x->getArgument(1), ZovLaOp_Constant);
    if (!firstConstant && !secondConstant) return false;
    if (!isChainOperator(x->getOpCode())) return false;
    x = x->getArgument(firstConstant ? 1 : 0);
  }
}

void ZovLaCommonSubExpressionFactorizer::define(ZovLaObject* o, ZovLaObject* v) {
  model_->replace(o, v);
  ZovLaObject* e = ZovLaEqual::make(model_, v, o);
  auxVariables_.push(v);
  definitions_.push(e);
  model_->addObject(e);
}

void ZovLaCommonSubExpressionFactorizer::introduceVariable(ZovLaObject* o) {
  ZovLaModel& m = *model_;
  int op = o->getOpCode();
  switch (o->getTypeCode()) {
    case ZovLaType_Int:
    case ZovLaType_IntVar:
    case ZovLaType_IntExpr: {
      if (op == ZovLaOp_IntVar || op == ZovLaOp_Constant || op == ZovLaOp_IntervalExpr ||
          op == ZovLaOp_IntervalModuloExpr || op == ZovLaOp_SequenceExpr || op == ZovLaOp_CumulHeight)
        return;
      return define(o, ZovLaIntVar::make(&m, -IntMax, IntMax));
    }
    case ZovLaType_Float:
    case ZovLaType_FloatVar:
    case ZovLaType_FloatExpr: {
      if (op == ZovLaOp_FloatVar || op == ZovLaOp_Constant || op == ZovLaOp_IntervalEval) return;
      constexpr double Infinity = std::numeric_limits<double>::infinity();
      return define(o, ZovLaFloatVar::make(&m, -Infinity, Infinity));
    }
    case ZovLaType_BoolExpr: {
      if (op == ZovLaOp_True || op == ZovLaOp_False || op == ZovLaOp_IntervalPresence) return;
      ZovLaIntVar* b = ZovLaIntVar::make(&m, 0, 1);
      m.replaceWhereAccepted(o, b, nullptr);
      // Where an integer is not accepted the expression reads b == 1.
      if (o->getUserCount() > 0) m.replace(o, ZovLaEqual::make(&m, b, ZovLaConstant::make(&m, 1)));
      m.addObject(ZovLaEqual::make(&m, b, o));
      return;
    }
    default:
      return;
  }
}

bool ZovLaCommonSubExpressionFactorizer::propagateDefinitions(ZovLaModel& model) {
  ZovLaCPConverter* c = getConverter();
  ZovManagerI* manager = getManager();
  manager->getQueue()->freeze();
  bool failed = false;
  try {
    for (ZovLaObject* d : definitions_) {
      if (!c->convertRegular(d)) {
        failed = true;
        break;
      }
      if (ZovKSRConstraintI* k = c->getConstraint(d)) c->addConstraint(k);
    }
  } catch (const ZovKSRFailException&) {
    // A failure of the engine while converting: the definitions cannot all hold.
    failed = true;
  }
  // Propagation on unfreezing fails out of the goal when the definitions contradict each other.
  manager->getQueue()->unfreeze();
  if (failed) {
    model.addObject(ZovLaFalse::make(&model));
    return false;
  }
  for (ZovLaObject* v : auxVariables_) {
    if (v->getTypeCode() != ZovLaType_IntVar) continue;
    ZovKSRIntVarI* engine = c->getIntVar(v);
    auto* x = static_cast<ZovLaIntVar*>(v);
    domainOf(x).setMin(engine->getMin());
    domainOf(x).setMax(engine->getMax());
  }
  return true;
}

void ZovLaCommonSubExpressionFactorizer::transform(ZovLaModel& model) {
  model_ = &model;
  struct Reset {
    ZovLaCommonSubExpressionFactorizer& f;
    ~Reset() {
      f.model_ = nullptr;
      f.visited_.release();
    }
  } reset{*this};
  std::int64_t n = model.getNextIndex();
  if (bucketCount_ < 3 * n / 2) {
    std::int64_t buckets = bucketCount_;
    while (buckets < 3 * n / 2) buckets *= 2;
    resize(buckets);
  }
  visited_.growTo(n, 0);
  auxVariables_.clear();
  definitions_.clear();
  {
    Traverser traverser(&model, *this);
    for (std::int64_t i = 0; i < n; ++i) {
      ZovLaObject* o = model.getObject(i);
      if (o && o->isAdded() && visited_[i] == 0) traverser.traverse(o, false, false);
    }
  }
  visited_.release();
  model.collectGarbage();
  ZovLaArray<std::int64_t> floatBelow(&getAllocator());
  ZovLaPairArray stack(&getAllocator());
  for (ZovLaModel::ObjectIterator it(model); it.ok(); ++it) {
    ZovLaObject* o = *it;
    if (o->getUserCount() < 2) continue;
    std::int64_t k = o->getArgumentCount();
    if (k == 0) continue;
    if (k == 1 && isVariableLeaf(o->getArgument(0)->getOpCode())) continue;
    if (k == 2 && isChainOperator(o->getOpCode())) {
      bool firstConstant = isOp(o->getArgument(0), ZovLaOp_Constant);
      bool secondConstant = isOp(o->getArgument(1), ZovLaOp_Constant);
      if ((firstConstant || secondConstant) && isSimpleChain(o->getArgument(firstConstant ? 1 : 0))) continue;
    }
    // A float expression of integer variables alone stays shared as it is: a float variable in its
    // place would hide that it takes the exact values the integers give it, from the normalizer
    // (which makes strict comparisons of float variables non-strict) and from the conversion (which
    // compares such expressions with a constant within the engine's precision).
    if (ZovLaIsFloatType(o->getTypeCode()) && !cseFloatVariableBelow(model, o, floatBelow, stack)) continue;
    introduceVariable(o);
  }
  ZovManagerI* manager = getManager();
  runPropagation(manager->make<ZovLaCommonSubExpressionFactorizerGoalI>(manager, this, &model));
}
