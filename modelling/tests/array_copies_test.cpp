// Tests of the copies of extractable arrays, reference raising, filter display and short numbers.
#include <gtest/gtest.h>

#include <limits>
#include <sstream>
#include <string>

#include "kiv/any_expr.h"
#include "kiv/expr.h"
#include "kiv/filter_list.h"
#include "kiv/linear_expr.h"
#include "kiv/short_number.h"
#include "kiv/symbol_const.h"
#include "kiv/symbol_table.h"
#include "lang_test_support.h"

using lang_test::Env;

namespace {

TEST(ArrayCopies, CloneElementsCopiesARepeatedElementOnce) {
  Env source;
  Env target;
  auto* a = new (source.impl()) KivSymbolConstI(source, source.impl()->makeSymbol("a"), "a");
  auto* b = new (source.impl()) KivSymbolConstI(source, source.impl()->makeSymbol("b"), "b");
  KivExtractableArray array(source.handle(), 3);
  array[0] = KivExtractable(a);
  array[1] = KivExtractable(b);
  array[2] = KivExtractable(a);
  KivArrayI* old = array.getImpl();

  KivExtractableArray clone = KivExtractableArray::makeClone(array, target);
  ASSERT_EQ(clone.getSize(), 3);
  EXPECT_EQ(clone.getPointer(0), clone.getPointer(2));
  EXPECT_NE(clone.getPointer(0), clone.getPointer(1));
  EXPECT_EQ(clone.getPointer(0)->getEnv(), target.impl());
  EXPECT_STREQ(clone.getPointer(1)->getName(), "b");

  array.cloneElements(target);
  EXPECT_NE(array.getImpl(), old);
  EXPECT_EQ(array.getPointer(0), array.getPointer(2));
  EXPECT_EQ(array.getPointer(1)->getEnv(), target.impl());
  KivExtractableArray kept(old);
  kept.cloneElementsIn(target);
  EXPECT_EQ(kept.getPointer(0), kept.getPointer(2));

  KivExtractableArray shallow = KivExtractableArray(old).shallowCopy();
  EXPECT_NE(shallow.getImpl(), old);
  EXPECT_EQ(shallow.getPointer(0), a);
  EXPECT_EQ(shallow.getPointer(1), b);
  EXPECT_EQ(shallow.getMemoryManager(), KivExtractableArray(old).getMemoryManager());

  KivArrayI* copy = KivArray::copyImpl(old);
  EXPECT_EQ(copy->getSize(), 3);
  EXPECT_EQ(copy->getMemoryManagerImpl(), old->getMemoryManagerImpl());
  EXPECT_EQ(KivExtractableArray(copy).getPointer(2), a);
  delete copy;
}

TEST(ArrayCopies, AddReferencesRaisesEveryCount) {
  Env env;
  KivNumExprArray array(env.handle(), 3);
  KivNumExpr x(env.handle(), 1.0);
  KivNumExpr y(env.handle(), 2.0);
  array[0] = x;
  array[2] = y;
  array.addReferences();
  EXPECT_EQ(x.getImpl()->getReferenceCount(), 2);
  EXPECT_EQ(y.getImpl()->getReferenceCount(), 2);
  EXPECT_THROW(array.addReferencesAll(), KivWrongUsage);
  array[1] = x;
  array.removeRange(0, 1);
  array.addReferencesAll();
  EXPECT_EQ(x.getImpl()->getReferenceCount(), 3);
  EXPECT_EQ(y.getImpl()->getReferenceCount(), 3);
}

TEST(FilterList, DisplaysItsConditionsAfterTheExpression) {
  Env env;
  KivFilterList filters;
  std::ostringstream empty;
  filters.display(empty);
  EXPECT_EQ(empty.str(), "");
  auto* a = new (env.impl()) KivSymbolConstI(env, env.impl()->makeSymbol("p"));
  auto* b = new (env.impl()) KivSymbolConstI(env, env.impl()->makeSymbol("q"));
  filters.add(a);
  std::ostringstream one;
  filters.display(one);
  EXPECT_EQ(one.str(), " / (p)");
  filters.add(b);
  std::ostringstream two;
  filters.display(two);
  EXPECT_EQ(two.str(), " / (p && q)");
  filters.clear();
}

std::string shortNumber(KivNum value, int precision, int* statusOut = nullptr) {
  char buffer[64];
  int status = 99;
  KivInt length = KivFormatShortNumber(buffer, sizeof buffer, value, precision, status);
  if (statusOut != nullptr) *statusOut = status;
  EXPECT_EQ(length, static_cast<KivInt>(std::string(buffer).size()));
  return buffer;
}

TEST(ShortNumber, ShortestTextWithTheGivenSignificantDigits) {
  struct Case {
    KivNum value;
    int precision;
    const char* text;
  } cases[] = {
      {1234.5, 6, "1234.5"},
      {100, 6, "100"},
      {0.000123, 6, "0.000123"},
      {0.0000001, 6, "1e-7"},
      {1234567, 6, "1234567"},
      {12345678, 6, "1.234568e+7"},
      {2.5, 0, "2.5"},
      {-2.5, 6, "2.5"},
      {0, 6, "0"},
      {1, 6, "1"},
      {0.5, 6, "0.5"},
      {1e100, 6, "1e+100"},
      {0.1, 20, "0.1"},
      {1.0 / 3.0, 20, "0.333333333333333"},
      {1.0 / 3.0, -1, "0.333333333333333"},
      {120, 2, "120"},
      {1250, 1, "1.2e+3"},
      {3.14159, 2, "3.14"},
      {0.001, 6, "0.001"},
  };
  for (const Case& c : cases) {
    int status = 99;
    EXPECT_EQ(shortNumber(c.value, c.precision, &status), c.text) << c.value << " " << c.precision;
    EXPECT_EQ(status, 0);
  }
}

TEST(ShortNumber, InfiniteAndNotANumberCannotBeFormatted) {
  for (KivNum value : {std::numeric_limits<KivNum>::infinity(), -std::numeric_limits<KivNum>::infinity(),
                       std::numeric_limits<KivNum>::quiet_NaN()}) {
    int status = 0;
    EXPECT_EQ(shortNumber(value, 6, &status), "?");
    EXPECT_EQ(status, -1);
  }
  char small[4];
  int status = 0;
  EXPECT_EQ(KivFormatShortNumber(small, sizeof small, 123456.0, 6, status), 3);
  EXPECT_STREQ(small, "123");
}

}  // namespace
