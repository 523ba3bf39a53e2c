// Tests of the saved scheduling elements of solutions: intervals, sequences, schedules with their
// precedence graph and its contraction, state functions and cumul atoms; their displays, copies,
// comparisons and the solution operations on them.
#include <gtest/gtest.h>

#include <random>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "kiv/scheduling/interval_var.h"
#include "kiv/scheduling/saved_schedule.h"
#include "kiv/scheduling/sched_exceptions.h"
#include "kiv/scheduling/sequence_var.h"
#include "sched_test_support.h"

using namespace sched_test;

namespace {

// Fills solutions by hand with scheduling elements, then reads, displays, compares, copies and
// clears them. A solution finds its element by the extractable it was added for, and the element's
// mask word tells which parts count in comparisons and displays. Schedules and sequences also hold
// a precedence graph whose nodes stand for intervals; contraction adds arcs that bypass marked
// nodes and is checked against a separate search. Element pointers returned by the add calls are
// used until their solution is ended. The fixture ends its own solution, and tests end the further
// ones they create.
class SavedScheduleTest : public SchedTest {
protected:
  KivIntervalVar a{env, "a"};
  KivIntervalVar b{env, "b"};
  KivIntervalVar c{env, "c"};
  KivSolution solution{env};

  // The solution is ended before the base fixture tears down, because it was built on the env that
  // comes from there.
  void TearDown() override {
    solution.end();
    SchedTest::TearDown();
  }
  // Makes a sequence over a, b and c with an empty type array. Both arrays are ended right after
  // construction, so they serve as input only.
  KivIntervalSequenceVar sequence(const char* name) {
    KivExtractableArray xs(env, 0);
    for (const KivIntervalVar& x : {a, b, c}) xs.addPointer(x.getImpl());
    KivIntArray ts(env, 0);
    KivIntervalSequenceVar s(env, xs, ts, name);
    xs.end();
    ts.end();
    return s;
  }
  // Repeated calls name the same extractable of the env, so a later solution call with schedule()
  // finds the element added earlier with it.
  KivExtractable schedule() { return KivExtractable(KivSchedGlobalExtractableI::Get(impl())); }
};

TEST_F(SavedScheduleTest, IntervalsAreAddedOnceAndReadBack) {
  solution.addIntervalVar(a, 2);
  // The second add is refused even though its mask differs; the size stays at 1.
  EXPECT_THROW(solution.addIntervalVar(a, 4095), KivSolution::AlreadyPresentException);
  EXPECT_EQ(solution.getSize(), 1);

  // A setter adds the interval with every part stored and the other bounds at their defaults.
  solution.setEnd(b, 10);
  KivSavedIntervalI* saved = solution.getSavedInterval(b);
  EXPECT_EQ(saved->getMask(), 4095);
  EXPECT_EQ(solution.getEnd(b), 10);
  EXPECT_EQ(solution.getStartMin(b), KivIntervalMin);
  EXPECT_EQ(solution.getStartMax(b), KivIntervalMax);
  EXPECT_EQ(saved->getSizeMin(), 0);
  EXPECT_EQ(saved->getLengthMax(), KivIntervalMax);
  // Reading a single value needs min equal to max. Only the end was bound, so the start still
  // spans its full default range.
  EXPECT_THROW_TEXT(solution.getStart(b), KivSolution::Exception, "KivSolution::getStart - saved domain not bound");
  // The end now runs from 10 to 12, so getEnd must throw where it returned 10 before.
  solution.setEndMax(b, 12);
  EXPECT_THROW_TEXT(solution.getEnd(b), KivSolution::Exception, "KivSolution::getEnd - saved domain not bound");
  solution.setStart(b, 3);
  EXPECT_EQ(solution.getStart(b), 3);

  // A new element is undetermined: neither present nor absent, so one false answer does not imply
  // the other.
  EXPECT_FALSE(solution.isPresent(b));
  EXPECT_FALSE(solution.isAbsent(b));
  solution.setAbsent(b);
  EXPECT_FALSE(solution.isPresent(b));
  EXPECT_TRUE(solution.isAbsent(b));
  solution.setPresent(b);
  EXPECT_TRUE(solution.isPresent(b));
  solution.setUndetermined(b);
  EXPECT_FALSE(solution.isPresent(b) || solution.isAbsent(b));

  // The search's mark and the stored parts share the mask word.
  EXPECT_FALSE(solution.isMarked(b));
  solution.mark(b);
  EXPECT_TRUE(solution.isMarked(b));
  // Replaces the stored parts and keeps the mark: 4095 + 4096 becomes 2 + 4096. Unmarking then
  // takes off 4096 and leaves 2.
  solution.setStoredParts(b, 2);
  EXPECT_EQ(saved->getMask(), 4096 + 2);
  solution.unmark(b);
  EXPECT_EQ(saved->getMask(), 2);
  solution.setMask(b, 7);
  EXPECT_EQ(saved->getMask(), 7);

  // Reading an interval the solution does not hold.
  EXPECT_THROW(solution.getStartMin(c), KivSolution::NotPresentException);
  EXPECT_THROW(KivSolution().getSavedInterval(a), KivEmptyHandleException);
}

TEST_F(SavedScheduleTest, IntervalsCompareTheirStoredPartsOnly) {
  KivSolution other(env);
  struct Case {
    KivInt mask1, mask2;
    // Only the first number of an end pair is used below, where setEnd binds both bounds at once.
    std::pair<KivInt, KivInt> start1, start2, end1, end2;
    KivInt status1, status2;
    bool equal;
  };
  // In these masks 1 selects the status, 2 the start and 4 the end, so 5 compares end and status
  // but ignores the start.
  const std::vector<Case> cases = {
      {2, 2, {1, 1}, {1, 1}, {5, 5}, {9, 9}, 1, 2, true},         // start only: ends and status differ
      {2, 2, {1, 1}, {1, 2}, {5, 5}, {5, 5}, 1, 1, false},        // start max differs
      {4, 4, {1, 1}, {2, 2}, {5, 5}, {5, 5}, 1, 1, true},         // end only
      {5, 5, {1, 1}, {1, 1}, {5, 5}, {5, 5}, 1, 2, false},        // presence stored
      {2, 3, {1, 1}, {1, 1}, {5, 5}, {5, 5}, 1, 1, false},        // stored parts differ
      {2 | 4096, 2, {1, 1}, {1, 1}, {5, 5}, {5, 5}, 1, 1, true},  // the mark is no stored part
  };
  for (const Case& k : cases) {
    KivSavedIntervalI* x = solution.addIntervalVar(a, k.mask1);
    KivSavedIntervalI* y = other.addIntervalVar(a, k.mask2);
    x->setStartMin(k.start1.first);
    x->setStartMax(k.start1.second);
    y->setStartMin(k.start2.first);
    y->setStartMax(k.start2.second);
    x->setEnd(k.end1.first);
    y->setEnd(k.end2.first);
    x->setStatus(k.status1);
    y->setStatus(k.status2);
    EXPECT_EQ(x->isEqual(y), k.equal) << k.mask1 << " " << k.mask2;
    // Adding the same interval twice to one solution throws, so both solutions are ended and
    // replaced before the next case. The last pair stays usable for the check after the loop.
    solution.end();
    other.end();
    solution = KivSolution(env);
    other = KivSolution(env);
  }
  // Another interval is never equal.
  KivSavedIntervalI* x = solution.addIntervalVar(a, 0);
  KivSavedIntervalI* y = other.addIntervalVar(b, 0);
  EXPECT_FALSE(x->isEqual(y));
  other.end();
}

TEST_F(SavedScheduleTest, CopiesBetweenElementsOfDifferentExtractablesFail) {
  KivSolution other(env);
  KivSavedIntervalI* x = solution.addIntervalVar(a, 4095);
  KivSavedIntervalI* y = other.addIntervalVar(b, 4095);
  KivSavedAtomI* atom = solution.addAtom(c, 0);
  KivSavedAtomI* otherAtom = other.addAtom(a, 0);
  KivSavedStateFunctionI* function = solution.addStateFunction(b, 0);
  KivSavedStateFunctionI* otherFunction = other.addStateFunction(c, 0);
  struct Case {
    KivSolutionElementI* target;
    KivSolutionElementI* source;
    const char* method;
    KivInt line;
  };
  // In each pair the two elements are of the same kind but belong to different intervals, which is
  // what copyFrom must refuse.
  for (const Case& k : {Case{x, y, "KivSavedIntervalI::copy", 112}, Case{atom, otherAtom, "KivSavedAtomI::copy", 958},
                        Case{function, otherFunction, "KivSavedStateFunctionI::copy", 1049}}) {
    try {
      k.target->copyFrom(k.source);
      ADD_FAILURE() << k.method;
    } catch (const KivCopySolutionException& e) {
      // rfind with position 0 is a prefix test, as the message may go on with the text of the
      // object.
      EXPECT_EQ(std::string(e.getMessage()).rfind("Extractable differ in copy of KivSolution", 0), 0u);
      EXPECT_STREQ(e.getMethod(), k.method);
      EXPECT_EQ(e.getLine(), k.line);
      EXPECT_STREQ(e.getFile(), "../../../src/kivssol");
      // The error names the extractable of the target, not that of the source.
      EXPECT_EQ(e.getObject(), k.target->getExtractable());
    }
  }
  // Within one extractable the values come over.
  KivSolution third(env);
  KivSavedIntervalI* same = third.addIntervalVar(a, 2);
  same->setStart(4);
  same->setAbsent();
  // The copy takes more than the stored parts: mask 2 selects the start alone, yet the absent
  // status arrives too, and the mask 4095 of x is replaced by 2.
  x->copyFrom(same);
  EXPECT_EQ(x->getMask(), 2);
  EXPECT_EQ(x->getStart(), 4);
  EXPECT_TRUE(x->isAbsent());
  third.end();
  other.end();
}

TEST_F(SavedScheduleTest, Displays) {
  KivIntervalVar unnamed(env);
  KivSavedIntervalI* x = solution.addIntervalVar(a, 4095);
  x->setPresent();
  x->setStart(0);
  x->setEnd(10);
  x->setSize(10, 10);
  x->setLength(10, 10);
  // A part whose min and max agree is shown as one number, otherwise as min..max; the leading 1
  // means present.
  EXPECT_EQ(displayed(x), "a[1: 0 -- (10)10 --> 10]");
  x->setStartMax(5);
  x->setEndMax(15);
  x->setUndetermined();
  EXPECT_EQ(displayed(x), "a[0..1: 0..5 -- (10)10 --> 10..15]");
  // For an absent interval the times are left out of the text, although the element still holds
  // them.
  x->setAbsent();
  EXPECT_EQ(displayed(x), "a[0]");
  KivSavedIntervalI* y = solution.addIntervalVar(unnamed, 4095);
  // Without a name the text falls back to a type word and the id. The default bounds are plus and
  // minus (2^52 - 2).
  EXPECT_EQ(displayed(y), "KivIntervalVar(" + std::to_string(unnamed.getId()) +
                              ")[0..1: -4503599627370494..4503599627370494 -- (0..4503599627370494)0..4503599627370494 "
                              "--> -4503599627370494..4503599627370494]");

  KivSavedAtomI* atom = solution.addAtom(b, 0);
  // Until a value is set, an atom spans 0 to 2^53 - 1.
  EXPECT_EQ(displayed(atom), "b[0..9007199254740991]");
  atom->setValue(3, 3);
  EXPECT_EQ(displayed(atom), "b[3]");
  // The handle is a temporary, so the id expected below is read back through the atom.
  KivSavedAtomI* unnamedAtom = solution.addAtom(KivIntervalVar(env), 0);
  EXPECT_EQ(displayed(unnamedAtom),
            "KivCumulAtom(" + std::to_string(unnamedAtom->getExtractable()->getId()) + ")[0..9007199254740991]");

  // An interval variable serves as the key here. The word KivStateFunction in the text thus comes
  // from the kind of element, not from the class of the extractable.
  KivIntervalVar f(env);
  KivSavedStateFunctionI* state = solution.addStateFunction(f, 0);
  state->addSegment(0, 10, 1);
  state->addSegment(10, 20, 2);
  // Segments are printed as start..end:value.
  EXPECT_EQ(displayed(state), "KivStateFunction(" + std::to_string(f.getId()) + ")[(0..10:1)(10..20:2)]");

  KivSavedScheduleI* network = solution.addSchedule(schedule(), 0);
  EXPECT_EQ(displayed(network), "PrecedenceNetwork[]");
  // Kind 0 is shown as "->" and kind 4 as "=>"; the third arc, with kind 0x10, leaves no trace in
  // the text.
  network->addPrecedence(a.getImpl(), b.getImpl(), 0);
  network->addPrecedence(a.getImpl(), c.getImpl(), 4);
  network->addPrecedence(a.getImpl(), unnamed.getImpl(), 0x10);  // skipped
  EXPECT_EQ(displayed(network), "PrecedenceNetwork[a->b,a=>c]");
  // Node values choose the arrows: without bit 6 on the source no "->", without bit 7 on the target
  // no "=>".
  network->setNodeValue(a.getImpl(), 0x100);
  EXPECT_EQ(displayed(network), "PrecedenceNetwork[a=>c]");
  network->setNodeValue(c.getImpl(), 0);
  EXPECT_EQ(displayed(network), "PrecedenceNetwork[]");

  KivIntervalSequenceVar s = sequence("s");
  // Mask 0x100 makes the display include the first and last interval; with mask 0 further down,
  // the arcs alone are shown.
  KivSavedSequenceI* seq = solution.addSequenceVar(s, 0x100);
  EXPECT_EQ(displayed(seq), "s[]");
  seq->setFirst(a.getImpl());
  seq->setLast(c.getImpl());
  seq->ensureGraph();  // a network without arcs adds nothing between the ends
  EXPECT_EQ(displayed(seq), "s[=>a,c=>]");
  seq->addPrecedence(a.getImpl(), b.getImpl(), true);
  seq->addPrecedence(b.getImpl(), c.getImpl(), true);
  std::string text = displayed(seq);
  // The arcs come in the order of the node table.
  EXPECT_TRUE(text == "s[=>a,a=>b,b=>c,c=>]" || text == "s[=>a,b=>c,a=>b,c=>]") << text;
  seq->setMask(0);
  text = displayed(seq);
  EXPECT_TRUE(text == "s[a=>b,b=>c]" || text == "s[b=>c,a=>b]") << text;
}

TEST_F(SavedScheduleTest, PrecedencesOfSchedulesAndSequences) {
  KivSavedScheduleI* network = solution.addSchedule(schedule(), 1);
  network->addPrecedence(a.getImpl(), b.getImpl(), 1);
  network->addPrecedence(a.getImpl(), b.getImpl(), 1);
  // The same pair with the same kind is stored once, but another kind makes a second arc: kinds 1,
  // 1 and 2 give two arcs.
  network->addPrecedence(a.getImpl(), b.getImpl(), 2);
  KivSavedPrecGraphI* graph = network->getGraph();
  EXPECT_EQ(graph->findNode(a.getImpl())->getOutArcCount(), 2);

  KivIntervalSequenceVar s = sequence("s");
  KivSavedSequenceI* seq = solution.addSequenceVar(s, 0);
  seq->addPrecedence(a.getImpl(), b.getImpl(), true);
  // A sequence does not merge repeats as the schedule above does, so two equal calls leave two
  // arcs.
  seq->addPrecedence(a.getImpl(), b.getImpl(), true);
  EXPECT_EQ(seq->getGraph()->findNode(a.getImpl())->getOutArcCount(), 2);
  seq->addPrecedence(b.getImpl(), c.getImpl(), false);
  seq->setFirst(a.getImpl());
  seq->setLast(c.getImpl());
  EXPECT_EQ(solution.getFirst(s), a.getImpl());
  EXPECT_EQ(solution.getLast(s), c.getImpl());
  // The next interval comes from an arc added with true; first and last are stored apart from the
  // arcs.
  EXPECT_EQ(solution.getNext(s, a), b.getImpl());
  EXPECT_EQ(solution.getNext(s, b), nullptr);  // its only arc is no "next" arc
  EXPECT_EQ(solution.getNext(s, c), nullptr);  // the last interval
  KivIntervalSequenceVar t = sequence("t");
  // The sequence t was never added, yet these getters answer null, where the interval getters
  // throw.
  EXPECT_EQ(solution.getFirst(t), nullptr);
  EXPECT_EQ(solution.getNext(t, a), nullptr);

  // Copies: a schedule without precedences equals another with the same mask and no graph.
  KivSolution other(env);
  KivSavedScheduleI* empty = other.addSchedule(schedule(), 1);
  // Masks are equal, so the difference must come from the precedences.
  EXPECT_FALSE(empty->isEqual(network));
  // The clone belongs to no solution, so the test deletes it, and does so before ending the
  // solution whose memory manager it was made with.
  KivSavedScheduleI* clone = static_cast<KivSavedScheduleI*>(network->makeClone(other.getMemoryManager().getImpl()));
  EXPECT_EQ(clone->getGraph()->findNode(a.getImpl())->getOutArcCount(), 2);
  // The graph is copied as well; a shared one would be emptied by the clearPrecedences call below.
  EXPECT_NE(clone->getGraph(), network->getGraph());
  // Emptied first, so that the copy is made from a schedule that has no precedences left.
  network->clearPrecedences();
  empty->copyFrom(network);
  EXPECT_TRUE(empty->isEqual(network));
  KivSavedSequenceI* seqCopy = static_cast<KivSavedSequenceI*>(seq->makeClone(other.getMemoryManager().getImpl()));
  EXPECT_EQ(seqCopy->getFirst(), a.getImpl());
  EXPECT_EQ(seqCopy->getNext(a.getImpl()), b.getImpl());
  delete clone;
  delete seqCopy;
  seq->clear();
  // Clearing resets the first and last interval along with the arcs.
  EXPECT_EQ(solution.getFirst(s), nullptr);
  EXPECT_TRUE(seq->getGraph()->isEmpty());

  // Graph values.
  network->addPrecedence(a.getImpl(), b.getImpl(), 0);
  // One call writes the value twice: into the mask of the schedule and into the nodes of its
  // graph.
  solution.setGraphValue(schedule(), 17);
  EXPECT_EQ(network->getMask(), 17);
  EXPECT_EQ(network->getGraph()->findNode(b.getImpl())->value, 17);
  other.end();
}

TEST_F(SavedScheduleTest, ContractionBridgesMarkedIntervals) {
  KivSavedScheduleI* network = solution.addSchedule(schedule(), 0);
  KivIntervalVar m(env, "m");
  network->addPrecedence(a.getImpl(), m.getImpl(), 0);
  // Forms the chain a -> m -> b with kinds 0 and 2, so bridging m has to join a directly to b.
  network->addPrecedence(m.getImpl(), b.getImpl(), 2);
  network->markInterval(m.getImpl());
  network->markInterval(c.getImpl());  // no node: nothing
  KivSavedPrecGraphI* graph = network->getGraph();
  EXPECT_TRUE(graph->findNode(m.getImpl())->isMarked());
  solution.contractAll();
  const KivSavedPrecGraphI::NodeI* na = graph->findNode(a.getImpl());
  // The arc to m stays at index 0, and the bridging arc is appended at index 1.
  ASSERT_EQ(na->getOutArcCount(), 2);
  EXPECT_EQ(na->getOutArc(1)->target, graph->findNode(b.getImpl()));
  // Bit 8 flags an arc made by contraction; 2 is the kind of the bypassed arc m -> b.
  EXPECT_EQ(na->getOutArc(1)->kind, 8 | 2);
  // m keeps its arcs and is no longer marked.
  EXPECT_EQ(graph->findNode(m.getImpl())->getOutArcCount(), 1);
  // Contraction uses up the marks: the node value returns to its default and the count to 0.
  EXPECT_FALSE(graph->findNode(m.getImpl())->isMarked());
  EXPECT_EQ(graph->findNode(m.getImpl())->value, KivSavedPrecGraphI::DefaultValue);
  EXPECT_EQ(graph->getMarkedCount(), 0);
}

// Against a brute-force search: after contraction, an unmarked u has a contracted arc to an
// unmarked y exactly when a path u -> marked ... marked -> y of at least one marked node exists.
TEST_F(SavedScheduleTest, ContractionMatchesBruteForceReachability) {
  // The fixed seed gives the same 40 graphs on each run, so a failing round can be repeated.
  std::mt19937 random(7);
  constexpr int N = 7;
  std::vector<KivIntervalVar> intervals;
  for (int i = 0; i < N; ++i) intervals.emplace_back(env);
  std::size_t bridged = 0;
  for (int round = 0; round < 40; ++round) {
    KivSolution s(env);
    KivSavedScheduleI* network = s.addSchedule(schedule(), 0);
    // Mirrors the arcs of the graph as a matrix, so that the expected result is worked out without
    // the code under test.
    std::vector<std::vector<bool>> arc(N, std::vector<bool>(N, false));
    std::vector<bool> marked(N);
    for (int i = 0; i < N; ++i) {
      // Gives each interval a node even if it gets no arc; the check below uses the result of
      // findNode without testing it for null.
      network->setNodeValue(intervals[i].getImpl(), KivSavedPrecGraphI::DefaultValue);
      for (int j = 0; j < N; ++j) {
        // Keeps about one pair in four and no self arcs. For i == j no random number is drawn.
        if (i == j || random() % 4 != 0) continue;
        arc[i][j] = true;
        // Kinds run from 0 to 3, which leaves bit 8 clear; after contraction that bit tells the
        // added arcs from these.
        network->addPrecedence(intervals[i].getImpl(), intervals[j].getImpl(), static_cast<KivInt>(random() % 4));
      }
    }
    for (int i = 0; i < N; ++i) {
      marked[i] = random() % 3 == 0;
      if (marked[i]) network->markInterval(intervals[i].getImpl());
    }
    network->contract();
    KivSavedPrecGraphI* graph = network->getGraph();
    for (int u = 0; u < N; ++u) {
      if (marked[u]) continue;
      // Marked nodes reachable from u through marked nodes only, then their unmarked successors.
      std::vector<bool> seen(N, false);
      // Starts from the marked successors of u only, since a direct arc to an unmarked node is no
      // bridge. Nodes are flagged as seen when pushed, so cycles of marked nodes come to an end.
      std::vector<int> stack;
      for (int t = 0; t < N; ++t)
        if (arc[u][t] && marked[t] && !seen[t]) seen[t] = true, stack.push_back(t);
      std::set<int> expected;
      while (!stack.empty()) {
        int x = stack.back();
        stack.pop_back();
        // An unmarked y ends the path and is not followed further. It may be u itself, as in u ->
        // m -> u.
        for (int y = 0; y < N; ++y) {
          if (!arc[x][y]) continue;
          if (!marked[y])
            expected.insert(y);
          else if (!seen[y])
            seen[y] = true, stack.push_back(y);
        }
      }
      // Being a set, this drops parallel arcs: the targets are compared, not the number of arcs.
      std::set<int> got;
      const KivSavedPrecGraphI::NodeI* node = graph->findNode(intervals[u].getImpl());
      for (KivInt i = 0; i < node->getOutArcCount(); ++i) {
        // This local a hides the interval of the same name in the fixture.
        const KivSavedPrecGraphI::ArcI* a = node->getOutArc(i);
        if ((a->kind & 8) == 0) continue;
        for (int y = 0; y < N; ++y)
          if (a->target->interval == intervals[y].getImpl()) got.insert(y);
      }
      EXPECT_EQ(got, expected) << "round " << round << " u " << u;
      bridged += expected.size();
    }
    s.end();
  }
  EXPECT_GT(bridged, 20u);  // the rounds do bridge marked intervals
}

TEST_F(SavedScheduleTest, GraphsRecycleTheirNodesAndArcs) {
  KivSavedScheduleI* network = solution.addSchedule(schedule(), 0);
  std::vector<KivIntervalVar> intervals;
  for (int i = 0; i < 40; ++i) intervals.emplace_back(env);
  auto fill = [&] {
    for (int i = 0; i + 1 < 40; ++i) network->addPrecedence(intervals[i].getImpl(), intervals[i + 1].getImpl(), 0);
  };
  fill();
  KivSavedPrecGraphI* graph = network->getGraph();
  // Forty intervals in one chain give 40 nodes and 39 arcs.
  EXPECT_EQ(graph->getNodeCount(), 40);
  // The graph object outlives the clearing, so the pointer taken above is still used after it.
  network->clearPrecedences();
  EXPECT_TRUE(graph->isEmpty());
  EXPECT_EQ(graph->findNode(intervals[0].getImpl()), nullptr);
  fill();
  // Refilling must give 40 again; nodes left over from the first filling would push the count up.
  EXPECT_EQ(graph->getNodeCount(), 40);
  EXPECT_EQ(graph->findNode(intervals[5].getImpl())->getOutArc(0)->target, graph->findNode(intervals[6].getImpl()));
}

TEST_F(SavedScheduleTest, StateFunctionsReuseTheirSegments) {
  KivIntervalVar f(env, "f");
  KivSavedStateFunctionI* state = solution.addStateFunction(f, 0);
  state->addSegment(0, 5, -1);
  state->addSegment(5, 9, 3);
  state->setComplete(true);
  // Clearing drops the complete flag and moves both segments to the pool. The next addSegment
  // takes one back, which leaves 1.
  state->clearSegments();
  EXPECT_FALSE(state->isComplete());
  EXPECT_EQ(state->getPoolSize(), 2);
  state->addSegment(1, 2, 4);
  EXPECT_EQ(state->getPoolSize(), 1);
  EXPECT_EQ(displayed(state), "f[(1..2:4)]");

  KivSolution other(env);
  KivSavedStateFunctionI* copy = other.addStateFunction(f, 0);
  // This segment must vanish in the copy: copyFrom replaces the target's segments and does not
  // append to them.
  copy->addSegment(7, 8, 9);
  state->setComplete(true);
  copy->copyFrom(state);
  EXPECT_TRUE(copy->isComplete());
  EXPECT_EQ(displayed(copy), "f[(1..2:4)]");
  EXPECT_FALSE(copy->isEqual(state));
  // isEqual answers false even for an element and itself, so the copy is checked through its
  // display instead.
  EXPECT_FALSE(state->isEqual(state));
  std::vector<KivInt> starts;
  for (const KivSavedStateFunctionI::SegmentI* segment : *copy) starts.push_back(segment->start);
  EXPECT_EQ(starts, std::vector<KivInt>{1});
  other.end();
}

TEST_F(SavedScheduleTest, AtomsCompareValuesWhenStored) {
  KivSolution other(env);
  KivSavedAtomI* x = solution.addAtom(a, 0);
  KivSavedAtomI* y = other.addAtom(a, 0);
  x->setValue(1, 2);
  EXPECT_TRUE(x->isEqual(y));  // values not stored
  // 0x400 marks the values as stored. Until then x with 1..2 equals y with its default range.
  x->setMask(0x400);
  y->setMask(0x400);
  EXPECT_FALSE(x->isEqual(y));
  y->copyFrom(x);
  EXPECT_TRUE(x->isEqual(y));
  EXPECT_EQ(y->getValueMax(), 2);
  other.end();
}

TEST_F(SavedScheduleTest, IntervalIterator) {
  // An integer variable is in the solution too; the iterator has to step over it.
  solution.add(KivIntVar(env, 0, 1, "v"));
  solution.setPresent(a);
  // Added without a status, so b appears among all intervals but not among the present ones.
  solution.addIntervalVar(b, 4095);
  solution.setPresent(c);
  std::vector<KivIntervalVarI*> all, present;
  for (KivSavedIntervalIterator it(solution); it.ok(); ++it) all.push_back(*it);
  for (KivSavedIntervalIterator it(solution, true); it.ok(); ++it) present.push_back(*it);
  // Intervals come in the order in which they were added.
  EXPECT_EQ(all, (std::vector<KivIntervalVarI*>{a.getImpl(), b.getImpl(), c.getImpl()}));
  EXPECT_EQ(present, (std::vector<KivIntervalVarI*>{a.getImpl(), c.getImpl()}));
  try {
    // Braces are needed: with parentheses this would declare a function and throw nothing.
    KivSavedIntervalIterator it{KivSolution()};
    ADD_FAILURE();
  } catch (const KivModelException& e) {
    EXPECT_EQ(std::string(e.getMessage()).find("KivSolution: using empty handle."), 0u);
    EXPECT_STREQ(e.getMethod(), "KivSolution::getSafeImpl");
    EXPECT_EQ(e.getLine(), 1617);
  }
}

}  // namespace
