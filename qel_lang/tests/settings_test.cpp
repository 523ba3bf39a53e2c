// The settings and their table: names, defaults, deprecation, choices, the error limits, the
// resource resolver and the abort registry.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>
#include "qel_test_support.h"

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include "kiv/modelling.h"
#include "kiv/sorvo.h"
#include "kivqel/qel.h"
#include "qel_test_support.h"
#include "wuxscript/vm.h"

namespace fs = std::filesystem;

namespace {

class SettingsTest : public QelEnvTest {
protected:
  void SetUp() override {
    handler_ = new (env()) KivQelDefaultErrorHandlerI(env(), out_);
    settings_ = new (env()) KivQelSettingsI(env(), handler_);
  }
  KivQelSettingTable* table() const { return settings_->getTable(); }

  std::ostringstream out_;
  KivQelDefaultErrorHandlerI* handler_ = nullptr;
  KivQelSettingsI* settings_ = nullptr;
};

TEST_F(SettingsTest, NamesTypesAndDefaults) {
  EXPECT_EQ(table()->find("RUN_MAXERRORS"), 23);
  EXPECT_EQ(table()->find("nope"), -1);
  try {
    table()->indexOf("nope");
    ADD_FAILURE() << "indexOf succeeded";
  } catch (const KivQelInternal& e) {
    EXPECT_STREQ(e.getQelMessage()->getCode(), "INTERNAL_005");
    EXPECT_EQ(e.getMessageImpl().getArguments()[1], "nope");
  }
  for (KivInt row = 0; row < KivQelSettingRowCount; ++row) {
    EXPECT_EQ(table()->getRecord(row).index, row);
    EXPECT_TRUE(table()->isDefault(row)) << table()->getRecord(row).name;
  }
  EXPECT_TRUE(settings_->getWarnings());
  EXPECT_EQ(settings_->getDisplayWidth(), 75);
  EXPECT_EQ(settings_->getDbUpdateBatchSize(), 3000);
  EXPECT_EQ(settings_->getBigMapThreshold(), 100);
  EXPECT_FALSE(settings_->hasExportExternalData());
  EXPECT_STREQ(table()->getRecord(KivQelSettingResolverPath).current.s, "$QELROOT/lib");
  // The text default is the interned copy, another pointer than the static default.
  const KivQelSettingRecord& tmp = table()->getRecord(KivQelSettingTmpDir);
  EXPECT_STREQ(tmp.current.s, KivQelGetTempDir());
  EXPECT_EQ(tmp.current.s, env()->intern(KivQelGetTempDir()));
  // A text that differs only in case from its default counts as default.
  table()->setString(KivQelSettingResolverPath, "$qelroot/LIB");
  EXPECT_TRUE(table()->isDefault(KivQelSettingResolverPath));
  table()->setString(KivQelSettingResolverPath, "other");
  EXPECT_FALSE(table()->isDefault(KivQelSettingResolverPath));
}

TEST_F(SettingsTest, ErrorLimitsReachTheHandler) {
  table()->setInt(table()->indexOf("run_maxErrors"), 3);
  EXPECT_EQ(handler_->getMaxErrors(), 3);
  handler_->reportError(KivQelKeyId::GENERATE_100_LOADER_ASSERT_FAIL, nullptr);
  handler_->reportError(KivQelKeyId::GENERATE_100_LOADER_ASSERT_FAIL, nullptr);
  EXPECT_THROW(handler_->reportError(KivQelKeyId::GENERATE_100_LOADER_ASSERT_FAIL, nullptr), KivQelUnhandledError);
  EXPECT_NE(out_.str().find("*** FATAL[GENERAL_005]: Too many errors (3)"), std::string::npos);

  table()->setBool(KivQelSettingWarnings, false);
  EXPECT_EQ(handler_->getMaxWarnings(), -100);
  table()->setBool(KivQelSettingWarnings, true);
  EXPECT_EQ(handler_->getMaxWarnings(), 100);
  settings_->setWarnings(false);
  table()->setInt(KivQelSettingRunMaxWarnings, 5);
  EXPECT_EQ(handler_->getMaxWarnings(), 5);
  table()->setBool(KivQelSettingDebugInfo, false);
  EXPECT_EQ(handler_->getMaxWarnings(), -5);

  // The model object applies non-default limits again after reading its settings files.
  handler_->setMaxErrors(50);
  handler_->setMaxWarnings(100);
  settings_->applyErrorLimits();
  EXPECT_EQ(handler_->getMaxErrors(), 3);
  EXPECT_EQ(handler_->getMaxWarnings(), 5);
}

TEST_F(SettingsTest, DeprecatedSettingWarnsOnce) {
  table()->setBool(table()->indexOf("dvarNames"), true);
  table()->setBool(table()->indexOf("dvarNames"), false);
  EXPECT_EQ(out_.str(), "*** WARNING[INTERFACE_052]: Setting \"dvarNames\" is deprecated; use \"names\" instead.\n");
  EXPECT_FALSE(settings_->getNames());
}

TEST_F(SettingsTest, Choices) {
  const KivInt row = table()->indexOf("relaxationlevel");
  table()->setString(row, "LABELEDCONSTRAINTS");
  EXPECT_EQ(settings_->getRelaxationLevel(), 1);
  EXPECT_STREQ(table()->getValue(row).s, "labeledConstraints");
  struct Case {
    bool byName;
    const char* value;
  } cases[] = {{true, "none"}, {false, "2"}};
  for (const Case& c : cases) {
    try {
      if (c.byName) {
        table()->setString(row, c.value);
      } else {
        table()->setInt(row, 2);
      }
      ADD_FAILURE() << "impossible value accepted";
    } catch (const KivQelExceptionImpl& e) {
      const auto& args = e.getMessageImpl().getArguments();
      ASSERT_EQ(args.size(), 3u);
      EXPECT_EQ(args[0], "relaxationLevel");
      EXPECT_EQ(args[1], c.value);
      EXPECT_EQ(args[2], "default:0, labeledConstraints:1");
    }
  }
  EXPECT_EQ(settings_->getRelaxationLevel(), 1);
  EXPECT_THROW(table()->setString(row, nullptr), KivQelAssertFailed);
}

TEST_F(SettingsTest, ControllerAndResolverAreMadeOnce) {
  KivQelExecutionControllerI* controller = settings_->getExecutionController();
  EXPECT_EQ(settings_->getExecutionController(), controller);
  KivQelDefaultExecutionControllerI installed(env());
  settings_->setExecutionController(&installed);
  EXPECT_EQ(settings_->getExecutionController(), &installed);
  settings_->setExecutionController(nullptr);
  KivQelResourceResolverI* resolver = settings_->getResourceResolver();
  EXPECT_EQ(settings_->getResourceResolver(), resolver);
}

// A folder of files for the resolver, one per process.
struct TempFolder {
  fs::path root = fs::temp_directory_path() / ("qel_settings_test_" + std::to_string(getpid()));
  TempFolder() {
    fs::create_directories(root / "lib");
    fs::create_directories(root / "models");
    std::ofstream(root / "lib" / "shared.mod") << "int n = 1;\n";
    std::ofstream(root / "models" / "local.mod") << "int m = 2;\n";
  }
  ~TempFolder() { fs::remove_all(root); }
};

TEST_F(SettingsTest, ResolverSearchesTheBaseFolderThenThePath) {
  TempFolder folder;
  auto* resolver = static_cast<KivQelResourceResolverBaseI*>(settings_->getResourceResolver());
  const std::string base = (folder.root / "models" / "main.mod").string();
  table()->setString(KivQelSettingResolverPath, ("$QELROOT/lib;;" + (folder.root / "lib").string() + ";").c_str());

  std::vector<const char*> path;
  resolver->getSearchPath(base.c_str(), path);
  ASSERT_EQ(path.size(), 3u);
  // Without a known product root the marker stays and the element is joined to the base folder.
  EXPECT_EQ(std::string(path[0]), (folder.root / "models").string() + "/$QELROOT/lib");
  EXPECT_EQ(std::string(path[1]), (folder.root / "models").string() + "/");

  EXPECT_STREQ(resolver->resolve(base.c_str(), "local.mod"),
               KivQelToBackslashes((folder.root / "models" / "local.mod").string().c_str()).c_str());
  EXPECT_STREQ(resolver->resolve(base.c_str(), "shared.mod"),
               KivQelToBackslashes((folder.root / "lib" / "shared.mod").string().c_str()).c_str());
  EXPECT_STREQ(resolver->resolve(base.c_str(), "missing.mod"), "missing.mod");

  std::unique_ptr<std::istream> in(resolver->openInputStream(base.c_str(), "shared.mod"));
  std::string line;
  std::getline(*in, line);
  EXPECT_EQ(line, "int n = 1;");
  try {
    resolver->openInputStream(base.c_str(), "missing.mod");
    ADD_FAILURE() << "opened a missing file";
  } catch (const KivQelExceptionImpl& e) {
    EXPECT_STREQ(e.getQelMessage()->getCode(), "INTERFACE_000");
    EXPECT_EQ(e.getMessageImpl().getArguments()[0], "missing.mod");
    std::ostringstream where;
    e.getLocation()->print(where);
    EXPECT_EQ(where.str(), "0:1-1:1 missing.mod");
  }
  KivQelModelSourceI* source = resolver->resolveModelSource(base.c_str(), "shared.mod");
  EXPECT_NE(source->getStream(), nullptr);
  delete source;
}

TEST_F(SettingsTest, HostAbortReachesRegisteredModels) {
  auto* controller = static_cast<KivQelDefaultExecutionControllerI*>(settings_->getExecutionController());
  auto* source = new (env()) KivQelModelSourceI(env(), "m.mod");
  KivSorvo sorvo(env_);
  KivQelModel model(KivQelModelDefinition(source, settings_), sorvo);
  KivQelModelI* m = model.getImpl();

  // Before aborting is enabled nothing is registered and abort does nothing.
  controller->beginModelRun(m);
  controller->abort();
  EXPECT_EQ(handler_->getAbortState(), 0);

  controller->setAbortEnabled(true);
  controller->beginModelRun(m);
  controller->beginModelRun(m);
  controller->endModelRun(m, 1);
  EXPECT_TRUE(controller->getAbortHelper()->hasHook(m));
  sorvo.getImpl()->setAnyProperty("__QEL_attached", m);
  controller->beginSolve(sorvo.getImpl());
  EXPECT_EQ(controller->getAbortHelper()->getSolverCount(), 1);

  // The host thread asks; the running script's hook raises the abort.
  std::thread host([&] { controller->abort(); });
  host.join();
  EXPECT_TRUE(sorvo.getImpl()->getTerminator()->isTerminated());
  EXPECT_EQ(handler_->getAbortState(), 1);
  // The hook stops the running script within its interval; the stop becomes the abort when the
  // block ends (tested with the script blocks).
  WuxVM* vm = settings_->getVm();
  int ticks = 0;
  while (ticks < 1000 && vm->statementTick() == WUX_STAT_OK) ++ticks;
  EXPECT_LE(ticks, 100);
  ASSERT_NE(vm->getPendingException(), nullptr);
  EXPECT_TRUE(vm->getPendingException()->isInterrupt());
  vm->disposePendingException();

  controller->endSolve(sorvo.getImpl(), 0);
  controller->endModelRun(m, 0);
  EXPECT_FALSE(controller->getAbortHelper()->hasHook(m));
  EXPECT_EQ(vm->findHook(5), nullptr);
  controller->setAbortEnabled(false);
  EXPECT_EQ(controller->getAbortHelper(), nullptr);
}

namespace {
// Runs f in a child process (a crash there fails the test, not the run); its exit status.
template <class F>
int inChild(F f) {
  const pid_t pid = fork();
  if (pid == 0) {
    f();
    _exit(0);
  }
  int status = -1;
  waitpid(pid, &status, 0);
  return status;
}
}  // namespace

TEST_F(SettingsTest, SolversOnTheirOwnEnvironmentEndBeforeTheHostDisablesAborting) {
  // A main block's solver lives on an environment of its own, which ends with the solver: the
  // terminate flag the abort registry gave it must not outlive that environment. Ended by the
  // script (the controller is told first) or with its collected proxy (it is not), then the host
  // disables aborting or ends its environment with aborting still enabled.
  struct Case {
    const char* name;
    bool notified;
    bool disable;
  };
  for (const Case c : {Case{"script ends it, host disables", true, true}, Case{"collected, host disables", false, true},
                       Case{"script ends it, host ends", true, false}, Case{"collected, host ends", false, false}}) {
    SCOPED_TRACE(c.name);
    const int status = inChild([&] {
      KivEnv host;
      std::ostringstream out;
      auto* handler = new (host.getImpl()) KivQelDefaultErrorHandlerI(host.getImpl(), out);
      auto* settings = new (host.getImpl()) KivQelSettingsI(host.getImpl(), handler);
      auto* controller = static_cast<KivQelDefaultExecutionControllerI*>(settings->getExecutionController());
      controller->setAbortEnabled(true);
      for (int round = 0; round < 2; ++round) {
        KivEnv own;
        KivSorvo sorvo(own);
        KivIntVar x(own, 0, 5);
        KivModel model(own);
        model.add(KivMaximize(own, x));
        sorvo.extract(model);
        sorvo.getImpl()->setAnyProperty("__QEL_attached", sorvo.getImpl());
        controller->beginSolve(sorvo.getImpl());
        if (sorvo.getImpl()->getTerminator() == nullptr || !sorvo.solve() || sorvo.getObjValue() != 5) _exit(4);
        controller->endSolve(sorvo.getImpl(), 1);
        if (c.notified) controller->notifyAlgorithmEnded(sorvo.getImpl());
        own.end();
      }
      if (c.disable) controller->setAbortEnabled(false);
      controller->abort();
      host.end();
    });
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "child ended with " << status;
  }
}

TEST_F(SettingsTest, ReleaseDeletesWithTheLastUse) {
  auto* other = new (env()) KivQelSettingsI(env(), handler_);
  other->incUseCount();
  other->incUseCount();
  other->release();
  EXPECT_EQ(other->getUseCount(), 1);
  other->release();  // deleted here; the leak check would see it otherwise
}

}  // namespace
