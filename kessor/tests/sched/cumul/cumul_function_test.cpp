// The level of a cumul function read through its timetable, and the piecewise-constant reading of
// a single atom, against hand-computed values.
#include <gtest/gtest.h>

#include <string>

#include "../timetable/timetable_support.h"
#include "zovp/sched/cumul_function.h"

namespace {

constexpr std::int64_t kTMin = ZovsTimeMin;
constexpr std::int64_t kTMax = ZovsTimeMax;

// The detail text of an engine exception, which its print starts with.
template <class F>
std::string raisedText(F f) {
  try {
    f();
  } catch (const KivEngineException& e) {
    return e.getMessage();
  }
  // Returning a text instead of failing here lets the caller's prefix check fail and report its
  // own line.
  return "(nothing raised)";
}

// Looking only at position 0 checks the fixed start of a message, so whatever values follow it do
// not matter.
bool startsWith(const std::string& s, const char* prefix) { return s.rfind(prefix, 0) == 0; }

// The base fixture has to build the resource r first, because the function is made on it. In the
// tests that start with go(), algorithm 1 gives a timetable with an unsigned level and algorithm 2
// one without.
struct CumulFunctionFixture : TTFixture {
  ZovsCumulFunctionI* f;
  explicit CumulFunctionFixture(int algorithm) : TTFixture(algorithm) { f = m.make<ZovsCumulFunctionI>(r); }
};

TEST(CumulFunction, WithoutTimetableEveryReadIsOutsideTheDefinition) {
  CumulFunctionFixture fx(2);
  EXPECT_EQ(fx.r->getCumulFunction(), fx.f);
  // Nothing has started propagation, so even times inside the horizon have no value. The same
  // numbers, used as segment indices, are refused too.
  for (std::int64_t t : {std::int64_t{0}, kTMin, kTMax - 3}) {
    EXPECT_TRUE(startsWith(raisedText([&] { fx.f->getValue(t); }), "Abscissa not in function definition")) << t;
    EXPECT_TRUE(startsWith(raisedText([&] { fx.f->getSegmentValue(t); }), "Invalid function segment")) << t;
  }
}

TEST(CumulFunction, CapacityTimetableLevelsAndTheirFixedness) {
  CumulFunctionFixture fx(2);
  fx.pulse(2, 2, 5, 5, 3, 5);    // [2, 7) with a height in [3, 5]
  fx.pulse(10, 10, 2, 2, 5, 5);  // [10, 12) with 5
  fx.capacity(10);
  fx.go();
  ASSERT_TRUE(fx.f->getTimetable());
  EXPECT_FALSE(fx.f->hasUnsignedLevel());
  // At time 3 the first pulse surely runs, but its height may be 3, 4 or 5, so there is no single
  // level to return.
  EXPECT_TRUE(startsWith(raisedText([&] { fx.f->getValue(3); }), "Function not fixed"));
  struct Case {
    std::int64_t t, level;
  };
  // Ends are exclusive: 7 and 12 already read 0. The last readable time is kTMax - 1, while kTMax
  // itself is refused below.
  for (Case c : {Case{kTMin, 0}, Case{1, 0}, Case{7, 0}, Case{10, 5}, Case{11, 5}, Case{12, 0}, Case{kTMax - 1, 0}})
    EXPECT_EQ(fx.f->getValue(c.t), c.level) << c.t;
  EXPECT_TRUE(startsWith(raisedText([&] { fx.f->getValue(kTMax); }), "Abscissa not in function definition"));
  EXPECT_TRUE(startsWith(raisedText([&] { fx.f->getValue(kTMin - 1); }), "Abscissa not in function definition"));
  // Segments: (-inf, 2) 0, [2, 7) [3..5], [7, 10) 0, [10, 12) 5, [12, +inf) 0.
  std::int64_t n = fx.f->getSegmentCount();
  ASSERT_EQ(n, 5);
  EXPECT_EQ(fx.f->getSegmentValue(0), 0);
  EXPECT_TRUE(startsWith(raisedText([&] { fx.f->getSegmentValue(1); }), "Function not fixed on segment"));
  EXPECT_EQ(fx.f->getSegmentValue(3), 5);
  EXPECT_EQ(fx.f->getSegmentStart(3), 10);
  EXPECT_EQ(fx.f->getSegmentEnd(3), 12);
  // Valid indices run from 0 to n - 1, so n is the first one past the end.
  EXPECT_TRUE(startsWith(raisedText([&] { fx.f->getSegmentValue(n); }), "Invalid function segment"));
  EXPECT_TRUE(startsWith(raisedText([&] { fx.f->getSegmentValue(-1); }), "Invalid function segment"));
  // Told that its demands changed, the function computes its segments again.
  fx.f->invalidate();
  // The timetable is asked before the function, because the function's own getSegmentCount()
  // rebuilds the segments and would hide that they had been dropped.
  EXPECT_EQ(fx.f->getTimetable()->getSegmentCount(), 0);
  EXPECT_EQ(fx.f->getSegmentCount(), 5);
  // Fixing the height completes the function.
  fx.ds[0]->setValueRange(4, 4, 13, 13);
  fx.propagate();
  // With the height fixed at 4 each segment has one level, so time 3, refused earlier, can now be
  // read.
  EXPECT_EQ(fx.f->getValue(3), 4);
  EXPECT_TRUE(fx.f->isComplete());
}

TEST(CumulFunction, UnsignedTimetableReadsTheCapacityWhereNoSlackIsLeft) {
  CumulFunctionFixture fx(1);
  fx.pulse(0, 2, 5, 5, 4, 4);  // start in [0, 2]: sure on [2, 5)
  fx.capacity(4);
  fx.go();
  ASSERT_TRUE(fx.f->getTimetable());
  EXPECT_TRUE(fx.f->hasUnsignedLevel());
  // The pulse surely runs at 2 and 4 and uses the whole capacity of 4. With no slack left, the
  // level must equal the capacity.
  EXPECT_EQ(fx.f->getValue(2), 4);
  EXPECT_EQ(fx.f->getValue(4), 4);
  // Wherever some capacity is left the level is open.
  for (std::int64_t t : {-1, 0, 6, 7})
    EXPECT_TRUE(startsWith(raisedText([&] { fx.f->getValue(t); }), "Function not fixed")) << t;
  EXPECT_FALSE(fx.f->isComplete());
  // A failure is reported with its two cause codes and ends the test, since the checks below would
  // mean nothing after it.
  try {
    fx.xs[0]->setStartMax(0, 5, 32);
    fx.propagate();
  } catch (const ZovKSRFailException&) {
    ADD_FAILURE() << "failed " << fx.s->getFailureCause().code1 << " " << fx.s->getFailureCause().code2;
    return;
  }
  // A latest start of 0 fixes the pulse on [0, 5). The function is then complete, and even the
  // level 0 at time 5 can be read despite the slack there.
  EXPECT_EQ(fx.f->getValue(0), 4);
  EXPECT_EQ(fx.f->getValue(5), 0);
  EXPECT_TRUE(fx.f->isComplete());
}

TEST(CumulFunction, ActivationWithTheSignedTimetableFlag) {
  CumulFunctionFixture fx(1);
  fx.pulse(0, 0, 2, 2, 1, 1);
  // Algorithm 1 alone would give the unsigned level; the true argument asks for the signed
  // timetable as well. It is passed before the contribution set is closed and propagation starts.
  fx.f->activate(true);
  EXPECT_NE(fx.r->getFlags() & ZovsResourceI::SignedTimetable, 0u);
  EXPECT_NE(fx.r->getAlgorithmsInUse() & 0x2, 0u);
  fx.r->closeContributionSet(false);
  fx.start();
  EXPECT_FALSE(fx.f->hasUnsignedLevel());
  EXPECT_EQ(fx.f->getValue(1), 1);
  std::ostringstream os;
  fx.f->display(os);
  EXPECT_EQ(os.str(), "ZovsCumulFunction");
}

// ---------------------------------------------------------------------------------------------
// Atoms

struct Segment {
  std::int64_t start, end, value;
};

// Describes one fixed atom by its start, length and height ranges. Its expected segments cover the
// horizon from kTMin to kTMax without gaps, each one starting where the previous ends.
struct AtomCase {
  const char* what;
  ZovsDemandI::AtomKind kind;
  std::int64_t sMin, sMax, lMin, lMax, hMin, hMax;
  bool present, absent;
  std::vector<Segment> segments;
};

TEST(CumulAtom, SegmentsOfFixedAtoms) {
  // A pulse normally has three segments, but one that starts at kTMin has nothing before it and
  // keeps two. Absence, length 0 and height 0 each leave a single segment of value 0. The step at
  // end comes from start 5 plus length 4, which is 9.
  const std::vector<AtomCase> cases = {
      {"step at start at 5", ZovsDemandI::StartAtom, 5, 5, 0, 0, 3, 3, true, false, {{kTMin, 5, 0}, {5, kTMax, 3}}},
      {"step at end at 9", ZovsDemandI::EndAtom, 5, 5, 4, 4, 2, 2, true, false, {{kTMin, 9, 0}, {9, kTMax, 2}}},
      {"pulse on [2, 7)",
       ZovsDemandI::PulseAtom,
       2,
       2,
       5,
       5,
       4,
       4,
       true,
       false,
       {{kTMin, 2, 0}, {2, 7, 4}, {7, kTMax, 0}}},
      {"pulse from the horizon's start",
       ZovsDemandI::PulseAtom,
       kTMin,
       kTMin,
       5,
       5,
       4,
       4,
       true,
       false,
       {{kTMin, kTMin + 5, 4}, {kTMin + 5, kTMax, 0}}},
      {"absent pulse", ZovsDemandI::PulseAtom, 2, 2, 5, 5, 4, 4, false, true, {{kTMin, kTMax, 0}}},
      {"pulse of length 0", ZovsDemandI::PulseAtom, 2, 2, 0, 0, 4, 4, true, false, {{kTMin, kTMax, 0}}},
      {"inactive (height 0)", ZovsDemandI::StartAtom, 2, 2, 1, 1, 0, 0, true, false, {{kTMin, kTMax, 0}}},
  };
  for (const AtomCase& c : cases) {
    SCOPED_TRACE(c.what);
    SchedFixture fx;
    // The last two arguments say that the interval must be present and that it may be present; an
    // absent case passes false for both.
    auto* x = fx.interval(c.sMin, c.sMax, c.lMin, c.lMax, c.sMin + c.lMin, c.sMax + c.lMax, c.present, !c.absent);
    ZovsDemandI* d = ZovsDemandI::makeAtom(x, c.hMin, c.hMax, c.kind);
    ASSERT_TRUE(d->isInstantiated());
    ASSERT_EQ(d->getNumberOfSegments(), static_cast<std::int64_t>(c.segments.size()));
    for (std::size_t i = 0; i < c.segments.size(); ++i) {
      auto k = static_cast<std::int64_t>(i);
      EXPECT_EQ(d->getSegmentStart(k), c.segments[i].start) << i;
      EXPECT_EQ(d->getSegmentEnd(k), c.segments[i].end) << i;
      EXPECT_EQ(d->getSegmentValue(k), c.segments[i].value) << i;
      // The value inside each segment, at its first and its last time.
      EXPECT_EQ(d->getValue(c.segments[i].start), c.segments[i].value) << i;
      // Segment ends are exclusive, so the last time inside is end - 1: for the pulse on [2, 7)
      // this reads time 6.
      EXPECT_EQ(d->getValue(c.segments[i].end - 1), c.segments[i].value) << i;
    }
    auto n = static_cast<std::int64_t>(c.segments.size());
    for (std::int64_t bad : {n, std::int64_t{-1}}) {
      EXPECT_TRUE(startsWith(raisedText([&] { d->getSegmentStart(bad); }), "Invalid segment of atom"));
      EXPECT_TRUE(startsWith(raisedText([&] { d->getSegmentEnd(bad); }), "Invalid segment of atom"));
      EXPECT_TRUE(startsWith(raisedText([&] { d->getSegmentValue(bad); }), "Invalid segment of atom"));
    }
    EXPECT_TRUE(startsWith(raisedText([&] { d->getValue(kTMax + 1); }), "Invalid abscissa of atom"));
    EXPECT_TRUE(startsWith(raisedText([&] { d->getValue(kTMin - 1); }), "Invalid abscissa of atom"));
  }
}

TEST(CumulAtom, ValuesAtTheEdgesOfTheHorizonAndOfThePulse) {
  SchedFixture fx;
  ZovsDemandI* step = ZovsDemandI::makeAtom(fx.interval(5, 5, 0, 0, 5, 5), 3, 3, ZovsDemandI::StartAtom);
  // An atom still has a value at kTMax, unlike the function read through its timetable; for an
  // atom the first refused time is kTMax + 1.
  EXPECT_EQ(step->getValue(kTMax), 3);
  EXPECT_EQ(step->getValue(4), 0);
  ZovsDemandI* pulse = ZovsDemandI::makeAtom(fx.interval(2, 2, 5, 5, 7, 7), 4, 4, ZovsDemandI::PulseAtom);
  EXPECT_EQ(pulse->getValue(6), 4);
  EXPECT_EQ(pulse->getValue(7), 0);
  EXPECT_EQ(pulse->getValue(2), 4);
  EXPECT_EQ(pulse->getValue(1), 0);
}

TEST(CumulAtom, UnfixedAtomsCountTheirWindowButHaveNoValue) {
  SchedFixture fx;
  // A pulse that can start in [0, 10] with length 3: window [0, 13).
  ZovsDemandI* pulse = ZovsDemandI::makeAtom(fx.interval(0, 10, 3, 3, 3, 13), 2, 2, ZovsDemandI::PulseAtom);
  EXPECT_FALSE(pulse->isInstantiated());
  EXPECT_EQ(pulse->getNumberOfSegments(), 3);
  EXPECT_EQ(pulse->getSegmentStart(1), 0);
  // The window runs from the earliest start, 0, to the latest end, 10 + 3 = 13.
  EXPECT_EQ(pulse->getSegmentEnd(1), 13);
  EXPECT_TRUE(startsWith(raisedText([&] { pulse->getValue(5); }), "Atom not fixed"));
  // Fixedness is checked before the range: a time beyond the horizon, refused as an invalid
  // abscissa on a fixed atom, is reported here as not fixed.
  EXPECT_TRUE(startsWith(raisedText([&] { pulse->getValue(kTMax + 1); }), "Atom not fixed"));
  EXPECT_TRUE(startsWith(raisedText([&] { pulse->getSegmentValue(1); }), "Atom not fixed"));
  // A fixed interval with a height range is not fixed either.
  ZovsDemandI* ranged = ZovsDemandI::makeAtom(fx.interval(0, 0, 3, 3, 3, 3), 1, 4, ZovsDemandI::StartAtom);
  EXPECT_FALSE(ranged->isInstantiated());
  // An optional interval is not fixed.
  ZovsDemandI* optional = ZovsDemandI::makeAtom(fx.optional(0, 0, 3, 3, 3, 3), 2, 2, ZovsDemandI::PulseAtom);
  EXPECT_FALSE(optional->isInstantiated());
  EXPECT_TRUE(startsWith(raisedText([&] { optional->getValue(1); }), "Atom not fixed"));
}

TEST(CumulAtom, SegmentErrorsNameTheDemandAndTheIndex) {
  // With a null demand the display function adds nothing, so only the index follows the text.
  KivsAtomSegment e("Invalid segment of atom", nullptr, ZovsDisplayDemand, 7, "src/zovsresourcei",
                    "ZovsDemandI::getSegmentStart", 1);
  EXPECT_EQ(e.getMessage(), std::string("Invalid segment of atom: 7"));
}

}  // namespace
