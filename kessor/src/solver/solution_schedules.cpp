// Sequences, the schedule's precedences and state functions in the CP solver's solutions: what
// storing a solution reads from the engine (the order of a sequence, the precedences a fixed
// schedule implies, the fixed segments of a state function) and what restoring imposes again.
#include <unordered_map>

#include "kiv/scheduling/interval_var.h"
#include "kiv/scheduling/saved_prec_graph.h"
#include "kiv/scheduling/saved_schedule.h"
#include "kiv/scheduling/sequence_var.h"
#include "kiv/scheduling/state_function.h"
#include "solution_support.h"
#include "zovp/convert/converter.h"
#include "zovp/la/la_codes.h"
#include "zovp/la/la_extractor.h"
#include "zovp/sched/demand.h"
#include "zovp/sched/interval_var.h"
#include "zovp/sched/precedence_generator.h"
#include "zovp/sched/precgraph.h"
#include "zovp/sched/precgraph_ct.h"
#include "zovp/sched/sequence.h"
#include "zovp/sched/state_function.h"
#include "zovp/sched/temporal_relations.h"
#include "zovp/solver/solver.h"

namespace {
using zov_solution::handles;
using zov_solution::sequenceEngineInterval;

// The restore mask's bits of a sequence's order and of a state function's segments.
constexpr KivInt SequenceRestoreBit = 256;
constexpr KivInt FunctionRestoreBit = 2048;
// The marks of a saved precedence graph's nodes that restores read.
constexpr KivInt SourceMark = 64;
constexpr KivInt TargetMark = 32;
constexpr KivInt NextSourceMark = 256;
constexpr KivInt NextTargetMark = 128;

// The engine object a modelling object became, through its conversion record of the given type;
// none is refused as not extracted.
template <class Engine>
Engine* convertedAs(KivCPI* solver, const KivExtractableI* object, int type) {
  auto* engine = zov_solution::convertedObject<Engine>(solver, object, type);
  if (!engine) throw KivAlgorithm::NotExtractedException(solver, const_cast<KivExtractableI*>(object));
  return engine;
}

// The modelling intervals of the engine intervals: of one sequence's intervals, or of every interval
// the solver extracted.
using ModelIntervals = std::unordered_map<const ZovsIntervalVarI*, KivExtractableI*>;

ModelIntervals intervalsOfSequence(KivCPI* solver, const KivIntervalSequenceVarI* model) {
  ModelIntervals map;
  for (KivInt i = 0; i < model->getSize(); ++i)
    if (ZovsIntervalVarI* engine = sequenceEngineInterval(solver, model, model->getInterval(i)))
      map.emplace(engine, model->getInterval(i));
  return map;
}

ModelIntervals intervalsOfSolver(KivCPI* solver) {
  ModelIntervals map;
  const KivLaExtractorI* extractor = solver->getLaExtractor();
  if (!extractor) return map;
  for (std::int64_t i = 0; i < extractor->getLaIndexTableSize(); ++i) {
    KivExtractableI* e = extractor->getExtractableOf(i);
    if (!e || !e->isType(KivIntervalVarI::GetTypeInfo())) continue;
    if (ZovsIntervalVarI* engine = solver->findEngineInterval(e)) map.emplace(engine, e);
  }
  return map;
}

KivExtractableI* modelOf(const ModelIntervals& map, const ZovsIntervalVarI* engine) {
  auto it = engine ? map.find(engine) : map.end();
  return it == map.end() ? nullptr : it->second;
}

// ---------------------------------------------------------------------------------------------
// Sequences

// The order of the engine sequence's precedence graph: each present node with a modelling interval
// and each of its successors of that kind; an arc is marked next when it leads to the direct
// successor or was declared as a follower. A graph without successor lists gives the direct
// successors only.
void storeGraphOrder(KivSavedSequenceI* saved, const ZovsSequenceI* sequence, const ZovsPrecGraphCtI* ct,
                     const ModelIntervals& map) {
  const ZovsPrecGraphI* g = ct->getGraph();
  // Nodes 0 and 1 stand for the sequence's start and end; the intervals' nodes follow them.
  const std::int64_t nodes = g->getNodeCount() + 2;
  auto intervalAt = [&](std::int64_t node) -> const ZovsIntervalVarI* {
    if (node < 2 || node >= nodes || !g->node(node)->isPresent()) return nullptr;
    const ZovsDemandI* d = ct->getNodeDemand(node);
    return d ? d->getInterval() : nullptr;
  };
  auto modelAt = [&](std::int64_t node) { return modelOf(map, intervalAt(node)); };
  for (std::int64_t i = 2; i < nodes; ++i) {
    KivExtractableI* from = modelAt(i);
    if (!from) continue;
    // The direct successor in the sequence's order: declared by a ranking, or fixed by the times.
    const ZovsIntervalVarI* next = sequence->getNext(intervalAt(i));
    if (!g->isDense()) {
      if (KivExtractableI* to = modelOf(map, next)) saved->addPrecedence(from, to, true);
      continue;
    }
    const ZovsPrecGraphRow* row = g->row(i);
    for (int list : {ZovsPrecGraphRow::ExplicitSuccessors, ZovsPrecGraphRow::ImpliedSuccessors}) {
      for (std::int64_t a = row->head(list); a != static_cast<std::int64_t>(ZovsPrecGraphRow::None);
           a = row->nextInList(a)) {
        KivExtractableI* to = modelAt(a);
        if (!to) continue;
        constexpr std::uint64_t Followed = ZovsPrecGraphRow::Declared | ZovsPrecGraphRow::After;
        saved->addPrecedence(from, to, intervalAt(a) == next || (row->entry(a) & Followed) == Followed);
      }
    }
  }
}

class SequenceVarOperations final : public KivSolutionOperationsI {
public:
  explicit SequenceVarOperations(KivGenAlloc* allocator, std::uint32_t flags = 0)
      : KivSolutionOperationsI(allocator, KivIntervalSequenceVarI::GetTypeIndex(), flags) {}
  KivSolutionOperationsI* makeClone(KivGenAlloc* allocator) const override {
    return new (allocator) SequenceVarOperations(allocator, flags_);
  }
  // Without a precedence graph the present fixed intervals are chained by start.
  void store(KivAlgorithmI* algorithm, KivSolutionElementI* element) override {
    auto* saved = dynamic_cast<KivSavedSequenceI*>(element);
    if (!saved) return element->store(algorithm);
    if (!handles(this, algorithm, element, StoreUnextracted)) return;
    auto* solver = static_cast<KivCPI*>(algorithm);
    ZovsSchedulerI* scheduler = solver->makeScheduler();
    const auto* model = static_cast<const KivIntervalSequenceVarI*>(saved->getExtractable());
    const auto* engine = convertedAs<ZovsSequenceI>(solver, model, ZovLaType_SequenceVar);
    saved->clear();
    ModelIntervals map = intervalsOfSequence(solver, model);
    const ZovsPrecGraphCtI* ct = ZovsPrecGraphCtOf(engine->getResource());
    if (!ct || !ct->getGraph()) {
      struct Chain {
        KivSavedSequenceI* saved;
        const ModelIntervals* map;
      } chain{saved, &map};
      KivsRCTNGeneratorI generator(scheduler, solver->getEnv()->getAllocator());
      generator.chainSequence(
          engine,
          [](void* data, ZovsIntervalVarI* before, ZovsIntervalVarI* after, KivInt) {
            auto* c = static_cast<Chain*>(data);
            KivExtractableI* a = modelOf(*c->map, before);
            KivExtractableI* b = modelOf(*c->map, after);
            if (a && b) c->saved->addPrecedence(a, b, false);
          },
          &chain);
      return;
    }
    saved->setFirst(modelOf(map, engine->getOrderFirst()));
    saved->setLast(modelOf(map, engine->getOrderLast()));
    storeGraphOrder(saved, engine, ct, map);
  }
  // The saved ends, then the saved arcs as decisions of the precedence graph: a next decision from a
  // node marked as next source to one marked as next target, a precedence from a source to a target.
  void restore(KivAlgorithmI* algorithm, KivSolutionElementI* element) override {
    auto* saved = dynamic_cast<KivSavedSequenceI*>(element);
    if (!saved) return element->restore(algorithm);
    if (!handles(this, algorithm, element, RestoreUnextracted)) return;
    auto* solver = static_cast<KivCPI*>(algorithm);
    solver->makeScheduler();
    const auto* model = static_cast<const KivIntervalSequenceVarI*>(saved->getExtractable());
    auto* engine = convertedAs<ZovsSequenceI>(solver, model, ZovLaType_SequenceVar);
    auto engineOf = [&](const KivExtractableI* interval) { return sequenceEngineInterval(solver, model, interval); };
    if ((saved->getMask() & SequenceRestoreBit) != 0) {
      if (ZovsIntervalVarI* first = engineOf(saved->getFirst())) engine->setNext(nullptr, first);
      if (ZovsIntervalVarI* last = engineOf(saved->getLast())) engine->setNext(last, nullptr);
    }
    const KivSavedPrecGraphI* graph = saved->getGraph();
    if (!graph) return;
    for (KivInt n = 0; n < graph->getNodeCount(); ++n) {
      const KivSavedPrecGraphI::NodeI* source = graph->getNodeAt(n);
      if ((source->value & (SourceMark | NextSourceMark)) == 0) continue;
      for (KivInt k = 0; k < source->getOutArcCount(); ++k) {
        const KivSavedPrecGraphI::ArcI* arc = source->getOutArc(k);
        KivInt s = source->value, t = arc->target->value;
        if ((t & (TargetMark | NextTargetMark)) == 0) continue;
        bool direct = (arc->kind & KivSavedPrecGraphI::NextArc) != 0;
        bool before = (s & SourceMark) != 0 && (t & TargetMark) != 0;
        bool next = (s & NextSourceMark) != 0 && (t & NextTargetMark) != 0;
        ZovsIntervalVarI* a = engineOf(source->interval);
        ZovsIntervalVarI* b = engineOf(arc->target->interval);
        if (!a || !b) continue;
        if (before && !direct) {
          engine->setBefore(a, b);
        } else if (next) {
          engine->setNext(a, b);
        } else if (before) {
          engine->setBefore(a, b);
        } else {
          continue;
        }
        // A sequence whose resource reasons through its graph alone also gets the arc in time.
        engine->addTransitionArc(a, b, next && !(before && !direct));
      }
    }
  }
  bool isFeasible(KivAlgorithmI* algorithm, KivSolutionElementI* element) override {
    auto* saved = dynamic_cast<KivSavedSequenceI*>(element);
    if (!saved) return element->isFeasible(algorithm);
    return true;
  }
};

// ---------------------------------------------------------------------------------------------
// The schedule: the precedences of a fixed solution, each resource's intervals chained within its
// capacity.

class ScheduleOperations final : public KivSolutionOperationsI {
public:
  explicit ScheduleOperations(KivGenAlloc* allocator, std::uint32_t flags = 0)
      : KivSolutionOperationsI(allocator, KivSchedGlobalExtractableI::GetTypeIndex(), flags) {}
  KivSolutionOperationsI* makeClone(KivGenAlloc* allocator) const override {
    return new (allocator) ScheduleOperations(allocator, flags_);
  }
  void store(KivAlgorithmI* algorithm, KivSolutionElementI* element) override {
    auto* saved = dynamic_cast<KivSavedScheduleI*>(element);
    if (!saved) return element->store(algorithm);
    if (!handles(this, algorithm, element, StoreUnextracted)) return;
    auto* solver = static_cast<KivCPI*>(algorithm);
    ZovsSchedulerI* scheduler = solver->makeScheduler();
    saved->clearPrecedences();
    struct Record {
      KivSavedScheduleI* saved;
      ModelIntervals map;
    } record{saved, intervalsOfSolver(solver)};
    KivsRCTNGeneratorI generator(scheduler, solver->getEnv()->getAllocator());
    generator.generate(
        [](void* data, ZovsIntervalVarI* before, ZovsIntervalVarI* after, KivInt kind) {
          auto* r = static_cast<Record*>(data);
          KivExtractableI* a = modelOf(r->map, before);
          KivExtractableI* b = modelOf(r->map, after);
          if (a && b) r->saved->addPrecedence(a, b, kind);
        },
        &record);
  }
  // Each arc from a source node to a target node: kind bit 1 starts the precedence at the earlier
  // interval's start, kind bit 2 ends it at the later interval's end.
  void restore(KivAlgorithmI* algorithm, KivSolutionElementI* element) override {
    auto* saved = dynamic_cast<KivSavedScheduleI*>(element);
    if (!saved) return element->restore(algorithm);
    if (!handles(this, algorithm, element, RestoreUnextracted)) return;
    auto* solver = static_cast<KivCPI*>(algorithm);
    solver->makeScheduler();
    const KivSavedPrecGraphI* graph = saved->getGraph();
    if (!graph) return;
    for (KivInt n = 0; n < graph->getNodeCount(); ++n) {
      const KivSavedPrecGraphI::NodeI* source = graph->getNodeAt(n);
      if ((source->value & SourceMark) == 0 || !source->interval) continue;
      for (KivInt k = 0; k < source->getOutArcCount(); ++k) {
        const KivSavedPrecGraphI::ArcI* arc = source->getOutArc(k);
        if ((arc->target->value & TargetMark) == 0 || !arc->target->interval) continue;
        KivInt t = arc->kind;
        int kind = static_cast<int>((t & 1) + ((t & 2) != 0 ? 0 : 4));
        ZovsIntervalVarI* a = solver->getEngineInterval(source->interval);
        ZovsIntervalVarI* b = solver->getEngineInterval(arc->target->interval);
        a->postPrecedence(kind, b, 0);
      }
    }
  }
  bool isFeasible(KivAlgorithmI* algorithm, KivSolutionElementI* element) override {
    auto* saved = dynamic_cast<KivSavedScheduleI*>(element);
    if (!saved) return element->isFeasible(algorithm);
    return true;
  }
};

// ---------------------------------------------------------------------------------------------
// State functions: the segments of the engine timetable in time order.

// The engine works on shifted times with inclusive ends; times at or beyond 2^52 + 2 are the end of
// its line.
constexpr std::int64_t StateTimeShift = (std::int64_t{1} << 52) - 2;
constexpr std::int64_t StateTimeLimit = (std::int64_t{1} << 52) + 2;
std::int64_t internalStart(KivInt start) {
  return start >= StateTimeLimit ? (std::int64_t{1} << 53) - 1 : start + StateTimeShift;
}
std::int64_t internalLast(KivInt end) {
  return end >= StateTimeLimit ? (std::int64_t{1} << 53) - 2 : end + StateTimeShift - 1;
}

class StateFunctionOperations final : public KivSolutionOperationsI {
public:
  explicit StateFunctionOperations(KivGenAlloc* allocator, std::uint32_t flags = 0)
      : KivSolutionOperationsI(allocator, KivStateFunctionI::GetTypeIndex(), flags) {}
  KivSolutionOperationsI* makeClone(KivGenAlloc* allocator) const override {
    return new (allocator) StateFunctionOperations(allocator, flags_);
  }
  // A segment without state is saved with value -1, a segment of one state with it; a segment whose
  // state is still open is left out and the saved function is then incomplete.
  void store(KivAlgorithmI* algorithm, KivSolutionElementI* element) override {
    auto* saved = dynamic_cast<KivSavedStateFunctionI*>(element);
    if (!saved) return element->store(algorithm);
    if (!handles(this, algorithm, element, StoreUnextracted)) return;
    auto* solver = static_cast<KivCPI*>(algorithm);
    solver->makeScheduler();
    auto* engine = convertedAs<ZovsStateFunctionI>(solver, saved->getExtractable(), ZovLaType_StateFunction);
    saved->clearSegments();
    bool complete = true;
    const ZovsStateTimetableI* tt = engine->getStateTimetable();
    for (const ZovsTTCell* c = tt->getFirst(); c && !tt->isSentinel(c); c = c->getNext()) {
      const ZovsStateTTCell* cell = ZovsStateTimetableI::cell(c);
      KivInt start = ZovsStateTimetableI::toExternal(c->getStart());
      KivInt end = ZovsStateTimetableI::toExternal(c->getLast()) + 1;
      if (cell->isNoState()) {
        saved->addSegment(start, end, -1);
      } else if (cell->isRequired() && cell->isRanged() && cell->low() == cell->high()) {
        saved->addSegment(start, end, cell->low());
      } else {
        complete = false;
      }
    }
    saved->setComplete(complete);
  }
  void restore(KivAlgorithmI* algorithm, KivSolutionElementI* element) override {
    auto* saved = dynamic_cast<KivSavedStateFunctionI*>(element);
    if (!saved) return element->restore(algorithm);
    if (!handles(this, algorithm, element, RestoreUnextracted)) return;
    if ((saved->getMask() & FunctionRestoreBit) == 0) return;
    auto* solver = static_cast<KivCPI*>(algorithm);
    solver->makeScheduler();
    auto* engine = convertedAs<ZovsStateFunctionI>(solver, saved->getExtractable(), ZovLaType_StateFunction);
    for (const KivSavedStateFunctionI::SegmentI* s : *saved) {
      std::int64_t a = internalStart(s->start), b = internalLast(s->end);
      if (s->value == -1)
        engine->setNoState(a, b);
      else
        engine->setState(a, b, s->value);
    }
    if (saved->isComplete()) engine->markDone();
  }
  bool isFeasible(KivAlgorithmI* algorithm, KivSolutionElementI* element) override {
    auto* saved = dynamic_cast<KivSavedStateFunctionI*>(element);
    if (!saved) return element->isFeasible(algorithm);
    return true;
  }
};
}  // namespace

class KivSolutionOperationsAddonKivCPKivSchedGlobalExtractable final : public KivSolutionManagerPlugIn {
  KIV_RTTI_DECLARE(KivSolutionOperationsAddonKivCPKivSchedGlobalExtractable)
public:
  explicit KivSolutionOperationsAddonKivCPKivSchedGlobalExtractable(KivEnvI* env) : KivSolutionManagerPlugIn(env) {
    setOperations(new (env->getAllocator()) ScheduleOperations(env->getAllocator()));
  }
  ~KivSolutionOperationsAddonKivCPKivSchedGlobalExtractable() override = default;
};
KIV_RTTI_DEFINE(KivSolutionOperationsAddonKivCPKivSchedGlobalExtractable, KivSolutionManagerPlugIn)

class KivSolutionOperationsAddonKivCPKivIntervalSequenceVar final : public KivSolutionManagerPlugIn {
  KIV_RTTI_DECLARE(KivSolutionOperationsAddonKivCPKivIntervalSequenceVar)
public:
  explicit KivSolutionOperationsAddonKivCPKivIntervalSequenceVar(KivEnvI* env) : KivSolutionManagerPlugIn(env) {
    setOperations(new (env->getAllocator()) SequenceVarOperations(env->getAllocator()));
  }
  ~KivSolutionOperationsAddonKivCPKivIntervalSequenceVar() override = default;
};
KIV_RTTI_DEFINE(KivSolutionOperationsAddonKivCPKivIntervalSequenceVar, KivSolutionManagerPlugIn)

class KivSolutionOperationsAddonKivCPKivStateFunction final : public KivSolutionManagerPlugIn {
  KIV_RTTI_DECLARE(KivSolutionOperationsAddonKivCPKivStateFunction)
public:
  explicit KivSolutionOperationsAddonKivCPKivStateFunction(KivEnvI* env) : KivSolutionManagerPlugIn(env) {
    setOperations(new (env->getAllocator()) StateFunctionOperations(env->getAllocator()));
  }
  ~KivSolutionOperationsAddonKivCPKivStateFunction() override = default;
};
KIV_RTTI_DEFINE(KivSolutionOperationsAddonKivCPKivStateFunction, KivSolutionManagerPlugIn)

void zov_solution::fileScheduleOperations(KivEnvI* env) {
  fileOnce<KivSolutionOperationsAddonKivCPKivSchedGlobalExtractable>(env);
}

void zov_solution::fileSequenceOperations(KivEnvI* env) {
  fileOnce<KivSolutionOperationsAddonKivCPKivIntervalSequenceVar>(env);
}

void zov_solution::fileStateFunctionOperations(KivEnvI* env) {
  fileOnce<KivSolutionOperationsAddonKivCPKivStateFunction>(env);
}
