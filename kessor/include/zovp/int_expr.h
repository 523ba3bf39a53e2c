// Roots of the engine's expressions: the expression base and the integer-expression interface that
// search goals and float views work against.
#pragma once

#include <cstdint>
#include <iosfwd>

class ZovManagerI;
class ZovKSRDemonI;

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

std::ostream& operator<<(std::ostream& os, const ZovKSRExprI& expr);
// Prints an integer bound: 9007199254740991 as "+IntMax", its negation as "-IntMax".
void ZovPrintIntBound(std::ostream& os, std::int64_t value);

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
  // Attaches a demon to the expression's bound changes.
  virtual void whenRange(ZovKSRDemonI* demon) = 0;
  const char* getName() const;
  void setName(const char* name) { ZovSetObjectName(manager_, &name_, name); }

protected:
  ZovKSRObjectName* name_;
};

// An integer variable: an integer expression with a domain that may have holes.
class ZovKSRIntVarI : public ZovKSRIntExpI {
public:
  explicit ZovKSRIntVarI(ZovManagerI* manager) : ZovKSRIntExpI(manager) {}
  bool isVar() const override { return true; }
  bool isActive() const override { return true; }
  virtual bool isInDomain(std::int64_t v) const = 0;
  virtual void removeValue(std::int64_t v) = 0;
  virtual void whenValue(ZovKSRDemonI* demon) = 0;
};

// An integer constant: every narrowing that excludes its value fails.
class ZovKSRIntConstI : public ZovKSRIntVarI {
public:
  ZovKSRIntConstI(ZovManagerI* manager, std::int64_t value) : ZovKSRIntVarI(manager), value_(value) {}
  std::int64_t getTypeInfo() const override { return ZovTypeIndexOf<ZovKSRIntConstI>(); }
  bool isFixed() const override { return true; }
  std::int64_t getValue() const override { return value_; }
  std::int64_t getSize() const override { return 1; }
  std::int64_t getMin() const override { return value_; }
  std::int64_t getMax() const override { return value_; }
  bool isInDomain(std::int64_t v) const override { return v == value_; }
  void setValue(std::int64_t v) override { setRange(v, v); }
  void setMin(std::int64_t v) override { setRange(v, value_); }
  void setMax(std::int64_t v) override { setRange(value_, v); }
  void setRange(std::int64_t lo, std::int64_t hi) override;
  void removeValue(std::int64_t v) override;
  void whenRange(ZovKSRDemonI*) override {}
  void whenValue(ZovKSRDemonI*) override {}
  void display(std::ostream& os) const override;

private:
  std::int64_t value_;
};
