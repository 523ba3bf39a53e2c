/*
 * Checks a seeded random generator against worked-out numbers: the bits that seeding puts in the
 * lag table, the first draws of known seeds, and the draw that comes after the table has gone
 * round once. The helpers run a generator and collect its draws, so most tests compare two whole
 * sequences for exact equality. A generator carries its words and a position that moves one step
 * per draw, so the order and number of draws matter in every comparison. The other tests cover the
 * environment's shared generator, memory given back by end(), and the errors for empty handles and
 * bad positions.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "kiv/env.h"
#include "kiv/random.h"
#include "modelling_test_support.h"

namespace {

// Dividing a 53-bit integer by a power of two changes only the exponent, so the tests can compare
// doubles with EXPECT_EQ and need no tolerance.
constexpr KivNum TwoPow53 = 9007199254740992.0;

// The parameter is a handle passed by value: the draws advance the caller's generator, and a
// second call continues where the first stopped.
std::vector<KivNum> draws(KivRandom r, int n) {
  std::vector<KivNum> v;
  for (int i = 0; i < n; ++i) v.push_back(r.nextDouble());
  return v;
}

// Sequences of fresh generators of the given seed.
std::vector<KivNum> sequence(KivEnv env, KivInt seed, int n) {
  KivRandom r(env, seed);
  std::vector<KivNum> v = draws(r, n);
  r.end();
  return v;
}

class RandomTest : public ::testing::Test {
protected:
  void TearDown() override { env.end(); }
  KivEnv env;
};

}  // namespace

// Seed 1: x starts at (1 mod 8190) + 1 = 2 and runs 34, 578, 1635, 3222, 5628 (x = 17x mod 8191),
// so word 531 is 17 | 289<<12 | 817<<24 | 1611<<36 | 21<<48.
TEST_F(RandomTest, SeedFillsWordsFromTheCongruentialSequence) {
  KivRandom r(env, 1);
  KivRandomStateI* state = r.getImpl()->getState();
  // Four terms give their upper 12 bits (34 >> 1 = 17) and the fifth its upper 5 (5628 >> 8 = 21),
  // which makes 4 * 12 + 5 = 53 bits.
  EXPECT_EQ(state->getWords()[531],
            17 | (KivInt(289) << 12) | (KivInt(817) << 24) | (KivInt(1611) << 36) | (KivInt(21) << 48));
  EXPECT_EQ(state->getWords()[531], 6021695296114705);
  // One value was drawn (and dropped) after seeding.
  EXPECT_EQ(state->getPosition(), 1);
  r.end();
}

// Values computed from the lagged-Fibonacci recurrence x(n) = x(n-1) + x(n-532) mod 2^53, given as
// the 53-bit integers behind each double.
TEST_F(RandomTest, KnownSequences) {
  struct Case {
    KivInt seed;
    std::vector<KivInt> first;
    KivInt draw531;  // the 532nd value returned: the lag table has wrapped around
  };
  const Case cases[] = {
      {1, {1973781083899871, 2222165141110027, 1923453467004839}, 2438594041528916},
      {42, {4014580748915038, 4711256685168798, 5889226479708356}, 7519465967947728},
      {12345, {2637155896885837, 3748179841577684, 6534701660739028}, 4431891955286392},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.seed);
    std::vector<KivNum> v = sequence(env, c.seed, 532);
    for (std::size_t i = 0; i < c.first.size(); ++i) EXPECT_EQ(v[i], KivNum(c.first[i]) / TwoPow53);
    // By the recurrence this is v[530] plus the value dropped after seeding, mod 2^53, so it
    // depends on drawn values alone and no longer on seeded words.
    EXPECT_EQ(v[531], KivNum(c.draw531) / TwoPow53);
  }
}

// The sign of a seed is ignored, 0 stands for 1, and seeds equal mod 8190 coincide. The magnitude
// of the minimum does not fit a signed KivInt, so negating it there would overflow. 1200 draws go
// round the table more than twice.
TEST_F(RandomTest, EquivalentSeedsGiveTheSameSequence) {
  const std::pair<KivInt, KivInt> pairs[] = {
      {0, 1},
      {5, -5},
      {1, 8191},                                // 8191 mod 8190 = 1
      {std::numeric_limits<KivInt>::min(), 8},  // |min| = 2^63, and 2^63 mod 8190 = 8
  };
  for (auto [a, b] : pairs) {
    SCOPED_TRACE(a);
    EXPECT_EQ(sequence(env, a, 1200), sequence(env, b, 1200));
  }
  EXPECT_NE(sequence(env, 1, 10), sequence(env, 2, 10));
}

TEST_F(RandomTest, ValuesAreMultiplesOfTwoPowMinus53BelowOne) {
  KivRandom r(env, 7);
  for (int i = 0; i < 5000; ++i) {
    KivNum x = r.nextDouble();
    ASSERT_GE(x, 0.0);
    ASSERT_LT(x, 1.0);
    // The scaling is exact, so a value with finer bits shows up as a fraction: 2^-54 would become
    // 0.5 and differ from its floor.
    KivNum scaled = x * TwoPow53;
    ASSERT_EQ(scaled, std::floor(scaled));
  }
  r.end();
}

TEST_F(RandomTest, GetIntScalesAndTruncates) {
  KivRandom a(env, 3);
  KivRandom b(env, 3);
  for (int i = 0; i < 1000; ++i) {
    EXPECT_EQ(a.getInt(1), 0);
    KivInt k = a.getInt(10);
    EXPECT_GE(k, 0);
    EXPECT_LT(k, 10);
    // Skips the draw that a.getInt(1) used up, since even a range of one value consumes a draw.
    // Without it the two generators would be one step apart.
    b.nextDouble();
    EXPECT_EQ(k, KivInt(b.nextDouble() * 10.0));
  }
  a.end();
  b.end();
}

TEST_F(RandomTest, ReSeedRestartsAndCopiedStateContinuesAlike) {
  KivRandom a(env, 11);
  std::vector<KivNum> start = draws(a, 600);
  a.reSeed(11);
  // The 600 draws had moved the position to (1 + 600) mod 532 = 69, so reseeding has to reset it
  // as well as the words.
  EXPECT_EQ(a.getImpl()->getState()->getPosition(), 1);
  EXPECT_EQ(draws(a, 600), start);

  KivRandom b(env, 99);
  b.getImpl()->getState()->copy(*a.getImpl()->getState());
  EXPECT_EQ(b.getImpl()->getState()->getPosition(), a.getImpl()->getState()->getPosition());
  // The states must be separate after the copy: if they shared words, whichever generator drew
  // second would continue after the other's 1000 values.
  EXPECT_EQ(draws(b, 1000), draws(a, 1000));
  a.end();
  b.end();
}

TEST_F(RandomTest, SharedGeneratorIsMadeOnceWithSeedZero) {
  KivRandom shared = env.getRandom();
  ASSERT_FALSE(shared.isEmpty());
  EXPECT_EQ(shared.getImpl(), env.getImpl()->getRandom());
  EXPECT_EQ(env.getImpl()->random, env.getImpl()->getRandom());
  EXPECT_FALSE(shared.getImpl()->isPrivate());
  // Holds only while nothing has drawn from the shared generator before; the fixture's new
  // environment for each test ensures that.
  EXPECT_EQ(draws(shared, 100), sequence(env, 0, 100));
  EXPECT_THROW(KivEnv(static_cast<KivEnvI*>(nullptr)).getRandom(), KivEmptyHandleException);
}

TEST_F(RandomTest, EndGivesEveryBlockBack) {
  // Taken before the generator exists; anything allocated from env and kept between here and the
  // last comparison would break the equality.
  KivInt before = env.getImpl()->getMemoryUsage();
  KivRandom r(env, 5);
  EXPECT_TRUE(r.getImpl()->isPrivate());
  EXPECT_GT(env.getImpl()->getMemoryUsage(), before);
  r.end();
  EXPECT_TRUE(r.isEmpty());
  EXPECT_EQ(env.getImpl()->getMemoryUsage(), before);
  r.end();  // nothing for an empty handle

  CountingAllocator alloc;
  KivRandom m(KivMemoryManager(&alloc), 5);
  EXPECT_EQ(draws(m, 50), sequence(env, 5, 50));
  m.end();
  EXPECT_EQ(alloc.outstanding(), 0u);
  EXPECT_EQ(alloc.badFrees, 0);
}

TEST_F(RandomTest, EmptyHandlesRaise) {
  KivRandom empty;
  EXPECT_THROW(empty.nextDouble(), KivEmptyHandleException);
  EXPECT_THROW(empty.getInt(3), KivEmptyHandleException);
  EXPECT_THROW(empty.reSeed(3), KivEmptyHandleException);
  EXPECT_THROW(KivRandom(KivEnv(static_cast<KivEnvI*>(nullptr)), 1), KivEmptyHandleException);
  EXPECT_THROW(KivRandom(KivMemoryManager(), 1), KivEmptyHandleException);
}

TEST_F(RandomTest, PositionOutsideTheLagTableIsRefused) {
  KivRandom r(env, 4);
  KivRandomStateI* state = r.getImpl()->getState();
  for (KivInt bad : {KivInt(-1), KivRandomStateI::Size, KivInt(100000)}) {
    SCOPED_TRACE(bad);
    EXPECT_THROW(state->setPosition(bad), KivWrongUsage);
    EXPECT_EQ(state->getPosition(), 1);  // unchanged
  }
  // Every index of the table is accepted, and drawing from the last wraps to the first word.
  state->setPosition(KivRandomStateI::Size - 1);
  // Computed before the draw, which changes the table. The sum of two 53-bit words stays below
  // 2^54, so it cannot overflow, and the mask reduces it mod 2^53.
  KivInt expected = (state->getWords()[KivRandomStateI::Size - 1] + state->getWords()[0]) & ((KivInt(1) << 53) - 1);
  EXPECT_EQ(r.nextDouble(), KivNum(expected) / TwoPow53);
  EXPECT_EQ(state->getPosition(), 0);
  r.end();
}
