/*
 * Exercises the machine around the values: message texts, raising and printing errors, hooks, file
 * finders, the global object and two small memory helpers. Raising stores an exception in the
 * machine and returns WUX_STAT_ERROR; a test then reads it through getPendingException and
 * disposes of it. Hooks, finders, frames and the debugger interface are handed over as plain
 * pointers, often to locals of a test, so they are taken out again before the test ends. Hooks are
 * driven by calling statementTick by hand, once for each imagined statement, so no script has to
 * run.
 */
#include <gtest/gtest.h>

#include <climits>
#include <functional>
#include <sstream>

#include "wuxscript/wux.h"

namespace {

// A statement that does nothing; it names a line for the error reports.
class WuxREmptyForTest : public WuxRStatement {
public:
  using WuxRStatement::WuxRStatement;
  // The test that uses this class only needs the line number given to the constructor, so nothing
  // is evaluated.
  WuxStatus eval(WuxVM*, WuxHValuePtr*, WuxHValuePtr&) override { return WUX_STAT_OK; }
};

TEST(CatalogTest, EntriesAndFormats) {
  WuxMessageCatalog catalog;
  // Adding a message to the catalogue means raising both counts here, and the final size of 110
  // further down.
  EXPECT_EQ(catalog.size(), 108);
  EXPECT_EQ(WUX_MESSAGE_COUNT, 108);
  struct Case {
    int id;
    const char* name;
    int arity;
  };
  const Case cases[] = {{0, "IO_READ_ERROR", 0},   {14, "PARSE_RESERVED", 0},      {56, "RT_NOT_FUNCTION", 0},
                        {65, "RT_UNKNOWN_VAR", 1}, {84, "RT_BAD_FORMAT_ARITY", 2}, {85, "RT_OTHER", 1},
                        {90, "CIDE_HELP", 0},      {107, "GENERIC_SOURCE_CODE", 1}};
  for (const Case& c : cases) {
    const WuxMessageDesc* d = catalog.findMessageDesc(c.id);
    // The pointer is used on the next lines, so a missing entry has to end the test at once.
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->name, c.name);
    EXPECT_EQ(d->arity, c.arity);
    // Looking up by name must lead to the very descriptor found by number, not to an equal one.
    EXPECT_EQ(catalog.findMessageDesc(c.name), d);
  }
  EXPECT_EQ(WuxMessage(catalog, RT_UNKNOWN_VAR, "x").getText(), "unknown variable 'x'");
  // With true the text starts with the message's name in brackets.
  EXPECT_EQ(WuxMessage(catalog, RT_UNKNOWN_VAR, "x").getText(true), "[RT_UNKNOWN_VAR] unknown variable 'x'");
  EXPECT_EQ(WuxMessage(catalog, RT_OTHER, "boom").getText(), "boom");
  EXPECT_EQ(WuxMessage(catalog, RT_BAD_FORMAT_ARITY, "3", "1").getText(), "bad format arity 3 (expected 1)");

  EXPECT_EQ(WuxFormatMessage("100%% of %0", {"x"}), "100% of x");
  testing::internal::CaptureStderr();
  // Only %0 has an argument, so %1 stays in the text as written. The failed assertion is printed
  // to stderr and does not end the program, which is why both the result and the report can be
  // checked.
  EXPECT_EQ(WuxFormatMessage("a %1 b", {"x"}), "a %1 b");
  EXPECT_EQ(WuxFormatMessage("end %", {}), "end %");
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("Assertion failed: index < nargs"), std::string::npos);
  EXPECT_NE(err.find("Assertion failed: i != nwchars"), std::string::npos);

  // A duplicate is reported and added anyway; a format of another arity is reported.
  testing::internal::CaptureStderr();
  catalog.addMessage(123456, "_DUMMY_", "%0");
  catalog.addMessage(123456, "_DUMMY2_", "%0");
  // "_DUMMY_" was added with one placeholder and the new format has two, which sets off the second
  // report.
  catalog.setFormat(catalog.findMessageDesc("_DUMMY_"), "%0 %1");
  err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("findMessageDesc(id) == NULL"), std::string::npos);
  EXPECT_NE(err.find("format->getFormatArity() == getArity()"), std::string::npos);
  // 108 entries plus both dummies, the duplicate number included.
  EXPECT_EQ(catalog.size(), 110);
}

class VMTest : public ::testing::Test {
protected:
  // GoogleTest builds a new fixture for each test, so pending errors and hooks of one test never
  // reach another.
  WuxVM vm;
};

TEST_F(VMTest, RuntimeErrorsPrintTheirValuesAndLocation) {
  WuxHValuePtr obj(new WuxHObjectObject(&vm));
  EXPECT_EQ(vm.raise(RT_CANNOT_CONVERT_TO_NUMBER, obj), WUX_STAT_ERROR);
  auto* e = static_cast<WuxRuntimeError*>(vm.getPendingException());
  ASSERT_TRUE(e && e->isRuntimeError());
  EXPECT_EQ(e->toText(), "cannot convert to a number: [object Object]");
  WuxHValuePtr source;
  // Starts at -1 so that the 0 expected below shows that getLocation wrote it. Without a current
  // frame the source stays empty.
  int line = -1;
  e->getLocation(source, line);
  EXPECT_FALSE(source);
  EXPECT_EQ(line, 0);

  // Inside a frame the error names the frame's source and line.
  WuxCommandThunk thunk(std::make_unique<WuxREmptyForTest>(7), WuxHValuePtr(new WuxHFileSource(&vm, "a.js")),
                        WuxHValuePtr());
  WuxCallFrame frame;
  // The frame only points at the thunk and its body, so the thunk has to outlive it.
  frame.thunk = &thunk;
  frame.statement = thunk.getBody();
  vm.setCurrentFrame(&frame);
  WuxHValuePtr name;
  vm.makeSymbol("f", name);
  // The first error is still pending here. The new one takes its place, so the pointer e has to be
  // fetched again before it is used.
  vm.raiseNamed(RT_TOO_MANY_ARGS, name.as<WuxHSymbol>(), vm.smallInteger(3));
  vm.setCurrentFrame(nullptr);
  e = static_cast<WuxRuntimeError*>(vm.getPendingException());
  EXPECT_EQ(e->toText(), "\"a.js\", line 7: f: too many arguments: 3");
  // The first flag turns the source and line off, the second puts the message's name before its
  // text.
  EXPECT_EQ(e->toText(false, true), "f: [RT_TOO_MANY_ARGS] too many arguments: 3");
  vm.disposePendingException();
  EXPECT_EQ(vm.getPendingException(), nullptr);
}

// A value whose string conversion fails prints as the catalogue's text, and the error being printed stays.
class FailingString : public WuxHObject {
public:
  using WuxHObject::WuxHObject;
  WuxStatus getNamedProperty(WuxHSymbol*, WuxHValuePtr&) override { return WUX_STAT_NOT_FOUND; }
  WuxStatus setNamedProperty(WuxHSymbol*, const WuxHValuePtr&) override { return WUX_STAT_NOT_FOUND; }
  WuxStatus putNamedProperty(WuxHSymbol*, const WuxHValuePtr&) override { return WUX_STAT_OK; }
  WuxStatus deleteNamedProperty(WuxHSymbol*) override { return WUX_STAT_NOT_FOUND; }
  WuxStatus getPropertyIterator(WuxHValuePtr& r) override {
    WuxMakeEmptyIterator(getVM(), r);
    return WUX_STAT_OK;
  }
  // Raises a second error while the first one is being printed, which is the situation the
  // printing code has to survive.
  WuxStatus defaultString(WuxHValuePtr&) override { return getVM()->raise(RT_OTHER, std::string("inner")); }
};

TEST_F(VMTest, RaiseForms) {
  WuxHValuePtr name;
  vm.makeSymbol("m", name);
  struct Case {
    // Wrapped in a function so that each error is raised in its own turn of the loop and the
    // previous one is already gone.
    std::function<WuxStatus()> raise;
    const char* text;
  };
  // Texts fill the placeholders of the format, while script values follow after a colon, parted by
  // blanks: two numbers give "not a function: 1 2". The name given to raiseNamed goes in front, as
  // in "m: ".
  const Case cases[] = {
      {[&] { return vm.raise(RT_NOT_FUNCTION); }, "not a function"},
      {[&] { return vm.raise(RT_NOT_FUNCTION, vm.smallInteger(1), vm.smallInteger(2)); }, "not a function: 1 2"},
      {[&] { return vm.raise(SET_DATE_IMPOSSIBLE, "setYear", "x", vm.trueValue()); },
       "cannot call setYear (x) on the date: true"},
      {[&] { return vm.raiseNamed(RT_UNKNOWN_METHOD, name.as<WuxHSymbol>(), "foo", vm.nullValue()); },
       "m: undefined method 'foo': null"},
      {[&] { return vm.raise(RT_UNKNOWN_VAR, std::string("v")); }, "unknown variable 'v'"},
      {[&] { return vm.raise(RT_CANNOT_READ_FILE, std::string("f.js"), vm.falseValue()); },
       "cannot open file f.js: false"},
      {[&] { return vm.raiseCannotDeleteLocal(); }, "cannot delete a local variable"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.raise(), WUX_STAT_ERROR);
    auto* e = static_cast<WuxRuntimeError*>(vm.getPendingException());
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->toText(), c.text);
    vm.disposePendingException();
  }
}

TEST_F(VMTest, PrintingSurvivesAFailingConversion) {
  WuxHValuePtr bad(new FailingString(&vm));
  vm.raise(RT_NOT_FUNCTION, bad);
  WuxException* pending = vm.getPendingException();
  EXPECT_EQ(static_cast<WuxRuntimeError*>(pending)->toText(), "not a function: <error when converting to a string>");
  // The same address proves that the inner error was dropped and did not replace the one being
  // printed.
  EXPECT_EQ(vm.getPendingException(), pending);
  vm.disposePendingException();
}

// A host class that refuses a property has no script value at hand: the error names none.
TEST_F(VMTest, ErrorsRaisedWithoutAValueNameNone) {
  WuxHValuePtr name;
  vm.makeSymbol("settings", name);
  // An empty handle adds no colon and no value. Kind 0 can still name the property, since that
  // comes from the symbol.
  for (int kind = 0; kind < 2; ++kind) {
    if (kind == 0)
      vm.raiseCannotSetProperty(name.as<WuxHSymbol>(), WuxHValuePtr());
    else
      vm.raise(RT_NOT_FUNCTION, WuxHValuePtr());
    auto* e = static_cast<WuxRuntimeError*>(vm.getPendingException());
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->toText(), kind == 0 ? "cannot set the 'settings' property" : "not a function");
    vm.disposePendingException();
  }
}

TEST_F(VMTest, ControlExceptionsAreShared) {
  EXPECT_EQ(vm.raiseBreak(), WUX_STAT_ERROR);
  // Taking the exception hands it to the caller, who then has to dispose of it, even when it is a
  // shared one.
  WuxException* b = vm.takePendingException();
  EXPECT_TRUE(b->isBreak());
  EXPECT_FALSE(b->isRuntimeError());
  std::ostringstream out;
  b->print(out);
  EXPECT_EQ(out.str(), "<BreakException>");
  b->dispose();  // shared: stays alive
  vm.raiseReturn();
  EXPECT_TRUE(vm.getPendingException()->isReturn());
  vm.disposePendingException();
}

TEST_F(VMTest, StackOverflowLeavesBudgetAtOne) {
  EXPECT_EQ(vm.callDepthBudget(), 500);
  EXPECT_EQ(vm.raiseStackOverflow(), WUX_STAT_ERROR);
  // Raising the error is itself what lowers the budget from 500 to 1; no call has been made in
  // this test.
  EXPECT_EQ(vm.callDepthBudget(), 1);
  EXPECT_EQ(static_cast<WuxRuntimeError*>(vm.getPendingException())->toText(), "stack overflow");
  vm.disposePendingException();
}

class CountingHook : public WuxHook {
public:
  CountingHook(WuxVM* vm, int period, std::vector<int>* log, int tag, const int* statement)
      : WuxHook(vm, period), log_(log), tag_(tag), statement_(statement) {}
  WuxStatus run() override {
    // Packs hook and moment into one number: tag 3 at statement 5 would give 3005. The tag must
    // therefore stand for the hook alone, and statement numbers stay below 1000.
    log_->push_back(tag_ * 1000 + *statement_);
    return WUX_STAT_OK;
  }

private:
  std::vector<int>* log_;
  int tag_;
  // A pointer, not a copy, so that run sees the caller's counter as it is at that moment. The
  // counter and the log must outlive the hook.
  const int* statement_;
};

TEST_F(VMTest, HooksRunOncePerPeriod) {
  std::vector<int> log;
  int statement = 0;
  CountingHook h3(&vm, 3, &log, 3, &statement), h5(&vm, 5, &log, 5, &statement);
  vm.addHook(&h3);
  vm.addHook(&h5);
  // The loop runs on the very variable the hooks point to, so a log entry names the statement
  // being ticked.
  for (statement = 1; statement <= 10; ++statement) ASSERT_EQ(vm.statementTick(), WUX_STAT_OK);
  // Period 3 comes due at 3, 6 and 9, period 5 at 5 and 10; the log keeps them in the order they
  // ran.
  EXPECT_EQ(log, (std::vector<int>{3003, 5005, 3006, 3009, 5010}));
  // After removing the first, the second runs at the end of its own period.
  vm.removeHook(&h3);
  log.clear();
  for (statement = 11; statement <= 20; ++statement) ASSERT_EQ(vm.statementTick(), WUX_STAT_OK);
  EXPECT_EQ(log, (std::vector<int>{5015, 5020}));
  // A hook on the stack dies before the fixture's machine, which would be left with a dangling
  // pointer.
  vm.removeHook(&h5);
}

TEST_F(VMTest, AddingAHookLowersTheCountdown) {
  std::vector<int> log;
  int statement = 0;
  CountingHook far(&vm, 100, &log, 1, &statement), near(&vm, 10, &log, 2, &statement);
  vm.statementTick();  // the collection a new machine asks for
  vm.addHook(&far);
  EXPECT_EQ(vm.getCountdown(), 100);
  int start = vm.getCountdownStart();
  vm.addHook(&near);
  EXPECT_EQ(vm.getCountdown(), 10);
  // The countdown falls by 100 - 10 = 90 and its start falls by as much. The difference between
  // them, the statements already counted, is thus unchanged.
  EXPECT_EQ(vm.getCountdownStart(), start - 90);
  // Both hooks are in the list, and the one added last is the answer.
  EXPECT_EQ(vm.findHook(5), &near);
  vm.removeHook(&far);
  vm.removeHook(&near);
  EXPECT_EQ(vm.findHook(5), nullptr);
}

// Removes itself while the hooks run: the entry goes after the walk.
class SelfRemovingHook : public WuxHook {
public:
  using WuxHook::WuxHook;
  WuxStatus run() override {
    ++runs;
    getVM()->removeHook(this);
    return WUX_STAT_OK;
  }
  int runs = 0;
};

// Asks to be dropped when an error is raised.
class DiscardedHook : public WuxHook {
public:
  DiscardedHook(WuxVM* vm, bool* deleted) : WuxHook(vm, 4), deleted_(deleted) {}
  // Lets the test see the deletion through a flag that must outlive the hook.
  ~DiscardedHook() override { *deleted_ = true; }
  WuxStatus run() override { return WUX_STAT_OK; }
  bool discardOnError() override { return true; }

private:
  bool* deleted_;
};

TEST_F(VMTest, HooksRemovedDuringAWalkAndOnErrors) {
  SelfRemovingHook once(&vm, 2);
  vm.addHook(&once);
  // Ten ticks at a period of 2 would give five runs if the hook stayed in the list.
  for (int i = 0; i < 10; ++i) vm.statementTick();
  EXPECT_EQ(once.runs, 1);
  EXPECT_EQ(vm.findHook(5), nullptr);

  bool deleted = false;
  // Made with new because the machine deletes this hook itself. No statement ticks before the
  // check, so the deletion comes from the error and not from a run.
  vm.addHook(new DiscardedHook(&vm, &deleted));
  vm.raise(RT_STACK_OVERFLOW);
  vm.disposePendingException();
  EXPECT_TRUE(deleted);
  EXPECT_EQ(vm.findHook(5), nullptr);
}

TEST_F(VMTest, GCHookRemovesItself) {
  vm.addHook(new WuxGCHook(&vm));
  // A countdown of 1 means the hook runs at the very next statement. After that one run it is gone
  // from the list.
  EXPECT_EQ(vm.getCountdown(), 1);
  EXPECT_NE(vm.findHook(0), nullptr);
  EXPECT_EQ(vm.statementTick(), WUX_STAT_OK);
  EXPECT_EQ(vm.findHook(0), nullptr);
}

class InterruptingIde : public WuxIde {
public:
  // The answer 0 makes checkInterruption stop the script.
  int askContinue() override { return 0; }
  int printText(const char*) override { return 0; }
  // Keeps the text and not the pointer, because the error is disposed of before the test looks at
  // the list.
  void reportError(WuxRuntimeError* e) override { reported.push_back(e->toText()); }
  std::vector<std::string> reported;
};

TEST_F(VMTest, InterruptionAndDebuggerReports) {
  testing::internal::CaptureStderr();
  EXPECT_EQ(vm.checkInterruption(), WUX_STAT_ERROR);  // the default interface always stops
  EXPECT_NE(testing::internal::GetCapturedStderr().find("User interruption!"), std::string::npos);
  vm.disposePendingException();
  InterruptingIde ide;
  vm.setIde(&ide);
  EXPECT_EQ(vm.checkInterruption(), WUX_STAT_ERROR);
  EXPECT_TRUE(vm.getPendingException()->isInterrupt());
  vm.raise(RT_OTHER, std::string("seen"));
  WuxHValuePtr quiet;
  vm.smallInteger(1)->toStringQuiet(quiet);  // no report while converting quietly
  vm.disposePendingException();
  vm.setIde(nullptr);
  // Exactly one entry: neither the interruption nor the quiet conversion was reported.
  EXPECT_EQ(ide.reported, std::vector<std::string>{"seen"});
}

class Finder : public WuxFileFinder {
public:
  explicit Finder(std::string answer) : answer_(std::move(answer)) {}
  // Gives the same answer for any name. An empty answer means not found and passes the question to
  // the next finder.
  std::string findFile(const char*) override { return answer_; }

private:
  std::string answer_;
};

TEST_F(VMTest, FileFindersAnswerInOrder) {
  Finder none(""), first("first"), second("second");
  vm.addFileFinder(&none);
  vm.addFileFinder(&first);
  vm.addFileFinder(&second);
  EXPECT_EQ(vm.findFile("no-such-file"), "first");  // after the default finder, which knows nothing of it
  // The result is the position the finder had: the default finder is at 0, none at 1 and first at
  // 2.
  EXPECT_EQ(vm.removeFileFinder(&first), 2);
  EXPECT_EQ(vm.findFile("no-such-file"), "second");
  // Three finders remain at positions 0 to 2, so 3 cannot be mistaken for a position.
  EXPECT_EQ(vm.removeFileFinder(&first), 3);  // absent: the list's size
  vm.removeFileFinder(&none);
  vm.removeFileFinder(&second);
  EXPECT_EQ(vm.findFile("no-such-file"), "");
}

TEST_F(VMTest, GlobalObjectHoldsTheNamespace) {
  WuxHValuePtr ns, r;
  vm.makeSymbol("Norvane", ns);
  ASSERT_EQ(vm.getGlobalObject()->getNamedProperty(ns.as<WuxHSymbol>(), r), WUX_STAT_OK);
  EXPECT_EQ(r.get(), vm.getNamespaceObject().get());
  EXPECT_EQ(vm.currentEnvironment().get(), vm.getGlobalEnvironment().get());
  // At the top level "this" is undefined, not the global object.
  EXPECT_EQ(vm.getGlobalEnvironment().as<WuxHEnvironment>()->getThisRef()->get(), vm.undefinedValue().get());
}

TEST_F(VMTest, CheckAliveAndVersion) {
  EXPECT_EQ(vm.checkAlive(), 1);
  testing::internal::CaptureStderr();
  WuxPrintVersion("host", 7);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  // The setting is static and so shared by the whole process; it is switched off again below so
  // that later tests stay silent.
  WuxConfig::SetPrintVersion(true);
  testing::internal::CaptureStderr();
  WuxPrintVersion("host", 7);
  std::string err = testing::internal::GetCapturedStderr();
  WuxConfig::SetPrintVersion(false);
  EXPECT_NE(err.find("Build number for host: 7"), std::string::npos) << err;
}

TEST(TempHeapTest, ChunksAndRounding) {
  WuxTempHeap heap(2000);
  EXPECT_EQ(heap.allocate(0), nullptr);
  char* a = static_cast<char*>(heap.allocate(1));
  char* b = static_cast<char*>(heap.allocate(1));
  EXPECT_EQ(a - b, 16);  // taken from the top, rounded to 16
  EXPECT_EQ(heap.chunkCount(), 1);
  heap.allocate(5000);  // larger than a chunk: a chunk of its own rounded size
  EXPECT_EQ(heap.chunkCount(), 2);
  // 5000 is not a multiple of 16; the next one is 313 * 16 = 5008.
  EXPECT_EQ(heap.currentChunkSize(), 5008u);
  heap.reset();
  // After the reset the first block has its old address again, so allocation restarts in the first
  // chunk and not in the large one. Pointers obtained earlier must no longer be used.
  EXPECT_EQ(heap.allocate(1), a);
}

TEST(TempBufferTest, GrowsAndRemoves) {
  WuxTempBuffer<int> buffer;
  // The buffer stores only the addresses, so the numbers themselves are never read and need no
  // values.
  int items[30];
  for (int i = 0; i < 21; ++i) buffer.append(&items[i]);
  EXPECT_EQ(buffer.capacity(), 28);  // n = 21: 21 + 7
  EXPECT_EQ(buffer.removeAt(0), 0);
  // Removal closes the gap: the second pointer moves to the front, and 21 - 1 = 20 remain.
  EXPECT_EQ(buffer[0], &items[1]);
  EXPECT_EQ(buffer.size(), 20);
}

}  // namespace
