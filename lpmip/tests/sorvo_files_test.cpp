// Problem, basis, MIP-start and order files of the solver object, the import of a problem file as
// modelling objects, and the solution pool with its filters; each checked by solving.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "kiv/lpmip.h"
#include "kiv/modelling.h"
#include "lpmip_test_support.h"
#include "sorvo/sorvo.h"

namespace {

class SorvoFilesTest : public SorvoEnvTest {
protected:
  // Named after the process: the pooled and unpooled test runs go side by side.
  std::string path(const char* name) {
    return ::testing::TempDir() + "sorvo_files_" + std::to_string(::getpid()) + "_" + name;
  }

  // maximize 3x + 2y + z - 1 over x integer in [0, 4], y in [0, 10], z boolean with
  // cap: x + y <= 6, gap: x - y >= -2, both: 1 <= x + z <= 4.
  void build() {
    x = KivIntVar(env_, 0, 4, "x");
    y = KivNumVar(env_, 0.0, 10.0, "y");
    z = KivBoolVar(env_, "z");
    model = KivModel(env_, "small");
    KivConstraint cap = x + y <= 6.0;
    cap.setName("cap");
    KivConstraint gap = x - y >= -2.0;
    gap.setName("gap");
    KivConstraint both = (1.0 <= x + z) <= 4.0;
    both.setName("both");
    model.add(cap);
    model.add(gap);
    model.add(both);
    model.add(KivMaximize(env_, 3.0 * x + 2.0 * y + z - 1.0, "profit"));
  }

  KivModel model;
  KivIntVar x;
  KivNumVar y;
  KivBoolVar z;
};

TEST_F(SorvoFilesTest, AnExportedProblemImportsAsAModelWithTheSameOptimum) {
  build();
  KivSorvo sorvo(env_);
  KivSorvoI* s = sorvo.getImpl();
  sorvo.extract(model);
  ASSERT_TRUE(sorvo.solve());
  KivNum best = sorvo.getObjValue();
  for (const char* file : {"small.lp", "small.mps"}) {
    std::string name = path(file);
    s->exportModel(name.c_str());
    KivSorvo reader(env_);
    KivModel imported;
    KivObjective objective;
    KivNumVarArray vars;
    KivExtractableArray ranges(env_, 0);
    KivExtractableArray sos1;
    KivExtractableArray sos2;
    KivExtractableArray lazy;
    KivExtractableArray cuts;
    reader.getImpl()->importModel(imported, name.c_str(), objective, vars, ranges, sos1, sos2, lazy, cuts);
    EXPECT_TRUE(vars.isEmpty());  // the working array is gone
    ASSERT_EQ(ranges.getSize(), 3);
    EXPECT_STREQ(ranges[0].getName(), "cap");
    EXPECT_STREQ(ranges[2].getName(), "both");
    reader.extract(imported);
    ASSERT_TRUE(reader.solve()) << file;
    EXPECT_NEAR(reader.getObjValue(), best, 1e-6) << file;
    EXPECT_EQ(reader.getImpl()->getNintColumns(), 2) << file;
    ranges.end();
    std::remove(name.c_str());
  }
  KivModel none;
  KivObjective objective;
  KivNumVarArray vars;
  KivExtractableArray ranges, sos1, sos2, lazy, cuts;
  try {
    s->importModel(none, path("missing.lp").c_str(), objective, vars, ranges, sos1, sos2, lazy, cuts);
    FAIL() << "a missing file should be refused";
  } catch (const KivSorvo::Exception& e) {
    EXPECT_EQ(e.getStatus(), SVOERR_FILE_OPEN);
  }
}

TEST_F(SorvoFilesTest, BasisStartsAndOrdersGoThroughFiles) {
  build();
  KivSorvo sorvo(env_);
  KivSorvoI* s = sorvo.getImpl();
  sorvo.extract(model);
  ASSERT_TRUE(sorvo.solve());
  // MIP starts: two written, deleted, read back in order.
  KivExtractableArray vars(env_, 0);
  vars.add(x);
  vars.add(y);
  KivNumArray values(env_, 0);
  values.add(1.0);
  values.add(2.5);
  s->addMIPStart(vars, values, 0, "first");
  s->addMIPStart(vars, values, 0, "second");
  std::string starts = path("starts.mst");
  s->writeMIPStarts(starts.c_str(), 0, 5);
  s->deleteMIPStarts(0, 2);
  EXPECT_EQ(s->getNMIPStarts(), 0);
  s->readMIPStarts(starts.c_str());
  ASSERT_EQ(s->getNMIPStarts(), 2);
  EXPECT_STREQ(s->getMIPStartName(1), "second");
  KivNumArray read(env_, 0);
  KivIntArray flags(env_, 0);
  s->getMIPStart(0, vars, read, flags);
  EXPECT_DOUBLE_EQ(read[1], 2.5);
  // An order file gives x priority 5 branching up.
  std::string order = path("order.ord");
  {
    std::ofstream out(order);
    out << "NAME small\n UP x 5\nENDATA\n";
  }
  s->readOrder(order.c_str());
  EXPECT_EQ(s->getPriority(x.getImpl()), 5.0);
  EXPECT_EQ(s->getDirection(x.getImpl()), 1);
  // The relaxation's basis written and read back into another solver object of the same problem.
  KivModel relaxed(env_);
  relaxed.add(model);
  KivNumVarArray integral(env_, 0);
  integral.add(x);
  integral.add(z);
  relaxed.add(KivConversion(env_, integral, 2));
  KivSorvo lp(env_);
  lp.extract(relaxed);
  ASSERT_TRUE(lp.solve());
  std::string basis = path("small.bas");
  lp.getImpl()->writeBasis(basis.c_str());
  KivSorvo again(env_);
  again.extract(relaxed);
  again.getImpl()->readBasis(basis.c_str());
  ASSERT_TRUE(again.solve());
  EXPECT_NEAR(again.getObjValue(), lp.getObjValue(), 1e-9);
  try {
    s->readBasis(path("missing.bas").c_str());
    FAIL() << "a missing basis file should be refused";
  } catch (const KivSorvo::Exception& e) {
    EXPECT_EQ(e.getStatus(), SVOERR_FILE_OPEN);
  }
  for (const std::string& file : {starts, order, basis}) std::remove(file.c_str());
  integral.end();
  vars.end();
  values.end();
  read.end();
  flags.end();
}

TEST_F(SorvoFilesTest, ThePoolKeepsWhatItsFiltersAcceptAndFollowsDeletedColumns) {
  build();
  KivSorvo sorvo(env_);
  KivSorvoI* s = sorvo.getImpl();
  sorvo.extract(model);
  ASSERT_TRUE(sorvo.solve());
  ASSERT_GE(s->getSolnPoolNsolns(), 1);
  EXPECT_GE(s->getSolnPoolMeanObjValue(), sorvo.getObjValue() - 1e6);
  std::ostringstream quality;
  s->showQuality(quality, -1);
  EXPECT_NE(quality.str().find("Max. row infeasibility"), std::string::npos);
  KivInt before = s->getSolnPoolNsolns();
  s->delSolnPoolSolns(0, 0);
  EXPECT_EQ(s->getSolnPoolNsolns(), before - 1);

  // Only solutions with z = 0 and x + y at most 5 stay in the pool.
  KivExtractableArray vars(env_, 0);
  vars.add(x);
  vars.add(y);
  KivNumArray ones(env_, 0);
  ones.add(1.0);
  ones.add(1.0);
  s->addRangeFilter(0.0, 5.0, vars, ones, "low");
  KivExtractableArray flag(env_, 0);
  flag.add(z);
  KivNumArray weight(env_, 0);
  weight.add(1.0);
  KivNumArray reference(env_, 0);
  reference.add(0.0);
  s->addDiversityFilter(0.0, 0.0, flag, weight, reference, nullptr);
  EXPECT_EQ(s->getNfilters(), 2);
  ASSERT_TRUE(sorvo.solve());
  EXPECT_EQ(SVOLgetsolnpoolnumfilters(s->getSorvoEnv(), s->getSorvoProblem()), 2);
  EXPECT_EQ(s->getSolnPoolNsolns(), 0);  // the optimum has x + y = 6
  // A column of a filter that leaves the problem leaves the filter.
  KivNumVar w(env_, 0.0, 1.0, "w");
  model.add(w);
  KivExtractableArray pair(env_, 0);
  pair.add(x);
  pair.add(w);
  s->addRangeFilter(0.0, 9.0, pair, ones, "pair");
  ASSERT_EQ(s->getFilter(2)->count, 2);
  model.remove(w);
  EXPECT_EQ(s->getFilter(2)->count, 1);
  EXPECT_EQ(*s->getFilter(2)->slots[0], *s->getManager()->getColumnSlot(x.getImpl()));
  ASSERT_TRUE(sorvo.solve());
  pair.end();
  vars.end();
  ones.end();
  flag.end();
  weight.end();
  reference.end();
}

}  // namespace

namespace {

// The text of an imported pool row: its name, bounds and terms by variable name.
std::string SorvoFilesPoolRow(const KivExtractable& row) {
  auto* range = static_cast<KivRangeI*>(row.getImpl());
  std::ostringstream text;
  text << (row.getName() != nullptr ? row.getName() : "-") << ": " << range->getLB() << " <=";
  for (const KivTermCell* cell = range->getExpr()->getFirstTerm(); cell != nullptr; cell = cell->next)
    text << ' ' << cell->coefficient << ' ' << cell->variable->getName();
  text << " <= " << range->getUB();
  return text.str();
}

}  // namespace

// Lazy constraints and user cuts written with the problem come back into the caller's arrays, not
// into the model; without an array they are dropped with the warnings.
TEST_F(SorvoFilesTest, ImportedPoolsComeBackIntoTheirArrays) {
  build();
  KivSorvo sorvo(env_);
  KivSorvoI* s = sorvo.getImpl();
  sorvo.extract(model);
  ASSERT_TRUE(sorvo.solve());
  EXPECT_NEAR(sorvo.getObjValue(), 15, 1e-6);
  KivConstraint lazyRow = x + y <= 5.0;
  lazyRow.setName("lz");
  s->addLazyConstraint(lazyRow.getImpl());
  KivConstraint cutRow = y - x >= -3.0;
  s->addUserCut(cutRow.getImpl());
  ASSERT_TRUE(sorvo.solve());
  const KivNum best = sorvo.getObjValue();
  EXPECT_NEAR(best, 13, 1e-6);  // x + y <= 5 holds: x = 4, y = 1 or x = 3, y = 2, z = 1
  const std::string name = path("pools.lp");
  s->exportModel(name.c_str());

  KivSorvo reader(env_);
  KivModel imported;
  KivObjective objective;
  KivNumVarArray vars;
  KivExtractableArray ranges, sos1, sos2;
  KivExtractableArray lazy(env_, 0);
  KivExtractableArray cuts(env_, 0);
  reader.getImpl()->importModel(imported, name.c_str(), objective, vars, ranges, sos1, sos2, lazy, cuts);
  ASSERT_EQ(lazy.getSize(), 1);
  ASSERT_EQ(cuts.getSize(), 1);
  EXPECT_EQ(SorvoFilesPoolRow(lazy[0]), "lz: -inf <= 1 x 1 y <= 5");
  const std::string cutName = "id" + std::to_string(cutRow.getImpl()->getId());
  EXPECT_EQ(SorvoFilesPoolRow(cuts[0]), cutName + ": -3 <= -1 x 1 y <= inf");
  // The model holds the rows of the file alone: without its lazy constraint the optimum is 15.
  reader.extract(imported);
  ASSERT_TRUE(reader.solve());
  EXPECT_NEAR(reader.getObjValue(), 15, 1e-6);
  reader.getImpl()->addLazyConstraints(lazy);
  reader.getImpl()->addUserCuts(cuts);
  ASSERT_TRUE(reader.solve());
  EXPECT_NEAR(reader.getObjValue(), best, 1e-6);

  // No arrays: nothing built, one warning per pool.
  KivSorvo quiet(env_);
  std::ostringstream warnings;
  quiet.getImpl()->setWarning(warnings);
  KivModel again;
  KivExtractableArray noLazy, noCuts;
  quiet.getImpl()->importModel(again, name.c_str(), objective, vars, ranges, sos1, sos2, noLazy, noCuts);
  EXPECT_TRUE(noLazy.isEmpty());
  EXPECT_TRUE(noCuts.isEmpty());
  EXPECT_EQ(warnings.str(),
            "imported file contains lazy constraints which are ignored\n"
            "imported file contains user cuts which are ignored\n");
  std::remove(name.c_str());
  lazy.end();
  cuts.end();
}

// Indicators of an LP file become constraints tying their variable to their row: b = 1 forces
// x + y <= 2 and b = 0 forces x - y >= 1; the optimum -7 (b = 0, x = 4, y = 3), and 1 with b = 1
// (x + y = 2), are computed by hand.
TEST_F(SorvoFilesTest, ImportedIndicatorsTieTheirVariableToTheirRow) {
  const std::string name = path("indicators.lp");
  {
    std::ofstream out(name);
    out << "Minimize\n obj: - x - y + 3 b\nSubject To\n c1: x + y <= 10\n ind1: b = 1 -> x + y <= 2\n"
           " ind2: b = 0 -> x\n   - y >= 1\nBounds\n x <= 4\n y <= 4\nBinaries\n b\nEnd\n";
  }
  KivSorvo reader(env_);
  KivModel imported;
  KivObjective objective;
  KivNumVarArray vars(env_, 0);
  KivExtractableArray ranges(env_, 0);
  KivExtractableArray sos1, sos2, lazy, cuts;
  reader.getImpl()->importModel(imported, name.c_str(), objective, vars, ranges, sos1, sos2, lazy, cuts);
  std::remove(name.c_str());
  ASSERT_EQ(vars.getSize(), 3);
  ASSERT_EQ(ranges.getSize(), 3);
  EXPECT_STREQ(ranges[0].getName(), "ind1");
  EXPECT_STREQ(ranges[1].getName(), "ind2");
  EXPECT_STREQ(ranges[2].getName(), "c1");
  reader.extract(imported);
  ASSERT_TRUE(reader.solve());
  EXPECT_NEAR(reader.getObjValue(), -7, 1e-6);
  EXPECT_NEAR(reader.getValue(vars[2]), 0, 1e-6);
  EXPECT_NEAR(reader.getValue(vars[0]) - reader.getValue(vars[1]), 1, 1e-6);
  KivConstraint on = vars[2] == 1.0;
  imported.add(on);
  ASSERT_TRUE(reader.solve());
  EXPECT_NEAR(reader.getObjValue(), 1, 1e-6);
  EXPECT_LE(reader.getValue(vars[0]) + reader.getValue(vars[1]), 2 + 1e-6);
  vars.end();
  ranges.end();
}
