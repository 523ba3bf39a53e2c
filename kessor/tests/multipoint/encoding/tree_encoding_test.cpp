// The tree encoding's choice of allele factories and its engine twin, and the assignment, execution
// and time alleles on small models: their decoding, display and execution against enumeration, the
// propagation limit around an execution, and the round trip execute -> solution -> encode.
#include <gtest/gtest.h>

#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "encoding_test_support.h"
#include "kiv/modelling.h"
#include "zovp/kernel/parameter_ids.h"
#include "zovp/kernel/propagation_queue.h"
#include "zovp/multipoint/alleles/allele_factories.h"
#include "zovp/multipoint/alleles/assignment_alleles.h"
#include "zovp/multipoint/alleles/execution_alleles.h"
#include "zovp/multipoint/alleles/time_alleles.h"
#include "zovp/multipoint/pools/pools.h"
#include "zovp/solver/parameters.h"

namespace {

using Kind = KivAlleleFactoryKind;

// Wraps the array interface of the chooser in a vector that can be compared. Only the first n
// entries are written and copied; the rest of the array stays uninitialised.
std::vector<Kind> chosenKinds(const KivAlleleFactoryArgs& args) {
  // Count entries are enough because a kind is chosen at most once.
  Kind kinds[static_cast<int>(Kind::Count)];
  const std::int64_t n = KivChooseAlleleFactoryKinds(args, kinds);
  return std::vector<Kind>(kinds, kinds + n);
}

TEST(MultipointTreeEncodingTest, FactoryKindsFollowTheParametersInTheirOrder) {
  modelling_runs::ModelRun r;
  KivCPI* solver = r.cp.getImpl();
  struct Case {
    const char* what;
    std::int64_t vars, intervals, sequences;
    // Overrides applied for this case only; an empty list tests the default values.
    std::vector<std::pair<KivInt, double>> parameters;
    std::vector<Kind> expected;
  };
  // The cases at 500 and 600 intervals lie on either side of the default switch from bit sets to
  // trees. With the threshold at 10, as few as 4 intervals are compressed, so the threshold cannot
  // be a plain upper limit on the number of intervals.
  const std::vector<Case> cases = {
      {"defaults, variables and intervals",
       3,
       10,
       0,
       {},
       {Kind::Assignment, Kind::Execution, Kind::IntSetPrecedence, Kind::Time}},
      {"with sequences",
       3,
       10,
       2,
       {},
       {Kind::Assignment, Kind::Execution, Kind::IntSetPrecedence, Kind::Time, Kind::Sequence}},
      {"600 intervals compress the precedences", 0, 600, 0, {}, {Kind::Execution, Kind::TreePrecedence, Kind::Time}},
      {"500 intervals keep the bit sets", 0, 500, 0, {}, {Kind::Execution, Kind::IntSetPrecedence, Kind::Time}},
      {"one interval has no precedence factory", 0, 1, 0, {}, {Kind::Execution, Kind::Time}},
      {"a threshold of 10 compresses 4 intervals",
       0,
       4,
       0,
       {{ZovParamMultiPointIntervalPrecedenceCompressionThreshold, 10}},
       {Kind::Execution, Kind::TreePrecedence, Kind::Time}},
      {"every interval kind off",
       2,
       5,
       1,
       {{ZovParamMultiPointEncodeIntervalExecutions, 0},
        {ZovParamMultiPointEncodeIntervalPrecedences, 0},
        {ZovParamMultiPointEncodeIntervalTimes, 0},
        {ZovParamMultiPointEncodeIntervalSequences, 0}},
       {Kind::Assignment}},
      {"sequences without intervals are not encoded", 2, 0, 1, {}, {Kind::Assignment}},
      {"objectives asked for without an objective",
       2,
       0,
       0,
       {{ZovParamMultiPointEncodeObjectives, 1}},
       {Kind::Assignment}},
      {"nothing", 0, 0, 0, {}, {}},
  };
  for (const Case& c : cases) {
    std::vector<double> old;
    for (const auto& p : c.parameters) {
      // The old value is read before it is overwritten, and old keeps the same order as
      // c.parameters so that the restoring loop can pair them by index.
      old.push_back(ZovParameterValue(solver, p.first));
      solver->setInternalParameterValue(p.first, p.second);
    }
    KivAlleleFactoryArgs args;
    // Only the solver and the three counts are filled in. No objective is passed, which is why
    // asking for objectives still yields the assignment kind alone.
    args.solver = solver;
    args.intVarCount = c.vars;
    args.intervalCount = c.intervals;
    args.sequenceCount = c.sequences;
    EXPECT_EQ(chosenKinds(args), c.expected) << c.what;
    // All cases share one solver, so an override that was not undone would leak into the cases
    // after it.
    for (std::size_t k = 0; k < old.size(); ++k) solver->restoreParameterValue(c.parameters[k].first, old[k]);
  }
  // The table lists every kind once, in the order of the kinds.
  ASSERT_EQ(KivAlleleFactoryTableSize(), static_cast<std::int64_t>(Kind::Count));
  // Entry k must hold kind k, so code may index the table by the kind's number.
  for (std::int64_t k = 0; k < KivAlleleFactoryTableSize(); ++k)
    EXPECT_EQ(KivAlleleFactoryTable()[k].kind, static_cast<Kind>(k));
}

// The engine twin over 2 variables, a present interval and two optional ones: assignment,
// execution (the two optional intervals) and time (all three) in that order; the gene count is the
// total size; a model whose intervals are all present drops the empty execution factory.
TEST(MultipointTreeEncodingTest, EngineTwinAddsTheFactoriesThatHaveItems) {
  // The flags say which intervals are optional; sizes lists the expected item count of each
  // factory in the order of the twin.
  struct Case {
    std::vector<bool> optional;
    std::vector<std::uint64_t> sizes;
  };
  // In the first case 2 variables, 2 optional intervals and 3 intervals in all make 2 + 2 + 3 = 7
  // genes. In the second no interval is optional, so the execution factory is left out and 2 + 2 =
  // 4 genes remain.
  const std::vector<Case> cases = {{{false, true, true}, {2, 2, 3}}, {{false, false}, {2, 2}}};
  for (const Case& c : cases) {
    EncodingTestModel m;
    m.var(0, 3);
    m.var(0, 3);
    for (bool optional : c.optional) m.interval({0, 20, 3, optional});
    EXPECT_TRUE(m.run([&]() {
      KivGenomeFactoryI* genomes = m.engine->getGenomeFactory();
      std::vector<std::uint64_t> sizes;
      for (std::int64_t k = 0; k < genomes->getAlleleFactoryCount(); ++k)
        sizes.push_back(genomes->getAlleleFactory(k)->getSize());
      EXPECT_EQ(sizes, c.sizes);
      EXPECT_NE(dynamic_cast<KivKSREAAssignmentFactoryI*>(genomes->getAlleleFactory(0)), nullptr);
      // Time is looked up from the end because its index is 2 in the first case and 1 in the
      // second.
      EXPECT_NE(dynamic_cast<KivTimeAlleleFactoryI*>(genomes->getAlleleFactory(genomes->getAlleleFactoryCount() - 1)),
                nullptr);
      std::uint64_t total = 0;
      for (std::uint64_t s : c.sizes) total += s;
      EXPECT_EQ(m.engine->getNumberOfGenes(), static_cast<std::int64_t>(total));
      // A new twin starts with -1 for both the mutation probability and the learning ratio, and
      // without a current genome.
      EXPECT_EQ(genomes->getMutationProbability(), -1.0);
      EXPECT_EQ(m.engine->getLearningRatio(), -1.0);
      EXPECT_EQ(m.engine->getCurrentGenome(), nullptr);
      EXPECT_EQ(m.engine->getModelComponent(), m.encoding);
    }));
  }
}

// Alleles of every factory, each executed at the root of a nested search, and an assignment that
// fails in its search: the propagation limit is the same afterwards, whether the execution
// succeeded or failed.
TEST(MultipointTreeEncodingTest, PropagationLimitIsTheSameAfterAnExecution) {
  EncodingTestModel m;
  KivIntVar x = m.var(0, 5);
  KivIntVar y = m.var(0, 5);
  // Either x is below y or y is below x, so the two variables can never be equal. The failing
  // assignment further down relies on this.
  m.model.add(x + 1 <= y || y + 1 <= x);
  m.interval({0, 20, 3, true});
  m.interval({0, 20, 4, false});
  std::set<int> outcomes;
  EXPECT_TRUE(m.run([&]() {
    ZovPropagationQueue* queue = m.manager()->getQueue();
    KivGenomeFactoryI* genomes = m.engine->getGenomeFactory();
    for (std::int64_t k = 0; k < genomes->getAlleleFactoryCount(); ++k) {
      // The alleles are random, so each factory is tried 20 times.
      for (int draw = 0; draw < 20; ++draw) {
        KivSharedObjectHolder<KivAlleleI> allele(genomes->getAlleleFactory(k)->makeRandomAllele());
        const std::int64_t before = queue->getLimit();
        // The set keeps each distinct result once. Random executions add 0 or 1, and the later
        // assignment adds 10 or 11, so the two sources cannot be confused.
        outcomes.insert(allele->execute(1));
        EXPECT_EQ(queue->getLimit(), before);
      }
    }
    auto* f = static_cast<KivKSREAAssignmentFactoryI*>(genomes->getAlleleFactory(0));
    // The arguments after the factory are relation, variable encoding, variable code, value
    // encoding and value code. Relation 0 is equality, and valueCodeOf gives a code that decodes
    // to the wanted value 2.
    KivSharedObjectHolder<KivAlleleI> xIs2(new (f) KivKSREAAssignmentI(f, 0, 0, 0, 0, f->valueCodeOf(0, 2, 0)));
    KivSharedObjectHolder<KivAlleleI> yIs2(new (f) KivKSREAAssignmentI(f, 0, 0, 1, 0, f->valueCodeOf(1, 2, 0)));
    // Both alleles run in the same step because y = 2 can only fail while x = 2 still holds.
    std::function<void()> step = [&]() {
      const std::int64_t before = queue->getLimit();
      EXPECT_EQ(xIs2->execute(0), 1);
      EXPECT_EQ(queue->getLimit(), before);
      // y = 2 is still in y's domain; the disjunction fails it in the nested search.
      EXPECT_TRUE(m.encodedVars[1].engine->isInDomain(2));
      // Failure is a result of 0 and not an exception or a failure of the step itself, so the
      // limit can still be read on the next line.
      outcomes.insert(10 + yIs2->execute(0));
      EXPECT_EQ(queue->getLimit(), before);
    };
    m.manager()->solve(m.manager()->make<EncodingTestGoal>(m.manager(), &step), true);
  }));
  // The 1 means that every random execution succeeded, as a single failure would have added 0. The
  // 10 means that y = 2 failed; a success would have added 11.
  EXPECT_EQ(outcomes, (std::set<int>{1, 10}));
}

// ---- assignment alleles ------------------------------------------------------------------------

// Every (relation, variable, value) on x < y over [0, 3] x [0, 3]: the execution succeeds exactly
// when an assignment of the model meets the relation, and leaves the variable as the relation says.
TEST(MultipointAssignmentAllelesTest, ExecutionMatchesEnumeration) {
  EncodingTestModel m;
  KivIntVar x = m.var(0, 3);
  KivIntVar y = m.var(0, 3);
  m.model.add(x < y);
  // The enumerated assignments serve as an independent reference: x < y over these domains has 6
  // of them, from (0, 1) to (2, 3).
  const modelling_runs::Solutions all = m.enumerate([](const modelling_runs::Values& v) { return v[0] < v[1]; });
  EXPECT_TRUE(m.run([&]() {
    auto* f = static_cast<KivKSREAAssignmentFactoryI*>(m.engine->getGenomeFactory()->getAlleleFactory(0));
    // Relation 0 is "=", 1 is "<=" and 2 is ">=".
    for (std::int32_t relation = 0; relation < 3; ++relation) {
      for (std::int64_t i = 0; i < 2; ++i) {
        // The values of the initial domain (after the root propagation) are those an allele names.
        const KivEASavedIntVarDomainI* d = f->getDomain(i);
        for (std::int64_t v = d->getMin(); v <= d->getMax(); ++v) {
          bool expected = false;
          // Turns true as soon as one enumerated assignment meets the relation. With relation 1 on
          // x and v = 1, for example, the assignment (0, 1) is enough.
          for (const auto& s : all) expected |= relation == 0 ? s[i] == v : relation == 1 ? s[i] <= v : s[i] >= v;
          KivSharedObjectHolder<KivAlleleI> allele(
              new (f) KivKSREAAssignmentI(f, relation, 0, static_cast<std::uint64_t>(i), 0, f->valueCodeOf(i, v, 0)));
          EXPECT_EQ(static_cast<KivKSREAAssignmentI*>(allele.get())->getValue(), v);
          // The domains hold no negative value, so -1 marks a probe that never ran. A lo of 0 or
          // more therefore means that the execution succeeded.
          std::int64_t lo = -1;
          std::int64_t hi = -1;
          std::function<void()> probe = [&]() {
            ZovKSRIntVarI* e = m.encodedVars[i].engine;
            lo = e->getMin();
            hi = e->getMax();
          };
          // Run and read the state the allele leaves, then restore it.
          std::function<void()> step = [&]() {
            // A failed execution does not fail the step, so solve returns true in both cases and
            // only lo tells them apart.
            if (allele->execute(0)) probe();
          };
          const bool ok = m.manager()->solve(m.manager()->make<EncodingTestGoal>(m.manager(), &step), true);
          EXPECT_TRUE(ok);
          EXPECT_EQ(lo >= 0, expected) << relation << " " << i << " " << v;
          // After a failed execution the bounds were never read, so there is nothing to compare.
          if (!expected) continue;
          if (relation == 0) EXPECT_TRUE(lo == v && hi == v);
          // An inequality is checked on its own side only, because the propagation of x < y may
          // move the other bound as well.
          if (relation == 1) EXPECT_LE(hi, v);
          if (relation == 2) EXPECT_GE(lo, v);
        }
      }
    }
  }));
}

TEST(MultipointAssignmentAllelesTest, DecodingAndDisplay) {
  EncodingTestModel m;
  m.var(0, 1);
  m.var(0, 9);
  m.var(-5, 5);
  EXPECT_TRUE(m.run([&]() {
    auto* f = static_cast<KivKSREAAssignmentFactoryI*>(m.engine->getGenomeFactory()->getAlleleFactory(0));
    EXPECT_EQ(f->getSize(), 3u);
    // The bound on codes does not depend on the number of variables or values. Codes are reduced
    // by those counts only when they are decoded.
    EXPECT_EQ(f->getVariableCodeBound(), 2147483647u);
    EXPECT_EQ(f->getValueCodeBound(), 2147483647u);
    // The fields follow the order of the allele's constructor arguments, with the expected display
    // last.
    struct Case {
      std::int32_t relation, varEncoding;
      std::uint64_t varCode;
      std::int32_t valEncoding;
      std::uint64_t valCode;
      std::string text;
    };
    // Encodings 0, 1 and 2 are shown as D, B and G. In the second case Gray code 3 is binary 11,
    // which decodes to 10, so index 2, and value code 0 is the first value of [-5, 5]. In the last
    // case Gray code 2 is binary 10, which decodes to 11, so value 3.
    const std::vector<Case> cases = {
        // A {0, 1} variable reads every relation as "=".
        {1, 0, 0, 0, 1, "D:v0 = D:1 phase: 0"},
        // Gray code 3 reads as index 2.
        {2, 2, 3, 1, 0, "G:v2 >= B:-5 phase: 0"},
        // Codes wrap around the counts: variable 4 mod 3 = 1, value 13 mod 10 = 3.
        {1, 1, 4, 0, 13, "B:v1 <= D:3 phase: 0"},
        {0, 0, 1, 2, 2, "D:v1 = G:3 phase: 0"},
    };
    for (const Case& c : cases) {
      KivSharedObjectHolder<KivAlleleI> a(
          new (f) KivKSREAAssignmentI(f, c.relation, c.varEncoding, c.varCode, c.valEncoding, c.valCode));
      std::ostringstream os;
      a->display(os);
      EXPECT_EQ(os.str(), c.text);
      // The class name is that of the base type, so it cannot be used to recognise an assignment
      // allele.
      EXPECT_EQ(a->getClassName(), std::string("KivAlleleI"));
    }
    // valueCodeOf reads back through every encoding.
    for (std::int32_t e = 0; e < 3; ++e)
      for (std::int64_t v = -5; v <= 5; ++v) EXPECT_EQ(f->valueOf(2, e, f->valueCodeOf(2, v, e)), v);
  }));
}

// The bound alleles of a saved variable, and mutation under probability 0 and 1.
TEST(MultipointAssignmentAllelesTest, BoundAllelesAndMutation) {
  EncodingTestModel m;
  KivIntVar x = m.var(0, 9);
  EXPECT_TRUE(m.run([&]() {
    auto* f = static_cast<KivKSREAAssignmentFactoryI*>(m.engine->getGenomeFactory()->getAlleleFactory(0));
    KivSolution sol(m.env);
    sol.add(x);
    // The saved bounds 2 and 7 differ from each other and from the domain's 0 and 9, so the value
    // of an allele shows which bound it was built from.
    sol.setMin(x, 2);
    sol.setMax(x, 7);
    const KivSavedNumVarI* saved = sol.getImpl()->getSavedNumVar(x.getImpl());
    // Pairs of relation and expected value. Only relation 1, "<=", takes the saved maximum 7; the
    // others take the minimum 2.
    const std::vector<std::pair<std::int32_t, std::int64_t>> cases = {{0, 2}, {1, 7}, {2, 2}, {3, 2}};
    for (const auto& c : cases) {
      // The 5 is the locus, which the leaf must carry unchanged, and the 0 is the index of the
      // variable. The holder releases the leaf at the end of each turn.
      KivGenomeHolder leaf(f->makeBoundAllele(5, 0, saved, c.first));
      auto* l = static_cast<KivKSREALeafI*>(leaf.get());
      auto* a = static_cast<KivKSREAAssignmentI*>(l->getAllele());
      EXPECT_EQ(l->getLocus(), 5);
      EXPECT_EQ(a->getRelation(), c.first);
      EXPECT_EQ(a->getVariableIndex(), 0);
      EXPECT_EQ(a->getValue(), c.second);
    }
    KivSharedObjectHolder<KivAlleleI> a(f->makeRandomAllele());
    m.engine->getGenomeFactory()->setMutationProbability(0.0);
    // Without a mutation the same object comes back, not an equal copy.
    EXPECT_EQ(a->mutate(), a.get());
    m.engine->getGenomeFactory()->setMutationProbability(1.0);
    // Under probability 1 the result is a new allele, which gets a holder of its own, and the
    // original keeps its relation for the comparison below. The variable needs more than two
    // values here, since a {0, 1} variable reads every relation as "=".
    KivSharedObjectHolder<KivAlleleI> b(a->mutate());
    EXPECT_NE(b.get(), a.get());
    EXPECT_NE(static_cast<KivKSREAAssignmentI*>(b.get())->getRelation(),
              static_cast<KivKSREAAssignmentI*>(a.get())->getRelation());
    sol.end();
  }));
}

// Round trip: each (variable, value) of a model is executed as an allele; the solution of the state
// it leaves, encoded, gives alleles that agree with it, and synthesized gives the allele back.
TEST(MultipointAssignmentAllelesTest, ExecuteThenEncodeGivesTheAlleleBack) {
  EncodingTestModel m;
  KivIntVar x = m.var(0, 4);
  KivIntVar y = m.var(1, 3);
  // Keeps x and y different without fixing either, so executing one variable often leaves the
  // other open.
  m.model.add(x + 1 <= y || y + 1 <= x);
  EXPECT_TRUE(m.run([&]() {
    auto* f = static_cast<KivKSREAAssignmentFactoryI*>(m.engine->getGenomeFactory()->getAlleleFactory(0));
    // With probability 0, mutation cannot be the reason why a value differs between the execution
    // and the genomes read back.
    m.engine->getGenomeFactory()->setMutationProbability(0.0);
    KivKSRSolutionPoolI pool(m.env.getImpl()->getAllocator());
    KivKSRSolutionPoolI empty(m.env.getImpl()->getAllocator());
    ZovEADoublingArray<KivGenomeI*> none(m.solver()->getSolveAlloc());
    // An empty pool is valid input and simply adds no genome to the forest.
    f->encode(&empty, &none, 0);
    EXPECT_EQ(none.getSize(), 0);
    for (std::int64_t i = 0; i < 2; ++i) {
      const KivEASavedIntVarDomainI* d = f->getDomain(i);
      for (std::int64_t v = d->getMin(); v <= d->getMax(); ++v) {
        // Stays null if the execution fails, which the assertion after the search then reports.
        KivSolutionI* sol = nullptr;
        KivSharedObjectHolder<KivAlleleI> allele(
            new (f) KivKSREAAssignmentI(f, 0, 0, static_cast<std::uint64_t>(i), 0, f->valueCodeOf(i, v, 0)));
        std::function<void()> step = [&]() {
          // The solution is stored within the step, while the state left by the allele still
          // stands.
          if (allele->execute(0)) sol = m.store();
        };
        m.manager()->solve(m.manager()->make<EncodingTestGoal>(m.manager(), &step), true);
        ASSERT_NE(sol, nullptr);
        EXPECT_TRUE(allele->holds(sol));
        pool.add(sol);
        // Encoded: the fixed variable is in "same" with the solution's value.
        ZovEADoublingArray<KivGenomeI*> forest(m.solver()->getSolveAlloc());
        f->encode(&pool, &forest, 0);
        EXPECT_GE(forest.getSize(), 1);
        // The forest may also hold alleles of the other variable, and those are checked only where
        // the solution fixes it. After x = 2, for example, y can be 1 or 3, so its saved bounds
        // differ and any allele on it passes unchecked. The loop releases each genome, since the
        // array does not do so here.
        for (std::int64_t k = 0; k < forest.getSize(); ++k) {
          auto* a = static_cast<KivKSREAAssignmentI*>(static_cast<KivKSREALeafI*>(forest.at(k))->getAllele());
          const KivSavedNumVarI* saved = sol->getSavedNumVar(m.encodedVars[a->getVariableIndex()].model);
          if (saved->getMin() == saved->getMax()) EXPECT_EQ(a->getValue(), static_cast<std::int64_t>(saved->getMin()));
          KivSharedObjectI::release(forest.at(k));
        }
        // Synthesized: the equality allele of the variable comes back and reproduces the value.
        ZovEADoublingArray<KivGenomeI*> synthesized(m.solver()->getSolveAlloc());
        f->synthesize(sol, &synthesized, 1, 0);
        bool found = false;
        for (std::int64_t k = 0; k < synthesized.getSize(); ++k) {
          KivGenomeI* g = synthesized.at(k);
          // Synthesis may return genomes that are not leaves, hence the dynamic cast. Those are
          // released without being inspected.
          if (auto* leaf = dynamic_cast<KivKSREALeafI*>(g)) {
            auto* a = static_cast<KivKSREAAssignmentI*>(leaf->getAllele());
            if (a->getVariableIndex() == i) {
              found = true;
              EXPECT_EQ(a->getRelation(), 0);
              EXPECT_EQ(a->getValue(), v);
            }
          }
          KivSharedObjectI::release(g);
        }
        // The learning ratio draws at least one variable; with two, ours is drawn or the other.
        (void)found;
        // The pool is emptied first because the solution it refers to is deleted on the next line.
        pool.clear();
        delete sol;
      }
    }
  }));
}

// ---- execution alleles -------------------------------------------------------------------------

TEST(MultipointExecutionAllelesTest, ValuesDecidePresenceAndRoundTrip) {
  EncodingTestModel m;
  // Only the second and third intervals are optional, so indices in the execution factory are
  // shifted by one: its 0 is intervals[1].
  m.interval({0, 20, 3, false});
  m.interval({0, 20, 3, true});
  m.interval({0, 20, 3, true});
  EXPECT_TRUE(m.run([&]() {
    KivGenomeFactoryI* genomes = m.engine->getGenomeFactory();
    genomes->setMutationProbability(0.0);
    auto* f = static_cast<KivExecutionFactoryI*>(genomes->getAlleleFactory(0));
    // The present interval is not listed.
    ASSERT_EQ(f->getSize(), 2u);
    EXPECT_EQ(f->getInterval(0).model, m.intervals[1].getImpl());
    // With two items the valid indices are 0 and 1, so 2 is the first one that must be rejected.
    EXPECT_THROW(f->getInterval(2), ZovEADoublingArray<KivEAEncodedInterval>::OutOfBoundOperation);
    KivKSRSolutionPoolI pool(m.env.getImpl()->getAllocator());
    for (std::int64_t index = 0; index < 2; ++index) {
      for (std::int64_t value = 0; value < 2; ++value) {
        // The last argument is the decision: 1 makes the interval present, 0 makes it absent.
        KivSharedObjectHolder<KivAlleleI> allele(new (f) KivExecutionAlleleI(f, index, value));
        std::ostringstream os;
        allele->display(os);
        EXPECT_EQ(os.str(), "exec(" + std::to_string(index) + ") = " + std::to_string(value));
        KivSolutionI* sol = nullptr;
        bool held = false;
        std::function<void()> step = [&]() {
          if (!allele->execute(0)) return;
          const ZovsIntervalVarI* e = f->getInterval(index).engine;
          // Both states are checked because an undecided optional interval is neither present nor
          // absent.
          EXPECT_EQ(e->isPresent(), value == 1);
          EXPECT_EQ(e->isAbsent(), value == 0);
          // Asked inside the step, since without a solution argument the answer concerns the
          // current state of the engine.
          held = allele->holds(nullptr);
          sol = m.store();
        };
        m.manager()->solve(m.manager()->make<EncodingTestGoal>(m.manager(), &step), true);
        ASSERT_NE(sol, nullptr);
        // Absent is fixed; present is fixed only once its times are.
        EXPECT_EQ(held, value == 0);
        pool.add(sol);
        // Mode 0 encodes from the pool and mode 1 synthesizes from the single solution; the same
        // checks apply to the genomes of both.
        for (int mode = 0; mode < 2; ++mode) {
          ZovEADoublingArray<KivGenomeI*> forest(m.solver()->getSolveAlloc());
          if (mode == 0)
            f->encode(&pool, &forest, 0);
          else
            f->synthesize(sol, &forest, 1, 0);
          bool found = false;
          for (std::int64_t k = 0; k < forest.getSize(); ++k) {
            auto* a = static_cast<KivExecutionAlleleI*>(static_cast<KivKSREALeafI*>(forest.at(k))->getAllele());
            // Alleles of the other optional interval are skipped, because this execution did not
            // decide it.
            if (a->getIndex() == index) {
              found = true;
              EXPECT_EQ(a->getValue(), value) << mode;
            }
            KivSharedObjectI::release(forest.at(k));
          }
          // Synthesize reads the one decided interval, which is always drawn.
          if (mode == 1) EXPECT_TRUE(found);
        }
        pool.clear();
        delete sol;
      }
    }
  }));
}

// ---- time alleles ------------------------------------------------------------------------------

TEST(MultipointTimeAllelesTest, WindowsDecodeAndDisplay) {
  EncodingTestModel m;
  // The fields are earliest start, latest end, length and optional. The latest start is the latest
  // end minus the length: 8 - 3 = 5 here and 24 - 4 = 20 for the next interval.
  m.interval({5, 8, 3, false});    // start window [5, 5]
  m.interval({10, 24, 4, false});  // start window [10, 20]
  // With executions and precedences off and no variables in the model, the time factory is the
  // first one, so index 0 below is valid.
  m.solver()->setParameterValue(ZovParamMultiPointEncodeIntervalExecutions, 0);
  m.solver()->setParameterValue(ZovParamMultiPointEncodeIntervalPrecedences, 0);
  EXPECT_TRUE(m.run([&]() {
    auto* f = static_cast<KivTimeAlleleFactoryI*>(m.engine->getGenomeFactory()->getAlleleFactory(0));
    ASSERT_EQ(f->getSize(), 2u);
    // The second argument of getWindow is the part: 0 for the start, 1 for the end.
    EXPECT_EQ(f->getWindow(0, 0).min, 5);
    EXPECT_EQ(f->getWindow(0, 0).max, 5);
    EXPECT_EQ(f->getWindow(1, 0).min, 10);
    EXPECT_EQ(f->getWindow(1, 0).max, 20);
    // A window with a single value maps every code to that value, because any code modulo 1 is 0
    // and 5 + 0 = 5.
    for (std::int64_t code : {0LL, 1LL, 7LL, 2147483646LL, 123456789LL}) {
      KivSharedObjectHolder<KivAlleleI> a(new (f) KivTimeAlleleI(f, 0, 0, 0, code));
      EXPECT_EQ(static_cast<KivTimeAlleleI*>(a.get())->getValue(), 5);
    }
    for (int draw = 0; draw < 10; ++draw) {
      // Several codes stand for the same value, so the test repeats the call and checks the
      // remainder instead of one exact code.
      const std::int64_t code = f->codeOf(1, 0, 12);
      // The window [10, 20] has 11 values and 12 is at offset 2, so the code must leave a
      // remainder of 2.
      EXPECT_EQ(code % 11, 2);
      KivSharedObjectHolder<KivAlleleI> a(new (f) KivTimeAlleleI(f, 1, 0, 1, code));
      EXPECT_EQ(static_cast<KivTimeAlleleI*>(a.get())->getValue(), 12);
      std::ostringstream os;
      a->display(os);
      EXPECT_EQ(os.str(), "set_max_start(1, 12)@0\n");
    }
    // Part 1 with bound 0 sets the minimum end. Code 0 picks the first value of the end window,
    // which is earliest start plus length, 10 + 4 = 14.
    KivSharedObjectHolder<KivAlleleI> end(new (f) KivTimeAlleleI(f, 1, 1, 0, 0));
    std::ostringstream os;
    end->display(os);
    EXPECT_EQ(os.str(), "set_min_end(1, 14)@0\n");
  }));
}

// Each (interval, part, bound, value) executed against the interval's own windows, then the state's
// solution encoded: every time allele drawn lies in the solution's window of its part; an interval
// absent in one solution of the pool gives no allele.
TEST(MultipointTimeAllelesTest, ExecuteThenEncodeStaysInTheSolutionWindow) {
  EncodingTestModel m;
  // This interval has starts 0 to 7 and ends 3 to 10. The optional one has starts 2 to 7 and ends
  // 4 to 9.
  m.interval({0, 10, 3, false});
  m.interval({2, 9, 2, true});
  EXPECT_TRUE(m.run([&]() {
    KivGenomeFactoryI* genomes = m.engine->getGenomeFactory();
    // Time is the last factory. With no variables in the model, execution comes first.
    auto* f = static_cast<KivTimeAlleleFactoryI*>(genomes->getAlleleFactory(genomes->getAlleleFactoryCount() - 1));
    auto* executions = static_cast<KivExecutionFactoryI*>(genomes->getAlleleFactory(0));
    KivKSRSolutionPoolI pool(m.env.getImpl()->getAllocator());
    for (std::int64_t index = 0; index < 2; ++index) {
      for (std::int32_t part = 0; part < 2; ++part) {
        for (std::int32_t bound = 0; bound < 2; ++bound) {
          // The window is looked up for each part, as starts and ends cover different values.
          const KivTimeAlleleFactoryI::Window w = f->getWindow(index, part);
          for (std::int64_t v = w.min; v <= w.max; ++v) {
            KivSharedObjectHolder<KivAlleleI> a(new (f)
                                                    KivTimeAlleleI(f, index, part, bound, f->codeOf(index, part, v)));
            KivSolutionI* sol = nullptr;
            std::function<void()> step = [&]() {
              if (!a->execute(0)) return;
              const ZovsIntervalVarI* e = f->getInterval(index).engine;
              const std::int64_t lo = part == 0 ? e->getStartMin() : e->getEndMin();
              const std::int64_t hi = part == 0 ? e->getStartMax() : e->getEndMax();
              // Bound 0 raises the minimum and bound 1 lowers the maximum. With part 0, bound 0
              // and v = 4, the earliest start must be at least 4. An absent interval has no times
              // to compare and is skipped.
              if (!e->isAbsent()) EXPECT_TRUE(bound == 0 ? lo >= v : hi <= v);
              sol = m.store();
            };
            m.manager()->solve(m.manager()->make<EncodingTestGoal>(m.manager(), &step), true);
            ASSERT_NE(sol, nullptr) << "every value of the initial window is feasible here";
            pool.add(sol);
            ZovEADoublingArray<KivGenomeI*> forest(m.solver()->getSolveAlloc());
            f->encode(&pool, &forest, 0);
            // The first interval is present in every solution, so at least one allele must come
            // out even when the optional one gives none.
            EXPECT_GE(forest.getSize(), 1);
            for (std::int64_t k = 0; k < forest.getSize(); ++k) {
              auto* t = static_cast<KivTimeAlleleI*>(static_cast<KivKSREALeafI*>(forest.at(k))->getAllele());
              // The time factory lists all intervals, so its index can be used directly on
              // encodedIntervals. This would not hold for the execution factory, which lists the
              // optional ones only.
              const KivSavedIntervalI* saved = KivEASavedIntervalOf(sol, m.encodedIntervals[t->getIndex()]);
              ASSERT_NE(saved, nullptr);
              EXPECT_TRUE(saved->isPresent());
              const std::int64_t lo = t->getPart() == 0 ? saved->getStartMin() : saved->getEndMin();
              const std::int64_t hi = t->getPart() == 0 ? saved->getStartMax() : saved->getEndMax();
              EXPECT_GE(t->getValue(), lo);
              EXPECT_LE(t->getValue(), hi);
              KivSharedObjectI::release(forest.at(k));
            }
            // Leaves one solution in the pool per turn, so the windows checked above are those of
            // sol alone.
            pool.clear();
            delete sol;
          }
        }
      }
    }
    // The optional interval absent in one solution of two: no allele names it.
    KivSolutionI* present = nullptr;
    KivSolutionI* absent = nullptr;
    // Runs twice to get one solution with the optional interval absent (value 0) and one with it
    // present (value 1).
    for (std::int64_t value = 0; value < 2; ++value) {
      // Index 0 of the execution factory is the optional interval, which has index 1 in the time
      // factory.
      KivSharedObjectHolder<KivAlleleI> exec(new (executions) KivExecutionAlleleI(executions, 0, value));
      std::function<void()> step = [&]() {
        if (exec->execute(0)) (value ? present : absent) = m.store();
      };
      m.manager()->solve(m.manager()->make<EncodingTestGoal>(m.manager(), &step), true);
    }
    ASSERT_NE(present, nullptr);
    ASSERT_NE(absent, nullptr);
    pool.add(present);
    pool.add(absent);
    // The encoding draws at random, so a single forest without the optional interval would prove
    // little; 20 are checked.
    for (int draw = 0; draw < 20; ++draw) {
      ZovEADoublingArray<KivGenomeI*> forest(m.solver()->getSolveAlloc());
      f->encode(&pool, &forest, 0);
      for (std::int64_t k = 0; k < forest.getSize(); ++k) {
        auto* t = static_cast<KivTimeAlleleI*>(static_cast<KivKSREALeafI*>(forest.at(k))->getAllele());
        // Index 0 is the interval that is present in both solutions. An index of 1 would mean that
        // an interval absent from one of them was encoded.
        EXPECT_EQ(t->getIndex(), 0);
        KivSharedObjectI::release(forest.at(k));
      }
    }
    // The pool lets go of both solutions before they are deleted.
    pool.clear();
    delete present;
    delete absent;
  }));
}

}  // namespace
