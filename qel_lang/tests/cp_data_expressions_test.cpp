// Data computed from data in models loaded by a model object without solver: aggregates, set
// comprehensions and integer operators over external data evaluate alike whichever engine the
// model declares.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <numeric>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "cp_model_load_support.h"
#include "kiv/data_collection.h"
#include "kivqel/data_source.h"
#include "kivqel/private/data_loader.h"

namespace {

class CpDataExpressionsTest : public CpModelLoadTest {
protected:
  void TearDown() override {
    CpModelLoadTest::TearDown();
    if (!data_.empty()) std::filesystem::remove(data_);
  }

  // Loads the model text with the data text as its data file.
  bool loadWithData(const std::string& text, const std::string& data) {
    data_ = std::filesystem::temp_directory_path() / ("cp_data_expressions_" + std::to_string(::getpid()) + ".dat");
    std::ofstream(data_) << data;
    KivEnvI* env = env_.getImpl();
    model_ = new (env) KivQelModelI(env, define(text));
    model_->addDataSource(new (env) KivQelDataFileReaderI(env, data_.string().c_str()));
    try {
      model_->load();
    } catch (const KivException& e) {
      out_ << "raised: " << e.getMessage() << "\n";
      return false;
    }
    return model_->getGeneratedModel() != nullptr && out_.str().empty();
  }

  KivInt intElement(const char* name) const {
    const KivQelValue& value = model_->getElementTable()->get(name);
    EXPECT_EQ(value.getKind(), KivQelValue::Integer) << name;
    return value.getInt();
  }

  // The items of an integer set element, in the set's order.
  std::vector<KivInt> setElement(const char* name) const {
    auto* set =
        dynamic_cast<KivIntCollectionI*>(static_cast<KivRtti*>(model_->getElementTable()->get(name).getObject()));
    std::vector<KivInt> items;
    if (set == nullptr) {
      ADD_FAILURE() << name << " is no integer set";
      return items;
    }
    for (KivInt i = 0; i < set->getSize(); ++i) items.push_back(set->getIntValue(i));
    return items;
  }

  std::filesystem::path data_;
};

// The processing times of the data file, job by job (rows not in any sorted order).
const std::vector<std::vector<KivInt>> Times = {{4, 9, 2},  {7, 1, 8}, {3, 12, 5}, {6, 6, 11},
                                                {10, 2, 1}, {5, 8, 3}, {2, 7, 9}};

std::string dataText() {
  std::ostringstream out;
  out << "n = " << Times.size() << ";\na = 3;\nb = -4;\npt = [";
  for (const auto& row : Times) {
    out << "[";
    for (KivInt t : row) out << t << " ";
    out << "]";
  }
  out << "];\n";
  return out.str();
}

const char* const DataModel =
    "int n = ...;\n"
    "int a = ...;\n"
    "int b = ...;\n"
    "range Jobs = 1..n;\n"
    "range Pos = 1..3;\n"
    "int pt[Jobs][Pos] = ...;\n"
    "int h = sum(j in Jobs, o in Pos) pt[j][o];\n"
    "int longest = max(j in Jobs, o in Pos) pt[j][o];\n"
    "int shortestFirst = min(j in Jobs) pt[j][1];\n"
    "{int} even = {j | j in Jobs : j % 2 == 0};\n"
    "{int} slow = {j | j in Jobs : pt[j][1] + pt[j][2] + pt[j][3] > 15};\n"
    "int half = n div 2;\n"
    "int rest = n % 5;\n"
    "int larger = maxl(a, b);\n"
    "int smaller = minl(a, b);\n"
    "dvar int x in 0..h;\n"
    "subject to { x >= half; }\n";

TEST_F(CpDataExpressionsTest, DataFromDataEvaluatesWhateverTheEngine) {
  // The answers by hand from the data.
  KivInt sum = 0, longest = 0, shortestFirst = Times[0][0];
  std::vector<KivInt> slow;
  for (std::size_t j = 0; j < Times.size(); ++j) {
    const KivInt row = std::accumulate(Times[j].begin(), Times[j].end(), KivInt{0});
    sum += row;
    longest = std::max(longest, *std::max_element(Times[j].begin(), Times[j].end()));
    shortestFirst = std::min(shortestFirst, Times[j][0]);
    if (row > 15) slow.push_back(static_cast<KivInt>(j) + 1);
  }
  const KivInt n = static_cast<KivInt>(Times.size());
  for (const char* engine : {"using CP;\n", "using SORVO;\n", ""}) {
    SCOPED_TRACE(engine);
    ASSERT_TRUE(loadWithData(std::string(engine) + DataModel, dataText())) << out_.str();
    EXPECT_EQ(intElement("h"), sum);
    EXPECT_EQ(intElement("longest"), longest);
    EXPECT_EQ(intElement("shortestFirst"), shortestFirst);
    EXPECT_EQ(setElement("even"), (std::vector<KivInt>{2, 4, 6}));
    EXPECT_EQ(setElement("slow"), slow);
    EXPECT_EQ(intElement("half"), n / 2);
    EXPECT_EQ(intElement("rest"), n % 5);
    EXPECT_EQ(intElement("larger"), 3);
    EXPECT_EQ(intElement("smaller"), -4);
    delete model_;
    model_ = nullptr;
    delete definition_;
    definition_ = nullptr;
    out_.str("");
  }
}

// Filters over the distance to the nearest integer are tried on the ranges of the indexes before
// any value is taken: an index range that holds a half or an integer must keep the values there.
TEST_F(CpDataExpressionsTest, FiltersOnDistancesToIntegersKeepHalvesAndIntegers) {
  const char* const model =
      "{int} halves = {i | i in 1..9 : distToInt(i / 10.0) >= 0.5};\n"
      "int far = sum(i in 1..9 : distToInt(i / 10.0) > 0.2) 1;\n"
      "{int} pairs = {i | i in 1..9, j in 1..9 : distToInt(i / 10.0 + j / 10.0) >= 0.5};\n"
      "{int} near = {i | i in -3..3 : distToInt(i / 10.0) < 0.05};\n"
      "dvar int x in 0..1;\n";
  // The answers by enumeration, with the distance computed apart.
  auto distance = [](double x) { return std::fabs(x - std::nearbyint(x)); };
  std::vector<KivInt> halves, pairs, near;
  KivInt far = 0;
  for (KivInt i = -3; i <= 9; ++i) {
    const double x = static_cast<double>(i) / 10.0;
    if (i >= 1 && distance(x) >= 0.5) halves.push_back(i);
    if (i >= 1 && distance(x) > 0.2) ++far;
    if (i <= 3 && distance(x) < 0.05) near.push_back(i);
    bool paired = false;
    for (KivInt j = 1; j <= 9; ++j) paired = paired || distance(x + static_cast<double>(j) / 10.0) >= 0.5;
    if (i >= 1 && paired) pairs.push_back(i);
  }
  ASSERT_EQ(halves, (std::vector<KivInt>{5}));
  for (const char* engine : {"using CP;\n", ""}) {
    SCOPED_TRACE(engine);
    ASSERT_TRUE(load(std::string(engine) + model)) << out_.str();
    EXPECT_EQ(setElement("halves"), halves);
    EXPECT_EQ(intElement("far"), far);
    EXPECT_EQ(setElement("pairs"), pairs);
    EXPECT_EQ(setElement("near"), near);
    delete model_;
    model_ = nullptr;
    delete definition_;
    definition_ = nullptr;
    out_.str("");
  }
}

}  // namespace
