// The variable-encoding factory.
#include "zovp/multipoint/encoding/var_encoding_factory.h"

#include <cstdio>
#include <string>
#include <unordered_map>
#include <vector>

#include "kiv/array.h"
#include "kiv/exception.h"
#include "kiv/scheduling/interval_var.h"
#include "kiv/scheduling/sequence_var.h"
#include "kiv/variables.h"
#include "zovp/convert/converter.h"
#include "zovp/kernel/basic_hash_table.h"
#include "zovp/kernel/parameter_ids.h"
#include "zovp/la/la_codes.h"
#include "zovp/la/la_search.h"
#include "zovp/multipoint/encoding/tree_encoding.h"
#include "zovp/multipoint/solver/ea_settings.h"
#include "zovp/sched/interval_var.h"
#include "zovp/sched/sequence.h"
#include "zovp/searchphase/phase_preparer.h"
#include "zovp/searchphase/search_api.h"
#include "zovp/solver/parameters.h"
#include "zovp/solver/solver.h"
#include "zovp/vars/domain_int_var.h"
#include "zovp/vars/int_var.h"

namespace {

// A phase variable: its La object and the modelling object it came from.
struct VarEncodingItem {
  ZovLaObject* la = nullptr;
  KivExtractableI* model = nullptr;
};

// One phase to walk: its variable type (0 integer, 1 interval, 2 sequence) and its variables.
struct VarEncodingPhaseItems {
  int type = -1;
  std::vector<VarEncodingItem> items;
};

// The engine object of the conversion record of a La object when the record has that type.
template <class Engine>
Engine* varEncodingConverted(KivCPI* solver, const ZovLaObject* la, int type) {
  ZovLaCPConverter* converter = solver->getConverter();
  const ZovLaCPConverter::Conversion* record = la && converter ? converter->getConversion(la) : nullptr;
  return record && record->type == type ? static_cast<Engine*>(record->getPointer()) : nullptr;
}

ZovKSRIntVarI* varEncodingIntVar(KivCPI* solver, const ZovLaObject* la) {
  ZovLaCPConverter* converter = solver->getConverter();
  return la && converter && converter->isConverted(la) ? converter->getIntVar(la) : nullptr;
}

// An open interval: one the scheduler owns that is not fixed.
bool varEncodingOpenInterval(const ZovsIntervalVarI* w) { return w && w->getScheduler() && !w->isFinished(); }

// An open integer variable whose domain has no holes, or any open domain variable.
bool varEncodingOpenIntVar(ZovKSRIntVarI* e) {
  return e && !e->isFixed() && (e->isInterval() || dynamic_cast<ZovDomainIntVarI*>(e) != nullptr);
}

// What one makeEncoding call collects.
struct VarEncodingLists {
  explicit VarEncodingLists(KivGenAlloc* allocator)
      : intVars(allocator),
        intPhases(allocator),
        intervals(allocator),
        intervalPhases(allocator),
        sequences(allocator),
        sequencePhases(allocator),
        taken(KivMemoryManager(allocator), 1, 2.0) {}
  ZovEADoublingArray<KivEAEncodedIntVar> intVars;
  ZovEADoublingArray<std::int64_t> intPhases;
  ZovEADoublingArray<KivEAEncodedInterval> intervals;
  ZovEADoublingArray<std::int64_t> intervalPhases;
  ZovEADoublingArray<KivEAEncodedSequence> sequences;
  ZovEADoublingArray<std::int64_t> sequencePhases;
  KivBasicHashTable<ZovsIntervalVarI*, std::int64_t> taken;

  void takeInterval(ZovsIntervalVarI* w, KivIntervalVarI* model, std::int64_t phase) {
    intervals.push(KivEAEncodedInterval{w, model});
    intervalPhases.push(phase);
    KivBasicHashTable<ZovsIntervalVarI*, std::int64_t>::Entry** link = nullptr;
    taken.findOrInsert(w, link, true);
    (*link)->value = phase;
  }
};

// Variables without a modelling object are left out: solutions are kept by modelling object.
void varEncodingIntegerPhase(KivCPI* solver, const VarEncodingPhaseItems& phase, std::int64_t p,
                             VarEncodingLists& lists) {
  for (const VarEncodingItem& item : phase.items) {
    auto* model = dynamic_cast<KivNumVarI*>(item.model);
    ZovKSRIntVarI* e = model ? varEncodingIntVar(solver, item.la) : nullptr;
    if (!varEncodingOpenIntVar(e)) continue;
    lists.intVars.push(KivEAEncodedIntVar{e, model});
    lists.intPhases.push(p);
  }
}

void varEncodingIntervalPhase(KivCPI* solver, const VarEncodingPhaseItems& phase, std::int64_t p,
                              VarEncodingLists& lists) {
  for (const VarEncodingItem& item : phase.items) {
    auto* model = dynamic_cast<KivIntervalVarI*>(item.model);
    auto* w = model ? varEncodingConverted<ZovsIntervalVarI>(solver, item.la, ZovLaType_IntervalVar) : nullptr;
    if (varEncodingOpenInterval(w)) lists.takeInterval(w, model, p);
  }
}

void varEncodingSequencePhase(KivCPI* solver, const VarEncodingPhaseItems& phase, std::int64_t p,
                              VarEncodingLists& lists) {
  for (const VarEncodingItem& item : phase.items) {
    auto* v = dynamic_cast<KivIntervalSequenceVarI*>(item.model);
    auto* s = v ? varEncodingConverted<ZovsSequenceI>(solver, item.la, ZovLaType_SequenceVar) : nullptr;
    if (!s || !s->getManager() || s->isFixed()) continue;
    lists.sequences.push(KivEAEncodedSequence{s, v});
    lists.sequencePhases.push(p);
    // The modelling interval of each engine interval through its conversion, not by position: the
    // engine sequences of a same-sequence group are reordered to their representative's positions.
    std::unordered_map<const ZovsIntervalVarI*, KivIntervalVarI*> models;
    for (std::int64_t i = 0; i < v->getSize(); ++i) {
      auto* model = static_cast<KivIntervalVarI*>(v->getInterval(i));
      if (ZovsIntervalVarI* w = model ? solver->findEngineInterval(model) : nullptr) models.emplace(w, model);
    }
    for (std::int64_t i = 0; i < s->getCount(); ++i) {
      ZovsIntervalVarI* w = s->getInterval(i);
      if (!varEncodingOpenInterval(w) || lists.taken.contains(w)) continue;
      const auto found = models.find(w);
      lists.takeInterval(w, found == models.end() ? nullptr : found->second, p);
    }
  }
}

using VarEncodingPhase = void (*)(KivCPI*, const VarEncodingPhaseItems&, std::int64_t, VarEncodingLists&);

// The phase walkers by variable type (0 integer, 1 interval, 2 sequence).
const VarEncodingPhase varEncodingPhases[] = {varEncodingIntegerPhase, varEncodingIntervalPhase,
                                              varEncodingSequencePhase};

// The variable type of a modelling search phase: 0 integer, 1 interval, 2 sequence, -1 another.
int varEncodingTypeOf(const KivSearchPhaseI* phase) {
  switch (phase->getKind()) {
    case KivSearchPhaseI::Integer:
      return 0;
    case KivSearchPhaseI::Interval:
      return 1;
    case KivSearchPhaseI::Sequence:
      return 2;
    default:
      return -1;
  }
}

// The phases of the default search as the last search preparation left them: the caller's
// phases (of solve(phases), else of setSearchPhases) followed by the default phases over what they
// leave free; without any caller phase, the default phases over the decision variables, the
// intervals and the sequences. The La variables are traced back to their modelling objects, in the
// order of the objects' identities.
std::vector<VarEncodingPhaseItems> varEncodingPreparedPhases(KivCPI* solver, const KivCPSearchPhasePreparer& prepared) {
  std::vector<VarEncodingPhaseItems> phases;
  std::unordered_map<const ZovLaObject*, KivExtractableI*> models;
  for (std::int64_t p = 0; p < prepared.getPhaseCount(); ++p) {
    const ZovLaSearchPhase* phase = prepared.getPhase(p);
    const ZovLaObject* vars = phase ? ZovLaPhaseVariables(phase) : nullptr;
    VarEncodingPhaseItems entry;
    if (vars && phase->getSubKind() <= 2) {
      entry.type = phase->getSubKind();
      for (std::int64_t k = 0; k < vars->getArgumentCount(); ++k) {
        entry.items.push_back(VarEncodingItem{vars->getArgument(k), nullptr});
        models.emplace(vars->getArgument(k), nullptr);
      }
    }
    phases.push_back(std::move(entry));
  }
  // The solver's modelling objects, not its environment's: a worker of a parallel search answers
  // for its master's objects, which live in the master's environment.
  std::size_t found = 0;
  for (KivExtractableI* e : solver->getModelObjects()) {
    if (found == models.size()) break;
    ZovLaObject* la = e ? solver->getLaObject(e) : nullptr;
    auto it = la ? models.find(la) : models.end();
    if (it == models.end() || it->second) continue;
    // The variable itself, not an expression that became the same La object.
    if (!dynamic_cast<KivNumVarI*>(e) && !dynamic_cast<KivIntervalVarI*>(e) &&
        !dynamic_cast<KivIntervalSequenceVarI*>(e))
      continue;
    it->second = e;
    ++found;
  }
  for (VarEncodingPhaseItems& phase : phases)
    for (VarEncodingItem& item : phase.items) item.model = models[item.la];
  return phases;
}

// The caller's modelling phases (of solve(phases), else of setSearchPhases), for a solver whose
// search was not prepared.
std::vector<VarEncodingPhaseItems> varEncodingModelPhases(KivCPI* solver) {
  std::vector<VarEncodingPhaseItems> phases;
  const KivArrayI* list = solver->getSearchPhasesAlt();
  if (!list || list->getSize() == 0) list = solver->getSearchPhases();
  for (KivInt p = 0; list && p < list->getSize(); ++p) {
    const auto* phase = list->get<const KivSearchPhaseI*>(p);
    const KivArrayI* vars = phase ? phase->getVariables() : nullptr;
    VarEncodingPhaseItems entry;
    if (vars) {
      entry.type = varEncodingTypeOf(phase);
      for (KivInt k = 0; k < vars->getSize(); ++k) {
        auto* v = vars->get<KivExtractableI*>(k);
        entry.items.push_back(VarEncodingItem{v ? solver->getLaObject(v) : nullptr, v});
      }
    }
    phases.push_back(std::move(entry));
  }
  return phases;
}

}  // namespace

KivEAVarEncodingFactoryI::KivEAVarEncodingFactoryI(KivGenAlloc* memoryManager, KivEAModelI* model, KivCPI* solver)
    : KivEAEncodingFactoryI(memoryManager, "KivEAVarEncodingFactoryI"), solver_(solver), model_(model) {}

KivEAVarEncodingFactoryI::~KivEAVarEncodingFactoryI() = default;

KivEAEncodingI* KivEAVarEncodingFactoryI::makeEncoding(KivGenAlloc* allocator, void* settings, const KivCP& cp) {
  const auto* run = static_cast<const KivKSREASettings*>(settings);
  KivCPI* solver = run && run->cp ? run->cp : cp.getImpl();
  VarEncodingLists lists(allocator);
  const auto secondary =
      static_cast<std::int64_t>(ZovParameterValue(solver, ZovParamMultiPointConsiderSecondaryVariables));
  const KivCPSearchPhasePreparer* prepared = solver->getPhasePreparer();
  const std::vector<VarEncodingPhaseItems> phases = prepared && prepared->getPhaseCount() > 0
                                                        ? varEncodingPreparedPhases(solver, *prepared)
                                                        : varEncodingModelPhases(solver);
  const auto n = static_cast<std::int64_t>(phases.size());
  for (std::int64_t p = 0; p < n; ++p) {
    const VarEncodingPhaseItems& phase = phases[static_cast<std::size_t>(p)];
    if (phase.type < 0) continue;
    if (p == n - 1 && n > 1 && secondary == 0) continue;
    varEncodingPhases[phase.type](solver, phase, p, lists);
  }
  KivEATreeEncodingI* encoding = nullptr;
  if (!lists.intVars.isEmpty() || !lists.intervals.isEmpty() || !lists.sequences.isEmpty()) {
    encoding = KivEATreeEncoding::create(
        allocator, solver, lists.intVars.isEmpty() ? nullptr : &lists.intVars.at(0),
        lists.intPhases.isEmpty() ? nullptr : &lists.intPhases.at(0), lists.intVars.getSize(),
        lists.intervals.isEmpty() ? nullptr : &lists.intervals.at(0),
        lists.intervalPhases.isEmpty() ? nullptr : &lists.intervalPhases.at(0), lists.intervals.getSize(),
        lists.sequences.isEmpty() ? nullptr : &lists.sequences.at(0), lists.sequences.getSize());
    if (encoding) {
      const char* own = KivKSRPoolObjectName(this);
      const std::string name = std::string(own ? own : "") + ".treeEncoding";
      encoding->setName(name.c_str());
    }
  }
  return encoding;
}

KivEAVarEncodingFactoryI* KivEAVarEncodingFactory::create(KivEAModelI* model, KivGenAlloc* memoryManager,
                                                          KivCPI* solver) {
  void* memory = memoryManager->alloc(sizeof(KivEAVarEncodingFactoryI));
  if (!memory) throw KivMemoryException();
  return ::new (memory) KivEAVarEncodingFactoryI(memoryManager, model, solver);
}
