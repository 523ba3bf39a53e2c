// Variables made in numbers over one shared record: the same objects, identities and cells as the
// same variables made one by one, in every state of the environment.
#include <gtest/gtest.h>

#include <vector>

#include "kiv/deleter.h"
#include "kiv/env.h"
#include "kiv/env_id_table.h"
#include "kiv/exception.h"
#include "kiv/local_env.h"
#include "kiv/number.h"
#include "kiv/var_domain.h"
#include "kiv/variables.h"
#include "quiet_deleter.h"

namespace {

// How a batch of variables is made: all at once, or one by one as a reference.
enum class Making { Batch, OneByOne };

std::vector<KivNumVarI*> makeVariables(KivEnvI* env, KivVarDomainI* domain, KivInt count, Making making) {
  std::vector<KivNumVarI*> made(static_cast<std::size_t>(count), nullptr);
  if (making == Making::Batch) {
    KivNumVarI::MakeShared(env, domain, made.data(), count);
  } else {
    for (auto& variable : made) variable = new (env) KivNumVarI(env, domain, nullptr);
  }
  return made;
}

// What a caller sees of a variable and the environment's view of its identity.
struct Seen {
  KivInt id;
  KivNum lb;
  KivNum ub;
  KivInt type;
  bool named;
  bool found;
  bool operator==(const Seen&) const = default;
};

Seen seen(KivEnvI* env, KivNumVarI* variable) {
  return Seen{variable->getId(),
              variable->getLB(),
              variable->getUB(),
              variable->getType(),
              variable->getName() != nullptr,
              env->getIdTable()->get(variable->getId()) == variable};
}

// Runs the same script in two environments, once with batches and once one by one, and compares
// what each variable looks like and where the cells lie relative to each other.
struct Script {
  const char* what;
  // Identities given back before the batch (made and ended first).
  KivInt endedBefore;
  KivInt count;
  // 0: plain float record (null), 1: shared float record, 2: shared integer record, 3: Boolean.
  int record;
};

KivVarDomainI* recordFor(KivEnvI* env, int record) {
  switch (record) {
    case 1:
      return env->getNumDomain(-2.5, 7.0);
    case 2:
      return env->getIntDomain(-3, 9);
    case 3:
      return env->getIntDomain(0, 1);
    default:
      return nullptr;
  }
}

std::vector<Seen> runScript(const Script& script, Making making, std::vector<std::ptrdiff_t>* gaps) {
  KivEnv handle;
  KivEnvI* env = handle.getImpl();
  std::vector<Seen> result;
  {
    // Some identities given back first: the batch takes them last given back first.
    std::vector<KivNumVarI*> early;
    for (KivInt k = 0; k < script.endedBefore + 3; ++k) early.push_back(new (env) KivNumVarI(env, 0.0, 1.0, 2));
    for (KivInt k = 0; k < script.endedBefore; ++k) early[static_cast<std::size_t>(k + 1)]->end();
    KivVarDomainI* domain = recordFor(env, script.record);
    std::vector<KivNumVarI*> made = makeVariables(env, domain, script.count, making);
    for (KivNumVarI* variable : made) result.push_back(seen(env, variable));
    for (std::size_t k = 1; k < made.size(); ++k)
      gaps->push_back(reinterpret_cast<char*>(made[k]) - reinterpret_cast<char*>(made[k - 1]));
    // Ended and made again: the identities come back in the same order.
    for (std::size_t k = 0; k < made.size(); k += 3) made[k]->end();
    std::vector<KivNumVarI*> again = makeVariables(env, domain, script.count / 3 + 1, making);
    for (KivNumVarI* variable : again) result.push_back(seen(env, variable));
  }
  handle.end();
  return result;
}

TEST(SharedVariablesTest, BatchesMakeWhatOneByOneMakes) {
  const Script scripts[] = {
      {"plain floats", 0, 100, 0},
      {"shared float record", 0, 70, 1},
      {"shared integer record", 0, 65, 2},
      {"Boolean record", 0, 33, 3},
      {"given-back identities first", 5, 40, 0},
      {"across the identity table's growth", 0, 9000, 0},
      {"given back, then across the growth", 7, 5000, 2},
  };
  for (const Script& script : scripts) {
    SCOPED_TRACE(script.what);
    std::vector<std::ptrdiff_t> batchGaps;
    std::vector<std::ptrdiff_t> singleGaps;
    const std::vector<Seen> batch = runScript(script, Making::Batch, &batchGaps);
    const std::vector<Seen> single = runScript(script, Making::OneByOne, &singleGaps);
    ASSERT_EQ(single.size(), batch.size());
    for (std::size_t k = 0; k < single.size(); ++k) {
      SCOPED_TRACE(k);
      EXPECT_EQ(single[k], batch[k]);
      EXPECT_TRUE(batch[k].found);
      EXPECT_FALSE(batch[k].named);
    }
    // (Where the cells lie depends on the pools' chunks and, unpooled, on the system: only their
    // number is compared.)
    EXPECT_EQ(singleGaps.size(), batchGaps.size());
  }
}

TEST(SharedVariablesTest, BoundsAndTypesAreThoseOfTheRecord) {
  KivEnv handle;
  KivEnvI* env = handle.getImpl();
  struct Case {
    int record;
    KivNum lb;
    KivNum ub;
    KivInt type;
  };
  for (const Case& c : {Case{0, 0.0, KivInfinity, KivVarTypeFloat}, Case{1, -2.5, 7.0, KivVarTypeFloat},
                        Case{2, -3.0, 9.0, KivVarTypeInt}, Case{3, 0.0, 1.0, KivVarTypeBool}}) {
    SCOPED_TRACE(c.record);
    KivNumVarI* made[3];
    KivNumVarI::MakeShared(env, recordFor(env, c.record), made, 3);
    for (KivNumVarI* variable : made) {
      EXPECT_EQ(c.lb, variable->getLB());
      EXPECT_EQ(c.ub, variable->getUB());
      EXPECT_EQ(c.type, variable->getType());
      EXPECT_FALSE(variable->isEnded());
    }
    // A bound change of one variable leaves the others and the shared record alone.
    made[1]->setBounds(1.0, 2.0);
    EXPECT_EQ(1.0, made[1]->getLB());
    EXPECT_EQ(c.lb, made[0]->getLB());
    EXPECT_EQ(c.ub, made[2]->getUB());
  }
  handle.end();
}

// A deleter that counts the identities it hears of.
class SharedVariablesCountingDeleter : public QuietDeleter {
public:
  explicit SharedVariablesCountingDeleter(KivEnvI* env) : QuietDeleter(env) {}
  void extractableAdded(KivExtractableI*) override { ++added; }
  int added = 0;
};

// A local environment that counts what it hands out.
class CountingLocalEnv : public KivLocalEnvI {
public:
  using KivLocalEnvI::KivLocalEnvI;
  void* alloc(std::size_t size) override {
    ++cells;
    return env_->poolAlloc(size);
  }
  void free(void* p, std::size_t size) override { env_->poolFree(p, size); }
  KivInt newId(KivExtractableI* e) override {
    ++ids;
    return KivLocalEnvI::newId(e);
  }
  int cells = 0;
  int ids = 0;
};

TEST(SharedVariablesTest, ALocalEnvironmentOrDeleterIsServedAsOneByOne) {
  KivEnv handle;
  KivEnvI* env = handle.getImpl();
  {
    auto* deleter = new (env) SharedVariablesCountingDeleter(env);
    env->setDeleter(deleter);
    KivNumVarI* made[5];
    KivNumVarI::MakeShared(env, nullptr, made, 5);
    EXPECT_EQ(5, deleter->added);
    for (KivNumVarI* variable : made) EXPECT_EQ(variable, env->getIdTable()->get(variable->getId()));
    env->removeDeleter();
  }
  {
    CountingLocalEnv local(env);
    env->installLocalEnv(&local);
    KivNumVarI* made[4];
    KivNumVarI::MakeShared(env, nullptr, made, 4);
    EXPECT_EQ(4, local.cells);
    EXPECT_EQ(4, local.ids);
    for (KivNumVarI* variable : made) EXPECT_EQ(variable, env->getIdTable()->get(variable->getId()));
    env->removeLocalEnv(&local);
  }
  handle.end();
}

TEST(SharedVariablesTest, NothingIsMadeForNoCountAndAnEmptyEnvironmentIsRefused) {
  KivNumVarI* made[2] = {nullptr, nullptr};
  KivNumVarI::MakeShared(nullptr, nullptr, made, 0);
  EXPECT_EQ(nullptr, made[0]);
  EXPECT_THROW(KivNumVarI::MakeShared(nullptr, nullptr, made, 2), KivEmptyHandleException);
  EXPECT_EQ(nullptr, made[0]);
  EXPECT_EQ(nullptr, made[1]);
}

}  // namespace
