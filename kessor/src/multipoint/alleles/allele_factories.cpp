// The readings every allele factory makes of its tree encoding, and the table of factory kinds in
// the order the engine tree encoding adds them, each with the test that decides whether it is made.
#include "zovp/multipoint/alleles/allele_factories.h"

#include "zovp/convert/converter.h"
#include "zovp/kernel/parameter_ids.h"
#include "zovp/multipoint/encoding/tree_encoding.h"
#include "zovp/multipoint/solver/ea_solver.h"
#include "zovp/sched/scheduler.h"
#include "zovp/solver/parameters.h"
#include "zovp/solver/solver.h"

KivGenomeFactoryI* KivAlleleFactoryI::getGenomeFactory() const {
  return treeEncoding_ ? treeEncoding_->getGenomeFactory() : nullptr;
}

// -1.0 marks that no genome factory is available, so callers must not take it for a probability.
double KivAlleleFactoryI::mutationProbability() const {
  const KivGenomeFactoryI* genomes = getGenomeFactory();
  return genomes ? genomes->getMutationProbability() : -1.0;
}

// Without a tree encoding the ratio is drawn from the solver's random generator, so repeated calls
// can differ and each one advances the random sequence.
double KivAlleleFactoryI::encodingRatio() const {
  if (treeEncoding_) return treeEncoding_->getModelEncoding()->encodingRatio();
  return getSolver()->getRandom()->nextDouble();
}

double KivAlleleFactoryI::learningRatio() const {
  const double ratio = treeEncoding_ ? treeEncoding_->getLearningRatio() : -1.0;
  // -1.0 stands for a ratio that was not set and is replaced by 1.0, which leaves a product
  // unchanged.
  return ratio == -1.0 ? 1.0 : ratio;
}

// Spreads the learning ratio over the population: a ratio of 1.0 with 50 members gives 0.02. A
// population of zero or less is treated as 1, which keeps the division defined.
double KivAlleleFactoryI::synthesizeLearningRatio() const {
  const std::int64_t population = KivAlleleFactoryPopulationSize(getSolver());
  return learningRatio() / static_cast<double>(population > 0 ? population : 1);
}

KivAlleleContext KivAlleleFactoryI::alleleContext() const { return KivAlleleFactoryContext(getSolver()); }

namespace {

bool alleleFactoriesOn(const KivAlleleFactoryArgs& args, KivInt id) {
  return static_cast<std::int64_t>(ZovParameterValue(args.solver, id)) == ZovValueOn;
}

bool alleleFactoriesIntervals(const KivAlleleFactoryArgs& args) { return args.intervalCount > 0; }

// The compression threshold of the precedence sets (0 in the table stands for the default).
bool alleleFactoriesCompressPrecedences(const KivAlleleFactoryArgs& args) {
  const double value = ZovParameterValue(args.solver, ZovParamMultiPointIntervalPrecedenceCompressionThreshold);
  const double threshold = value > 0 ? value : 300000.0;
  // Converted to double before squaring, so a large interval count cannot overflow an integer.
  // With the default threshold, 547 intervals (299209 pairs) stay uncompressed and 548 (300304)
  // are compressed.
  const double n = static_cast<double>(args.intervalCount);
  return n * n > threshold;
}

// A precedence needs two intervals, so a single one gives no factory even with the parameter on.
bool alleleFactoriesPrecedences(const KivAlleleFactoryArgs& args) {
  return alleleFactoriesIntervals(args) && alleleFactoriesOn(args, ZovParamMultiPointEncodeIntervalPrecedences) &&
         args.intervalCount > 1;
}

// A solver without a converter, or a converter without a scheduler, simply counts as having no
// alternatives.
bool alleleFactoriesHasAlternatives(const KivAlleleFactoryArgs& args) {
  const ZovLaCPConverter* converter = args.solver->getConverter();
  const ZovsSchedulerI* scheduler = converter ? converter->getScheduler() : nullptr;
  return scheduler && scheduler->getRegistry(ZovsSchedulerI::Alternatives).size() > 0;
}

// Some rows have a null maker, so code that calls a maker from this table must test it first.
// Conditions only read the arguments and the solver, and several rows can hold at once.
const KivAlleleFactoryEntry alleleFactoriesTable[] = {
    {KivAlleleFactoryKind::Assignment, "assignment", [](const KivAlleleFactoryArgs& a) { return a.intVarCount > 0; },
     &KivMakeAssignmentFactory, true},
    {KivAlleleFactoryKind::Execution, "execution",
     [](const KivAlleleFactoryArgs& a) {
       return alleleFactoriesIntervals(a) && alleleFactoriesOn(a, ZovParamMultiPointEncodeIntervalExecutions);
     },
     &KivMakeExecutionFactory, false},
    {KivAlleleFactoryKind::TreePrecedence, "tree precedence",
     [](const KivAlleleFactoryArgs& a) {
       // This row and the next test the same threshold with opposite outcomes, so when precedences
       // are encoded exactly one of the two kinds is chosen.
       return alleleFactoriesPrecedences(a) && alleleFactoriesCompressPrecedences(a);
     },
     nullptr, false},
    {KivAlleleFactoryKind::IntSetPrecedence, "bit-set precedence",
     [](const KivAlleleFactoryArgs& a) {
       return alleleFactoriesPrecedences(a) && !alleleFactoriesCompressPrecedences(a);
     },
     nullptr, false},
    {KivAlleleFactoryKind::Time, "time",
     [](const KivAlleleFactoryArgs& a) {
       return alleleFactoriesIntervals(a) && alleleFactoriesOn(a, ZovParamMultiPointEncodeIntervalTimes);
     },
     &KivMakeTimeFactory, false},
    {KivAlleleFactoryKind::Alternative, "alternative",
     [](const KivAlleleFactoryArgs& a) {
       return alleleFactoriesIntervals(a) && alleleFactoriesHasAlternatives(a) &&
              alleleFactoriesOn(a, ZovParamMultiPointEncodeIntervalAlternatives);
     },
     nullptr, false},
    {KivAlleleFactoryKind::Sequence, "sequence",
     [](const KivAlleleFactoryArgs& a) {
       return alleleFactoriesIntervals(a) && a.sequenceCount > 0 &&
              alleleFactoriesOn(a, ZovParamMultiPointEncodeIntervalSequences);
     },
     nullptr, false},
    {KivAlleleFactoryKind::Objective, "objective",
     [](const KivAlleleFactoryArgs& a) {
       // Unlike the other solver-parameter rows, this one does not require intervals, only an
       // objective.
       return a.solver->getObjective() != nullptr && alleleFactoriesOn(a, ZovParamMultiPointEncodeObjectives);
     },
     nullptr, false},
};

}  // namespace

const KivAlleleFactoryEntry* KivAlleleFactoryTable() { return alleleFactoriesTable; }

// Computed from the array itself, so adding a row needs no separate count to be updated.
std::int64_t KivAlleleFactoryTableSize() {
  return static_cast<std::int64_t>(sizeof(alleleFactoriesTable) / sizeof(alleleFactoriesTable[0]));
}

// Writes the chosen kinds in table order and returns how many there are. The output array's size
// is not checked, so it needs room for KivAlleleFactoryTableSize() entries, as every condition
// might hold.
std::int64_t KivChooseAlleleFactoryKinds(const KivAlleleFactoryArgs& args, KivAlleleFactoryKind* kinds) {
  std::int64_t n = 0;
  for (const KivAlleleFactoryEntry& entry : alleleFactoriesTable)
    if (entry.condition(args)) kinds[n++] = entry.kind;
  return n;
}

// The settings of a current EA solver take precedence over the search points parameter, which is
// truncated to an integer. The result is not checked for being positive here;
// synthesizeLearningRatio handles that itself.
std::int64_t KivAlleleFactoryPopulationSize(KivCPI* solver) {
  if (const KivKSREASolverI* eaSolver = KivCurrentEASolver(solver)) return eaSolver->getSettings().populationSize;
  return static_cast<std::int64_t>(ZovParameterValue(solver, ZovParamMultiPointNumberOfSearchPoints));
}

KivAlleleContext KivAlleleFactoryContext(KivCPI* solver) { return KivEAAlleleContextOf(solver); }
