// The one-line (and, for sequences and the temporal network, several-line) texts that the objects of
// the scheduling engine write of themselves: each object is built in a known state and its text
// compared with the text worked out by hand from its fields.
#include <gtest/gtest.h>

#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "sched_support.h"
#include "zovp/sched/alternative.h"
#include "zovp/sched/cap_timetable.h"
#include "zovp/sched/cumul_function.h"
#include "zovp/sched/demand.h"
#include "zovp/sched/execute.h"
#include "zovp/sched/functions.h"
#include "zovp/sched/interval_float_eval.h"
#include "zovp/sched/log_net.h"
#include "zovp/sched/map_constraints.h"
#include "zovp/sched/open_set.h"
#include "zovp/sched/precgraph_ct.h"
#include "zovp/sched/resource.h"
#include "zovp/sched/same_sequence.h"
#include "zovp/sched/sched_exceptions.h"
#include "zovp/sched/sequence.h"
#include "zovp/sched/sequence_exprs.h"
#include "zovp/sched/state_function.h"
#include "zovp/sched/time_net.h"
#include "zovp/sched/transition_time.h"
#include "zovp/vars/domain_int_var.h"
#include "zovp/vars/float_expr.h"

namespace {

template <class T>
std::string displayTestText(const T* object) {
  std::ostringstream os;
  object->display(os);
  return os.str();
}

std::string displayTestWith(const std::function<void(std::ostream&)>& write) {
  std::ostringstream os;
  write(os);
  return os.str();
}

// Bounds and unsigned bounds: the five cases of the signed writer, the two names of the unsigned one.
TEST(SchedDisplay, BoundTexts) {
  const struct {
    std::int64_t value;
    const char* text;
  } signedRows[] = {{-9007199254740991, "KivIntMin"},        {-9007199254740990, "KivIntMin+1"},
                    {-4503599627370490, "KivIntervalMin+4"}, {4503599627370493, "KivIntervalMax-1"},
                    {9007199254739991, "9007199254739991"},  {9007199254739992, "KivIntMax-999"}};
  for (const auto& r : signedRows)
    EXPECT_EQ(displayTestWith([&](std::ostream& os) { ZovsPrintSymbolic(os, r.value); }), r.text) << r.value;
  const struct {
    std::uint64_t value;
    const char* text;
  } unsignedRows[] = {{0, "0"},
                      {4503599627370494, "KivIntervalMax"},
                      {4503599627370490, "KivIntervalMax-4"},
                      {4503599627369494, "4503599627369494"},
                      {9007199254740991, "KivIntMax"},
                      {9007199254740000, "KivIntMax-991"},
                      {18446744073709551615ULL, "18446744073709551615"}};
  for (const auto& r : unsignedRows)
    EXPECT_EQ(displayTestWith([&](std::ostream& os) { ZovsPrintUnsignedSymbolic(os, r.value); }), r.text) << r.value;
  EXPECT_EQ(displayTestWith([](std::ostream& os) { ZovsPrintSymbolicRange(os, 3, 3); }), "3");
  EXPECT_EQ(displayTestWith([](std::ostream& os) { ZovsPrintSymbolicRange(os, -2, ZovsTimeMax); }),
            "-2..KivIntervalMax");
  EXPECT_EQ(displayTestWith([](std::ostream& os) { ZovsPrintUnsignedSymbolicRange(os, 1, ZovsIntMax); }),
            "1..KivIntMax");
}

// Resources, interval demands of every kind and fixed-time demands.
TEST(SchedDisplay, ResourcesAndDemands) {
  SchedFixture f;
  auto* plain = f.m.make<ZovsResourceI>(f.s);
  auto* named = f.m.make<ZovsResourceI>(f.s);
  named->setName("R");
  auto* bounded = f.m.make<ZovsResourceI>(f.s);
  bounded->setLevelMax(7, 0);
  auto* x = f.interval(5, 5, 3, 3, 8, 8);
  x->setName("b");
  const std::string b = "b[1: 5 -- 3 --> 8]";

  ZovsDemandI* pulse = ZovsDemandI::makeAtom(x, 2, 3, ZovsDemandI::PulseAtom);
  pulse->setResource(named, true);
  ZovsDemandI* atStart = ZovsDemandI::makeAtom(x, 4, 4, ZovsDemandI::StartAtom);
  atStart->setResource(plain, false);
  ZovsDemandI* atEnd = ZovsDemandI::makeAtom(x, 1, 1, ZovsDemandI::EndAtom);
  ZovsDemandI* always = ZovsDemandI::makeAlwaysIn(x, 0, ZovsIntMax);
  always->setResource(bounded, true);
  ZovsDemandI* namedDemand = ZovsDemandI::makeAtom(x, 1, 1, ZovsDemandI::EndAtom);
  namedDemand->setName("d");

  ZovsConstDemandI* fixedAtom = ZovsConstDemandI::makeAtom(f.s, 0, 10, 4);
  ZovsConstDemandI* fixedAlways = ZovsConstDemandI::makeAlwaysIn(f.s, 5, 8, 2, 10);
  fixedAlways->setResource(named, true);
  ZovsStateRequirement ranged;
  ranged.rangeGiven = true;
  ranged.low = 1;
  ranged.high = 3;
  ranged.constant = true;
  ranged.startAligned = true;
  ZovsConstDemandI* fixedState = ZovsConstDemandI::makeStateRequirement(f.s, 0, 5, ranged);
  ZovsConstDemandI* fixedNoState = ZovsConstDemandI::makeNoState(f.s, 2, 4);

  const struct {
    std::string text;
    std::string expected;
  } rows[] = {
      {displayTestText(plain), "ZovsResource[]"},
      {displayTestText(named), "R[]"},
      {displayTestText(bounded), "ZovsResource[0..7]"},
      {displayTestText(pulse), "ZovsDemand[" + b + ":R:capacity:change:2..3:increaseOnInterval:]"},
      {displayTestText(atStart), "ZovsDemand[" + b + ":ZovsResource[]:capacity:change:4:decreaseAtStart:]"},
      {displayTestText(atEnd), "ZovsDemand[" + b + ":ZovsResource[]:capacity:change:1:increaseAtEnd:]"},
      {displayTestText(always), "ZovsDemand[" + b + ":ZovsResource[0..7]:capacity:condition:0..KivIntMax]"},
      {displayTestText(namedDemand), "d[" + b + ":ZovsResource[]:capacity:change:1:increaseAtEnd:]"},
      {displayTestText(fixedAtom), "ZovsContDemand[[0,10):ZovsResource[]:capacity:change:4:increaseOnInterval]"},
      {displayTestText(fixedAlways), "ZovsContDemand[[5,8):R:capacity:condition:2..10]"},
      {displayTestText(fixedState), "ZovsContDemand[[0,5):ZovsResource[]:state::range:1..3:align::start]"},
      {displayTestText(fixedNoState), "ZovsContDemand[[2,4):ZovsResource[]:state:no]"},
  };
  for (const auto& r : rows) EXPECT_EQ(r.text, r.expected);
}

// A state requirement of an interval: the requirement record once the demand is on its function.
TEST(SchedDisplay, IntervalStateRequirements) {
  SchedFixture f;
  auto* r = f.m.make<ZovsResourceI>(f.s);
  r->setName("S");
  f.m.make<ZovsStateFunctionI>(r, nullptr, 0);
  auto* x = f.interval(0, 0, 4, 4, 4, 4);
  x->setName("x");
  ZovsStateRequirement aligned;
  aligned.rangeGiven = true;
  aligned.low = 2;
  aligned.high = 5;
  aligned.constant = true;
  aligned.startAligned = true;
  aligned.endAligned = true;
  ZovsDemandI* d = ZovsDemandI::makeStateRequirement(x, aligned);
  d->setResource(r, true);
  ZovsDemandI* none = ZovsDemandI::makeNoState(x);
  none->setResource(r, true);
  // A state requirement is not a processed capacity demand: no height is written.
  EXPECT_EQ(displayTestText(d), "ZovsDemand[x[1: 0 -- 4 --> 4]:S:state:range:2..5:align:start-end]");
  EXPECT_EQ(displayTestText(none), "ZovsDemand[x[1: 0 -- 4 --> 4]:S:state:no]");
}

// Sequences: before their graph exists, then the chain of the graph with the ranking codes.
TEST(SchedDisplay, Sequences) {
  SchedFixture f;
  auto* early = f.m.make<ZovsSequenceI>(f.s, 1, false);
  early->setInterval(0, f.interval(0, 10, 2, 2, 2, 12), -1, -1);
  EXPECT_EQ(displayTestText(early), "ZovsIntervalSequenceVar[Not initialized]\n");

  auto* empty = f.m.make<ZovsSequenceI>(f.s, 0, false);
  empty->setName("e");
  auto* seq = f.m.make<ZovsSequenceI>(f.s, 4, false);
  seq->setName("s");
  std::vector<ZovsIntervalVarI*> xs;
  for (const char* name : {"a", "b", "c", "d"}) {
    auto* x = f.interval(0, 100, 5, 5, 5, 105);
    x->setName(name);
    xs.push_back(x);
    seq->setInterval(static_cast<std::int64_t>(xs.size()) - 1, x, -1, -1);
  }
  empty->closeIntervalSet();
  seq->closeIntervalSet();
  f.start();
  EXPECT_EQ(displayTestText(empty), "e[]");
  // The graph lists its unranked nodes in the order it keeps them, the last added first; the
  // ranked-first chain from its end (the list's head) back to its first node.
  auto line = [](const char* name, const char* code) {
    return std::string("\n    ") + name + "[1: 0..100 -- 5 --> 5..105]" + code;
  };
  EXPECT_EQ(displayTestText(seq), "s[" + line("d", "\t(PFPL)  ") + line("c", "\t(PFPL)  ") + line("b", "\t(PFPL)  ") +
                                      line("a", "\t(PFPL)  ") + "\n  ]");
  auto* ct = static_cast<ZovsPrecGraphCtI*>(seq->getResource()->getPrecGraphCt(false));
  f.m.pushState();
  ct->rankNotLast(seq->getNode(xs[1]));
  ct->rankNotFirst(seq->getNode(xs[2]));
  ct->rankNotFirst(seq->getNode(xs[3]));
  ct->rankNotLast(seq->getNode(xs[3]));
  f.propagate();
  const std::string marked = displayTestText(seq);
  EXPECT_NE(marked.find(line("b", "\t(PFNPL) ")), std::string::npos) << marked;
  EXPECT_NE(marked.find(line("c", "\t(NPFPL) ")), std::string::npos) << marked;
  EXPECT_NE(marked.find(line("d", "\t(NPFNPL)")), std::string::npos) << marked;
  EXPECT_NE(marked.find(line("a", "\t(PFPL)  ")), std::string::npos) << marked;
  f.m.popState();
  f.m.pushState();
  seq->setNext(xs[0], nullptr);
  seq->setNext(nullptr, xs[1]);
  seq->setNext(xs[1], xs[2]);
  f.propagate();
  EXPECT_EQ(displayTestText(seq), "s[" + line("d", "\t(RF)    ") + line("c", "\t(RF)    ") + line("b", "\t(RF)    ") +
                                      line("a", "\t(RL)    ") + "\n  ]");
  f.m.popState();
}

// The neighbour data of a demand: the type values, the type variable and the bounds of next kinds.
TEST(SchedDisplay, TransitionExpressionsAndData) {
  SchedFixture f;
  auto* seq = f.m.make<ZovsSequenceI>(f.s, 2, false);
  seq->setName("s");
  auto* a = f.interval(0, 10, 2, 2, 2, 12);
  a->setName("a");
  auto* b = f.interval(0, 10, 2, 2, 2, 12);
  b->setName("b");
  seq->setInterval(0, a, 5, 5);
  seq->setInterval(1, b, 7, 7);
  ZovKSRIntExpI* start = seq->makeTransitionExpr(ZovsStartOfNext, a, 7, 9);
  EXPECT_EQ(displayTestText(start), "ZovIntExp[StartOfNext(7,9):s:a]");
  auto* data = static_cast<ZovsDemandTransitionData*>(seq->getNode(a)->getTransitionData());
  ASSERT_NE(data, nullptr);
  EXPECT_EQ(displayTestText(data), "StartOfNext([0..1: -4503599627370494..4503599627370494]) ");
  seq->makeTypeOfNext(b, 4, 3);
  EXPECT_EQ(displayTestText(static_cast<ZovsDemandTransitionData*>(seq->getNode(b)->getTransitionData())),
            "PosVal=4, AbsVal=3, Next=[3..5 7]  ");
  EXPECT_EQ(ZovsNeighbourKindName(12), std::string("Unknown"));
  auto* matrix = f.m.make<ZovTransitionMatrixI>(ZovsPersistentAllocator(&f.m), 1);
  auto* matrixTime = f.m.make<ZovsNoOverlapTransitionTimeI>(f.s, matrix, 2, nullptr);
  EXPECT_EQ(displayTestText(matrixTime), "ZovsTransitionTime[]");
  seq->closeIntervalSet();
  f.start();
  // a's next is b, starting in [0, 10], or none; b's next type is a's (5) or none (4).
  EXPECT_EQ(displayTestText(data), "StartOfNext([0..1: 0..10]) ");
  EXPECT_EQ(displayTestText(seq),
            "s[\n    b[1: 0..10 -- 2 --> 2..12]\t(PFPL)  \tPosVal=4, AbsVal=3, Next=[4..5]  "
            "\n    a[1: 0..10 -- 2 --> 2..12]\t(PFPL)  \tStartOfNext([0..1: 0..10]) \n  ]");
}

// Same common subsequence: the two sequences by name, or by the class text.
TEST(SchedDisplay, SameSubsequence) {
  SchedFixture f;
  auto* s1 = f.m.make<ZovsSequenceI>(f.s, 1, false);
  s1->setInterval(0, f.interval(0, 10, 2, 2, 2, 12), -1, -1);
  auto* s2 = f.m.make<ZovsSequenceI>(f.s, 1, false);
  s2->setInterval(0, f.interval(0, 10, 2, 2, 2, 12), -1, -1);
  s2->setName("t");
  auto* record = f.m.make<ZovsSameSequenceI>(s1, s2, false);
  auto* ct = f.m.make<ZovsSameSubSequenceI>(&f.m, record);
  EXPECT_EQ(displayTestText(ct), "ZovsSameSubSequenceI[ZovsIntervalSequenceVar, t]");
}

// Open sets: the short display, the detailed one while queued and the event handler's.
TEST(SchedDisplay, OpenSets) {
  SchedFixture f;
  auto* set = f.m.make<ZovsOpenSetI>(f.s, nullptr, 1);
  auto* named = f.m.make<ZovsOpenSetI>(f.s, nullptr, 1);
  named->setName("demands");
  EXPECT_EQ(displayTestText(set), "ZovsOpenSetI<size=0, Not Init, open>");
  EXPECT_EQ(displayTestText(named), "demands< add size=0, Not Init, open>");
  EXPECT_EQ(displayTestText(set->getHandler()), "ZovsOpenSetEventHandlerI<ZovsOpenSetI<size=0, Not Init, open>>");
  EXPECT_EQ(displayTestWith([&](std::ostream& os) { set->displayState(os); }), "ZovsOpenSetI<size=0, Not Init, open>");
  f.start();
  int marker = 0;
  set->add(&marker);
  set->requestInit();
  set->close();
  EXPECT_EQ(displayTestText(set), "ZovsOpenSetI<size=1, closed>");
  set->getHandler()->setState(ZovKSREventHandlerI::Queued);
  EXPECT_EQ(displayTestWith([&](std::ostream& os) { set->displayState(os); }),
            "ZovsOpenSetI<size=1, closed><In Queue: ");
  set->getHandler()->setState(ZovKSREventHandlerI::Processing);
  EXPECT_EQ(displayTestWith([&](std::ostream& os) { set->displayState(os); }),
            "ZovsOpenSetI<size=1, closed><In Process: ");
  set->getHandler()->setState(0);
}

// Timetables by their kind, the timetable constraint and the full display of a function.
TEST(SchedDisplay, TimetablesAndFunctions) {
  SchedFixture f;
  auto* r = f.m.make<ZovsResourceI>(f.s);
  auto* state = f.m.make<ZovsStateFunctionI>(r, nullptr, 0);
  auto* cr = f.m.make<ZovsResourceI>(f.s);
  cr->setName("C");
  auto* cumul = f.m.make<ZovsCumulFunctionI>(cr);
  ZovsDemandI::makeAtom(f.interval(0, 0, 2, 2, 2, 2), 2, 2, ZovsDemandI::PulseAtom)->setResource(cr, true);
  auto* x = f.interval(0, 0, 4, 4, 4, 4);
  ZovsStateRequirement any;
  ZovsDemandI::makeStateRequirement(x, any)->setResource(r, true);
  state->activate();
  cumul->activate(true);
  cr->closeContributionSet(false);
  f.start();
  EXPECT_EQ(displayTestText(state->getStateTimetable()), "ZovsStateTimetableI[]");
  EXPECT_EQ(displayTestText(state), "ZovsStateFunction");
  EXPECT_EQ(displayTestWith([&](std::ostream& os) { ZovsDisplayFunctionObject(os, state); }),
            "ZovsStateFunction[ZovsStateTimetableI[]:ZovsResource[]]");
  ASSERT_NE(cumul->getTimetable(), nullptr);
  EXPECT_EQ(displayTestText(cumul->getTimetable()), "ZovsCapTimetableI[height=0..KivIntervalMax]");
  EXPECT_EQ(displayTestWith([&](std::ostream& os) { ZovsDisplayFunctionObject(os, cumul); }),
            "ZovsCumulFunction[ZovsCapTimetableI[height=0..KivIntervalMax]:C[]]");
  EXPECT_EQ(displayTestWith([&](std::ostream& os) { state->getTimetableCt()->display(os); }),
            "State Constraint[ZovsResource[]:ZovsStateTimetableI[]]");
}

// The temporal network: its four header lines, then a line per node and per outgoing arc.
TEST(SchedDisplay, TemporalNetwork) {
  SchedFixture f;
  auto* a = f.interval(0, 10, 2, 2, 2, 12);
  auto* b = f.interval(0, 10, 2, 2, 2, 12);
  a->addPrecedence(ZovsIntervalVarI::EndBeforeStart, b, 1);
  f.start();
  const std::string text = displayTestText(f.s->getTimeNet());

  // Node 0 the origin; a's start [0, 7] and end [2, 9], b's start [3, 10] and end [5, 12]; each
  // interval's length arcs both ways, and a's end 1 before b's start.
  EXPECT_EQ(text,
            "--------------------------------------------\nNODES:\nnodeid \ttrue \tmin \tmax\n"
            "\tto \ttrue \tpsource\tptarget\tpdelay \tdmin \n"
            "0 \t+ \t0 \t0\n"
            "1 \t+ \t0 \t7\n\t2 \t+ \t1 \t1 \t1 \t2\n"
            "2 \t+ \t2 \t9\n\t1 \t+ \t1 \t1 \t1 \t-2\n\t3 \t+ \t1 \t1 \t1 \t1\n"
            "3 \t+ \t3 \t10\n\t4 \t+ \t1 \t1 \t1 \t2\n"
            "4 \t+ \t5 \t12\n\t3 \t+ \t1 \t1 \t1 \t-2\n");
}

// Short names of intervals: the name, else the creation index in the scheduler.
TEST(SchedDisplay, IntervalShortNames) {
  SchedFixture f;
  auto* first = f.interval(0, 0, 1, 1, 1, 1);
  auto* second = f.interval(0, 0, 1, 1, 1, 1);
  second->setName("b");
  auto* third = f.interval(0, 0, 1, 1, 1, 1);
  EXPECT_EQ(displayTestWith([&](std::ostream& os) { first->printShortName(os); }), "_Itv0");
  EXPECT_EQ(displayTestWith([&](std::ostream& os) { second->printShortName(os); }), "b");
  EXPECT_EQ(displayTestWith([&](std::ostream& os) { third->printShortName(os); }), "_Itv2");
}

// The presence constraint of an interval names its interval, or displays it.
TEST(SchedDisplay, ExecuteConstraint) {
  SchedFixture f;
  auto* named = f.interval(5, 5, 3, 3, 8, 8);
  named->setName("b");
  auto* unnamed = f.interval(5, 5, 3, 3, 8, 8);
  EXPECT_EQ(displayTestText(f.m.make<ZovsExecuteI>(&f.m, named)), "ZovExecute(b)");
  EXPECT_EQ(displayTestText(f.m.make<ZovsExecuteI>(&f.m, unnamed)), "ZovExecute(ZovsInterval[1: 5 -- 3 --> 8])");
}

// The logical network and its event handler.
TEST(SchedDisplay, LogicalNetwork) {
  SchedFixture f;
  ZovsLogNetI* net = f.s->getLogNet();
  ASSERT_NE(net, nullptr);
  EXPECT_EQ(displayTestText(net), "<ZovsLogNetI>");
  EXPECT_EQ(displayTestText(f.m.make<ZovsLogNetEvtHI>(&f.m, net)), "ZovsLogNetEvtHI<<ZovsLogNetI>>");
}

// Interval maps: the one-line texts, then the details of masters and slaves before and after the
// mapping is decided.
TEST(SchedDisplay, IntervalMaps) {
  SchedFixture f;
  auto* m0 = f.interval(0, 10, 5, 5, 5, 15);
  m0->setName("m");
  auto* s0 = f.optional(0, 10, 5, 5, 5, 15);
  s0->setName("s");
  auto* span = f.m.make<ZovsMultiSpanI>(f.s, 1, 1, 1);
  span->setMaster(0, m0);
  span->setSlave(0, s0);
  auto* named = f.m.make<ZovsIsomorphicI>(f.s, 1, 1, 1);
  named->setName("iso");
  named->setMaster(0, m0);
  named->setSlave(0, s0);
  auto* ix = f.m.make<ZovDomainIntVarI>(&f.m, 0, 1);
  ix->setName("k");
  named->setIndexVar(0, ix);
  EXPECT_EQ(displayTestText(span), "ZovsMultiSpanI[Nb Slaves: 1, Nb Masters: 1 ,No Indices]");
  EXPECT_EQ(displayTestText(named), "iso[1, 1, 1]");
  auto* indexed = f.m.make<ZovsMultiSpanI>(f.s, 2, 3, 2);
  indexed->setIndexVar(0, f.m.make<ZovDomainIntVarI>(&f.m, 0, 2));
  EXPECT_EQ(displayTestText(indexed), "ZovsMultiSpanI[Nb Slaves: 3, Nb Masters: 2 ,Absent Index: 2]");
  auto* plainIso = f.m.make<ZovsIsomorphicI>(f.s, 2, 3, 2);
  EXPECT_EQ(displayTestText(plainIso), "ZovsIsomorphicI[3, 2, *]");

  const std::string m = "m[1: 0..10 -- 5 --> 5..15]", s = "s[0..1: 0..10 -- 5 --> 5..15]";
  // Nothing decided: each interval alone on its line; the isomorphism's slave with its index.
  EXPECT_EQ(
      displayTestWith([&](std::ostream& os) { span->displayDetails(os); }),
      "ZovsMultiSpanI[Nb Slaves: 1, Nb Masters: 1 ,No Indices]\nMasters:\n\t" + m + "\n\nSlaves:\n\t" + s + "\n\n");
  EXPECT_EQ(displayTestWith([&](std::ostream& os) { named->displayDetails(os); }),
            "iso[1, 1, 1]\nMasters:\n\t" + m + "\n\nSlaves:\n\t" + s + " index: k[0..1]\n\n");
  // A span master whose start slave is recorded shows it; the slave, now present and mapped to the
  // master on its side only, shows that it is the start slave and the one-way separator.
  span->setStartSlave(0, 0);
  const std::string p = "s[1: 0..10 -- 5 --> 5..15]";
  EXPECT_EQ(displayTestWith([&](std::ostream& os) { span->displayDetails(os); }),
            "ZovsMultiSpanI[Nb Slaves: 1, Nb Masters: 1 ,No Indices]\nMasters:\n\t" + m + " start= " + p +
                "\n\nSlaves:\n\t" + p + " =start  --> " + m + "\n\n");
}

// Interval maps once their mapping is decided: the separator by both ends of the pair.
TEST(SchedDisplay, DecidedIntervalMaps) {
  SchedFixture f;
  auto* m0 = f.interval(0, 0, 5, 5, 5, 5);
  m0->setName("m");
  auto* s0 = f.interval(0, 0, 5, 5, 5, 5);
  s0->setName("s");
  auto* span = f.m.make<ZovsMultiSpanI>(f.s, 1, 1, 1);
  span->setMaster(0, m0);
  span->setSlave(0, s0);
  f.m.add(span);
  auto* n0 = f.interval(2, 2, 1, 1, 3, 3);
  n0->setName("n");
  auto* t0 = f.interval(2, 2, 1, 1, 3, 3);
  t0->setName("t");
  auto* iso = f.m.make<ZovsIsomorphicI>(f.s, 1, 1, 1);
  iso->setMaster(0, n0);
  iso->setSlave(0, t0);
  f.m.add(iso);
  f.start();
  std::int64_t k = -1;
  ASSERT_TRUE(span->getSlaveMapping(0, k));
  ASSERT_EQ(k, 0);
  ASSERT_TRUE(span->getMasterMapping(0, k));
  ASSERT_EQ(k, 0);
  const std::string m = "m[1: 0 -- 5 --> 5]", s = "s[1: 0 -- 5 --> 5]";
  // The only slave of the master is its start and its end slave.
  const std::string ends =
      std::string(span->getStartSlave(0) == 0 ? " =start " : "") + (span->getEndSlave(0) == 0 ? " =end" : "");
  EXPECT_EQ(displayTestWith([&](std::ostream& os) { span->displayDetails(os); }),
            "ZovsMultiSpanI[Nb Slaves: 1, Nb Masters: 1 ,No Indices]\nMasters:\n\t" + m + " <-> " + s +
                "\n\nSlaves:\n\t" + s + ends + " <-> " + m + "\n\n");
  ASSERT_TRUE(iso->getSlaveMapping(0, k));
  const std::string sep = iso->isPaired(0, true) && iso->isPaired(0, false) ? " <-> " : " --> ";
  const std::string n = "n[1: 2 -- 1 --> 3]", t = "t[1: 2 -- 1 --> 3]";
  EXPECT_EQ(displayTestWith([&](std::ostream& os) { iso->displayDetails(os); }),
            "ZovsIsomorphicI[1, 1, *]\nMasters:\n\t" + n + sep + t + "\n\nSlaves:\n\t" + t + sep + n + "\n\n");
}

// The alternative expression: the variable's name, the terms by increasing coefficient and the
// master; the absent members are left out when the terms are built.
TEST(SchedDisplay, SimpleAlternativeLinCt) {
  SchedFixture f;
  auto* master = f.optional(0, 10, 2, 2, 2, 12);
  master->setName("M");
  auto* a = f.optional(0, 10, 2, 2, 2, 12);
  a->setName("a");
  auto* b = f.optional(0, 10, 2, 2, 2, 12);
  auto* gone = f.optional(0, 10, 2, 2, 2, 12);
  gone->setPresence(false, 10, 0);
  std::vector<ZovsIntervalVarI*> members = {a, b, gone};
  std::vector<std::int64_t> ints = {7, 3, 1};
  auto* ct = f.m.make<ZovsSimpleAlternativeLinCtI>(master, members.data(), ints.data(), 3);
  EXPECT_EQ(displayTestText(ct),
            "ZovsSimpleAlternativeLinCtI[SimpleAlternativeLinExpr = 3*ZovsInterval[0..1: 0..10 -- 2 --> 2..12] + "
            "7*a, master M]");
  std::vector<double> floats = {2.5};
  auto* unnamedMaster = f.interval(1, 1, 2, 2, 3, 3);
  auto* one = f.m.make<ZovsSimpleAlternativeLinCtI>(unnamedMaster, members.data(), floats.data(), 1);
  EXPECT_EQ(displayTestText(one),
            "ZovsSimpleAlternativeLinCtI[SimpleAlternativeLinExpr = 2.5*a, master ZovsInterval[1: 1 -- 2 --> 3]]");
}

// Float-evaluated expressions: the kind, the interval and the function's segments with their slopes.
TEST(SchedDisplay, FloatEvalExpressions) {
  SchedFixture f;
  ZovArrayAllocatorCPP heap;
  const double xs[] = {0, 10}, ys[] = {1, 4}, slopes[] = {0.5, 0};
  ZovsSegmentedFunctionI function(&heap, 3, 2, 0, xs, ys, slopes);
  const ZovsSegmentedFunctionI* fn = &function;
  EXPECT_EQ(displayTestWith([&](std::ostream& os) { fn->display(os); }), "([-inf..0):2,[0..10):1(0.5),[10..inf):4)");
  auto* a = f.interval(0, 5, 2, 2, 2, 7);
  a->setName("a");
  auto* unnamed = f.interval(1, 1, 3, 3, 4, 4);
  const struct {
    int kind;
    ZovsIntervalVarI* interval;
    const char* expected;
  } rows[] = {
      {0, a, "ZovFloatExp[StartEval:a:([-inf..0):2,[0..10):1(0.5),[10..inf):4)]"},
      {1, a, "ZovFloatExp[EndEval:a:([-inf..0):2,[0..10):1(0.5),[10..inf):4)]"},
      {2, unnamed, "ZovFloatExp[LengthEval:ZovsInterval[1: 1 -- 3 --> 4]:([-inf..0):2,[0..10):1(0.5),[10..inf):4)]"},
      {3, a, "ZovFloatExp[SizeEval:a:([-inf..0):2,[0..10):1(0.5),[10..inf):4)]"},
  };
  for (const auto& r : rows) {
    ZovsIntervalFloatEvalExpI* e = ZovsMakeIntervalFloatEval(r.kind, r.interval, fn, 0);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(displayTestText(e), r.expected) << r.kind;
  }
  ZovsIntervalFloatEvalExpI* e = ZovsMakeIntervalFloatEval(0, a, fn, 0);
  e->setName("v");
  EXPECT_EQ(displayTestText(e), "v[StartEval:a:([-inf..0):2,[0..10):1(0.5),[10..inf):4)]");
}

}  // namespace
