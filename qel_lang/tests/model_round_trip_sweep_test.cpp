// Models written back and read again, against the answer of the first solve. For random LP/MIP
// models (checked against glpsol on their GMPL twins), the shipped examples, random CP models
// built through the modelling API (checked against an enumeration of every assignment) and the
// edge cases below:
//   1. the generated model written as QEL, compiled and solved: the same status and optimum, and
//      the text written from it is the text it was read from;
//   2. the model text as a compiled-model stream, compiled with the same data: the same optimum
//      and the same written model;
//   3. (LP/MIP) the problem files the binding writes (LP and MPS) read by cbc and by our own
//      reader: the same optimum; the file written from the model read back reads back to itself.
// The CI form draws a few dozen models; KIV_LARGE_TESTS draws many more.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "cbc_reference.h"
#include "kiv/algorithm.h"
#include "kiv/all_diff.h"
#include "kiv/global_constraints.h"
#include "kiv/numeric_functions.h"
#include "kiv/sorvo.h"
#include "kivqel/data_source.h"
#include "kivqel/error_handler.h"
#include "kivqel/exception.h"
#include "kivqel/model.h"
#include "kivqel/model_definition.h"
#include "kivqel/model_source.h"
#include "kivqel/model_writer.h"
#include "kivqel/printer.h"
#include "kivqel/private/compile_stream.h"
#include "kivqel/refcount.h"
#include "kivqel/settings.h"
#include "random_cp_models.h"
#include "random_lp_models.h"
#include "sweep_seeds.h"
#include "zovp/solver/cp.h"

namespace model_round_trip_sweep_test {

namespace fs = std::filesystem;

bool largeRun() { return std::getenv("KIV_LARGE_TESTS") != nullptr; }

// A file of the test's own in the temporary folder, removed when the object ends.
class TempFile {
public:
  explicit TempFile(const std::string& suffix) {
    static int serial = 0;
    path_ = fs::temp_directory_path() /
            ("kiv_round_trip_" + std::to_string(::getpid()) + "_" + std::to_string(serial++) + suffix);
  }
  ~TempFile() {
    std::error_code ec;
    fs::remove(path_, ec);
  }
  TempFile(const TempFile&) = delete;
  TempFile& operator=(const TempFile&) = delete;
  const fs::path& path() const { return path_; }
  std::string text() const { return random_lp_models::readText(path_); }

private:
  fs::path path_;
};

enum class Engine { Sorvo, Cp };

// What one generation and solve found, on an environment of its own.
struct Solved {
  bool generated = false;
  bool solved = false;
  KivInt status = KivAlgorithm::Unknown;
  double objective = 0;
  std::string messages;
  // The generated model written as QEL, or why the writer refused it.
  std::string written;
  std::string refusal;
  // The problem files the binding wrote (LP/MIP only, when asked).
  std::string lp, mps;
};

// Generates and solves the model text (plain or compiled) with its data (none when empty).
Solved solveText(const std::string& text, const std::string& data, Engine engine, bool files = false) {
  Solved run;
  std::unique_ptr<TempFile> dataFile;
  if (!data.empty()) {
    dataFile = std::make_unique<TempFile>(".dat");
    std::ofstream(dataFile->path()) << data;
  }
  KivEnv env;
  KivEnvI* impl = env.getImpl();
  if (engine == Engine::Cp) KivQelCreateRefCountManager(impl);
  std::ostringstream messages;
  auto* handler = new (impl) KivQelDefaultErrorHandlerI(impl, messages);
  auto* source = new (impl) KivQelModelSourceI(impl, "round_trip.mod");
  source->setStream(new std::istringstream(text));
  auto* definition = new (impl) KivQelModelDefinitionI(source, new (impl) KivQelSettingsI(impl, handler));
  KivSorvo sorvo;
  KivCP cp;
  KivQelModelI* model = nullptr;
  if (engine == Engine::Sorvo) {
    sorvo = KivSorvo(env);
    model = KivQelModel(KivQelModelDefinition(definition), sorvo).getImpl();
  } else {
    cp = KivCP(env);
    cp.setParameter("LogVerbosity", "Quiet");
    cp.setParameter("Workers", 1.0);
    model = KivQelModel(KivQelModelDefinition(definition), cp).getImpl();
  }
  if (dataFile) model->addDataSource(new (impl) KivQelDataFileReaderI(impl, dataFile->path().c_str()));
  try {
    model->generate();
    run.generated = true;
    if (engine == Engine::Sorvo) {
      run.solved = sorvo.solve();
      run.status = sorvo.getImpl()->getStatus();
      if (run.solved) run.objective = sorvo.getObjValue();
    } else {
      run.solved = cp.solve();
      run.status = cp.getStatus();
      // A model without objective has no objective value.
      if (run.solved && run.status == KivAlgorithm::Optimal) run.objective = cp.getObjValue();
    }
    try {
      std::ostringstream written;
      KivQelWriteModel(written, model->getGeneratedModel());
      run.written = written.str();
    } catch (const KivException& e) {
      run.refusal = e.getMessage();
    }
    if (files && engine == Engine::Sorvo) {
      const TempFile lp(".lp");
      const TempFile mps(".mps");
      sorvo.getImpl()->exportModel(lp.path().c_str());
      sorvo.getImpl()->exportModel(mps.path().c_str());
      run.lp = lp.text();
      run.mps = mps.text();
    }
  } catch (const KivException& e) {
    messages << "raised: " << e.getMessage() << "\n";
  }
  run.messages = messages.str();
  delete model;
  delete definition;
  if (!cp.isEmpty()) cp.end();
  env.end();
  return run;
}

// A problem file read by our own reader into a model of its own, solved; also written again.
Solved solveImported(const std::string& file, const char* suffix) {
  Solved run;
  const TempFile in(suffix);
  std::ofstream(in.path(), std::ios::binary) << file;
  KivEnv env;
  KivSorvo sorvo(env);
  try {
    KivModel model;
    KivObjective objective;
    KivNumVarArray vars;
    KivExtractableArray ranges, sos1, sos2, lazy, cuts;
    sorvo.getImpl()->importModel(model, in.path().c_str(), objective, vars, ranges, sos1, sos2, lazy, cuts);
    run.generated = true;
    sorvo.extract(model);
    run.solved = sorvo.solve();
    run.status = sorvo.getImpl()->getStatus();
    if (run.solved) run.objective = sorvo.getObjValue();
    const TempFile out(suffix);
    sorvo.getImpl()->exportModel(out.path().c_str());
    (std::string(suffix) == ".lp" ? run.lp : run.mps) = out.text();
  } catch (const KivException& e) {
    run.messages = std::string("raised: ") + e.getMessage();
  }
  env.end();
  return run;
}

bool near(double a, double b) { return std::fabs(a - b) <= 1e-6 * (1 + std::fabs(b)); }

// The status and, at an optimum, the objective of the second run are those of the first.
void expectSameAnswer(const Solved& got, const Solved& first, const char* road) {
  SCOPED_TRACE(road);
  ASSERT_TRUE(got.generated) << got.messages;
  EXPECT_EQ(got.messages, "");
  EXPECT_EQ(got.status, first.status);
  if (first.status == KivAlgorithm::Optimal && got.status == KivAlgorithm::Optimal) {
    EXPECT_TRUE(near(got.objective, first.objective)) << got.objective << " against " << first.objective;
  }
}

// Reads the written text and writes the model read again, until the text writes itself (the
// writer's own form: constants folded, parentheses the reading drops), at most four rounds; each
// round reaches the first answer. A CP text may instead come back after two rounds with its
// variables numbered in another order (the order in which the writer meets them, reported on its
// own); such texts are counted.
int writingCycles = 0;
void expectWritingSettles(const std::string& written, const Solved& first, Engine engine, const std::string& head) {
  std::string text = written;
  std::string before;
  for (int round = 0; round < 4; ++round) {
    const Solved read = solveText(head + text, "", engine);
    expectSameAnswer(read, first, "written model read again");
    if (::testing::Test::HasFailure()) return;
    if (read.written == text) return;
    if (engine == Engine::Cp && read.written == before) {
      ++writingCycles;
      return;
    }
    before = text;
    text = read.written;
  }
  ADD_FAILURE() << "the written model does not settle:\n" << text;
}

// cbc's answer on a problem file the binding wrote; the MPS file tells its sense in a comment only.
CbcOutcome cbcOnFile(const std::string& file, bool mps) {
  std::vector<std::string> options;
  if (mps && file.find("\n* OBJSENSE MAX\n") != std::string::npos) options.push_back("maximize");
  return cbcReferenceSolve(mps ? file : cbcConstantAsColumn(file), options, mps ? ".mps" : ".lp");
}

// Roads 1 to 3 for a model on the LP/MIP engine; the first solve's answer (already checked by
// the caller against its reference) is what every road must give.
void expectLpRoundTrips(const std::string& text, const std::string& data, const Solved& first) {
  ASSERT_TRUE(first.generated) << first.messages;
  ASSERT_EQ(first.refusal, "");
  // 1. The written model, and the text written from it.
  {
    SCOPED_TRACE("written model:\n" + first.written);
    const Solved printed = solveText(first.written, "", Engine::Sorvo);
    expectSameAnswer(printed, first, "written model");
    expectWritingSettles(printed.written, first, Engine::Sorvo, "");
  }
  // 2. The compiled-model stream of the text, with the same data.
  {
    const Solved compiled = solveText(KivQelCompileModelText(text), data, Engine::Sorvo);
    expectSameAnswer(compiled, first, "compiled model");
    EXPECT_EQ(compiled.written, first.written);
  }
  // 3. The problem files, read by cbc and by our reader.
  for (const bool mps : {false, true}) {
    const std::string& file = mps ? first.mps : first.lp;
    const char* kind = mps ? "MPS file" : "LP file";
    SCOPED_TRACE(std::string(kind) + ":\n" + file);
    ASSERT_FALSE(file.empty());
    // cbc solves no quadratic objective: it reads no "[ ... ]" part and drops a QUADOBJ section.
    const bool quadratic = file.find(mps ? "\nQUADOBJ\n" : " + [") != std::string::npos;
    if (first.status == KivAlgorithm::Optimal && !quadratic) {
      const CbcOutcome cbc = cbcOnFile(file, mps);
      EXPECT_EQ(cbc.kind, CbcOutcome::Optimal) << "cbc on the " << kind;
      if (cbc.kind == CbcOutcome::Optimal) {
        EXPECT_TRUE(near(cbc.objective, first.objective)) << "cbc " << cbc.objective << " against " << first.objective;
      }
    }
    const char* suffix = mps ? ".mps" : ".lp";
    const Solved imported = solveImported(file, suffix);
    expectSameAnswer(imported, first, kind);
    // The file written from the model read back is read and solved again. An MPS file is read back
    // as it was written (columns and rows in order, every number to the last bit); an LP file's
    // columns come back in the order the reader meets them, which may change again.
    const std::string& rewritten = mps ? imported.mps : imported.lp;
    if (mps) {
      EXPECT_EQ(rewritten, file) << "written again after reading";
    }
    const Solved again = solveImported(rewritten, suffix);
    expectSameAnswer(again, first, "file written again");
  }
}

// ---- random LP/MIP models ---------------------------------------------------------------------

class RandomLpRoundTrip : public ::testing::TestWithParam<int> {};

// Four blocks of seeds, the g-th from 50000 + 1000 g, of 20 seeds (250 with KIV_LARGE_TESTS set); or
// the range that KIV_SWEEP_SEEDS=first:count names, in blocks of that size.
unsigned randomLpRoundTripBlock() { return largeRun() ? 250 : 20; }

TEST_P(RandomLpRoundTrip, EveryRoadGivesTheFirstAnswer) {
  const SweepBlock seeds =
      sweepBlock(GetParam(), 50000 + static_cast<unsigned>(GetParam()) * 1000, randomLpRoundTripBlock());
  for (unsigned seed = seeds.begin; seed < seeds.end; ++seed) {
    const random_lp_models::Model m = random_lp_models::Generator(seed).make();
    SCOPED_TRACE("seed " + std::to_string(seed) + "\n--- model\n" + m.qel + "--- data\n" + m.data);
    const random_lp_models::Reference ref = random_lp_models::solveWithGlpsol(m.gmpl);
    ASSERT_NE(ref.outcome, random_lp_models::Outcome::Other) << ref.log;
    const Solved first = solveText(m.qel, m.data, Engine::Sorvo, true);
    ASSERT_TRUE(first.generated) << first.messages;
    EXPECT_EQ(first.messages, "");
    if (ref.outcome == random_lp_models::Outcome::Optimal) {
      ASSERT_EQ(first.status, KivAlgorithm::Optimal);
      EXPECT_TRUE(near(first.objective, ref.objective + m.objective.cst)) << ref.objective;
    }
    expectLpRoundTrips(m.qel, m.data, first);
    if (HasFatalFailure()) return;
  }
}

INSTANTIATE_TEST_SUITE_P(Seeds, RandomLpRoundTrip, ::testing::Range(0, sweepBlockCount(4, randomLpRoundTripBlock())));

// ---- the shipped examples ---------------------------------------------------------------------

using random_lp_models::readText;

struct Example {
  const char* folder;
  double optimum;
};

class ExampleRoundTrip : public ::testing::TestWithParam<Example> {};

TEST_P(ExampleRoundTrip, EveryRoadGivesTheOptimum) {
  const fs::path folder = fs::path(KIV_ROUND_TRIP_EXAMPLES_DIR) / GetParam().folder;
  const std::string text = readText(folder / "model.mod");
  const std::string data = readText(folder / "data.dat");
  const Solved first = solveText(text, data, Engine::Sorvo, true);
  ASSERT_TRUE(first.solved) << first.messages;
  EXPECT_EQ(first.messages.find("***"), std::string::npos) << first.messages;
  ASSERT_EQ(first.status, KivAlgorithm::Optimal);
  EXPECT_TRUE(near(first.objective, GetParam().optimum)) << first.objective;
  expectLpRoundTrips(text, data, first);
}

INSTANTIATE_TEST_SUITE_P(Examples, ExampleRoundTrip,
                         ::testing::Values(Example{"transport", 1707.5}, Example{"knapsack", 39},
                                           Example{"mincost", 58.5}, Example{"scheduling-logic", 230},
                                           Example{"quadratic", 7}),
                         [](const ::testing::TestParamInfo<Example>& info) {
                           std::string name = info.param.folder;
                           for (char& c : name)
                             if (c == '-') c = '_';
                           return name;
                         });

// ---- edge cases ----------------------------------------------------------------------------------

std::string deepSum(int depth) {
  return std::string(static_cast<std::size_t>(depth), '(') + "x" + [&] {
    std::string tail;
    for (int i = 0; i < depth; ++i) tail += " + 1)";
    return tail;
  }();
}

struct EdgeCase {
  const char* name;
  std::string model;
  double optimum;
  // Numbers the written model and the problem files must hold to the last bit.
  std::vector<double> kept;
};

const EdgeCase EdgeCases[] = {
    // Names of columns that the files cannot hold as they are: blanks, a colon, a quote,
    // non-ASCII bytes, a leading digit, and words of the formats (inf, free, end, e1).
    {"NamesNeedingQuoting",
     "{string} S = {\"a b\", \"\xc3\xa9t\xc3\xa9\", \"x:y\", \"q\\\"d\", \"1st\", \"e1\", \"inf\", \"free\", "
     "\"end\", \"Subject To\"};\n"
     "dvar float+ x[S] in 0..1;\nmaximize sum(s in S) x[s];\n"
     "subject to { forall(s in S) cap: x[s] <= 0.5; }\n",
     5.0,
     {}},
    // Coefficients far apart, and numbers that need all 17 digits: 0.1 + 0.2, 1/3 and the double
    // above 0.7 as a bound.
    {"HugeAndTinyCoefficients",
     "dvar float x in 0..1;\ndvar float y in 0..0.70000000000000007;\ndvar float z in 0..1;\n"
     "maximize 1e6*x + 0.30000000000000004*y + 1e-9*z;\n"
     "subject to { x + y + z <= 2.5; 0.3333333333333333*y <= 0.25; }\n",
     1e6 + 0.30000000000000004 * 0.70000000000000007 + 1e-9 * (2.5 - 1 - 0.70000000000000007),
     {0.1 + 0.2, 1.0 / 3.0, 0.70000000000000007}},
    // A free column, columns unbounded on one side, an equality and a row with an infinite side.
    {"InfiniteBounds",
     "dvar float f in -infinity..infinity;\ndvar float g in -infinity..5;\ndvar float h in 3..infinity;\n"
     "minimize h - g;\nsubject to { f + h >= 4; f - g == 1; g + h <= infinity; }\n",
     -2.0,
     {}},
    // No objective: a feasibility problem.
    {"NoObjective", "dvar float x in 0..1;\ndvar int n in 0..3;\nsubject to { x + n >= 2.5; }\n", 0.0, {}},
    // An objective that is a constant.
    {"ConstantObjective", "dvar float x in 0..1;\nminimize 7;\nsubject to { x >= 0.5; }\n", 7.0, {}},
    // Two-sided rows, one of them an equality written as a range, one with a negative range.
    {"Ranges",
     "dvar float x in 0..10;\ndvar float y in 0..10;\nmaximize x + 0.5*y;\n"
     "subject to { -3 <= x - y <= 4; 2 <= x + y <= 2; -6 <= -x - 2*y <= -1; }\n",
     2.0,
     {}},
    // Integer, Boolean and integer columns unbounded above.
    {"IntegerAndBinaryColumns",
     "dvar int n in -5..7;\ndvar boolean b;\ndvar int+ m;\nmaximize 3*n + 2*b - m;\n"
     "subject to { 2*n + 3*b <= 11.5; n - m <= 6; }\n",
     15.0,
     {}},
    // A quadratic objective with a cross term and a constant (the LP file's "[ ... ] / 2" part):
    // least at x = 8/3, y = -10/3.
    {"QuadraticObjective",
     "dvar float x in -10..10;\ndvar float y in -10..10;\nminimize x^2 + y^2 - 2*x + 4*y + x*y + 10;\n"
     "subject to { x + y <= 5; }\n",
     2.0 / 3.0,
     {}},
    // A sum nested 300 levels deep and a row of 3000 terms.
    {"DeepAndLongExpressions",
     "dvar float x in 0..1000;\ndvar float w[1..3000] in 0..1;\nmaximize x + sum(i in 1..3000) w[i];\n"
     "subject to { " +
         deepSum(300) + " <= 400; sum(i in 1..3000) i*w[i] <= 1000; }\n",
     100.0 + 44.0 + 10.0 / 45.0,
     {}},
};

// Whether the text holds the number in a form that reads back as it: its fewest digits that do
// (15 to 17) or its 17 digits.
bool holdsNumber(const std::string& text, double value) {
  char buffer[64];
  for (int digits = 15; digits <= 17; ++digits) {
    std::snprintf(buffer, sizeof buffer, "%.*g", digits, value);
    if (std::strtod(buffer, nullptr) == value) break;
  }
  if (text.find(buffer) != std::string::npos) return true;
  std::snprintf(buffer, sizeof buffer, "%.17g", value);
  return text.find(buffer) != std::string::npos;
}

class EdgeCaseRoundTrip : public ::testing::TestWithParam<EdgeCase> {};

TEST_P(EdgeCaseRoundTrip, EveryRoadGivesTheOptimum) {
  const EdgeCase& c = GetParam();
  const Solved first = solveText(c.model, "", Engine::Sorvo, true);
  ASSERT_TRUE(first.solved) << first.messages;
  EXPECT_EQ(first.messages, "");
  ASSERT_EQ(first.status, KivAlgorithm::Optimal);
  EXPECT_TRUE(near(first.objective, c.optimum)) << first.objective;
  for (const double value : c.kept) {
    EXPECT_TRUE(holdsNumber(first.written, value)) << value << "\n" << first.written;
    EXPECT_TRUE(holdsNumber(first.lp, value)) << value << "\n" << first.lp;
    EXPECT_TRUE(holdsNumber(first.mps, value)) << value << "\n" << first.mps;
  }
  expectLpRoundTrips(c.model, "", first);
}

INSTANTIATE_TEST_SUITE_P(Cases, EdgeCaseRoundTrip, ::testing::ValuesIn(EdgeCases),
                         [](const ::testing::TestParamInfo<EdgeCase>& info) { return info.param.name; });

// ---- the scheduling acceptance models ----------------------------------------------------------

// The writer declares numeric variables only: a scheduling model is refused with its message;
// its compiled-model stream reaches the optimum of the text.
struct SchedulingModel {
  const char* name;
  const char* model;
  const char* data;
  double optimum;
};

class SchedulingRoundTrip : public ::testing::TestWithParam<SchedulingModel> {};

TEST_P(SchedulingRoundTrip, CompiledStreamReachesTheOptimumAndTheWriterRefuses) {
  const fs::path dir = "/work/shared/cp-acceptance";
  if (!fs::exists(dir / GetParam().model)) GTEST_SKIP() << "no acceptance models";
  const std::string text = readText(dir / GetParam().model);
  const std::string data = readText(dir / GetParam().data);
  const Solved first = solveText(text, data, Engine::Cp);
  ASSERT_TRUE(first.solved) << first.messages;
  EXPECT_EQ(first.status, KivAlgorithm::Optimal);
  EXPECT_TRUE(near(first.objective, GetParam().optimum)) << first.objective;
  EXPECT_EQ(first.refusal, "a scheduling model cannot be written as a model");
  const Solved compiled = solveText(KivQelCompileModelText(text), data, Engine::Cp);
  expectSameAnswer(compiled, first, "compiled model");
}

INSTANTIATE_TEST_SUITE_P(Acceptance, SchedulingRoundTrip,
                         ::testing::Values(SchedulingModel{"pert", "pert.mod", "pert.dat", 27},
                                           SchedulingModel{"openshop", "openshop.mod", "openshop.dat", 68},
                                           SchedulingModel{"ft06", "jobshop.mod", "ft06.dat", 55}),
                         [](const ::testing::TestParamInfo<SchedulingModel>& info) { return info.param.name; });

// ---- random CP models through the modelling API -----------------------------------------------

// The model written under "using CP;". A refusal of the writer (it names what cannot be written
// as a model) is kept in refusal and nothing is written; another exception fails the test.
std::string writtenCpModel(const KivModel& model, std::string& refusal) {
  std::ostringstream text;
  try {
    KivQelWriteModel(text, model.getImpl());
    return "using CP;\n" + text.str();
  } catch (const KivWrongUsage& e) {
    refusal = e.getMessage();
    EXPECT_NE(refusal.find("cannot be written as a model"), std::string::npos) << refusal;
    EXPECT_EQ(text.str(), "");
  } catch (const KivException& e) {
    ADD_FAILURE() << "raised: " << e.getMessage();
  }
  return "";
}

// The model built through the API and written as QEL; under "using CP;" the text reaches the
// enumeration's answer, writes itself again, and its compiled stream does the same. A model with
// an object the writer cannot write is refused, with nothing written; answers whether it was
// written.
bool expectCpModelRoundTrips(const random_cp_models::Model& m) {
  std::string written;
  {
    random_cp_models::Built b;
    random_cp_models::build(b, m);
    std::string refusal;
    written = writtenCpModel(b.model, refusal);
    if (written.empty()) return false;
  }
  SCOPED_TRACE("written model:\n" + written);
  const random_cp_models::Reference ref = random_cp_models::enumerate(m);
  const Solved read = solveText(written, "", Engine::Cp);
  EXPECT_TRUE(read.generated) << read.messages;
  if (!read.generated) return true;
  EXPECT_EQ(read.messages, "");
  if (ref.solutions.empty()) {
    EXPECT_FALSE(read.solved);
    EXPECT_EQ(read.status, KivAlgorithm::Infeasible);
  } else {
    EXPECT_TRUE(read.solved);
    if (m.objective != 0) {
      EXPECT_EQ(read.status, KivAlgorithm::Optimal);
      EXPECT_TRUE(near(read.objective, ref.best)) << read.objective << " against " << ref.best;
    }
  }
  EXPECT_EQ(read.refusal, "");
  expectWritingSettles(read.written, read, Engine::Cp, "using CP;\n");
  const Solved compiled = solveText(KivQelCompileModelText(written), "", Engine::Cp);
  expectSameAnswer(compiled, read, "compiled model");
  EXPECT_EQ(compiled.written, read.written);
  return true;
}

struct CpDraw {
  const char* name;
  random_cp_models::Draw draw;
};

class RandomCpRoundTrip : public ::testing::TestWithParam<CpDraw> {};

TEST_P(RandomCpRoundTrip, WrittenModelReachesTheEnumerationsAnswer) {
  const auto [first, seeds] = sweepSeeds(7000, largeRun() ? 3000 : 300);
  const int count = static_cast<int>(seeds);
  int written = 0;
  for (int s = 0; s < count && !HasFailure(); ++s) {
    const std::uint64_t seed = first + static_cast<std::uint64_t>(s);
    const random_cp_models::Model m = random_cp_models::randomModel(seed, GetParam().draw);
    SCOPED_TRACE("seed " + std::to_string(seed) + "\n" + random_cp_models::describe(m));
    if (expectCpModelRoundTrips(m)) ++written;
  }
  // Linear rows, expressions and logic over them are written; the global constraints are refused.
  EXPECT_GT(written, count / 20);
  std::printf("%d of %d random CP models written, %d of them renumbered every other writing\n", written, count,
              writingCycles);
}

INSTANTIATE_TEST_SUITE_P(Draws, RandomCpRoundTrip,
                         ::testing::Values(CpDraw{"Rows", random_cp_models::Draw::Rows},
                                           CpDraw{"Rich", random_cp_models::Draw::Rich}),
                         [](const ::testing::TestParamInfo<CpDraw>& info) { return info.param.name; });

// ---- models the sweep found wrong ------------------------------------------------------------------

// All-different and minimum distance over arrays of expressions print in the call form.
TEST(RoundTripFixtures, AllDifferentAndMinimumDistanceOverArraysPrint) {
  KivEnv env;
  KivIntVarArray vars(env, 0);
  vars.add(KivIntVar(env, 0, 3, "a"));
  vars.add(KivIntVar(env, 0, 3, "b"));
  KivIntExprArray exprs(env, 0);
  for (KivInt i = 0; i < vars.getSize(); ++i) exprs.add(vars[i]);
  const KivAllDiff diff(env, exprs);
  const KivAllMinDistance distance(env, exprs, 2);
  KivQelPrinterI printer(env.getImpl());
  printer.setLabelConstraints(0);
  std::ostringstream os;
  printer.print(os, diff.getImpl());
  os << ";";
  printer.print(os, distance.getImpl());
  EXPECT_EQ(os.str(), "allDifferent(a,b);allMinDistance(a,b,2)");
  env.end();
}

// What the printer only displays (a count, an all-different over operands) is refused by the
// writer, which wrote it as a comment before: the model read back had lost the constraint.
TEST(RoundTripFixtures, WriterRefusesWhatThePrinterOnlyDisplays) {
  for (const bool count : {true, false}) {
    KivEnv env;
    KivIntExprArray exprs(env, 0);
    exprs.add(KivIntVar(env, 0, 3));
    exprs.add(KivIntVar(env, 0, 3));
    KivModel model(env);
    model.add(exprs[0] + exprs[1] >= 1);
    if (count) {
      model.add(KivCount(exprs, 1) == 1);
    } else {
      model.add(KivAllDiff(env, exprs));
    }
    std::ostringstream text;
    try {
      KivQelWriteModel(text, model.getImpl());
      ADD_FAILURE() << "written:\n" << text.str();
    } catch (const KivWrongUsage& e) {
      EXPECT_STREQ(e.getMessage(), count ? "a model with an object of class KivCountI cannot be written as a model"
                                         : "a model with an object of class KivAllDiffI cannot be written as a model");
    }
    EXPECT_EQ(text.str(), "");
    env.end();
  }
}

// A product of two variables read back is a quadratic term; inside another product the display
// wrote it "1*b*a*b", which reads back as a product of a linear term, written "((b)*a)*b", which
// reads back as the first: the writing never settled (random CP seed 7080). Written with the
// parentheses of a product and without the coefficient 1, it settles: b*(b*a) div a == 1 holds
// for b = 1 and every a, the largest a is 4.
TEST(RoundTripFixtures, QuadraticTermInsideAProductSettles) {
  std::string written;
  {
    KivEnv env;
    KivIntVar a(env, 1, 4);
    KivIntVar b(env, 0, 1);
    KivModel model(env);
    model.add(KivDiv(b * (b * a), a) == 1);
    model.add(KivMaximize(env, a));
    std::ostringstream text;
    KivQelWriteModel(text, model.getImpl());
    written = text.str();
    env.end();
  }
  const Solved read = solveText("using CP;\n" + written, "", Engine::Cp);
  ASSERT_TRUE(read.solved) << read.messages << written;
  EXPECT_EQ(read.status, KivAlgorithm::Optimal);
  EXPECT_EQ(read.objective, 4) << written;
  const int cycles = writingCycles;
  expectWritingSettles(read.written, read, Engine::Cp, "using CP;\n");
  EXPECT_EQ(writingCycles, cycles);
}

// A row of the fixtures below over x in 0..1, y in 0..2, and what it stands for.
struct RoundTripRow {
  const char* what;
  std::function<KivConstraint(const KivIntVar&, const KivIntVar&)> row;
};

// The row with the objective minimize 3 y - x, written by writtenCpModel.
std::string writtenRoundTripRow(const RoundTripRow& c, std::string& refusal) {
  KivEnv env;
  KivIntVar x(env, 0, 1);
  KivIntVar y(env, 0, 2);
  KivModel model(env);
  model.add(c.row(x, y));
  model.add(KivMinimize(env, 3 * y - x));
  std::string written = writtenCpModel(model, refusal);
  env.end();
  return written;
}

// A product by 0 was written 0 when its other factor requires something of its operands (a
// remainder or quotient by a decision), and what it requires was lost (random CP Rich seed 11513:
// ((x3 mod x0) * 0) div -1 <= 1 was written 0 div (-1) <= 1). Each row over x in 0..1, y in 0..2,
// read back, reaches the enumeration's least 3 y - x; y = 0 breaks every row.
TEST(RoundTripFixtures, ProductByZeroKeepsWhatItsFactorRequires) {
  const RoundTripRow cases[] = {
      {"a remainder times 0", [](const KivIntVar& x, const KivIntVar& y) { return (x % y) * 0 <= 1; }},
      {"0 times a remainder", [](const KivIntVar& x, const KivIntVar& y) { return 0 * (x % y) == 0; }},
      {"a quotient times 0", [](const KivIntVar& x, const KivIntVar& y) { return KivDiv(x, y) * 0 >= 0; }},
      {"a remainder times 0 in a quotient",
       [](const KivIntVar& x, const KivIntVar& y) { return KivDiv((x % y) * 0, -1) <= 1; }},
      {"a remainder times 0 in a sum", [](const KivIntVar& x, const KivIntVar& y) { return (x % y) * 0 + x >= 0; }},
  };
  // y != 0 is what each row requires; the rows hold otherwise.
  KivInt least = 3 * 2;
  for (KivInt x = 0; x <= 1; ++x)
    for (KivInt y = 1; y <= 2; ++y) least = std::min(least, 3 * y - x);
  for (const RoundTripRow& c : cases) {
    SCOPED_TRACE(c.what);
    std::string refusal;
    const std::string written = writtenRoundTripRow(c, refusal);
    ASSERT_EQ(refusal, "");
    ASSERT_NE(written, "");
    SCOPED_TRACE("written model:\n" + written);
    const Solved read = solveText(written, "", Engine::Cp);
    ASSERT_TRUE(read.solved) << read.messages;
    EXPECT_EQ(read.status, KivAlgorithm::Optimal);
    EXPECT_EQ(read.objective, static_cast<double>(least));
    expectWritingSettles(read.written, read, Engine::Cp, "using CP;\n");
  }
}

// A row over x in 0..1, y in 0..2 and its reference: whether it holds at (x, y), none where it has
// no value there.
struct EnumeratedRoundTripRow {
  RoundTripRow row;
  std::function<std::optional<bool>(KivInt, KivInt)> holds;
};

// Products and quotients by a value the writer's expansion finds bound, and differences of an
// expression with itself. The expansion scaled the copy of the other operand in place: a product
// by a truth that is 0 of a sum with a quotient released a part while the expansion ran, and the
// writer raised "cannot change extractable" (random CP Rich seed 17649); a sum held again by the
// row was written scaled (abs(0) for 0 * s + abs(s)). A quotient or remainder less itself was
// written 0, and the divisor's condition was lost. Each row is written, read back and reaches the
// enumerated least 3 y - x, or has no solution when no (x, y) satisfies it.
TEST(RoundTripFixtures, BoundFactorsAndDifferencesWithItselfReachTheEnumeratedAnswer) {
  const EnumeratedRoundTripRow cases[] = {
      {{"a truth that is 0 times a sum with a quotient",
        [](const KivIntVar& x, const KivIntVar&) { return KivIntExprArg(x == 2) * (-x + 2 * KivDiv(x, 3) - 2) >= -1; }},
       [](KivInt x, KivInt) -> std::optional<bool> { return (x == 2 ? 1 : 0) * (-x + 2 * (x / 3) - 2) >= -1; }},
      {{"a truth that is 1 plus 1 times a sum with a quotient",
        [](const KivIntVar& x, const KivIntVar&) {
          return (KivIntExprArg(x >= 0) + 1) * (-x + 2 * KivDiv(x, 3) - 2) >= -5;
        }},
       [](KivInt x, KivInt) -> std::optional<bool> { return 2 * (-x + 2 * (x / 3) - 2) >= -5; }},
      {{"a truth that is 0 times a sum the row holds again",
        [](const KivIntVar& x, const KivIntVar& y) {
          const KivIntExprArg sum = x + y - 3;
          return KivIntExprArg(x == 2) * sum + KivAbs(sum) >= 2;
        }},
       [](KivInt x, KivInt y) -> std::optional<bool> { return std::abs(x + y - 3) >= 2; }},
      {{"a truth that is 1 plus 1 times a sum the row holds again",
        [](const KivIntVar& x, const KivIntVar& y) {
          const KivIntExprArg sum = x + y - 3;
          return (KivIntExprArg(x >= 0) + 1) * sum + KivAbs(sum) >= -1;
        }},
       [](KivInt x, KivInt y) -> std::optional<bool> { return 2 * (x + y - 3) + std::abs(x + y - 3) >= -1; }},
      {{"a sum by a truth that is 1 plus 1, the sum held again",
        [](const KivIntVar& x, const KivIntVar& y) {
          const KivNumExprArg sum = 0.5 * x + y - 3;
          return sum / (KivIntExprArg(x >= 0) + 1) + KivAbs(sum) >= 1;
        }},
       [](KivInt x, KivInt y) -> std::optional<bool> {
         const double sum = 0.5 * static_cast<double>(x) + static_cast<double>(y) - 3;
         return sum / 2 + std::fabs(sum) >= 1;
       }},
      {{"a quotient less itself",
        [](const KivIntVar& x, const KivIntVar& y) {
          const KivIntExprArg q = KivDiv(x, y);
          return q - q >= 0;
        }},
       [](KivInt, KivInt y) -> std::optional<bool> {
         if (y == 0) return std::nullopt;
         return true;
       }},
      {{"a quotient, a variable, less the quotient",
        [](const KivIntVar& x, const KivIntVar& y) {
          const KivIntExprArg q = KivDiv(x, y);
          return q + x - q >= 1;
        }},
       [](KivInt x, KivInt y) -> std::optional<bool> {
         if (y == 0) return std::nullopt;
         return x >= 1;
       }},
      {{"a remainder less itself",
        [](const KivIntVar& x, const KivIntVar& y) {
          const KivIntExprArg r = x % y;
          return r - r <= 0;
        }},
       [](KivInt, KivInt y) -> std::optional<bool> {
         if (y == 0) return std::nullopt;
         return true;
       }},
  };
  for (const EnumeratedRoundTripRow& c : cases) {
    SCOPED_TRACE(c.row.what);
    std::optional<KivInt> least;
    for (KivInt x = 0; x <= 1; ++x)
      for (KivInt y = 0; y <= 2; ++y)
        if (c.holds(x, y).value_or(false)) least = std::min(least.value_or(3 * y - x), 3 * y - x);
    std::string refusal;
    const std::string written = writtenRoundTripRow(c.row, refusal);
    EXPECT_EQ(refusal, "");
    EXPECT_NE(written, "");
    if (written.empty()) continue;
    SCOPED_TRACE("written model:\n" + written);
    const Solved read = solveText(written, "", Engine::Cp);
    EXPECT_TRUE(read.generated) << read.messages;
    if (!read.generated) continue;
    EXPECT_EQ(read.solved, least.has_value());
    EXPECT_EQ(read.status, least ? KivAlgorithm::Optimal : KivAlgorithm::Infeasible);
    if (least) {
      EXPECT_EQ(read.objective, static_cast<double>(*least));
    }
    EXPECT_EQ(read.refusal, "");
    expectWritingSettles(read.written, read, Engine::Cp, "using CP;\n");
  }
}

// A quotient by the truth of a constraint that never holds, and an element at the truth of one
// that always holds (1, outside an array of one), have no value. The writer raised on them while
// it expanded them (random CP Rich seeds 12218 and 12792), or wrote 1 div (abs(x) <= (-1)) and
// then refused the model read back (seed 15611). No row has a value for any x in 0..1, y in 0..2,
// so each model has no solution: the writer writes it, its reading is infeasible and writes itself
// again, or it refuses the model with its own message.
TEST(RoundTripFixtures, ValuelessQuotientsAndElementsAreWrittenAsTheyAre) {
  struct Case {
    RoundTripRow row;
    // The writer's refusal, or empty when the model is written.
    const char* refusal;
  };
  const Case cases[] = {
      {{"a sum by a truth that is 0",
        [](const KivIntVar& x, const KivIntVar& y) { return KivDiv(x + y, KivIntExprArg(x <= -1)) == 0; }},
       ""},
      {{"a constant by a truth that is 0",
        [](const KivIntVar& x, const KivIntVar&) { return KivDiv(1, KivIntExprArg(KivAbs(x) <= -1)) == 0; }},
       ""},
      {{"a remainder by a sum by a truth that is 0",
        [](const KivIntVar& x, const KivIntVar& y) { return 7 % KivDiv(x + y, KivIntExprArg(y <= -1)) >= 0; }},
       ""},
      {{"an element at a truth that is 1, outside its array",
        [](const KivIntVar& x, const KivIntVar& y) {
          KivNumExprArray one(x.getEnv(), 0);
          one.add(y);
          return KivElement(one, KivIntExprArg(x >= 0)) == y;
        }},
       "a model with an object of class KivNumExprArrayElementI cannot be written as a model"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.row.what);
    std::string refusal;
    const std::string written = writtenRoundTripRow(c.row, refusal);
    EXPECT_EQ(refusal, c.refusal);
    if (written.empty()) continue;
    SCOPED_TRACE("written model:\n" + written);
    const Solved read = solveText(written, "", Engine::Cp);
    ASSERT_TRUE(read.generated) << read.messages;
    EXPECT_FALSE(read.solved);
    EXPECT_EQ(read.status, KivAlgorithm::Infeasible);
    EXPECT_EQ(read.refusal, "");
    expectWritingSettles(read.written, read, Engine::Cp, "using CP;\n");
  }
}

// An integer quotient whose divisor the expansion finds bound (a fixed variable) was copied as a
// numeric quotient, held where an integer operand is: x div 2 of x in -5..5 under a remainder.
// (x div 2) % 2 == 1 holds for x in {2, 3} only (the quotient truncates toward zero): largest x 3.
TEST(RoundTripFixtures, IntegerQuotientByABoundDivisorStaysInteger) {
  std::string written;
  {
    KivEnv env;
    KivIntVar x(env, -5, 5);
    KivIntVar two(env, 2, 2);
    KivModel model(env);
    model.add(KivDiv(x, two) % 2 == 1);
    model.add(KivMaximize(env, x));
    std::ostringstream text;
    KivQelWriteModel(text, model.getImpl());
    written = "using CP;\n" + text.str();
    env.end();
  }
  const Solved read = solveText(written, "", Engine::Cp);
  ASSERT_TRUE(read.solved) << read.messages << written;
  EXPECT_EQ(read.status, KivAlgorithm::Optimal);
  EXPECT_EQ(read.objective, 3) << written;
}

// An element of an array of one value was folded into that value while its index was a decision,
// and the index's condition was lost: index in 5..6 is outside {0} for every value, so the model
// has no solution, but it was written "0 == v1", which solves. Each case: the index's domain, the
// array, the least y of element(values, index) == y with y in -2..1 (none: infeasible). The writer
// writes the model or refuses it with its own message; what it writes reads back to that answer.
TEST(RoundTripFixtures, ElementWhoseIndexCanLeaveItsArrayKeepsTheIndexCondition) {
  struct Case {
    KivInt first, last;
    std::vector<KivInt> values;
    std::optional<KivInt> least;
  };
  const Case cases[] = {
      {5, 6, {0}, std::nullopt}, {-1, 0, {0}, 0}, {0, 1, {0, 0}, 0}, {0, 1, {3, 1}, 1}, {1, 2, {-1, 5}, std::nullopt},
  };
  for (const Case& c : cases) {
    std::string written;
    std::string refusal;
    {
      KivEnv env;
      KivIntVar index(env, c.first, c.last);
      KivIntVar y(env, -2, 1);
      KivIntArray values(env, 0);
      for (const KivInt v : c.values) values.add(v);
      KivModel model(env);
      model.add(KivElement(values, index) == y);
      model.add(KivMinimize(env, y));
      written = writtenCpModel(model, refusal);
      env.end();
    }
    SCOPED_TRACE("index in " + std::to_string(c.first) + ".." + std::to_string(c.last) + ", written model:\n" +
                 written);
    if (!refusal.empty()) {
      EXPECT_EQ(refusal, "a model with an object of class KivIntArrayElementI cannot be written as a model");
      continue;
    }
    const Solved read = solveText(written, "", Engine::Cp);
    ASSERT_TRUE(read.generated) << read.messages;
    EXPECT_EQ(read.solved, c.least.has_value());
    EXPECT_EQ(read.status, c.least ? KivAlgorithm::Optimal : KivAlgorithm::Infeasible);
    if (c.least) {
      EXPECT_EQ(read.objective, static_cast<double>(*c.least));
    }
    expectWritingSettles(read.written, read, Engine::Cp, "using CP;\n");
  }
}

// Random draws the sweep met with an element whose index can leave its array: Rows 7833 (an
// element constraint over an array of one value, folded as above) and Rich 7793 (an element node
// of an expression whose index is always outside, where the writing raised "array element index
// out of bounds" instead of writing the model or refusing it).
TEST(RoundTripFixtures, RandomDrawsWithAnElementIndexOutsideItsArray) {
  const std::pair<std::uint64_t, random_cp_models::Draw> draws[] = {{7833, random_cp_models::Draw::Rows},
                                                                    {7793, random_cp_models::Draw::Rich}};
  for (const auto& [seed, draw] : draws) {
    const random_cp_models::Model m = random_cp_models::randomModel(seed, draw);
    SCOPED_TRACE("seed " + std::to_string(seed) + "\n" + random_cp_models::describe(m));
    expectCpModelRoundTrips(m);
  }
}

}  // namespace model_round_trip_sweep_test
