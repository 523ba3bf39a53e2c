// Custom connectors of data files: handlers registered in the model under a name receive the
// statements "<name>Connection", "<name>Read" and "<name>Publish" and the "invoke" after them.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "kivqel/custom_data_handler.h"
#include "kivqel/globals.h"
#include "kivqel/private/data_loader.h"
#include "script_test_support.h"

namespace {

// Reads sets of integers written as "1 2 3", records every call.
class MemoryHandler : public KivQelCustomDataHandler {
public:
  // The name "Mem" is the prefix of the data statements this handler receives, so MemConnection,
  // MemRead and MemPublish all reach it.
  explicit MemoryHandler(bool raw = false) : KivQelCustomDataHandler("Mem"), raw_(raw) {}
  // Decides how a model string passed as an argument arrives: with false, s reaches connect() as
  // its value "resolved"; with true, as a marker byte followed by the name s.
  bool wantsRawStrings() const override { return raw_; }
  void connect(const char* connection, const char* first, const char* second) override {
    calls.push_back(std::string("connect ") + connection + " " + first + " " + second);
  }
  void read(const char* connection, const char* element, const char* text) override {
    calls.push_back(std::string("read ") + connection + " " + element + " " + text);
    // The text "fail" reports through setError() and returns before the loader is touched, so no
    // half-built set is left behind.
    if (std::string(text) == "fail") {
      setError("no such data");
      return;
    }
    // The calls must nest: the element is opened, then its set, then the integers go in, then the
    // set is closed. Extraction stops at the first item that is not an integer, and an empty text
    // gives an empty set.
    KivQelDataElementLoader* loader = getLoader();
    loader->startElement(element, false);
    loader->startSet();
    std::istringstream items(text);
    for (KivInt v; items >> v;) loader->addInt(v);
    loader->endSet();
  }
  void publish(const char* connection, const char* element, const char* text) override {
    calls.push_back(std::string("publish ") + connection + " " + element + " " + text);
  }
  bool invoke(const char* element, const char* function) override {
    // The suffix " loader" records that a loader is still available while the invoke runs.
    calls.push_back(std::string("invoke ") + element + " " + function + (getLoader() != nullptr ? " loader" : ""));
    // Any function name other than "accept" returns false, which the refusal case below expects to
    // surface as an "invoke of refuse failed" error.
    return std::string(function) == "accept";
  }
  void end() override { calls.push_back("end"); }

  std::vector<std::string> calls;

private:
  bool raw_;
};

class CustomConnectorTest : public KivQelScriptTest {
protected:
  void TearDown() override {
    // Cloud mode is a global switch, so it is reset here even when a test stops early; otherwise
    // later tests would run with it on.
    KivQelSetCloudMode(false);
    KivQelScriptTest::TearDown();
  }
  std::string runWith(MemoryHandler& handler, const std::string& data) {
    dataText_ = data;
    // Clears the output of an earlier run, since one test may call this several times and searches
    // only the latest text.
    out_.str("");
    settings_ = nullptr;
    KivQelModelI* model =
        makeModel("{int} I = ...;\nstring s = ...;\nexecute { writeln(\"I=\", I); }\ndvar float+ x;\nminimize x;\n");
    // Registration comes before generate(), which is when the data statements are executed.
    model->addCustomDataHandler(&handler);
    try {
      model->generate();
    } catch (const KivException& e) {
      // A raised error joins the same text as printed output, so callers search one string for
      // both.
      out_ << "[raised] " << e.getMessage() << "\n";
    }
    return out_.str();
  }
};

TEST_F(CustomConnectorTest, StatementsReachTheHandlerInOrder) {
  MemoryHandler handler;
  const std::string out = runWith(handler,
                                  "s = \"resolved\";\n"
                                  "MemConnection c(\"first\", s);\n"
                                  "I from MemRead(c, \"3 1 2\") invoke accept;\n"
                                  "I to MemPublish(c, s);\n");
  // The set keeps the order in which read() added the items, not sorted order.
  EXPECT_NE(out.find("I={3 1 2}"), std::string::npos) << out;
  EXPECT_EQ(out.find("ERROR"), std::string::npos) << out;
  EXPECT_EQ(handler.calls, (std::vector<std::string>{"connect c first resolved", "read c I 3 1 2",
                                                     "invoke I accept loader", "publish c I resolved", "end"}));
}

TEST_F(CustomConnectorTest, RawStringsErrorsAndRefusals) {
  // A handler that wants raw strings gets the element reference with its marker.
  MemoryHandler raw(true);
  runWith(raw, "s = \"x\";\nMemConnection c(\"first\", s);\nI from MemRead(c, \"1\");\n");
  // Stops the test here if nothing was recorded, as the next check indexes the first call.
  ASSERT_FALSE(raw.calls.empty());
  // The escape ends at s because s is not a hexadecimal digit; a name starting with a to f or a
  // digit would be absorbed into it.
  EXPECT_EQ(raw.calls[0], "connect c first \x01s");

  struct Case {
    const char* data;
    const char* expected;
  } cases[] = {
      {"s = \"x\";\nMemConnection c(\"a\", \"b\");\nI from MemRead(c, \"fail\");\n",
       "Custom data handler Mem: no such data"},
      {"s = \"x\";\nMemConnection c(\"a\", \"b\");\nI from MemRead(c, \"1\") invoke refuse;\n",
       "invoke of refuse failed for element \"I\"."},
  };
  for (const Case& c : cases) {
    MemoryHandler handler;
    const std::string out = runWith(handler, c.data);
    EXPECT_NE(out.find(c.expected), std::string::npos) << c.data << "\n" << out;
  }

  MemoryHandler second;
  KivQelModelI* model = makeModel("dvar float+ x;\nminimize x;\n");
  model->addCustomDataHandler(&second);
  MemoryHandler same;
  // Both handlers carry the name "Mem", and a model accepts a name once.
  EXPECT_THROW(model->addCustomDataHandler(&same), KivQelException);

  KivQelSetCloudMode(true);
  MemoryHandler cloud;
  const std::string out = runWith(cloud, "MemConnection c(\"a\", \"b\");\n");
  EXPECT_NE(out.find("Custom data operation customConnection is not available in cloud mode."), std::string::npos)
      << out;
}

TEST(DefaultLoaderRefusals, DatabaseStatementsAreRefusedByName) {
  KivEnv env;
  {
    // The inner block destroys the loader before env.end() releases the environment it was built
    // on.
    KivQelDataDefaultLoader loader(env.getImpl());
    try {
      loader.dbConnection("db", "sqlite", "x");
      // Reached only when dbConnection() returns without raising.
      ADD_FAILURE() << "accepted";
    } catch (const KivQelException& e) {
      EXPECT_NE(std::string(e.getMessage()).find("KivQelDataDefaultLoader::dbConnection"), std::string::npos)
          << e.getMessage();
    }
  }
  env.end();
}

}  // namespace
