// Refusals and errors of the solver binding: objects that cannot be extracted, a second objective,
// crossed bounds, NaN data, library errors and their texts.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "kiv/lpmip.h"
#include "kiv/modelling.h"
#include "lpmip_test_support.h"
#include "sorvo/sorvo.h"

namespace {

class SorvoRefusalTest : public SorvoEnvTest {};

// Copies the pointers held by the exception's array into a vector, so that tests can check the
// count and compare entries by index. The vector owns nothing, and the array itself is left for
// the caller to end.
std::vector<KivExtractableI*> listOf(const KivAlgorithm::ListException& e) {
  std::vector<KivExtractableI*> list;
  const KivExtractableArray& a = e.getExtractables();
  for (KivInt i = 0; !a.isEmpty() && i < a.getSize(); ++i) list.push_back(a.getPointer(i));
  return list;
}

TEST_F(SorvoRefusalTest, CannotExtractNamesTheElementAndTheObjectInsideIt) {
  KivNumVar x(env_, 1.0, 10.0, "x");
  KivModel model(env_);
  // The range is kept in a named handle so that the test can ask about it after the failed
  // extraction and use it again in a second model.
  KivRange fine = x <= 5.0;
  KivNumExprArg inverse = 1.0 / x;  // no column can stand for 1 / x
  KivRange refused = inverse <= 1.0;
  KivConstraint always = KivTrueConstraint(env_);  // no extractor knows it
  // The order of these adds matters: the failure list is checked by position below, with the
  // entries of refused before those of always.
  model.add(fine);
  model.add(refused);
  model.add(always);
  model.add(KivMinimize(env_, x));
  KivSorvo sorvo(env_);
  try {
    sorvo.extract(model);
    FAIL() << "extraction should fail";
  } catch (const KivAlgorithm::CannotExtractException& e) {
    EXPECT_STREQ(e.getMessage(), "KivAlgorithm cannot extract extractable");
    std::vector<KivExtractableI*> list = listOf(e);
    // Each failed element, followed by what failed inside it (itself when no extractor took it).
    ASSERT_EQ(list.size(), 4u);
    EXPECT_EQ(list[0], refused.getImpl());
    EXPECT_EQ(list[1], inverse.getImpl());
    EXPECT_EQ(list[2], always.getImpl());
    EXPECT_EQ(list[3], always.getImpl());
    // The exception is caught as const, so its array is ended through a handle copied from it. The
    // pointers in list were taken out earlier and do not depend on the array.
    KivExtractableArray copy = e.getExtractables();
    copy.end();
  }
  // The whole extraction is cleared.
  EXPECT_EQ(sorvo.getImpl()->getNcols(), 0);
  EXPECT_EQ(sorvo.getImpl()->getNrows(), 0);
  // Even the range that could be extracted on its own is forgotten, so one bad element undoes the
  // good ones as well.
  EXPECT_FALSE(sorvo.getImpl()->getManager()->isExtracted(fine.getImpl()));
  // The failures were handed over with the exception. An entry left here would be carried into the
  // next extraction.
  EXPECT_EQ(sorvo.getImpl()->getManager()->getFailureList().getCount(), 0);
  // A good model extracts afterwards.
  KivModel good(env_);
  good.add(fine);
  good.add(KivMinimize(env_, x));
  // The same solver object is used again, with x and the range from the refused model. With x in
  // 1..10 and x <= 5 the minimum is 1.
  sorvo.extract(good);
  ASSERT_TRUE(sorvo.solve());
  EXPECT_NEAR(sorvo.getObjValue(), 1.0, 1e-9);
}

// An object the binding generates for a logical term (the inverse of a negation, the indicator of a
// comparison, ...) whose extraction fails inside it: the cleared extraction ends it with the
// variables it was made over, and what the model still holds ends cleanly after the failure.
TEST_F(SorvoRefusalTest, ObjectsGeneratedAroundAFailureEndWithTheExtraction) {
  struct Case {
    const char* name;
    // The third argument receives 1.0 / x from the loop below. The deeply nested cases ignore it,
    // because there the depth alone has to cause the refusal.
    std::function<KivNumExpr(const KivNumVar& x, const KivNumVar& y, const KivNumExpr& refused)> term;
  };
  // The term over x, y and a part no column can stand for; the refusal deep in a chain of negations is
  // the binding's named error for an expression nested too deeply.
  const Case cases[] = {
      {"negation", [](const KivNumVar&, const KivNumVar& y, const KivNumExpr& r) { return !(r <= 3) + y; }},
      {"negated negation",
       [](const KivNumVar& x, const KivNumVar& y, const KivNumExpr& r) { return !((!(r <= 3)) == x) + y; }},
      {"disjunction",
       [](const KivNumVar& x, const KivNumVar& y, const KivNumExpr& r) { return ((r <= 3) || (x >= 1)) + y; }},
      {"implication", [this](const KivNumVar& x, const KivNumVar& y,
                             const KivNumExpr& r) { return KivIfThen(env_, x >= 1, r <= 3) + y; }},
      {"negations nested too deeply",
       [](const KivNumVar& x, const KivNumVar& y, const KivNumExpr&) {
         KivNumExpr e = x + 0;
         // Each pass puts the previous expression inside one more negated comparison, so the depth
         // grows with the loop count. Adding y makes the logical term a numeric expression again,
         // which the next pass can compare with x.
         for (int i = 0; i < 100000; ++i) e = !(e == x) + y;
         return e;
       }},
      {"disjunctions nested too deeply",
       [](const KivNumVar& x, const KivNumVar& y, const KivNumExpr&) {
         KivNumExpr e = x + 0;
         for (int i = 0; i < 100000; ++i) e = ((e <= 3) || (x >= 1)) + y;
         return e;
       }},
      {"comparisons nested too deeply",
       [](const KivNumVar& x, const KivNumVar& y, const KivNumExpr&) {
         KivNumExpr e = x + 0;
         for (int i = 0; i < 100000; ++i) e = (e == x) + y;
         return e;
       }},
      {"implications nested too deeply",
       [this](const KivNumVar& x, const KivNumVar& y, const KivNumExpr&) {
         KivNumExpr e = x + 0;
         // The previous expression sits in the condition of the implication, so the nesting runs
         // through the left side while the conclusion stays the plain x <= 1.
         for (int i = 0; i < 100000; ++i) e = KivIfThen(env_, e >= 1, x <= 1) + y;
         return e;
       }},
      {"maxima nested too deeply",
       [this](const KivNumVar& x, const KivNumVar&, const KivNumExpr&) {
         KivNumExpr e = x + 0;
         for (int i = 0; i < 100000; ++i) {
           // A new array is made on each pass, holding the previous maximum and x. The nesting
           // therefore goes through array elements rather than through the operands of a
           // comparison.
           KivNumExprArray pair(env_, 0);
           pair.add(e);
           pair.add(x);
           e = KivMax(pair) + 1;
         }
         return e;
       }},
      {"ranges nested too deeply",
       [](const KivNumVar& x, const KivNumVar& y, const KivNumExpr&) {
         KivNumExpr e = x + 0;
         // Here the nesting passes through an absolute value inside a range, so each level adds
         // both a KivAbs term and a comparison used as a number.
         for (int i = 0; i < 100000; ++i) e = (KivAbs(e) + x <= 3) + y;
         return e;
       }},
  };
  for (const Case& c : cases) {
    // Variables, model and solver are made anew for each case, so that nothing left by one failure
    // can affect the next.
    KivNumVar x(env_, 0, 2, "x");
    KivNumVar y(env_, 0, 2, "y");
    KivModel model(env_);
    model.add(c.term(x, y, 1.0 / x) <= 2);
    model.add(KivMaximize(env_, x + y));
    KivSorvo sorvo(env_);
    // The common base type is expected because the cases fail in different ways: some hold a part
    // that cannot be extracted, others are nested too deeply.
    EXPECT_THROW(sorvo.extract(model), KivException) << c.name;
    EXPECT_EQ(sorvo.getImpl()->getNcols(), 0) << c.name;
    // The solver object ends before the model it extracted from. These two calls belong to the
    // test: they run after the failure, when generated objects have already been ended with the
    // extraction, and nothing may be ended twice.
    sorvo.end();
    model.end();
  }
}

TEST_F(SorvoRefusalTest, CrossedBoundsGiveAFailedDummyRowAndARefusal) {
  KivNumVar x(env_, 0.0, 10.0, "x");
  KivModel model(env_);
  // The lower bound 5 lies above the upper bound 3, so no value of x can satisfy the range,
  // although its expression could be extracted without trouble.
  KivRange crossed(env_, 5.0, 1.0 * x, 3.0, "crossed");
  model.add(crossed);
  KivSorvo sorvo(env_);
  try {
    sorvo.extract(model);
    FAIL() << "extraction should fail";
  } catch (const KivAlgorithm::CannotExtractException& e) {
    std::vector<KivExtractableI*> list = listOf(e);
    // The list has the usual pair of entries, the failed element and what failed inside it. Both
    // are the range itself, since its bounds are at fault and not a part of its expression.
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0], crossed.getImpl());
    EXPECT_EQ(list[1], crossed.getImpl());
    KivExtractableArray copy = e.getExtractables();
    copy.end();
  }
}

TEST_F(SorvoRefusalTest, SecondObjectiveIsRefused) {
  KivNumVar x(env_, 0.0, 10.0, "x");
  KivObjective first = KivMinimize(env_, x, "first");
  KivObjective second = KivMaximize(env_, x, "second");
  KivModel model(env_);
  model.add(x >= 1.0);
  model.add(first);
  model.add(second);
  KivSorvo sorvo(env_);
  try {
    sorvo.extract(model);
    FAIL() << "a second objective should be refused";
  } catch (const KivSorvo::MultipleObjException& e) {
    EXPECT_STREQ(e.getMessage(), "MultipleObjException: KivSorvo can not handle multiple objectives");
    EXPECT_EQ(e.getStatus(), -1);
    // The exception names the objective that was already in place, not the one that was turned
    // away.
    EXPECT_EQ(e.getObjective(), first.getImpl());
  }
  // Nothing of the refused extraction stays.
  EXPECT_EQ(sorvo.getImpl()->getNrows(), 0);
  EXPECT_EQ(sorvo.getImpl()->getNcols(), 0);
  EXPECT_EQ(sorvo.getImpl()->getExtractedObjective(), nullptr);
  EXPECT_FALSE(sorvo.isExtracted(first));
  // Extracted with one objective, a second one added later is refused as well...
  model.remove(second);
  // The solver object can be used again after the refusal once the model is down to one objective:
  // x >= 1 minimised gives 1.
  sorvo.extract(model);
  ASSERT_TRUE(sorvo.solve());
  EXPECT_NEAR(sorvo.getObjValue(), 1.0, 1e-9);
  // The model is extracted at this point, so the change reaches the solver object during add, and
  // the exception comes out of add itself and not out of a later solve.
  EXPECT_THROW(model.add(second), KivSorvo::MultipleObjException);
  // Takes the refused objective out again, so that the add further down starts from a model
  // without it.
  model.remove(second);
  // ...until the first one is removed.
  model.remove(first);
  model.add(second);
  // No new extraction is needed: the solver object has followed both changes. Maximising x with an
  // upper bound of 10 gives 10.
  ASSERT_TRUE(sorvo.solve());
  EXPECT_NEAR(sorvo.getObjValue(), 10.0, 1e-9);
  EXPECT_EQ(sorvo.getImpl()->getExtractedObjective(), second.getImpl());
}

TEST_F(SorvoRefusalTest, RangeChangedToCrossedBoundsClearsTheExtraction) {
  KivNumVar x(env_, 0.0, 10.0, "x");
  KivModel model(env_);
  KivRange r = x <= 8.0;
  model.add(r);
  KivSorvo sorvo(env_);
  sorvo.extract(model);
  // Bounds 2..8 are still in order, so this change is accepted and the row stays.
  r.setLB(2.0);
  EXPECT_EQ(sorvo.getImpl()->getNrows(), 1);
  try {
    // A lower bound of 9 against the upper bound of 8 crosses them. The exception comes directly
    // from the setter, as the range is extracted.
    r.setLB(9.0);
    FAIL() << "crossed bounds should be refused";
  } catch (const KivAlgorithm::CannotChangeException& e) {
    std::vector<KivExtractableI*> list = listOf(e);
    // A refused change lists the range once, unlike a refused extraction, which lists the element
    // and then what failed inside it.
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0], r.getImpl());
    KivExtractableArray copy = e.getExtractables();
    copy.end();
  }
  // The row is not kept with its former bounds 2..8. The extraction is gone, so the model has to
  // be extracted again before this solver object can answer for it.
  EXPECT_EQ(sorvo.getImpl()->getNrows(), 0);
  EXPECT_FALSE(sorvo.isExtracted(r));
}

TEST_F(SorvoRefusalTest, NanBoundsDependOnTheDataCheck) {
  KivNumVar x(env_, 0.0, 10.0, "x");
  KivRange r = x <= 8.0;
  KivSorvo sorvo(env_);
  KivSorvoI* s = sorvo.getImpl();
  const KivNum nan = std::numeric_limits<KivNum>::quiet_NaN();
  // Setting the parameter through the raw call also moves the value that getDataCheck reports. The
  // end of this test shows that setIntParam does not.
  s->setRawIntParam(1056, 0);
  EXPECT_EQ(s->getDataCheck(), 0);
  // With the check off, a NaN bound raises nothing: the call answers null and adds no row, so a
  // caller has to test the result.
  EXPECT_EQ(s->addRangeRow(r.getImpl(), nan, 5.0, nullptr), nullptr);
  EXPECT_EQ(s->getNrows(), 0);
  s->setRawIntParam(1056, 1);
  EXPECT_EQ(s->getDataCheck(), 1);
  try {
    s->addRangeRow(r.getImpl(), nan, 5.0, nullptr);
    FAIL() << "NaN should be refused";
  } catch (const KivSorvo::Exception& e) {
    EXPECT_STREQ(e.getMessage(), "Numeric entry is not a double precison number (NAN)");
    EXPECT_EQ(e.getStatus(), 1225);
  }
  // The refusal comes before a row is made, so the count is still zero after the exception.
  EXPECT_EQ(s->getNrows(), 0);
  // Through setIntParam the library changes but the check does not.
  s->setIntParam(1056, 0);
  EXPECT_EQ(s->getRawIntParam(1056), 0);
  EXPECT_EQ(s->getDataCheck(), 1);
}

// No infinite or NaN coefficient and no infinite right-hand side reaches the library: extraction
// raises the binding's error. Infinite bounds of columns, and the open side of a row, stay allowed.
TEST_F(SorvoRefusalTest, InfiniteCoefficientsAndRightHandSidesAreRefused) {
  const KivNum inf = std::numeric_limits<KivNum>::infinity();
  const KivNum nan = std::numeric_limits<KivNum>::quiet_NaN();
  const char* const Coefficient = "Coefficient is infinite or not a number";
  const char* const Rhs = "Right-hand side is infinite or not a number";
  struct Case {
    const char* name;
    KivNum coefficient;
    KivNum lb;
    KivNum ub;
    KivNum objective;
    const char* refusal;  // null: extracted and solved
  };
  // The refusals go by value and not only by true infinities: 1e30 is finite, yet as a right-hand
  // side it is refused like inf. NaN keeps its own text but shares the status 1225 with the
  // others.
  const Case cases[] = {
      {"-inf * x <= 5", -inf, -inf, 5.0, 1.0, Coefficient},
      {"inf * x >= 1", inf, 1.0, inf, 1.0, Coefficient},
      {"nan * x <= 5", nan, -inf, 5.0, 1.0, "Numeric entry is not a double precison number (NAN)"},
      {"x <= -inf", 1.0, -inf, -inf, 1.0, Rhs},
      {"x >= inf", 1.0, inf, inf, 1.0, Rhs},
      {"x >= 1e30", 1.0, 1e30, inf, 1.0, Rhs},
      {"minimize inf * x", 1.0, -inf, 5.0, inf, Coefficient},
      {"x <= inf", 1.0, -inf, inf, 1.0, nullptr},
      {"-inf <= x <= 5", 1.0, -inf, 5.0, 1.0, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // x has no finite bound of its own, so infinite column bounds are present in every case,
    // including the two that must be solved.
    KivNumVar x(env_, -inf, inf, "x");
    KivNumVar y(env_, 1.0, inf, "y");
    KivModel model(env_);
    model.add(KivRange(env_, c.lb, c.coefficient * x, c.ub));
    // This row and the next keep the accepted cases bounded: with x + y >= 2 the objective x + y
    // cannot go below 2.
    model.add(x + y >= 2.0);
    model.add(x >= -3.0);
    model.add(KivMinimize(env_, c.objective * x + y));
    KivSorvo sorvo(env_);
    std::string refusal;
    try {
      sorvo.extract(model);
      EXPECT_TRUE(sorvo.solve());
    } catch (const KivSorvo::Exception& e) {
      refusal = e.getMessage();
      EXPECT_EQ(e.getStatus(), 1225);
    }
    // One comparison covers both outcomes: a case that should pass but throws fails here, and so
    // does one that should be refused but is solved.
    EXPECT_EQ(refusal, c.refusal != nullptr ? c.refusal : "");
    sorvo.end();
    model.end();
  }
}

TEST_F(SorvoRefusalTest, LibraryErrorsCarryTheLibraryTextAndCode) {
  KivSorvo sorvo(env_);
  char text[SVO_MESSAGEBUFSIZE] = {};
  // The expected text is asked from the library for the same code, so the test does not depend on
  // its wording.
  SVOLgeterrorstring(nullptr, SVOERR_BAD_PARAM_NUM, text);
  std::string message;
  try {
    sorvo.getImpl()->setIntParam(987654, 1);
    FAIL() << "an unknown parameter should be refused";
  } catch (const KivSorvo::Exception& e) {
    EXPECT_EQ(e.getStatus(), SVOERR_BAD_PARAM_NUM);
    EXPECT_EQ(std::string(e.getMessage()), std::string(text));
    message = e.getMessage();
    // The text belongs to the exception: it stays readable once the solver object is gone.
    KivSorvo::Exception copy = e;
    // The solver object ends while the copied exception is alive, and the copy's text is read only
    // afterwards.
    sorvo.end();
    EXPECT_EQ(std::string(copy.getMessage()), message);
  }
  // Two empty texts would also have compared equal above, so this makes sure that there was a
  // message at all.
  EXPECT_FALSE(message.empty());
}

// The MIP solver cannot tell integers beyond 2^52 apart: a solve whose integer variables can reach
// there, by their own bounds or by a constraint, raises the library's named error with its code.
// The ±(2^53 - 1) of an integer variable's open side, which reaches the library as infinite, big-M
// rows and large float variables are solved.
TEST_F(SorvoRefusalTest, IntegerValuesBeyondTwoToThe52AreRefusedByName) {
  const KivNum Max = 9007199254740991.0;    // 2^53 - 1
  const KivNum Exact = 4503599627370496.0;  // 2^52
  const char* const Refusal = "Error 1264: Integer values beyond 2^52 cannot be handled by the MIP solver.";
  struct Case {
    const char* name;
    // Each builder makes its variables locally and leaves them in the model, which is the only
    // thing the loop keeps from it.
    std::function<void(const KivEnv&, KivModel&)> build;
    bool refused;
    KivNum objective;  // the optimum, by hand, when solved
  };
  const Case cases[] = {
      {"own bounds at 2^53 - 1",
       [&](const KivEnv& env, KivModel& m) {
         // Both bounds are Max, so here the value is not an open side: the variable is fixed at
         // 2^53 - 1.
         KivIntVar v(env, Max, Max, "v");
         m.add(KivMinimize(env, v));
       },
       true, 0},
      {"0..2^53 - 1 fixed at 2^53 - 1 by a constraint",
       [&](const KivEnv& env, KivModel& m) {
         KivIntVar v(env, 0, Max, "v");
         m.add(v == Max);
         m.add(KivMinimize(env, v));
       },
       true, 0},
      {"-(2^53 - 1)..0 fixed at 2^52 + 1 below zero",
       [&](const KivEnv& env, KivModel& m) {
         KivIntVar v(env, -Max, 0, "v");
         m.add(v == -(Exact + 1));
         m.add(KivMaximize(env, v));
       },
       true, 0},
      {"own upper bound at 2^53 - 2",
       [&](const KivEnv& env, KivModel& m) {
         // One below Max counts as an ordinary bound and not as an open side. The case is refused
         // although the minimum itself would be 0, because the range v can reach is what counts.
         KivIntVar v(env, 0, Max - 1, "v");
         m.add(KivMinimize(env, v));
       },
       true, 0},
      {"0..2^53 - 1 fixed at 2^52 - 1 by a constraint",
       [&](const KivEnv& env, KivModel& m) {
         KivIntVar v(env, 0, Max, "v");
         // The upper bound Max is an open side and the constraint fixes v at 2^52 - 1, just inside
         // the limit, so this one is solved.
         m.add(v == Exact - 1);
         m.add(KivMinimize(env, v));
       },
       false, Exact - 1},
      {"own bounds at 2^52 - 1",
       [&](const KivEnv& env, KivModel& m) {
         KivIntVar v(env, -(Exact - 1), Exact - 1, "v");
         m.add(KivMaximize(env, v));
       },
       false, Exact - 1},
      {"a big-M row of 1e9",
       [&](const KivEnv& env, KivModel& m) {
         KivIntVar v(env, 0, Max, "v");
         KivBoolVar b(env, "b");
         // With b = 0 the row forces v to 0 and the objective is 0. With b = 1 it allows v up to
         // 1e9, so the optimum is 1e9 - 1.
         m.add(v - 1e9 * b <= 0);
         m.add(KivMaximize(env, v - b));
       },
       false, 1e9 - 1},
      {"a float variable up to 1e300 beside an integer one",
       [&](const KivEnv& env, KivModel& m) {
         KivIntVar x(env, 0, 10, "x");
         KivNumVar y(env, 0, 1e300, "y");
         KivNumVar z(env, -1e300, 1e300, "z");
         // The optimum by hand: x = 3, then y = 3 + 0.5 = 3.5 and z = 2 * 3.5 = 7, together 13.5.
         // The limit concerns integer variables, so the 1e300 bounds of y and z are accepted.
         m.add(y - x >= 0.5);
         m.add(z == 2 * y);
         m.add(x >= 3);
         m.add(KivMinimize(env, y + z + x));
       },
       false, 13.5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    KivModel model(env_);
    c.build(env_, model);
    KivSorvo sorvo(env_);
    // Extraction stands outside the try block because it has to succeed for refused cases too: the
    // error belongs to the solve.
    sorvo.extract(model);
    std::string refusal;
    try {
      EXPECT_TRUE(sorvo.solve());
      // Exact comparison is intended. The expected optima are all exactly representable as
      // doubles, and a tolerance could hide an integer that is off by one.
      EXPECT_EQ(sorvo.getObjValue(), c.objective);
    } catch (const KivSorvo::Exception& e) {
      refusal = e.getMessage();
      EXPECT_EQ(e.getStatus(), SVOERR_INTEGER_RANGE);
    }
    EXPECT_EQ(refusal, c.refused ? Refusal : "");
    sorvo.end();
    model.end();
  }
}

TEST_F(SorvoRefusalTest, DerivedExceptionsReportStatusMinusOne) {
  KivNumVar x(env_, 0.0, 1.0, "x");
  // The exceptions are built directly, without a solver object, to check the status and text that
  // each class sets by itself.
  KivSorvo::UnknownExtractableException unknown(x.getImpl());
  KivSorvo::ExtractedConstraintException extracted(x.getImpl());
  KivSorvo::InvalidCutException cut(nullptr);
  EXPECT_EQ(unknown.getStatus(), -1);
  EXPECT_EQ(extracted.getStatus(), -1);
  EXPECT_EQ(cut.getStatus(), -1);
  EXPECT_STREQ(unknown.getMessage(), "UnknownExtractableException: extractable is not known to KivSorvo algorithm");
  EXPECT_STREQ(extracted.getMessage(), "ExtractedConstraintException: constraint already extracted");
  EXPECT_STREQ(cut.getMessage(), "InvalidCutException: invalid cut");
  KivExtractableArray vars(env_, 0);
  // Built with a null constraint and an empty variable array, since only the text is checked. The
  // array is the test's own and is ended after the message has been read.
  KivSorvo::MultipleConversionException conversion(nullptr, vars);
  EXPECT_STREQ(conversion.getMessage(),
               "MultipleConversionException: KivSorvo can not handle multiple variable type conversions");
  vars.end();
}

TEST_F(SorvoRefusalTest, QueriesOfObjectsNotExtracted) {
  KivNumVar x(env_, 0.0, 1.0, "x");
  KivRange r = x <= 1.0;
  // This range uses the extracted variable x but is never added to the model, so it has no row to
  // answer for.
  KivRange other = x >= 0.0;
  KivModel model(env_);
  model.add(r);
  model.add(KivMinimize(env_, x));
  KivSorvo sorvo(env_);
  sorvo.extract(model);
  ASSERT_TRUE(sorvo.solve());
  KivSorvoI* s = sorvo.getImpl();
  EXPECT_THROW(s->getDual(other.getImpl()), KivAlgorithm::NotExtractedException);
  EXPECT_THROW(s->getSlack(other.getImpl(), -1), KivAlgorithm::NotExtractedException);
  EXPECT_THROW(s->getRowIndex(other.getImpl()), KivAlgorithm::NotExtractedException);
  EXPECT_THROW(s->getSlot(other.getImpl()), KivAlgorithm::NotExtractedException);
  // Same sense and same variable as the extracted objective, but another object: the lookup goes
  // by object and not by content.
  KivObjective notExtracted = KivMinimize(env_, x);
  EXPECT_THROW(s->getValue(notExtracted.getImpl()), KivAlgorithm::NotExtractedException);
  // A negative pool index of a constraint is the current solution; of a range only -1 is.
  EXPECT_NEAR(s->getSlack(static_cast<KivConstraintI*>(r.getImpl()), -5), 1.0, 1e-9);
  EXPECT_THROW(s->getSlack(r.getImpl(), -5), KivSorvo::Exception);
}

}  // namespace
