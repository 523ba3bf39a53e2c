// General constraints of the C interface: indicators, minima, maxima, absolute values and
// piecewise-linear functions.
#include "problem.h"

#include <cstring>
#include <string>
#include <utility>

using sorvo::GeneralConstraint;
using sorvo::onProblem;

namespace {

// Column indexes are zero-based, so with 3 columns 0 to 2 pass, while -1 and 3 fail. The check
// uses the column count at the time of the call.
bool validColumn(const SvoProblem& p, int j) { return j >= 0 && j < p.ncols(); }

// Copies cnt (index, value) pairs after checking them.
int readLinear(const SvoProblem& p, int cnt, const int* ind, const double* val, sorvo::LinearExpr& out) {
  if (cnt < 0) return SVOERR_BAD_ARGUMENT;
  if (cnt > 0 && (!ind || !val)) return SVOERR_NULL_POINTER;
  for (int k = 0; k < cnt; ++k) {
    if (!validColumn(p, ind[k])) return SVOERR_COL_INDEX_RANGE;
    if (sorvo::isNan(val[k])) return SVOERR_NAN;
    out.ind.push_back(ind[k]);
    out.val.push_back(val[k]);
  }
  return 0;
}

// Last step of the adding functions, reached only once their arguments have passed, so a rejected
// call leaves the lists untouched. The new constraint goes to the end of its kind's list, and its
// position there is the index that deletion and the indicator queries use. A null name leaves the
// name as it was constructed.
int add(SvoProblem& p, int kind, GeneralConstraint&& g, const char* name) {
  if (name) g.name = name;
  p.general[static_cast<size_t>(kind)].push_back(std::move(g));
  p.changed();
  return 0;
}

// Shared by minimum and maximum, which differ only in the type tag and the target list. The
// expressions arrive packed: exprbeg holds the start of each one in exprind and exprval, and nnz
// closes the last. With no expressions exprbeg may be null, and the constraint holds just its
// constant.
int addExtremum(SVOENV env, SVOPROB lp, GeneralConstraint::Type type, int kind, int resvar, double constant, int nexpr,
                int nnz, const int* exprbeg, const int* exprind, const double* exprval, const char* name) {
  return onProblem(env, lp, [&](SvoProblem& p) {
    if (!validColumn(p, resvar)) return SVOERR_COL_INDEX_RANGE;
    if (nexpr < 0 || nnz < 0) return SVOERR_BAD_ARGUMENT;
    if (nexpr > 0 && !exprbeg) return SVOERR_NULL_POINTER;
    if (sorvo::isNan(constant)) return SVOERR_NAN;
    GeneralConstraint g;
    g.type = type;
    g.result = resvar;
    g.constant = constant;
    for (int e = 0; e < nexpr; ++e) {
      int begin = exprbeg[e];
      // An expression ends where the next begins. With nexpr 2, nnz 5 and exprbeg {0, 3}, the
      // first takes entries 0 to 2 and the second 3 and 4.
      int end = e + 1 < nexpr ? exprbeg[e + 1] : nnz;
      // Must come before the offsets below are formed. Equal starts give an empty expression, but
      // starts that decrease, such as {3, 1}, are rejected.
      if (begin < 0 || end < begin || end > nnz) return SVOERR_BAD_ARGUMENT;
      sorvo::LinearExpr expr;
      // A null array is passed on as null, not offset, so that readLinear can still recognise it.
      int rc =
          readLinear(p, end - begin, exprind ? exprind + begin : nullptr, exprval ? exprval + begin : nullptr, expr);
      if (rc) return rc;
      g.exprs.push_back(std::move(expr));
    }
    return add(p, kind, std::move(g), name);
  });
}

}  // namespace

extern "C" {

int SVOEaddabs(SVOENV env, SVOPROB lp, int resvar, int argvar, const char* name) {
  return onProblem(env, lp, [&](SvoProblem& p) {
    if (!validColumn(p, resvar) || !validColumn(p, argvar)) return SVOERR_COL_INDEX_RANGE;
    GeneralConstraint g;
    g.type = GeneralConstraint::Absolute;
    g.result = resvar;
    g.argument = argvar;
    // Absolute values and piecewise-linear functions share this list, so their indexes run on
    // together in the order they were added.
    return add(p, sorvo::FunctionKind, std::move(g), name);
  });
}

int SVOEaddindconstr(SVOENV env, SVOPROB lp, int indvar, int complemented, int nzcnt, double rhs, int sense,
                     const int* linind, const double* linval, int indtype, const char* name) {
  return onProblem(env, lp, [&](SvoProblem& p) {
    if (!validColumn(p, indvar)) return SVOERR_COL_INDEX_RANGE;
    if (sense != 'L' && sense != 'G' && sense != 'E') return SVOERR_BAD_SENSE;
    if (sorvo::isNan(rhs)) return SVOERR_NAN;
    (void)indtype;  // every indicator is stated the same way
    GeneralConstraint g;
    g.type = GeneralConstraint::Indicator;
    g.result = indvar;
    // Any nonzero flag is stored as 1, and SVOEgetindicator returns that value, not the caller's
    // original.
    g.complemented = complemented ? 1 : 0;
    g.sense = static_cast<char>(sense);
    g.rhs = rhs;
    int rc = readLinear(p, nzcnt, linind, linval, g.linear);
    return rc ? rc : add(p, sorvo::IndicatorKind, std::move(g), name);
  });
}

int SVOEaddmaxexpr(SVOENV env, SVOPROB lp, int resvar, double constant, int nexpr, int nnz, const int* exprbeg,
                   const int* exprind, const double* exprval, const char* name) {
  return addExtremum(env, lp, GeneralConstraint::Maximum, sorvo::MaximumKind, resvar, constant, nexpr, nnz, exprbeg,
                     exprind, exprval, name);
}

int SVOEaddminexpr(SVOENV env, SVOPROB lp, int resvar, double constant, int nexpr, int nnz, const int* exprbeg,
                   const int* exprind, const double* exprval, const char* name) {
  return addExtremum(env, lp, GeneralConstraint::Minimum, sorvo::MinimumKind, resvar, constant, nexpr, nnz, exprbeg,
                     exprind, exprval, name);
}

int SVOEaddpwl(SVOENV env, SVOPROB lp, int resvar, int nbreaks, const double* breakx, int nslopes, const double* slopes,
               double anchorx, double anchory, int argvar, const char* name) {
  return onProblem(env, lp, [&](SvoProblem& p) {
    if (!validColumn(p, resvar) || !validColumn(p, argvar)) return SVOERR_COL_INDEX_RANGE;
    // Breakpoints split the axis into one more piece than their number: 2 breakpoints need 3
    // slopes. With none, a single slope is required and breakx may be null.
    if (nbreaks < 0 || nslopes != nbreaks + 1) return SVOERR_BAD_ARGUMENT;
    if ((nbreaks > 0 && !breakx) || !slopes) return SVOERR_NULL_POINTER;
    GeneralConstraint g;
    g.type = GeneralConstraint::Piecewise;
    g.result = resvar;
    g.argument = argvar;
    g.breaks.assign(breakx, breakx + nbreaks);
    g.slopes.assign(slopes, slopes + nslopes);
    // Breakpoints may repeat but not decrease: {0, 2, 2} passes, {0, 3, 2} fails at k = 2.
    for (int k = 1; k < nbreaks; ++k)
      if (g.breaks[static_cast<size_t>(k)] < g.breaks[static_cast<size_t>(k - 1)]) return SVOERR_BAD_ARGUMENT;
    g.anchorX = anchorx;
    g.anchorY = anchory;
    return add(p, sorvo::FunctionKind, std::move(g), name);
  });
}

int SVOEdelgconstrs(SVOENV env, SVOPROB lp, int kind, int begin, int end) {
  return onProblem(env, lp, [&](SvoProblem& p) {
    if (kind < 0 || kind >= sorvo::GeneralKinds) return SVOERR_BAD_ARGUMENT;
    auto& list = p.general[static_cast<size_t>(kind)];
    if (sorvo::badRange(begin, end, static_cast<int>(list.size()))) return SVOERR_INDEX_RANGE;
    // An empty range succeeds without marking the problem as changed.
    if (begin > end) return 0;
    // The caller's end is inclusive while erase stops before its second iterator, hence the + 1.
    // Deleting 1 to 2 from four entries moves the old entry 3 to index 1.
    list.erase(list.begin() + begin, list.begin() + end + 1);
    p.changed();
    return 0;
  });
}

int SVOEgetindicator(SVOENV env, SVOPROB lp, int* indvar_p, int* complemented_p, int* nzcnt_p, double* rhs_p,
                     char* sense_p, int* linind, double* linval, int space, int* surplus_p, int* type_p, int which) {
  return onProblem(env, lp, [&](SvoProblem& p) {
    if (!indvar_p || !complemented_p || !nzcnt_p || !rhs_p || !sense_p || !surplus_p || !type_p)
      return SVOERR_NULL_POINTER;
    const auto& indicators = p.general[static_cast<size_t>(sorvo::IndicatorKind)];
    if (which < 0 || static_cast<size_t>(which) >= indicators.size()) return SVOERR_INDEX_RANGE;
    const GeneralConstraint& g = indicators[static_cast<size_t>(which)];
    const int terms = static_cast<int>(g.linear.ind.size());
    *indvar_p = g.result;
    *complemented_p = g.complemented;
    *nzcnt_p = terms;
    *rhs_p = g.rhs;
    *sense_p = g.sense;
    *type_p = 1;
    *surplus_p = space - terms;
    // The scalar outputs are already written here, so a caller can pass space 0, read the term
    // count despite the error, and call again with large enough arrays. For 3 terms and space 0
    // the surplus is -3.
    if (space < terms) return SVOERR_NEGATIVE_SURPLUS;
    if (terms > 0 && (!linind || !linval)) return SVOERR_NULL_POINTER;
    for (int k = 0; k < terms; ++k) {
      linind[k] = g.linear.ind[static_cast<size_t>(k)];
      linval[k] = g.linear.val[static_cast<size_t>(k)];
    }
    return 0;
  });
}

int SVOgetindconstrname(SVOENV env, SVOPROB lp, char* buf, int bufspace, int* surplus_p, int which) {
  return onProblem(env, lp, [&](SvoProblem& p) {
    if (!surplus_p || bufspace < 0 || (bufspace > 0 && !buf)) return SVOERR_NULL_POINTER;
    const auto& indicators = p.general[static_cast<size_t>(sorvo::IndicatorKind)];
    if (which < 0 || static_cast<size_t>(which) >= indicators.size()) return SVOERR_INDEX_RANGE;
    const std::string& name = indicators[static_cast<size_t>(which)].name;
    // An unnamed constraint succeeds with the whole buffer as surplus, and buf is not written, not
    // even with a terminator.
    if (name.empty()) {
      *surplus_p = bufspace;
      return 0;
    }
    const int needed = static_cast<int>(name.size()) + 1;
    *surplus_p = bufspace - needed;
    // A zero bufspace is a size query and returns success, unlike a buffer that is merely too
    // short. For a 4-character name, 5 bytes are needed: bufspace 0 gives surplus -5 and 0,
    // bufspace 3 gives -2 and an error.
    if (bufspace < needed) return bufspace == 0 ? 0 : SVOERR_NEGATIVE_SURPLUS;
    std::memcpy(buf, name.c_str(), static_cast<size_t>(needed));
    return 0;
  });
}

}  // extern "C"
