// The columns made for decision variables, as the problem receives them: a float on [0, +infinity]
// (the variable without a domain record) and variables whose domain gives their bounds and type,
// in runs that change kind (continuous columns after an integer one keep their types too). Each
// column's bounds and type are read back from the library and checked against the variable's own,
// with the integer bounds that stand for none made infinite; the count of integer columns follows.
#include <gtest/gtest.h>

#include <limits>
#include <vector>

#include "kiv/lpmip.h"
#include "kiv/modelling.h"
#include "kiv/variables.h"
#include "lpmip_test_support.h"
#include "sorvo/sorvo.h"

namespace {

constexpr double VariableColumnsInf = std::numeric_limits<double>::infinity();

class VariableColumnsTest : public SorvoEnvTest {};

TEST_F(VariableColumnsTest, BoundsAndTypesWithAndWithoutADomainRecord) {
  struct Kind {
    KivInt type;
    double lb, ub;
    double columnLb, columnUb;
    char ctype;
  };
  const Kind plain = {KivVarTypeFloat, 0.0, VariableColumnsInf, 0.0, SVO_INFBOUND, 'C'};
  const Kind bounded = {KivVarTypeFloat, 1.0, 4.0, 1.0, 4.0, 'C'};
  const Kind free = {KivVarTypeFloat, -VariableColumnsInf, VariableColumnsInf, -SVO_INFBOUND, SVO_INFBOUND, 'C'};
  const Kind integer = {KivVarTypeInt, -2.0, 3.0, -2.0, 3.0, 'I'};
  const Kind anyInteger = {
      KivVarTypeInt, -static_cast<double>(KivIntMax), static_cast<double>(KivIntMax), -SVO_INFBOUND, SVO_INFBOUND, 'I'};
  const Kind binary = {KivVarTypeBool, 0.0, 1.0, 0.0, 1.0, 'B'};
  struct Case {
    const char* what;
    std::vector<Kind> kinds;
  };
  const Case cases[] = {
      {"floats without a domain record only", {plain, plain, plain, plain}},
      {"floats with and without a domain record", {plain, bounded, plain, free, plain}},
      {"an integer amid floats without a domain record", {plain, plain, integer, plain, plain}},
      {"integers whose bounds stand for none, then a binary", {anyInteger, plain, binary, anyInteger}},
      {"every kind, the plain float last", {bounded, free, integer, anyInteger, binary, plain}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    KivModel model(env_);
    std::vector<KivNumVar> vars;
    KivNumExpr sum(env_, 0.0);
    KivInt integers = 0;
    for (const Kind& kind : k.kinds) {
      vars.emplace_back(env_, kind.lb, kind.ub, kind.type, nullptr);
      sum += vars.back();
      if (kind.ctype != 'C') ++integers;
    }
    // The plain float is the variable without a domain record, the others have one.
    for (std::size_t j = 0; j < vars.size(); ++j) {
      const bool plainKind =
          k.kinds[j].type == KivVarTypeFloat && k.kinds[j].lb == 0.0 && k.kinds[j].ub == VariableColumnsInf;
      EXPECT_EQ(static_cast<KivNumVarI*>(vars[j].getImpl())->getDomain() == nullptr, plainKind) << "variable " << j;
    }
    model.add(KivMinimize(env_, sum));
    KivSorvo sorvo(env_);
    sorvo.extract(model);
    KivSorvoI* s = sorvo.getImpl();
    SVOENV e = s->getSorvoEnv();
    SVOPROB lp = s->getSorvoProblem();
    const int n = static_cast<int>(vars.size());
    ASSERT_EQ(SVOLgetnumcols(e, lp), n);
    std::vector<double> lb(static_cast<std::size_t>(n)), ub(static_cast<std::size_t>(n));
    ASSERT_EQ(SVOLgetlb(e, lp, lb.data(), 0, n - 1), 0);
    ASSERT_EQ(SVOLgetub(e, lp, ub.data(), 0, n - 1), 0);
    EXPECT_EQ(s->getNintColumns(), integers);
    for (int j = 0; j < n; ++j) {
      const auto at = static_cast<std::size_t>(j);
      const Kind& kind = k.kinds[at];
      const int column = *s->getManager()->getColumnSlot(vars[at].getImpl());
      SCOPED_TRACE("variable " + std::to_string(j));
      EXPECT_EQ(lb[static_cast<std::size_t>(column)], kind.columnLb);
      EXPECT_EQ(ub[static_cast<std::size_t>(column)], kind.columnUb);
      EXPECT_EQ(s->getColumnType(column), kind.ctype);
    }
    sorvo.end();
    model.end();
  }
}

}  // namespace
