// Roots of the engine's expressions: the expression base and the integer-expression interface that
// search goals and float views work against.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <typeinfo>

class ZovManagerI;
class ZovKSRDemonI;
class ZovKSRConstraintI;
class ZovLinearRow;

// Largest engine integer; its negation is the smallest.
inline constexpr std::int64_t ZovIntMax = 9007199254740991LL;

// Name record of an engine object: the object it stands for and a name on the solver heap.
struct ZovKSRObjectName {
  void* object;
  const char* name;

  ZovKSRObjectName(ZovManagerI* manager, void* object, const char* name);
  // Nothing when the text is the very text held; otherwise reversible copy (null clears).
  void setName(ZovManagerI* manager, const char* name);
  void setObject(ZovManagerI* manager, void* object);
};

// Sets an engine object's name through its record slot, creating the record reversibly.
void ZovSetObjectName(ZovManagerI* manager, ZovKSRObjectName** slot, const char* name);
void ZovSetObjectObject(ZovManagerI* manager, ZovKSRObjectName** slot, void* object);

// Dense class token of an engine class, drawn once from the process-wide counter.
std::int64_t ZovNewTypeIndex();
template <class T>
std::int64_t ZovTypeIndexOf() {
  static const std::int64_t index = ZovNewTypeIndex();
  return index;
}

class ZovKSRExprI {
public:
  explicit ZovKSRExprI(ZovManagerI* manager) : manager_(manager) {}
  virtual ~ZovKSRExprI();
  virtual void display(std::ostream& os) const;
  virtual bool isActive() const = 0;
  // Sameness query with a key argument, used by the shared-expression table.
  virtual bool represents(const void* key) const;
  virtual bool isSame(const ZovKSRExprI* other) const { return other == this; }
  virtual std::int64_t getTypeInfo() const = 0;
  // Hash code for hash-consing; the base reports an error.
  virtual std::int64_t getExistsHashCode() const;
  ZovManagerI* getManager() const { return manager_; }

protected:
  ZovManagerI* manager_;
};

// Whether e is an object of class T exactly. Type tests go through the run-time type's own
// identity, never through a class token: a token is a number that another class may answer.
template <class T>
bool ZovIsA(const ZovKSRExprI* e) {
  return typeid(*e) == typeid(T);
}

std::ostream& operator<<(std::ostream& os, const ZovKSRExprI& expr);
// Prints an integer bound: 9007199254740991 as "+IntMax", its negation as "-IntMax".
void ZovPrintIntBound(std::ostream& os, std::int64_t value);

// Saturated addition in the engine range: sums beyond the largest engine integer stay at it.
// The sum is computed with an overflow check: bounds such as the 64-bit limits that mark an absent
// bound would otherwise wrap to the other side.
inline std::int64_t ZovSaturatedAdd(std::int64_t a, std::int64_t b) {
  std::int64_t s;
  if (__builtin_add_overflow(a, b, &s)) return a > 0 ? ZovIntMax : -ZovIntMax;
  if (a > 0 && b > 0 && s > ZovIntMax) return ZovIntMax;
  if (a < 0 && b < 0 && s < -ZovIntMax) return -ZovIntMax;
  return s;
}
// Whether v lies strictly between the two ends of the engine range.
inline bool ZovIsInsideRange(std::int64_t v) { return v > -ZovIntMax && v < ZovIntMax; }
// Number of values of [min, max], at most the largest engine integer.
inline std::int64_t ZovIntervalSize(std::int64_t min, std::int64_t max) {
  if (min > 0) return max - ZovIntMax >= min ? ZovIntMax : max - min + 1;
  return min + ZovIntMax <= max ? ZovIntMax : max - min + 1;
}

class ZovKSRIntVarI;

// An integer expression with bounds and update operations. Updates that empty the domain fail the
// current branch through the manager.
class ZovKSRIntExpI : public ZovKSRExprI {
public:
  explicit ZovKSRIntExpI(ZovManagerI* manager) : ZovKSRExprI(manager), name_(nullptr) {}
  virtual bool isFixed() const = 0;
  virtual std::int64_t getValue() const = 0;
  virtual std::int64_t getSize() const = 0;
  virtual std::int64_t getMin() const = 0;
  virtual std::int64_t getMax() const = 0;
  virtual void setValue(std::int64_t v) = 0;
  virtual void setMin(std::int64_t v) = 0;
  virtual void setMax(std::int64_t v) = 0;
  virtual void setRange(std::int64_t lo, std::int64_t hi) = 0;
  // True for variables and constants, false for computed expressions.
  virtual bool isVar() const = 0;
  // The variable that stands for the expression (null for expressions that cannot make one).
  virtual ZovKSRIntVarI* getIntVar() { return nullptr; }
  // Attaches a demon to the expression's bound changes.
  virtual void whenEvent(ZovKSRDemonI* demon) = 0;
  // A constraint stating that the expression equals v, for classes that have a special one; else null.
  virtual ZovKSRConstraintI* makeEqualConstraint(ZovKSRIntExpI*) { return nullptr; }
  // Adds k times the expression to the row: views and sums add the terms they are made of, any
  // other expression adds itself as one term.
  virtual void addLinearTerms(ZovLinearRow& row, __int128 k) const;
  const char* getName() const;
  void setName(const char* name) { ZovSetObjectName(manager_, &name_, name); }
  ZovKSRObjectName* getNameRecord() const { return name_; }

protected:
  ZovKSRObjectName* name_;
};
