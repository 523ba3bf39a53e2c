// Random models whose script blocks read and change their data before generation, read the solution
// after it, and drive solves round after round from a main block. The test applies the same changes
// to its own copy of the data and checks what the scripts print against glpsol on the plain model
// (LP/MIP) or against enumeration of every assignment (CP).
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "random_lp_models.h"
#include "script_test_support.h"
#include "sweep_seeds.h"
#include "zovp/solver/parameters.h"
#include "zovp/solver/solver.h"

namespace script_bindings_sweep {

using random_lp_models::Rng;

// The variable counts as set whatever its value is, even when empty. It only raises the number of
// seeds the tests ask for; the models drawn for a given seed stay the same.
bool largeRuns() { return std::getenv("KIV_LARGE_TESTS") != nullptr; }

// A number as the test writes it into QEL text and GMPL.
std::string text(double v) { return random_lp_models::num(v); }

// An empty list gives an empty text. Callers add the brackets themselves, so it still becomes a
// valid "[]".
std::string join(const std::vector<double>& values) {
  std::string out;
  for (std::size_t i = 0; i < values.size(); ++i) out += (i != 0 ? ", " : "") + text(values[i]);
  return out;
}

// The lines of a text that begin with a word, split at blanks after it.
std::vector<std::vector<std::string>> linesOf(const std::string& out, const std::string& word) {
  std::vector<std::vector<std::string>> found;
  std::istringstream in(out);
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream words(line);
    std::vector<std::string> parts;
    std::string w;
    while (words >> w) parts.push_back(w);
    // The whole first word has to match, so asking for "x" does not pick up lines of another kind
    // that merely start with that letter. Blank lines have no parts and are passed over.
    if (!parts.empty() && parts[0] == word) found.push_back(parts);
  }
  return found;
}

// The whole word must be a number. "undefined" or "-" gives NaN, and so does an empty word, which
// strtod alone would turn into 0. Since near() is false for NaN, a word that is no number fails a
// comparison instead of passing as zero.
double numberOf(const std::string& word) {
  char* end = nullptr;
  const double v = std::strtod(word.c_str(), &end);
  return end != nullptr && *end == '\0' && !word.empty() ? v : std::nan("");
}

// The tolerance is absolute near zero and grows with the second argument, so the reference value
// belongs there. With the default, b = 0 allows 1e-6 and b = 99 allows 1e-4.
bool near(double a, double b, double tol = 1e-6) { return std::fabs(a - b) <= tol * (1 + std::fabs(b)); }

// ---------------------------------------------------------------------------------------------
// LP/MIP: maximise the value of columns packed into rows.

// The data of one packing model as the scripts leave it: n columns bounded by ub, m rows
// sum_j a[i][j] x[j] <= b[i] + extra[name of row i], columns of Closed held at 0, the objective
// scale * (c[j] + the bonuses of column j) per unit.
struct Packing {
  // The counts n and m stay as drawn; the change functions alter contents but add no column or
  // row. Vectors here are zero-based, while the scripts and the model count from 1, hence the "-
  // 1" and "+ 1" throughout.
  int n = 0, m = 0;
  bool integer = false;
  // Integer columns relaxed by a main block (convertAllIntVars).
  bool relaxed = false;
  // lb starts at 0 and has no counterpart in the data text. It changes when a main block sets the
  // LB of a variable.
  std::vector<double> c, ub, b, lb;
  // Indexed by row first, then by column.
  std::vector<std::vector<double>> a;
  std::vector<std::string> names;
  std::map<std::string, double> extra;
  // The first part is the column number counted from 1, as in the model's tuples. The pairs form a
  // set there, so this list must never hold the same pair twice or the sizes would disagree.
  std::vector<std::pair<int, double>> bonuses;
  // Column numbers counted from 1, without duplicates, because the model keeps them in a set.
  std::vector<int> closed;
  double scale = 1;
  // Objective coefficients set by a script, NaN where none was set.
  std::vector<double> objCoef;

  // The right side is the sum of two data items. at() throws when a row name has no entry, so a
  // name that got lost cannot quietly count as 0.
  double rhs(int i) const { return b[i] + extra.at(names[i]); }
  // A coefficient set on the solver replaces the whole computed value, scale and bonuses included.
  // Otherwise c = 3 with bonuses 0.5 and 1.25 under scale 2 gives 2 * 4.75 = 9.5.
  double profit(int j) const {
    if (!objCoef.empty() && !std::isnan(objCoef[j])) return objCoef[j];
    double p = c[j];
    for (const auto& [col, w] : bonuses)
      if (col == j + 1) p += w;
    return scale * p;
  }
  // Takes a zero-based column, while the list holds numbers from 1. Callers that have a script
  // index j pass j - 1.
  bool isClosed(int j) const {
    for (int k : closed)
      if (k == j + 1) return true;
    return false;
  }

  // The order of the draws decides what a seed means: moving or adding one changes every later
  // value. A fresh draw has a solution and an optimum, because x = 0 satisfies all rows
  // (coefficients and right sides are not negative) and the columns are bounded.
  static Packing draw(Rng& rng, bool integer) {
    Packing p;
    p.integer = integer;
    p.n = rng.in(2, 6);
    p.m = rng.in(1, 4);
    for (int j = 0; j < p.n; ++j) {
      p.c.push_back(rng.in(1, 9));
      p.ub.push_back(rng.in(1, 6));
      p.lb.push_back(0);
    }
    p.a.assign(p.m, std::vector<double>(p.n));
    for (int i = 0; i < p.m; ++i) {
      for (int j = 0; j < p.n; ++j) p.a[i][j] = rng.in(0, 5);
      p.b.push_back(rng.in(3, 25));
      p.names.push_back("r" + std::to_string(i + 1));
      // The fractions used in this family are multiples of 0.5, 0.25 or 0.125, which doubles hold
      // exactly. The comparisons with == further down rely on that.
      p.extra[p.names.back()] = rng.in(0, 2) * 0.5;
    }
    // The k * 0.25 keeps two bonuses apart even when they fall on the same column: for k = 2 the
    // weights are 1, 1.5, 2 or 2.5, and for k = 1 they are 0.75, 1.25, 1.75 or 2.25. The braces
    // also fix the order of the two draws, left to right.
    for (int k = rng.in(0, 2); k > 0; --k) p.bonuses.push_back({rng.in(1, p.n), rng.in(1, 4) * 0.5 + k * 0.25});
    if (rng.chance(40)) p.closed.push_back(rng.in(1, p.n));
    return p;
  }

  // Writes the values as they are at the time of the call. Tests must call it before they change
  // the copy, since the scripts start from this text and make the changes themselves.
  std::string data() const {
    std::string d = "n = " + std::to_string(n) + ";\nm = " + std::to_string(m) + ";\n";
    d += "c = [" + join(c) + "];\nub = [" + join(ub) + "];\nb = [" + join(b) + "];\na = [";
    for (int i = 0; i < m; ++i) d += (i != 0 ? ", [" : "[") + join(a[i]) + "]";
    d += "];\nrowName = [";
    for (int i = 0; i < m; ++i) d += (i != 0 ? ", \"" : "\"") + names[i] + "\"";
    d += "];\nNames = {";
    for (int i = 0; i < m; ++i) d += (i != 0 ? ", \"" : "\"") + names[i] + "\"";
    // "extra" is written with its keys, so its values do not depend on the order in which the set
    // Names is stored.
    d += "};\nextra = #[";
    for (int i = 0; i < m; ++i) d += (i != 0 ? ", \"" : "\"") + names[i] + "\": " + text(extra.at(names[i]));
    d += "]#;\nBonuses = {";
    for (std::size_t k = 0; k < bonuses.size(); ++k)
      d += (k != 0 ? ", <" : "<") + std::to_string(bonuses[k].first) + ", " + text(bonuses[k].second) + ">";
    d += "};\nClosed = {";
    for (std::size_t k = 0; k < closed.size(); ++k) d += (k != 0 ? ", " : "") + std::to_string(closed[k]);
    d += "};\nscale = " + text(scale) + ";\n";
    return d;
  }

  // The plain model in GMPL, every value computed by the test.
  std::string gmpl() const {
    std::string g;
    // Bounds as rows: a script may leave a column with crossing bounds, which makes the model
    // infeasible (GMPL refuses such a declaration).
    for (int j = 0; j < n; ++j) {
      const std::string x = "x" + std::to_string(j + 1);
      // Relaxing drops the integer mark but keeps the bounds, so the reference turns into the
      // plain LP over the same rows.
      g += "var " + x + (integer && !relaxed ? ", integer" : "") + ";\ns.t. lb" + x + ": " + x + " >= " + text(lb[j]) +
           ";\ns.t. ub" + x + ": " + x + " <= " + text(ub[j]) + ";\n";
      if (isClosed(j)) g += "s.t. closed" + x + ": " + x + " <= 0;\n";
    }
    // The leading 0 lets every term start with " + ", also the first one. The rows below do the
    // same.
    g += "maximize obj: 0";
    for (int j = 0; j < n; ++j) g += " + " + text(profit(j)) + " * x" + std::to_string(j + 1);
    g += ";\n";
    for (int i = 0; i < m; ++i) {
      g += "s.t. row" + std::to_string(i + 1) + ": 0";
      for (int j = 0; j < n; ++j) g += " + " + text(a[i][j]) + " * x" + std::to_string(j + 1);
      // b and extra are already added up here, so glpsol sees one number and does not repeat the
      // lookup by row name that is under test.
      g += " <= " + text(rhs(i)) + ";\n";
    }
    return g;
  }
};

// The model of the packing family; its blocks are put in at the markers.
std::string packingModel(bool integer, const std::string& prepare, const std::string& report,
                         const std::string& main = "") {
  // The places of the blocks matter. The prepare block stands before the decision variables, so
  // its changes reach the bounds 0..ub[j], the objective and the rows. The array "used" and the
  // report block follow the constraints and read the solution. An empty text leaves its block out
  // altogether instead of adding an empty one.
  return "int n = ...;\nint m = ...;\nrange J = 1..n;\nrange I = 1..m;\n"
         "float c[J] = ...;\nint ub[J] = ...;\nfloat b[I] = ...;\nfloat a[I][J] = ...;\n"
         "string rowName[I] = ...;\n{string} Names = ...;\nfloat extra[Names] = ...;\n"
         "tuple Bonus { int j; float w; }\n{Bonus} Bonuses = ...;\n{int} Closed = ...;\nfloat scale = ...;\n" +
         (prepare.empty() ? std::string() : "execute prepare {\n" + prepare + "}\n") + "dvar " +
         (integer ? "int" : "float") +
         " x[j in J] in 0..ub[j];\n"
         "dexpr float total = sum(j in J) x[j];\n"
         "maximize sum(j in J) scale * (c[j] + sum(t in Bonuses: t.j == j) t.w) * x[j];\n"
         "subject to {\n"
         "  forall(i in I) row: sum(j in J) a[i][j] * x[j] <= b[i] + extra[rowName[i]];\n"
         "  forall(k in Closed) x[k] <= 0;\n"
         "}\n"
         "float used[i in I] = sum(j in J) a[i][j] * x[j];\n" +
         (report.empty() ? std::string() : "execute report {\n" + report + "}\n") + main;
}

// The report block: the objective, every column's value, every row's dual and slack, the
// decision expression.
constexpr const char* PackingReport =
    "  writeln(\"obj \", sorvo.getObjValue());\n"
    "  for (var j in J) writeln(\"x \", j, \" \", x[j].solutionValue, \" \", x[j]);\n"
    "  for (var i in I) writeln(\"row \", i, \" \", row[i].dual, \" \", row[i].slack, \" \", used[i]);\n"
    "  for (var j in J) writeln(\"reduced \", j, \" \", x[j].reducedCost);\n"
    "  writeln(\"total \", total);\n";

// A number as the interpreter prints it (nine significant digits).
std::string printed(double v) {
  char buffer[64];
  // The test for zero also catches negative zero, which "%.9g" would print as "-0".
  std::snprintf(buffer, sizeof buffer, "%.9g", v == 0 ? 0.0 : v);
  return buffer;
}

// Random changes of the data by a prepare block, applied to the test's copy as well; the block's
// text and the lines it must print.
struct Prepared {
  std::string script;
  // The lines are searched for as one connected piece, so their order and the absence of other
  // output between them are checked too. An empty text matches any output.
  std::string expected;
  // The CP parameters set, by name, with the value written last.
  std::map<std::string, std::string> cpParams;
};

// Every case changes the test's copy and writes the matching statement together; if one side is
// altered alone, the later comparison with glpsol no longer describes the same model. Cases that
// print also state the line they must print, computed from the copy after the change.
Prepared prepareOps(Rng& rng, Packing& p) {
  Prepared out;
  // Adds one script line and the output line it must produce, which keeps both texts in the same
  // order. A statement that prints nothing has to be appended to the script directly, as the
  // doubling of c does.
  auto say = [&](const std::string& script, const std::string& line) {
    out.script += "  " + script + "\n";
    out.expected += line + "\n";
  };
  for (int k = rng.in(1, 7); k > 0; --k) {
    // Both indexes are drawn even when the case needs just one of them, so the sequence of draws
    // does not depend on that. They count from 1, as the script does.
    const int i = rng.in(1, p.m), j = rng.in(1, p.n);
    const std::string is = std::to_string(i), js = std::to_string(j);
    switch (rng.in(0, 9)) {
      case 0: {
        const double d = rng.in(-2, 6);
        p.b[i - 1] += d;
        say("b[" + is + "] = b[" + is + "] + " + text(d) + "; writeln(\"b \", b[" + is + "]);",
            "b " + printed(p.b[i - 1]));
        break;
      }
      // The size read from a[i] is that of one row, which is the number of columns n.
      case 1: {
        const double v = rng.in(0, 6) * 0.5;
        p.a[i - 1][j - 1] = v;
        say("a[" + is + "][" + js + "] = " + text(v) + "; writeln(\"a \", a[" + is + "][" + js + "], \" \", a[" + is +
                "].size);",
            "a " + printed(v) + " " + std::to_string(p.n));
        break;
      }
      // Prints nothing, so the doubling shows only through the objective and the reduced costs.
      case 2:
        p.c[j - 1] *= 2;
        out.script += "  c[" + js + "] = c[" + js + "] * 2;\n";
        break;
      // Adding 1 on reading tells a number from a text: for v = 4 the line must be "ub 5", where
      // joined texts would give "41".
      case 3: {
        const int v = rng.in(0, 7);
        p.ub[j - 1] = v;
        say("ub[" + js + "] = " + std::to_string(v) + "; writeln(\"ub \", ub[" + js + "] + 1);",
            "ub " + std::to_string(v + 1));
        break;
      }
      // Written with the name as a literal key and read back through rowName, so both ways must
      // lead to the same cell.
      case 4: {
        const double v = rng.in(0, 8) * 0.25;
        p.extra[p.names[i - 1]] = v;
        say("extra[\"" + p.names[i - 1] + "\"] = " + text(v) + "; writeln(\"extra \", rowName[" + is +
                "], \" \", extra[rowName[" + is + "]]);",
            "extra " + p.names[i - 1] + " " + printed(v));
        break;
      }
      case 5: {
        const double w = rng.in(1, 6) * 0.5;
        bool present = false;
        // A set does not grow when it is given a tuple it already holds. A pair that is present is
        // therefore looked up with find and contains, and the other branch, which expects the size
        // to rise by one, handles new pairs.
        for (const auto& [col, bw] : p.bonuses) present = present || (col == j && bw == w);
        if (present) {
          say("writeln(\"found \", Bonuses.find(" + js + ", " + text(w) + ").w, \" \", Bonuses.contains(" + js + ", " +
                  text(w) + "));",
              "found " + printed(w) + " true");
        } else {
          p.bonuses.push_back({j, w});
          say("writeln(\"added \", Bonuses.add(" + js + ", " + text(w) + ").j, \" \", Bonuses.size);",
              "added " + js + " " + std::to_string(p.bonuses.size()));
        }
        break;
      }
      case 6: {
        // The change is a toggle: a listed column is removed and an unlisted one is added, so the
        // expected size moves by exactly one and the list keeps no duplicates.
        bool present = p.isClosed(j - 1);
        if (present) {
          std::erase(p.closed, j);
          say("Closed.remove(" + js + "); writeln(\"open \", Closed.contains(" + js + "), \" \", Closed.size);",
              "open false " + std::to_string(p.closed.size()));
        } else {
          p.closed.push_back(j);
          say("Closed.add(" + js + "); writeln(\"closed \", Closed.contains(" + js + "), \" \", Closed.size);",
              "closed true " + std::to_string(p.closed.size()));
        }
        break;
      }
      // The bare name and the one through thisQelModel must write the same element, which is
      // always read back by its bare name.
      case 7: {
        const double v = rng.in(1, 6) * 0.5;
        p.scale = v;
        say(std::string(rng.chance(50) ? "scale" : "thisQelModel.scale") + " = " + text(v) +
                "; writeln(\"scale \", scale);",
            "scale " + printed(v));
        break;
      }
      // Reads without changing anything. The expected numbers come from the copy, so they also
      // take in additions to Bonuses made by earlier steps of the same block.
      case 8:
        say("writeln(\"sizes \", J.size, \" \", J.LB, \" \", I.UB, \" \", Names.size, \" \", Names.contains(\"r" + is +
                "\"), \" \", Bonuses.size, \" \", n * m);",
            "sizes " + std::to_string(p.n) + " 1 " + std::to_string(p.m) + " " + std::to_string(p.m) + " true " +
                std::to_string(p.bonuses.size()) + " " + std::to_string(p.n * p.m));
        break;
      case 9: {
        // With no tuple there is nothing to edit. The break leaves the switch, so this step simply
        // adds no statement.
        if (p.bonuses.empty()) break;
        const std::size_t at = rng.in(0, static_cast<int>(p.bonuses.size()) - 1);
        // Copies the pair on purpose: w must keep the old weight, because the script has to find
        // the tuple under it after the copy has been updated two steps below.
        const auto [col, w] = p.bonuses[at];
        const double w2 = w + 0.125;
        bool clash = false;
        // Raising the weight must not make the tuple equal to another one in the set, since the
        // set and the list would then differ. For example, <2, 1.5> becomes <2, 1.625>, and the
        // step is dropped if <2, 1.625> is already there.
        for (const auto& [c2, bw] : p.bonuses) clash = clash || (c2 == col && bw == w2);
        if (clash) break;
        p.bonuses[at].second = w2;
        // The tuple is changed in place through the object that get returned, then searched for
        // under its new weight. Finding it shows that the set's lookup follows the change of a
        // field.
        say("var t = Bonuses.get(" + std::to_string(col) + ", " + text(w) +
                "); t.w = t.w + 0.125; writeln(\"moved \", t.j, \" \", Bonuses.find(" + std::to_string(col) + ", " +
                text(w2) + ").w);",
            "moved " + std::to_string(col) + " " + printed(w2));
        break;
      }
    }
  }
  return out;
}

// The check returns the first difference as text instead of asserting. The test can then print the
// seed, the data and the script with it and stop at that seed.
class ScriptBindingsSweepTest : public KivQelScriptTest {
protected:
  // Checks the report of a solved packing model against glpsol and the data; the first fault.
  std::string checkPackingReport(const Packing& p, const std::string& out) {
    const random_lp_models::Reference ref = random_lp_models::solveWithGlpsol(p.gmpl());
    // A reference without an optimum counts as a difference too, so a model that lost its solution
    // cannot pass unnoticed.
    if (ref.outcome != random_lp_models::Outcome::Optimal) return "glpsol: no optimum\n" + ref.log;
    const auto obj = linesOf(out, "obj");
    // Exactly one line is wanted: none means the report block did not run to this point, and two
    // would mean it ran twice.
    if (obj.size() != 1 || obj[0].size() != 2) return "no objective printed";
    const double value = numberOf(obj[0][1]);
    if (!near(value, ref.objective)) return "objective " + obj[0][1] + ", glpsol " + text(ref.objective);
    const auto xs = linesOf(out, "x");
    if (static_cast<int>(xs.size()) != p.n) return "columns printed: " + std::to_string(xs.size());
    std::vector<double> x(p.n);
    double sum = 0, profit = 0;
    for (int j = 0; j < p.n; ++j) {
      // Lines must come in the order of the range J, so the column number in the line is compared
      // with the position.
      if (xs[j].size() != 4 || xs[j][1] != std::to_string(j + 1)) return "column line " + std::to_string(j + 1);
      x[j] = numberOf(xs[j][2]);
      // A variable prints as its solution value.
      if (xs[j][3] != xs[j][2]) return "x[" + std::to_string(j + 1) + "] prints " + xs[j][3];
      // A closed column is held at 0 by a row, while its own bound stays ub[j]; the tighter of the
      // two limits is checked.
      const double hi = p.isClosed(j) ? 0 : p.ub[j];
      if (!(x[j] >= -1e-6 && x[j] <= hi + 1e-6)) return "x[" + std::to_string(j + 1) + "] = " + xs[j][2];
      if (p.integer && std::fabs(x[j] - std::round(x[j])) > 1e-6) return "x not integral";
      sum += x[j];
      profit += p.profit(j) * x[j];
    }
    // The printed values must be worth the printed objective. Together with the limits and rows
    // this accepts any optimal solution, so no particular one among several equal optima is
    // required.
    if (!near(profit, value)) return "objective of the printed values " + text(profit);
    const auto total = linesOf(out, "total");
    if (total.size() != 1 || !near(numberOf(total[0][1]), sum)) return "total";
    const auto rows = linesOf(out, "row");
    if (static_cast<int>(rows.size()) != p.m) return "rows printed";
    std::vector<double> y(p.m);
    for (int i = 0; i < p.m; ++i) {
      // Recomputed from the copy's coefficients and the printed values, then used three times: for
      // the row limit, for the "used" element and for the slack.
      double activity = 0;
      for (int j = 0; j < p.n; ++j) activity += p.a[i][j] * x[j];
      if (activity > p.rhs(i) + 1e-6) return "row " + std::to_string(i + 1) + " violated";
      if (rows[i].size() != 5) return "row line";
      // The element computed after the solve from the values.
      if (!near(numberOf(rows[i][4]), activity)) return "used[" + std::to_string(i + 1) + "] = " + rows[i][4];
      // The slack of a <= row is its right side less its activity.
      if (!near(numberOf(rows[i][3]), p.rhs(i) - activity))
        return "slack of row " + std::to_string(i + 1) + ": " + rows[i][3];
      // A MIP row has no dual and must print "undefined". The continue leaves y at 0 for it, which
      // is never read because the sums over the duals below are for LPs.
      if (p.integer) {
        if (rows[i][2] != "undefined") return "dual of a MIP row: " + rows[i][2];
        continue;
      }
      y[i] = numberOf(rows[i][2]);
      // In a maximisation a <= row has a dual of at least 0, up to the tolerance. A word that is
      // no number arrives as NaN and is refused here as well.
      if (std::isnan(y[i]) || y[i] < -1e-6) return "dual of row " + std::to_string(i + 1) + ": " + rows[i][2];
    }
    if (!p.integer) {
      // The duals certify the optimum: b.y plus the bounds' share of the reduced costs is the optimum.
      double dualObj = 0;
      // By LP duality the right sides times the duals, plus each upper limit times the positive
      // part of the reduced cost, equal the optimum. For x + 3y with x + y <= 2, x <= 3 and y <= 1
      // the dual is 1, so this is 2*1 + 3*0 + 1*2 = 4, the value at x = 1, y = 1. Lower bounds of
      // 0 add nothing.
      for (int i = 0; i < p.m; ++i) dualObj += p.rhs(i) * y[i];
      for (int j = 0; j < p.n; ++j) {
        double reduced = p.profit(j);
        for (int i = 0; i < p.m; ++i) reduced -= p.a[i][j] * y[i];
        dualObj += (p.isClosed(j) ? 0 : p.ub[j]) * std::max(0.0, reduced);
      }
      // The tolerance is ten times the default, since the sum collects the rounding of many
      // printed numbers.
      if (!near(dualObj, value, 1e-5)) return "dual objective " + text(dualObj) + ", optimum " + text(value);
    }
    // Reduced costs: the profit less what the rows' duals charge (a closed column's row charges
    // the rest); none for a MIP.
    const auto reduced = linesOf(out, "reduced");
    if (static_cast<int>(reduced.size()) != p.n) return "reduced costs printed";
    for (int j = 0; j < p.n; ++j) {
      if (p.integer) {
        if (reduced[j][2] != "undefined") return "reduced cost of a MIP column: " + reduced[j][2];
        continue;
      }
      // The dual of the row that closes the column is not printed, so its reduced cost cannot be
      // rebuilt from the printed duals.
      if (p.isClosed(j)) continue;
      double d = p.profit(j);
      for (int i = 0; i < p.m; ++i) d -= p.a[i][j] * y[i];
      if (!near(numberOf(reduced[j][2]), d, 1e-5))
        return "reduced cost of x[" + std::to_string(j + 1) + "]: " + reduced[j][2] + ", duals give " + text(d);
    }
    return "";
  }
};

// The model text reads the data as drawn, the prepare block changes it, and the check works with
// the copy after the same changes. Agreement with glpsol therefore shows that script writes reach
// the generated model.
TEST_F(ScriptBindingsSweepTest, PreparedPackingReportsMatchGlpsol) {
  const auto [firstSeed, seeds] = sweepSeeds(1, largeRuns() ? 200 : 40);
  for (int seed = static_cast<int>(firstSeed); seed < static_cast<int>(firstSeed + seeds); ++seed) {
    // A generator for each seed makes a seed repeatable by itself, without running the ones before
    // it.
    Rng rng(seed);
    const bool integer = rng.chance(40);
    Packing p = Packing::draw(rng, integer);
    // Must stand before prepareOps, which changes p. Taken afterwards, the text would already hold
    // the changes and the script would apply them a second time.
    dataText_ = p.data();
    const Prepared prepared = prepareOps(rng, p);
    const std::string out = run(packingModel(integer, prepared.script, PackingReport));
    std::string fault = checkPackingReport(p, out);
    // Looked at after the solution check, so that a wrong optimum is reported first when both
    // differ.
    if (fault.empty() && out.find(prepared.expected) == std::string::npos) fault = "prepare block printed otherwise";
    EXPECT_EQ(fault, "") << "seed " << seed << "\n"
                         << dataText_ << prepared.script << "expected:\n"
                         << prepared.expected << "got:\n"
                         << out;
    // Stops at the first seed that differs, which keeps the output to one model.
    if (!fault.empty()) break;
  }
}

// A statement of a block that must fail, and the text its error must hold.
struct Refusal {
  bool report;  // in the report block (after solving); else in the prepare block
  std::string statement;
  // A fragment is enough: it is searched for anywhere in the output.
  std::string error;
};

// What is wrong with the output of a block that runs "before", the refused statement, "after".
std::string refusalFault(const Refusal& r, const std::string& out) {
  // Without this line a block that never ran, for instance because the model text did not parse,
  // could pass for a refusal.
  if (out.find("before\n") == std::string::npos) return "the block did not start";
  if (out.find(r.error) == std::string::npos) return "no \"" + r.error + "\"";
  if (out.find("after\n") != std::string::npos) return "the block went on";
  if (out.find("ERROR") == std::string::npos) return "no error reported";
  return "";
}

// Refusals with the indexes drawn for a packing model: out-of-range and wrong-kind keys, missing
// map keys and tuples, values that do not convert, names that are no elements.
std::vector<Refusal> refusals(Rng& rng, const Packing& p) {
  const std::string i = std::to_string(rng.in(1, p.m)), j = std::to_string(rng.in(1, p.n));
  // One to three past the last index, so the key is out of range whatever size was drawn.
  const std::string rowOut = std::to_string(p.m + rng.in(1, 3)), colOut = std::to_string(p.n + rng.in(1, 3));
  // Gives 0, -1 or -2, all below the first index 1.
  const std::string below = std::to_string(-rng.in(0, 2));
  const std::string b = "Index out of bounds for \"b\".", a = "Index out of bounds for \"a\".";
  // A slice below the first dimension is a map of its own, without the name of the whole array:
  // its refusal names no map, and carries the key.
  const std::string slice = "Index out of bounds for \"\".: " + colOut;
  // The entries with false run in the prepare block and need just the data. Those with true need a
  // solved model, for its variables and rows. Some keys are close misses: 3000000000 does not fit
  // a 32-bit int, "R1" differs from the name "r1" in case alone, and the weight 99.5 is far above
  // any drawn one.
  return {
      {false, "writeln(b[" + rowOut + "]);", b},
      {false, "writeln(b[" + below + "]);", b},
      {false, "writeln(b[1.5]);", b},
      {false, "writeln(b[\"one\"]);", b},
      {false, "writeln(b[3000000000]);", b},
      {false, "b[" + rowOut + "] = 1;", b},
      {false, "writeln(a[" + rowOut + "][1]);", a},
      {false, "writeln(a[" + i + "][" + colOut + "]);", slice},
      {false, "a[" + i + "][" + colOut + "] = 2;", slice},
      {false, "writeln(extra[\"r" + rowOut + "\"]);", "Index out of bounds for \"extra\"."},
      {false, "extra[\"R1\"] = 3;", "Index out of bounds for \"extra\"."},
      {false, "writeln(rowName[" + rowOut + "]);", "Index out of bounds for \"rowName\"."},
      {false, "writeln(Bonuses.get(" + j + ", 99.5));", "Tuple not found in \"Bonuses\"."},
      {false, "Bonuses.add(" + j + ");", "A tuple needs 2 components; 1 were given."},
      {false, "Bonuses.add(" + j + ", 1, 2);", "A tuple takes 2 components; 3 were given."},
      {false, "Bonuses.add(\"col\", 1);", "Tuple component 0 must be of type int, not string."},
      {false, "ub[" + j + "] = 2.5;", "cannot convert to an integer"},
      {false, "ub[" + j + "] = \"two\";", "cannot convert to an integer"},
      {false, "c[" + j + "] = \"abc\";", "cannot convert to a number"},
      {false, "Closed.add(2.5);", "cannot convert to an integer"},
      {false, "n = 2.5;", "cannot convert to an integer"},
      {false, "scale = \"big\";", "cannot convert to a number"},
      {false, "writeln(thisQelModel.nosuch);", "Element \"nosuch\" does not exist."},
      {false, "writeln(nosuch);", "Element \"nosuch\" does not exist."},
      {false, "J.size = 3;", "cannot set the 'size' property"},
      {false, "b.size = 3;", "cannot set the 'size' property"},
      {false, "writeln(b._nosuch);", "unknown property '_nosuch'"},
      {true, "x[" + j + "] = 3;", "Decision variables of \"x\" cannot be assigned."},
      {true, "x[" + j + "].LB = 1;", "cannot set the 'LB' property"},
      {true, "x[" + j + "].solutionValue = 1;", "cannot set the 'solutionValue' property"},
      {true, "row[" + i + "].dual = 1;", "cannot set the 'dual' property"},
      {true, "row[" + i + "].slack = 1;", "cannot set the 'slack' property"},
      {true, "writeln(x[" + colOut + "]);", "Index out of bounds for \"x\"."},
      {true, "writeln(row[" + rowOut + "].dual);", "Index out of bounds for \"row\"."},
      {true, "writeln(row[" + i + "].nosuch);", "nosuch"},
      {true, "row[" + i + "].setBounds(0);", "not enough arguments"},
      {true, "row[" + i + "].setCoef(3, 1);", "not of type 'KivNumVar'"},
      {true, "row[" + i + "].setCoef(x[" + j + "], 1, 2);", "too many arguments"},
  };
}

// The data is used exactly as drawn, so it has a solution. That matters for the statements of the
// report block, which runs after a successful solve.
TEST_F(ScriptBindingsSweepTest, RefusedStatementsEndTheirBlockWithANamedError) {
  const auto [firstSeed, seeds] = sweepSeeds(1, largeRuns() ? 20 : 2);
  for (int seed = static_cast<int>(firstSeed); seed < static_cast<int>(firstSeed + seeds); ++seed) {
    // The tests add different offsets to the seed, so the same seed number gives each of them
    // other models.
    Rng rng(1000 + seed);
    const Packing p = Packing::draw(rng, rng.chance(30));
    dataText_ = p.data();
    // A refused statement ends its block, so the statements cannot share one; each gets a full run
    // of the same model.
    for (const Refusal& r : refusals(rng, p)) {
      const std::string block = "  writeln(\"before\");\n  " + r.statement + "\n  writeln(\"after\");\n";
      // The block goes to one of the two places and the other stays empty, which leaves out that
      // block entirely.
      const std::string out = run(packingModel(p.integer, r.report ? "" : block, r.report ? block : ""));
      EXPECT_EQ(refusalFault(r, out), "") << r.statement << "\n" << out;
      // A failed prepare block fails the generation.
      if (!r.report) {
        EXPECT_NE(out.find("[raised] The model cannot be generated."), std::string::npos) << out;
      }
    }
  }
}

// A solver parameter that scripts set by name and read back by another spelling and by number.
struct SorvoParam {
  // The two names differ in upper and lower case alone, so reading back shows that the lookup
  // ignores case.
  const char* set;
  const char* read;
  int id;
  char kind;  // 'i' integer, 'l' long, 'd' double
  // Kept as double for all kinds. The whole numbers listed for the integer and long parameters are
  // small enough for a double to hold them exactly.
  std::vector<double> values;
};

// The list is built at the first call and never changed, so pointers to its entries stay valid and
// can be compared to tell parameters apart.
const std::vector<SorvoParam>& sorvoParams() {
  static const std::vector<SorvoParam> params = {
      {"mipgap", "MipGap", 2009, 'd', {0, 1e-9, 5e-5}},
      {"TimeLimit", "timelimit", 1039, 'd', {100, 1e4, 3600.5}},
      {"threads", "THREADS", 1067, 'i', {0, 1, 2}},
      {"randomSeed", "randomseed", 1123, 'i', {1, 7, 12345}},
      {"NodeLimit", "nodelimit", 2017, 'l', {1e6, 99999999}},
      {"presolve", "Presolve", 1030, 'i', {0, 1}},
      {"itLimit", "ITLIMIT", 1020, 'l', {5000000, 123456789}},
  };
  return params;
}

// One round of changes by a main block between two solves: the script and the same change made
// to the test's copy of the model.
std::string mainRound(Rng& rng, Packing& p) {
  std::string script;
  // NaN marks a column whose coefficient no script has set, which leaves its computed profit in
  // force; 0 would not do, since it is a coefficient that can be set. The list is created in the
  // first round and kept, because a set coefficient lasts through later rounds.
  if (p.objCoef.empty()) p.objCoef.assign(p.n, std::nan(""));
  for (int k = rng.in(1, 3); k > 0; --k) {
    const int i = rng.in(1, p.m), j = rng.in(1, p.n);
    const std::string x = "thisQelModel.x[" + std::to_string(j) + "]",
                      row = "thisQelModel.row[" + std::to_string(i) + "]";
    switch (rng.in(0, 7)) {
      // The new upper bound may lie below a lower bound set earlier. The model is then infeasible
      // in that round, which the test expects and compares with glpsol.
      case 0: {
        const int v = rng.in(0, 7);
        p.ub[j - 1] = v;
        script += "  " + x + ".UB = " + std::to_string(v) + ";\n";
        break;
      }
      // A toggle for integer models, a step without effect for the others. The flag decides
      // whether the reference declares integer columns.
      case 7:
        // The integer columns relaxed, or made integer again.
        if (!p.integer) break;
        p.relaxed = !p.relaxed;
        script += p.relaxed ? "  thisQelModel.convertAllIntVars();\n" : "  thisQelModel.unconvertAllIntVars();\n";
        break;
      case 1: {
        const int v = rng.in(0, 2);
        p.lb[j - 1] = v;
        script += "  " + x + ".LB = " + std::to_string(v) + ";\n";
        break;
      }
      case 2: {
        const double v = rng.in(0, 40) * 0.5;
        // The script sets the row's whole right side, while the copy stores it in two parts. With
        // v = 7 and extra 0.5 the copy gets b = 6.5, so that rhs() is 7 again.
        p.b[i - 1] = v - p.extra.at(p.names[i - 1]);
        script += "  " + row + ".UB = " + text(v) + ";\n";
        break;
      }
      case 3: {
        const double v = rng.in(0, 12) * 0.5;
        p.a[i - 1][j - 1] = v;
        // The coefficient can be set through the row or through the solver. Either way must have
        // the same effect, so the copy changes alike.
        script += rng.chance(50) ? "  " + row + ".setCoef(" + x + ", " + text(v) + ");\n"
                                 : "  sorvo.setCoef(" + row + ", " + x + ", " + text(v) + ");\n";
        break;
      }
      case 4: {
        const double v = rng.in(0, 20) * 0.5;
        // Stored apart from c, because the solver takes this as the final coefficient, with no
        // scale or bonus applied to it.
        p.objCoef[j - 1] = v;
        script += "  sorvo.setObjCoef(" + x + ", " + text(v) + ");\n";
        break;
      }
      case 5: {
        const double v = rng.in(0, 40) * 0.5;
        p.b[i - 1] = v - p.extra.at(p.names[i - 1]);
        // The lower bound -Infinity keeps the row a plain <= row, as the reference writes it; a
        // finite one would make a range of it.
        script += rng.chance(50) ? "  " + row + ".setBounds(-Infinity, " + text(v) + ");\n"
                                 : "  sorvo.setUb(" + row + ", " + text(v) + ");\n";
        break;
      }
      case 6: {
        const int v = rng.in(1, 7);
        p.ub[j - 1] = v;
        // Reads the bound twice before writing: with UB at 5 and v = 4 it computes 5 - 5 + 4. The
        // result is 4 only if the value read back is a finite number.
        script += "  " + x + ".UB = " + x + ".UB - " + x + ".UB + " + std::to_string(v) + ";\n";
        break;
      }
    }
  }
  return script;
}

// The lines a main block prints after each solve: its outcome, objective and values.
constexpr const char* MainSolve =
    "  ok = sorvo.solve();\n"
    "  writeln(\"round \", round, \" \", ok, \" \", ok ? sorvo.getObjValue() : \"-\");\n"
    "  if (ok && thisQelModel.getObjective().solutionValue != sorvo.getObjValue()) writeln(\"objectives differ\");\n"
    "  if (ok) for (var j in thisQelModel.J) writeln(\"value \", round, \" \", j, \" \", "
    "thisQelModel.x[j].solutionValue);\n"
    "  round++;\n";

// One main block generates the model once, then changes and solves it several times. After each
// round the test stores a copy of its data, and later solves every copy from scratch with glpsol.
// A change that the live solver model missed, or kept wrongly, shows as a different objective in
// that round.
TEST_F(ScriptBindingsSweepTest, MainBlocksChangeBoundsAndCoefficientsBetweenSolves) {
  const auto [firstSeed, seeds] = sweepSeeds(1, largeRuns() ? 150 : 30);
  for (int seed = static_cast<int>(firstSeed); seed < static_cast<int>(firstSeed + seeds); ++seed) {
    Rng rng(2000 + seed);
    Packing p = Packing::draw(rng, rng.chance(40));
    dataText_ = p.data();
    // Parameters set and read back before the first solve.
    std::string script = "  thisQelModel.generate();\n  var round = 0; var ok;\n";
    // Keeps the parameters in the order the script sets them. The same one may be drawn more than
    // once, so later entries override earlier ones.
    std::vector<std::pair<const SorvoParam*, double>> set;
    for (int k = rng.in(0, 3); k > 0; --k) {
      const SorvoParam& param = sorvoParams()[rng.in(0, static_cast<int>(sorvoParams().size()) - 1)];
      const double v = param.values[rng.in(0, static_cast<int>(param.values.size()) - 1)];
      set.push_back({&param, v});
      // The script compares the numbers itself and prints true or false, so the check does not
      // depend on how a value such as 1e-9 is printed.
      script += "  sorvo." + std::string(param.set) + " = " + text(v) + ";\n  writeln(\"param " + param.set +
                " \", sorvo." + param.read + " == " + text(v) + ", \" \", sorvo.params[" + std::to_string(param.id) +
                "] == " + text(v) + ");\n";
    }
    // Entry 0 is the model before any change and matches the first solve. The changes add up, so
    // each later entry is a full copy and not a difference.
    std::vector<Packing> rounds{p};
    script += MainSolve;
    for (int r = rng.in(2, 4); r > 0; --r) {
      script += mainRound(rng, p) + MainSolve;
      rounds.push_back(p);
    }
    // Makes the model start with settings of its own rather than those of the previous seed.
    settings_ = nullptr;
    const std::string out = runMain(makeModel(packingModel(p.integer, "", "", "main {\n" + script + "}\n")));
    const std::string context = "seed " + std::to_string(seed) + "\n" + dataText_ + script + out;
    for (const auto& [param, v] : set) {
      EXPECT_NE(out.find(std::string("param ") + param->set + " true true\n"), std::string::npos) << context;
      KivSorvoI* sorvo = sorvo_.getImpl();
      // Each kind of parameter has its own getter on the solver, so the kind stored in the table
      // picks the call.
      const double now = param->kind == 'd'   ? sorvo->getNumParam(param->id)
                         : param->kind == 'l' ? static_cast<double>(sorvo->getLongParam(param->id))
                                              : sorvo->getIntParam(param->id);
      // The last value written is the solver's.
      double last = v;
      // The script may have set this parameter several times. All its entries are walked and the
      // last one wins, because that is what the solver must hold at the end.
      for (const auto& [other, w] : set)
        if (other == param) last = w;
      EXPECT_EQ(now, last) << param->set << "\n" << context;
    }
    const auto lines = linesOf(out, "round");
    // Later code uses the round as an index into these lines, so a wrong count has to end the test
    // here.
    ASSERT_EQ(lines.size(), rounds.size()) << context;
    for (std::size_t r = 0; r < rounds.size(); ++r) {
      const Packing& q = rounds[r];
      const random_lp_models::Reference ref = random_lp_models::solveWithGlpsol(q.gmpl());
      const std::string where = "round " + std::to_string(r) + "\n" + q.gmpl() + context;
      // Crossing bounds, or a right side that the lower bounds already exceed, are legitimate
      // results of the random changes. The script must then report false, and there are no values
      // to look at.
      if (ref.outcome == random_lp_models::Outcome::Infeasible) {
        EXPECT_EQ(lines[r][2], "false") << where;
        continue;
      }
      ASSERT_EQ(ref.outcome, random_lp_models::Outcome::Optimal) << where;
      ASSERT_EQ(lines[r][2], "true") << where;
      EXPECT_TRUE(near(numberOf(lines[r][3]), ref.objective)) << where;
      double profit = 0;
      int seen = 0;
      for (const auto& v : linesOf(out, "value")) {
        // The output holds the values of all rounds, so lines of other rounds are passed over.
        if (v[1] != std::to_string(r)) continue;
        const int j = std::stoi(v[2]) - 1;
        const double x = numberOf(v[3]);
        ++seen;
        EXPECT_TRUE(x >= q.lb[j] - 1e-6 && x <= (q.isClosed(j) ? 0 : q.ub[j]) + 1e-6) << v[3] << " " << where;
        profit += q.profit(j) * x;
      }
      // Guards the loop above, which would check nothing if no value had been printed for this
      // round.
      EXPECT_EQ(seen, q.n) << where;
      EXPECT_TRUE(near(profit, ref.objective)) << profit << " " << where;
    }
    EXPECT_EQ(out.find("ERROR"), std::string::npos) << context;
    // The script prints this text when the model's objective and the solver's value are not the
    // same number after a solve.
    EXPECT_EQ(out.find("objectives differ"), std::string::npos) << context;
    if (HasFailure()) break;
  }
}

// A main block changes the bounds of its model's variables after generating it, before and between
// solves (maximize x1 + 2 x2 with x1 + x2 <= 5 over [0, 3]: 5 at x2 = 3, then 4 with x2 <= 2 ...);
// a report block may not, while the model post-processes.
TEST_F(ScriptBindingsSweepTest, MainBlocksChangeVariableBoundsOfTheGeneratedModel) {
  // Round by round: x2 <= 2 gives x1 = 3, x2 = 2 and 3 + 4 = 7. With x1 <= 0.5 it is 0.5 + 4 =
  // 4.5. With both upper bounds back at 3 the row limits the sum to 5, so x2 = 3, x1 = 2 and 2 + 6
  // = 8. The lower bound 1 of x2 stays, but does not bind.
  const std::string model =
      "dvar float x[j in 1..2] in 0..3;\nmaximize x[1] + 2 * x[2];\nsubject to { row: x[1] + x[2] <= 5; }\n";
  const std::string out =
      runMain(makeModel(
          model + "main {\n  thisQelModel.generate();\n  thisQelModel.x[2].UB = 2;\n"
                  "  writeln(\"first \", sorvo.solve(), \" \", sorvo.getObjValue(), \" \", thisQelModel.x[2].UB);\n"
                  "  thisQelModel.x[1].UB = 0.5; thisQelModel.x[2].LB = 1;\n"
                  "  writeln(\"second \", sorvo.solve(), \" \", sorvo.getObjValue(), \" \", thisQelModel.x[1].UB);\n"
                  "  thisQelModel.x[1].UB = 3; thisQelModel.x[2].UB = 3;\n"
                  "  writeln(\"third \", sorvo.solve(), \" \", sorvo.getObjValue());\n}\n"));
  EXPECT_NE(out.find("first true 7 2\n"), std::string::npos) << out;
  EXPECT_NE(out.find("second true 4.5 0.5\n"), std::string::npos) << out;
  EXPECT_NE(out.find("third true 8\n"), std::string::npos) << out;
  EXPECT_EQ(out.find("ERROR"), std::string::npos) << out;
  // The same model with an execute block after the constraints, which runs once the model is
  // solved. The write must end the block, so "after" may not appear.
  const std::string post = run(model + "execute { x[1].UB = 1; writeln(\"after\"); }\n");
  EXPECT_NE(post.find("cannot set the 'UB' property"), std::string::npos) << post;
  EXPECT_EQ(post.find("after\n"), std::string::npos) << post;
}

// Reduced costs and duals after an LP solve, none after a MIP solve (maximize x + 3y with
// x + y <= 2, y <= 1: y at its bound costs 3 - 1, the row's dual is 1).
TEST_F(ScriptBindingsSweepTest, ReducedCostsAndDualsOfLpAndMipSolves) {
  // The two runs differ in the column type alone. As an LP, x lies between its bounds and costs 0.
  // As a MIP, the script must get undefined three times rather than numbers left from a
  // relaxation.
  for (const char* type : {"float", "int"}) {
    const std::string out = run(std::string("dvar ") + type + " x in 0..3;\ndvar " + type +
                                " y in 0..1;\nmaximize x + 3 * y;\nsubject to { c: x + y <= 2; }\n"
                                "execute { writeln(\"rc \", x.reducedCost, \" \", y.reducedCost, \" \", c.dual); }\n");
    EXPECT_NE(out.find(type[0] == 'f' ? "rc 0 2 1\n" : "rc undefined undefined undefined\n"), std::string::npos) << out;
    EXPECT_EQ(out.find("ERROR"), std::string::npos) << out;
  }
}

// Arrays indexed by a tuple set, read and written by tuple keys from a prepare block: the changed
// values reach the objective (maximize sum val[p] y[p] over y in [0, 1]: the sum of the positive
// values), and keys that are no tuple of the set end in named errors.
TEST_F(ScriptBindingsSweepTest, TupleKeyedArraysTakeTheirTuplesAsKeys) {
  const auto [firstSeed, seeds] = sweepSeeds(1, largeRuns() ? 100 : 10);
  for (int seed = static_cast<int>(firstSeed); seed < static_cast<int>(firstSeed + seeds); ++seed) {
    Rng rng(8000 + seed);
    std::vector<std::pair<int, std::string>> tuples;
    std::vector<double> val;
    std::string data = "Ps = {";
    for (int t = 0, count = rng.in(1, 5); t < count; ++t) {
      // The first fields fall into 0..2, 3..5, 6..8 and so on, so they rise strictly. The tuples
      // are therefore distinct even when letters repeat, and each value in val belongs to the
      // tuple at the same position. The largest is 14, so <100, "z"> used below is never in the
      // set.
      tuples.push_back({t * 3 + rng.in(0, 2), std::string(1, static_cast<char>('a' + rng.in(0, 3)))});
      val.push_back(rng.in(-6, 6) * 0.5);
      data += (t != 0 ? ", <" : "<") + std::to_string(tuples.back().first) + ", \"" + tuples.back().second + "\">";
    }
    data += "};\nval = [" + join(val) + "];\n";
    std::string script;
    std::string expected;
    for (int k = rng.in(1, 4); k > 0; --k) {
      const std::size_t t = rng.in(0, static_cast<int>(tuples.size()) - 1);
      const std::string key = std::to_string(tuples[t].first) + ", \"" + tuples[t].second + "\"";
      // Writing goes through get and reading through find, so both must return a tuple that works
      // as a key. Reads print the value as earlier steps of the same block left it.
      if (rng.chance(50)) {
        val[t] = rng.in(-6, 6) * 0.5;
        script += "  val[Ps.get(" + key + ")] = " + text(val[t]) + ";\n";
      } else {
        script += "  writeln(\"cell \", val[Ps.find(" + key + ")], \" \", Ps.get(" + key + ").b);\n";
        expected += "cell " + printed(val[t]) + " " + tuples[t].second + "\n";
      }
    }
    double best = 0;
    // Each y is free within 0..1, so the optimum takes a positive value in full and leaves a
    // negative one at 0: 1.5, -2 and 0.5 give 2.
    for (double v : val) best += std::max(0.0, v);
    dataText_ = data;
    // "Others" has the same tuple type as Ps but holds a tuple that Ps lacks. Used as a key it
    // passes the check of the type and must fail in the lookup.
    const std::string model =
        "tuple P { int a; string b; }\n{P} Ps = ...;\nfloat val[Ps] = ...;\n"
        "tuple Q { int a; string b; }\n{Q} Qs = {<100, \"z\">};\n{P} Others = {<100, \"z\">};\n";
    const std::string rest =
        "dvar float y[Ps] in 0..1;\nmaximize sum(p in Ps) val[p] * y[p];\n"
        "subject to { forall(p in Ps) y[p] >= 0; }\n"
        "execute { writeln(\"obj \", sorvo.getObjValue()); }\n";
    const std::string out = run(model + "execute prepare {\n" + script + "}\n" + rest);
    const auto obj = linesOf(out, "obj");
    EXPECT_TRUE(obj.size() == 1 && near(numberOf(obj[0][1]), best)) << best << "\n" << data << script << out;
    EXPECT_NE(out.find(expected), std::string::npos) << data << script << out;
    EXPECT_EQ(out.find("ERROR"), std::string::npos) << data << script << out;
    // Note the difference between the two lookups for a missing tuple: get raises an error itself,
    // while find returns something that is no tuple, so the error comes from using it as a key.
    const std::vector<Refusal> cases = {
        {false, "writeln(val[" + std::to_string(tuples[0].first) + "]);", "not of type 'KivTuple'"},
        {false, "writeln(val[Others.get(100, \"z\")]);", "Index out of bounds for \"val\"."},
        {false, "val[Others.get(100, \"z\")] = 1;", "Index out of bounds for \"val\"."},
        {false, "writeln(val[Ps.find(100, \"z\")]);", "not of type 'KivTuple'"},
        {false, "writeln(Ps.get(100, \"z\"));", "Tuple not found in \"Ps\"."},
        {false, "val[Ps.get(" + std::to_string(tuples[0].first) + ", \"" + tuples[0].second + "\")] = \"x\";",
         "cannot convert to a number"},
        {false, "writeln(Ps.get(" + std::to_string(tuples[0].first) + ", \"" + tuples[0].second + "\").c);",
         "Tuple type \"<a:int,b:string>\" has no component \"c\"."},
    };
    // The models reuse the data text of this seed but carry a fresh prepare block, so none of the
    // changes above are in them.
    for (const Refusal& r : cases) {
      const std::string got = run(model + "execute prepare {\n  writeln(\"before\");\n  " + r.statement +
                                  "\n  writeln(\"after\");\n}\n" + rest);
      EXPECT_EQ(refusalFault(r, got), "") << r.statement << "\n" << got;
    }
    if (HasFailure()) break;
  }
}

// One round of data changes of a main block that generates a new model from a definition: cells
// of the flow's own data handed to the data elements, and data elements written directly.
std::string dataRound(Rng& rng, Packing& p) {
  // Unlike mainRound, this changes data and not the solver's rows. The value v goes straight into
  // b, and generation adds extra to it, so nothing is subtracted here. All drawn values are at
  // least 0, which keeps x = 0 a solution of every round.
  std::string script;
  for (int k = rng.in(1, 3); k > 0; --k) {
    const int i = rng.in(1, p.m), j = rng.in(1, p.n);
    const std::string is = std::to_string(i), js = std::to_string(j);
    switch (rng.in(0, 4)) {
      case 0: {
        const double v = rng.in(0, 40) * 0.5;
        p.b[i - 1] = v;
        // Changing the cell of the flow's own model is not relied on to reach the data elements;
        // the whole array is assigned to them again after the change.
        script += "  thisQelModel.b[" + is + "] = " + text(v) + "; data.b = thisQelModel.b;\n";
        break;
      }
      case 1: {
        const double v = rng.in(0, 10);
        p.c[j - 1] = v;
        script += "  thisQelModel.c[" + js + "] = " + text(v) + "; data.c = thisQelModel.c;\n";
        break;
      }
      case 2: {
        // A data element takes the kind of its first value: "scale", copied while 1, is an
        // integer element and refuses fractions.
        const double v = rng.in(1, 4);
        p.scale = v;
        script += "  data.scale = " + text(v) + "; writeln(\"data scale \", data.scale);\n";
        break;
      }
      case 3: {
        const int v = rng.in(0, 6);
        p.ub[j - 1] = v;
        script += "  thisQelModel.ub[" + js + "] = " + std::to_string(v) + "; data.ub = thisQelModel.ub;\n";
        break;
      }
      case 4: {
        // A toggle, as in the prepare block, so that the set and the list agree and neither holds
        // a column twice.
        if (p.isClosed(j - 1)) {
          std::erase(p.closed, j);
          script += "  thisQelModel.Closed.remove(" + js + "); data.Closed = thisQelModel.Closed;\n";
        } else {
          p.closed.push_back(j);
          script += "  thisQelModel.Closed.add(" + js + "); data.Closed = thisQelModel.Closed;\n";
        }
        break;
      }
    }
  }
  return script;
}

// Each round builds a new solver and a new model from one shared definition and one set of data
// elements, then ends both. The definition and the data must outlive all rounds, so the script
// ends them last.
TEST_F(ScriptBindingsSweepTest, MainBlocksGenerateAgainWithChangedData) {
  // The process number in the name keeps test processes that run at the same time from overwriting
  // each other's file.
  const std::filesystem::path file =
      std::filesystem::temp_directory_path() / ("script_bindings_sweep_" + std::to_string(::getpid()) + ".mod");
  const auto [firstSeed, seeds] = sweepSeeds(1, largeRuns() ? 60 : 12);
  for (int seed = static_cast<int>(firstSeed); seed < static_cast<int>(firstSeed + seeds); ++seed) {
    Rng rng(5000 + seed);
    Packing p = Packing::draw(rng, rng.chance(40));
    // Written again for each seed, because the text depends on whether the columns are integer.
    // The unnamed stream closes at the end of this statement, so the file is complete before the
    // script reads it.
    std::ofstream(file) << packingModel(p.integer, "", "");
    dataText_ = p.data();
    std::string script =
        "  thisQelModel.generate();\n"
        "  var def = new KivQelModelDefinition(new KivQelModelSource(\"" +
        file.string() + "\"));\n  var data = new KivQelDataElements();\n";
    // These are all the elements that the model declares with "...". One added there must be added
    // here too, or the models generated from the definition would lack its data.
    for (const char* name : {"n", "m", "c", "ub", "b", "a", "rowName", "Names", "extra", "Bonuses", "Closed", "scale"})
      script += std::string("  data.") + name + " = thisQelModel." + name + ";\n";
    // In one round the model ends before its solver and in the next the solver ends first, so both
    // orders occur in every run. The value of "order" decides which comes first.
    const std::string generation =
        "  var s = new KivSorvo(); var m = new KivQelModel(def, s); m.addDataSource(data); m.generate();\n"
        "  var ok = s.solve();\n  writeln(\"round \", round, \" \", ok, \" \", ok ? s.getObjValue() : \"-\");\n"
        "  if (ok) for (var j in m.J) writeln(\"value \", round, \" \", j, \" \", m.x[j].solutionValue);\n"
        "  if (round % 2 == order) { m.end(); s.end(); } else { s.end(); m.end(); }\n  round++;\n";
    // The solver and the model end in either order.
    script += "  var round = 0; var order = " + std::to_string(rng.in(0, 1)) + ";\n" + generation;
    std::vector<Packing> rounds{p};
    for (int r = rng.in(2, 3); r > 0; --r) {
      script += dataRound(rng, p) + generation;
      rounds.push_back(p);
    }
    script += "  data.end(); def.end();\n  writeln(\"ended\");\n";
    settings_ = nullptr;
    const std::string out = runMain(makeModel(packingModel(p.integer, "", "", "main {\n" + script + "}\n")));
    const std::string context = "seed " + std::to_string(seed) + "\n" + dataText_ + script + out;
    const auto lines = linesOf(out, "round");
    ASSERT_EQ(lines.size(), rounds.size()) << context;
    for (std::size_t r = 0; r < rounds.size(); ++r) {
      const random_lp_models::Reference ref = random_lp_models::solveWithGlpsol(rounds[r].gmpl());
      // Every round must have an optimum, unlike in the test that changes bounds, since the
      // changes here cannot make the model infeasible.
      ASSERT_EQ(ref.outcome, random_lp_models::Outcome::Optimal) << context;
      ASSERT_EQ(lines[r][2], "true") << context;
      EXPECT_TRUE(near(numberOf(lines[r][3]), ref.objective)) << "round " << r << " glpsol " << ref.objective << "\n"
                                                              << context;
    }
    // Printed after the last end() call, so it shows that the script got through ending all
    // objects.
    EXPECT_NE(out.find("ended\n"), std::string::npos) << context;
    EXPECT_EQ(out.find("ERROR"), std::string::npos) << context;
    if (HasFailure()) break;
  }
  std::filesystem::remove(file);
}

// ---------------------------------------------------------------------------------------------
// CP: an integer knapsack whose neighbours differ and whose values avoid a set.

// maximize sum c[j] x[j] over x[j] in lo[j]..hi[j] with sum w[j] x[j] <= cap, x[j] not in
// Forbidden, x[j] != x[j+1].
struct Knapsack {
  // Small sizes are part of the design: the expected answers come from walking all assignments, at
  // most 5 values for each of 5 variables when freshly drawn, which is 3125.
  int n = 0;
  std::vector<int> lo, hi, w, c;
  int cap = 0;
  std::vector<int> forbidden;
  // Without objective: a satisfaction model.
  bool satisfy = false;

  // Unlike a packing model, a fresh draw may have no solution, for instance when the forbidden
  // value and the unequal neighbours leave no choice. Tests must allow for that or draw again.
  // Negative objective coefficients occur, so the optimum can be below 0.
  static Knapsack draw(Rng& rng) {
    Knapsack k;
    k.n = rng.in(2, 5);
    for (int j = 0; j < k.n; ++j) {
      k.lo.push_back(rng.in(0, 1));
      k.hi.push_back(k.lo.back() + rng.in(1, 4));
      k.w.push_back(rng.in(1, 4));
      k.c.push_back(rng.in(-2, 6));
    }
    k.cap = rng.in(4, 18);
    if (rng.chance(50)) k.forbidden.push_back(rng.in(0, 5));
    return k;
  }

  // Also serves as the test for membership in the set: a value that is allowed is one the set does
  // not hold.
  bool allowed(int v) const {
    for (int f : forbidden)
      if (f == v) return false;
    return true;
  }
  // The values of the test's copy of the model as text, "0" when there are none.
  std::string list(const std::vector<int>& values) const {
    std::string out;
    for (std::size_t i = 0; i < values.size(); ++i) out += (i != 0 ? ", " : "") + std::to_string(values[i]);
    return out;
  }
  // The first fault of an assignment, empty when it satisfies the model.
  std::string faultOf(const std::vector<int>& x) const {
    // Expects at least n values, which callers have to ensure. Neighbours are compared up to the
    // last pair, so j + 1 never runs past the end. The load is checked last, once all single
    // values have passed.
    int load = 0;
    for (int j = 0; j < n; ++j) {
      if (x[j] < lo[j] || x[j] > hi[j]) return "x[" + std::to_string(j + 1) + "] out of its domain";
      if (!allowed(x[j])) return "x[" + std::to_string(j + 1) + "] forbidden";
      if (j + 1 < n && x[j] == x[j + 1]) return "neighbours equal at " + std::to_string(j + 1);
      load += w[j] * x[j];
    }
    return load <= cap ? "" : "load " + std::to_string(load);
  }
  int value(const std::vector<int>& x) const {
    int v = 0;
    for (int j = 0; j < n; ++j) v += c[j] * x[j];
    return v;
  }
  // Calls visit with every assignment of the domains that satisfies the model.
  template <class Visit>
  void enumerate(Visit visit) const {
    // A script may leave a lower bound above its upper one. The domain is then empty and there is
    // nothing to visit; without this exit the counting below would never meet hi[j] and would run
    // on.
    for (int j = 0; j < n; ++j)
      if (lo[j] > hi[j]) return;
    // Counts like an odometer whose first position turns fastest. For domains 0..1 and 0..2 the
    // order is (0,0), (1,0), (0,1), (1,1), (0,2), (1,2).
    std::vector<int> x(lo);
    while (true) {
      if (faultOf(x).empty()) visit(x);
      int j = 0;
      // Positions at their upper bound go back to the lower one and carry to the next. If the
      // carry leaves the last position, all assignments have been seen.
      while (j < n && x[j] == hi[j]) {
        x[j] = lo[j];
        ++j;
      }
      if (j == n) return;
      ++x[j];
    }
  }
  // The optimum by enumeration of every assignment; false when there is none.
  bool optimum(int& best) const {
    // The first assignment is taken whatever it is worth, so a negative optimum is found too. When
    // there is none, best keeps the value the caller gave it.
    bool found = false;
    enumerate([&](const std::vector<int>& x) {
      if (!found || value(x) > best) best = value(x);
      found = true;
    });
    return found;
  }
  long solutions() const {
    long count = 0;
    enumerate([&](const std::vector<int>&) { ++count; });
    return count;
  }
};

// Writes the knapsack it is given straight into the text. A test whose script makes changes has to
// pass the knapsack as drawn, because the script applies the changes itself. The row named "load"
// is there for main blocks to change its bound, and without an objective every assignment that
// satisfies the rows counts as a solution.
std::string knapsackModel(const Knapsack& k, const std::string& prepare, const std::string& report,
                          const std::string& main = "") {
  return "using CP;\nint n = " + std::to_string(k.n) + ";\nrange J = 1..n;\nint lo[J] = [" + k.list(k.lo) +
         "];\nint hi[J] = [" + k.list(k.hi) + "];\nint w[J] = [" + k.list(k.w) + "];\nint c[J] = [" + k.list(k.c) +
         "];\nint cap = " + std::to_string(k.cap) + ";\n{int} Forbidden = {" + k.list(k.forbidden) + "};\n" +
         (prepare.empty() ? std::string() : "execute prepare {\n" + prepare + "}\n") +
         "dvar int x[j in J] in lo[j]..hi[j];\n" + (k.satisfy ? "" : "maximize sum(j in J) c[j] * x[j];\n") +
         "subject to {\n"
         "  load: sum(j in J) w[j] * x[j] <= cap;\n  forall(j in J, v in Forbidden) x[j] != v;\n"
         "  forall(j in 1..n-1) x[j] != x[j + 1];\n}\n" +
         (report.empty() ? std::string() : "execute report {\n" + report + "}\n") + main;
}

// A CP parameter a script sets and reads back, with the values it takes.
struct CpParam {
  // As with the LP parameters, the two names are the same apart from upper and lower case.
  const char* set;
  const char* read;
  // Script text, so values that are names carry their quotes.
  std::vector<std::string> values;
};

const std::vector<CpParam>& cpParams() {
  static const std::vector<CpParam> params = {
      {"Workers", "workers", {"1", "2"}},
      {"SearchType", "searchtype", {"\"DepthFirst\"", "\"Restart\"", "\"Auto\""}},
      {"presolve", "Presolve", {"\"Off\"", "\"On\""}},
      {"TimeLimit", "timeLimit", {"100", "1e4"}},
  };
  return params;
}

class ScriptBindingsCpSweepTest : public KivQelScriptCpTest {
protected:
  // Generates (the prepare block runs), solves and post-processes; the text written.
  std::string runCp(const std::string& text) {
    // The output is emptied first, because the checks search all of it. Exceptions are turned into
    // text as well, so a refused prepare block can be examined in the same way as one that ran.
    out_.str("");
    cp_.setParameter("LogVerbosity", "Quiet");
    KivQelModelI* model = makeCpModel(text);
    try {
      model->generate();
      // Post-processing, and with it the report block, runs only after a solve that found a
      // solution. Otherwise the line written here tells the caller why no report is there.
      if (cp_.solve()) {
        model->postProcess();
      } else {
        out_ << "no solution\n";
      }
    } catch (const KivException& e) {
      out_ << "[raised] " << e.getMessage() << "\n";
    }
    return out_.str();
  }
  // Draws parameters set in a block and read back; the script, and the lines it prints.
  Prepared drawParams(Rng& rng) {
    Prepared out;
    for (int k = rng.in(0, 3); k > 0; --k) {
      const CpParam& param = cpParams()[rng.in(0, static_cast<int>(cpParams().size()) - 1)];
      const std::string& v = param.values[rng.in(0, static_cast<int>(param.values.size()) - 1)];
      out.script += "  cp.param." + std::string(param.set) + " = " + v + ";\n  writeln(\"param " + param.set +
                    " \", cp.param." + param.read + ");\n";
      // What the script prints is not what it was given: the quotes are gone from a name, and 1e4
      // prints as 10000.
      std::string shown = v[0] == '"' ? v.substr(1, v.size() - 2) : v == "1e4" ? "10000" : v;
      out.expected += std::string("param ") + param.set + " " + shown + "\n";
      // The map keeps one entry for each name, so a parameter drawn twice is later compared with
      // the value written last, while both printed lines stay expected.
      out.cpParams[param.set] = shown;
    }
    return out;
  }
  // The first parameter of the solver that differs from what the script set.
  std::string checkCpParams(const Prepared& prepared) {
    const ZovParamManager* table = cp_.getImpl()->getParameters();
    for (const auto& [name, shown] : prepared.cpParams) {
      const ZovParamRecord* record = table->getParameterByName(name.c_str());
      if (record == nullptr) return "no parameter " + name;
      double expected = 0;
      // The solver stores numbers. A value such as Off is first translated by the parameter table,
      // and a text the table does not know as a name is read as a number.
      if (!table->getValueByName(shown.c_str(), expected)) expected = std::strtod(shown.c_str(), nullptr);
      if (cp_.getParameterValue(record->id) != expected) return "parameter " + name + " is not " + shown;
    }
    return "";
  }
  // Checks the objective and values printed for a solved knapsack against enumeration.
  std::string checkKnapsack(const Knapsack& k, const std::string& out, const std::string& round) {
    // Any optimal assignment is accepted: the printed objective must be the best value found by
    // enumeration, and the printed values must satisfy the model and be worth that much.
    int best = 0;
    const bool feasible = k.optimum(best);
    const auto rounds = linesOf(out, "round");
    const auto objective = std::find_if(rounds.begin(), rounds.end(), [&](const auto& l) { return l[1] == round; });
    // An infeasible round also prints four words, with "-" in place of the objective, so the count
    // holds in both cases.
    if (objective == rounds.end() || objective->size() != 4) return "round " + round + " not printed";
    if (!feasible) return (*objective)[2] == "false" ? "" : "round " + round + ": a solution of an infeasible model";
    if ((*objective)[2] != "true") return "round " + round + ": no solution, enumeration finds " + std::to_string(best);
    // Compared as text, which is exact here because all coefficients and values are integers.
    if ((*objective)[3] != std::to_string(best))
      return "round " + round + ": objective " + (*objective)[3] + ", enumeration " + std::to_string(best);
    std::vector<int> x;
    for (const auto& v : linesOf(out, "value"))
      if (v[1] == round && v.size() == 4) x.push_back(std::stoi(v[3]));
    // Has to come before faultOf, which reads n values.
    if (static_cast<int>(x.size()) != k.n) return "round " + round + ": values printed " + std::to_string(x.size());
    const std::string fault = k.faultOf(x);
    if (!fault.empty()) return "round " + round + ": " + fault;
    if (k.value(x) != best) return "round " + round + ": the values are worth " + std::to_string(k.value(x));
    return "";
  }
};

// The report block of the knapsack, printed as round 0 of a main block would print it.
constexpr const char* KnapsackReport =
    "  writeln(\"round 0 true \", cp.getObjValue());\n"
    "  for (var j in J) writeln(\"value 0 \", j, \" \", x[j].solutionValue);\n"
    "  for (var j in J) if (x[j] != x[j].solutionValue || x[j] + 0 != x[j].solutionValue) writeln(\"differs \", j);\n";

// Random changes of the knapsack's data by a prepare block.
Prepared knapsackOps(Rng& rng, Knapsack& k) {
  // Works as the prepare block of the packing family does: the copy and the script change
  // together. Steps that print nothing are checked through the solution alone.
  Prepared out;
  for (int count = rng.in(1, 5); count > 0; --count) {
    const int j = rng.in(1, k.n);
    const std::string js = std::to_string(j);
    switch (rng.in(0, 5)) {
      case 0: {
        // Relative to the lower bound as it stands now, so this step leaves a domain that is not
        // empty. A later step may still raise the lower bound above it.
        const int v = k.lo[j - 1] + rng.in(0, 4);
        k.hi[j - 1] = v;
        out.script += "  hi[" + js + "] = " + std::to_string(v) + ";\n";
        break;
      }
      case 1: {
        const int v = rng.in(0, 2);
        k.lo[j - 1] = v;
        out.script += "  lo[" + js + "] = " + std::to_string(v) + "; writeln(\"lo \", lo[" + js + "] * 2);\n";
        out.expected += "lo " + std::to_string(2 * v) + "\n";
        break;
      }
      case 2: {
        k.c[j - 1] = -k.c[j - 1];
        out.script += "  c[" + js + "] = -c[" + js + "];\n";
        break;
      }
      case 3: {
        const int v = rng.in(3, 20);
        k.cap = v;
        out.script += "  cap = " + std::to_string(v) + "; writeln(\"cap \", cap, \" \", thisQelModel.cap);\n";
        out.expected += "cap " + std::to_string(v) + " " + std::to_string(v) + "\n";
        break;
      }
      case 4: {
        const int v = rng.in(0, 5);
        // Allowed means absent from the set here, so an absent value is added and a present one
        // removed. The lines printed afterwards describe the set after the change.
        if (k.allowed(v)) {
          k.forbidden.push_back(v);
          out.script += "  Forbidden.add(" + std::to_string(v) + ");\n";
        } else {
          std::erase(k.forbidden, v);
          out.script += "  Forbidden.remove(" + std::to_string(v) + ");\n";
        }
        out.script +=
            "  writeln(\"forbidden \", Forbidden.size, \" \", Forbidden.contains(" + std::to_string(v) + "));\n";
        // By now the copy has changed too, so allowed(v) gives the new state and "contains" must
        // be its opposite.
        out.expected +=
            "forbidden " + std::to_string(k.forbidden.size()) + " " + (k.allowed(v) ? "false" : "true") + "\n";
        break;
      }
      case 5: {
        const int v = rng.in(0, 5);
        // The weight may become 0, and then the variable no longer counts towards the load.
        k.w[j - 1] = v;
        out.script += "  w[" + js + "] = " + std::to_string(v) + ";\n";
        break;
      }
    }
  }
  return out;
}

TEST_F(ScriptBindingsCpSweepTest, PreparedKnapsacksMatchEnumeration) {
  const auto [firstSeed, seeds] = sweepSeeds(1, largeRuns() ? 150 : 40);
  for (int seed = static_cast<int>(firstSeed); seed < static_cast<int>(firstSeed + seeds); ++seed) {
    Rng rng(3000 + seed);
    Knapsack k = Knapsack::draw(rng);
    // The model text needs the data before the changes, and the checks need it after them, so both
    // versions are kept.
    const Knapsack drawn = k;
    Prepared prepared = drawParams(rng);
    const Prepared ops = knapsackOps(rng, k);
    // The parameter lines go first in the script and in the expected text alike. The expected
    // output is searched for as one piece, so the two orders must agree.
    prepared.script += ops.script;
    prepared.expected += ops.expected;
    const std::string out = runCp(knapsackModel(drawn, prepared.script, KnapsackReport));
    int best = 0;
    // A missing solution is right only if enumeration finds none either. Otherwise the report was
    // printed as round 0 and is checked like a round of a main block.
    std::string fault = out.find("no solution\n") != std::string::npos
                            ? (k.optimum(best) ? "no solution, enumeration finds " + std::to_string(best) : "")
                            : checkKnapsack(k, out, "0");
    if (fault.empty() && out.find(prepared.expected) == std::string::npos) fault = "prepare block printed otherwise";
    if (fault.empty() && out.find("differs") != std::string::npos) fault = "a variable differs from its value";
    // Looks at the solver itself after the run, in addition to what the script printed when it
    // read the parameters back.
    if (fault.empty()) fault = checkCpParams(prepared);
    if (fault.empty() && out.find("ERROR") != std::string::npos) fault = "an error";
    EXPECT_EQ(fault, "") << "seed " << seed << "\n"
                         << knapsackModel(drawn, prepared.script, KnapsackReport) << "expected:\n"
                         << prepared.expected << "got:\n"
                         << out;
    if (!fault.empty()) break;
  }
}

// The lines a main block prints after each CP solve.
constexpr const char* CpMainSolve =
    "  ok = cp.solve();\n"
    "  writeln(\"round \", round, \" \", ok, \" \", ok ? cp.getObjValue() : \"-\");\n"
    "  if (ok) for (var j in thisQelModel.J) writeln(\"value \", round, \" \", j, \" \", "
    "thisQelModel.x[j].solutionValue);\n"
    "  round++;\n";

// One round of changes of a CP main block: variable bounds and the load row's bound.
std::string cpMainRound(Rng& rng, Knapsack& k, const Knapsack& drawn) {
  // Bounds are tightened step by step, and just the last case widens them again. Since a new bound
  // is drawn between the current two, a domain never becomes empty, and the range given to the
  // generator is always in order.
  std::string script;
  for (int count = rng.in(1, 3); count > 0; --count) {
    const int j = rng.in(1, k.n);
    const std::string x = "thisQelModel.x[" + std::to_string(j) + "]";
    switch (rng.in(0, 3)) {
      case 0: {
        const int v = rng.in(k.lo[j - 1], k.hi[j - 1]);
        k.hi[j - 1] = v;
        script += "  " + x + ".UB = " + std::to_string(v) + ";\n";
        break;
      }
      case 1: {
        const int v = rng.in(k.lo[j - 1], k.hi[j - 1]);
        k.lo[j - 1] = v;
        script += "  " + x + ".LB = " + std::to_string(v) + ";\n";
        break;
      }
      case 2: {
        const int v = rng.in(2, 20);
        k.cap = v;
        script += "  thisQelModel.load.UB = " + std::to_string(v) + ";\n";
        break;
      }
      case 3:
        // The domain given back.
        k.lo[j - 1] = drawn.lo[j - 1];
        k.hi[j - 1] = drawn.hi[j - 1];
        // The order of the two statements matters little to the result but keeps the domain valid
        // in between: the drawn lower bound is never above the current upper one.
        script += "  " + x + ".LB = " + std::to_string(k.lo[j - 1]) + "; " + x +
                  ".UB = " + std::to_string(k.hi[j - 1]) + ";\n";
        break;
    }
  }
  return script;
}

// The generated model is searched again after each change of bounds. Enumerating the copy of each
// round shows whether a search still used limits from an earlier one, most of all after a domain
// has been given back.
TEST_F(ScriptBindingsCpSweepTest, MainBlocksChangeBoundsBetweenSearches) {
  const auto [firstSeed, seeds] = sweepSeeds(1, largeRuns() ? 100 : 30);
  for (int seed = static_cast<int>(firstSeed); seed < static_cast<int>(firstSeed + seeds); ++seed) {
    Rng rng(4000 + seed);
    Knapsack k = Knapsack::draw(rng);
    const Knapsack drawn = k;
    const Prepared params = drawParams(rng);
    // The parameters are set after generation and before the first search, so their lines come out
    // ahead of all rounds.
    std::string script = "  thisQelModel.generate();\n" + params.script + "  var round = 0; var ok;\n" + CpMainSolve;
    std::vector<Knapsack> rounds{k};
    for (int r = rng.in(2, 4); r > 0; --r) {
      script += cpMainRound(rng, k, drawn) + CpMainSolve;
      rounds.push_back(k);
    }
    cp_.setParameter("LogVerbosity", "Quiet");
    const std::string out = runMain(makeCpModel(knapsackModel(drawn, "", "", "main {\n" + script + "}\n")));
    std::string fault = out.find(params.expected) == std::string::npos ? "parameters printed otherwise" : "";
    // Ends at the first round that differs, and reports that one.
    for (std::size_t r = 0; r < rounds.size() && fault.empty(); ++r)
      fault = checkKnapsack(rounds[r], out, std::to_string(r));
    if (fault.empty()) fault = checkCpParams(params);
    if (fault.empty() && out.find("ERROR") != std::string::npos) fault = "an error";
    EXPECT_EQ(fault, "") << "seed " << seed << "\n" << knapsackModel(drawn, "", "", "main {\n" + script + "}\n") << out;
    if (!fault.empty()) break;
  }
}

// Refused statements of CP blocks, with indexes drawn for each knapsack.
TEST_F(ScriptBindingsCpSweepTest, RefusedStatementsEndTheirBlockWithANamedError) {
  const auto [firstSeed, seeds] = sweepSeeds(1, largeRuns() ? 20 : 2);
  for (int seed = static_cast<int>(firstSeed); seed < static_cast<int>(firstSeed + seeds); ++seed) {
    Rng rng(6000 + seed);
    // A knapsack with a solution, so that its report block runs.
    Knapsack k = Knapsack::draw(rng);
    // Draws until enumeration finds a solution. The indexes below depend on n, so they have to be
    // drawn after this loop.
    for (int best = 0; !k.optimum(best);) k = Knapsack::draw(rng);
    const std::string out = std::to_string(k.n + rng.in(1, 3)), j = std::to_string(rng.in(1, k.n));
    const std::vector<Refusal> cases = {
        {false, "writeln(hi[" + out + "]);", "Index out of bounds for \"hi\"."},
        {false, "hi[0] = 2;", "Index out of bounds for \"hi\"."},
        {false, "w[" + j + "] = 1.5;", "cannot convert to an integer"},
        {false, "cap = \"full\";", "cannot convert to an integer"},
        {false, "Forbidden.add(\"two\");", "cannot convert to an integer"},
        {false, "cp.param.SearchType = \"Sideways\";", "CP parameter SearchType cannot take the value Sideways."},
        {false, "cp.param.NoSuchParameter = 1;", "NoSuchParameter"},
        {true, "writeln(x[" + out + "]);", "Index out of bounds for \"x\"."},
        {true, "x[" + j + "] = 1;", "Decision variables of \"x\" cannot be assigned."},
        {true, "x[" + j + "].UB = 1;", "cannot set the 'UB' property"},
        {true, "writeln(load.nosuch);", "unknown property 'nosuch'"},
    };
    // Each statement gets a run of its own, for its block does not continue after the error.
    for (const Refusal& r : cases) {
      const std::string block = "  writeln(\"before\");\n  " + r.statement + "\n  writeln(\"after\");\n";
      const std::string got = runCp(knapsackModel(k, r.report ? "" : block, r.report ? block : ""));
      EXPECT_EQ(refusalFault(r, got), "") << r.statement << "\n" << got;
    }
    // In a main block: an integer variable's bound must be whole.
    const std::string main = runMain(makeCpModel(knapsackModel(
        k, "", "",
        "main {\n  thisQelModel.generate();\n  thisQelModel.x[" + j + "].UB = 2.5;\n  writeln(\"after\");\n}\n")));
    EXPECT_NE(main.find("cannot convert to an integer"), std::string::npos) << main;
    EXPECT_EQ(main.find("after\n"), std::string::npos) << main;
  }
}

// Main blocks that enumerate every solution of a satisfaction knapsack with startNewSearch and
// next, change a bound and enumerate again, against the enumeration of the test.
TEST_F(ScriptBindingsCpSweepTest, MainBlocksCountEverySolutionOfASearch) {
  // The enumeration of the test supplies both the number of solutions and the conditions each one
  // must meet. A correct count of valid and different solutions means that the search found
  // exactly the full set.
  const auto [firstSeed, seeds] = sweepSeeds(1, largeRuns() ? 60 : 10);
  for (int seed = static_cast<int>(firstSeed); seed < static_cast<int>(firstSeed + seeds); ++seed) {
    Rng rng(7000 + seed);
    Knapsack k = Knapsack::draw(rng);
    // Leaves the objective out of the model text, so that each satisfying assignment is a solution
    // to step through.
    k.satisfy = true;
    const Knapsack drawn = k;
    const int j = rng.in(1, k.n);
    // Used twice in the script, so the counter is reset at its start and the round rises at its
    // end. endSearch closes the search before the bound of a variable is changed.
    const std::string search =
        "  count = 0; cp.startNewSearch();\n"
        "  while (cp.next()) { count++; var s = \"\"; for (var j in thisQelModel.J) s += \" \" + "
        "thisQelModel.x[j].solutionValue; writeln(\"solution \", round, s); }\n"
        "  cp.endSearch(); writeln(\"count \", round, \" \", count); round++;\n";
    // Comes after the copy into "drawn", which keeps the old bound for the first search. The new
    // one lies within the domain and may equal the old one, in which case both searches must give
    // the same count.
    k.hi[j - 1] = rng.in(k.lo[j - 1], k.hi[j - 1]);
    const std::string script =
        "  thisQelModel.generate();\n  cp.param.SearchType = \"DepthFirst\";\n"
        "  cp.param.Workers = 1;\n  var count; var round = 0;\n" +
        search + "  thisQelModel.x[" + std::to_string(j) + "].UB = " + std::to_string(k.hi[j - 1]) + ";\n" + search +
        "  writeln(\"solve \", cp.solve());\n";
    cp_.setParameter("LogVerbosity", "Quiet");
    const std::string out = runMain(makeCpModel(knapsackModel(drawn, "", "", "main {\n" + script + "}\n")));
    const std::string context = "seed " + std::to_string(seed) + "\n" + knapsackModel(drawn, "", "", script) + out;
    const Knapsack* rounds[] = {&drawn, &k};
    for (int r = 0; r < 2; ++r) {
      // The line break belongs to the text searched for: without it an expected count of 1 would
      // also be found in 12.
      EXPECT_NE(out.find("count " + std::to_string(r) + " " + std::to_string(rounds[r]->solutions()) + "\n"),
                std::string::npos)
          << "round " << r << " enumeration " << rounds[r]->solutions() << "\n"
          << context;
      // Started anew in each round, since the second search may give solutions that the first one
      // gave as well.
      std::vector<std::vector<int>> seen;
      for (const auto& line : linesOf(out, "solution")) {
        if (line[1] != std::to_string(r)) continue;
        std::vector<int> x;
        // The first two words are "solution" and the round; the values follow in the order of the
        // columns.
        for (std::size_t v = 2; v < line.size(); ++v) x.push_back(std::stoi(line[v]));
        EXPECT_EQ(rounds[r]->faultOf(x), "") << context;
        EXPECT_EQ(std::count(seen.begin(), seen.end(), x), 0) << "a solution twice\n" << context;
        seen.push_back(x);
      }
    }
    // The plain solve after both searches still works under the narrowed bound, so it is compared
    // with the changed copy.
    EXPECT_NE(out.find(std::string("solve ") + (k.solutions() > 0 ? "true" : "false")), std::string::npos) << context;
    EXPECT_EQ(out.find("ERROR"), std::string::npos) << context;
    if (HasFailure()) break;
  }
}

}  // namespace script_bindings_sweep
