/*
 * Runs solver-side pool processors inside real searches and compares the solutions that reach an
 * output port with the ones expected. The setup owns the environment, the solver and twelve
 * solutions. Its run() solves a conjunction of two goals: the first builds a network and returns
 * the goal that drives it, the second copies the output pool into a vector while the search is
 * still alive. Most tests build from a small producer that emits one solution per pass, so the
 * number of passes and the number of solutions can be checked against each other. The last test
 * also links ports by hand and translates a model network into an engine one.
 */
#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "multipoint/base/multipoint_test_support.h"
#include "zovp/kernel/manager.h"
#include "zovp/kernel/search.h"
#include "zovp/multipoint/evaluators/selectors.h"
#include "zovp/multipoint/pools/pools.h"
#include "zovp/multipoint/processors/engine_pool_procs.h"
#include "zovp/solver/cp.h"
#include "zovp/solver/solver.h"

namespace {

// Solutions that the tests' pools hold; deleted by the fixture.
struct EnginePoolProcsSetup {
  // Declaration order matters here: cp is built from guard.env, solver from cp and m from solver,
  // and members are initialised in the order they are declared.
  MpEnv guard;
  KivCP cp{guard.env};
  KivCPI* solver = cp.getImpl();
  ZovManagerI* m = solver->getManager();
  std::vector<KivSolutionI*> solutions;
  EnginePoolProcsSetup() {
    for (int i = 0; i < 12; ++i) solutions.push_back(new (guard.alloc()) KivSolutionI(guard.alloc()));
  }
  // The body runs before the members are destroyed, so the solutions are deleted and the solver
  // ended while guard still holds the environment and its allocator.
  ~EnginePoolProcsSetup() {
    for (KivSolutionI* s : solutions) delete s;
    cp.end();
  }
  // Builds the network and runs its goal inside a search (processors live in searches: their
  // temporary pools end with them), then reads the pool there.
  std::vector<KivSolutionI*> run(std::function<ZovKSRGoalI*()> build, std::function<KivKSRAnyPoolI*()> pool,
                                 bool* ok = nullptr) {
    // Holds plain pointers to the setup's solutions, so the result stays usable after the search
    // and its temporary pools are gone.
    std::vector<KivSolutionI*> seen;
    // The goals hold the functions by address: engine goals are never destroyed one by one.
    struct Builder : ZovKSRGoalI {
      Builder(ZovManagerI* m, std::function<ZovKSRGoalI*()>* build) : ZovKSRGoalI(m), build(build) {}
      // The goal returned here is executed before the Reader that follows in the conjunction, so
      // the network has finished its work when the pool is read.
      ZovKSRGoalI* execute() override { return (*build)(); }
      std::function<ZovKSRGoalI*()>* build;
    };
    struct Reader : ZovKSRGoalI {
      Reader(ZovManagerI* m, std::function<KivKSRAnyPoolI*()>* pool, std::vector<KivSolutionI*>* seen)
          : ZovKSRGoalI(m), pool(pool), seen(seen) {}
      ZovKSRGoalI* execute() override {
        KivKSRAnyPoolI* p = (*pool)();
        // The cast is unchecked: run() may only be given pools whose elements are solutions.
        for (std::int64_t i = 0; i < p->getSize(); ++i) seen->push_back(static_cast<KivSolutionI*>(p->get(i)));
        return nullptr;
      }
      std::function<KivKSRAnyPoolI*()>* pool;
      std::vector<KivSolutionI*>* seen;
    };
    // Both goals point at this call's parameters and at seen, which is sound because solve returns
    // before they go out of scope. If solve throws, ok is left unwritten and what was collected is
    // lost.
    bool result = m->solve(ZovAnd(m->make<Builder>(m, &build), m->make<Reader>(m, &pool, &seen)), false);
    if (ok) *ok = result;
    return seen;
  }
};

// Produces the next of the setup's solutions at each pass (a solution source).
class EnginePoolProcsProducer : public ZovKSRPoolProcI {
public:
  EnginePoolProcsProducer(KivCPI* solver, std::vector<KivSolutionI*>* from)
      : ZovKSRPoolProcI(solver, nullptr), from_(from) {
    // Settles that the ports carry solutions, so that ensureReservoir in process can create a
    // pool. A processor with no known kind of pool gets an exception there, as the last test
    // shows.
    acceptSolutions();
  }
  // Ignores the requested count and adds one solution per call. Reaching a larger count is left to
  // the port's loop, which is what the tests measure. Returning null means that the pass needs no
  // further goal.
  ZovKSRGoalI* process(std::int64_t) override {
    // The 12 must match the size of the setup's vector. Pass 13 has next at 12, and 12 % 12 starts
    // again with the first solution.
    getOutputPort()->ensureReservoir()->add((*from_)[static_cast<std::size_t>(next++ % 12)]);
    ++passes;
    return nullptr;
  }
  int next = 0;
  int passes = 0;

private:
  // Not owned; the vector has to outlive the search.
  std::vector<KivSolutionI*>* from_;
};

// Asks a processor's output port for a number of elements.
class EnginePoolProcsAsk : public ZovKSRGoalI {
public:
  EnginePoolProcsAsk(ZovManagerI* m, ZovKSRPoolProcI* p, std::int64_t count) : ZovKSRGoalI(m), p_(p), count_(count) {}
  // Hands the port's own goal back to the search, which then does the looping. This allows an
  // explicit count, while ZovExecuteProcessor takes none.
  ZovKSRGoalI* execute() override { return p_->getOutputPort()->ask(count_); }

private:
  ZovKSRPoolProcI* p_;
  std::int64_t count_;
};

// A selector of solutions that never selects.
class EnginePoolProcsRefuse : public KivSelectorI<KivSolution, KivKSRSolutionPool> {
public:
  using KivSelectorI<KivSolution, KivKSRSolutionPool>::KivSelectorI;
  using KivSelectorI<KivSolution, KivKSRSolutionPool>::select;
  // Leaves the output argument untouched. The using-declaration above keeps any other select
  // overloads of the base visible, which this override would otherwise hide.
  bool select(KivSolution&, const KivKSRSolutionPool&, void*, KivKSRCacheSet*) const override { return false; }
};

// Turns the outcome of a call into a string, so that success and failure can be compared in the
// same way. Only KivException is caught; another type would escape and fail the test.
template <class F>
std::string enginePoolProcsMessage(F f) {
  try {
    f();
  } catch (const KivException& e) {
    return e.getMessage();
  }
  return "no exception";
}

TEST(MultipointEnginePoolProcsTest, ProcessingLoopsUntilTheWantedCount) {
  EnginePoolProcsSetup s;
  struct Case {
    std::int64_t width;  // -1: the producer alone
    std::int64_t count;
    std::int64_t produced;
  };
  // count 0: nothing; -1: one pass; at-least 3 asked for -1 gives 3, asked for 5 gives 5.
  const Case cases[] = {{-1, 0, 0}, {-1, -1, 1}, {-1, 4, 4}, {3, -1, 3}, {3, 5, 5}, {0, -1, 0}};
  for (const Case& c : cases) {
    // Both pointers are set by build during the search and captured by reference, so the reading
    // function and the checks below see the processors of the current case.
    EnginePoolProcsProducer* producer = nullptr;
    ZovKSRPoolProcI* top = nullptr;
    auto build = [&]() -> ZovKSRGoalI* {
      producer = s.m->make<EnginePoolProcsProducer>(s.solver, &s.solutions);
      top = c.width < 0 ? producer : ZovChain(producer, ZovMakeAtLeastPoolProc(s.solver, c.width, nullptr), "chain");
      // A count of -1 goes through ZovExecuteProcessor, the other counts ask the port directly, so
      // both ways of starting a network are covered.
      return c.count == -1 ? ZovExecuteProcessor(top, "run") : s.m->make<EnginePoolProcsAsk>(s.m, top, c.count);
    };
    bool ok = false;
    std::vector<KivSolutionI*> out = s.run(
        build, [&] { return top->getOutputPort()->getReservoir(); }, &ok);
    EXPECT_TRUE(ok);
    EXPECT_EQ(static_cast<std::int64_t>(out.size()), c.produced) << c.width << " " << c.count;
    // The producer starts at index 0 and adds in order, so element i must be the very object at
    // index i, not an equal copy.
    for (std::size_t i = 0; i < out.size(); ++i) EXPECT_EQ(out[i], s.solutions[i]);
    // With one solution per pass the two counts must agree. Checking the passes as well catches a
    // loop that runs too often but trims its output.
    EXPECT_EQ(producer->passes, c.produced);
  }
}

TEST(MultipointEnginePoolProcsTest, TeesIterationLimitsAndSelections) {
  EnginePoolProcsSetup s;
  KivGenAlloc* a = s.guard.alloc();
  // The tees are given the addresses of these pools, so they are declared outside the functions
  // that build the networks.
  KivKSRSolutionPoolI source(a), record(a);
  for (int i = 0; i < 3; ++i) source.add(s.solutions[i]);
  ZovKSRPoolProcI* top = nullptr;
  // Captures top by reference, so the same function serves all three runs and reads whichever
  // processor was built last.
  auto output = [&] { return top->getOutputPort()->getReservoir(); };
  // A tee without a producer emits its pool.
  std::vector<KivSolutionI*> out = s.run(
      [&] {
        top = ZovMakeTeePoolProc(s.solver, &source, nullptr);
        return ZovExecuteProcessor(top, nullptr);
      },
      output);
  EXPECT_EQ(out, (std::vector<KivSolutionI*>{s.solutions[0], s.solutions[1], s.solutions[2]}));
  // A tee at the end of a chain replaces its pool with what reaches it.
  record.add(s.solutions[11]);
  // The solution put into record beforehand tells replacing from appending: appending would leave
  // three elements, replacing leaves the two that the at-least step draws from the producer.
  out = s.run(
      [&] {
        auto* producer = s.m->make<EnginePoolProcsProducer>(s.solver, &s.solutions);
        top = ZovChain(ZovChain(producer, ZovMakeAtLeastPoolProc(s.solver, 2, nullptr), nullptr),
                       ZovMakeTeePoolProc(s.solver, &record, nullptr), nullptr);
        return ZovExecuteProcessor(top, nullptr);
      },
      output);
  EXPECT_EQ(out, (std::vector<KivSolutionI*>{s.solutions[0], s.solutions[1]}));
  // Stops the test on a wrong size, since the next line reads index 1.
  ASSERT_EQ(record.getSize(), 2);
  EXPECT_EQ(record.get(1), s.solutions[1]);
  // An iteration limit ends the loop short of the count, as a success.
  bool ok = false;
  out = s.run(
      [&]() -> ZovKSRGoalI* {
        top = s.m->make<EnginePoolProcsProducer>(s.solver, &s.solutions);
        // Each pass adds one solution, so two passes leave two of the five wanted.
        top->setIterationLimit(2);
        return s.m->make<EnginePoolProcsAsk>(s.m, top, 5);
      },
      output, &ok);
  EXPECT_TRUE(ok);
  EXPECT_EQ(out.size(), 2u);
}

// Selections: with replacement a random selector reaches the count from one solution; without,
// each solution once; and the two failures. A search that throws is not ended, so each case has a
// solver of its own.
TEST(MultipointEnginePoolProcsTest, SelectingSolutions) {
  struct Case {
    int inputSize;
    bool refuse;
    bool withoutReplacement;
    std::int64_t count;
    const char* error;
  };
  // The third row can fill only three of its four places, because each of the three inputs may be
  // used once. The fourth row has enough input, but its selector turns down every candidate.
  const Case cases[] = {{1, false, false, 4, nullptr},
                        {3, false, true, 3, nullptr},
                        {3, false, true, 4, "ZovKSRSelectSolutionsI: input not big enough"},
                        {3, true, false, 2, "ZovKSRSelectSolutionsI: not enough selectable elements"}};
  for (const Case& c : cases) {
    EnginePoolProcsSetup s;
    KivGenAlloc* a = s.guard.alloc();
    KivRandomSelectorI<KivSolution, KivKSRSolutionPool> random(a, nullptr);
    EnginePoolProcsRefuse refuse(a);
    KivKSRSolutionPoolI input(a);
    // Fills the pool from index 4 on, so size 3 takes solutions 4, 5 and 6. With twelve solutions
    // in the setup, inputSize may be at most 8.
    for (int i = 0; i < c.inputSize; ++i) input.add(s.solutions[static_cast<std::size_t>(4 + i)]);
    // The cast gives both branches a common type; pointers to two unrelated derived selectors
    // could not be mixed in one conditional expression.
    const KivKSRAnySelectorI* selector = c.refuse ? static_cast<const KivKSRAnySelectorI*>(&refuse) : &random;
    ZovKSRPoolProcI* top = nullptr;
    std::vector<KivSolutionI*> out;
    std::string message;
    try {
      out = s.run(
          [&]() -> ZovKSRGoalI* {
            // The third argument works as a switch: a null pointer allows repeats, a non-null one
            // forbids them. The address of c serves merely as a convenient non-null value.
            ZovKSRPoolProcI* select =
                ZovMakeSelectSolutions(s.solver, selector, c.withoutReplacement ? &c : nullptr, nullptr);
            top = ZovChain(ZovMakeTeePoolProc(s.solver, &input, nullptr), select, nullptr);
            return s.m->make<EnginePoolProcsAsk>(s.m, top, c.count);
          },
          [&] { return top->getOutputPort()->getReservoir(); });
    } catch (const KivException& e) {
      message = e.getMessage();
    }
    // The failing rows end here, since the exception left run() before out could be assigned.
    if (c.error) {
      EXPECT_EQ(message, c.error);
      continue;
    }
    EXPECT_EQ(message, "");
    ASSERT_EQ(static_cast<std::int64_t>(out.size()), c.count);
    std::set<KivSolutionI*> distinct(out.begin(), out.end());
    // The expected 1 holds because the row with replacement has a single input, drawn four times.
    // A new row with replacement and more inputs would need another expectation.
    EXPECT_EQ(distinct.size(), c.withoutReplacement ? out.size() : 1u);
  }
}

TEST(MultipointEnginePoolProcsTest, LinksMakersAndTranslation) {
  EnginePoolProcsSetup s;
  KivGenAlloc* a = s.guard.alloc();
  auto* p = s.m->make<ZovKSRTransferPoolProcI>(s.solver, nullptr);
  auto* q = s.m->make<ZovKSRTransferPoolProcI>(s.solver, nullptr);
  auto* r = s.m->make<ZovKSRTransferPoolProcI>(s.solver, nullptr);
  ZovKSRPoolProcLinkI* link = makeLink(p->getOutputPort(), q->getInputPort());
  // Setting the same link again is accepted; only a different link on an occupied port is refused,
  // as the next check shows.
  q->getInputPort()->setArriveLink(link);
  EXPECT_EQ(enginePoolProcsMessage([&] { makeLink(r->getOutputPort(), q->getInputPort()); }),
            "ZovKSRPoolProcPortI::setArriveLink: a port can only be connected to one link. Are you using the same "
            "processor in two different contexts?");
  EXPECT_EQ(enginePoolProcsMessage([&] { makeLink(p->getOutputPort(), r->getInputPort()); }),
            "ZovKSRPoolProcPortI::setDepartLink: a port can only be connected to one link. Are you using the same "
            "processor in two different contexts?");
  EXPECT_EQ(enginePoolProcsMessage([&] { makeLink(r->getInputPort(), q->getOutputPort()); }),
            "ZovKSRPoolProcLinkI::Invalid connection (input->output)");
  // The refused link above left its first half on r's output (ports are linked in that order).
  auto* t = s.m->make<ZovKSRTransferPoolProcI>(s.solver, nullptr);
  // Two output ports may be linked; the direction refused above is input to output. A fresh
  // processor is needed because r's output is already taken.
  EXPECT_EQ(enginePoolProcsMessage([&] { makeLink(t->getOutputPort(), q->getOutputPort()); }), "no exception");
  // q's output already has an arriving link from the line above, yet the message is about the
  // empty handle, so that check comes first.
  EXPECT_EQ(enginePoolProcsMessage([&] { makeLink(nullptr, q->getOutputPort()); }),
            "ZovKSRPoolProcPort: using empty handle");
  // Negative widths are refused, while 0 is legal and used in the first test.
  EXPECT_EQ(enginePoolProcsMessage([&] { ZovMakeAtLeastPoolProc(s.solver, -1, nullptr); }),
            "ZovKSRAtLeastPoolProcI:: specified width is illegal");
  EXPECT_EQ(enginePoolProcsMessage([&] { ZovMakeAtLeastPoolProc(nullptr, 1, nullptr); }), "KivCP: using empty handle");
  EXPECT_EQ(enginePoolProcsMessage([&] { ZovChain(nullptr, p, nullptr); }), "\"ZovChain\": using empty handle");
  EXPECT_EQ(enginePoolProcsMessage([&] { ZovExecuteProcessor(nullptr, nullptr); }),
            "ZovExecuteProcessor(ZovKSRPoolProc): using empty handle");
  // A transfer processor alone finds no kind of pool.
  auto* bare = s.m->make<ZovKSRTransferPoolProcI>(s.solver, nullptr);
  EXPECT_EQ(enginePoolProcsMessage([&] { bare->getOutputPort()->ensureReservoir(); }),
            "ZovKSRPoolProcPortI::createReservoir - cannot determine port type: try sourcing processing chain with a "
            "pool");
  std::ostringstream shown;
  bare->display(shown);
  // Checks only that the text starts with this prefix; what follows it is left open.
  EXPECT_EQ(shown.str().rfind("ZovKSRPoolProc(", 0), 0u);

  // A model network translated for the solver: names and iteration limits come along.
  KivKSRSolutionPoolI source(a);
  for (int i = 0; i < 5; ++i) source.add(s.solutions[i]);
  KivKSRPoolProc model =
      makeChain(KivKSRTee(KivKSRSolutionPool(&source)), makeAtLeastPoolProc(KivMemoryManager(a), 2, "two"), "net");
  // Set on the model before it is extracted, so that the engine processor can be checked for the
  // same value.
  model.getImpl()->iterationLimit = 7;
  ZovKSRPoolProcI* engine = nullptr;
  std::vector<KivSolutionI*> out = s.run(
      [&] {
        // Extraction creates engine processors, so it is done inside the search like the
        // hand-built networks.
        engine = KivKSRIIM::get(s.solver).extract(model);
        return ZovExecuteProcessor(engine, nullptr);
      },
      [&] { return engine->getOutputPort()->getReservoir(); });
  // The width 2 is a lower bound and not a cut: all five solutions of the tee pass through.
  EXPECT_EQ(out.size(), 5u);
  EXPECT_STREQ(engine->getName(), "net");
  EXPECT_EQ(engine->getIterationLimit(), 7);
  EXPECT_EQ(engine->getModelProcessor(), model.getImpl());
  // The chain must survive as a chain, so that its second part can be reached and shown to keep
  // its own name beside the outer one.
  auto* chain = dynamic_cast<ZovKSRChainPoolProcI*>(engine);
  ASSERT_NE(chain, nullptr);
  EXPECT_STREQ(chain->getSecond()->getName(), "two");
}

}  // namespace
