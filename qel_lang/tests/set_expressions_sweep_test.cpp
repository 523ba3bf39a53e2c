// Seeded random models whose data computes sets of integers, floats and texts, tuple sets (keyed
// and not) and values read out of them: set algebra, navigation, positions, comprehensions,
// aggregates, slices by a field, tuple-indexed arrays, tuple sets built from other sets and
// set-valued tuple fields. Their data is written in the model or read from a data file. A
// post-processing block prints every computed element; the text is compared with what a reference
// written here from the language's rules computes, order of the elements included: a set keeps its
// first insertion order and ignores duplicates, the algebra keeps the left operand's order (a union
// appends the right's new elements, a symmetric difference is the left's difference followed by the
// right's), a sorted set is ascending. Models that use a set wrongly (a position or step out of
// range, the first element of an empty set, a key that no tuple has, a key given twice with other
// fields, a value not in the set) must end in the named error.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <functional>
#include <random>
#include <sstream>
#include <string>
#include <type_traits>
#include <vector>

#include "script_test_support.h"
#include "sweep_seeds.h"

namespace set_expressions_sweep {

// ---- the reference ----

template <class T>
void addUnique(std::vector<T>& set, const T& value) {
  if (std::find(set.begin(), set.end(), value) == set.end()) set.push_back(value);
}
template <class T>
bool holds(const std::vector<T>& set, const T& value) {
  return std::find(set.begin(), set.end(), value) != set.end();
}
template <class T>
std::vector<T> asSet(const std::vector<T>& values) {
  std::vector<T> set;
  for (const T& v : values) addUnique(set, v);
  return set;
}
template <class T>
std::vector<T> unionOf(const std::vector<T>& l, const std::vector<T>& r) {
  std::vector<T> out = l;
  for (const T& v : r) addUnique(out, v);
  return out;
}
template <class T>
std::vector<T> interOf(const std::vector<T>& l, const std::vector<T>& r) {
  std::vector<T> out;
  for (const T& v : l)
    if (holds(r, v)) out.push_back(v);
  return out;
}
template <class T>
std::vector<T> diffOf(const std::vector<T>& l, const std::vector<T>& r) {
  std::vector<T> out;
  for (const T& v : l)
    if (!holds(r, v)) out.push_back(v);
  return out;
}
template <class T>
std::vector<T> symdiffOf(const std::vector<T>& l, const std::vector<T>& r) {
  return unionOf(diffOf(l, r), diffOf(r, l));
}

// The printed forms of the post-processing block: numbers as the stream writes them, texts in a
// set or a tuple quoted.
std::string show(long long v) { return std::to_string(v); }
std::string show(double v) {
  std::ostringstream out;
  out << v;
  return out.str();
}
std::string show(const std::string& v) { return "\"" + v + "\""; }
template <class T>
std::string show(const std::vector<T>& set) {
  std::string out = "{";
  for (std::size_t i = 0; i < set.size(); ++i) out += (i > 0 ? " " : "") + show(set[i]);
  return out + "}";
}

// A keyed tuple <id, nm, w, q> and a tuple without keys <a, b>.
struct Row {
  long long id;
  std::string nm;
  double w;
  long long q;
  bool operator==(const Row& o) const { return id == o.id && nm == o.nm && w == o.w && q == o.q; }
};
std::string show(const Row& r) { return "<" + show(r.id) + " " + show(r.nm) + " " + show(r.w) + " " + show(r.q) + ">"; }
struct Pair {
  long long a;
  std::string b;
  bool operator==(const Pair& o) const { return a == o.a && b == o.b; }
};
std::string show(const Pair& p) { return "<" + show(p.a) + " " + show(p.b) + ">"; }

// Text of a list of values as the model and the data file write it (tuples with commas).
std::string literal(long long v) { return std::to_string(v); }
// A float literal always has its point: a set written with integers only is a set of integers.
std::string literal(double v) {
  std::string text = show(v);
  return text.find('.') == std::string::npos ? text + ".0" : text;
}
std::string literal(const std::string& v) { return "\"" + v + "\""; }
std::string literal(const Row& r) {
  return "<" + literal(r.id) + ", " + literal(r.nm) + ", " + literal(r.w) + ", " + literal(r.q) + ">";
}
std::string literal(const Pair& p) { return "<" + literal(p.a) + ", " + literal(p.b) + ">"; }
template <class T>
std::string literal(const std::vector<T>& values) {
  std::string out = "{";
  for (std::size_t i = 0; i < values.size(); ++i) out += (i > 0 ? ", " : "") + literal(values[i]);
  return out + "}";
}

long long truncatedMod(long long a, long long b) { return a % b; }

// ---- the generator ----

class Generator {
public:
  explicit Generator(unsigned seed) : rng_(seed) {}

  int between(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng_); }
  bool coin() { return between(0, 1) == 1; }
  template <class T>
  const T& pick(const std::vector<T>& values) {
    return values[static_cast<std::size_t>(between(0, static_cast<int>(values.size()) - 1))];
  }
  // Values drawn with repeats, as data holds them.
  std::vector<long long> ints(int most) {
    std::vector<long long> out(static_cast<std::size_t>(between(0, most)));
    for (long long& v : out) v = between(-6, 9);
    return out;
  }
  std::vector<double> floats(int most) {
    std::vector<double> out(static_cast<std::size_t>(between(0, most)));
    for (double& v : out) v = between(-20, 20) / 4.0;
    return out;
  }
  std::vector<std::string> texts(int most) {
    std::vector<std::string> out(static_cast<std::size_t>(between(0, most)));
    for (std::string& v : out) v = "k" + std::to_string(between(0, 7));
    return out;
  }

private:
  std::mt19937 rng_;
};

// The other way a data file writes the same value: items apart by blanks, whole floats without
// their point (the set's type makes them floats).
std::string dataForm(const std::string& value) {
  std::string out;
  for (std::size_t i = 0; i < value.size(); ++i) {
    if (value.compare(i, 2, ", ") == 0) {
      out += ' ';
      ++i;
    } else if (value.compare(i, 2, ".0") == 0 && (i + 2 == value.size() || !std::isdigit(value[i + 2]))) {
      ++i;
    } else {
      out += value[i];
    }
  }
  return out;
}

// A model, its data file and the text its post-processing block prints.
struct Model {
  std::string text;
  std::string data;
  std::string expected;
  // Declares a data element, in the model or, with its value, in the data file.
  void declare(Generator& g, const std::string& type, const std::string& name, const std::string& value,
               const std::string& indexes = "") {
    if (g.coin()) {
      text += type + " " + name + indexes + " = " + value + ";\n";
    } else {
      text += type + " " + name + indexes + " = ...;\n";
      data += name + " = " + (g.coin() ? dataForm(value) : value) + ";\n";
    }
  }
  // A computed element and the printout of its reference value.
  void compute(const std::string& declaration, const std::string& name, const std::string& value) {
    text += declaration + "\n";
    prints_ += "  writeln(\"" + name + " \", " + name + ");\n";
    expected += name + " " + value + "\n";
  }
  std::string finish() const {
    return text + "dvar float+ x in 0..1;\nmaximize x;\nsubject to {}\nexecute {\n" + prints_ + "}\n";
  }

private:
  std::string prints_;
};

// The navigation of a set X named `name`: first, last, item, ord, next/prev (inside the set),
// nextc/prevc (any step), card, and a membership test.
template <class T>
void navigate(Generator& g, Model& m, const std::string& type, const std::string& name, const std::vector<T>& set,
              const T& outside, int& counter) {
  auto id = [&](const char* what) { return std::string(what) + std::to_string(++counter); };
  const long long n = static_cast<long long>(set.size());
  std::string c = id("c");
  m.compute("int " + c + " = card(" + name + ");", c, show(n));
  std::string in = id("in");
  const T probe = n > 0 && g.coin() ? g.pick(set) : outside;
  m.compute("int " + in + " = " + literal(probe) + " in " + name + ";", in,
            show(static_cast<long long>(holds(set, probe))));
  if (n == 0) return;
  auto text = [](const T& v) {
    if constexpr (std::is_same_v<T, std::string>)
      return v;
    else
      return show(v);
  };
  // Scalars of texts print without quotes.
  auto value = text;
  std::string f = id("f"), l = id("l");
  m.compute(type + " " + f + " = first(" + name + ");", f, value(set.front()));
  m.compute(type + " " + l + " = last(" + name + ");", l, value(set.back()));
  const long long i = g.between(0, static_cast<int>(n) - 1);
  const T& at = set[static_cast<std::size_t>(i)];
  std::string it = id("it"), o = id("o");
  m.compute(type + " " + it + " = item(" + name + ", " + show(i) + ");", it, value(at));
  m.compute("int " + o + " = ord(" + name + ", " + literal(at) + ");", o, show(i));
  const long long k = g.between(1, 3);
  if (i + k < n) {
    std::string nx = id("nx");
    m.compute(type + " " + nx + " = next(" + name + ", " + literal(at) + ", " + show(k) + ");", nx,
              value(set[static_cast<std::size_t>(i + k)]));
  }
  if (i - k >= 0) {
    std::string pv = id("pv");
    m.compute(type + " " + pv + " = prev(" + name + ", " + literal(at) + ", " + show(k) + ");", pv,
              value(set[static_cast<std::size_t>(i - k)]));
  }
  const long long step = g.between(0, static_cast<int>(2 * n + 1));
  std::string nc = id("nc"), pc = id("pc");
  m.compute(type + " " + nc + " = nextc(" + name + ", " + literal(at) + ", " + show(step) + ");", nc,
            value(set[static_cast<std::size_t>((i + step) % n)]));
  m.compute(type + " " + pc + " = prevc(" + name + ", " + literal(at) + ", " + show(step) + ");", pc,
            value(set[static_cast<std::size_t>(((i - step) % n + n) % n)]));
}

// The algebra of two sets of one element type, plain and sorted.
template <class T>
void algebra(Generator& g, Model& m, const std::string& type, const std::string& l, const std::vector<T>& left,
             const std::string& r, const std::vector<T>& right, int& counter) {
  struct Op {
    const char* word;
    std::vector<T> (*apply)(const std::vector<T>&, const std::vector<T>&);
  };
  const Op ops[] = {{"union", unionOf<T>}, {"inter", interOf<T>}, {"diff", diffOf<T>}, {"symdiff", symdiffOf<T>}};
  for (const Op& op : ops) {
    std::vector<T> result = op.apply(left, right);
    int form = 0;
    if constexpr (!std::is_same_v<T, Pair> && !std::is_same_v<T, Row>) {
      form = g.between(0, 2);
      if (form == 1) std::sort(result.begin(), result.end());
      if (form == 2) std::sort(result.begin(), result.end(), std::greater<T>());
    }
    std::string name = "u" + std::to_string(++counter);
    const char* prefix = form == 0 ? "" : form == 1 ? "sorted " : "reversed ";
    m.compute(prefix + type + " " + name + " = " + l + " " + op.word + " " + r + ";", name, show(result));
  }
}

Model randomModel(unsigned seed) {
  Generator g(seed);
  Model m;
  int counter = 0;

  // Integer sets and a range (empty, negative or reversed bounds included).
  const std::vector<long long> a = g.ints(7), b = g.ints(7);
  m.declare(g, "{int}", "A", literal(a));
  m.declare(g, "{int}", "B", literal(b));
  const std::vector<long long> setA = asSet(a), setB = asSet(b);
  const int lo = g.between(-4, 5), hi = g.between(-4, 5);
  m.text += "range R = " + std::to_string(lo) + ".." + std::to_string(hi) + ";\n";
  std::vector<long long> setR;
  for (long long v = lo; v <= hi; ++v) setR.push_back(v);
  m.compute("{int} RS = asSet(R);", "RS", show(setR));
  m.compute("int RC = card(R);", "RC", show(static_cast<long long>(setR.size())));
  long long rsum = 0;
  for (long long v : setR) rsum += v;
  m.compute("int RSUM = sum(i in R) i;", "RSUM", show(rsum));
  m.compute("{int} SA = A;", "SA", show(setA));
  // Sorted sets declared with their data, written in any order.
  std::vector<long long> sortedA = setA;
  std::sort(sortedA.begin(), sortedA.end());
  m.declare(g, "sorted {int}", "A3", literal(a));
  m.compute("{int} SA3 = A3;", "SA3", show(sortedA));
  navigate(g, m, "int", "A3", sortedA, 60LL, counter);
  algebra(g, m, "{int}", "B", setB, "A3", sortedA, counter);
  algebra(g, m, "{int}", "A3", sortedA, "B", setB, counter);
  algebra(g, m, "{int}", "A", setA, "B", setB, counter);
  algebra(g, m, "{int}", "B", setB, "RS", setR, counter);
  navigate(g, m, "int", "A", setA, 100LL, counter);
  const std::vector<long long> ab = unionOf(setA, setB);
  m.compute("{int} AB = A union B;", "AB", show(ab));
  navigate(g, m, "int", "AB", ab, -100LL, counter);
  // The same readers over set expressions, which are computed, not stored.
  navigate(g, m, "int", "(A union B)", ab, -99LL, counter);
  std::vector<long long> evens;
  for (long long v : ab)
    if (truncatedMod(v, 2) == 0) evens.push_back(v);
  navigate(g, m, "int", "{i | i in AB : i mod 2 == 0}", evens, 98LL, counter);
  // Arrays of sets: a slice per remainder, read back one by one and united.
  m.text += "{int} MR[r in 0..2] = {i | i in AB : ftoi(abs(i)) mod 3 == r};\n";
  std::vector<long long> byRemainder[3];
  for (long long v : ab) byRemainder[(v < 0 ? -v : v) % 3].push_back(v);
  const int rr = g.between(0, 2);
  m.compute("{int} MRR = MR[" + std::to_string(rr) + "];", "MRR", show(byRemainder[rr]));
  std::vector<long long> reunited = unionOf(unionOf(byRemainder[2], byRemainder[0]), byRemainder[1]);
  m.compute("{int} MRU = union(r in 0..2) MR[(r + 2) mod 3];", "MRU", show(reunited));
  m.compute(
      "int MRC = sum(r in 0..2) card(MR[r]) * (r + 1);", "MRC",
      show(static_cast<long long>(byRemainder[0].size() + 2 * byRemainder[1].size() + 3 * byRemainder[2].size())));

  // A range read as a set, a conditional set and a union of sets built per element.
  navigate(g, m, "int", "RS", setR, 77LL, counter);
  const long long cut = g.between(0, 4);
  m.compute("{int} CS = card(A) > " + show(cut) + " ? A : B;", "CS",
            show(static_cast<long long>(setA.size()) > cut ? setA : setB));
  std::vector<long long> spread;
  for (long long v : setA) {
    addUnique(spread, v);
    addUnique(spread, v * 2 - 1);
  }
  m.compute("{int} US = union(i in A) {i, i * 2 - 1};", "US", show(spread));
  std::vector<long long> nonNeg;
  for (long long v = std::max(lo, 0); v <= hi; ++v) nonNeg.push_back(v);
  m.compute("{int} RP = {i | i in " + std::to_string(lo) + ".." + std::to_string(hi) + " : i >= 0};", "RP",
            show(nonNeg));

  // An ordered set keeps the insertion order; ordered pairs follow the positions in the set.
  m.compute("ordered {int} OBA = B union A;", "OBA", show(unionOf(setB, setA)));
  m.text += "tuple II {int x; int y;}\n";
  std::vector<std::string> pairs;
  for (std::size_t p = 0; p < ab.size(); ++p)
    for (std::size_t q = p + 1; q < ab.size(); ++q) pairs.push_back("<" + show(ab[p]) + " " + show(ab[q]) + ">");
  std::string pairText = "{";
  for (std::size_t p = 0; p < pairs.size(); ++p) pairText += (p > 0 ? " " : "") + pairs[p];
  m.compute("{II} OP = {<i, j> | ordered i, j in AB};", "OP", pairText + "}");

  // Comprehensions and aggregates over filtered integer sets.
  const long long t = g.between(-3, 6), r = g.between(-2, 2), mul = g.pick(std::vector<long long>{-1, 2, 3});
  std::vector<long long> above, images, absolutes;
  long long total = 0, count = 0;
  for (long long v : ab) {
    if (v > t) {
      above.push_back(v);
      total += v;
    }
    if (truncatedMod(v, 3) == r) addUnique(images, v * mul + t);
    addUnique(absolutes, v < 0 ? -v : v);
    if (v != t) ++count;
  }
  m.compute("{int} CA = {i | i in A union B : i > " + show(t) + "};", "CA", show(above));
  m.compute("{int} CI = {i * " + show(mul) + " + " + show(t) + " | i in AB : i mod 3 == " + show(r) + "};", "CI",
            show(images));
  m.compute("{int} CB = {ftoi(abs(i)) | i in AB};", "CB", show(absolutes));
  m.compute("int SUMA = sum(i in AB : i > " + show(t) + ") i;", "SUMA", show(total));
  m.compute("int CNT = card({i | i in AB : i != " + show(t) + "});", "CNT", show(count));
  m.compute("int SOME = sum(i in AB : i != " + show(t) + ") 1;", "SOME", show(count));
  if (!above.empty()) {
    m.compute("int MINA = min(i in AB : i > " + show(t) + ") i;", "MINA",
              show(*std::min_element(above.begin(), above.end())));
    m.compute("int MAXA = max(i in AB : i > " + show(t) + ") i;", "MAXA",
              show(*std::max_element(above.begin(), above.end())));
  }

  // Float sets.
  const std::vector<double> f = g.floats(6), h = g.floats(6);
  m.declare(g, "{float}", "F", literal(f));
  m.declare(g, "{float}", "H", literal(h));
  const std::vector<double> setF = asSet(f), setH = asSet(h);
  m.compute("{float} SF = F;", "SF", show(setF));
  algebra(g, m, "{float}", "F", setF, "H", setH, counter);
  navigate(g, m, "float", "F", setF, 99.5, counter);
  navigate(g, m, "float", "(F union H)", unionOf(setF, setH), 98.5, counter);
  const double th = g.between(-8, 8) / 4.0;
  std::vector<double> bigger;
  double fsum = 0;
  for (double v : unionOf(setF, setH))
    if (v >= th) {
      bigger.push_back(v);
      fsum += v;
    }
  m.compute("{float} FC = {v | v in F union H : v >= " + show(th) + "};", "FC", show(bigger));
  m.compute("float FS = sum(v in F union H : v >= " + show(th) + ") v;", "FS", show(fsum));
  if (!setF.empty()) {
    m.compute("float FMAX = max(v in F) v;", "FMAX", show(*std::max_element(setF.begin(), setF.end())));
    m.compute("float FMIN = min(v in F) v;", "FMIN", show(*std::min_element(setF.begin(), setF.end())));
  }

  // Sets of texts.
  const std::vector<std::string> s = g.texts(6), u = g.texts(6);
  m.declare(g, "{string}", "S", literal(s));
  m.declare(g, "{string}", "U", literal(u));
  const std::vector<std::string> setS = asSet(s), setU = asSet(u);
  m.compute("{string} SS = S;", "SS", show(setS));
  std::vector<std::string> downS = setS;
  std::sort(downS.begin(), downS.end(), std::greater<std::string>());
  m.declare(g, "reversed {string}", "S3", literal(s));
  m.compute("{string} SS3 = S3;", "SS3", show(downS));
  navigate(g, m, "string", "S3", downS, std::string("zy"), counter);
  algebra(g, m, "{string}", "S", setS, "U", setU, counter);
  navigate(g, m, "string", "S", setS, std::string("zz"), counter);
  navigate(g, m, "string", "(S symdiff U)", symdiffOf(setS, setU), std::string("zx"), counter);
  const std::string skip = "k" + std::to_string(g.between(0, 7));
  std::vector<std::string> kept;
  for (const std::string& v : unionOf(setU, setS))
    if (v != skip) kept.push_back(v);
  m.compute("{string} SC = {v | v in U union S : v != \"" + skip + "\"};", "SC", show(kept));

  // A keyed tuple set (exact duplicate rows in the data) and tuple sets without keys.
  m.text += "tuple P {key int id; string nm; float w; int q;}\ntuple Q {int a; string b;}\n";
  std::vector<Row> rows;
  std::vector<long long> ids;
  for (int n = g.between(0, 6); n > 0; --n) {
    const long long key = g.between(1, 9);
    if (holds(ids, key)) continue;
    ids.push_back(key);
    rows.push_back(Row{key, "k" + std::to_string(g.between(0, 3)), g.between(-8, 8) / 2.0, g.between(-3, 5)});
  }
  std::vector<Row> written = rows;
  if (!rows.empty() && g.coin())
    written.insert(written.begin() + g.between(0, static_cast<int>(rows.size())), g.pick(rows));
  m.declare(g, "{P}", "T", literal(written));
  // The set keeps the first of two equal rows where the data has it.
  rows = asSet(written);
  m.compute("{P} TT = T;", "TT", show(rows));
  std::vector<Pair> v1, v2;
  for (int n = g.between(0, 5); n > 0; --n) v1.push_back(Pair{g.between(0, 3), "k" + std::to_string(g.between(0, 2))});
  for (int n = g.between(0, 5); n > 0; --n) v2.push_back(Pair{g.between(0, 3), "k" + std::to_string(g.between(0, 2))});
  m.declare(g, "{Q}", "V", literal(v1));
  m.declare(g, "{Q}", "W", literal(v2));
  algebra(g, m, "{Q}", "V", asSet(v1), "W", asSet(v2), counter);

  const long long qmin = g.between(-2, 3);
  const std::string field = "k" + std::to_string(g.between(0, 3));
  std::vector<Row> filtered, named, inS;
  std::vector<long long> lightIds;
  long long fieldSum = 0, cellSum = 0;
  for (const Row& row : rows) {
    if (row.q > qmin) filtered.push_back(row);
    if (row.w <= th) addUnique(lightIds, row.id);
    if (row.nm == field) {
      named.push_back(row);
      fieldSum += row.q;
    }
    if (holds(setS, row.nm)) inS.push_back(row);
    if (row.w > th) cellSum += row.q * 2 + row.id;
  }
  m.compute("{P} TF = {t | t in T : t.q > " + show(qmin) + "};", "TF", show(filtered));
  m.compute("{int} TI = {t.id | t in T : t.w <= " + show(th) + "};", "TI", show(lightIds));
  m.compute("{P} TN = {<i, n, w, q> | <i, n, w, q> in T : n == \"" + field + "\"};", "TN", show(named));
  m.compute("int TQ = sum(<i, n, w, q> in T : n == \"" + field + "\") q;", "TQ", show(fieldSum));
  m.compute("{P} TS = {t | t in T : t.nm in S};", "TS", show(inS));
  std::vector<std::string> names;
  for (const Row& row : rows) addUnique(names, row.nm);
  m.compute("{string} TNM = {t.nm | t in T};", "TNM", show(names));
  std::vector<std::string> idPairs;
  for (std::size_t p = 0; p < rows.size(); ++p)
    for (std::size_t q = p + 1; q < rows.size(); ++q)
      if (rows[p].q <= rows[q].q) idPairs.push_back("<" + show(rows[p].id) + " " + show(rows[q].id) + ">");
  std::string idPairText = "{";
  for (std::size_t p = 0; p < idPairs.size(); ++p) idPairText += (p > 0 ? " " : "") + idPairs[p];
  m.compute("{II} TOP = {<t.id, u.id> | ordered t, u in T : t.q <= u.q};", "TOP", idPairText + "}");
  m.compute("int TC = card(T);", "TC", show(static_cast<long long>(rows.size())));
  // An array indexed by the tuple set, its cells written in the set's order.
  std::vector<long long> caps;
  long long capSum = 0;
  for (const Row& row : rows) {
    caps.push_back(g.between(-5, 20));
    if (row.q > qmin) capSum += caps.back();
  }
  std::string capText = "[";
  for (std::size_t i = 0; i < caps.size(); ++i) capText += (i > 0 ? ", " : "") + show(caps[i]);
  m.declare(g, "int", "cap", capText + "]", "[T]");
  m.compute("int TCAP = sum(t in T : t.q > " + show(qmin) + ") cap[t];", "TCAP", show(capSum));
  // The algebra of keyed sets whose common keys hold equal tuples.
  std::vector<Row> other;
  for (const Row& row : rows)
    if (g.coin()) other.push_back(row);
  for (long long key = 10; key < 10 + g.between(0, 2); ++key) other.push_back(Row{key, "k9", 0.5, key});
  std::shuffle(other.begin(), other.end(), std::mt19937(seed));
  m.declare(g, "{P}", "T2", literal(other));
  algebra(g, m, "{P}", "T", rows, "T2", other, counter);
  m.text += "int qa[t in T] = t.q * 2 + t.id;\n";
  m.compute("int TA = sum(t in T : t.w > " + show(th) + ") qa[t];", "TA", show(cellSum));
  if (!rows.empty()) {
    const Row& row = g.pick(rows);
    m.compute("int TK = item(T, <" + show(row.id) + ">).q;", "TK", show(row.q));
    m.compute("int TFI = first(T).id;", "TFI", show(rows.front().id));
    m.compute("int TLA = last(T).q;", "TLA", show(rows.back().q));
    m.compute("int TO = ord(T, " + literal(row) + ");", "TO",
              show(static_cast<long long>(std::find(rows.begin(), rows.end(), row) - rows.begin())));
  }

  // Sorted tuple sets follow their keys (every field without keys); tuples navigate as sets do.
  std::vector<Row> byId = rows;
  std::sort(byId.begin(), byId.end(), [](const Row& x, const Row& y) { return x.id < y.id; });
  m.compute("sorted {P} TSO = T;", "TSO", show(byId));
  std::reverse(byId.begin(), byId.end());
  m.compute("reversed {P} TRO = T;", "TRO", show(byId));
  std::vector<Pair> vw = unionOf(asSet(v1), asSet(v2));
  std::sort(vw.begin(), vw.end(), [](const Pair& x, const Pair& y) { return x.a != y.a ? x.a < y.a : x.b < y.b; });
  m.compute("sorted {Q} VWS = V union W;", "VWS", show(vw));
  if (rows.size() >= 2) {
    const std::size_t i = static_cast<std::size_t>(g.between(0, static_cast<int>(rows.size()) - 2));
    m.compute("int TNX = next(T, " + literal(rows[i]) + ").id;", "TNX", show(rows[i + 1].id));
    m.compute("int TPV = prevc(T, " + literal(rows[i]) + ").q;", "TPV",
              show(rows[(i + rows.size() - 1) % rows.size()].q));
    m.compute("string TIT = item(T, " + show(static_cast<long long>(i + 1)) + ").nm;", "TIT", rows[i + 1].nm);
  }
  // An array of tuple sets indexed by the texts, each a slice of T by its field.
  m.text += "{P} BN[n in {\"k0\", \"k1\", \"k2\", \"k3\"}] = {t | t in T : t.nm == n};\n";
  std::vector<Row> slice;
  for (const Row& row : rows)
    if (row.nm == field) slice.push_back(row);
  m.compute("{P} BNF = BN[\"" + field + "\"];", "BNF", show(slice));

  // Tuples built from two sets, with a filter over both.
  std::vector<Pair> built;
  for (long long i : setA)
    for (const std::string& x : setS)
      if (i > t || x == field) addUnique(built, Pair{i, x});
  m.compute("{Q} QB = {<i, x> | i in A, x in S : i > " + show(t) + " || x == \"" + field + "\"};", "QB", show(built));

  // Set-valued fields: their union, their sizes and a filter on one.
  m.text += "tuple G {string g; {int} m;}\n";
  std::vector<std::vector<long long>> groups(static_cast<std::size_t>(g.between(0, 4)));
  std::string gsText = "{";
  std::vector<long long> all;
  long long sizes = 0;
  std::vector<std::string> holding;
  for (std::size_t i = 0; i < groups.size(); ++i) {
    groups[i] = g.ints(4);
    const std::vector<long long> members = asSet(groups[i]);
    gsText += std::string(i > 0 ? ", " : "") + "<\"g" + std::to_string(i) + "\", " + literal(groups[i]) + ">";
    for (long long v : members) addUnique(all, v);
    sizes += static_cast<long long>(members.size());
    if (holds(members, t)) holding.push_back("g" + std::to_string(i));
  }
  m.declare(g, "{G}", "GS", gsText + "}");
  m.compute("{int} GU = union(x in GS) x.m;", "GU", show(all));
  m.compute("int GC = sum(x in GS) card(x.m);", "GC", show(sizes));
  m.compute("{string} GH = {x.g | x in GS : " + show(t) + " in x.m};", "GH", show(holding));
  return m;
}

// A model that uses a set wrongly and the error it must end in.
struct WrongModel {
  Model model;
  std::string message;
};

// The wrong navigation of a non-empty set: a position, or a step from an element, that leaves it.
template <class T>
std::string wrongNavigation(Generator& g, Model& m, const std::string& type, const std::string& name,
                            const std::vector<T>& set, const T& outside) {
  auto text = [](const T& v) {
    if constexpr (std::is_same_v<T, std::string>)
      return v;
    else
      return show(v);
  };
  const int n = static_cast<int>(set.size());
  const int i = g.between(0, n - 1);
  const T& at = set[static_cast<std::size_t>(i)];
  switch (g.between(0, 3)) {
    case 0: {
      const int p = g.coin() ? n + g.between(0, 2) : -1 - g.between(0, 2);
      m.text += type + " s = item(" + name + ", " + std::to_string(p) + ");\n";
      return "Invalid index " + std::to_string(p) + " for " + name + ".";
    }
    case 1: {
      const int k = n - i + g.between(0, 2);
      m.text += type + " s = next(" + name + ", " + literal(at) + ", " + std::to_string(k) + ");\n";
      return "No element follows " + text(at) + " for next().";
    }
    case 2: {
      const int k = i + 1 + g.between(0, 2);
      m.text += type + " s = prev(" + name + ", " + literal(at) + ", " + std::to_string(k) + ");\n";
      return "No element follows " + text(at) + " for prev().";
    }
    default:
      m.text += "int s = ord(" + name + ", " + literal(outside) + ");\n";
      return "Value " + text(outside) + " is not in set " + name + ".";
  }
}

WrongModel randomWrongModel(unsigned seed) {
  Generator g(seed);
  WrongModel w;
  Model& m = w.model;
  m.text += "tuple P {key int id; string nm; int q;}\n";
  switch (g.between(0, 7)) {
    case 0: {
      std::vector<long long> a = g.ints(6);
      a.push_back(g.between(-6, 9));
      m.declare(g, "{int}", "A", literal(a));
      w.message = wrongNavigation(g, m, "int", "A", asSet(a), 50LL);
      break;
    }
    case 1: {
      std::vector<double> f = g.floats(5);
      f.push_back(0.25);
      m.declare(g, "{float}", "F", literal(f));
      w.message = wrongNavigation(g, m, "float", "F", asSet(f), 7.75);
      break;
    }
    case 2: {
      std::vector<std::string> s = g.texts(5);
      s.push_back("k1");
      m.declare(g, "{string}", "S", literal(s));
      w.message = wrongNavigation(g, m, "string", "S", asSet(s), std::string("zz"));
      break;
    }
    case 3: {
      // The first or last element of a set that the filter leaves empty.
      const std::vector<long long> a = g.ints(5);
      m.declare(g, "{int}", "A", literal(a));
      const char* kinds[] = {
          "{int} E = {i | i in A : i > 10};\nint s = ", "{string} E = {\"k\" | i in A : i > 10};\nstring s = ",
          "{P} E = {<i, \"k\", i> | i in A : i > 10};\nint s = "};
      const int kind = g.between(0, 2);
      m.text += std::string(kinds[kind]) + (g.coin() ? "first" : "last") + "(E)" + (kind == 2 ? ".q" : "") + ";\n";
      w.message = "Empty collection: E.";
      break;
    }
    case 4: {
      // A key that no tuple has.
      std::vector<std::string> rows;
      for (int id = 1; id <= g.between(0, 4); ++id)
        rows.push_back("<" + std::to_string(id) + ", \"k" + std::to_string(id) + "\", " + std::to_string(id * 3) + ">");
      std::string text = "{";
      for (std::size_t i = 0; i < rows.size(); ++i) text += (i > 0 ? ", " : "") + rows[i];
      m.declare(g, "{P}", "T", text + "}");
      const int key = g.coin() ? 0 : 5 + g.between(0, 3);
      m.text += "int s = item(T, <" + std::to_string(key) + ">).q;\n";
      w.message = "Invalid index <" + std::to_string(key) + "> for";
      break;
    }
    case 6: {
      // A step off the end of a tuple set, or a tuple that it does not hold.
      m.text += "tuple K {key int id; int q;}\n";
      const int n = g.between(1, 4);
      std::string text = "{";
      for (int id = 1; id <= n; ++id)
        text += std::string(id > 1 ? ", " : "") + "<" + std::to_string(id) + ", " + std::to_string(id * 2) + ">";
      m.declare(g, "{K}", "T", text + "}");
      const int id = g.between(1, n);
      const std::string tuple = "<" + std::to_string(id) + "," + std::to_string(id * 2) + ">";
      const std::string written = "<" + std::to_string(id) + ", " + std::to_string(id * 2) + ">";
      if (g.coin()) {
        m.text += "int s = next(T, " + written + ", " + std::to_string(n - id + 1) + ").q;\n";
        w.message = "No element follows " + tuple + " for next().";
      } else if (g.coin()) {
        m.text += "int s = prev(T, " + written + ", " + std::to_string(id) + ").q;\n";
        w.message = "No element follows " + tuple + " for prev().";
      } else {
        m.text += "int s = ord(T, <" + std::to_string(id) + ", 1>);\n";
        w.message = "Value <" + std::to_string(id) + ",1> is not in set T.";
      }
      break;
    }
    case 7: {
      // The same over a computed set, which has no name.
      std::vector<long long> a = g.ints(5);
      a.push_back(g.between(-6, 9));
      m.declare(g, "{int}", "A", literal(a));
      const long long n = static_cast<long long>(asSet(a).size());
      if (g.coin()) {
        m.text += "int s = ord(A union A, 40);\n";
        w.message = "Value 40 is not in the set.";
      } else {
        m.text += "int s = item(A union A, " + show(n) + ");\n";
        w.message = "Invalid index " + show(n) + " for";
      }
      break;
    }
    default: {
      // Two tuples of one key with other fields, in the data.
      const int key = g.between(1, 4);
      std::string text = "{";
      for (int id = 1; id <= 4; ++id) text += "<" + std::to_string(id) + ", \"a\", 1>, ";
      const std::string clash = "<" + std::to_string(key) + ", \"b\", 1>";
      if (g.coin()) {
        text += clash + "}";
        m.declare(g, "{P}", "T", text);
        m.text += "int s = card(T);\n";
        w.message = "Duplicate key in T: <" + std::to_string(key) + ">.";
      } else {
        // The union of two sets that hold one key with other fields.
        text.resize(text.size() - 2);
        m.declare(g, "{P}", "T", text + "}");
        m.declare(g, "{P}", "U", "{<7, \"c\", 2>, " + clash + "}");
        const bool left = g.coin();
        m.text += std::string(g.coin() ? "sorted " : "") + "{P} V = " + (left ? "T union U" : "U union T") +
                  ";\nint s = card(V);\n";
        w.message = std::string("Duplicate key in ") + (left ? "T" : "U") + ": <" + std::to_string(key) + ">.";
      }
      break;
    }
  }
  m.compute("", "s", "");
  return w;
}

class SetExpressionsSweepTest : public KivQelScriptTest {
protected:
  // Runs the model; on a mismatch the model and its data are shown.
  void expectPrintout(const Model& m, unsigned seed) {
    dataText_ = m.data;
    const std::string out = run(m.finish());
    EXPECT_EQ(out, m.expected) << "seed " << seed << "\n" << m.finish() << "--- data\n" << m.data;
  }
};

// The seeds come in blocks of 50, one fixture (one environment) each; eight blocks in the usual run,
// eighty with KIV_LARGE_TESTS set; KIV_SWEEP_SEEDS=first:count: the blocks from first that hold
// count seeds.
constexpr unsigned SeedsPerBlock = 50;
int blockCount() {
  return sweepBlocks((std::getenv("KIV_LARGE_TESTS") != nullptr ? 80 : 8) * SeedsPerBlock, SeedsPerBlock);
}

class SetExpressionsSweepBlockTest : public SetExpressionsSweepTest, public ::testing::WithParamInterface<int> {
protected:
  unsigned firstSeed() const { return sweepSeeds(1, 0).first + static_cast<unsigned>(GetParam()) * SeedsPerBlock; }
};

// The post-processing block reads s, so that it is computed; nothing is printed.
TEST_P(SetExpressionsSweepBlockTest, WrongUsesEndInTheirErrors) {
  for (unsigned seed = firstSeed(); seed < firstSeed() + SeedsPerBlock; ++seed) {
    const WrongModel w = randomWrongModel(seed);
    dataText_ = w.model.data;
    const std::string text = w.model.finish();
    const std::string out = run(text);
    EXPECT_NE(out.find(w.message), std::string::npos) << "seed " << seed << " expects " << w.message << "\n"
                                                      << out << text << "--- data\n"
                                                      << w.model.data;
    EXPECT_EQ(out.find("\ns "), std::string::npos) << out;
    if (HasFailure()) break;
  }
}

TEST_P(SetExpressionsSweepBlockTest, ComputedSetsMatchTheReference) {
  for (unsigned seed = firstSeed(); seed < firstSeed() + SeedsPerBlock; ++seed) {
    expectPrintout(randomModel(seed), seed);
    if (HasFailure()) break;
  }
}

INSTANTIATE_TEST_SUITE_P(Seeds, SetExpressionsSweepBlockTest, ::testing::Range(0, blockCount()));

}  // namespace set_expressions_sweep
