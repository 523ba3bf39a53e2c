// The typed parameter table.
#include "sorvo_fixture.h"

#include <climits>
#include <cstring>
#include <string>

namespace {

struct Expected {
  int id;
  int type;
};

}  // namespace

TEST_F(SorvoTest, EveryParameterTheBindingNamesExistsWithItsType) {
  const Expected table[] = {
      {SVO_PARAM_TIMELIMIT, SVO_PARAMTYPE_DOUBLE}, {SVO_PARAM_THREADS, SVO_PARAMTYPE_INT},
      {SVO_PARAM_DATACHECK, SVO_PARAMTYPE_INT},    {SVO_PARAM_ROOTALG, SVO_PARAMTYPE_INT},
      {SVO_PARAM_QPALG, SVO_PARAMTYPE_INT},        {SVO_PARAM_STARTALG, SVO_PARAMTYPE_INT},
      {SVO_PARAM_NODEALG, SVO_PARAMTYPE_INT},      {SVO_PARAM_CROSSOVER, SVO_PARAMTYPE_INT},
      {SVO_PARAM_SCREEN, SVO_PARAMTYPE_INT},       {SVO_PARAM_OPTIMALITYTARGET, SVO_PARAMTYPE_INT},
      {SVO_PARAM_CBCOMPAT, SVO_PARAMTYPE_INT},     {SVO_PARAM_CBORIGINAL, SVO_PARAMTYPE_INT},
      {SVO_PARAM_SEARCHMODE, SVO_PARAMTYPE_INT},   {SVO_PARAM_CBNODESEL, SVO_PARAMTYPE_INT},
      {SVO_PARAM_ADVANCE, SVO_PARAMTYPE_INT},      {SVO_PARAM_FEASIBILITYTOL, SVO_PARAMTYPE_DOUBLE},
      {SVO_PARAM_SIFTALG, SVO_PARAMTYPE_INT},      {SVO_PARAM_ITLIMIT, SVO_PARAMTYPE_LONG},
      {SVO_PARAM_WORKDIR, SVO_PARAMTYPE_STRING},
  };
  // The numbers the binding uses are fixed.
  EXPECT_EQ(SVO_PARAM_TIMELIMIT, 1039);
  EXPECT_EQ(SVO_PARAM_THREADS, 1067);
  EXPECT_EQ(SVO_PARAM_DATACHECK, 1056);
  EXPECT_EQ(SVO_PARAM_ROOTALG, 1062);
  EXPECT_EQ(SVO_PARAM_QPALG, 1063);
  EXPECT_EQ(SVO_PARAM_STARTALG, 2025);
  EXPECT_EQ(SVO_PARAM_NODEALG, 2026);
  EXPECT_EQ(SVO_PARAM_CROSSOVER, 3018);
  EXPECT_EQ(SVO_PARAM_SCREEN, 1035);
  EXPECT_EQ(SVO_PARAM_OPTIMALITYTARGET, 1148);
  EXPECT_EQ(SVO_PARAM_CBCOMPAT, 2055);
  EXPECT_EQ(SVO_PARAM_CBORIGINAL, 1057);
  EXPECT_EQ(SVO_PARAM_SEARCHMODE, 1058);
  EXPECT_EQ(SVO_PARAM_CBNODESEL, 2070);
  EXPECT_EQ(SVO_PARAM_ADVANCE, 1001);
  EXPECT_EQ(SVO_PARAM_FEASIBILITYTOL, 1016);
  EXPECT_EQ(SVO_PARAM_SIFTALG, 1077);
  for (const Expected& e : table) {
    int type = -1;
    EXPECT_EQ(SVOLgetparamtype(env, e.id, &type), 0) << e.id;
    EXPECT_EQ(type, e.type) << e.id;
    // Name and number lead to each other.
    char name[SVO_STR_PARAM_MAX];
    ASSERT_EQ(SVOLgetparamname(env, e.id, name), 0);
    EXPECT_EQ(std::strncmp(name, "SVO_PARAM_", 10), 0) << name;
    int back = 0;
    EXPECT_EQ(SVOLgetparamnum(env, name, &back), 0);
    EXPECT_EQ(back, e.id);
  }
}

TEST_F(SorvoTest, ParametersAreTypedAndRangeChecked) {
  // Integer: set, get, limits, info.
  EXPECT_EQ(SVOLsetintparam(env, SVO_PARAM_THREADS, 1), 0);
  int iv = -1;
  EXPECT_EQ(SVOLgetintparam(env, SVO_PARAM_THREADS, &iv), 0);
  EXPECT_EQ(iv, 1);
  EXPECT_EQ(SVOLsetintparam(env, SVO_PARAM_THREADS, -1), SVOERR_PARAM_TOO_SMALL);
  EXPECT_EQ(SVOLsetintparam(env, SVO_PARAM_CROSSOVER, 10), SVOERR_PARAM_TOO_BIG);
  EXPECT_EQ(SVOLsetintparam(env, SVO_PARAM_RANDOMSEED, INT_MAX), 0);
  EXPECT_EQ(SVOLsetintparam(env, SVO_PARAM_CROSSOVER, -1), 0);
  EXPECT_EQ(SVOLgetintparam(env, SVO_PARAM_THREADS, &iv), 0);
  EXPECT_EQ(iv, 1);
  int def, lo, hi;
  EXPECT_EQ(SVOLinfointparam(env, SVO_PARAM_ROOTALG, &def, &lo, &hi), 0);
  EXPECT_EQ(def, 0);
  EXPECT_EQ(lo, -1);
  EXPECT_EQ(hi, 9);
  EXPECT_EQ(SVOLinfointparam(env, SVO_PARAM_ROOTALG, &def, nullptr, nullptr), 0);

  // Double.
  EXPECT_EQ(SVOLsetdblparam(env, SVO_PARAM_TIMELIMIT, 3600.0), 0);
  double dv = 0;
  EXPECT_EQ(SVOLgetdblparam(env, SVO_PARAM_TIMELIMIT, &dv), 0);
  EXPECT_EQ(dv, 3600.0);
  EXPECT_EQ(SVOLsetdblparam(env, SVO_PARAM_TIMELIMIT, -1.0), SVOERR_PARAM_TOO_SMALL);
  double ddef;
  EXPECT_EQ(SVOLinfodblparam(env, SVO_PARAM_TIMELIMIT, &ddef, nullptr, nullptr), 0);
  EXPECT_EQ(ddef, 1e75);

  // Long: the full 64-bit range, and integer access to it.
  SVOSIZE big = (SVOSIZE{1} << 40);
  EXPECT_EQ(SVOLsetlongparam(env, SVO_PARAM_NODELIMIT, big), 0);
  SVOSIZE lv = 0;
  EXPECT_EQ(SVOLgetlongparam(env, SVO_PARAM_NODELIMIT, &lv), 0);
  EXPECT_EQ(lv, big);
  EXPECT_EQ(SVOLgetintparam(env, SVO_PARAM_NODELIMIT, &iv), 0);
  EXPECT_EQ(iv, INT_MAX);
  EXPECT_EQ(SVOLsetlongparam(env, SVO_PARAM_THREADS, big), SVOERR_PARAM_TOO_BIG);
  EXPECT_EQ(SVOLgetlongparam(env, SVO_PARAM_THREADS, &lv), 0);
  EXPECT_EQ(lv, 1);

  // String.
  char sv[SVO_STR_PARAM_MAX];
  EXPECT_EQ(SVOLgetstrparam(env, SVO_PARAM_WORKDIR, sv), 0);
  EXPECT_STREQ(sv, ".");
  EXPECT_EQ(SVOLsetstrparam(env, SVO_PARAM_WORKDIR, "/tmp"), 0);
  EXPECT_EQ(SVOLgetstrparam(env, SVO_PARAM_WORKDIR, sv), 0);
  EXPECT_STREQ(sv, "/tmp");
  EXPECT_EQ(SVOLsetstrparam(env, SVO_PARAM_WORKDIR, std::string(600, 'a').c_str()), SVOERR_STR_PARAM_TOO_LONG);
  EXPECT_EQ(SVOLinfostrparam(env, SVO_PARAM_WORKDIR, sv), 0);
  EXPECT_STREQ(sv, ".");

  // Wrong kinds and unknown numbers.
  EXPECT_EQ(SVOLsetdblparam(env, SVO_PARAM_THREADS, 1.0), SVOERR_BAD_PARAM_TYPE);
  EXPECT_EQ(SVOLsetintparam(env, SVO_PARAM_TIMELIMIT, 1), SVOERR_BAD_PARAM_TYPE);
  EXPECT_EQ(SVOLgetstrparam(env, SVO_PARAM_THREADS, sv), SVOERR_BAD_PARAM_TYPE);
  int type = 7;
  EXPECT_EQ(SVOLgetparamtype(env, 999999, &type), SVOERR_BAD_PARAM_NUM);
  EXPECT_EQ(type, SVO_PARAMTYPE_NONE);
  EXPECT_EQ(SVOLsetintparam(env, 999999, 0), SVOERR_BAD_PARAM_NUM);

  // Defaults come back.
  EXPECT_EQ(SVOLsetdefaults(env), 0);
  EXPECT_EQ(SVOLgetintparam(env, SVO_PARAM_THREADS, &iv), 0);
  EXPECT_EQ(iv, 0);
}

TEST_F(SorvoTest, ParameterNamesAreCaseInsensitive) {
  int id = 0;
  EXPECT_EQ(SVOgetparamnum(env, "svo_param_timelimit", &id), 0);
  EXPECT_EQ(id, SVO_PARAM_TIMELIMIT);
  EXPECT_EQ(SVOgetparamnum(env, "SVO_PARAM_NO_SUCH_THING", &id), SVOERR_BAD_PARAM_NUM);
  int type = 0;
  EXPECT_EQ(SVOgetparamtype(env, SVO_PARAM_ITLIMIT, &type), 0);
  EXPECT_EQ(type, SVO_PARAMTYPE_LONG);
}

TEST_F(SorvoTest, ParametersBelongToTheirEnvironment) {
  int status;
  SVOENV other = SVOLopenSORVO(&status);
  ASSERT_EQ(SVOLsetintparam(env, SVO_PARAM_THREADS, 3), 0);
  int v = -1;
  EXPECT_EQ(SVOLgetintparam(other, SVO_PARAM_THREADS, &v), 0);
  EXPECT_EQ(v, 0);
  SVOLcloseSORVO(&other);
}
