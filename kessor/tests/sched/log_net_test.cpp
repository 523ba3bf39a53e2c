/*
 * Checks the network that records logical relations between the presence literals of optional
 * intervals, and between literals of a custom object type. A typical test posts implications,
 * exclusions or equivalences, starts the scheduler, then reads back a relation code for a pair of
 * literals together with the presence of the intervals. Requests made before the start are held
 * and applied by it, whereas later ones are handled through the propagation queue, so many tests
 * propagate before reading. Pushing and popping states around the requests shows that merges,
 * fixings, queued work and recycled parts are all undone by a backtrack.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <vector>

#include "sched_support.h"
#include "test_support.h"

namespace {

using LogNetL = ZovsLogNetI;

// Three interchangeable optional intervals on a scheduler that has not been started. Each test
// calls start() itself, because what is posted before and after that call takes different paths.
struct NetFixture : SchedFixture {
  ZovsIntervalVarI* a = optional(0, 10, 1, 1, 0, 20);
  ZovsIntervalVarI* b = optional(0, 10, 1, 1, 0, 20);
  ZovsIntervalVarI* c = optional(0, 10, 1, 1, 0, 20);
  ZovsLogNetI* net() const { return s->getLogNet(); }
  // The order of arguments matters: a one-way implication reads AImpliesB as rel(a, b) and
  // BImpliesA as rel(b, a), while symmetric codes such as AtMostOne read the same both ways.
  int rel(ZovsIntervalVarI* x, ZovsIntervalVarI* y) const {
    return net()->getRelation(x->getLiteral(), y->getLiteral());
  }
};

TEST(SchedLogNet, RelationCodes) {
  struct Row {
    const char* what;
    // A plain function pointer, so the lambdas in the table capture nothing and reach the
    // intervals only through the fixture passed in.
    void (*post)(NetFixture&);
    int ab, ba;
  };
  const Row rows[] = {
      {"fresh", [](NetFixture&) {}, LogNetL::None, LogNetL::None},
      {"a => b", [](NetFixture& f) { f.net()->addImplication(f.a->getLiteral(), f.b->getLiteral(), true, true); },
       LogNetL::AImpliesB, LogNetL::BImpliesA},
      {"a => !b", [](NetFixture& f) { f.a->addPresenceExclusion(f.b); }, LogNetL::AtMostOne, LogNetL::AtMostOne},
      {"!a => b", [](NetFixture& f) { f.a->addPresenceCover(f.b); }, LogNetL::AtLeastOne, LogNetL::AtLeastOne},
      {"a == !b", [](NetFixture& f) { f.a->linkOppositePresence(f.b); }, LogNetL::Opposite, LogNetL::Opposite},
      {"a == b", [](NetFixture& f) { f.a->linkPresence(f.b); }, LogNetL::Equivalent, LogNetL::Equivalent},
      {"a => b, b => a",
       [](NetFixture& f) {
         f.a->addPresenceImplication(f.b);
         f.b->addPresenceImplication(f.a);
       },
       LogNetL::Equivalent, LogNetL::Equivalent},
      {"a => b => c gives a => c",
       [](NetFixture& f) {
         f.a->addPresenceImplication(f.b);
         f.b->addPresenceImplication(f.c);
       },
       LogNetL::AImpliesB, LogNetL::BImpliesA},
  };
  for (const Row& r : rows) {
    // A new fixture for each row keeps one row's requests out of the next. They are posted before
    // start(), so the codes read below are those the start produced.
    NetFixture f;
    r.post(f);
    f.start();
    EXPECT_EQ(f.rel(f.a, f.a), LogNetL::Equivalent) << r.what;
    // The transitive row is picked out by its text, which must match the table exactly. If the two
    // drift apart, the row falls to the other branch, where a and b give the same codes, and the
    // derived a => c goes unchecked without any failure.
    if (std::string(r.what) == "a => b => c gives a => c") {
      EXPECT_EQ(f.rel(f.a, f.c), r.ab) << r.what;
      EXPECT_EQ(f.rel(f.c, f.a), r.ba) << r.what;
    } else {
      EXPECT_EQ(f.rel(f.a, f.b), r.ab) << r.what;
      EXPECT_EQ(f.rel(f.b, f.a), r.ba) << r.what;
    }
  }
}

// Once a literal is fixed, the code reports its value instead of a link, and names the side it
// stands on: with a present and b open, (a, b) gives ATrue and (b, a) gives BTrue.
TEST(SchedLogNet, FixedCodesAndOutOfRange) {
  NetFixture f;
  f.start();
  f.a->setPresence(true, 10, 0);
  EXPECT_EQ(f.rel(f.a, f.b), LogNetL::ATrue);
  EXPECT_EQ(f.rel(f.b, f.a), LogNetL::BTrue);
  f.b->setPresence(false, 10, 0);
  EXPECT_EQ(f.rel(f.a, f.b), LogNetL::ATrueBFalse);
  // An index that no literal has counts as an open literal without relations: paired with the open
  // c it gives None, and paired with the fixed a only a's value shows.
  EXPECT_EQ(f.net()->getRelation(f.c->getLiteral(), 99), LogNetL::None);
  EXPECT_EQ(f.net()->getRelation(99, f.a->getLiteral()), LogNetL::BTrue);
  f.net()->linkEquivalent(99, f.c->getLiteral(), true);  // ignored
  f.net()->fixLiteral(-1, true);
  EXPECT_TRUE(f.c->isOptional());
}

// With a present, b would have to be both present and absent, so the only value left for a is
// absent. The start draws this conclusion without any decision, and b stays free to be fixed
// afterwards.
TEST(SchedLogNet, ContradictoryImplicationsFixTheLiteral) {
  NetFixture f;
  f.a->addPresenceImplication(f.b);
  f.a->addPresenceExclusion(f.b);
  f.start();
  EXPECT_TRUE(f.a->isAbsent());
  EXPECT_EQ(f.rel(f.a, f.b), LogNetL::AFalse);
  f.b->setPresence(true, 10, 0);
  EXPECT_EQ(f.rel(f.a, f.b), LogNetL::AFalseBTrue);
}

TEST(SchedLogNet, EquivalenceWithItsOwnNegationFails) {
  NetFixture f;
  f.start();
  f.m.pushState();
  // The last argument false asks for equality with the negation, here a == !a, which no value
  // satisfies. The network is already running, so the call itself throws, and the cause stays
  // readable on the scheduler afterwards.
  EXPECT_THROW(f.net()->linkEquivalent(f.a->getLiteral(), f.a->getLiteral(), false), ZovKSRFailException);
  EXPECT_EQ(f.s->getFailureCause().code1, 10);
  EXPECT_EQ(f.s->getFailureCause().code2, 9);
  f.m.popState();
}

TEST(SchedLogNet, RequestsBeforeStartWaitForIt) {
  NetFixture f;
  f.a->linkPresence(f.b);
  f.net()->fixLiteral(f.a->getLiteral(), true);
  EXPECT_EQ(f.rel(f.a, f.b), LogNetL::ATrue);  // the equivalence waits; the fixing is known
  EXPECT_TRUE(f.a->isOptional());              // but the intervals are told only at the start
  EXPECT_TRUE(f.b->isOptional());
  // The start applies both held requests together: a's fixing reaches interval a, and through the
  // equivalence also b, which was never fixed directly.
  f.start();
  EXPECT_TRUE(f.a->isPresent());
  EXPECT_TRUE(f.b->isPresent());
  EXPECT_EQ(f.rel(f.a, f.b), LogNetL::BothTrue);
}

// A start undone by a backtrack defers the network again: the next start replays the requests made
// before the first one, but not a request made at a level since undone.
TEST(SchedLogNet, AStartUndoneByABacktrackReplaysTheRequestsMadeBeforeIt) {
  NetFixture f;
  f.a->linkPresence(f.b);
  // The state is pushed before the start, so that popping it undoes the start itself and not just
  // what came after it.
  f.m.pushState();
  f.start();
  EXPECT_EQ(f.rel(f.a, f.b), LogNetL::Equivalent);
  f.m.popState();
  f.m.enterEditMode();
  EXPECT_TRUE(f.net()->isDeferred());
  f.m.pushState();
  // This link is made while the network is deferred, inside a level popped before the second
  // start. It must therefore be missing from the replay, unlike the link of a and b made at the
  // outset.
  f.b->linkPresence(f.c);
  f.m.popState();
  f.start();
  EXPECT_EQ(f.rel(f.a, f.b), LogNetL::Equivalent);
  EXPECT_NE(f.rel(f.b, f.c), LogNetL::Equivalent);
  // The codes are confirmed by behaviour: fixing a reaches b through the replayed link, and stops
  // there because c was never tied to b.
  f.m.pushState();
  f.a->setPresence(true, 10, 0);
  f.propagate();
  EXPECT_TRUE(f.b->isPresent());
  EXPECT_TRUE(f.c->isOptional());
  f.m.popState();
}

TEST(SchedLogNet, FixingAClassSetsEveryInterval) {
  NetFixture f;
  f.a->linkPresence(f.b);
  f.b->linkOppositePresence(f.c);
  f.start();
  f.m.pushState();
  // With a == b and b == !c, fixing c present makes the opposite class absent, so both a and b are
  // set by one call. The intervals are read straight away, without a separate propagation.
  f.c->setPresence(true, 10, 0);
  EXPECT_TRUE(f.a->isAbsent());
  EXPECT_TRUE(f.b->isAbsent());
  f.m.popState();
  EXPECT_TRUE(f.a->isOptional() && f.b->isOptional() && f.c->isOptional());
}

TEST(SchedLogNet, MergesAndFixingsBelowAChoicePointAreUndone) {
  NetFixture f;
  f.start();
  f.m.pushState();
  f.a->addPresenceImplication(f.b);
  f.propagate();
  // Both parts are fetched before the second implication closes the cycle and merges them.
  // Afterwards the literals may share one part, and the absorbed one could no longer be reached
  // through them.
  ZovsLitEqPart* bPart = f.net()->getLiteral(f.b->getLiteral())->part;
  ZovsLitEqPart* aPart = f.net()->getLiteral(f.a->getLiteral())->part;
  f.b->addPresenceImplication(f.a);
  f.propagate();
  EXPECT_EQ(f.rel(f.a, f.b), LogNetL::Equivalent);
  std::ostringstream os;
  // The part that is still its own representative survived the merge, so the other one is
  // displayed. Either may survive, and the test does not depend on which.
  f.net()->displayPart(os, bPart->representative == bPart ? aPart : bPart);
  EXPECT_EQ(os.str().rfind("ZovsLitEqPartI<Merged>", 0), 0u) << os.str();
  // The implication is posted on a but read from b, since members of a merged class share their
  // relations. Fixing c absent then works backwards through it and makes both a and b absent.
  f.a->addPresenceImplication(f.c);
  f.propagate();
  EXPECT_EQ(f.rel(f.b, f.c), LogNetL::AImpliesB);
  f.c->setPresence(false, 10, 0);
  EXPECT_TRUE(f.a->isAbsent() && f.b->isAbsent());
  f.m.popState();
  EXPECT_EQ(f.rel(f.a, f.b), LogNetL::None);
  EXPECT_EQ(f.rel(f.b, f.c), LogNetL::None);
  EXPECT_TRUE(f.a->isOptional() && f.b->isOptional() && f.c->isOptional());
  // Only one direction is posted this time. The result must be a plain implication: a trace of the
  // undone b => a would turn it into an equivalence.
  f.a->addPresenceImplication(f.b);
  f.propagate();
  EXPECT_EQ(f.rel(f.a, f.b), LogNetL::AImpliesB);
}

// Requests wait in the network's queues until its handler runs. A frame pushed meanwhile (a
// reversible goal registered while propagating) raises the save stamp without a backtrack: the
// requests still hold, with or without a later request before the handler runs. Those of a branch
// that failed go with the backtrack.
TEST(SchedLogNet, RequestsSurviveAFramePushedBeforeTheHandlerRuns) {
  enum Step { Push, PushThenRequest, Fail };
  for (Step step : {Push, PushThenRequest, Fail}) {
    NetFixture f;
    f.start();
    ZovPropagationQueue* q = f.m.getQueue();
    f.m.pushState();
    // Freezing the queue holds the handler back, so the link below is still waiting when the
    // failure or the new frame arrives.
    q->freeze();
    f.a->linkPresence(f.b);
    if (step == Fail) {
      EXPECT_THROW(f.m.fail(), ZovKSRFailException);
      f.m.popState();
      // A fresh request after the backtrack makes the handler run again. It must deliver a => c
      // alone, without bringing back the link requested in the failed branch.
      f.a->addPresenceImplication(f.c);
      f.propagate();
      EXPECT_EQ(f.rel(f.a, f.b), LogNetL::None);
      EXPECT_EQ(f.rel(f.a, f.c), LogNetL::AImpliesB);
      continue;
    }
    f.m.pushReversibleGoal(ZovGoalTrue(&f.m));
    if (step == PushThenRequest) f.a->addPresenceImplication(f.c);
    // Releasing the queue runs the handler, which is why the relations are read without a call to
    // propagate().
    q->unfreeze();
    EXPECT_EQ(f.rel(f.a, f.b), LogNetL::Equivalent) << step;
    EXPECT_EQ(f.rel(f.a, f.c), step == PushThenRequest ? LogNetL::AImpliesB : LogNetL::None) << step;
    f.m.popState();
    EXPECT_EQ(f.rel(f.a, f.b), LogNetL::None) << step;
  }
}

// Counts its runs.
struct CountingDemon : ZovKSRDemonI {
  explicit CountingDemon(ZovManagerI* m) : ZovKSRDemonI(m) {}
  void propagate() override { ++runs; }
  int runs = 0;
};

TEST(SchedLogNet, WatchedRelationsWakeTheirDemons) {
  NetFixture f;
  f.start();
  auto* d = f.m.make<CountingDemon>(&f.m);
  f.net()->watchRelation(f.a->getLiteral(), f.b->getLiteral(), d);
  f.net()->watchRelation(f.a->getLiteral(), f.b->getLiteral(), d);  // once only
  f.net()->watchRelation(f.a->getLiteral(), f.a->getLiteral(), d);  // ignored
  f.m.pushState();
  f.a->addPresenceImplication(f.b);
  f.propagate();
  // Exactly one run shows that the repeated registration added nothing. The check after a is fixed
  // is only a lower bound, since a present also forces b present and the relation may change more
  // than once.
  EXPECT_EQ(d->runs, 1);
  f.a->setPresence(true, 10, 0);
  EXPECT_GE(d->runs, 2);
  f.m.popState();
}

// A failure while literal links wait in the network's queue leaves them there, and the backtrack
// frees those made in the failed branch. Emptying the queue afterwards leaves the memory of those
// links alone (here reused at once), and a link made before the branch runs again when its relation
// next changes.
TEST(SchedLogNet, LinksLeftQueuedByAFailureGoWithTheirBranch) {
  NetFixture f;
  ZovsIntervalVarI* d = f.optional(0, 10, 1, 1, 0, 20);
  f.start();
  // Lets the same watcher fail the first fixing of a in a round and let the second one through.
  bool armed = false;
  int keptRuns = 0;
  // Queued in this order when a's class is fixed: the failing link first, then the other two.
  f.net()->watchRelation(f.a->getLiteral(), f.b->getLiteral(), f.demon([&] {
    if (armed) f.m.fail();
  }));
  f.net()->watchRelation(f.a->getLiteral(), f.c->getLiteral(), f.demon([&] { ++keptRuns; }));
  // Repeating the sequence exposes anything one round leaves behind in the queue or in the kept
  // link.
  for (int round = 0; round < 3; ++round) {
    SCOPED_TRACE(round);
    f.m.pushState();
    int branchRuns = 0;
    // Made inside the pushed state, so the link belongs to the branch and goes with it, unlike the
    // two made before the loop.
    f.net()->watchRelation(f.a->getLiteral(), d->getLiteral(), f.demon([&] { ++branchRuns; }));
    armed = true;
    // Fixing a queues the links to b, c and d. The first one throws, so the other two are still
    // queued when the state is popped.
    EXPECT_THROW(f.a->setPresence(true, 10, 0), ZovKSRFailException);
    f.m.popState();
    EXPECT_EQ(branchRuns, 0);
    EXPECT_TRUE(f.a->isOptional());
    // The freed links' memory, taken again.
    constexpr std::size_t Bytes = 4096;
    auto* probe = static_cast<unsigned char*>(f.m.alloc(Bytes));
    // The block is filled with a known byte so that any write through a link already freed would
    // show: all 4096 bytes must still match after the queue has been emptied.
    std::fill(probe, probe + Bytes, static_cast<unsigned char>(0x5a));
    f.m.pushState();
    f.b->addPresenceImplication(f.c);  // a new request empties the queue
    f.propagate();
    EXPECT_EQ(std::count(probe, probe + Bytes, static_cast<unsigned char>(0x5a)), static_cast<std::ptrdiff_t>(Bytes));
    EXPECT_EQ(f.rel(f.b, f.c), LogNetL::AImpliesB);
    f.m.popState();
    armed = false;
    f.m.pushState();
    // The count is compared with its value just before, because the kept link may have run in
    // earlier rounds. It must grow although the failure had left that link stuck in the queue.
    const int before = keptRuns;
    f.a->setPresence(true, 10, 0);
    f.propagate();
    EXPECT_GT(keptRuns, before);
    f.m.popState();
  }
}

TEST(SchedLogNet, IterationOverPartsObjectsAndRelations) {
  NetFixture f;
  auto* d = f.optional(0, 10, 1, 1, 0, 20);
  f.a->linkPresence(d);
  f.a->addPresenceImplication(f.b);
  f.start();
  ZovsLitEqPart* p = f.net()->getRoot(f.a->getLiteral());
  std::vector<void*> objects;
  // Passing the time interface asks for the intervals of the class. Since a and d are equivalent
  // there are two, while b, which is only implied, is not among them.
  f.net()->forEachObject(p, f.s->getTimeInterface(), [&](void* o) { objects.push_back(o); });
  EXPECT_EQ(objects.size(), 2u);
  EXPECT_TRUE(std::find(objects.begin(), objects.end(), f.a) != objects.end());
  EXPECT_TRUE(std::find(objects.begin(), objects.end(), d) != objects.end());
  // Relations of a's class: b (7) and not b (3), then not a (11).
  std::vector<std::pair<ZovsLitEqPart*, int>> relations;
  f.net()->forEachRelation(p, [&](ZovsLitEqPart* q, int code) { relations.emplace_back(q, code); });
  ZovsLitEqPart* q = f.net()->getRoot(f.b->getLiteral());
  ASSERT_EQ(relations.size(), 3u);
  EXPECT_EQ(relations[0], std::make_pair(q, static_cast<int>(LogNetL::AImpliesB)));
  // a => b says that a and not b cannot both hold, so the same implication appears a second time
  // as AtMostOne with b's complement.
  EXPECT_EQ(relations[1], std::make_pair(q->complement, static_cast<int>(LogNetL::AtMostOne)));
  EXPECT_EQ(relations[2], std::make_pair(p->complement, static_cast<int>(LogNetL::Opposite)));
  // The live parts: a's class, b's class and c's, each followed by its complement.
  EXPECT_EQ(f.net()->getLivePartPositions(), 6);
  for (std::int64_t k = 0; k < 6; k += 2)
    EXPECT_EQ(f.net()->getLivePartAt(k + 1), f.net()->getLivePartAt(k)->complement);
  // A fixed part yields nothing.
  f.m.pushState();
  f.a->setPresence(true, 10, 0);
  std::int64_t count = 0;
  f.net()->forEachRelation(p, [&](ZovsLitEqPart*, int) { ++count; });
  f.net()->forEachObject(p, f.s->getTimeInterface(), [&](void*) { ++count; });
  EXPECT_EQ(count, 0);
  f.m.popState();
}

TEST(SchedLogNet, DisplayOfLiteralsAndLinks) {
  NetFixture f;
  f.a->setName("A");
  f.b->setName("B");
  int runs = 0;
  // The demon is registered before the start, yet must still run when the pair becomes equivalent
  // after it.
  f.net()->addPairDemon(f.a->getLiteral(), f.b->getLiteral(), f.demon([&] { ++runs; }));
  f.start();
  std::ostringstream os;
  f.net()->displayLiteral(os, f.net()->getLiteral(f.a->getLiteral()));
  std::string text = os.str();
  EXPECT_EQ(text.rfind("ZovsLiteralNodeI<unBound><ZovsLogNetTimeInterface<", 0), 0u) << text;
  EXPECT_EQ(text.back(), '>');
  f.m.pushState();
  f.a->linkPresence(f.b);
  f.propagate();
  EXPECT_GE(runs, 1);
  f.m.popState();
}

// Objects of a literal interface of their own: a flag that may be fixed.
struct Flag {
  bool fixed = false;
  bool value = false;
};
// The network reads and writes flags through these calls alone. whenValue keeps no demon, so a
// flag changed directly goes unnoticed, and setValue overwrites the flag without saving its old
// value, so a backtrack does not restore it.
struct FlagInterface : ZovsLiteralInterfaceI {
  bool getValue(void* o) const override { return static_cast<Flag*>(o)->value; }
  bool isFixed(void* o) const override { return static_cast<Flag*>(o)->fixed; }
  void setValue(void* o, bool v) override { *static_cast<Flag*>(o) = Flag{true, v}; }
  void whenValue(void*, ZovKSRDemonI*) override {}
};

TEST(SchedLogNet, LiteralNodesInAGivenPart) {
  SchedFixture f;
  ZovsLogNetI* net = f.s->getLogNet();
  FlagInterface flags;
  Flag a, b, c, d;
  ZovsLogNetLiteral* na = net->getLiteralNode(&a, &flags, nullptr);
  EXPECT_EQ(net->getLiteralNode(&a, &flags, nullptr), na);  // found again
  ZovsLitEqPart* p = net->getRoot(na->index);
  // Naming a part for a new object places it there at once, so the two literals are equivalent
  // even before the start.
  ZovsLogNetLiteral* nb = net->getLiteralNode(&b, &flags, p);
  EXPECT_EQ(net->getRelation(na->index, nb->index), LogNetL::Equivalent);
  ZovsLogNetLiteral* nd = net->getLiteralNode(&d, &flags, nullptr);
  net->getLiteralNode(&d, &flags, p);  // an existing node: equivalence requested, made at start
  f.start();
  EXPECT_EQ(net->getRelation(na->index, nd->index), LogNetL::Equivalent);
  f.m.pushState();
  // The flag is fixed before it is handed over, because the network learns its value on taking it
  // in. Joining a's class then makes a and b false too.
  c = Flag{true, false};
  net->getLiteralNode(&c, &flags, net->getRoot(na->index));  // a fixed object fixes the given part
  f.propagate();
  EXPECT_TRUE(a.fixed && !a.value);
  EXPECT_TRUE(b.fixed && !b.value);
  EXPECT_EQ(net->getRelation(na->index, nb->index), LogNetL::BothFalse);
  f.m.popState();
  // Only the relation is checked after the backtrack: the flags are plain memory and keep the
  // values written to them.
  EXPECT_EQ(net->getRelation(na->index, nb->index), LogNetL::Equivalent);
}

// The relation codes among a list of intervals' literals, row by row.
std::vector<int> logNetRelationTable(ZovsLogNetI* net, const std::vector<ZovsIntervalVarI*>& xs) {
  std::vector<int> codes;
  for (ZovsIntervalVarI* x : xs)
    for (ZovsIntervalVarI* y : xs) codes.push_back(net->getRelation(x->getLiteral(), y->getLiteral()));
  return codes;
}

TEST(SchedLogNet, DeadPartsAreReusedAndBehaveAsFreshOnes) {
  // How the spare pair x, y dies below the choice point (none: d gets a pair of its own).
  enum Death { NoDeath, Merged, FixedTrue, FixedFalse };
  // What is posted on a, b, c and the new interval d once it exists.
  struct Script {
    const char* what;
    void (*post)(NetFixture&, ZovsIntervalVarI* d);
  };
  const Script scripts[] = {{"nothing", [](NetFixture&, ZovsIntervalVarI*) {}},
                            {"d => a", [](NetFixture& f, ZovsIntervalVarI* d) { d->addPresenceImplication(f.a); }},
                            {"a => d => c",
                             [](NetFixture& f, ZovsIntervalVarI* d) {
                               f.a->addPresenceImplication(d);
                               d->addPresenceImplication(f.c);
                             }},
                            {"d == !b, b => c",
                             [](NetFixture& f, ZovsIntervalVarI* d) {
                               d->linkOppositePresence(f.b);
                               f.b->addPresenceImplication(f.c);
                             }},
                            {"d => a, a => d",
                             [](NetFixture& f, ZovsIntervalVarI* d) {
                               d->addPresenceImplication(f.a);
                               f.a->addPresenceImplication(d);
                             }},
                            {"d => b, d => !b", [](NetFixture& f, ZovsIntervalVarI* d) {
                               d->addPresenceImplication(f.b);
                               d->addPresenceExclusion(f.b);
                             }}};
  for (const Script& script : scripts) {
    std::vector<int> reference;
    // NoDeath has to come first: it fills the reference table that the other three cases of the
    // same script are compared with.
    for (Death death : {NoDeath, Merged, FixedTrue, FixedFalse}) {
      NetFixture f;
      ZovsIntervalVarI* x = f.optional(0, 10, 1, 1, 0, 20);
      ZovsIntervalVarI* y = f.optional(0, 10, 1, 1, 0, 20);
      f.start();
      ZovsLogNetI* net = f.net();
      ZovsLitEqPart* xPart = net->getRoot(x->getLiteral());
      ZovsLitEqPart* yPart = net->getRoot(y->getLiteral());
      f.m.pushState();
      // Each kind of death leaves one spare pair: a merge of x and y needs only one of their two
      // pairs, and fixing x retires its own.
      if (death == Merged) x->linkPresence(y);
      if (death == FixedTrue) x->setPresence(true, 10, 0);
      if (death == FixedFalse) x->setPresence(false, 10, 0);
      f.propagate();
      ASSERT_EQ(net->getDeadPartCount(), death == NoDeath ? 0 : 1) << script.what;
      ZovsLitEqPart* dead = death == NoDeath ? nullptr : net->getDeadPart(0);
      if (dead) {
        // Which of the two pairs dies in a merge, and which side of it is listed, is left open.
        EXPECT_TRUE(dead == xPart || dead == yPart || dead == xPart->complement || dead == yPart->complement);
      }
      std::int64_t liveBefore = net->getLivePartPositions();
      // A second level separates the reuse from the death, so that each can be undone and checked
      // on its own.
      f.m.pushState();
      ZovsIntervalVarI* d = f.optional(0, 10, 1, 1, 0, 20);
      ZovsLitEqPart* dPart = net->getRoot(d->getLiteral());
      if (dead) {
        EXPECT_EQ(dPart, dead) << script.what;  // the dead pair is taken, not a new one
        EXPECT_EQ(net->getDeadPartCount(), 0);
        // Marks left by the merge or the fixing must be gone from both sides, or the new interval
        // would start out as already merged or fixed.
        EXPECT_EQ(dPart->flags, 0u);
        EXPECT_EQ(dPart->complement->flags, 0u);
      } else {
        EXPECT_NE(dPart, xPart);
        EXPECT_NE(dPart, yPart);
      }
      // The live count grows by a part and its complement, whether the pair was recycled or newly
      // made.
      EXPECT_EQ(net->getLivePartPositions(), liveBefore + 2);
      script.post(f, d);
      f.propagate();
      std::vector<int> table = logNetRelationTable(net, {f.a, f.b, f.c, d});
      std::vector<bool> statuses = {f.a->isPresent(), f.a->isAbsent(), f.b->isPresent(), f.b->isAbsent(),
                                    f.c->isPresent(), f.c->isAbsent(), d->isPresent(),   d->isAbsent()};
      // Presence is added to the 16 relation codes as eight more entries, so a case matches only
      // if it also fixes the same intervals to the same values.
      for (bool v : statuses) table.push_back(v);
      if (death == NoDeath) {
        reference = table;
      } else {
        EXPECT_EQ(table, reference) << script.what << ", death " << death;
      }
      // Backtracking past the reuse gives the pair back to the dead parts; past the death, frees it.
      f.m.popState();
      EXPECT_EQ(net->getDeadPartCount(), death == NoDeath ? 0 : 1) << script.what;
      EXPECT_EQ(net->getLivePartPositions(), liveBefore);
      f.m.popState();
      EXPECT_EQ(net->getDeadPartCount(), 0);
      EXPECT_EQ(f.rel(x, y), LogNetL::None);
      EXPECT_TRUE(x->isOptional() && y->isOptional());
      // After the second pop x and y must have their original parts back, not merely equivalent
      // ones, with no marks left on them.
      EXPECT_EQ(net->getRoot(x->getLiteral()), xPart);
      EXPECT_EQ(net->getRoot(y->getLiteral()), yPart);
      EXPECT_EQ(xPart->flags, 0u);
      EXPECT_EQ(yPart->flags, 0u);
    }
  }
}

// A step that fixes two intervals against the implication between them, in a real search (the
// branch fails by the engine's failure path, not by an exception).
struct LogNetFailingStep {
  ZovsIntervalVarI* a;
  ZovsIntervalVarI* b;
  // Set by the goal that follows the failing one, so it stays false as long as the failure cuts
  // the branch off in time.
  bool reached = false;
};

TEST(SchedLogNet, ContradictoryFixingsInOneStepFailTheBranch) {
  NetFixture f;
  f.a->addPresenceImplication(f.b);
  f.start();
  LogNetFailingStep step{f.a, f.b};
  auto fixBoth = [](ZovManagerI*, void* data) -> ZovKSRGoalI* {
    auto* st = static_cast<LogNetFailingStep*>(data);
    // Holding the queue lets both fixings be made before their consequences are handled. With a =>
    // b, b absent demands a absent, which contradicts the second fixing.
    st->b->getScheduler()->getManager()->getQueue()->freeze();
    st->b->setPresence(false, 10, 0);
    st->a->setPresence(true, 10, 0);
    st->b->getScheduler()->getManager()->getQueue()->unfreeze();
    return nullptr;
  };
  auto after = [](ZovManagerI*, void* data) -> ZovKSRGoalI* {
    static_cast<LogNetFailingStep*>(data)->reached = true;
    return nullptr;
  };
  // The goals share one step object on the stack, passed by address, so it must outlive the
  // search. No alternative branch exists, so the failure makes solve() return false.
  EXPECT_FALSE(f.m.solve(ZovAnd(makeGoal(&f.m, fixBoth, &step), makeGoal(&f.m, after, &step)), true));
  EXPECT_FALSE(step.reached);
  EXPECT_TRUE(f.a->isOptional() && f.b->isOptional());
  // The implication was posted before the start and must outlast the failed search, while both
  // fixings are undone.
  EXPECT_EQ(f.rel(f.a, f.b), LogNetL::AImpliesB);
}

}  // namespace
