// The variable-encoding factory.
#include "zovp/multipoint/encoding/var_encoding_factory.h"

#include <cstdio>
#include <string>

#include "kiv/array.h"
#include "kiv/exception.h"
#include "kiv/scheduling/interval_var.h"
#include "kiv/scheduling/sequence_var.h"
#include "kiv/variables.h"
#include "zovp/convert/converter.h"
#include "zovp/kernel/basic_hash_table.h"
#include "zovp/kernel/parameter_ids.h"
#include "zovp/la/la_codes.h"
#include "zovp/multipoint/encoding/tree_encoding.h"
#include "zovp/multipoint/solver/ea_settings.h"
#include "zovp/sched/interval_var.h"
#include "zovp/sched/sequence.h"
#include "zovp/searchphase/search_api.h"
#include "zovp/solver/parameters.h"
#include "zovp/solver/solver.h"
#include "zovp/vars/domain_int_var.h"
#include "zovp/vars/int_var.h"

namespace {

// The engine object of the conversion record of a modelling object when the record has that type.
template <class Engine>
Engine* varEncodingConverted(KivCPI* solver, const KivExtractableI* object, int type) {
  ZovLaObject* la = object ? solver->getLaObject(object) : nullptr;
  ZovLaCPConverter* converter = solver->getConverter();
  const ZovLaCPConverter::Conversion* record = la && converter ? converter->getConversion(la) : nullptr;
  return record && record->type == type ? static_cast<Engine*>(record->getPointer()) : nullptr;
}

ZovKSRIntVarI* varEncodingIntVar(KivCPI* solver, const KivExtractableI* object) {
  ZovLaObject* la = object ? solver->getLaObject(object) : nullptr;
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

void varEncodingIntegerPhase(KivCPI* solver, const KivArrayI* vars, std::int64_t p, VarEncodingLists& lists) {
  for (KivInt k = 0; k < vars->getSize(); ++k) {
    auto* v = vars->get<KivExtractableI*>(k);
    ZovKSRIntVarI* e = varEncodingIntVar(solver, v);
    if (!varEncodingOpenIntVar(e)) continue;
    lists.intVars.push(KivEAEncodedIntVar{e, static_cast<KivNumVarI*>(v)});
    lists.intPhases.push(p);
  }
}

void varEncodingIntervalPhase(KivCPI* solver, const KivArrayI* vars, std::int64_t p, VarEncodingLists& lists) {
  for (KivInt k = 0; k < vars->getSize(); ++k) {
    auto* v = vars->get<KivExtractableI*>(k);
    auto* w = varEncodingConverted<ZovsIntervalVarI>(solver, v, ZovLaType_IntervalVar);
    if (varEncodingOpenInterval(w)) lists.takeInterval(w, static_cast<KivIntervalVarI*>(v), p);
  }
}

void varEncodingSequencePhase(KivCPI* solver, const KivArrayI* vars, std::int64_t p, VarEncodingLists& lists) {
  for (KivInt k = 0; k < vars->getSize(); ++k) {
    auto* v = static_cast<KivIntervalSequenceVarI*>(vars->get<KivExtractableI*>(k));
    auto* s = varEncodingConverted<ZovsSequenceI>(solver, v, ZovLaType_SequenceVar);
    if (!s || !s->getManager() || s->isFixed()) continue;
    lists.sequences.push(KivEAEncodedSequence{s, v});
    lists.sequencePhases.push(p);
    for (std::int64_t i = 0; i < s->getCount(); ++i) {
      ZovsIntervalVarI* w = s->getInterval(i);
      if (!varEncodingOpenInterval(w) || lists.taken.contains(w)) continue;
      auto* model = v && i < v->getSize() ? static_cast<KivIntervalVarI*>(v->getInterval(i)) : nullptr;
      lists.takeInterval(w, model, p);
    }
  }
}

using VarEncodingPhase = void (*)(KivCPI*, const KivArrayI*, std::int64_t, VarEncodingLists&);

// The phase walkers by variable type (0 integer, 1 interval, 2 sequence).
const VarEncodingPhase varEncodingPhases[] = {varEncodingIntegerPhase, varEncodingIntervalPhase,
                                              varEncodingSequencePhase};

// The variable type of a search phase: 0 integer, 1 interval, 2 sequence, -1 another.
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
  const KivArrayI* phases = solver->getSearchPhases();
  const std::int64_t n = phases ? phases->getSize() : 0;
  for (std::int64_t p = 0; p < n; ++p) {
    const auto* phase = phases->get<const KivSearchPhaseI*>(p);
    const KivArrayI* vars = phase ? phase->getVariables() : nullptr;
    if (!vars) continue;
    if (p == n - 1 && n > 1 && secondary == 0) continue;
    const int type = varEncodingTypeOf(phase);
    if (type < 0) continue;
    varEncodingPhases[type](solver, vars, p, lists);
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
