// Constraints over 0-1 variables gathered from a whole model: one clause constraint holding every
// clause (at least one literal true, two watched literals per clause) and one 0-1 linear constraint
// holding every row (a sum of positive coefficients times literals that must not exceed a bound).
// A literal is a 0-1 expression true when it is 1: the variable itself or its complement.
#pragma once

#include <cstdint>
#include <cstring>
#include <iosfwd>

#include "zovp/kernel/constraint.h"
#include "zovp/kernel/manager.h"
#include "zovp/kernel/word_stack.h"

class ZovKSRIntVarI;

// A growable list on the manager's general allocator: capacities are powers of two, and a block
// outgrown stays with the manager until its heap is cut.
template <class T>
class ZovManagerList {
public:
  explicit ZovManagerList(ZovManagerI* manager) : manager_(manager) {}
  std::int64_t getSize() const { return size_; }
  T& operator[](std::int64_t i) const { return items_[i]; }
  T* data() const { return items_; }
  void push(const T& value) {
    if (size_ == capacity_) grow(size_ + 1);
    items_[size_++] = value;
  }
  // Extends the list up to n entries, the new ones set to fill.
  void growTo(std::int64_t n, const T& fill) {
    if (n > capacity_) grow(n);
    while (size_ < n) items_[size_++] = fill;
  }
  void clear() { size_ = 0; }

private:
  void grow(std::int64_t n) {
    std::int64_t c = capacity_ < 8 ? 8 : capacity_;
    while (c < n) c *= 2;
    auto* items = static_cast<T*>(manager_->getGeneralAllocator()->allocate(static_cast<std::uint64_t>(c) * sizeof(T)));
    if (size_ > 0) std::memcpy(static_cast<void*>(items), items_, static_cast<std::size_t>(size_) * sizeof(T));
    items_ = items;
    capacity_ = c;
  }
  ZovManagerI* manager_;
  T* items_ = nullptr;
  std::int64_t size_ = 0;
  std::int64_t capacity_ = 0;
};

// ---- clauses ------------------------------------------------------------------------------------

class ZovSatConstraint : public ZovKSRConstraintI {
public:
  struct Literal {
    ZovKSRIntExpI* expr;  // the variable or its complement
    ZovKSRIntVarI* var;   // whose value event wakes the literal
  };
  struct Clause {
    std::int64_t* literals;  // the two watched literals first
    std::int64_t size;
  };
  struct WatchList {
    std::int64_t* clauses;
    std::int64_t count;
    std::int64_t capacity;
  };

  explicit ZovSatConstraint(ZovManagerI* manager);
  // The literal of the variable with that polarity (true when the variable is 1 for positive), made
  // on first use; key is the variable's index in the model that gives it.
  std::int64_t getLiteral(ZovKSRIntVarI* var, std::int64_t key, bool positive);
  bool isTrue(std::int64_t literal) const { return literals_[literal].expr->getMin() == 1; }
  bool isFalse(std::int64_t literal) const { return literals_[literal].expr->getMax() == 0; }
  // Copies the literal indices to the manager's heap (a literal twice is kept once).
  void addClause(std::int64_t n, const std::int64_t* literals);
  // Sizes the watch lists and moves the literals into an array.
  void finalize();

  void post() override;
  void propagate() override;
  // The literal became false.
  void literalFalse(std::int64_t literal);

  std::int64_t getClauseCount() const { return clauseCount_; }
  std::int64_t getClauseSize(std::int64_t c) const { return clauses_[c].size; }
  std::int64_t getClauseLiteral(std::int64_t c, std::int64_t k) const { return clauses_[c].literals[k]; }
  std::int64_t getLiteralCount() const { return literalCount_; }
  const Literal& getLiteralRecord(std::int64_t i) const { return literals_[i]; }

private:
  void watch(std::int64_t literal, std::int64_t clause);
  void setTrue(std::int64_t literal) { literals_[literal].expr->setValue(1); }

  ZovManagerList<Literal> literalList_;
  ZovManagerList<Clause> clauseList_;
  ZovManagerList<std::int64_t> positive_;
  ZovManagerList<std::int64_t> negative_;
  Literal* literals_ = nullptr;
  std::int64_t literalCount_ = 0;
  WatchList* watches_ = nullptr;
  Clause* clauses_ = nullptr;
  std::int64_t clauseCount_ = 0;
};

class ZovSatConstraintDemonI final : public ZovKSRDemonI {
public:
  ZovSatConstraintDemonI(ZovSatConstraint* constraint, std::int64_t literal)
      : ZovKSRDemonI(constraint->getManager()), constraint_(constraint), literal_(literal) {}
  void propagate() override;
  void display(std::ostream& os) const override;

private:
  ZovSatConstraint* constraint_;
  std::int64_t literal_;
};

// ---- rows ---------------------------------------------------------------------------------------

struct ZovLinear01Row;
struct ZovLinear01Literal;

struct ZovLinear01Term {
  double coefficient;
  ZovLinear01Literal* literal;
  ZovLinear01Row* row;
};

struct ZovLinear01Row {
  ZovLinear01Term* terms;  // by decreasing coefficient, then a sentinel of coefficient -inf
  std::int64_t count;      // entries, the sentinel included
  ZovRevCell position;     // the first term not yet examined
  double bound;
  // The bound minus the coefficients of the literals already true. A row of integer coefficients
  // and integer right-hand side r, small enough for exact arithmetic, counts from r instead of its
  // relaxed bound: its slack is then an integer, computed exactly in any rounding mode, and it
  // passes each test (below 0, below a coefficient) exactly when the relaxed slack would.
  double slack;
  std::uint64_t slackStamp;
  bool queued;
  bool exact;
};

struct ZovLinear01Literal {
  ZovKSRIntVarI* var;
  std::int32_t polarity;  // 1: true when the variable is 1; 0: true when it is 0
  std::int32_t count;
  ZovLinear01Term* occurrences;
  ZovLinear01Literal* other;  // the literal of the other polarity of the same variable key, once made
};

class ZovLinear01Constraint : public ZovKSRConstraintI {
public:
  explicit ZovLinear01Constraint(ZovManagerI* manager);
  // As for clauses: the literal record of the variable with that polarity, made on first use.
  ZovLinear01Literal* getLiteral(ZovKSRIntVarI* var, std::int64_t key, bool positive);
  // Adds the row sum(terms) <= bound, the bound relaxed outward by ZovRelaxRowBound (bound, side,
  // rounding): side is the side the row was written with, rounding what the computation of bound
  // from it may have lost. A row of integer coefficients sums to integers: its relaxation reaches no
  // integer above bound + rounding, so that it holds exactly. Nothing for an infinite bound or for
  // no term and a bound not below 0. The terms' row fields are filled here.
  void addRow(std::int64_t n, const ZovLinear01Term* terms, double bound, double side = 0, double rounding = 0);
  // The occurrence lists of the literals and the queue.
  void finalize();
  // Forgets the queue positions.
  void clearQueue();

  void post() override;
  void propagate() override;
  // The literal became true.
  void literalTrue(ZovLinear01Literal* literal);

  std::int64_t getRowCount() const { return rows_.getSize(); }
  const ZovLinear01Row& getRow(std::int64_t i) const { return *rows_[i]; }

private:
  void lowerSlacks(ZovLinear01Literal* literal);
  // Empties the queue when the manager's stamp moved since it was filled.
  void refreshQueue();
  void enqueue(ZovLinear01Row* row);
  // Appends a row not yet marked to the queue (whose stamp is current); the tail wraps around.
  void append(ZovLinear01Row* row) {
    if (row->queued) return;
    row->queued = true;
    queue_[tail_] = row;
    if (++tail_ == queueSize_) tail_ = 0;
  }
  bool isTrue(const ZovLinear01Literal* l) const;

  ZovManagerList<ZovLinear01Row*> rows_;
  ZovManagerList<ZovLinear01Literal*> literals_;
  ZovManagerList<ZovLinear01Literal*> positive_;
  ZovManagerList<ZovLinear01Literal*> negative_;
  ZovLinear01Row** queue_ = nullptr;
  std::int64_t queueSize_ = 0;
  std::int64_t head_ = 0;
  std::int64_t tail_ = 0;
  std::uint64_t queueStamp_ = 0;
  ZovRevCell first_;
};

// Waits on a variable for its literals: one, or both polarities when both occur in rows (at most
// one of them is true).
class ZovLinear01RangeDemonI final : public ZovKSRDemonI {
public:
  ZovLinear01RangeDemonI(ZovLinear01Constraint* constraint, ZovLinear01Literal* literal, ZovLinear01Literal* other)
      : ZovKSRDemonI(constraint->getManager()), constraint_(constraint), literal_(literal), other_(other) {}
  void propagate() override;
  void display(std::ostream& os) const override;

private:
  ZovLinear01Constraint* constraint_;
  ZovLinear01Literal* literal_;
  ZovLinear01Literal* other_;
};

// a - b rounded upward, computed while the processor rounds to nearest.
double ZovSubtractRoundingUp(double a, double b);

// The bound of a row relaxed outward: with s the larger of |r| and |side| (the side the row was
// written with, when r was computed from it), r + 1e-10 when s is below 1e-10, else r + s·1e-10,
// then + rounding (what the computation of r may have lost), all rounded upward.
double ZovRelaxRowBound(double r, double side = 0, double rounding = 0);
