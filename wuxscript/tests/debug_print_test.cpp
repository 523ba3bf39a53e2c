// The debugging forms of compiled scripts (runtime code trees inside their thunks) and of messages.
#include <gtest/gtest.h>

#include <memory>
#include <regex>
#include <sstream>
#include <string>

#include "script_support.h"
#include "wuxscript/wux.h"

namespace {

// Compiles a short program on a machine of its own and returns the printed form of the thunk. The
// compiler's inputs, from the line map to the variable set, are put together by hand, so the tests
// see the code tree without running it.
class DebugPrintTest : public ::testing::Test {
protected:
  // The machine collects its cycles as it ends (declared before it).
  bool collects_ = (collectAtMachineEnd(), true);
  WuxVM vm;

  // The printed thunk of a compiled program, its environment's address replaced by "E" and the
  // addresses of values by "A".
  std::string printedProgram(const char* text) {
    WuxLineMap lines;
    WuxStrInputStream stream(text, &lines);
    WuxSource source{&stream, WuxHValuePtr(new WuxHFileSource(&vm, "p.js"))};
    WuxCompileErrorList errors;
    WuxHValuePtr names(new WuxHSymbolMap(&vm, 0, 1.3));
    WuxHValuePtr vars(new WuxHExtensibleVarSet(&vm, names, 1));
    WuxCommandCompContext context(&vm, source, errors, 0, vm.getGlobalEnvironment(), vars);
    WuxTokenizer tokenizer(&vm, &stream);
    WuxStdParser parser(&vm, &tokenizer, &vm.getTempHeap());
    int empty = -1, paused = -1, incomplete = -1;
    std::unique_ptr<WuxCommandThunk> thunk = WuxCompileProgram(parser, context, empty, paused, incomplete);
    // A failed compilation gives a null thunk; the fixed text then fails the comparison instead of
    // crashing the test.
    if (!thunk) return "not compiled";
    std::ostringstream out;
    thunk->print(out);
    std::string printed = out.str();
    // The address starts right after the four characters of "env=" and ends at the next comma, so
    // this depends on the environment being printed with a comma behind it.
    const std::size_t at = printed.find("env=") + 4;
    printed.replace(at, printed.find(',', at) - at, "E");
    // The addresses of values differ between runs too. The pattern accepts lower-case hexadecimal
    // digits only.
    return std::regex_replace(printed, std::regex("address=0x[0-9a-f]+"), "address=A");
  }
};

TEST_F(DebugPrintTest, RuntimeCodeTrees) {
  struct Case {
    const char* text;
    const char* printed;
  };
  // The expected trees pin the compiler's choice of nodes. Calls with no and with two arguments
  // have different nodes, a property after a dot differs from one in brackets, and "&&" binds
  // tighter than "||", so it sits inside. A variable is the same lvalue node whether it is read
  // through Get or written through Set. The reference count of a literal is part of the text, so a
  // change in who holds constants shows up here.
  const Case cases[] = {
      {"a = b + 1",
       "WuxCommandThunk(env=E,body=WuxRExprStatement(Set(WuxRVarLValue(a),WuxRBinaryOp('+',Get(WuxRVarLValue(b)),"
       "WuxRLiteral(<class=WuxHNumber, address=A, refcount=2, value=1>)))))"},
      {"f()", "WuxCommandThunk(env=E,body=WuxRExprStatement(WuxRFunCall0(Get(WuxRVarLValue(f)))))"},
      {"f(1, 2)",
       "WuxCommandThunk(env=E,body=WuxRExprStatement(WuxRFunCall2(Get(WuxRVarLValue(f))WuxRLiteral(<class=WuxHNumber, "
       "address=A, refcount=2, value=1>),WuxRLiteral(<class=WuxHNumber, address=A, refcount=2, value=2>))))"},
      {"if (a) b; else c",
       "WuxCommandThunk(env=E,body=WuxRIfElse(Get(WuxRVarLValue(a)),WuxRExprStatement(Get(WuxRVarLValue(b))),"
       "WuxRExprStatement(Get(WuxRVarLValue(c)))))"},
      {"while (a) { break; }",
       "WuxCommandThunk(env=E,body=WuxRWhile(Get(WuxRVarLValue(a)),WuxRSequence1(WuxRBreak())))"},
      {"a = -b",
       "WuxCommandThunk(env=E,body=WuxRExprStatement(Set(WuxRVarLValue(a),WuxRUnaryOp('-',Get(WuxRVarLValue(b))))))"},
      {"o.p = o[1]",
       "WuxCommandThunk(env=E,body=WuxRExprStatement(Set(WuxRNamedPropertyLValue(Get(WuxRVarLValue(o)),p),Get("
       "WuxRPropertyLValue(Get(WuxRVarLValue(o)),WuxRLiteral(<class=WuxHNumber, address=A, refcount=2, value=1>))))))"},
      {"a && b || c",
       "WuxCommandThunk(env=E,body=WuxRExprStatement(WuxRBinaryOp('||',WuxRBinaryOp('&&',Get(WuxRVarLValue(a)),Get("
       "WuxRVarLValue(b))),Get(WuxRVarLValue(c)))))"},
  };
  for (const Case& c : cases) EXPECT_EQ(printedProgram(c.text), c.printed) << c.text;
}

// With PrintLoc on, statements are preceded by their lines.
TEST_F(DebugPrintTest, StatementLinesWithPrintLoc) {
  const bool saved = WuxConfig::GetPrintLoc();
  // The setting is shared by the process, so it is put back as soon as the text is made, before a
  // comparison can fail.
  WuxConfig::SetPrintLoc(true);
  const std::string printed = printedProgram("a\n\nif (b) c");
  WuxConfig::SetPrintLoc(saved);
  // The program's own sequence has no line of its own.
  EXPECT_EQ(printed,
            "WuxCommandThunk(env=E,body=<-1>WuxRSequence2(<1>WuxRExprStatement(Get(WuxRVarLValue(a))),"
            "<3>WuxRIf(Get(WuxRVarLValue(b)),<3>WuxRExprStatement(Get(WuxRVarLValue(c))))))");
}

TEST_F(DebugPrintTest, Messages) {
  WuxMessageCatalog catalog;
  const WuxMessageDesc* desc = catalog.findMessageDesc("RT_BAD_FORMAT_ARITY");
  // Ends the test here when the name is unknown, since the next statements read through the
  // pointer.
  ASSERT_NE(desc, nullptr);
  std::ostringstream out;
  // The description keeps its placeholders %0 and %1 as written; the arguments are printed in a
  // list behind it.
  WuxMessage(catalog, desc->id, "3", "2").print(out);
  EXPECT_EQ(out.str(), "WuxMessage(WuxMessageDesc(RT_BAD_FORMAT_ARITY," + std::to_string(desc->id) +
                           ",2,\"bad format arity %0 (expected %1)\"),[\"3\",\"2\"])");
}

}  // namespace
