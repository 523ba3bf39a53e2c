/*
 * Checks how an open set reports elements to its owner, how demands register with a resource and
 * are sorted into its stacks, and how requested algorithm bits become global constraints. The
 * open-set tests compare the exact order of logged events. The demand tests attach demands with
 * setResource() and mostly let start() process them before reading the stacks and flags. The
 * constraint tests put test builders into the resource's static slots; those builders and their
 * counters are shared by the whole program, so a BuilderScope has to be in place before the first
 * use() and resets them for its test.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../sched_support.h"
#include "zovp/sched/resource.h"

namespace {

// Records what an open set tells its owner; an accept may add to the set itself.
struct Recorder : ZovsOpenSetInterface {
  std::vector<std::string> log;
  // When set, the next accept from this set adds one more element from inside the callback, which
  // is how a re-entrant add is provoked.
  ZovsOpenSetI* addOnAccept = nullptr;
  void* added = nullptr;
  // The pointer value itself is the character code, as el() makes it. It is converted back and
  // must never be dereferenced.
  static std::string name(void* e) { return std::string(1, static_cast<char>(reinterpret_cast<std::uintptr_t>(e))); }
  void accept(ZovsOpenSetI* set, void* e) override {
    log.push_back("accept " + name(e));
    if (set == addOnAccept) {
      // Cleared before the nested add, otherwise accepting the added element would add it again
      // without end.
      addOnAccept = nullptr;
      set->add(added);
    }
  }
  void reject(ZovsOpenSetI*, void* e) override { log.push_back("reject " + name(e)); }
  void onClose(ZovsOpenSetI* set) override { log.push_back("close " + std::to_string(set->getLimit())); }
  void onInit(ZovsOpenSetI*) override { log.push_back("init"); }
};

// Gives distinct, readable elements without allocating anything, since the set hands back the same
// pointers it was given.
void* el(char c) { return reinterpret_cast<void*>(static_cast<std::uintptr_t>(c)); }

using Log = std::vector<std::string>;

TEST(SchedOpenSet, ElementsAddedBeforeInitialisationAreAcceptedInPositionOrder) {
  SchedFixture f;
  Recorder r;
  auto* set = f.m.make<ZovsOpenSetI>(f.s, &r, 1);
  f.start();
  for (char c : {'a', 'b', 'c'}) set->add(el(c));
  // Before the initialisation the elements are held back; requestInit() then reports them in order
  // and calls onInit last.
  EXPECT_TRUE(r.log.empty());
  set->requestInit();
  EXPECT_EQ(r.log, (Log{"accept a", "accept b", "accept c", "init"}));
  EXPECT_TRUE(set->isInitialised());
  set->add(el('d'));
  EXPECT_EQ(r.log.back(), "accept d");
}

TEST(SchedOpenSet, ElementsBeyondTheClosingSizeAreRejected) {
  SchedFixture f;
  Recorder r;
  auto* set = f.m.make<ZovsOpenSetI>(f.s, &r, 1);
  f.start();
  set->requestInit();
  for (char c : {'a', 'b', 'c', 'd', 'e'}) set->add(el(c));
  set->close();
  // The limit becomes the size at the closing, here 5, so positions 0 to 4 are in and the sixth
  // element goes to reject().
  EXPECT_EQ(set->getLimit(), 5);
  EXPECT_EQ(r.log.back(), "close 5");
  EXPECT_TRUE(set->isClosed());
  set->add(el('f'));
  EXPECT_EQ(r.log.back(), "reject f");
  EXPECT_EQ(std::count(r.log.begin(), r.log.end(), "accept f"), 0);
  // Closing again at the same size does nothing.
  set->close();
  // The second close() must not fail or move the limit, although "f" was offered in between.
  EXPECT_EQ(set->getLimit(), 5);
}

TEST(SchedOpenSet, RequestedCloseTakesTheElementsAddedBeforeThePropagation) {
  SchedFixture f;
  Recorder r;
  auto* set = f.m.make<ZovsOpenSetI>(f.s, &r, 1);
  f.start();
  set->requestInit();
  ZovPropagationQueue* q = f.m.getQueue();
  // Freezing the queue holds back the propagation that would carry out the close, so elements can
  // still arrive after the request.
  q->freeze();
  set->requestClose();
  for (char c : {'a', 'b', 'c'}) set->add(el(c));
  // The initialisation may or may not have been reported by now; what matters is that no accept or
  // close has been.
  EXPECT_TRUE(r.log.empty() || r.log == Log{"init"});
  q->unfreeze();
  // The limit is taken when the close is carried out and not when it is requested, so the three
  // later elements count and it becomes 3.
  EXPECT_EQ(r.log, (Log{"init", "accept a", "accept b", "accept c", "close 3"}));
  set->add(el('d'));
  EXPECT_EQ(r.log.back(), "reject d");
}

TEST(SchedOpenSet, AnAddDuringTheSetsPropagationIsParkedAndReplayed) {
  SchedFixture f;
  Recorder r;
  auto* set = f.m.make<ZovsOpenSetI>(f.s, &r, 1);
  f.start();
  set->requestInit();
  // Accepting "a" adds "z" while the set is still reporting "a".
  r.addOnAccept = set;
  r.added = el('z');
  set->add(el('a'));
  // The nested element comes after the one being accepted and is neither lost nor reported twice.
  // It takes position 1.
  EXPECT_EQ(r.log, (Log{"init", "accept a", "accept z"}));
  EXPECT_EQ(set->getSize(), 2);
  EXPECT_EQ(set->getElement(1), el('z'));
}

TEST(SchedOpenSet, BacktrackingBelowAnAddRemovesTheElement) {
  SchedFixture f;
  Recorder r;
  auto* set = f.m.make<ZovsOpenSetI>(f.s, &r, 1);
  f.start();
  set->requestInit();
  f.m.pushState();
  set->add(el('a'));
  EXPECT_EQ(set->getSize(), 1);
  f.m.popState();
  EXPECT_EQ(set->getSize(), 0);
  // The log is an ordinary vector that backtracking does not restore, so the earlier "accept a"
  // has to be removed by hand.
  r.log.clear();
  set->add(el('b'));
  EXPECT_EQ(r.log, (Log{"accept b"}));
  // A close below a choice point is undone as well.
  f.m.pushState();
  set->close();
  EXPECT_TRUE(set->isClosed());
  f.m.popState();
  EXPECT_FALSE(set->isClosed());
  // An open set has no limit, which is shown as INT64_MAX; undoing the close must bring this value
  // back as well as the open state.
  EXPECT_EQ(set->getLimit(), INT64_MAX);
}

TEST(SchedOpenSet, Displays) {
  SchedFixture f;
  Recorder r;
  auto* set = f.m.make<ZovsOpenSetI>(f.s, &r, 1);
  std::ostringstream os;
  // Added before start(), so the set shows one element while still uninitialised.
  set->add(el('a'));
  set->display(os);
  EXPECT_EQ(os.str(), "ZovsOpenSetI<size=1, Not Init, open>");
  f.start();
  set->requestInit();
  set->close();
  // Empties the stream; otherwise the second display would be appended to the first.
  os.str("");
  set->setName("demands");
  set->display(os);
  EXPECT_EQ(os.str(), "demands< add size=1, closed>");
}

// ---------------------------------------------------------------------------------------------
// Demands

struct ResFixture : SchedFixture {
  // The second resource serves to provoke the errors for a demand that already belongs elsewhere.
  ZovsResourceI* r = m.make<ZovsResourceI>(s);
  ZovsResourceI* other = m.make<ZovsResourceI>(s);
};

std::string messageOf(const KivException& e) { return e.getMessage(); }

TEST(SchedDemand, ConstructionFlagsByKind) {
  struct Case {
    const char* what;
    std::uint64_t flags;
  };
  ResFixture f;
  auto* x = f.interval(0, 10, 2, 2, 2, 12);
  // The two trailing false arguments make this interval absent from the outset, and a demand on it
  // gets no flags.
  auto* gone = f.interval(0, 10, 2, 2, 2, 12, false, false);
  // Its length is fixed at 0. A pulse on it covers nothing and gets no flags, while a step still
  // changes the level and keeps the flags of an ordinary step at start.
  auto* empty = f.interval(0, 10, 0, 0, 0, 10);
  const Case cases[] = {
      {"pulse", ZovsDemandI::makeAtom(x, 1, 2, ZovsDemandI::PulseAtom)->getFlags()},
      {"step at start", ZovsDemandI::makeAtom(x, 2, 2, ZovsDemandI::StartAtom)->getFlags()},
      {"step at end", ZovsDemandI::makeAtom(x, 2, 2, ZovsDemandI::EndAtom)->getFlags()},
      {"zero height", ZovsDemandI::makeAtom(x, 0, 0, ZovsDemandI::PulseAtom)->getFlags()},
      {"absent interval", ZovsDemandI::makeAtom(gone, 1, 1, ZovsDemandI::PulseAtom)->getFlags()},
      {"empty pulse", ZovsDemandI::makeAtom(empty, 1, 1, ZovsDemandI::PulseAtom)->getFlags()},
      {"empty step", ZovsDemandI::makeAtom(empty, 1, 1, ZovsDemandI::StartAtom)->getFlags()},
      {"always in", ZovsDemandI::makeAlwaysIn(x, -3, 4)->getFlags()},
      {"fixed atom", ZovsConstDemandI::makeAtom(f.s, 0, 5, 2)->getFlags()},
      {"fixed atom, empty window", ZovsConstDemandI::makeAtom(f.s, 5, 5, 2)->getFlags()},
      {"fixed atom, zero", ZovsConstDemandI::makeAtom(f.s, 0, 5, 0)->getFlags()},
      {"fixed always in", ZovsConstDemandI::makeAlwaysIn(f.s, 0, 5, 1, 3)->getFlags()},
      {"fixed always in, empty", ZovsConstDemandI::makeAlwaysIn(f.s, 0, 5, 3, 1)->getFlags()},
      {"global range", ZovsConstDemandI::makeGlobalRange(f.s, 0, 3)->getFlags()},
      {"no state, fixed", ZovsConstDemandI::makeNoState(f.s, 0, 5)->getFlags()},
  };
  // Matched to the cases by position, so a new case needs its value at the same index here. A 0
  // marks a demand that can have no effect, such as a zero height or an empty window.
  const std::uint64_t expected[] = {0x201501, 0x1101, 0x1081, 0,      0, 0,      0x1101,    0x1503,
                                    0x1500,   0,      0,      0x1502, 0, 0x1502, 0x21000502};
  for (std::size_t i = 0; i < std::size(cases); ++i) EXPECT_EQ(cases[i].flags, expected[i]) << cases[i].what;
  auto* alwaysIn = ZovsDemandI::makeAlwaysIn(x, -3, 4);
  // The range was given as -3..4, and its lower end is raised to 0.
  EXPECT_EQ(alwaysIn->getValueMin(), 0);
  EXPECT_EQ(alwaysIn->getValueMax(), 4);
}

TEST(SchedDemand, AnAtomWithAnEmptyHeightRangeMakesItsIntervalAbsent) {
  ResFixture f;
  auto* x = f.optional(0, 10, 2, 2, 2, 12);
  // The minimum 3 exceeds the maximum 1, so no height is possible. The interval is optional, and
  // the contradiction is settled by removing it without a failure.
  ZovsDemandI* d = ZovsDemandI::makeAtom(x, 3, 1, ZovsDemandI::PulseAtom);
  EXPECT_TRUE(x->isAbsent());
  EXPECT_FALSE(d->isActive());
}

TEST(SchedDemand, AFixedTimeDemandWithAnEmptyWindowIsNeverRegistered) {
  ResFixture f;
  auto* d = ZovsConstDemandI::makeAtom(f.s, 7, 3, 2);
  EXPECT_FALSE(d->isActive());
  d->setResource(f.r, true);
  // setResource() returns without an error but leaves the demand on the default resource, and the
  // contribution set stays empty.
  EXPECT_TRUE(d->getResource()->isDefault());
  EXPECT_EQ(f.r->getContributionDemandSet()->getSize(), 0);
}

TEST(SchedDemand, SettingTheResourceAgain) {
  ResFixture f;
  auto* x = f.interval(0, 10, 2, 2, 2, 12);
  ZovsDemandI* d = ZovsDemandI::makeAtom(x, 1, 1, ZovsDemandI::PulseAtom);
  auto* c = ZovsConstDemandI::makeAtom(f.s, 0, 5, 2);
  d->setResource(f.r, true);
  c->setResource(f.r, false);
  std::uint64_t flags = d->getFlags();
  // Repeating a call with the same resource and sign is accepted and changes nothing; the counts
  // below would show a second registration.
  d->setResource(f.r, true);
  c->setResource(f.r, false);
  EXPECT_EQ(d->getFlags(), flags);
  // Counts the interval demand alone, whereas the contribution set holds the fixed-time one too,
  // hence 1 and 2.
  EXPECT_EQ(f.r->getIntervalDemandCount(), 1);
  EXPECT_EQ(f.r->getContributionDemandSet()->getSize(), 2);
  struct Case {
    const char* what;
    std::function<void()> call;
    const char* text;
  };
  const Case cases[] = {
      {"other sign", [&] { d->setResource(f.r, false); }, "Resource demand sign already set"},
      {"other sign, fixed time", [&] { c->setResource(f.r, true); }, "Resource demand sign already set"},
      {"other resource", [&] { d->setResource(f.other, true); }, "Resource demand already set"},
      {"other resource, fixed time", [&] { c->setResource(f.other, false); }, "Resource demand already set"},
  };
  for (const Case& k : cases) {
    try {
      k.call();
      ADD_FAILURE() << k.what;
    } catch (const KivsResourceSettingException& e) {
      // Finding the text at position 0 is a prefix test, so the message may go on after it.
      EXPECT_EQ(messageOf(e).rfind(k.text, 0), 0u) << k.what << ": " << messageOf(e);
    }
  }
  // The loop above catches a common exception type; these two lines check the specific ones for a
  // sign conflict and a resource conflict.
  EXPECT_THROW(d->setResource(f.r, false), KivsDemandResourceSgnSetting);
  EXPECT_THROW(c->setResource(f.other, false), KivsConstDemandResourceSetting);
  // The refused calls must leave the signs of the first registration untouched.
  EXPECT_TRUE(d->getFlags() & ZovsDemandI::Added);
  EXPECT_TRUE(c->getFlags() & ZovsDemandI::Subtracted);
}

TEST(SchedDemand, ADemandOnAnAbsentIntervalIsNotRegistered) {
  ResFixture f;
  auto* x = f.optional(0, 10, 2, 2, 2, 12);
  ZovsDemandI* d = ZovsDemandI::makeAtom(x, 1, 1, ZovsDemandI::StartAtom);
  // The demand was built while the interval could still be present, so its absence has to be
  // noticed by setResource().
  x->setInitialPresence(false);
  d->setResource(f.r, true);
  EXPECT_TRUE(d->getResource()->isDefault());
  EXPECT_EQ(f.r->getIntervalDemandCount(), 0);
}

TEST(SchedDemand, ProcessingFillsTheStacksAndTheResourceFlags) {
  ResFixture f;
  auto* x = f.interval(0, 10, 2, 2, 2, 12);
  auto* y = f.interval(0, 10, 2, 2, 2, 12);
  ZovsDemandI* plus = ZovsDemandI::makeAtom(x, 1, 2, ZovsDemandI::PulseAtom);
  ZovsDemandI* minus = ZovsDemandI::makeAtom(y, 1, 1, ZovsDemandI::EndAtom);
  ZovsDemandI* range = ZovsDemandI::makeAlwaysIn(y, 1, 3);
  auto* fixed = ZovsConstDemandI::makeAtom(f.s, 0, 5, 2);
  plus->setResource(f.r, true);
  minus->setResource(f.r, false);
  range->setResource(f.r, true);
  fixed->setResource(f.r, true);
  f.start();
  // Both signs share one stack: the added pulse and the subtracted step make 2. The always-in
  // range goes to the constraint demands, and the fixed-time atom has a stack of its own.
  EXPECT_EQ(f.r->getIntervalContributions().size(), 2);
  EXPECT_EQ(f.r->getIntervalConstraintDemands().size(), 1);
  EXPECT_EQ(f.r->getConstContributions().size(), 1);
  std::uint64_t flags = f.r->getFlags();
  EXPECT_TRUE(flags & ZovsResourceI::HasActiveDemand);
  EXPECT_TRUE(flags & ZovsResourceI::SignedTimetable);
  EXPECT_TRUE(flags & ZovsResourceI::SomeSubtracted);
  EXPECT_TRUE(flags & ZovsResourceI::NoZeroHeight);
  // The indices follow the registration order.
  EXPECT_EQ(plus->getIndex(), 0);
  EXPECT_EQ(minus->getIndex(), 1);
  EXPECT_EQ(range->getIndex(), 2);
}

TEST(SchedDemand, AContributionWithMaximumHeightZeroIsRegisteredButNotStacked) {
  ResFixture f;
  auto* x = f.interval(0, 10, 2, 2, 2, 12);
  ZovsDemandI* d = ZovsDemandI::makeAtom(x, 0, 2, ZovsDemandI::StartAtom);
  d->setResource(f.r, true);
  // Cuts the height range 0..2 down to 0 before start(). The demand is already registered, so it
  // stays in the set, but processing finds it null and does not stack it.
  d->setValueMax(0, 14, 23);
  EXPECT_TRUE(d->isNull());
  f.start();
  EXPECT_EQ(f.r->getContributionDemandSet()->getSize(), 1);
  EXPECT_EQ(f.r->getIntervalContributions().size(), 0);
}

TEST(SchedDemand, ADemandAddedToAClosedSet) {
  ResFixture f;
  auto* x = f.optional(0, 10, 2, 2, 2, 12);
  f.start();
  f.r->activateSets();
  // Closed while empty, so its limit is 0 and any later demand is one too many.
  f.r->closeContributionSet(false);
  ZovsDemandI* d = ZovsDemandI::makeAtom(x, 1, 1, ZovsDemandI::PulseAtom);
  d->setResource(f.r, true);
  // The optional interval is the way out for a rejected demand: it becomes absent and the schedule
  // goes on.
  EXPECT_TRUE(x->isAbsent());
  auto* c = ZovsConstDemandI::makeAtom(f.s, 0, 5, 2);
  // A fixed-time demand has no interval that could be dropped, so its rejection is a failure. The
  // cause names the resource and carries the window 0 and 5 as its values.
  EXPECT_THROW(c->setResource(f.r, true), ZovKSRFailException);
  EXPECT_EQ(f.s->getFailureCause().resource, f.r);
  EXPECT_EQ(f.s->getFailureCause().code1, 2);
  EXPECT_EQ(f.s->getFailureCause().code2, 1);
  EXPECT_EQ(f.s->getFailureCause().value1, 0);
  EXPECT_EQ(f.s->getFailureCause().value2, 5);
}

TEST(SchedDemand, TwoStateRequirementsWithDisjointRanges) {
  for (bool constant : {false, true}) {
    ResFixture f;
    // The length may be 0 to 5, so the interval can shrink to nothing when its requirements
    // contradict each other.
    auto* x = f.interval(0, 10, 0, 5, 0, 15);
    ZovsStateRequirement a;
    a.rangeGiven = true;
    a.low = 1;
    a.high = 2;
    ZovsStateRequirement b = a;
    // [4, 6] has no value in common with [1, 2], so no state meets both requirements.
    b.low = 4;
    b.high = 6;
    b.constant = constant;
    ZovsDemandI* first = ZovsDemandI::makeStateRequirement(x, a);
    ZovsDemandI* second = ZovsDemandI::makeStateRequirement(x, b);
    // The second merges into the first (it is inactive for the algorithms).
    second->setFlags(second->getFlags() & ~ZovsDemandI::Active);
    first->setResource(f.r, true);
    second->setResource(f.r, true);
    f.start();
    if (constant) {
      // With a constant requirement the conflict forces the length to 0. Otherwise the first
      // requirement is merely marked as having no range, and the length keeps its maximum of 5.
      EXPECT_EQ(x->getLengthMax(), 0) << constant;
    } else {
      EXPECT_TRUE(first->getRequirement().getFlags() & ZovsFlaggedRange::NoRange);
      EXPECT_EQ(x->getLengthMax(), 5);
    }
  }
}

TEST(SchedDemand, WindowsAndFreeHeight) {
  ResFixture f;
  // Window positions are shifted by the horizon: time t appears as H + t.
  constexpr std::int64_t H = ZovsHorizon;
  auto* x = f.interval(0, 10, 3, 3, 3, 13);
  ZovsDemandI* pulse = ZovsDemandI::makeAtom(x, 1, 4, ZovsDemandI::PulseAtom);
  ZovsDemandI* end = ZovsDemandI::makeAtom(x, 2, 2, ZovsDemandI::EndAtom);
  ZovsDemandWindow w;
  ASSERT_TRUE(pulse->getWindow(w));
  EXPECT_EQ(w.first, H);
  EXPECT_EQ(w.firstMax, H + 10);
  // Last positions are inclusive, so an end of 3 to 13 gives 2 to 12 here.
  EXPECT_EQ(w.lastMin, H + 2);
  EXPECT_EQ(w.last, H + 12);
  ASSERT_TRUE(end->getWindow(w));
  EXPECT_EQ(w.first, H + 3);
  EXPECT_EQ(w.firstMax, H + 13);
  // A step never drops back, so its effect lasts up to the last position 2 * H - 1, whatever the
  // interval's end.
  EXPECT_EQ(w.lastMin, 2 * H - 1);
  EXPECT_EQ(pulse->getFreeHeight(), 4);
  EXPECT_EQ(end->getFreeHeight(), 2);
  EXPECT_FALSE(end->isSettled());
  f.start();
  // Start and length are now fixed, so the pulse surely covers [5, 8) with at least 1: of its
  // maximum 4, 3 remain free. The step's height is exactly 2, so nothing remains and it is
  // settled.
  x->setStartRange(5, 5, 4, 0);
  EXPECT_EQ(pulse->getFreeHeight(), 3);
  EXPECT_EQ(end->getFreeHeight(), 0);
  EXPECT_TRUE(end->isSettled());
  EXPECT_FALSE(pulse->isSettled());
}

// ---------------------------------------------------------------------------------------------
// Global constraints

struct TestConstraint : ZovsResourceGlobalConstraintI {
  // Counts how often it is posted and keeps the full flag, so a test can see a single constraint
  // serving several requests.
  TestConstraint(ZovsResourceI* r, bool full) : ZovsResourceGlobalConstraintI(r), full(full) {}
  void post() override { ++posts; }
  bool full;
  int posts = 0;
};

int gBuilt = 0;
std::vector<std::pair<int, std::uint64_t>> gVariantCalls;

ZovsResourceGlobalConstraintI* buildTest(ZovsResourceI* r, ZovsResourceGlobalConstraintI* existing, bool full) {
  // Called with the slot's existing constraint, it widens that one and returns it without counting
  // a build. The flag can only turn on, so a later plain request does not undo a full one. The
  // cast relies on the slot having been filled by this builder.
  if (existing) {
    static_cast<TestConstraint*>(existing)->full |= full;
    return existing;
  }
  ++gBuilt;
  return r->getManager()->make<TestConstraint>(r, full);
}

// Installs a builder (the test builder, or none) in every slot and gives the slots back their
// builders afterwards.
struct BuilderScope {
  // Filled for every slot, the timetable's included, so the destructor can write them all back in
  // one loop.
  ZovsResourceI::Builder previous[ZovsResourceI::SlotCount] = {};
  explicit BuilderScope(ZovsResourceI::Builder builder = buildTest) {
    gBuilt = 0;
    gVariantCalls.clear();
    for (int s = 0; s < ZovsResourceI::SlotCount; ++s) {
      previous[s] = ZovsResourceI::getBuilder(static_cast<ZovsResourceI::Slot>(s));
      // The timetable slot keeps its own builder; just the other slots get the one passed in,
      // where nullptr means no provider.
      if (s != ZovsResourceI::TimetableSlot) ZovsResourceI::setBuilder(static_cast<ZovsResourceI::Slot>(s), builder);
    }
    // The hook records the operation and the bits it is given, and applies nothing to the
    // constraint.
    ZovsResourceI::setVariantHook([](ZovsResourceGlobalConstraintI*, ZovsResourceI::VariantOperation op,
                                     std::uint64_t bits) { gVariantCalls.emplace_back(op, bits); });
  }
  ~BuilderScope() {
    for (int s = 0; s < ZovsResourceI::SlotCount; ++s)
      ZovsResourceI::setBuilder(static_cast<ZovsResourceI::Slot>(s), previous[s]);
    ZovsResourceI::setVariantHook(nullptr);
  }
};

TEST(SchedGlobalConstraints, BitsAlreadyInUseDoNothing) {
  BuilderScope scope;
  ResFixture f;
  f.r->use(0x40 | 0x400);
  std::int64_t size = f.r->getGlobalConstraintSet()->getSize();
  // Taken after the first use(), so the comparison shows that the repeated request neither adds a
  // constraint nor calls the hook.
  auto calls = gVariantCalls.size();
  f.r->use(0x40 | 0x400);
  EXPECT_EQ(f.r->getGlobalConstraintSet()->getSize(), size);
  EXPECT_EQ(gVariantCalls.size(), calls);
  EXPECT_EQ(f.r->getAlgorithmsInUse(), 0x440u);
}

TEST(SchedGlobalConstraints, VariantsOfOneGroupReplaceEachOther) {
  BuilderScope scope;
  ResFixture f;
  f.r->use(0x2000000);
  EXPECT_EQ(f.r->getAlgorithmsInUse(), 0x2000000u);
  // 0x400 and 0x2000000 belong to one group, so the later request removes the earlier bit instead
  // of joining it.
  f.r->use(0x400);
  EXPECT_EQ(f.r->getAlgorithmsInUse(), 0x400u);
  f.r->use(0x2000000);
  EXPECT_EQ(f.r->getAlgorithmsInUse(), 0x2000000u);
  // Variants of other groups stay.
  f.r->use(0x1000);
  EXPECT_EQ(f.r->getAlgorithmsInUse(), 0x2001000u);
  EXPECT_EQ(gVariantCalls.back(), (std::pair<int, std::uint64_t>{ZovsResourceI::InstallVariants, 0x1000}));
  try {
    // Within one call there is no later request that could win, so two variants of a group are
    // refused.
    f.r->use(0x400 | 0x800);
    ADD_FAILURE();
  } catch (const KivInvalidParameterException& e) {
    EXPECT_STREQ(e.getMessage(), "ZovsResource::use: Can't use two variants of the same algorithm in the same time.");
  }
  // The refused call must leave the bits as they were, with neither 0x400 nor 0x800 taken over.
  EXPECT_EQ(f.r->getAlgorithmsInUse(), 0x2001000u);
  // One edge-finding constraint serves every variant.
  EXPECT_EQ(gBuilt, 1);
}

TEST(SchedGlobalConstraints, AConstraintRequestedThroughTwoBitsIsAddedOnce) {
  BuilderScope scope;
  ResFixture f;
  // One bit requests three constraints: 0x4 brings 0x10 and 0x20 along, which gives 0x34.
  f.r->use(0x4);
  // The precedence graph brings the automatic ranking and the transitions.
  EXPECT_EQ(f.r->getAlgorithmsInUse(), 0x34u);
  EXPECT_EQ(f.r->getGlobalConstraintSet()->getSize(), 3);
  // The second bit leads to the constraint already in the slot, so the set stays at 3 and no
  // fourth build is counted.
  f.r->use(0x8);
  EXPECT_EQ(f.r->getGlobalConstraintSet()->getSize(), 3);
  EXPECT_EQ(gBuilt, 3);
  auto* pg = static_cast<TestConstraint*>(f.r->getConstraint(ZovsResourceI::PrecGraphSlot));
  ASSERT_NE(pg, nullptr);
  EXPECT_TRUE(pg->full);
  f.start();
  f.r->activateSets();
  EXPECT_EQ(pg->posts, 1);
  EXPECT_EQ(f.r->getActiveConstraints().size(), 3);
}

TEST(SchedGlobalConstraints, RequestsWithoutAProviderAreRecorded) {
  BuilderScope none(nullptr);
  ResFixture f;
  f.r->use(0x4 | 0x40 | 0x200 | 0x1);
  // The requested bits make 0x245, and the 0x30 that comes with 0x4 makes it 0x275. They are
  // recorded even though no constraint is built.
  EXPECT_EQ(f.r->getAlgorithmsInUse(), 0x275u);
  EXPECT_EQ(f.r->getGlobalConstraintSet()->getSize(), 0);
  try {
    f.r->use(0x100);
    ADD_FAILURE();
  } catch (const KivNotYetImplementedException& e) {
    EXPECT_STREQ(e.getMessage(), "Not yet implemented");
  }
}

TEST(SchedGlobalConstraints, SwitchingOff) {
  ResFixture f;
  auto* c = f.m.make<TestConstraint>(f.r, false);
  f.r->addGlobalConstraint(c);
  f.start();
  f.r->activateSets();
  EXPECT_EQ(f.r->getActiveConstraints().size(), 1);
  // Refused until setSwitchable() is called. After that, the argument false still throws, with
  // another exception type.
  EXPECT_THROW(c->switchOff(true), KivsNotSwitchableException);
  c->setSwitchable();
  EXPECT_THROW(c->switchOff(false), KivNotYetImplementedException);
  c->switchOff(true);
  // The constraint moves from the active list to the switched-off one and is not destroyed, so its
  // flags can still be read.
  EXPECT_EQ(f.r->getActiveConstraints().size(), 0);
  EXPECT_EQ(f.r->getSwitchedOffConstraints().size(), 1);
  EXPECT_TRUE(c->getFlags() & ZovsResourceGlobalConstraintI::SwitchedOff);
}

// Counts the hooks it receives.
struct HookCounter : ZovsResourceGlobalConstraintI {
  explicit HookCounter(ZovsResourceI* r) : ZovsResourceGlobalConstraintI(r) {}
  void onDemandAdded(ZovsDemandI*) override { ++added; }
  void onDemandIntervalChanged(ZovsDemandI*) override { ++moved; }
  void onDemandPresenceFixed(ZovsDemandI*) override { ++presence; }
  void onDemandValueChanged(ZovsDemandI*) override { ++value; }
  void onDemandChanged(ZovsDemandI*) override { ++changed; }
  void onLevelMaxChanged() override { ++levelMax; }
  // onDemandChanged is counted apart from the specific hooks, which lets a test see that one event
  // can call both.
  int added = 0, moved = 0, presence = 0, value = 0, changed = 0, levelMax = 0;
};

TEST(SchedGlobalConstraints, IntervalEventsReachTheConstraintsInForce) {
  ResFixture f;
  auto* x = f.optional(0, 10, 2, 2, 2, 12);
  ZovsDemandI* d = ZovsDemandI::makeAtom(x, 1, 3, ZovsDemandI::PulseAtom);
  d->setResource(f.r, true);
  auto* h = f.m.make<HookCounter>(f.r);
  f.r->addGlobalConstraint(h);
  f.start();
  // The demands known at the set-up were processed before the constraint was posted.
  EXPECT_EQ(h->added, 0);
  // Attached after start(), this demand is processed at once and is the first one the posted
  // constraint hears about.
  ZovsDemandI::makeAtom(f.interval(0, 10, 2, 2, 2, 12), 1, 1, ZovsDemandI::EndAtom)->setResource(f.r, true);
  EXPECT_EQ(h->added, 1);
  x->setStartMin(2, 4, 0);
  EXPECT_EQ(h->moved, 1);
  // A move calls the specific hook and the general one. The height change below does the same,
  // which brings this count to 2.
  EXPECT_EQ(h->changed, 1);
  d->setValueMax(2, 14, 23);
  EXPECT_EQ(h->value, 1);
  EXPECT_EQ(h->changed, 2);
  EXPECT_EQ(d->getValueMax(), 2);
  x->setPresence(false, 10, 0);
  EXPECT_EQ(h->presence, 1);
  // The absent interval's demand leaves the contributions; the other one stays.
  EXPECT_EQ(f.r->getIntervalContributions().size(), 1);
  f.r->setLevelMax(5, 23);
  EXPECT_EQ(h->levelMax, 1);
  EXPECT_EQ(f.r->getLevelMax(), 5);
  // A level maximum of -1 cannot be met here, so the call throws, and the cause can then be read
  // from the schedule.
  EXPECT_THROW(f.r->setLevelMax(-1, 23), ZovKSRFailException);
  EXPECT_EQ(f.s->getFailureCause().code1, 14);
}

}  // namespace
