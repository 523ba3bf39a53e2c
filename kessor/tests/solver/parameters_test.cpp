// The parameter table over its whole extent, the validating change, and the setters observed
// through the fields they govern.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <set>
#include <sstream>
#include <string>

#include "zovp/kessor.h"

namespace {

// Checks a table of solver parameters and the setters that carry a changed value into the solver
// and its manager. Each test gets its own environment and handle; it changes a value through the
// implementation or the public handle, then reads back the table record, the field behind a getter
// or the error text. Members initialise in declaration order, each from an earlier one, so they
// must not be reordered, and the destructor ends the solver before the environment it was built
// on.
struct Parameters : ::testing::Test {
  KivEnv env;
  KivCP cp{env};
  KivCPI* s = cp.getImpl();
  ZovParamManager* table = s->getParameters();
  ~Parameters() override {
    cp.end();
    env.end();
  }
  // Turns the outcome of a change into text, so a test can check acceptance and refusal alike: ""
  // means the value was taken. Anything that is not a KivCP::Exception escapes and fails the test.
  std::string message(KivInt id, double value, bool internal = false) {
    try {
      s->setParameter(id, value, internal);
    } catch (const KivCP::Exception& e) {
      return e.getMessage();
    }
    return "";
  }
};

TEST_F(Parameters, IteratorVisitsTheVisibleAndAllParameters) {
  KivInt visible = 0, all = 0;
  std::set<KivInt> ids;
  // The flag decides whether internal records are visited; with false the highest id met is 1018,
  // and the 119 internal ones (242 - 123) are skipped.
  for (ZovParamIterator it(s, false); it.ok(); ++it) {
    ++visible;
    ids.insert(it.getIndex());
    EXPECT_EQ(it.current()->internal, 0);
  }
  for (ZovParamIterator it(s, true); it.ok(); ++it) ++all;
  EXPECT_EQ(visible, 123);
  EXPECT_EQ(all, 242);
  // Ids are sparse: these have no record and give null, so code that walks ids by number must test
  // for it.
  for (KivInt gap : {0, 19, 20, 21, 26, 49, 111, 1000}) EXPECT_EQ(table->getParameter(gap), nullptr) << gap;
  EXPECT_EQ(*ids.begin(), 1);
  EXPECT_EQ(*ids.rbegin(), 1018);
  // The length counts id slots, not records, which is why it is far larger than 242.
  EXPECT_EQ(table->getLength(), 1138);
}

TEST_F(Parameters, EveryNameFindsItsIdAndEveryValueNameItsKey) {
  for (ZovParamIterator it(s, true); it.ok(); ++it) {
    const ZovParamRecord* r = it.current();
    EXPECT_EQ(r->id, it.getIndex());
    EXPECT_EQ(table->getIdByName(r->name), r->id) << r->name;
    std::string lower = r->name;
    // The cast to unsigned char is needed because std::tolower is undefined for negative values
    // other than EOF.
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    EXPECT_EQ(table->getParameterByName(lower.c_str()), r) << r->name;
    // Holds only on a fresh solver, before any change has been made.
    EXPECT_EQ(r->value, r->defaultValue) << r->name;
    EXPECT_EQ(r->internal, r->id >= 1019 ? 1 : 0);
    // For example id 1003, TimeLimit, must give 1 and id 9, FailLimit, must give 0.
    EXPECT_EQ(r->kind, (r->id >= 1116 || (r->id >= 1001 && r->id <= 1018) || r->id == 17 || r->id == 37) ? 1 : 0)
        << r->name;
  }
  EXPECT_EQ(table->getValueNames().size(), 39u);
  for (const auto& v : table->getValueNames()) {
    // A starting value that shows up in the comparison below if the lookup reports success without
    // writing the key.
    double key = -100;
    EXPECT_TRUE(table->getValueByName(v.name, key));
    EXPECT_EQ(key, static_cast<double>(v.key)) << v.name;
    EXPECT_STREQ(table->getName(v.key), v.name);
  }
  EXPECT_EQ(table->getIdByName("faillimit"), 9);
  // A prefix is not a match; the whole name must agree, apart from case.
  EXPECT_EQ(table->getIdByName("FailLimi"), -1);
  EXPECT_EQ(table->getIdByName(nullptr), -1);
  double value = 7;
  EXPECT_TRUE(table->getValueByName("quiet", value));
  EXPECT_EQ(value, 20);
  // A failed lookup leaves the output alone, so value still holds the 20 written for "quiet".
  EXPECT_FALSE(table->getValueByName("Fast", value));
  EXPECT_EQ(value, 20);
  EXPECT_TRUE(KivStringEqualNoCase("Quiet", "quiet"));
  EXPECT_FALSE(KivStringEqualNoCase("Quiet", "Quie"));
  EXPECT_TRUE(KivStringEqualNoCase(nullptr, nullptr));
  EXPECT_FALSE(KivStringEqualNoCase("a", nullptr));
}

TEST_F(Parameters, EachRangesEndsAreAcceptedAndJustOutsideRefused) {
  for (ZovParamIterator it(s, true); it.ok(); ++it) {
    ZovParamRecord* r = it.current();
    // The range tests of every parameter, on a fresh copy of its record so that no setter runs.
    ZovParamRecord probe = *r;
    probe.setter = nullptr;
    EXPECT_TRUE(probe.accepts(r->min)) << r->name;
    EXPECT_TRUE(probe.accepts(r->max)) << r->name;
    EXPECT_TRUE(probe.accepts(r->defaultValue)) << r->name;
    // NaN compares false with both bounds, so a test written only as "below min or above max"
    // would let it through.
    EXPECT_FALSE(probe.accepts(std::nan(""))) << r->name;
    // An infinite end has nothing outside it to try.
    if (std::isfinite(r->min)) {
      // Integer records step by a whole unit, the others to the nearest neighbouring double, so
      // the probe lies as close to the end as the kind allows.
      double below = r->kind == ZovParamRecord::Integer ? r->min - 1 : std::nextafter(r->min, -INFINITY);
      // -1 is accepted below the minimum when the record has autoFlag. With a minimum of 0, below
      // is -1 and passes only with the flag; with a minimum of 1, below is 0 and is refused either
      // way.
      EXPECT_EQ(probe.accepts(below), r->autoFlag != 0 && below == -1) << r->name;
    }
    // Records with the maximum 9007199254740991 are left out because a larger value need not be
    // refused: ValidatingChange gives FailLimit 1e300 and reads back that maximum.
    if (std::isfinite(r->max) && r->max != 9007199254740991.0 && r->max < 1e300) {
      double above = r->kind == ZovParamRecord::Integer ? r->max + 1 : std::nextafter(r->max, INFINITY);
      EXPECT_FALSE(probe.accepts(above)) << r->name;
    }
  }
}

TEST_F(Parameters, ValidatingChange) {
  for (KivInt id : {19, 49, 111, 1138, -1, 0}) {
    EXPECT_THROW(s->getParameterValue(id), KivCP::Exception) << id;
    EXPECT_EQ(message(id, 1), "Unknown parameter") << id;
  }
  // This id has a record, but it is internal, so without the internal flag it is refused with the
  // same text as an id that has none.
  EXPECT_EQ(message(1025, 1), "Unknown parameter");
  EXPECT_THROW(s->getParameterValue(1025), KivCP::Exception);
  EXPECT_EQ(message(1025, 1, true), "");
  EXPECT_EQ(table->getParameter(1025)->value, 1);
  EXPECT_EQ(s->getFastRestartMode(), 1);

  s->setParameterValue(ZovParamFailLimit, 1e300);
  EXPECT_EQ(s->getParameterValue(ZovParamFailLimit), 9007199254740991.0);
  EXPECT_EQ(s->getFailLimit(), 9007199254740991);
  EXPECT_EQ(message(ZovParamMultiPointEncodingPercentage, 101), "Parameter value outside range");
  // A refused change leaves the earlier value in the table.
  EXPECT_EQ(s->getParameterValue(ZovParamMultiPointEncodingPercentage), 20);
  EXPECT_EQ(message(ZovParamWorkers, -1), "");
  EXPECT_EQ(message(ZovParamWorkers, 0), "Parameter value outside range");
  EXPECT_EQ(s->getParameterValue(ZovParamWorkers), -1);
  EXPECT_EQ(message(ZovParamLogPeriod, std::nan("")), "Parameter value outside range");
  // An integer parameter keeps the value as given; its users truncate.
  s->setParameterValue(ZovParamFailLimit, 2.5);
  EXPECT_EQ(s->getParameterValue(ZovParamFailLimit), 2.5);
  EXPECT_EQ(s->getFailLimit(), 2);
  // The default is kept apart from the current value, so the changes above do not move it.
  EXPECT_EQ(cp.getParameterDefault(ZovParamFailLimit), 9007199254740991.0);

  // During a search only the records marked changeable take a change.
  s->setInSearch(true);
  EXPECT_EQ(message(ZovParamTimeLimit, 10), "");
  EXPECT_EQ(s->getTimeLimit(), 10);
  EXPECT_EQ(message(ZovParamLogVerbosity, ZovValueQuiet), "This parameter cannot be changed during search");
  EXPECT_EQ(s->getParameterValue(ZovParamLogVerbosity), ZovValueNormal);
  // Cleared so that the fixture's destructor does not end a solver still marked as searching.
  s->setInSearch(false);
}

TEST_F(Parameters, EqualValueDoesNotCallTheSetter) {
  // The setter copies into the field: a field changed behind its back stays when the same value
  // is set again.
  s->setFailLimit(5);
  // The table still holds this default, since setFailLimit wrote only the field, so the change
  // counts as equal. The 7 below differs from the table and does reach the field.
  s->setParameterValue(ZovParamFailLimit, 9007199254740991.0);
  EXPECT_EQ(s->getFailLimit(), 5);
  s->setParameterValue(ZovParamFailLimit, 7);
  EXPECT_EQ(s->getFailLimit(), 7);
}

TEST_F(Parameters, ChangedParameterPrintout) {
  std::ostringstream none;
  table->printChangedParameters(none);
  EXPECT_EQ(none.str(), "");
  s->setParameterValue(ZovParamLogPeriod, 5000);
  s->setParameterValue(ZovParamLogVerbosity, ZovValueTerse);
  s->setParameterValue(ZovParamTimeLimit, 2.5);
  // Internal, so it must be missing from the printout although its value has changed.
  s->setInternalParameterValue(ZovParamSyncLog, 1);
  std::ostringstream os;
  table->printChangedParameters(os);
  // Lines follow the table, not the order of the calls: LogPeriod was set first but prints second.
  // Names are padded to 20 characters, and a value with a name prints as that name.
  EXPECT_EQ(os.str(),
            " ! LogVerbosity         = Terse\n"
            " ! LogPeriod            = 5000\n"
            " ! TimeLimit            = 2.5\n");
}

TEST_F(Parameters, TimeText) {
  struct Case {
    double display, seconds;
    const char* text;
  };
  // Hundredths are cut, not rounded (12.347 gives 12.34), and negative times show as zero. 3725.5
  // is 1 hour, 2 minutes and 5.5 seconds: minutes are padded to two places after an hour, seconds
  // are not, and leading parts that are zero are dropped.
  for (const Case& c :
       {Case{ZovValueSeconds, 12.347, "12.34s"}, Case{ZovValueSeconds, -3, "0.00s"},
        Case{ZovValueHoursMinutesSeconds, 3725.5, "1: 2:5.50"}, Case{ZovValueHoursMinutesSeconds, 59.999, "59.99"},
        Case{ZovValueHoursMinutesSeconds, 660, "11:0.00"}, Case{ZovValueNoTime, 12, ""}}) {
    s->setParameterValue(ZovParamTimeDisplay, c.display);
    EXPECT_STREQ(ZovTimeText(s, c.seconds).getText(), c.text) << c.seconds;
  }
}

TEST_F(Parameters, SettersAct) {
  ZovManagerI* m = s->getManager();
  s->setParameterValue(ZovParamFloatDisplay, ZovValueBasFixed);
  EXPECT_EQ(m->getFloatDisplayMode(), 4);
  s->setParameterValue(ZovParamFloatDisplay, ZovValueStandard);
  EXPECT_EQ(m->getFloatDisplayMode(), 0);

  s->setParameterValue(ZovParamLogVerbosity, ZovValueQuiet);
  // Quiet is kept as the sign of the log period and the length as its magnitude. Each setter must
  // respect the other's part: 200 set while quiet becomes -200, and Terse turns it back to 200.
  EXPECT_EQ(s->getLogPeriod(), -1000);
  s->setParameterValue(ZovParamLogPeriod, 200);
  EXPECT_EQ(s->getLogPeriod(), -200);
  s->setParameterValue(ZovParamLogVerbosity, ZovValueTerse);
  EXPECT_EQ(s->getLogPeriod(), 200);

  s->setParameterValue(ZovParamPackApproximationSize, 64);
  EXPECT_EQ(m->getPackApproximationSize(), 64);
  s->setParameterValue(ZovParamStrictNumericalDivision, 0);
  EXPECT_EQ(s->getStrictDivision(), 0);
  s->setParameterValue(ZovParamWarningLevel, 3);
  EXPECT_EQ(s->getMessageManager()->getWarningLevel(), 3u);
  s->setParameterValue(ZovParamPrintModelDetailsInMessages, 0);
  EXPECT_FALSE(s->getMessageManager()->isPrintingObjects());
  s->setInternalParameterValue(ZovParamDefaultPrecision, 1e-12);
  // The manager's precision is not a plain copy of the parameter: 1e-12 goes in and 2e-11 is read.
  EXPECT_EQ(m->getPrecision(), 2e-11);
  // Three different values, so a setter that wrote to a neighbour's limit would be noticed.
  for (auto [id, value] : {std::pair<KivInt, double>{ZovParamChoicePointLimit, 11},
                           {ZovParamBranchLimit, 12},
                           {ZovParamSolutionLimit, 13}}) {
    s->setParameterValue(id, value);
  }
  EXPECT_EQ(s->getChoicePointLimit(), 11);
  EXPECT_EQ(s->getBranchLimit(), 12);
  EXPECT_EQ(s->getSolutionLimit(), 13);
  s->setParameterValue(ZovParamObjectiveLimit, -4.5);
  EXPECT_EQ(s->getObjectiveLimit(), -4.5);
  // Setters without their object change only the table.
  s->setInternalParameterValue(ZovParamTimeNetDelayInferenceLevel, 6);
  s->setParameterValue(ZovParamKSRFileCompatibility, 3);
  EXPECT_EQ(table->getParameter(ZovParamKSRFileCompatibility)->value, 3);
}

TEST_F(Parameters, RandomSeedReseedsOnlyWithSeedRandomOnSolve) {
  ZovKSRRandomI* random = s->getRandom();
  s->setParameterValue(ZovParamSeedRandomOnSolve, 0);
  double expected = 0;
  {
    // The next draw of an untouched generator, taken from a copy of its state.
    auto saved = random->saveState();
    expected = random->nextDouble();
    random->restoreState(*saved);
  }
  s->setParameterValue(ZovParamRandomSeed, 77);
  EXPECT_EQ(random->nextDouble(), expected);
  s->setParameterValue(ZovParamSeedRandomOnSolve, 1);
  // Draws once and rewinds, to learn what would come next if the seed change below had no effect.
  auto saved = random->saveState();
  double unseeded = random->nextDouble();
  random->restoreState(*saved);
  // The seed must differ from the 77 already in the table, as an equal value would not call the
  // setter and nothing would be reseeded.
  s->setParameterValue(ZovParamRandomSeed, 78);
  EXPECT_NE(random->nextDouble(), unseeded);
}

TEST_F(Parameters, ReextractionMarkAndGuardedModes) {
  s->setParameterValue(ZovParamCountInferenceLevel, ZovValueMedium);
  EXPECT_EQ(s->getStage(), 0);
  s->setStage(KivCPI::Extracted);
  // Changing an inference level on an extracted model moves the stage to 6; at stage 0, above, the
  // same parameter left it alone.
  s->setParameterValue(ZovParamCountInferenceLevel, ZovValueExtended);
  EXPECT_EQ(s->getStage(), 6);
  s->setStage(KivCPI::Extracted);
  s->setChangesSuspended(true);
  // With changes suspended the stage is not marked: it reads 2 here, not 6.
  s->setParameterValue(ZovParamPresolve, 0);
  EXPECT_EQ(s->getStage(), 2);
  s->setChangesSuspended(false);
  try {
    s->setInternalParameterValue(ZovParamSyncLog, 1);
    FAIL();
  } catch (const KivCP::WrongContext& e) {
    EXPECT_STREQ(e.getMessage(), "You cannot change the sync log mode while a model is loaded in the solver");
  }
  // The table is written before the setter runs, so when the setter throws, the record holds 1
  // while the solver's field stays 0.
  EXPECT_EQ(table->getParameter(ZovParamSyncLog)->value, 1);
  EXPECT_EQ(s->getSyncLogMode(), 0);
  s->setReextracting(true);
  // The model still counts as loaded here, yet the change goes through while re-extraction is on.
  s->setInternalParameterValue(ZovParamFastRestart, 1);
  EXPECT_EQ(s->getFastRestartMode(), 1);
  s->setReextracting(false);
  s->setStage(KivCPI::Empty);
}

TEST_F(Parameters, InferenceLevelsAndSmallReads) {
  EXPECT_EQ(s->getInferenceLevel(ZovParamAllDiffInferenceLevel), 1);
  s->setParameterValue(ZovParamDefaultInferenceLevel, ZovValueExtended);
  // A constraint level left at its default follows the general one, so it moves from 1 to 3. Once
  // set itself it wins: Low reads 0 and Medium 2, although the general level is still Extended.
  EXPECT_EQ(s->getInferenceLevel(ZovParamAllDiffInferenceLevel), 3);
  s->setParameterValue(ZovParamAllDiffInferenceLevel, ZovValueLow);
  EXPECT_EQ(s->getInferenceLevel(ZovParamAllDiffInferenceLevel), 0);
  s->setParameterValue(ZovParamAllDiffInferenceLevel, ZovValueMedium);
  EXPECT_EQ(s->getInferenceLevel(ZovParamAllDiffInferenceLevel), 2);
  EXPECT_EQ(s->getTemporalRelaxationLevel(), 3);
  s->setParameterValue(ZovParamTemporalRelaxation, 0);
  EXPECT_EQ(s->getTemporalRelaxationLevel(), 0);
  EXPECT_FALSE(s->testSearchConfiguration(1));
  s->setParameterValue(ZovParamSearchConfiguration, 6);
  // The argument is a bit mask: 6 is binary 110, so 6 & 2 is non-zero and 6 & 1 is zero.
  EXPECT_TRUE(s->testSearchConfiguration(2));
  EXPECT_FALSE(s->testSearchConfiguration(1));
}

}  // namespace

namespace {

// The text the handle's by-name change raises ("" when nothing): the printed form of an unknown
// name, else the message.
template <class Change>
std::string refusalOf(Change change) {
  try {
    change();
  } catch (const KivCP::NoSuchXException& e) {
    // The printed form is used because it carries the offending name, as in "No such parameter
    // value: Fast".
    std::ostringstream printed;
    e.print(printed);
    return printed.str();
  } catch (const KivCP::Exception& e) {
    return e.getMessage();
  }
  return "";
}

TEST_F(Parameters, TheHandleSetsAndReadsParametersByTheirNames) {
  // A row with a valueName goes through the text overload and its number is ignored: "SearchType"
  // with "DepthFirst" must store 24. Mixed-case spellings show that both kinds of name ignore
  // case.
  const struct {
    const char* name;
    KivInt id;
    double number;
    const char* valueName;
    double expected;
  } cases[] = {
      {"Workers", 25, 3, nullptr, 3},          {"workers", 25, -1, nullptr, -1},
      {"TIMELIMIT", 1003, 2.5, nullptr, 2.5},  {"FailLimit", 9, 1e300, nullptr, 9007199254740991.0},
      {"SearchType", 13, 0, "DepthFirst", 24}, {"searchtype", 13, 0, "restart", 25},
      {"LogVerbosity", 11, 0, "QUIET", 20},    {"presolve", 60, 0, "Off", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const KivInt id = table->getIdByName(c.name);
    if (c.valueName)
      cp.setParameter(c.name, c.valueName);
    else
      cp.setParameter(c.name, c.number);
    EXPECT_EQ(id, c.id);
    EXPECT_EQ(cp.getParameterValue(c.id), c.expected);
    EXPECT_EQ(cp.getParameter(c.name), cp.getParameterValue(id));
  }
  // Whole numbers of either width.
  cp.setParameter("RandomSeed", 7);
  cp.setParameter("RandomSeed", KivInt{9});
  EXPECT_EQ(cp.getParameterValue(ZovParamRandomSeed), 9);

  EXPECT_EQ(refusalOf([&] { cp.setParameter("NoSuchOne", 1); }), "No such parameter: NoSuchOne");
  EXPECT_EQ(refusalOf([&] { cp.getParameter("NoSuchOne"); }), "No such parameter: NoSuchOne");
  EXPECT_EQ(refusalOf([&] { cp.setParameter("SearchType", "Fast"); }), "No such parameter value: Fast");
  EXPECT_EQ(refusalOf([&] { cp.setParameter("Workers", 0); }), "Parameter value outside range");
  // An internal parameter is not reached by name either.
  EXPECT_EQ(refusalOf([&] { cp.setParameter("FastRestart", 1); }), "Unknown parameter");
  EXPECT_THROW(cp.setParameter("Workers", 0), KivCP::Exception);
  EXPECT_THROW(cp.setParameter("NoSuchOne", 1), KivCP::NoSuchParameterException);
  EXPECT_THROW(cp.setParameter("SearchType", "Fast"), KivCP::NoSuchParameterValueException);
  // A handle with no solver behind it raises its own exception type, even for a valid name and
  // value.
  EXPECT_THROW(KivCP().setParameter("Workers", 1), KivCP::EmptyHandle);
  // Still the -1 from the second row of the cases: none of the refused changes to Workers touched
  // it.
  EXPECT_EQ(cp.getParameterValue(25), -1);
}

}  // namespace
