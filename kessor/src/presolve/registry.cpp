// The table of presolve passes, the choice of rows by the three presolve parameters, and the
// solver's presolve entry.
#include <cfenv>

#include "zovp/kernel/manager.h"
#include "zovp/presolve/passes.h"
#include "zovp/presolve/transformer.h"

namespace {
// Chooses which presolve passes run on a model, then runs them. Each table row points to one
// instantiation of the template below, so passes of different classes share a plain
// function-pointer column. The entry point at the end reads the parameters, has the rows tested in
// table order and their passes added to a local presolver, and only then hands that presolver the
// model. A row is taken when its mask bit is set and its demands on the presolve and level
// parameters are met.
template <class T>
void registerPass(ZovLaModelPresolver& presolver) {
  presolver.add<T>();
}
}  // namespace

// Row order is the order in which passes are added, so moving a row moves its pass.
// ZovLaSchedNumExprTransformer stands here twice with the same bit 0x40: it is added at both
// places, and clearing that bit drops both. Bits do not follow row order; 0x1000000 sits between
// 0x10 and 0x20. More rows than ZovLaTransformerRowCount do not compile, so a new row needs the
// count raised.
const ZovLaTransformerRow ZovLaTransformerRows[ZovLaTransformerRowCount] = {
    {"ZovLaSchedulingChecker", 0x1, false, false, "ZovLaSchedulingChecker", registerPass<ZovLaSchedulingChecker>},
    {"ZovLaIntervalVarDomainUpdater", 0x2, false, false, "ZovLaIntervalVarDomainUpdater",
     registerPass<ZovLaIntervalVarDomainUpdater>},
    {"ZovLaCumulFunctionAggregator", 0x4, false, false, "ZovLaCumulFunctionAggregator",
     registerPass<ZovLaCumulFunctionAggregator>},
    {"ZovLaForbidTimesTransformer", 0x8, false, false, "ZovLaForbidTimesTransformer",
     registerPass<ZovLaForbidTimesTransformer>},
    {"ZovLaNoOverlapTransformer", 0x10, false, false, "ZovLaNoOverlapTransformer",
     registerPass<ZovLaNoOverlapTransformer>},
    {"ZovLaNeutralElementTransformer", 0x1000000, false, false, "ZovLaNeutralElementTransformer",
     registerPass<ZovLaNeutralElementTransformer>},
    {"ZovLaTableCtReifier", 0x20, false, false, "ZovLaTableCtReifier", registerPass<ZovLaTableCtReifier>},
    {"ZovLaSchedNumExprTransformer", 0x40, true, false, "ZovLaSchedNumExprTransformer",
     registerPass<ZovLaSchedNumExprTransformer>},
    {"ZovLaLogNetAggregator", 0x80, true, false, "ZovLaLogNetAggregator", registerPass<ZovLaLogNetAggregator>},
    {"ZovLaSimpleRewriter", 0x800000, true, false, "ZovLaSimpleRewriter", registerPass<ZovLaSimpleRewriter>},
    {"ZovLaCommonSubExpressionFactorizer", 0x100, true, true, "ZovLaCommonSubExpressionFactorizer",
     registerPass<ZovLaCommonSubExpressionFactorizer>},
    {"ZovLaCountAggregator", 0x200, true, false, "ZovLaCountAggregator", registerPass<ZovLaCountAggregator>},
    {"ZovLaStateConditionsAggregator", 0x400, true, false, "ZovLaStateConditionsAggregator",
     registerPass<ZovLaStateConditionsAggregator>},
    {"ZovLaBoundReductionTransformer", 0x1000, true, false, "domainReductionTransformer",
     registerPass<ZovLaBoundReductionTransformer>},
    {"ZovLaBooleanTransformer", 0x2000000, true, false, "ZovLaBooleanTransformer",
     registerPass<ZovLaBooleanTransformer>},
    {"ZovLaDiffAggregator", 0x2000, true, false, "DiffAggregator", registerPass<ZovLaDiffAggregator>},
    {"ZovLaPropagationBasedTransformer", 0x4000, true, true, "propagationBasedTransformer",
     registerPass<ZovLaPropagationBasedTransformer>},
    {"ZovLaSimplifier", 0x8000, true, false, "ZovLaSimplifier", registerPass<ZovLaSimplifier>},
    {"ZovLaSchedNumExprTransformer", 0x40, true, false, "ZovLaSchedNumExprTransformer",
     registerPass<ZovLaSchedNumExprTransformer>},
    {"ZovLaLinearConstraintNormalizer", 0x10000, true, false, "LinearExpressionNormalizer",
     registerPass<ZovLaLinearConstraintNormalizer>},
    {"ZovLaEqualityConcentrator", 0x800, true, false, "EqualityConcentrator", registerPass<ZovLaEqualityConcentrator>},
    {"ZovLaAlternativeExprSeeker", 0x20000, true, false, "ZovLaAlternativeExprSeeker",
     registerPass<ZovLaAlternativeExprSeeker>},
    {"ZovLaAlternativeWithForbidTransformer", 0x400000, true, false, "ZovLaAlternativeWithForbidTransformer",
     registerPass<ZovLaAlternativeWithForbidTransformer>},
    {"ZovLaPrecedenceStrengthener", 0x40000, true, false, "ZovLaPrecedenceStrengthener",
     registerPass<ZovLaPrecedenceStrengthener>},
    {"ZovLaStrongTransformer", 0x80000, true, true, "ZovLaStrongTransformer", registerPass<ZovLaStrongTransformer>},
    {"ZovLaDegreeCalculator", 0x200000, false, false, "ZovLaDegreeCalculator", registerPass<ZovLaDegreeCalculator>},
    {"ZovLaSetTimesChecker", 0x100000, false, false, "ZovLaSetTimesChecker", registerPass<ZovLaSetTimesChecker>},
};

bool ZovLaSelectsRow(const ZovLaTransformerRow& row, std::int64_t presolve, std::int64_t level, std::int64_t mask) {
  // One shared bit is enough: with mask 0x41 the rows of 0x1 and 0x40 pass this test and that of
  // 0x2 fails; mask 0 rejects every row.
  if ((mask & row.bit) == 0) return false;
  if (row.needsPresolve && presolve == 0) return false;
  // Rows without needsMedium accept any level; the others rely on the level values being ordered
  // as numbers.
  return !row.needsMedium || level >= ZovValueMedium;
}

int ZovLaRegisterTransformers(ZovLaModelPresolver& presolver, std::int64_t presolve, std::int64_t level,
                              std::int64_t mask) {
  int chosen = 0;
  for (const ZovLaTransformerRow& row : ZovLaTransformerRows) {
    if (!ZovLaSelectsRow(row, presolve, level, mask)) continue;
    // Counted before the factory is looked at, so a chosen row with a null factory raises the
    // result but adds no pass.
    ++chosen;
    if (row.registerFactory) row.registerFactory(presolver);
  }
  return chosen;
}

ZovLaModel* ZovLaPresolve(ZovPresolveContext& solver, ZovLaPresolveStatistics& statistics, ZovLaModel& model,
                          ZovAllocator& allocator) {
  auto level = static_cast<std::int64_t>(solver.presolveParameter(ZovParamPresolveLevel));
  ZovLaModelPresolver presolver(&solver, &statistics);
  auto presolve = static_cast<std::int64_t>(solver.presolveParameter(ZovParamPresolve));
  auto mask = static_cast<std::int64_t>(solver.presolveParameter(ZovParamPresolveTransformers));
  // The count of chosen rows is dropped here; with none chosen the presolver is still run.
  ZovLaRegisterTransformers(presolver, presolve, level, mask);
  // Callers must go on with the pointer returned here and not assume it equals &model. An
  // exception leaving this call would skip the counter reset.
  ZovLaModel* presolved = presolver.presolve(model, allocator);
  // The passes that propagate run searches of their own; those do not count in the search's.
  solver.presolveManager()->resetCounters();
  return presolved;
}
