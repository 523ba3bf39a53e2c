// Parameter table and the parameter entry points.
#include "params.h"

#include "env.h"

#include <cctype>
#include <climits>
#include <cmath>
#include <cstring>

namespace sorvo {
namespace {

constexpr double kIntMax = 2147483647.0;
// A double cannot hold 2^63 - 1, so this constant is really 2^63, one past the largest long long.
// Converting it back would overflow, which is why the code tests against it and uses LLONG_MAX
// instead.
constexpr double kLongMax = 9223372036854775807.0;

// Every parameter of the library. Numbers are fixed; ranges are inclusive.
const ParamDef kParams[] = {
    {SVO_PARAM_ADVANCE, "SVO_PARAM_ADVANCE", SVO_PARAMTYPE_INT, 1, 0, 2, nullptr},
    {SVO_PARAM_OPTIMALITYTOL, "SVO_PARAM_OPTIMALITYTOL", SVO_PARAMTYPE_DOUBLE, 1e-6, 1e-9, 1e-1, nullptr},
    {SVO_PARAM_FEASIBILITYTOL, "SVO_PARAM_FEASIBILITYTOL", SVO_PARAMTYPE_DOUBLE, 1e-6, 1e-9, 1e-1, nullptr},
    {SVO_PARAM_ITLIMIT, "SVO_PARAM_ITLIMIT", SVO_PARAMTYPE_LONG, kLongMax, 0, kLongMax, nullptr},
    {SVO_PARAM_PRESOLVE, "SVO_PARAM_PRESOLVE", SVO_PARAMTYPE_INT, 1, 0, 1, nullptr},
    {SVO_PARAM_SCREEN, "SVO_PARAM_SCREEN", SVO_PARAMTYPE_INT, 0, 0, 1, nullptr},
    {SVO_PARAM_LOGLEVEL, "SVO_PARAM_LOGLEVEL", SVO_PARAMTYPE_INT, 0, 0, 4, nullptr},
    {SVO_PARAM_TIMELIMIT, "SVO_PARAM_TIMELIMIT", SVO_PARAMTYPE_DOUBLE, 1e75, 0, 1e75, nullptr},
    {SVO_PARAM_DATACHECK, "SVO_PARAM_DATACHECK", SVO_PARAMTYPE_INT, 1, 0, 2, nullptr},
    {SVO_PARAM_CBORIGINAL, "SVO_PARAM_CBORIGINAL", SVO_PARAMTYPE_INT, 0, 0, 1, nullptr},
    {SVO_PARAM_SEARCHMODE, "SVO_PARAM_SEARCHMODE", SVO_PARAMTYPE_INT, 0, 0, 2, nullptr},
    {SVO_PARAM_ROOTALG, "SVO_PARAM_ROOTALG", SVO_PARAMTYPE_INT, 0, -1, 9, nullptr},
    {SVO_PARAM_QPALG, "SVO_PARAM_QPALG", SVO_PARAMTYPE_INT, 0, -1, 9, nullptr},
    {SVO_PARAM_WORKDIR, "SVO_PARAM_WORKDIR", SVO_PARAMTYPE_STRING, 0, 0, 0, "."},
    {SVO_PARAM_THREADS, "SVO_PARAM_THREADS", SVO_PARAMTYPE_INT, 0, 0, 1024, nullptr},
    {SVO_PARAM_SIFTALG, "SVO_PARAM_SIFTALG", SVO_PARAMTYPE_INT, 0, 0, 4, nullptr},
    {SVO_PARAM_OPTIMALITYTARGET, "SVO_PARAM_OPTIMALITYTARGET", SVO_PARAMTYPE_INT, 0, 0, 3, nullptr},
    {SVO_PARAM_MIPABSGAP, "SVO_PARAM_MIPABSGAP", SVO_PARAMTYPE_DOUBLE, 1e-6, 0, 1e75, nullptr},
    {SVO_PARAM_MIPGAP, "SVO_PARAM_MIPGAP", SVO_PARAMTYPE_DOUBLE, 1e-4, 0, 1, nullptr},
    {SVO_PARAM_INTTOL, "SVO_PARAM_INTTOL", SVO_PARAMTYPE_DOUBLE, 1e-5, 0, 0.5, nullptr},
    {SVO_PARAM_SOLLIMIT, "SVO_PARAM_SOLLIMIT", SVO_PARAMTYPE_LONG, kLongMax, 1, kLongMax, nullptr},
    {SVO_PARAM_NODELIMIT, "SVO_PARAM_NODELIMIT", SVO_PARAMTYPE_LONG, kLongMax, 0, kLongMax, nullptr},
    {SVO_PARAM_STARTALG, "SVO_PARAM_STARTALG", SVO_PARAMTYPE_INT, 0, -1, 9, nullptr},
    {SVO_PARAM_NODEALG, "SVO_PARAM_NODEALG", SVO_PARAMTYPE_INT, 0, -1, 9, nullptr},
    {SVO_PARAM_CUTS, "SVO_PARAM_CUTS", SVO_PARAMTYPE_INT, 0, -1, 1, nullptr},
    {SVO_PARAM_HEURISTICS, "SVO_PARAM_HEURISTICS", SVO_PARAMTYPE_INT, 0, -1, 1, nullptr},
    {SVO_PARAM_CBCOMPAT, "SVO_PARAM_CBCOMPAT", SVO_PARAMTYPE_INT, 1, 0, 1, nullptr},
    {SVO_PARAM_CBNODESEL, "SVO_PARAM_CBNODESEL", SVO_PARAMTYPE_INT, 0, 0, 1, nullptr},
    {SVO_PARAM_POPULATELIM, "SVO_PARAM_POPULATELIM", SVO_PARAMTYPE_LONG, 20, 1, kLongMax, nullptr},
    {SVO_PARAM_RANDOMSEED, "SVO_PARAM_RANDOMSEED", SVO_PARAMTYPE_INT, 201, 0, kIntMax, nullptr},
    {SVO_PARAM_CROSSOVER, "SVO_PARAM_CROSSOVER", SVO_PARAMTYPE_INT, 0, -1, 9, nullptr},
};
// Also the length of each value vector in ParamValues, whose positions match those of the table.
constexpr int kParamCount = static_cast<int>(sizeof(kParams) / sizeof(kParams[0]));

bool sameNameNoCase(const char* a, const char* b) {
  // The loop stops at the first difference or at the end of the shorter name. The final comparison
  // then holds only if both ended together, so a mere prefix does not match. The casts matter
  // because toupper is undefined for negative char values.
  for (; *a && *b; ++a, ++b) {
    if (std::toupper(static_cast<unsigned char>(*a)) != std::toupper(static_cast<unsigned char>(*b))) return false;
  }
  return *a == *b;
}

bool isIntegerKind(int type) { return type == SVO_PARAMTYPE_INT || type == SVO_PARAMTYPE_LONG; }

// Kinds of values a parameter access asks for: integers take int and long parameters.
enum class ParamKind { Integer, Double, String };

// 0 when `id` is a parameter of the kind (its definition in *def); otherwise the refusal: an
// unknown number, then a parameter of another kind.
int findParamOfKind(int id, ParamKind kind, const ParamDef** def) {
  // *def is written only on success, so callers may use it only after a return of 0.
  const ParamDef* p = findParam(id);
  if (!p) return SVOERR_BAD_PARAM_NUM;
  bool fits = kind == ParamKind::Integer  ? isIntegerKind(p->type)
              : kind == ParamKind::Double ? p->type == SVO_PARAMTYPE_DOUBLE
                                          : p->type == SVO_PARAMTYPE_STRING;
  if (!fits) return SVOERR_BAD_PARAM_TYPE;
  *def = p;
  return 0;
}

}  // namespace

// The result points into the static table: it stays valid for the whole run, and subtracting
// kParams from it gives the parameter's position in the value vectors.
const ParamDef* findParam(int id) {
  for (const ParamDef& p : kParams)
    if (p.id == id) return &p;
  return nullptr;
}

// The whole name must match, prefix included, in upper or lower case. A null name finds nothing.
const ParamDef* findParamByName(const char* name) {
  if (!name) return nullptr;
  for (const ParamDef& p : kParams)
    if (sameNameNoCase(p.name, name)) return &p;
  return nullptr;
}

ParamValues::ParamValues() { reset(); }

// The three vectors run parallel to the table, each with a slot for every parameter. Only the slot
// in the vector of the parameter's own type carries its value; the other two keep zero or an empty
// string.
void ParamValues::reset() {
  ints_.assign(kParamCount, 0);
  doubles_.assign(kParamCount, 0.0);
  strings_.assign(kParamCount, std::string());
  for (int i = 0; i < kParamCount; ++i) {
    const ParamDef& p = kParams[i];
    if (p.type == SVO_PARAMTYPE_DOUBLE) {
      doubles_[i] = p.defval;
    } else if (p.type == SVO_PARAMTYPE_STRING) {
      strings_[i] = p.defstr ? p.defstr : "";
    } else {
      // Parameters whose default is kLongMax, such as SVO_PARAM_ITLIMIT, get LLONG_MAX, since the
      // plain cast would overflow.
      ints_[i] = p.defval >= kLongMax ? LLONG_MAX : static_cast<long long>(p.defval);
    }
  }
}

// Position of the parameter in the value vectors, or -1 for an unknown number.
int ParamValues::index(int id) const {
  const ParamDef* p = findParam(id);
  return p ? static_cast<int>(p - kParams) : -1;
}

// The three getters check neither number nor kind: an unknown number would index with -1, and a
// parameter of another kind would yield the filler of reset. Callers go through findParamOfKind
// first, as the entry points below do.
long long ParamValues::getInt(int id) const { return ints_[index(id)]; }
double ParamValues::getDouble(int id) const { return doubles_[index(id)]; }
const std::string& ParamValues::getString(int id) const { return strings_[index(id)]; }

// Serves int and long parameters alike, since both live in ints_. A refused value leaves the old
// one in place. For SVO_PARAM_THREADS, with its range 0 to 1024, 1024 is stored, 1025 is too big
// and -1 too small.
int ParamValues::setInteger(int id, long long value) {
  const ParamDef* p = nullptr;
  if (int rc = findParamOfKind(id, ParamKind::Integer, &p)) return rc;
  // Compare in long double so that the 64-bit limits are exact.
  long double v = static_cast<long double>(value);
  if (v < static_cast<long double>(p->minval)) return SVOERR_PARAM_TOO_SMALL;
  // A maximum of kLongMax means no upper limit: no long long can exceed it, so the test is
  // skipped.
  if (p->maxval < kLongMax && v > static_cast<long double>(p->maxval)) return SVOERR_PARAM_TOO_BIG;
  ints_[static_cast<size_t>(p - kParams)] = value;
  return 0;
}

int ParamValues::setDouble(int id, double value) {
  const ParamDef* p = nullptr;
  if (int rc = findParamOfKind(id, ParamKind::Double, &p)) return rc;
  // NaN needs its own test, because it compares false with both limits and would pass the range
  // checks. Infinities need none: they fall outside the finite limits.
  if (std::isnan(value)) return SVOERR_NAN;
  if (value < p->minval) return SVOERR_PARAM_TOO_SMALL;
  if (value > p->maxval) return SVOERR_PARAM_TOO_BIG;
  doubles_[static_cast<size_t>(p - kParams)] = value;
  return 0;
}

int ParamValues::setString(int id, const char* value) {
  const ParamDef* p = nullptr;
  if (int rc = findParamOfKind(id, ParamKind::String, &p)) return rc;
  if (!value) return SVOERR_NULL_POINTER;
  // The length must stay below the limit, so that a stored string and its terminator fit in
  // SVO_STR_PARAM_MAX bytes.
  if (std::strlen(value) >= SVO_STR_PARAM_MAX) return SVOERR_STR_PARAM_TOO_LONG;
  strings_[static_cast<size_t>(p - kParams)] = value;
  return 0;
}

}  // namespace sorvo

using sorvo::findParam;
using sorvo::findParamOfKind;
using sorvo::onEnv;
using sorvo::ParamDef;
using sorvo::ParamKind;

extern "C" {

// The value is widened to long long, so this entry point can also set a long parameter, within the
// int range.
int SVOLsetintparam(SVOENV env, int whichparam, int newvalue) {
  return onEnv(env, [&](SvoEnvironment& e) { return e.params->setInteger(whichparam, newvalue); });
}

// Int parameters are accepted here too; a value past int range is then refused by the parameter's
// own limits.
int SVOLsetlongparam(SVOENV env, int whichparam, SVOSIZE newvalue) {
  return onEnv(env, [&](SvoEnvironment& e) { return e.params->setInteger(whichparam, newvalue); });
}

int SVOLsetdblparam(SVOENV env, int whichparam, double newvalue) {
  return onEnv(env, [&](SvoEnvironment& e) { return e.params->setDouble(whichparam, newvalue); });
}

int SVOLsetstrparam(SVOENV env, int whichparam, const char* newvalue) {
  return onEnv(env, [&](SvoEnvironment& e) { return e.params->setString(whichparam, newvalue); });
}

int SVOLgetintparam(SVOENV env, int whichparam, int* value_p) {
  return onEnv(env, [&](SvoEnvironment& e) {
    const ParamDef* p = nullptr;
    if (int rc = findParamOfKind(whichparam, ParamKind::Integer, &p)) return rc;
    if (!value_p) return SVOERR_NULL_POINTER;
    // A long parameter can hold more than an int, so the value is clamped rather than cut off:
    // SVO_PARAM_NODELIMIT at its default reads as INT_MAX here, and SVOLgetlongparam gives it in
    // full.
    long long v = e.params->getInt(whichparam);
    *value_p = v > INT_MAX ? INT_MAX : (v < INT_MIN ? INT_MIN : static_cast<int>(v));
    return 0;
  });
}

int SVOLgetlongparam(SVOENV env, int whichparam, SVOSIZE* value_p) {
  return onEnv(env, [&](SvoEnvironment& e) {
    const ParamDef* p = nullptr;
    if (int rc = findParamOfKind(whichparam, ParamKind::Integer, &p)) return rc;
    if (!value_p) return SVOERR_NULL_POINTER;
    *value_p = e.params->getInt(whichparam);
    return 0;
  });
}

int SVOLgetdblparam(SVOENV env, int whichparam, double* value_p) {
  return onEnv(env, [&](SvoEnvironment& e) {
    const ParamDef* p = nullptr;
    if (int rc = findParamOfKind(whichparam, ParamKind::Double, &p)) return rc;
    if (!value_p) return SVOERR_NULL_POINTER;
    *value_p = e.params->getDouble(whichparam);
    return 0;
  });
}

int SVOLgetstrparam(SVOENV env, int whichparam, char* value) {
  return onEnv(env, [&](SvoEnvironment& e) {
    const ParamDef* p = nullptr;
    if (int rc = findParamOfKind(whichparam, ParamKind::String, &p)) return rc;
    if (!value) return SVOERR_NULL_POINTER;
    const std::string& s = e.params->getString(whichparam);
    // Copies the terminator as well. No length is passed in, so the caller's buffer must have room
    // for the string and its terminator; SVO_STR_PARAM_MAX bytes suffice for what setString
    // accepts.
    std::memcpy(value, s.c_str(), s.size() + 1);
    return 0;
  });
}

int SVOLinfointparam(SVOENV env, int whichparam, int* defvalue_p, int* minvalue_p, int* maxvalue_p) {
  return onEnv(env, [&](SvoEnvironment&) {
    const ParamDef* p = nullptr;
    if (int rc = findParamOfKind(whichparam, ParamKind::Integer, &p)) return rc;
    // The table holds its numbers as doubles, and converting one outside int range is undefined,
    // so the limits are tested before the cast. The maximum of SVO_PARAM_SOLLIMIT comes out as
    // INT_MAX, its minimum as 1.
    auto clampInt = [](double v) {
      return v >= sorvo::kIntMax ? INT_MAX : (v <= -sorvo::kIntMax - 1 ? INT_MIN : static_cast<int>(v));
    };
    // Each output is optional, so a caller may ask for just one of the three. They come from the
    // table and do not change with the values set in the environment.
    if (defvalue_p) *defvalue_p = clampInt(p->defval);
    if (minvalue_p) *minvalue_p = clampInt(p->minval);
    if (maxvalue_p) *maxvalue_p = clampInt(p->maxval);
    return 0;
  });
}

int SVOLinfolongparam(SVOENV env, int whichparam, SVOSIZE* defvalue_p, SVOSIZE* minvalue_p, SVOSIZE* maxvalue_p) {
  return onEnv(env, [&](SvoEnvironment&) {
    const ParamDef* p = nullptr;
    if (int rc = findParamOfKind(whichparam, ParamKind::Integer, &p)) return rc;
    // Same saturation as in reset: a limit of kLongMax is reported as LLONG_MAX, while smaller
    // numbers convert directly.
    auto toLong = [](double v) { return v >= sorvo::kLongMax ? LLONG_MAX : static_cast<long long>(v); };
    if (defvalue_p) *defvalue_p = toLong(p->defval);
    if (minvalue_p) *minvalue_p = toLong(p->minval);
    if (maxvalue_p) *maxvalue_p = toLong(p->maxval);
    return 0;
  });
}

int SVOLinfodblparam(SVOENV env, int whichparam, double* defvalue_p, double* minvalue_p, double* maxvalue_p) {
  return onEnv(env, [&](SvoEnvironment&) {
    const ParamDef* p = nullptr;
    if (int rc = findParamOfKind(whichparam, ParamKind::Double, &p)) return rc;
    if (defvalue_p) *defvalue_p = p->defval;
    if (minvalue_p) *minvalue_p = p->minval;
    if (maxvalue_p) *maxvalue_p = p->maxval;
    return 0;
  });
}

int SVOLinfostrparam(SVOENV env, int whichparam, char* defvalue) {
  return onEnv(env, [&](SvoEnvironment&) {
    const ParamDef* p = nullptr;
    if (int rc = findParamOfKind(whichparam, ParamKind::String, &p)) return rc;
    // With a single output there is nothing to leave out, so null is refused here, unlike in the
    // numeric info calls.
    if (!defvalue) return SVOERR_NULL_POINTER;
    std::strcpy(defvalue, p->defstr ? p->defstr : "");
    return 0;
  });
}

int SVOLgetparamtype(SVOENV env, int whichparam, int* paramtype) {
  return onEnv(env, [&](SvoEnvironment&) {
    const ParamDef* p = findParam(whichparam);
    // The type is written before the number is judged, so an unknown number yields both
    // SVO_PARAMTYPE_NONE and the error. If the pointer is null as well, the bad number is what
    // gets reported.
    if (paramtype) *paramtype = p ? p->type : SVO_PARAMTYPE_NONE;
    if (!p) return SVOERR_BAD_PARAM_NUM;
    if (!paramtype) return SVOERR_NULL_POINTER;
    return 0;
  });
}

int SVOLgetparamnum(SVOENV env, const char* name, int* whichparam_p) {
  return onEnv(env, [&](SvoEnvironment&) {
    if (!name || !whichparam_p) return SVOERR_NULL_POINTER;
    // Case does not matter: "svo_param_mipgap" gives the number of SVO_PARAM_MIPGAP. An unknown
    // name leaves *whichparam_p unchanged.
    const ParamDef* p = sorvo::findParamByName(name);
    if (!p) return SVOERR_BAD_PARAM_NUM;
    *whichparam_p = p->id;
    return 0;
  });
}

int SVOLgetparamname(SVOENV env, int whichparam, char* name) {
  return onEnv(env, [&](SvoEnvironment&) {
    const ParamDef* p = findParam(whichparam);
    if (!p) return SVOERR_BAD_PARAM_NUM;
    if (!name) return SVOERR_NULL_POINTER;
    // Gives the name as spelled in the table; the caller's buffer must hold it with its
    // terminator.
    std::strcpy(name, p->name);
    return 0;
  });
}

int SVOLsetdefaults(SVOENV env) {
  return onEnv(env, [&](SvoEnvironment& e) {
    // Puts every parameter back to its table default, strings included: SVO_PARAM_WORKDIR becomes
    // "." again.
    e.params->reset();
    return 0;
  });
}

// The entry points from here on only forward to their SVOL counterparts, so checks and return
// codes are the same under both names.
int SVOsetintparam(SVOENV env, int whichparam, int newvalue) { return SVOLsetintparam(env, whichparam, newvalue); }
int SVOsetdblparam(SVOENV env, int whichparam, double newvalue) { return SVOLsetdblparam(env, whichparam, newvalue); }
int SVOsetstrparam(SVOENV env, int whichparam, const char* newvalue) {
  return SVOLsetstrparam(env, whichparam, newvalue);
}
int SVOgetintparam(SVOENV env, int whichparam, int* value_p) { return SVOLgetintparam(env, whichparam, value_p); }
int SVOgetdblparam(SVOENV env, int whichparam, double* value_p) { return SVOLgetdblparam(env, whichparam, value_p); }
int SVOgetstrparam(SVOENV env, int whichparam, char* value) { return SVOLgetstrparam(env, whichparam, value); }
int SVOgetparamtype(SVOENV env, int whichparam, int* paramtype) { return SVOLgetparamtype(env, whichparam, paramtype); }
int SVOgetparamnum(SVOENV env, const char* name, int* whichparam_p) { return SVOLgetparamnum(env, name, whichparam_p); }
int SVOgetparamname(SVOENV env, int whichparam, char* name) { return SVOLgetparamname(env, whichparam, name); }

}  // extern "C"
