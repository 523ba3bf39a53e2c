// Small random scheduling models as users write them with `using CP;`: interval variables, one by
// one or as an array (optional, sized, with an intensity), precedences with delays, presence logic,
// no-overlap over interval arrays and over sequences (with transition matrices), the ordering
// constraints of a sequence and the attributes of an interval's neighbours in it, alternative, span
// and synchronize, cumul functions bounded over the horizon, a window or an interval, state
// functions held over intervals and windows, the interval accessors with absent values and the
// evaluation of a piecewise-linear function at a start, in objectives too; their data in the model,
// in a data file or as a tuple set. Each model is drawn once as its text and as the test's own
// reading of every constraint and of the objective over a schedule; an enumeration of every
// schedule of the horizon (and, with a sequence, every order of its present intervals) gives
// feasibility and the optimum. The model is generated, extracted and solved under the search types,
// the workers and presolve on and off, and every schedule the solver reports, read back through
// the solution values of the model's elements, is checked against every constraint.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <iostream>
#include <memory>
#include <numeric>
#include <optional>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "cp_sweep_support.h"
#include "kiv/int_fixed_array.h"
#include "kiv/map.h"
#include "kiv/tuple.h"
#include "kiv/tuple_collection.h"
#include "kiv/tuple_map.h"

namespace cp_sched_models_sweep_test {

// One interval of a schedule: absent, or present over [start, end) with its size.
struct Placed {
  bool present = false;
  int start = 0, end = 0, size = 0;
  bool operator==(const Placed&) const = default;
};

// A schedule of the model: every interval, then the order of the sequence's present intervals
// (their positions among the sequence's members).
struct Schedule {
  std::vector<Placed> at;
  std::vector<int> order;
};

using Holds = std::function<bool(const Schedule&)>;
using Value = std::function<double(const Schedule&)>;

// An interval variable of the model.
struct IntervalDecl {
  bool optional = false;
  int lo = 0, hi = 0;          // size range
  std::vector<int> intensity;  // the intensity over [0, H), 100 elsewhere; empty: none
};

struct Model {
  std::string text, data;
  int horizon = 0;
  std::vector<IntervalDecl> intervals;
  std::vector<int> sequence;  // the members of the sequence s (none when empty)
  bool array = false;         // the intervals are the cells of one array
  std::vector<std::pair<std::string, Holds>> constraints;
  int sense = 0;  // 1 minimize, -1 maximize, 0 none
  Value objective;
  bool accepts(const Schedule& s) const {
    for (const auto& c : constraints)
      if (!c.second(s)) return false;
    return true;
  }
  // The name of the first constraint the schedule breaks, empty when none.
  std::string broken(const Schedule& s) const {
    for (const auto& c : constraints)
      if (!c.second(s)) return c.first;
    return "";
  }
};

// The work of an interval over [start, end): its length, or the integral of its intensity in
// units of the granularity 100, rounded down (the intervals lie in [0, H]).
int workOf(const IntervalDecl& d, int start, int end) {
  if (d.intensity.empty()) return end - start;
  int work = 0;
  for (int t = start; t < end; ++t)
    work += t < 0 ? 0 : t < static_cast<int>(d.intensity.size()) ? d.intensity[static_cast<std::size_t>(t)] : 100;
  return work / 100;
}

// alternative(master, group, cardinality): a present master has that many members present, each
// at the master's times; an absent one none.
Holds alternativeHolds(std::size_t master, std::vector<std::size_t> group, int cardinality) {
  return [master, group = std::move(group), cardinality](const Schedule& s) {
    const Placed& m = s.at[master];
    int chosen = 0;
    for (std::size_t g : group) {
      if (!s.at[g].present) continue;
      ++chosen;
      if (!m.present || s.at[g].start != m.start || s.at[g].end != m.end) return false;
    }
    return chosen == (m.present ? cardinality : 0);
  };
}

// The name of an interval of the model: one of its own, or a cell of the array a.
std::string name(std::size_t i, bool array = false) {
  return array ? "a[" + std::to_string(i + 1) + "]" : "a" + std::to_string(i + 1);
}

// The position in the sequence of the neighbour of its member k in the schedule's order (the next
// one or the previous one): -1 at the edge of the order, -2 when the member is absent.
int neighbourPosition(const Schedule& s, int k, bool next) {
  const auto at = std::find(s.order.begin(), s.order.end(), k);
  if (at == s.order.end()) return -2;
  if (next ? at + 1 == s.order.end() : at == s.order.begin()) return -1;
  return next ? *(at + 1) : *(at - 1);
}

// The present members of the sequence in the order of the schedule, each end (plus the
// transition from its type to the next one's) before the next start; the transition applies to
// the direct successor only, or to every later interval.
bool sequenceOrdered(const Schedule& s, const std::vector<std::size_t>& seq,
                     const std::function<int(std::size_t, std::size_t)>& transition, bool direct) {
  for (std::size_t x = 0; x < s.order.size(); ++x)
    for (std::size_t y = x + 1; y < s.order.size(); ++y) {
      const auto a = static_cast<std::size_t>(s.order[x]), b = static_cast<std::size_t>(s.order[y]);
      const int delay = transition && (!direct || y == x + 1) ? transition(a, b) : 0;
      if (s.at[seq[a]].end + delay > s.at[seq[b]].start) return false;
    }
  return true;
}

class Drawer {
public:
  explicit Drawer(std::uint32_t seed) : rng_(seed) {}
  std::string name(std::size_t i) const { return cp_sched_models_sweep_test::name(i, m_.array); }
  int pick(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng_); }
  bool chance(int percent) { return pick(0, 99) < percent; }
  std::size_t any() { return static_cast<std::size_t>(pick(0, static_cast<int>(m_.intervals.size()) - 1)); }
  // Two distinct intervals.
  std::pair<std::size_t, std::size_t> two() {
    const std::size_t a = any();
    std::size_t b = any();
    while (b == a) b = any();
    return {a, b};
  }

  Model draw() {
    m_ = Model();
    decl_.str("");
    data_.str("");
    body_.clear();
    const int n = pick(2, 4);
    m_.horizon = n == 4 ? pick(0, 5) : n == 3 ? pick(0, 7) : pick(0, 8);
    if (chance(50)) {
      decl_ << "int H = ...;\n";
      data_ << "H = " << m_.horizon << ";\n";
    } else {
      decl_ << "int H = " << m_.horizon << ";\n";
    }
    // A third of the models declare one array of intervals, all optional or none, without
    // intensity.
    m_.array = chance(33);
    const bool allOptional = chance(45);
    for (int i = 0; i < n; ++i) {
      IntervalDecl d;
      d.optional = m_.array ? allOptional : chance(45);
      d.lo = pick(0, std::min(3, m_.horizon));
      d.hi = d.lo + (chance(40) ? pick(1, 2) : 0);
      if (!m_.array && chance(15)) {
        for (int t = 0; t < m_.horizon; ++t) d.intensity.push_back(chance(60) ? 100 : chance(50) ? 50 : 0);
      }
      m_.intervals.push_back(d);
    }
    declareIntervals();
    if (n >= 2 && chance(35)) drawSequence();
    const int count = pick(1, 4);
    for (int c = 0; c < count; ++c) drawConstraint();
    // Every interval is named by a constraint (one that no constraint names is not extracted).
    for (std::size_t i = 0; i < m_.intervals.size(); ++i)
      add("startOf(" + name(i) + ") >= 0", [](const Schedule&) { return true; });
    const int objective = pick(0, 2);
    if (objective != 0) {
      m_.sense = objective == 1 ? 1 : -1;
      drawObjective();
    }
    std::ostringstream text;
    text << "using CP;\n" << decl_.str();
    if (m_.sense != 0) text << objectiveText_;
    text << "subject to {\n";
    for (const std::string& line : body_) text << "  " << line << ";\n";
    text << "}\n";
    m_.text = text.str();
    m_.data = data_.str();
    return m_;
  }

private:
  void add(const std::string& text, Holds holds) {
    body_.push_back(text);
    m_.constraints.emplace_back(text, std::move(holds));
  }

  // A list of integers in the model or, half of the time, in the data file.
  void intArray(const std::string& arrayName, const std::vector<int>& items) {
    std::string list = "[";
    for (std::size_t i = 0; i < items.size(); ++i) list += (i ? ", " : "") + std::to_string(items[i]);
    list += "]";
    if (chance(50)) {
      decl_ << "int " << arrayName << "[1.." << items.size() << "] = ...;\n";
      data_ << arrayName << " = " << list << ";\n";
    } else {
      decl_ << "int " << arrayName << "[1.." << items.size() << "] = " << list << ";\n";
    }
  }

  // The step function of the values over [0, H), full speed over [H, H + 10) and 0 elsewhere
  // (an intensity whose integral over the time line is not finite is refused).
  static std::string stepwise(const std::vector<int>& values) {
    std::string text = "stepwise{ 0 -> 0; ";
    for (std::size_t t = 0; t < values.size(); ++t)
      text += std::to_string(values[t]) + " -> " + std::to_string(t + 1) + "; ";
    return text + "100 -> " + std::to_string(values.size() + 10) + "; 0 }";
  }

  void declareIntervals() {
    std::vector<int> lo, hi;
    for (const IntervalDecl& d : m_.intervals) {
      lo.push_back(d.lo);
      hi.push_back(d.hi);
    }
    intArray("lo", lo);
    intArray("hi", hi);
    if (m_.array) {
      decl_ << "dvar interval a[i in 1.." << m_.intervals.size() << "]" << (m_.intervals[0].optional ? " optional" : "")
            << " in 0..H size lo[i]..hi[i];\n";
      return;
    }
    for (std::size_t i = 0; i < m_.intervals.size(); ++i) {
      const IntervalDecl& d = m_.intervals[i];
      std::string intensity;
      if (!d.intensity.empty()) {
        // The intensity from 0 on, full outside the horizon: written in place or as a step function
        // of its own.
        std::vector<int> values = d.intensity;
        if (chance(50)) {
          decl_ << "stepFunction w" << i + 1 << " = " << stepwise(values) << ";\n";
          intensity = " intensity w" + std::to_string(i + 1);
        } else {
          intensity = " intensity " + stepwise(values);
        }
      }
      const std::string idx = std::to_string(i + 1);
      const std::string size = d.lo == d.hi && chance(50) ? "lo[" + idx + "]" : "lo[" + idx + "]..hi[" + idx + "]";
      decl_ << "dvar interval " << name(i) << (d.optional ? " optional" : "") << " in 0..H size " << size << intensity
            << ";\n";
    }
  }

  std::string list(const std::vector<std::size_t>& members) const {
    std::string text;
    for (std::size_t k = 0; k < members.size(); ++k) text += (k ? ", " : "") + name(members[k]);
    return text;
  }
  // A few distinct intervals (at least two) in a drawn order.
  std::vector<std::size_t> members(std::size_t least = 2) {
    std::vector<std::size_t> all(m_.intervals.size());
    std::iota(all.begin(), all.end(), 0);
    std::shuffle(all.begin(), all.end(), rng_);
    all.resize(static_cast<std::size_t>(pick(static_cast<int>(least), static_cast<int>(all.size()))));
    return all;
  }

  // A sequence over some intervals with types, no overlap on it with or without a transition
  // matrix given as a tuple set.
  void drawSequence() {
    const std::vector<std::size_t> seq = members();
    m_.sequence.assign(seq.begin(), seq.end());
    std::vector<int> types;
    for (std::size_t k = 0; k < seq.size(); ++k) types.push_back(pick(0, 1));
    intArray("ty", types);
    sequenceTypes_ = types;
    decl_ << "dvar sequence s in append(" << list(seq) << ") types ty;\n";
    const int kind = pick(0, 3);
    if (kind == 0) return;  // a sequence without no-overlap: its order is free
    if (kind == 1) {
      add("noOverlap(s)", [seq](const Schedule& s) { return sequenceOrdered(s, seq, {}, false); });
      return;
    }
    std::vector<std::vector<int>> matrix(2, std::vector<int>(2));
    decl_ << "tuple Setup { int t1; int t2; int time; };\n";
    std::string set = "{";
    for (int a = 0; a < 2; ++a)
      for (int b = 0; b < 2; ++b) {
        matrix[static_cast<std::size_t>(a)][static_cast<std::size_t>(b)] = pick(0, 2);
        set += "<" + std::to_string(a) + " " + std::to_string(b) + " " +
               std::to_string(matrix[static_cast<std::size_t>(a)][static_cast<std::size_t>(b)]) + ">";
      }
    set += "}";
    if (chance(50)) {
      decl_ << "{Setup} M = ...;\n";
      data_ << "M = " << set << ";\n";
    } else {
      std::string inModel;
      for (char c : set)
        inModel += c == ' '                         ? std::string(",")
                   : c == '<' && inModel.size() > 1 ? std::string(", <")
                                                    : std::string(1, c);
      decl_ << "{Setup} M = " << inModel << ";\n";
    }
    const bool direct = kind == 3;
    add(direct ? "noOverlap(s, M, 1)" : "noOverlap(s, M)", [seq, types, matrix, direct](const Schedule& s) {
      return sequenceOrdered(
          s, seq, [&](std::size_t a, std::size_t b) { return matrix[types[a]][types[b]]; }, direct);
    });
    sequenceTypes_ = types;
  }

  void drawConstraint() {
    const std::size_t n = m_.intervals.size();
    switch (pick(0, 9)) {
      case 0:
      case 1: {  // a precedence, with or without a delay
        static const char* const names[] = {"endBeforeEnd",   "startBeforeEnd",   "endAtEnd",   "startAtEnd",
                                            "endBeforeStart", "startBeforeStart", "endAtStart", "startAtStart"};
        const int kind = pick(0, 7);
        const auto [a, b] = two();
        const bool delayed = chance(60);
        const int delay = delayed ? pick(-2, 2) : 0;
        const std::string text = std::string(names[kind]) + "(" + name(a) + ", " + name(b) +
                                 (delayed ? ", " + std::to_string(delay) : std::string()) + ")";
        add(text, [kind, a, b, delay](const Schedule& s) {
          const Placed &x = s.at[a], &y = s.at[b];
          if (!x.present || !y.present) return true;
          const int from = (kind & 1) ? x.start : x.end, to = (kind & 4) ? y.start : y.end;
          return (kind & 2) ? from + delay == to : from + delay <= to;
        });
        return;
      }
      case 2: {  // presences in logic
        const auto [a, b] = two();
        switch (pick(0, 3)) {
          case 0:
            add("presenceOf(" + name(a) + ") => presenceOf(" + name(b) + ")",
                [a, b](const Schedule& s) { return !s.at[a].present || s.at[b].present; });
            return;
          case 1:
            add("presenceOf(" + name(a) + ") + presenceOf(" + name(b) + ") <= 1",
                [a, b](const Schedule& s) { return !(s.at[a].present && s.at[b].present); });
            return;
          case 2:
            add("presenceOf(" + name(a) + ") != presenceOf(" + name(b) + ")",
                [a, b](const Schedule& s) { return s.at[a].present != s.at[b].present; });
            return;
          default:
            add("!presenceOf(" + name(a) + ") || presenceOf(" + name(b) + ")",
                [a, b](const Schedule& s) { return !s.at[a].present || s.at[b].present; });
            return;
        }
      }
      case 3: {  // no overlap of intervals
        const std::vector<std::size_t> group = members();
        add("noOverlap(append(" + list(group) + "))", [group](const Schedule& s) {
          for (std::size_t x = 0; x < group.size(); ++x)
            for (std::size_t y = x + 1; y < group.size(); ++y) {
              const Placed &a = s.at[group[x]], &b = s.at[group[y]];
              if (a.present && b.present && a.end > b.start && b.end > a.start) return false;
            }
          return true;
        });
        return;
      }
      case 4: {  // an ordering of the sequence
        if (m_.sequence.empty()) break;
        const std::size_t k = m_.sequence.size();
        const auto a = static_cast<std::size_t>(pick(0, static_cast<int>(k) - 1));
        auto b = static_cast<std::size_t>(pick(0, static_cast<int>(k) - 1));
        while (b == a) b = static_cast<std::size_t>(pick(0, static_cast<int>(k) - 1));
        const std::size_t ia = m_.sequence[a], ib = m_.sequence[b];
        // The position of a member in the order, -1 when absent.
        auto position = [](const Schedule& s, std::size_t member) {
          const auto it = std::find(s.order.begin(), s.order.end(), static_cast<int>(member));
          return it == s.order.end() ? -1 : static_cast<int>(it - s.order.begin());
        };
        switch (pick(0, 3)) {
          case 0:
            add("first(s, " + name(ia) + ")", [a, position](const Schedule& s) {
              const int p = position(s, a);
              return p <= 0;
            });
            return;
          case 1:
            add("last(s, " + name(ia) + ")", [a, position](const Schedule& s) {
              const int p = position(s, a);
              return p < 0 || p == static_cast<int>(s.order.size()) - 1;
            });
            return;
          case 2:
            add("before(s, " + name(ia) + ", " + name(ib) + ")", [a, b, position](const Schedule& s) {
              const int p = position(s, a), q = position(s, b);
              return p < 0 || q < 0 || p < q;
            });
            return;
          default:
            add("prev(s, " + name(ia) + ", " + name(ib) + ")", [a, b, position](const Schedule& s) {
              const int p = position(s, a), q = position(s, b);
              return p < 0 || q < 0 || p + 1 == q;
            });
            return;
        }
      }
      case 5: {  // a master over some other intervals
        if (n < 3) break;
        std::vector<std::size_t> group = members(3);
        const std::size_t master = group.back();
        group.pop_back();
        const int kind = pick(0, 3);
        if (kind == 0 || kind == 1) {
          const bool counted = kind == 1;
          const int cardinality = counted ? pick(1, static_cast<int>(group.size())) : 1;
          add("alternative(" + name(master) + ", append(" + list(group) + ")" +
                  (counted ? ", " + std::to_string(cardinality) : std::string()) + ")",
              alternativeHolds(master, group, cardinality));
        } else if (kind == 2) {
          add("span(" + name(master) + ", append(" + list(group) + "))", [master, group](const Schedule& s) {
            const Placed& m = s.at[master];
            bool any = false;
            int lo = 0, hi = 0;
            for (std::size_t g : group) {
              if (!s.at[g].present) continue;
              lo = any ? std::min(lo, s.at[g].start) : s.at[g].start;
              hi = any ? std::max(hi, s.at[g].end) : s.at[g].end;
              any = true;
            }
            if (!m.present) return !any;
            return any && m.start == lo && m.end == hi;
          });
        } else {
          add("synchronize(" + name(master) + ", append(" + list(group) + "))", [master, group](const Schedule& s) {
            const Placed& m = s.at[master];
            for (std::size_t g : group)
              if (m.present && s.at[g].present && (s.at[g].start != m.start || s.at[g].end != m.end)) return false;
            return true;
          });
        }
        return;
      }
      case 6:
      case 7: {  // a cumul function bounded
        drawCumul();
        return;
      }
      case 8: {  // the accessors of intervals, with absent values, bounded
        Term t = accessorSum();
        const int bound = pick(0, 2 * std::max(1, m_.horizon));
        const bool below = chance(50);
        add(t.text + (below ? " <= " : " >= ") + std::to_string(bound), [f = t.value, bound, below](const Schedule& s) {
          const double v = f(s);
          return below ? v <= bound : v >= bound;
        });
        return;
      }
      default: {  // a state function held over intervals
        drawState();
        return;
      }
    }
    drawConstraint();
  }

  struct Term {
    std::string text;
    Value value;
  };

  // A sum of one to three accessors of intervals, each with or without an absent value.
  Term accessorSum() {
    static const char* const accessors[] = {"startOf", "endOf", "lengthOf", "sizeOf"};
    Term sum{"", [](const Schedule&) { return 0.0; }};
    const int count = pick(1, 3);
    for (int k = 0; k < count; ++k) {
      if (!m_.sequence.empty() && chance(30)) {
        const Term t = neighbourTerm();
        sum.text += (k ? " + " : "") + t.text;
        sum.value = [prev = sum.value, f = t.value](const Schedule& s) { return prev(s) + f(s); };
        continue;
      }
      const int kind = pick(0, 3);
      const std::size_t i = any();
      const bool withAbsent = chance(50);
      const int absent = withAbsent ? pick(-2, 9) : 0;
      const int coef = chance(70) ? 1 : pick(-2, 3);
      std::string term = std::string(accessors[kind]) + "(" + name(i) +
                         (withAbsent ? ", " + std::to_string(absent) : std::string()) + ")";
      if (coef != 1) term = std::to_string(coef) + " * " + term;
      sum.text += (k ? " + " : "") + term;
      sum.value = [prev = sum.value, kind, i, absent, coef](const Schedule& s) {
        const Placed& p = s.at[i];
        const int v = !p.present  ? absent
                      : kind == 0 ? p.start
                      : kind == 1 ? p.end
                      : kind == 2 ? p.end - p.start
                                  : p.size;
        return prev(s) + coef * v;
      };
    }
    return sum;
  }

  // An attribute of the interval next to (or before) a member of the sequence in its order: the
  // last value when there is none, the absent value (0 unless given) when the member is absent.
  Term neighbourTerm() {
    static const char* const attributes[] = {"typeOf", "startOf", "endOf", "sizeOf", "lengthOf"};
    const int attribute = pick(0, 4);
    const bool next = chance(50);
    const auto member = static_cast<std::size_t>(pick(0, static_cast<int>(m_.sequence.size()) - 1));
    const int last = pick(-3, 9);
    const bool withAbsent = chance(50);
    const int absent = withAbsent ? pick(-3, 9) : 0;
    const std::string text = std::string(attributes[attribute]) + (next ? "Next" : "Prev") + "(s, " +
                             name(m_.sequence[member]) + ", " + std::to_string(last) +
                             (withAbsent ? ", " + std::to_string(absent) : std::string()) + ")";
    return {text,
            [seq = m_.sequence, types = sequenceTypes_, attribute, next, member, last, absent](const Schedule& s) {
              const int position = neighbourPosition(s, static_cast<int>(member), next);
              if (position == -2) return static_cast<double>(absent);
              if (position == -1) return static_cast<double>(last);
              const auto other = static_cast<std::size_t>(position);
              const Placed& p = s.at[seq[other]];
              const int v = attribute == 0   ? types[other]
                            : attribute == 1 ? p.start
                            : attribute == 2 ? p.end
                            : attribute == 3 ? p.size
                                             : p.end - p.start;
              return static_cast<double>(v);
            }};
  }

  void drawCumul() {
    // The atoms: their text and their contribution at a time.
    std::vector<std::pair<std::string, std::function<int(const Schedule&, int)>>> atoms;
    const int count = pick(1, 3);
    for (int k = 0; k < count; ++k) {
      const std::size_t i = any();
      const int h = pick(1, 3);
      const bool negative = k > 0 && chance(20);
      const int sign = negative ? -1 : 1;
      std::function<int(const Schedule&, int)> at;
      std::string text;
      switch (pick(0, 5)) {
        case 0:
        case 1:
          text = "pulse(" + name(i) + ", " + std::to_string(h) + ")";
          at = [i, h](const Schedule& s, int t) {
            return s.at[i].present && s.at[i].start <= t && t < s.at[i].end ? h : 0;
          };
          break;
        case 2:
          text = "stepAtStart(" + name(i) + ", " + std::to_string(h) + ")";
          at = [i, h](const Schedule& s, int t) { return s.at[i].present && s.at[i].start <= t ? h : 0; };
          break;
        case 3:
          text = "stepAtEnd(" + name(i) + ", " + std::to_string(h) + ")";
          at = [i, h](const Schedule& s, int t) { return s.at[i].present && s.at[i].end <= t ? h : 0; };
          break;
        case 4: {
          const int from = pick(0, m_.horizon);
          text = "step(" + std::to_string(from) + ", " + std::to_string(h) + ")";
          at = [from, h](const Schedule&, int t) { return from <= t ? h : 0; };
          break;
        }
        default: {
          const int from = pick(0, m_.horizon), to = from + pick(1, 3);
          text = "pulse(" + std::to_string(from) + ", " + std::to_string(to) + ", " + std::to_string(h) + ")";
          at = [from, to, h](const Schedule&, int t) { return from <= t && t < to ? h : 0; };
          break;
        }
      }
      atoms.emplace_back((k == 0     ? ""
                          : negative ? " - "
                                     : " + ") +
                             text,
                         [at, sign](const Schedule& s, int t) { return sign * at(s, t); });
    }
    const std::string fn = "u" + std::to_string(cumuls_++);
    std::string text;
    for (const auto& a : atoms) text += a.first;
    decl_ << "cumulFunction " << fn << " = " << text << ";\n";
    const int horizon = m_.horizon;
    auto level = [atoms](const Schedule& s, int t) {
      int v = 0;
      for (const auto& a : atoms) v += a.second(s, t);
      return v;
    };
    // The level within [lo, hi] over the times [from, to), and never below 0 (the level of a
    // cumul function a constraint names is a quantity of a resource): every change of level lies in
    // [0, H + 3].
    auto within = [level, horizon = m_.horizon](const Schedule& s, int from, int to, int lo, int hi) {
      for (int t = -1; t < horizon + 4; ++t) {
        const int v = level(s, t);
        if (v < 0 || (t >= from && t < to && (v < lo || v > hi))) return false;
      }
      return true;
    };
    // A bound of the level alone keeps it at 0 or above too.
    const int cap = pick(0, 4);
    switch (pick(0, 3)) {
      case 0:
        add(fn + " <= " + std::to_string(cap),
            [within, horizon, cap](const Schedule& s) { return within(s, -1, horizon + 4, 0, cap); });
        return;
      case 1: {
        // The levels of a cumul function are never below 0: a lower bound below 0 reads as 0.
        const int lo = -pick(0, 2);
        add(std::to_string(lo) + " <= " + fn + " <= " + std::to_string(cap),
            [within, horizon, cap](const Schedule& s) { return within(s, -1, horizon + 4, 0, cap); });
        return;
      }
      case 2: {
        const int from = pick(0, std::max(0, horizon - 1)), to = from + pick(1, 3);
        const int lo = pick(0, 2);
        add("alwaysIn(" + fn + ", " + std::to_string(from) + ", " + std::to_string(to) + ", " + std::to_string(lo) +
                ", " + std::to_string(lo + cap) + ")",
            [within, from, to, lo, cap](const Schedule& s) { return within(s, from, to, lo, lo + cap); });
        return;
      }
      default: {
        // Over an interval that is never empty when present.
        std::vector<std::size_t> long_;
        for (std::size_t i = 0; i < m_.intervals.size(); ++i)
          if (m_.intervals[i].lo >= 1) long_.push_back(i);
        if (long_.empty()) {
          add(fn + " <= " + std::to_string(cap),
              [within, horizon, cap](const Schedule& s) { return within(s, -1, horizon + 4, 0, cap); });
          return;
        }
        const std::size_t i = long_[static_cast<std::size_t>(pick(0, static_cast<int>(long_.size()) - 1))];
        const int lo = pick(0, 2);
        add("alwaysIn(" + fn + ", " + name(i) + ", " + std::to_string(lo) + ", " + std::to_string(lo + cap) + ")",
            [within, i, lo, cap](const Schedule& s) {
              return within(s, 0, 0, 0, 0) && (!s.at[i].present || within(s, s.at[i].start, s.at[i].end, lo, lo + cap));
            });
        return;
      }
    }
  }

  // Conditions of a state function over intervals that are never empty when present, or over
  // fixed windows: a state held, no state, any state held within a range (no state too), or one
  // state held throughout. Their conjunction holds when every time can take a state (or none) that
  // every condition over it admits, one state over each run of times a constant condition joins.
  void drawState() {
    std::vector<std::size_t> long_;
    for (std::size_t i = 0; i < m_.intervals.size(); ++i)
      if (m_.intervals[i].lo >= 1) long_.push_back(i);
    if (stateConditions_ == nullptr) {
      decl_ << "stateFunction f;\n";
      stateConditions_ = std::make_shared<std::vector<StateCondition>>();
      // One constraint reads every condition: they are drawn after it.
      auto conditions = stateConditions_;
      const int horizon = m_.horizon;
      m_.constraints.emplace_back("(the state function's conditions)", [conditions, horizon](const Schedule& s) {
        return stateFeasible(*conditions, s, horizon);
      });
    }
    StateCondition c;
    std::string over;
    if (!long_.empty() && chance(75)) {
      c.interval = static_cast<int>(long_[static_cast<std::size_t>(pick(0, static_cast<int>(long_.size()) - 1))]);
      over = name(static_cast<std::size_t>(c.interval));
    } else {
      c.from = pick(0, m_.horizon);
      c.to = c.from + pick(1, 3);
      over = std::to_string(c.from) + ", " + std::to_string(c.to);
    }
    c.kind = pick(0, 3);
    switch (c.kind) {
      case 0:
        c.lo = c.hi = pick(0, 2);
        body_.push_back("alwaysEqual(f, " + over + ", " + std::to_string(c.lo) + ")");
        break;
      case 1:
        body_.push_back("alwaysNoState(f, " + over + ")");
        break;
      case 2:
        c.lo = pick(0, 2);
        c.hi = c.lo + pick(0, 1);
        body_.push_back("alwaysIn(f, " + over + ", " + std::to_string(c.lo) + ", " + std::to_string(c.hi) + ")");
        break;
      default:
        body_.push_back("alwaysConstant(f, " + over + ")");
        break;
    }
    stateConditions_->push_back(c);
  }

public:
  struct StateCondition {
    int interval = -1;  // the interval the condition holds over, or -1 for the window [from, to)
    int from = 0, to = 0;
    int kind = 0;  // 0 equal, 1 no state, 2 no state or a state within [lo, hi], 3 one state held
    int lo = 0, hi = 0;
  };
  static bool stateFeasible(const std::vector<StateCondition>& conditions, const Schedule& s, int horizon) {
    // Per time unit of [0, H + 3): must it have no state or a state, and the range of its state.
    const int units = horizon + 3;
    std::vector<int> none(static_cast<std::size_t>(units)), some(none.size()), lo(none.size(), 0),
        hi(none.size(), 1000), run(none.size());
    std::iota(run.begin(), run.end(), 0);
    std::function<std::size_t(std::size_t)> root = [&](std::size_t u) {
      return run[u] == static_cast<int>(u) ? u : root(static_cast<std::size_t>(run[u]));
    };
    for (const StateCondition& c : conditions) {
      int from = c.from, to = c.to;
      if (c.interval >= 0) {
        const Placed& p = s.at[static_cast<std::size_t>(c.interval)];
        if (!p.present) continue;
        from = p.start;
        to = p.end;
      }
      for (int t = from; t < to; ++t) {
        const auto u = static_cast<std::size_t>(t);
        none[u] |= c.kind == 1;
        some[u] |= c.kind == 0 || c.kind == 3;
        if (c.kind == 0 || c.kind == 2) {
          lo[u] = std::max(lo[u], c.lo);
          hi[u] = std::min(hi[u], c.hi);
        }
        // One state over the condition's times: each time joins the run of the one before.
        if (c.kind == 3 && t > from) run[root(u)] = static_cast<int>(root(u - 1));
      }
    }
    // Only a held state must exist; a range alone is met without state.
    for (std::size_t u = 0; u < none.size(); ++u)
      if (some[u] && (none[u] || lo[u] > hi[u])) return false;
    // The times of one run share their state: the ranges of a run meet.
    for (std::size_t u = 0; u < none.size(); ++u) {
      const std::size_t first = root(u);
      if (first == u) continue;
      lo[first] = std::max(lo[first], lo[u]);
      hi[first] = std::min(hi[first], hi[u]);
      if (lo[first] > hi[first]) return false;
    }
    return true;
  }

private:
  void drawObjective() {
    Term t;
    switch (pick(0, 3)) {
      case 0: {  // the latest end of the present intervals
        std::vector<std::size_t> all(m_.intervals.size());
        std::iota(all.begin(), all.end(), 0);
        std::string terms;
        for (std::size_t i : all) terms += (i ? ", " : "") + std::string("endOf(") + name(i) + ")";
        t = {"maxl(" + terms + ")", [all](const Schedule& s) {
               int r = 0;
               for (std::size_t i : all) r = std::max(r, s.at[i].present ? s.at[i].end : 0);
               return static_cast<double>(r);
             }};
        break;
      }
      case 1: {  // a piecewise-linear function of a start, with an absent value
        const std::size_t i = any();
        const int x0 = pick(0, m_.horizon), slope1 = pick(-2, 2), slope2 = pick(-2, 2), y0 = pick(0, 4);
        const bool withAbsent = chance(60);
        const int absent = withAbsent ? pick(-3, 6) : 0;
        decl_ << "pwlFunction g = piecewise{ " << slope1 << " -> " << x0 << "; " << slope2 << " }(" << x0 << ", " << y0
              << ");\n";
        t = {"startEval(" + name(i) + ", g" + (withAbsent ? ", " + std::to_string(absent) : std::string()) + ")",
             [i, x0, slope1, slope2, y0, absent](const Schedule& s) {
               if (!s.at[i].present) return static_cast<double>(absent);
               const int x = s.at[i].start;
               return static_cast<double>(y0 + (x < x0 ? slope1 : slope2) * (x - x0));
             }};
        break;
      }
      case 2: {  // the intervals present
        std::string terms;
        for (std::size_t i = 0; i < m_.intervals.size(); ++i)
          terms += (i ? " + " : "") + std::string("presenceOf(") + name(i) + ")";
        const int coef = pick(1, 3);
        Term a = accessorSum();
        t = {std::to_string(coef) + " * (" + terms + ") + " + a.text,
             [n = m_.intervals.size(), coef, f = a.value](const Schedule& s) {
               int r = 0;
               for (std::size_t i = 0; i < n; ++i) r += s.at[i].present ? 1 : 0;
               return coef * r + f(s);
             }};
        break;
      }
      default:
        t = accessorSum();
        break;
    }
    objectiveText_ = std::string(m_.sense > 0 ? "minimize " : "maximize ") + t.text + ";\n";
    m_.objective = t.value;
  }

  std::mt19937 rng_;
  Model m_;
  std::ostringstream decl_, data_;
  std::vector<std::string> body_;
  std::string objectiveText_;
  std::vector<int> sequenceTypes_;
  std::shared_ptr<std::vector<StateCondition>> stateConditions_;
  int cumuls_ = 0;
};

// Whether the model has a schedule, and its optimum.
struct Enumeration {
  bool feasible = false;
  std::optional<double> best;
  long schedules = 0;  // the schedules accepted
};

Enumeration enumerate(const Model& m) {
  // Every placement of each interval.
  std::vector<std::vector<Placed>> choices;
  for (const IntervalDecl& d : m.intervals) {
    std::vector<Placed> c;
    if (d.optional) c.push_back({});
    for (int start = 0; start <= m.horizon; ++start)
      for (int end = start; end <= m.horizon; ++end) {
        const int size = workOf(d, start, end);
        if (size >= d.lo && size <= d.hi) c.push_back({true, start, end, size});
      }
    choices.push_back(std::move(c));
  }
  Enumeration e;
  Schedule s;
  s.at.resize(m.intervals.size());
  auto visit = [&] {
    if (!m.accepts(s)) return;
    e.feasible = true;
    ++e.schedules;
    if (m.sense != 0) {
      const double v = m.objective(s);
      if (!e.best || (m.sense > 0 ? v < *e.best : v > *e.best)) e.best = v;
    }
  };
  std::function<void(std::size_t)> walk = [&](std::size_t i) {
    if (i < m.intervals.size()) {
      for (const Placed& p : choices[i]) {
        s.at[i] = p;
        walk(i + 1);
      }
      return;
    }
    if (m.sequence.empty()) return visit();
    s.order.clear();
    for (std::size_t k = 0; k < m.sequence.size(); ++k)
      if (s.at[m.sequence[k]].present) s.order.push_back(static_cast<int>(k));
    do visit();
    while (std::next_permutation(s.order.begin(), s.order.end()));
  };
  walk(0);
  return e;
}

using Setting = CpSweepSetting;

class CpSchedModelsSweep : public CpSweepTest {
protected:
  // The schedule of the last solution, read through the solution values of the model's elements:
  // each interval as its tuple (presence, start, end, size), the sequence as the tuple set of its
  // order (each row's declared position).
  Schedule schedule(const Model& m) {
    model_->clearCaches(false);
    Schedule s;
    // The cells of the array's solution, a tuple map.
    KivTupleMapI* cells = nullptr;
    if (m.array) {
      KivExtractableMap map = model_->getElement("a")->asTupleMap();
      cells = dynamic_cast<KivTupleMapI*>(static_cast<KivAbstractMapI*>(map.getImpl()));
      EXPECT_NE(cells, nullptr);
      if (cells == nullptr) return s;
    }
    for (std::size_t i = 0; i < m.intervals.size(); ++i) {
      KivTuple t;
      if (cells != nullptr) {
        KivIntFixedArray positions(env_.getImpl(), 1);
        positions[0] = static_cast<KivInt>(i);
        t = KivTuple(cells->makeTuple());
        cells->getAt(positions, t.getImpl());
        positions.end();
      } else {
        t = model_->getElement(name(i).c_str())->asTuple();
      }
      Placed p;
      p.present = t.getIntValue(0) != 0;
      if (p.present) {
        p.start = static_cast<int>(t.getIntValue(1));
        p.end = static_cast<int>(t.getIntValue(2));
        p.size = static_cast<int>(t.getIntValue(3));
      } else {
        EXPECT_EQ(t.getIntValue(1), 0);
        EXPECT_EQ(t.getIntValue(2), 0);
        EXPECT_EQ(t.getIntValue(3), 0);
      }
      s.at.push_back(p);
      if (cells != nullptr) delete t.getImpl();
    }
    if (!m.sequence.empty()) {
      KivTupleSet set = model_->getElement("s")->asTupleSet();
      for (KivInt row = 0; row < set.getSize(); ++row) {
        KivTuple t(set.getImpl()->makeTuple(row));
        EXPECT_EQ(t.getIntValue(1), row);
        s.order.push_back(static_cast<int>(t.getIntValue(2)));
        // The row's times are those of its interval.
        const Placed& p = s.at[m.sequence[static_cast<std::size_t>(s.order.back())]];
        EXPECT_TRUE(p.present) << "row " << row;
        EXPECT_EQ(t.getIntValue(4), p.start) << "row " << row;
        EXPECT_EQ(t.getIntValue(5), p.end) << "row " << row;
        delete t.getImpl();
      }
    }
    return s;
  }

  static std::string show(const Schedule& s) {
    std::ostringstream os;
    for (std::size_t i = 0; i < s.at.size(); ++i) {
      os << name(i) << "=";
      if (s.at[i].present)
        os << "[" << s.at[i].start << "," << s.at[i].end << ") size " << s.at[i].size << " ";
      else
        os << "absent ";
    }
    if (!s.order.empty()) {
      os << "order";
      for (int k : s.order) os << " " << k;
    }
    return os.str();
  }

  // A reported schedule: the size of each interval from its times, every constraint, the
  // objective's value.
  void expectSchedule(const Model& m, const Schedule& s, std::optional<double> objValue) {
    for (std::size_t i = 0; i < s.at.size(); ++i) {
      const Placed& p = s.at[i];
      if (!p.present) {
        EXPECT_TRUE(m.intervals[i].optional) << name(i) << " absent";
        continue;
      }
      EXPECT_TRUE(p.start >= 0 && p.end <= m.horizon && p.start <= p.end) << show(s);
      EXPECT_EQ(p.size, workOf(m.intervals[i], p.start, p.end)) << name(i) << " " << show(s);
      EXPECT_TRUE(p.size >= m.intervals[i].lo && p.size <= m.intervals[i].hi) << name(i) << " " << show(s);
    }
    if (!m.sequence.empty()) {
      std::vector<int> present;
      for (std::size_t k = 0; k < m.sequence.size(); ++k)
        if (s.at[m.sequence[k]].present) present.push_back(static_cast<int>(k));
      std::vector<int> sorted = s.order;
      std::sort(sorted.begin(), sorted.end());
      EXPECT_EQ(sorted, present) << "the order holds the present intervals once each: " << show(s);
    }
    const std::string broken = m.broken(s);
    EXPECT_EQ(broken, "") << show(s);
    if (m.sense != 0 && objValue) {
      EXPECT_NEAR(*objValue, m.objective(s), 1e-9) << show(s);
    }
  }

  // Depth first on one worker, next() reaches every schedule of the enumeration, each once.
  void expectDepthFirstReachesEverySchedule(const Model& m, const Enumeration& e) {
    apply({"DepthFirst", 1, true});
    ASSERT_TRUE(generate(m.text)) << out_.str();
    cp_.startNewSearch();
    std::set<std::string> seen;
    while (cp_.next()) seen.insert(show(schedule(m)));
    cp_.endSearch();
    EXPECT_EQ(static_cast<long>(seen.size()), e.schedules);
  }

  void check(const Model& m, const Enumeration& e, const Setting& s) {
    SCOPED_TRACE(s.name());
    apply(s);
    ASSERT_TRUE(generate(m.text, m.data)) << out_.str();
    try {
      // The schedules the search reports one by one, none twice, improving ones under an objective,
      // the last the optimum; then, but under depth first on one worker, the solve's answer.
      cp_.startNewSearch();
      std::optional<double> last;
      std::set<std::string> seen;
      int reported = 0;
      while (reported < 50 && cp_.next()) {
        ++reported;
        const Schedule sched = schedule(m);
        std::optional<double> value;
        if (m.sense != 0) value = cp_.getObjValue();
        expectSchedule(m, sched, value);
        EXPECT_TRUE(seen.insert(show(sched)).second) << "reported again: " << show(sched);
        if (m.sense != 0 && last) {
          EXPECT_TRUE(m.sense > 0 ? *value < *last : *value > *last) << *value << " after " << *last;
        }
        last = value;
        if (HasFailure()) break;
      }
      cp_.endSearch();
      EXPECT_EQ(reported > 0, e.feasible);
      if (m.sense != 0 && reported < 50 && !HasFailure()) {
        EXPECT_EQ(last, e.best);
      }
      if (s.reportsEverySolution()) return;
      const bool solved = cp_.solve();
      ASSERT_EQ(solved, e.feasible) << out_.str();
      if (!solved) {
        EXPECT_EQ(cp_.getStatus(), KivAlgorithm::Infeasible);
        return;
      }
      std::optional<double> value;
      if (m.sense != 0) value = cp_.getObjValue();
      expectSchedule(m, schedule(m), value);
      if (m.sense != 0) {
        EXPECT_EQ(cp_.getStatus(), KivAlgorithm::Optimal);
        EXPECT_NEAR(*value, *e.best, 1e-9);
      }
    } catch (const KivException& ex) {
      ADD_FAILURE() << "raised " << ex.getMessage() << "\n" << out_.str();
    }
  }

  // The drawn model of one seed under every setting.
  void underEverySetting(std::uint32_t seed) {
    Drawer drawer(seed);
    const Model m = drawer.draw();
    const Enumeration e = enumerate(m);
    SCOPED_TRACE(m.text + m.data);
    std::cout << m.text << m.data << "feasible " << e.feasible << " schedules " << e.schedules << " best "
              << (e.best ? std::to_string(*e.best) : "none") << "\n";
    for (const Setting& s : cpSweepSettings({1, 2, 4})) check(m, e, s);
  }

  void sweep(std::uint32_t ownFirst, std::uint32_t ownCount) {
    const auto [first, count] = sweepSeeds(ownFirst, ownCount);
    const std::vector<Setting> settings = cpSweepSettings({1, 2, 4});
    for (std::uint32_t seed = first; seed < first + count; ++seed) {
      Drawer drawer(seed);
      const Model m = drawer.draw();
      const Enumeration e = enumerate(m);
      SCOPED_TRACE("seed " + std::to_string(seed) + "\n" + m.text + m.data);
      // Depth first on one worker always, then two other settings of the seed.
      check(m, e, settings[static_cast<std::size_t>(drawer.pick(0, 1))]);
      for (int k = 0; k < 2; ++k) check(m, e, settings[static_cast<std::size_t>(drawer.pick(2, 17))]);
      // The first model that fails ends the sweep, unless KIV_SWEEP_GO_ON asks for every one.
      if (HasFatalFailure() && std::getenv("KIV_SWEEP_GO_ON") == nullptr) return;
    }
  }
};

// One drawn model under every setting: KIV_SCHED_MODEL_SEED names its seed, to reproduce what the
// sweep reports.
TEST_F(CpSchedModelsSweep, OneSeedUnderEverySetting) {
  const char* seed = std::getenv("KIV_SCHED_MODEL_SEED");
  if (seed == nullptr) GTEST_SKIP() << "KIV_SCHED_MODEL_SEED is not set";
  underEverySetting(static_cast<std::uint32_t>(std::atoi(seed)));
}

// A sequence whose solution leaves intervals of length 0 at one time unranked in a second
// no-overlap: the solution's record holds that order open, and the replay of the best solution
// and the workers' solutions restore it open (closing it after its ranked part failed them).
TEST_F(CpSchedModelsSweep, OpenOrderOfEmptyIntervalsIsRestoredOpen) { underEverySetting(69263); }

// A span whose owner a2 ends one after its member a3 (endAtEnd(a2, a3, -1)): a3 never ends the
// owner, which the span does not see, so a4 must end it though nothing pushes a4 there; a4 put off
// at its least start would wait for nothing. Drawn model: a1 optional size 2, a2 optional size
// 3..5, a3 size 3..5, a4 size 2..3 in 0..5, span(a2, append(a4, a3, a1)), alwaysConstant on a2.
TEST_F(CpSchedModelsSweep, MemberTiedToItsSpanOwnerLeavesTheOthersToEndIt) { underEverySetting(403796); }

// A bound the temporal network writes while an interval is being processed: the objective's view
// had run since the interval was queued, and was passed over for that change, so depth first on one
// worker with presolve reported a second schedule of the best value (-2 after -2). Drawn model: a1
// optional size 2..4, a2 and a3 optional size 2 in 0..5, endBeforeStart(a3, a2, -1), presences
// a1 => a3 and a2 != a1, minimize the three presences + sizeOf(a1) - 2 startOf(a3).
TEST_F(CpSchedModelsSweep, ABoundWrittenWhileAnIntervalIsProcessedReachesTheObjective) { underEverySetting(513881); }

// A neighbour type that rules out a time without pushing the interval: a3 must follow a2 directly
// (its previous type 0 is a2's alone), so at 1, while the no-overlap lets a3 stand at 0 before a2;
// put off at 0, a3 waited for a push that never came and the search reported no schedule. Drawn
// model: a1 size 0..2, a2 size 1..3, a3 and a4 optional of size 0, in 0..1, noOverlap over the
// sequence of a2, a4, a3, a1 of types 0, 1, 1, 1, alwaysNoState on a2 and typeOfPrev(s, a3, 1, 1) +
// lengthOf(a4, 6) + startOf(a1, 9) <= 0.
TEST_F(CpSchedModelsSweep, APreviousTypeThatRulesOutATimeLeavesNoIntervalWaiting) { underEverySetting(583904); }

// A sequence without a no-overlap, whose order leaves the times free: once before(s, a3, a4) was
// recorded, the neighbour bounds of a4 took a3's times as bounds of its previous one's, as if the
// times followed the order, and 5 was reported as optimal for 4 (a4's previous a2 or a1 at 0).
// Drawn model: a1 and a4 size 0, a2 size 1..3, a3 size 2 in 0..5, s over [a2, a1, a3, a4] with
// types [0, 0, 0, 1], minimize the presences + startOfPrev(s, a4, -1, 9) + startOf(a2, 2),
// alwaysIn(stepAtStart(a4, 3) + pulse(a2, 2) + pulse(4, 5, 3), a2, 2, 3), startAtEnd(a4, a3, 2),
// endAtStart(a1, a3, 1).
TEST_F(CpSchedModelsSweep, ARecordedPredecessorInASequenceAloneBoundsNoNeighbourTime) { underEverySetting(569524); }

// The same on three intervals of one sequence alone, with before(s, a, b): a time of a or b given
// after the order recorded it, or a neighbour expression of b (of a) bounded by the objective,
// must not bound the times of b's previous (a's next) one, nor a's (b's) times. Each case
// optimises the expression over a1 and a3 of size 0 and a2 of size 2 in 0..5; the reference
// enumerates the schedules with every order.
struct SchedSweepFreeOrderCase {
  std::string constraint;
  std::string objective;
  int sense;
  Holds holds;
  Value value;
};

TEST_F(CpSchedModelsSweep, NeighbourOfASequenceAloneAfterARecordedPredecessorAgreesWithEnumeration) {
  const auto before = [](const Schedule& s, int a, int b) {
    const auto pa = std::find(s.order.begin(), s.order.end(), a), pb = std::find(s.order.begin(), s.order.end(), b);
    return pa < pb;
  };
  // The start of the neighbour of member k, the edge value -1 when there is none.
  const auto startOfNeighbour = [](const Schedule& s, int k, bool next) {
    const int n = neighbourPosition(s, k, next);
    return n < 0 ? -1.0 : static_cast<double>(s.at[static_cast<std::size_t>(n)].start);
  };
  const std::vector<SchedSweepFreeOrderCase> cases = {
      {"before(s, a2, a3);\n  startOf(a2) == 1", "startOfPrev(s, a3, -1, 9)", 1,
       [&](const Schedule& s) { return before(s, 1, 2) && s.at[1].start == 1; },
       [&](const Schedule& s) { return startOfNeighbour(s, 2, false); }},
      {"before(s, a1, a2);\n  startOf(a2) == 1", "startOfNext(s, a1, -1, 9)", -1,
       [&](const Schedule& s) { return before(s, 0, 1) && s.at[1].start == 1; },
       [&](const Schedule& s) { return startOfNeighbour(s, 0, true); }},
      {"before(s, a2, a3);\n  startOf(a2) >= 2", "startOfPrev(s, a3, -1, 9)", 1,
       [&](const Schedule& s) { return before(s, 1, 2) && s.at[1].start >= 2; },
       [&](const Schedule& s) { return startOfNeighbour(s, 2, false); }},
      {"before(s, a1, a2);\n  startOf(a2) <= 2", "startOfNext(s, a1, -1, 9)", -1,
       [&](const Schedule& s) { return before(s, 0, 1) && s.at[1].start <= 2; },
       [&](const Schedule& s) { return startOfNeighbour(s, 0, true); }},
  };
  for (const SchedSweepFreeOrderCase& c : cases) {
    Model m;
    m.text =
        "using CP;\ndvar interval a1 in 0..5 size 0;\ndvar interval a2 in 0..5 size 2;\n"
        "dvar interval a3 in 0..5 size 0;\ndvar sequence s in append(a1, a2, a3);\n" +
        std::string(c.sense > 0 ? "minimize " : "maximize ") + c.objective + ";\nsubject to {\n  " + c.constraint +
        ";\n}\n";
    m.horizon = 5;
    m.intervals = {{false, 0, 0, {}}, {false, 2, 2, {}}, {false, 0, 0, {}}};
    m.sequence = {0, 1, 2};
    m.constraints.emplace_back(c.constraint, c.holds);
    m.sense = c.sense;
    m.objective = c.value;
    const Enumeration e = enumerate(m);
    SCOPED_TRACE(m.text);
    for (const Setting& s : cpSweepSettingsWithParallelModes({1, 2, 4})) check(m, e, s);
  }
}

// An optional interval ranked between two others in one step: ranking a3 first ranked a2, which
// prev(s, a3, a2) makes its direct successor, and then a1, the only possible first left. The ranked
// chain passed a3's end on through a2 alone, which bounds nothing while it is optional, so once a2
// left a1 kept no setup after a3 and a1 = [1, 1) after a3 = [0, 1) was reported for an infeasible
// model. The drawn model reduced: a1 and the optional a2 of size 0, a3 of size 1, types 0, 0, 1 with
// setup 2 between the types, noOverlap(s, M), prev(s, a3, a2), endAtEnd(a1, a3).
TEST_F(CpSchedModelsSweep, OptionalIntervalRankedBetweenTwoInOneStepKeepsTheirSetup) { underEverySetting(565780); }

// An interval whose size its intensity settles after its times: the size of the previous of a2,
// read while a1's size was still 3..4, kept the 3 once a1's size became 4 with the order a1, a2
// ranked, and two schedules breaking the sum were reported. Drawn model: a1 optional size 3..4 with
// an intensity, a2 optional size 0..1, both in 0..8, a sequence of both with one type and no
// no-overlap, sizeOfPrev(s, a2, 8) + 2 endOf(a2, 2) + startOf(a1, -1) <= 8.
TEST_F(CpSchedModelsSweep, SizeOfANeighbourSettledByItsIntensityReachesTheExpression) { underEverySetting(611632); }

// A sequence that no constraint names is not extracted: its solution lists the intervals the
// solution executes, in declared order, an optional one among them.
TEST_F(CpSchedModelsSweep, UnconstrainedSequenceListsTheExecutedIntervals) {
  const Setting setting{"DepthFirst", 1, true};
  apply(setting);
  ASSERT_TRUE(
      generate("using CP;\n"
               "dvar interval a1 optional in 0..10 size 2;\n"
               "dvar interval a2 in 0..10 size 1;\n"
               "dvar interval a3 optional in 0..10 size 3;\n"
               "dvar sequence s in append(a1, a2, a3);\n"
               "subject to {\n  presenceOf(a1);\n  !presenceOf(a3);\n  startOf(a2) >= 0;\n}\n"))
      << out_.str();
  ASSERT_TRUE(cp_.solve());
  Model m;
  m.horizon = 10;
  m.intervals = {{true, 2, 2, {}}, {false, 1, 1, {}}, {true, 3, 3, {}}};
  m.sequence = {0, 1, 2};
  const Schedule s = schedule(m);
  EXPECT_EQ(s.order, (std::vector<int>{0, 1})) << show(s);
  expectSchedule(m, s, std::nullopt);
}

// Steps at the starts of intervals make set-times search complete: it runs its plain tree, then
// the complete one. A search that reports every solution one by one reported those of the plain
// tree a second time; each schedule comes once, and depth first every one of them.
TEST_F(CpSchedModelsSweep, SchedulesOfACompleteSetTimesSearchComeOnce) {
  struct Case {
    const char* what;
    const char* text;
    int horizon;
    std::vector<IntervalDecl> intervals;
    std::vector<std::pair<std::string, Holds>> constraints;
  };
  const auto both = [](const Schedule& s, std::size_t i, std::size_t j) { return s.at[i].present && s.at[j].present; };
  const Case cases[] = {
      {"one optional interval",
       "dvar interval a1 optional in 0..1 size 0..1;\ncumulFunction u = stepAtStart(a1, 2);\n"
       "subject to {\n  u <= 2;\n}\n",
       1,
       {{true, 0, 1, {}}},
       {}},
      {"an optional interval after another",
       "dvar interval a1 in 0..1 size 0..1;\ndvar interval a2 optional in 0..1 size 0..1;\n"
       "cumulFunction u = stepAtStart(a1, 2);\nsubject to {\n  u <= 2;\n  endBeforeStart(a1, a2);\n}\n",
       1,
       {{false, 0, 1, {}}, {true, 0, 1, {}}},
       {{"endBeforeStart(a1, a2)", [&](const Schedule& s) { return !both(s, 0, 1) || s.at[0].end <= s.at[1].start; }}}},
      {"an interval of length 0 and two tied to it",
       "dvar interval a1 in 0..1 size 0;\ndvar interval a2 optional in 0..1 size 0..1;\n"
       "dvar interval a3 in 0..1 size 0..1;\ncumulFunction u = stepAtStart(a3, 2);\n"
       "subject to {\n  startAtEnd(a2, a1);\n  u <= 2;\n  endBeforeEnd(a3, a2, -2);\n}\n",
       1,
       {{false, 0, 0, {}}, {true, 0, 1, {}}, {false, 0, 1, {}}},
       {{"startAtEnd(a2, a1)", [&](const Schedule& s) { return !both(s, 0, 1) || s.at[1].start == s.at[0].end; }},
        {"endBeforeEnd(a3, a2, -2)",
         [&](const Schedule& s) { return !both(s, 2, 1) || s.at[2].end - 2 <= s.at[1].end; }}}},
      // The steps stay after the intervals end: both present exceed the capacity.
      {"steps over the capacity",
       "dvar interval a1 in 0..2 size 1;\ndvar interval a2 optional in 0..2 size 1;\n"
       "cumulFunction u = stepAtStart(a1, 1) + stepAtStart(a2, 1);\nsubject to {\n  u <= 1;\n}\n",
       2,
       {{false, 1, 1, {}}, {true, 1, 1, {}}},
       {{"u <= 1", [](const Schedule& s) { return !s.at[1].present; }}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Model m;
    m.text = std::string("using CP;\n") + c.text;
    m.horizon = c.horizon;
    m.intervals = c.intervals;
    m.constraints = c.constraints;
    const Enumeration e = enumerate(m);
    ASSERT_TRUE(e.feasible);
    for (const Setting& setting : cpSweepSettings({1, 2})) check(m, e, setting);
    expectDepthFirstReachesEverySchedule(m, e);
    if (HasFatalFailure()) return;
  }
}

// A sequence that no no-overlap orders, solved by several workers: the solution the workers hand
// over keeps the order the search chose, which the times alone do not give.
TEST_F(CpSchedModelsSweep, SequenceOrderOfSeveralWorkers) {
  Model m;
  m.horizon = 4;
  m.intervals = {{false, 1, 1, {}}, {false, 2, 2, {}}, {true, 1, 1, {}}};
  m.sequence = {1, 0, 2};
  m.constraints.emplace_back("last(s, a1)", [](const Schedule& s) { return !s.order.empty() && s.order.back() == 1; });
  for (const Setting& setting : cpSweepSettings({2, 4})) {
    SCOPED_TRACE(setting.name());
    apply(setting);
    ASSERT_TRUE(
        generate("using CP;\n"
                 "dvar interval a1 in 0..4 size 1;\n"
                 "dvar interval a2 in 0..4 size 2;\n"
                 "dvar interval a3 optional in 0..4 size 1;\n"
                 "dvar sequence s in append(a2, a1, a3);\n"
                 "subject to {\n  last(s, a1);\n  presenceOf(a3);\n}\n"))
        << out_.str();
    ASSERT_TRUE(cp_.solve());
    const Schedule s = schedule(m);
    expectSchedule(m, s, std::nullopt);
  }
}

// Intervals of length 0 at one time may come in either order, but a constraint or an expression
// that reads the order keeps them from being ordered at will: each asks for the order a2, a1.
TEST_F(CpSchedModelsSweep, OrderOfEmptyIntervalsAtOneTimeAsTheModelAsks) {
  auto position = [](const Schedule& s, int member) {
    return static_cast<int>(std::find(s.order.begin(), s.order.end(), member) - s.order.begin());
  };
  const char* const asks[] = {
      "before(s, a2, a1)",        "first(s, a2)", "last(s, a1)", "prev(s, a2, a1)", "typeOfNext(s, a2, 7) == 1",
      "typeOfPrev(s, a1, 7) == 0"};
  for (const char* ask : asks) {
    SCOPED_TRACE(ask);
    Model m;
    m.horizon = 5;
    m.intervals = {{false, 0, 0, {}}, {false, 0, 0, {}}};
    m.sequence = {1, 0};
    m.constraints.emplace_back("a2 then a1", [&](const Schedule& s) { return position(s, 0) < position(s, 1); });
    for (const Setting& setting :
         {Setting{"DepthFirst", 1, true}, Setting{"Restart", 1, false}, Setting{"Auto", 2, true}}) {
      SCOPED_TRACE(setting.name());
      apply(setting);
      ASSERT_TRUE(generate(std::string("using CP;\n"
                                       "int ty[1..2] = [0, 1];\n"
                                       "dvar interval a1 in 0..5 size 0;\n"
                                       "dvar interval a2 in 0..5 size 0;\n"
                                       "dvar sequence s in append(a2, a1) types ty;\n"
                                       "subject to {\n  startOf(a1) == 2;\n  startOf(a2) == 2;\n  ") +
                           ask + ";\n}\n"))
          << out_.str();
      ASSERT_TRUE(cp_.solve());
      const Schedule s = schedule(m);
      expectSchedule(m, s, std::nullopt);
    }
  }
}

// Constraints that read two times of one interval: the propagation of such a constraint does not
// narrow the interval's bounds, so that the least start (or end) fails while a later one meets the
// constraint, though nothing pushes the interval there. Each model is one interval in 0..horizon
// under its constraints; the reference enumerates its starts and sizes.
struct SchedSweepTimesCase {
  const char* constraint;
  int sizeMin, sizeMax, horizon;
  // Given the start and end of the interval, 0 and 0 when an optional interval is absent.
  bool (*holds)(int start, int end);
  bool optional = false;
};

TEST_F(CpSchedModelsSweep, TwoTimesOfOneIntervalAgreeWithEnumeration) {
  const SchedSweepTimesCase cases[] = {
      {"startOf(a1) + endOf(a1) >= 3", 1, 1, 6, [](int s, int e) { return s + e >= 3; }},
      {"startOf(a1) + endOf(a1) >= 11", 1, 1, 6, [](int s, int e) { return s + e >= 11; }},
      {"startOf(a1) + endOf(a1) >= 12", 1, 1, 6, [](int s, int e) { return s + e >= 12; }},
      {"startOf(a1) + endOf(a1) == 8", 2, 2, 6, [](int s, int e) { return s + e == 8; }},
      {"startOf(a1) + endOf(a1) == 7", 2, 2, 6, [](int s, int e) { return s + e == 7; }},
      {"2 * startOf(a1) - endOf(a1) >= 2", 1, 3, 8, [](int s, int e) { return 2 * s - e >= 2; }},
      {"endOf(a1) + lengthOf(a1) >= 9", 1, 4, 6, [](int s, int e) { return 2 * e - s >= 9; }},
      {"endOf(a1) - 2 * startOf(a1) == 3", 1, 4, 8, [](int s, int e) { return e - 2 * s == 3; }},
      {"endOf(a1) + lengthOf(a1) >= 3", 1, 4, 6, [](int s, int e) { return 2 * e - s >= 3; }},
      {"startOf(a1) == 0;\n  endOf(a1) + lengthOf(a1) >= 3", 1, 4, 6,
       [](int s, int e) { return s == 0 && 2 * e - s >= 3; }},
      {"startOf(a1) == 1;\n  endOf(a1) + lengthOf(a1) == 7", 1, 4, 6,
       [](int s, int e) { return s == 1 && 2 * e - s == 7; }},
      {"startOf(a1) == 1;\n  endOf(a1) + lengthOf(a1) == 6", 1, 4, 6,
       [](int s, int e) { return s == 1 && 2 * e - s == 6; }},
      {"startOf(a1) + endOf(a1) >= 3", 1, 1, 6, [](int s, int e) { return s + e >= 3; }, true},
      {"startOf(a1) + endOf(a1) == 7", 2, 2, 6, [](int s, int e) { return s + e == 7; }, true},
      {"endOf(a1) + lengthOf(a1) >= 3", 1, 4, 6, [](int s, int e) { return 2 * e - s >= 3; }, true},
  };
  for (const SchedSweepTimesCase& c : cases) {
    bool feasible = c.optional && c.holds(0, 0);
    for (int start = 0; start <= c.horizon; ++start)
      for (int size = c.sizeMin; size <= c.sizeMax && start + size <= c.horizon; ++size)
        feasible = feasible || c.holds(start, start + size);
    const std::string size = c.sizeMin == c.sizeMax ? std::to_string(c.sizeMin)
                                                    : std::to_string(c.sizeMin) + ".." + std::to_string(c.sizeMax);
    const std::string text = std::string("using CP;\ndvar interval a1 ") + (c.optional ? "optional " : "") + "in 0.." +
                             std::to_string(c.horizon) + " size " + size + ";\nsubject to {\n  " + c.constraint +
                             ";\n}\n";
    for (const Setting& setting : cpSweepSettings({1, 2})) {
      SCOPED_TRACE(setting.name() + "\n" + text);
      apply(setting);
      ASSERT_TRUE(generate(text)) << out_.str();
      const bool solved = cp_.solve();
      EXPECT_EQ(solved, feasible);
      if (!solved || !feasible) continue;
      model_->clearCaches(false);
      const KivTuple t = model_->getElement("a1")->asTuple();
      const bool present = t.getIntValue(0) != 0;
      const int start = static_cast<int>(t.getIntValue(1));
      const int end = static_cast<int>(t.getIntValue(2));
      if (!present) {
        EXPECT_TRUE(c.optional && c.holds(0, 0));
        continue;
      }
      EXPECT_TRUE(start >= 0 && end <= c.horizon && end - start >= c.sizeMin && end - start <= c.sizeMax &&
                  c.holds(start, end))
          << start << ".." << end;
    }
  }
}

// Times of intervals tied through readers other than the accessors: the overlap of an interval
// with a window or with another interval, segmented functions evaluated at its times, and the
// attributes of its neighbours in a sequence. Set-times put off such an interval when its earliest
// time failed, nothing pushed it later and the model was reported infeasible; and presolve, which
// propagates a neighbour expression before the no-overlap's graph is built, raised an exception
// when the expression ruled out its edge value.
struct SchedSweepReaderCase {
  std::string decl;        // the intervals, sequence and functions
  std::string constraint;  // the constraints' text
  int horizon;
  std::vector<IntervalDecl> intervals;
  std::vector<int> sequence;
  Holds holds;
};

// The model of a table case: its declarations and constraint, with the reference's description.
template <class Case>
Model schedSweepCaseModel(const Case& c) {
  Model m;
  m.text = "using CP;\n" + c.decl + "subject to {\n  " + c.constraint + ";\n}\n";
  m.horizon = c.horizon;
  m.intervals = c.intervals;
  m.sequence = c.sequence;
  m.constraints.emplace_back(c.constraint, c.holds);
  return m;
}

int schedSweepOverlap(const Placed& p, int from, int to) {
  return p.present ? std::max(0, std::min(p.end, to) - std::max(p.start, from)) : 0;
}

TEST_F(CpSchedModelsSweep, TimesTiedThroughOtherReadersAgreeWithEnumeration) {
  const IntervalDecl one{false, 1, 1, {}}, two{false, 2, 2, {}}, three{false, 3, 3, {}}, four{false, 4, 4, {}};
  const std::string identity = "pwlFunction f = piecewise{ 1 -> 0; 1 }(0, 0);\n";
  const std::vector<SchedSweepReaderCase> cases = {
      {"dvar interval a1 in 0..10 size 4;\n",
       "overlapLength(a1, 0, 3) == overlapLength(a1, 5, 8)",
       10,
       {four},
       {},
       [](const Schedule& s) { return schedSweepOverlap(s.at[0], 0, 3) == schedSweepOverlap(s.at[0], 5, 8); }},
      {"dvar interval a1 in 0..10 size 3;\n",
       "overlapLength(a1, 3, 6) == 2",
       10,
       {three},
       {},
       [](const Schedule& s) { return schedSweepOverlap(s.at[0], 3, 6) == 2; }},
      {"dvar interval a1 in 0..8 size 1..4;\n",
       "overlapLength(a1, 2, 4) + overlapLength(a1, 5, 7) == 3",
       8,
       {{false, 1, 4, {}}},
       {},
       [](const Schedule& s) { return schedSweepOverlap(s.at[0], 2, 4) + schedSweepOverlap(s.at[0], 5, 7) == 3; }},
      {"dvar interval a1 in 0..6 size 2;\ndvar interval a2 in 0..6 size 2;\n",
       "overlapLength(a1, a2) == 1",
       6,
       {two, two},
       {},
       [](const Schedule& s) { return schedSweepOverlap(s.at[0], s.at[1].start, s.at[1].end) == 1; }},
      {identity + "dvar interval a1 in 0..6 size 1;\n",
       "startEval(a1, f) + endEval(a1, f) >= 3",
       6,
       {one},
       {},
       [](const Schedule& s) { return s.at[0].start + s.at[0].end >= 3; }},
      {identity + "dvar interval a1 in 0..6 size 1..4;\n",
       "endEval(a1, f) + lengthEval(a1, f) >= 3",
       6,
       {{false, 1, 4, {}}},
       {},
       [](const Schedule& s) { return 2 * s.at[0].end - s.at[0].start >= 3; }},
      {"pwlFunction f = piecewise{ -2 -> 3; 2 }(3, 0);\ndvar interval a1 in 0..8 size 2;\n",
       "startEval(a1, f) <= 1",
       8,
       {two},
       {},
       [](const Schedule& s) { return s.at[0].start == 3; }},
      {"dvar interval a1 in 0..6 size 1;\ndvar interval a2 in 0..6 size 1;\ndvar interval a3 in 0..6 size 1;\n"
       "dvar sequence s in append(a1, a2, a3);\n",
       "noOverlap(s);\n  startOfNext(s, a1, 10) - endOf(a1) == 2",
       6,
       {one, one, one},
       {0, 1, 2},
       [](const Schedule& s) {
         const int n = neighbourPosition(s, 0, true);
         return sequenceOrdered(s, {0, 1, 2}, {}, false) &&
                (n < 0 ? 10 : s.at[static_cast<std::size_t>(n)].start) - s.at[0].end == 2;
       }},
      {"dvar interval a1 in 0..5 size 1;\ndvar interval a2 in 0..5 size 1;\n"
       "dvar sequence s in append(a1, a2);\n",
       "noOverlap(s);\n  startOfNext(s, a1, 0) + endOfPrev(s, a2, 0) >= 5",
       5,
       {one, one},
       {0, 1},
       [](const Schedule& s) {
         const int n = neighbourPosition(s, 0, true), p = neighbourPosition(s, 1, false);
         return sequenceOrdered(s, {0, 1}, {}, false) && (n < 0 ? 0 : s.at[static_cast<std::size_t>(n)].start) +
                                                                 (p < 0 ? 0 : s.at[static_cast<std::size_t>(p)].end) >=
                                                             5;
       }},
      {"dvar interval a1 in 0..5 size 1;\ndvar interval a2 in 0..5 size 1;\n"
       "dvar sequence s in append(a1, a2);\n",
       "startOfNext(s, a1, 0) + startOfPrev(s, a2, 0) >= 5",
       5,
       {one, one},
       {0, 1},
       [](const Schedule& s) {
         const int n = neighbourPosition(s, 0, true), p = neighbourPosition(s, 1, false);
         return (n < 0 ? 0 : s.at[static_cast<std::size_t>(n)].start) +
                    (p < 0 ? 0 : s.at[static_cast<std::size_t>(p)].start) >=
                5;
       }},
  };
  for (const SchedSweepReaderCase& c : cases) {
    const Model m = schedSweepCaseModel(c);
    const Enumeration e = enumerate(m);
    SCOPED_TRACE(m.text);
    for (const Setting& s : cpSweepSettings({1, 2})) check(m, e, s);
  }
}

// The latest end of two intervals minimized, and a constraint that reads two times of one of them,
// one of which the objective reads too: the constraint rules out the interval's least start
// without pushing it on. The objective's own reading leaves an interval free to be put off, the
// constraint's reading does not, though it reads the variable the objective made of the end. Each
// case is a[1] and a[2] in 0..horizon with the given size ranges; the reference enumerates the
// schedules. Declarations the constraint needs come before the intervals.
// A case may minimize another objective: one that reads the length or the size of an interval,
// which shrinks when the interval starts later, so that an interval put off at its earliest start
// may give a better schedule though nothing pushes it (a bound on a sum that reads one size twice
// pushes no start).
struct SchedSweepObjectiveReaderCase {
  std::string constraint;
  int horizon;
  std::array<IntervalDecl, 2> intervals;
  Holds holds;
  std::string declarations = {};
  std::string objective = {};  // empty: the latest end
  Value value = {};
};

TEST_F(CpSchedModelsSweep, ObjectiveAndConstraintReadingOneTimeAgreeWithEnumeration) {
  const std::vector<SchedSweepObjectiveReaderCase> cases = {
      {"startOf(a[1]) + endOf(a[1]) >= 7",
       6,
       {{{false, 1, 1, {}}, {false, 1, 1, {}}}},
       [](const Schedule& s) { return s.at[0].start + s.at[0].end >= 7; }},
      {"startOf(a[2]) + endOf(a[2]) == 7",
       6,
       {{{false, 1, 1, {}}, {false, 1, 3, {}}}},
       [](const Schedule& s) { return s.at[1].start + s.at[1].end == 7; }},
      {"endOf(a[1]) + startOf(a[1]) >= 9",
       8,
       {{{false, 1, 3, {}}, {false, 2, 2, {}}}},
       [](const Schedule& s) { return s.at[0].start + s.at[0].end >= 9; }},
      // A table over two times of one interval: its start and end held in one array of the table.
      {"allowedAssignments(T, startOf(a[1]), endOf(a[1]))",
       6,
       {{{false, 1, 2, {}}, {false, 1, 1, {}}}},
       [](const Schedule& s) {
         const std::set<std::pair<int, int>> allowed = {{4, 5}, {2, 4}, {0, 3}, {3, 4}, {1, 1}};
         return allowed.count({s.at[0].start, s.at[0].end}) > 0;
       },
       "tuple pair { int s; int e; }\n{pair} T = {<4, 5>, <2, 4>, <0, 3>, <3, 4>, <1, 1>};\n"},
      {"endOf(a[1]) >= 2",
       6,
       {{{false, 1, 2, {}}, {false, 1, 1, {}}}},
       [](const Schedule& s) { return s.at[0].end >= 2; },
       "",
       "sizeOf(a[1]) + sizeOf(a[1])",
       [](const Schedule& s) { return 2.0 * s.at[0].size; }},
      {"endOf(a[2]) >= 3",
       6,
       {{{false, 2, 2, {}}, {false, 1, 3, {}}}},
       [](const Schedule& s) { return s.at[1].end >= 3; },
       "",
       "lengthOf(a[2]) + startOf(a[1]) + lengthOf(a[2])",
       [](const Schedule& s) { return 2.0 * (s.at[1].end - s.at[1].start) + s.at[0].start; }},
      {"endBeforeEnd(a[2], a[1], 0)",
       6,
       {{{false, 1, 2, {}}, {false, 2, 2, {}}}},
       [](const Schedule& s) { return s.at[1].end <= s.at[0].end; },
       "",
       "sizeOf(a[1], 4) + 2 * startOf(a[2], 0) + sizeOf(a[1])",
       [](const Schedule& s) { return 2.0 * s.at[0].size + 2.0 * s.at[1].start; }},
  };
  for (const SchedSweepObjectiveReaderCase& c : cases) {
    Model m;
    const IntervalDecl& a1 = c.intervals[0];
    const IntervalDecl& a2 = c.intervals[1];
    m.text = "using CP;\n" + c.declarations + "int lo[1..2] = [" + std::to_string(a1.lo) + ", " +
             std::to_string(a2.lo) + "];\nint hi[1..2] = [" + std::to_string(a1.hi) + ", " + std::to_string(a2.hi) +
             "];\ndvar interval a[j in 1..2] in 0.." + std::to_string(c.horizon) + " size lo[j]..hi[j];\nminimize " +
             (c.objective.empty() ? "max(j in 1..2) endOf(a[j])" : c.objective) + ";\nsubject to {\n  " + c.constraint +
             ";\n}\n";
    m.horizon = c.horizon;
    m.intervals = {a1, a2};
    m.array = true;
    m.constraints.emplace_back(c.constraint, c.holds);
    m.sense = 1;
    m.objective = c.value ? c.value : [](const Schedule& s) { return double(std::max(s.at[0].end, s.at[1].end)); };
    const Enumeration e = enumerate(m);
    ASSERT_TRUE(e.feasible) << m.text;
    SCOPED_TRACE(m.text);
    for (const Setting& s : cpSweepSettingsWithParallelModes({1, 2, 4})) check(m, e, s);
  }
}

// Two intervals of length 0 at one time in a sequence under a no-overlap and in a second
// no-overlap: the order one no-overlap gives them does not order them in the other, so the
// sequence may take either order. Each case is the two intervals in 0..horizon with the sequence
// s in append(a1, a2) of types [1, 1] under noOverlap(s) and noOverlap(append(a2, a1)), its own
// constraints and objective; the reference enumerates the schedules.
struct SchedSweepEmptyOrderCase {
  int horizon, sizeMax;
  std::string constraints;  // beside the two no-overlaps
  Holds holds;
  std::string objective;  // minimized, empty: none
  Value value;
};

TEST_F(CpSchedModelsSweep, EmptyIntervalsOrderedByOneNoOverlapStayFreeInAnother) {
  const auto atThree = [](const Schedule& s) { return s.at[0].start == 3 && s.at[1].start == 3; };
  const auto nextType = [](const Schedule& s) { return neighbourPosition(s, 1, true) < 0 ? 2.0 : 1.0; };
  const std::vector<SchedSweepEmptyOrderCase> cases = {
      {5, 0, "startOf(a1) == 3;\n  startOf(a2) == 3;\n  first(s, a2);\n",
       [&](const Schedule& s) { return atThree(s) && s.order.front() == 1; }, "", nullptr},
      {5, 0, "startOf(a1) == 3;\n  startOf(a2) == 3;\n  first(s, a1);\n",
       [&](const Schedule& s) { return atThree(s) && s.order.front() == 0; }, "", nullptr},
      {0, 2, "", [](const Schedule&) { return true; }, "typeOfNext(s, a2, 2)", nextType},
      {0, 2, "", [](const Schedule&) { return true; }, "endOf(a1, 0) + typeOfNext(s, a2, 2)",
       [&](const Schedule& s) { return s.at[0].end + nextType(s); }},
  };
  for (const SchedSweepEmptyOrderCase& c : cases) {
    Model m;
    const std::string in = " in 0.." + std::to_string(c.horizon) + " size 0.." + std::to_string(c.sizeMax) + ";\n";
    m.text = "using CP;\nint ty[1..2] = [1, 1];\ndvar interval a1" + in + "dvar interval a2" + in +
             "dvar sequence s in append(a1, a2) types ty;\n" +
             (c.objective.empty() ? "" : "minimize " + c.objective + ";\n") +
             "subject to {\n  noOverlap(s);\n  noOverlap(append(a2, a1));\n  " + c.constraints + "}\n";
    m.horizon = c.horizon;
    m.intervals = {{false, 0, c.sizeMax, {}}, {false, 0, c.sizeMax, {}}};
    m.sequence = {0, 1};
    m.constraints.emplace_back("noOverlap(s)", [](const Schedule& s) { return sequenceOrdered(s, {0, 1}, {}, false); });
    m.constraints.emplace_back("noOverlap(append(a2, a1))", [](const Schedule& s) {
      return s.at[0].end <= s.at[1].start || s.at[1].end <= s.at[0].start;
    });
    m.constraints.emplace_back(c.constraints, c.holds);
    if (c.value) {
      m.sense = 1;
      m.objective = c.value;
    }
    const Enumeration e = enumerate(m);
    ASSERT_TRUE(e.feasible) << m.text;
    SCOPED_TRACE(m.text);
    for (const Setting& s : cpSweepSettings({1, 2})) check(m, e, s);
  }
}

// A no-overlap with a direct matrix (a distance between an interval and its direct successor only)
// that breaks the triangle inequality: an interval of another type between two intervals of one
// type lets them come closer than their direct distance. A pair the matrix does not list is at
// distance 0, also for a type the matrix does not name. Each case is the intervals a1..an in
// 0..horizon (or each in its own window) in the sequence s in append(a1, ..., an) with its types
// under noOverlap(s, M, 1) and its constraints and objective; the reference enumerates the
// schedules, orders included.
struct SchedSweepDirectCase {
  int horizon;
  std::vector<IntervalDecl> intervals;
  std::vector<int> types;
  std::vector<std::array<int, 3>> setups;  // (from type, to type, distance); a missing pair is 0
  std::string objective;                   // minimized, empty: none
  Value value;
  std::string constraints;  // beside the no-overlap
  Holds holds;
  bool direct = true;  // noOverlap(s, M, 1), or noOverlap(s, M): the distance to every later one
  std::vector<std::array<int, 2>> windows = {};  // each interval's own 'in from..to' (empty: 0..horizon)
};

// The model of a case: its text and the reference's reading of its constraints.
Model transitionCaseModel(const SchedSweepDirectCase& c) {
  Model m;
  const std::size_t n = c.intervals.size();
  std::string text = "using CP;\n";
  std::string members, types, setups;
  for (std::size_t i = 0; i < n; ++i) {
    const IntervalDecl& d = c.intervals[i];
    const std::array<int, 2> in = c.windows.empty() ? std::array<int, 2>{0, c.horizon} : c.windows[i];
    text += "dvar interval " + name(i) + (d.optional ? " optional" : "") + " in " + std::to_string(in[0]) + ".." +
            std::to_string(in[1]) + " size " + std::to_string(d.lo) + ".." + std::to_string(d.hi) + ";\n";
    members += (i ? ", " : "") + name(i);
    types += (i ? ", " : "") + std::to_string(c.types[i]);
  }
  for (const auto& [from, to, distance] : c.setups)
    setups += (setups.empty() ? "<" : ", <") + std::to_string(from) + ", " + std::to_string(to) + ", " +
              std::to_string(distance) + ">";
  text += "int ty[1.." + std::to_string(n) + "] = [" + types + "];\ndvar sequence s in append(" + members +
          ") types ty;\ntuple Setup { int t1; int t2; int time; };\n{Setup} M = {" + setups + "};\n";
  if (!c.objective.empty()) text += "minimize " + c.objective + ";\n";
  const std::string noOverlap = c.direct ? "noOverlap(s, M, 1)" : "noOverlap(s, M)";
  text += "subject to {\n  " + noOverlap + ";\n";
  if (!c.constraints.empty()) text += "  " + c.constraints + ";\n";
  m.text = text + "}\n";
  m.horizon = c.horizon;
  m.intervals = c.intervals;
  for (std::size_t i = 0; i < n; ++i) m.sequence.push_back(static_cast<int>(i));
  const auto distance = [c](std::size_t a, std::size_t b) {
    for (const auto& [from, to, d] : c.setups)
      if (from == c.types[a] && to == c.types[b]) return d;
    return 0;
  };
  const std::vector<std::size_t> seq(m.sequence.begin(), m.sequence.end());
  m.constraints.emplace_back(noOverlap, [seq, distance, direct = c.direct](const Schedule& s) {
    return sequenceOrdered(s, seq, distance, direct);
  });
  if (!c.windows.empty())
    m.constraints.emplace_back("windows", [windows = c.windows](const Schedule& s) {
      for (std::size_t i = 0; i < windows.size(); ++i)
        if (s.at[i].present && (s.at[i].start < windows[i][0] || s.at[i].end > windows[i][1])) return false;
      return true;
    });
  m.constraints.emplace_back(c.constraints, c.holds);
  if (c.value) {
    m.sense = 1;
    m.objective = c.value;
  }
  return m;
}

TEST_F(CpSchedModelsSweep, DirectDistancesBreakingTheTriangleAgreeWithEnumeration) {
  const IntervalDecl empty{false, 0, 0, {}}, one{false, 1, 1, {}}, upToOne{false, 0, 1, {}}, maybe{true, 0, 0, {}};
  const auto presences = [](const Schedule& s) {
    double count = 0;
    for (const Placed& p : s.at) count += p.present ? 1 : 0;
    return -count;
  };
  const auto ends = [](const Schedule& s) {
    double sum = 0;
    for (const Placed& p : s.at) sum += p.present ? p.end : 0;
    return sum;
  };
  const auto always = [](const Schedule&) { return true; };
  const std::string count = "-(presenceOf(a1) + presenceOf(a2) + presenceOf(a3))";
  const std::vector<SchedSweepDirectCase> cases = {
      {4, {empty, empty, empty}, {0, 0, 1}, {{0, 0, 2}}, "", nullptr, "", always},
      {0, {empty, empty, empty}, {0, 0, 1}, {{0, 0, 2}}, "", nullptr, "", always},
      {0, {empty, empty, empty}, {0, 0, 1}, {{0, 0, 2}, {0, 1, 0}, {1, 0, 0}, {1, 1, 1}}, "", nullptr, "", always},
      {0, {empty, empty, empty, empty}, {0, 0, 1, 1}, {{0, 0, 2}, {1, 1, 1}}, "", nullptr, "", always},
      {0, {empty, empty, empty}, {0, 1, 0}, {{0, 0, 2}}, "", nullptr, "startOf(a1) == 0", always},
      {3, {one, one, one}, {0, 0, 1}, {{0, 0, 5}}, "", nullptr, "", always},
      {4, {one, one, one}, {0, 0, 1}, {{0, 0, 5}, {0, 1, 1}}, "", nullptr, "", always},
      {5, {one, one, one}, {0, 0, 1}, {{0, 0, 5}, {0, 1, 1}, {1, 0, 1}}, "", nullptr, "", always},
      {2, {upToOne, upToOne, upToOne}, {0, 0, 1}, {{0, 0, 3}}, "endOf(a1) + endOf(a2) + endOf(a3)", ends, "", always},
      {1, {maybe, maybe, maybe}, {0, 0, 1}, {{0, 0, 2}}, count, presences, "", always},
      {0, {maybe, maybe, maybe}, {0, 0, 1}, {{0, 0, 2}}, count, presences, "", always},
      {0, {empty, empty, maybe}, {0, 0, 1}, {{0, 0, 2}}, "", nullptr, "", always},
      {3,
       {empty, one, empty, empty},
       {0, 2, 1, 0},
       {{0, 0, 3}, {0, 1, 0}, {1, 2, 0}, {2, 0, 0}},
       "",
       nullptr,
       "endOf(a4) <= 1",
       [](const Schedule& s) { return s.at[3].end <= 1; }},
  };
  for (const SchedSweepDirectCase& c : cases) {
    const Model m = transitionCaseModel(c);
    const Enumeration e = enumerate(m);
    SCOPED_TRACE(m.text);
    for (const Setting& s : cpSweepSettings({1, 2})) check(m, e, s);
  }
}

// Set-times puts an interval off at its least start and gives it up once nothing left to place can
// rule that place out. Under transition distances an interval that starts up to the distance from
// the first one's type to its own after that end still rules it out (a2 at [0, 1) leaves a1, of the
// type after which 1 must pass, no room at 1), and the search missed schedules; an interval of a
// type at a shorter distance, or one already placed, does not. Under direct distances that break
// the triangle an interval is not put off at all. Each case is the intervals a1..a4 of their own
// windows in a sequence with types and an asymmetric matrix (zeros, types shared, optional
// intervals), under either no-overlap form, with or without the latest end minimized; the
// reference enumerates the schedules, orders included.
TEST_F(CpSchedModelsSweep, PlacesPutOffBeforeATransitionDistanceAgreeWithEnumeration) {
  // Four intervals of size 1 (those marked optional), each in its window.
  const struct {
    bool direct;
    std::vector<int> types;
    std::vector<std::array<int, 3>> setups;
    std::vector<std::array<int, 2>> windows;
    std::string optional;  // 'o' at an optional interval
    bool makespan;         // the latest end minimized
  } rows[] = {
      {false, {1, 0, 1, 1}, {{1, 0, 1}}, {{2, 5}, {1, 5}, {0, 6}, {2, 3}}, "....", false},
      {false, {1, 0, 1, 1}, {{1, 0, 2}}, {{2, 5}, {1, 5}, {0, 7}, {2, 3}}, "....", false},
      {true, {1, 0, 1, 1}, {{1, 0, 1}}, {{2, 5}, {1, 5}, {0, 6}, {2, 3}}, "....", false},
      // The distance from the type of the interval put off, not the one toward it.
      {false, {0, 1, 2, 1}, {{0, 2, 2}, {1, 0, 3}, {2, 0, 3}}, {{3, 8}, {2, 5}, {1, 7}, {1, 7}}, "....", true},
      // Direct distances that break the triangle: an interval placed first rules out another's least
      // start without pushing it (the way through a type that no interval can bring in between
      // looks shorter).
      {true, {2, 1, 0, 1}, {{1, 2, 3}, {2, 0, 1}}, {{3, 4}, {2, 8}, {3, 5}, {1, 5}}, "..o.", false},
      {true, {2, 0, 0, 1}, {{0, 2, 1}, {1, 0, 2}}, {{0, 4}, {2, 8}, {3, 6}, {1, 2}}, "oo..", false},
      {true, {0, 2, 1, 1}, {{0, 1, 3}, {2, 0, 1}}, {{3, 4}, {1, 5}, {2, 8}, {2, 3}}, "....", true},
  };
  const auto latestEnd = [](const Schedule& s) {
    double last = 0;
    for (const Placed& p : s.at) last = std::max(last, p.present ? double(p.end) : 0.0);
    return last;
  };
  std::vector<SchedSweepDirectCase> cases;
  for (const auto& row : rows) {
    SchedSweepDirectCase c{
        0, {}, row.types, row.setups, "", nullptr, "", [](const Schedule&) { return true; }, row.direct, row.windows};
    for (std::size_t i = 0; i < row.windows.size(); ++i) {
      c.intervals.push_back({row.optional[i] == 'o', 1, 1, {}});
      c.horizon = std::max(c.horizon, row.windows[i][1]);
    }
    if (row.makespan) {
      c.objective = "maxl(endOf(a1), endOf(a2), endOf(a3), endOf(a4))";
      c.value = latestEnd;
    }
    cases.push_back(c);
  }
  for (const SchedSweepDirectCase& c : cases) {
    const Model m = transitionCaseModel(c);
    const Enumeration e = enumerate(m);
    SCOPED_TRACE(m.text);
    for (const Setting& s : cpSweepSettingsWithParallelModes({1, 2, 4})) check(m, e, s);
  }
}

// A pulse whose interval loses its last length while its demand waits to join the resource (here
// the size 0 over a zero intensity at time 0 first allows the length 1, which the other function
// rules out): the demand never added its height to the timetable, and the interval's event must
// not take it away, which emptied the timetable and reported a feasible model infeasible. Each
// case is a1 (optional, size 1) and a2 (optional, size 0, intensity 50 over [0, 1)) in 0..5; the
// reference enumerates the schedules.
TEST_F(CpSchedModelsSweep, PulsesEmptiedBeforeTheirResourceTakesThemAgreeWithEnumeration) {
  const std::string decl =
      "stepFunction w2 = stepwise{ 0 -> 0; 50 -> 1; 100 -> 15; 0 };\n"
      "dvar interval a1 optional in 0..5 size 1;\n"
      "dvar interval a2 optional in 0..5 size 0 intensity w2;\n"
      "cumulFunction u1 = pulse(a2, 2);\ncumulFunction u2 = pulse(a2, 3);\n";
  const IntervalDecl one{true, 1, 1, {}}, empty{true, 0, 0, {50, 100, 100, 100, 100}};
  const auto covers = [](const Placed& p, int t) { return p.present && p.start <= t && t < p.end; };
  // u1 stays in -2..0: a2 is absent or empty.
  const auto u1Empty = [](const Schedule& s) { return !s.at[1].present || s.at[1].start == s.at[1].end; };
  const auto u2Over = [covers](const Schedule& s, int lo, int hi) {
    if (!s.at[0].present) return true;
    for (int t = s.at[0].start; t < s.at[0].end; ++t)
      if (int level = covers(s.at[1], t) ? 3 : 0; level < lo || level > hi) return false;
    return true;
  };
  const std::vector<SchedSweepReaderCase> cases = {
      {decl,
       "-2 <= u1 <= 0;\n  alwaysIn(u2, a1, 2, 4)",
       5,
       {one, empty},
       {},
       [&](const Schedule& s) { return u1Empty(s) && u2Over(s, 2, 4); }},
      {decl,
       "u1 <= 0;\n  alwaysIn(u2, a1, 2, 4);\n  presenceOf(a2)",
       5,
       {one, empty},
       {},
       [&](const Schedule& s) { return u1Empty(s) && u2Over(s, 2, 4) && s.at[1].present; }},
      {decl,
       "-2 <= u1 <= 0;\n  alwaysIn(u2, a1, 0, 0);\n  presenceOf(a1)",
       5,
       {one, empty},
       {},
       [&](const Schedule& s) { return u1Empty(s) && u2Over(s, 0, 0) && s.at[0].present; }},
  };
  for (const SchedSweepReaderCase& c : cases) {
    const Model m = schedSweepCaseModel(c);
    const Enumeration e = enumerate(m);
    ASSERT_TRUE(e.feasible) << m.text;
    SCOPED_TRACE(m.text);
    for (const Setting& s : cpSweepSettings({1, 2})) check(m, e, s);
  }
}

// A no-overlap over intervals orders them in a sequence that the user has no handle on: two orders
// of it are one schedule. Intervals of length 0 at one time may come in any order; each schedule
// is reported once and, when the model fixes every time, depth first every one of them. Beside
// such a sequence, a sequence of the model shows its order: its orders are schedules of their own.
struct SchedSweepUnseenOrderCase {
  std::string decl, constraint;
  int horizon;
  std::vector<IntervalDecl> intervals;
  std::vector<int> sequence;
  Holds holds;
  bool timesFixed;  // depth first reaches every schedule
};

TEST_F(CpSchedModelsSweep, OrdersOfAnUnseenSequenceGiveOneSchedule) {
  const IntervalDecl maybeEmpty{true, 0, 0, {}}, empty{false, 0, 0, {}}, maybeShort{true, 0, 1, {}};
  const auto disjoint = [](std::vector<std::size_t> group) {
    return [group](const Schedule& s) {
      for (std::size_t x = 0; x < group.size(); ++x)
        for (std::size_t y = x + 1; y < group.size(); ++y) {
          const Placed &a = s.at[group[x]], &b = s.at[group[y]];
          if (a.present && b.present && a.end > b.start && b.end > a.start) return false;
        }
      return true;
    };
  };
  // span(a4, append(a3, a1, a2)).
  const auto spans = [](const Schedule& s) {
    const Placed& m = s.at[3];
    bool any = false;
    int lo = 0, hi = 0;
    for (std::size_t g : {2, 0, 1}) {
      if (!s.at[g].present) continue;
      lo = any ? std::min(lo, s.at[g].start) : s.at[g].start;
      hi = any ? std::max(hi, s.at[g].end) : s.at[g].end;
      any = true;
    }
    return m.present ? any && m.start == lo && m.end == hi : !any;
  };
  const auto intervals = [](int count, const std::string& how) {
    std::string text;
    for (int i = 1; i <= count; ++i) text += "dvar interval a" + std::to_string(i) + how + ";\n";
    return text;
  };
  const std::vector<SchedSweepUnseenOrderCase> cases = {
      {intervals(3, " optional in 0..0 size 0"),
       "noOverlap(append(a2, a3, a1))",
       0,
       {maybeEmpty, maybeEmpty, maybeEmpty},
       {},
       disjoint({0, 1, 2}),
       true},
      {intervals(4, " optional in 0..0 size 0"),
       "noOverlap(append(a2, a3, a1));\n  span(a4, append(a3, a1, a2))",
       0,
       {maybeEmpty, maybeEmpty, maybeEmpty, maybeEmpty},
       {},
       spans,
       true},
      {intervals(2, " in 0..0 size 0") + "dvar interval a3 optional in 0..0 size 0;\n",
       "noOverlap(append(a1, a2, a3));\n  endBeforeStart(a2, a1)",
       0,
       {empty, empty, maybeEmpty},
       {},
       [](const Schedule& s) { return s.at[1].end <= s.at[0].start; },
       true},
      {intervals(3, " optional in 0..0 size 0"),
       "noOverlap(append(a1, a2));\n  noOverlap(append(a3, a2, a1))",
       0,
       {maybeEmpty, maybeEmpty, maybeEmpty},
       {},
       disjoint({0, 1, 2}),
       true},
      {intervals(2, " optional in 0..0 size 0") + "dvar sequence s in append(a1, a2);\n",
       "noOverlap(s);\n  noOverlap(append(a2, a1))",
       0,
       {maybeEmpty, maybeEmpty},
       {0, 1},
       [](const Schedule& s) {
         return sequenceOrdered(s, {0, 1}, {}, false);
       },
       true},
      {intervals(2, " optional in 0..2 size 0..1") + "dvar interval a3 in 0..2 size 0;\n",
       "noOverlap(append(a1, a2, a3))",
       2,
       {maybeShort, maybeShort, empty},
       {},
       disjoint({0, 1, 2}),
       false},
  };
  for (const SchedSweepUnseenOrderCase& c : cases) {
    const Model m = schedSweepCaseModel(c);
    const Enumeration e = enumerate(m);
    ASSERT_TRUE(e.feasible) << m.text;
    SCOPED_TRACE(m.text);
    for (const Setting& s : cpSweepSettings({1, 2})) check(m, e, s);
    if (!c.timesFixed) continue;
    expectDepthFirstReachesEverySchedule(m, e);
    if (HasFatalFailure()) return;
  }
}

// An intensity of 0 and full rate only is kept as breaks of the interval, not as a function: the
// size of such an interval is its work, not its length, in the temporal relaxation too. Read as
// the length, the size's bound emptied the length column of the relaxation and the restart search
// reported a feasible model infeasible. Each case is a1 (size 3) and a2 (its size and intensity)
// in 0..8 under u0 = stepAtStart(a2, 3) + pulse(a1, 3) <= 4 and the case's objective; the reference
// enumerates the schedules.
struct SchedSweepBreaksCase {
  std::string size, intensity;  // a2's size range and intensity (a stepwise function)
  std::vector<int> rates;       // that intensity over [0, 8)
  int sense;                    // 1 minimize, -1 maximize
  std::string objective;
  Value value;
};

TEST_F(CpSchedModelsSweep, SizesOverBreaksInTheRelaxationAgreeWithEnumeration) {
  const std::string gaps =
      "stepwise{ 0 -> 0; 0 -> 1; 100 -> 3; 0 -> 4; 100 -> 5; 0 -> 6; 100 -> 7; 0 -> 8; 100 -> 18; 0 }";
  const std::vector<int> gapRates = {0, 100, 100, 0, 100, 0, 100, 0};
  const std::string oneGap = "stepwise{ 0 -> 0; 100 -> 5; 0 -> 6; 100 -> 18; 0 }";
  const std::vector<int> oneGapRates = {100, 100, 100, 100, 100, 0, 100, 100};
  const auto size2 = [](const Schedule& s) { return static_cast<double>(s.at[1].size); };
  const auto length2 = [](const Schedule& s) { return static_cast<double>(s.at[1].end - s.at[1].start); };
  const std::vector<SchedSweepBreaksCase> cases = {
      {"2", gaps, gapRates, 1, "sizeOf(a2)", size2},
      {"1..3", gaps, gapRates, 1, "sizeOf(a2)", size2},
      {"1..3", gaps, gapRates, -1, "sizeOf(a2)", size2},
      {"2", gaps, gapRates, 1, "lengthOf(a2)", length2},
      {"2..4", oneGap, oneGapRates, -1, "sizeOf(a2) - lengthOf(a2)",
       [&](const Schedule& s) { return size2(s) - length2(s); }},
  };
  const auto holds = [](const Schedule& s) {
    for (int t = 0; t < 8; ++t) {
      const int level = (t >= s.at[1].start ? 3 : 0) + (s.at[0].start <= t && t < s.at[0].end ? 3 : 0);
      if (level > 4) return false;
    }
    return true;
  };
  for (const SchedSweepBreaksCase& c : cases) {
    Model m;
    m.text = "using CP;\ndvar interval a1 in 0..8 size 3;\ndvar interval a2 in 0..8 size " + c.size + " intensity " +
             c.intensity + ";\ncumulFunction u0 = stepAtStart(a2, 3) + pulse(a1, 3);\n" +
             (c.sense > 0 ? "minimize " : "maximize ") + c.objective + ";\nsubject to {\n  u0 <= 4;\n}\n";
    m.horizon = 8;
    const std::size_t dots = c.size.find("..");
    const int lo = std::stoi(c.size.substr(0, dots));
    const int hi = dots == std::string::npos ? lo : std::stoi(c.size.substr(dots + 2));
    m.intervals = {{false, 3, 3, {}}, {false, lo, hi, c.rates}};
    m.constraints.emplace_back("u0 <= 4", holds);
    m.sense = c.sense;
    m.objective = c.value;
    const Enumeration e = enumerate(m);
    ASSERT_TRUE(e.feasible) << m.text;
    SCOPED_TRACE(m.text);
    for (const Setting& s : cpSweepSettings({1, 2})) check(m, e, s);
  }
}

// The attributes of a neighbour in a sequence without a no-overlap, the neighbour's size set by
// its intensity (or by a constraint on it) after its times: a size change alone is no change of the
// interval's window, and the expressions of the ranked intervals kept the size read before it.
// Each case is a1 and a2 in 0..8 in the sequence s = append(a1, a2), one of them sized 3..4 over
// the intensity below, the other size 0..1, both optional; the reference enumerates the schedules.
struct SchedSweepNeighbourSizeCase {
  bool firstHasIntensity;  // a1 has the intensity (else a2)
  std::string constraint;
  Holds holds;
};

TEST_F(CpSchedModelsSweep, NeighbourAttributesOverAnIntensityAgreeWithEnumeration) {
  const std::vector<int> rates = {50, 50, 100, 0, 50, 100, 0, 100};
  const std::string w =
      "stepwise{ 0 -> 0; 50 -> 1; 50 -> 2; 100 -> 3; 0 -> 4; 50 -> 5; 100 -> 6; 0 -> 7; 100 -> 8; 100 -> 18; 0 }";
  // The attribute of a neighbour of member k (a1 0, a2 1): its value, the edge value, the absent value.
  const auto of = [](const Schedule& s, int k, bool next, int edge, int absent, int Placed::*attr) {
    const int n = neighbourPosition(s, k, next);
    return n == -2 ? absent : n == -1 ? edge : s.at[static_cast<std::size_t>(n)].*attr;
  };
  const auto time = [](const Schedule& s, int k, int absent, int Placed::*attr) {
    return s.at[static_cast<std::size_t>(k)].present ? s.at[static_cast<std::size_t>(k)].*attr : absent;
  };
  const auto length = [](const Schedule& s, int k, bool next, int edge) {
    const int n = neighbourPosition(s, k, next);
    if (n < 0) return n == -1 ? edge : 0;
    const Placed& p = s.at[static_cast<std::size_t>(n)];
    return p.end - p.start;
  };
  // The size of a neighbour of member k + 2 k's end + the other member's start, at most 8.
  const auto sum = [&](bool firstHasIntensity, int k, bool next) {
    const std::string x = "a" + std::to_string(k + 1), y = "a" + std::to_string(2 - k);
    return SchedSweepNeighbourSizeCase{firstHasIntensity,
                                       std::string(next ? "sizeOfNext" : "sizeOfPrev") + "(s, " + x +
                                           ", 8) + 2 * endOf(" + x + ", 2) + startOf(" + y + ", -1) <= 8",
                                       [&of, &time, k, next](const Schedule& s) {
                                         return of(s, k, next, 8, 0, &Placed::size) + 2 * time(s, k, 2, &Placed::end) +
                                                    time(s, 1 - k, -1, &Placed::start) <=
                                                8;
                                       }};
  };
  const std::vector<SchedSweepNeighbourSizeCase> cases = {
      sum(false, 0, true),
      sum(true, 1, false),
      sum(true, 1, true),
      sum(false, 0, false),
      {true, "sizeOfPrev(s, a2, 0) + startOf(a1, 0) <= 4;\n  sizeOf(a1, 0) + startOf(a1, 0) >= 5",
       [&](const Schedule& s) {
         return of(s, 1, false, 0, 0, &Placed::size) + time(s, 0, 0, &Placed::start) <= 4 &&
                time(s, 0, 0, &Placed::size) + time(s, 0, 0, &Placed::start) >= 5;
       }},
      {false, "sizeOfNext(s, a1, 9) - lengthOfNext(s, a1, 0) + endOf(a1, 0) >= 0",
       [&](const Schedule& s) {
         return of(s, 0, true, 9, 0, &Placed::size) - length(s, 0, true, 0) + time(s, 0, 0, &Placed::end) >= 0;
       }},
      {true, "lengthOfPrev(s, a2, 9) + endOfPrev(s, a2, 0) + startOf(a2, 0) <= 12",
       [&](const Schedule& s) {
         return length(s, 1, false, 9) + of(s, 1, false, 0, 0, &Placed::end) + time(s, 1, 0, &Placed::start) <= 12;
       }},
      {false, "startOfNext(s, a1, 9) + endOfNext(s, a1, 0) + sizeOfNext(s, a1, 0) <= 13",
       [&](const Schedule& s) {
         return of(s, 0, true, 9, 0, &Placed::start) + of(s, 0, true, 0, 0, &Placed::end) +
                    of(s, 0, true, 0, 0, &Placed::size) <=
                13;
       }},
  };
  for (const SchedSweepNeighbourSizeCase& c : cases) {
    Model m;
    const std::string worked = " optional in 0..8 size 3..4 intensity w;\n", plain = " optional in 0..8 size 0..1;\n";
    m.text = "using CP;\nstepFunction w = " + w + ";\ndvar interval a1" + (c.firstHasIntensity ? worked : plain) +
             "dvar interval a2" + (c.firstHasIntensity ? plain : worked) +
             "dvar sequence s in append(a1, a2);\nsubject to {\n  " + c.constraint + ";\n}\n";
    m.horizon = 8;
    const IntervalDecl workedDecl{true, 3, 4, rates}, plainDecl{true, 0, 1, {}};
    m.intervals = {c.firstHasIntensity ? workedDecl : plainDecl, c.firstHasIntensity ? plainDecl : workedDecl};
    m.sequence = {0, 1};
    m.constraints.emplace_back(c.constraint, c.holds);
    const Enumeration e = enumerate(m);
    SCOPED_TRACE(m.text);
    for (const Setting& s : cpSweepSettings({1, 2})) check(m, e, s);
  }
}

// An objective over a master's time with the value of an absent master, the master made present
// by a member present in every schedule: the value reported at each solution is the integer the
// schedule gives, not the middle of a range the objective's float form was split down to.
TEST_F(CpSchedModelsSweep, ObjectiveOfAnAlternativeMasterWithAnAbsentValueIsExact) {
  const auto value = [](int kind) {
    return [kind](const Schedule& s) {
      const Placed& m = s.at[2];
      return static_cast<double>(!m.present ? 1 : kind == 0 ? m.end - m.start : kind == 1 ? m.end : m.size);
    };
  };
  struct Case {
    int sense;  // 1 minimize, -1 maximize
    std::string objective;
    Value value;
  };
  const std::vector<Case> cases = {
      {1, "lengthOf(a3, 1)", value(0)},     {1, "endOf(a3, 1)", value(1)},     {1, "sizeOf(a3, 1)", value(2)},
      {1, "lengthOf(a3, 1) + 0", value(0)}, {-1, "lengthOf(a3, 1)", value(0)},
  };
  for (const Case& c : cases) {
    Model m;
    m.text =
        "using CP;\ndvar interval a1 in 0..0 size 0..1;\ndvar interval a2 optional in 0..0 size 0;\n"
        "dvar interval a3 optional in 0..0 size 0;\n" +
        std::string(c.sense > 0 ? "minimize " : "maximize ") + c.objective +
        ";\nsubject to {\n  alternative(a3, append(a1, a2));\n}\n";
    m.intervals = {{false, 0, 1, {}}, {true, 0, 0, {}}, {true, 0, 0, {}}};
    m.constraints.emplace_back("alternative(a3, append(a1, a2))", alternativeHolds(2, {0, 1}, 1));
    m.sense = c.sense;
    m.objective = c.value;
    const Enumeration e = enumerate(m);
    ASSERT_TRUE(e.feasible) << m.text;
    SCOPED_TRACE(m.text);
    for (const Setting& s : cpSweepSettings({1, 2})) {
      check(m, e, s);
      // check() left the solve's answer, whose value it compares only up to a tolerance.
      if (!s.reportsEverySolution() && !HasFailure()) {
        EXPECT_EQ(cp_.getObjValue(), *e.best) << s.name();
      }
    }
  }
}

TEST_F(CpSchedModelsSweep, ModelsAgreeWithEnumeration) {
  const char* large = std::getenv("KIV_LARGE_TESTS");
  sweep(1, large ? 4000 : 400);
}

}  // namespace cp_sched_models_sweep_test
