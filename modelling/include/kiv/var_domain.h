// Domain records of decision variables: the kind of a variable (integer, float, Boolean), its
// bounds and, optionally, the explicit list of values it may take. Records of plain ranges are
// shared per environment (see KivEnvI::getIntDomain / getNumDomain); a private record belongs to
// the one variable that holds it.
#pragma once

#include <cstddef>
#include <iosfwd>

#include "kiv/types.h"

class KivArrayI;
class KivEnvI;

// Variable type codes.
enum KivVarType : KivInt {
  KivVarTypeInt = 1,
  KivVarTypeFloat = 2,
  KivVarTypeBool = 3,
};

// Root of the domain records. Records are allocated from an environment (`new (env) ...`) and
// given back with `release(env)`.
class KivVarDomainI {
public:
  virtual ~KivVarDomainI();
  virtual KivNum getLB() const = 0;
  virtual void setLB(KivNum v) = 0;
  virtual KivNum getUB() const = 0;
  virtual void setUB(KivNum v) = 0;
  // 1 integer, 2 float, 3 Boolean.
  virtual KivInt getType() const = 0;
  virtual KivInt getIntLB() const = 0;
  virtual KivInt getIntUB() const = 0;
  virtual bool hasValues() const = 0;
  virtual void* getAnyData() const = 0;
  // The explicit values (an array of numbers or of integers), or null.
  virtual KivArrayI* getNumValues() const = 0;
  virtual KivArrayI* getIntValues() const = 0;
  // Replace the explicit values by `values` (the record takes the array over); an empty array
  // raises KivArrayError.
  virtual void setNumValues(KivArrayI* values) = 0;
  virtual void setIntValues(KivArrayI* values) = 0;
  // Frees the values array, then gives the record back to the environment.
  virtual void release(KivEnvI* env) = 0;
  virtual void display(std::ostream& os) const = 0;
  // A new private record on `env` with the same bounds and values.
  virtual KivVarDomainI* copy(KivEnvI* env) const = 0;
  virtual bool isShared() const;
  virtual bool isIntDomain() const;
  virtual bool isNumDomain() const;
  virtual bool isBoolDomain() const;

  static void* operator new(std::size_t size, KivEnvI* env);
  static void operator delete(void* p, KivEnvI* env) noexcept;
  // Records are never deleted with plain delete: use release(env).
  static void operator delete(void*) noexcept {}

protected:
  KivVarDomainI() = default;
};

// Float domain: [lb, ub], or the explicit numeric values.
class KivNumVarDomainI : public KivVarDomainI {
public:
  KivNumVarDomainI(KivNum lb, KivNum ub) : lb_(lb), ub_(ub) {}
  // A record over explicit values (taken over): lb and ub are their minimum and maximum.
  explicit KivNumVarDomainI(KivArrayI* values);
  ~KivNumVarDomainI() override;

  KivNum getLB() const override { return lb_; }
  // KivNotSupportedOperation on a record with explicit values.
  void setLB(KivNum v) override;
  KivNum getUB() const override { return ub_; }
  void setUB(KivNum v) override;
  KivInt getType() const override { return KivVarTypeFloat; }
  KivInt getIntLB() const override { return 0; }
  KivInt getIntUB() const override { return 0; }
  bool hasValues() const override { return values_ != nullptr; }
  void* getAnyData() const override { return nullptr; }
  KivArrayI* getNumValues() const override { return values_; }
  KivArrayI* getIntValues() const override { return nullptr; }
  void setNumValues(KivArrayI* values) override;
  void setIntValues(KivArrayI*) override {}
  void release(KivEnvI* env) override;
  void display(std::ostream& os) const override;
  KivVarDomainI* copy(KivEnvI* env) const override;
  bool isNumDomain() const override { return true; }

protected:
  KivNum lb_;
  KivNum ub_;
  KivArrayI* values_ = nullptr;
};

// Integer domain: [lb, ub], or the explicit integer values; anyData is carried along for
// variables of the language's any-typed kinds.
class KivIntVarDomainI : public KivVarDomainI {
public:
  KivIntVarDomainI(KivInt lb, KivInt ub, void* anyData = nullptr) : lb_(lb), ub_(ub), anyData_(anyData) {}
  // A record over explicit values (taken over): lb and ub are their minimum and maximum.
  KivIntVarDomainI(KivArrayI* values, void* anyData);
  ~KivIntVarDomainI() override;

  KivNum getLB() const override { return static_cast<KivNum>(lb_); }
  void setLB(KivNum v) override;
  KivNum getUB() const override { return static_cast<KivNum>(ub_); }
  void setUB(KivNum v) override;
  KivInt getType() const override { return isBoolDomain() ? KivVarTypeBool : KivVarTypeInt; }
  KivInt getIntLB() const override { return lb_; }
  KivInt getIntUB() const override { return ub_; }
  bool hasValues() const override { return values_ != nullptr; }
  void* getAnyData() const override { return anyData_; }
  KivArrayI* getNumValues() const override { return nullptr; }
  KivArrayI* getIntValues() const override { return values_; }
  void setNumValues(KivArrayI*) override {}
  void setIntValues(KivArrayI* values) override;
  void release(KivEnvI* env) override;
  void display(std::ostream& os) const override;
  KivVarDomainI* copy(KivEnvI* env) const override;
  bool isIntDomain() const override { return true; }
  bool isBoolDomain() const override { return lb_ == 0 && ub_ == 1; }

protected:
  KivInt lb_;
  KivInt ub_;
  KivArrayI* values_ = nullptr;
  void* anyData_;
};

// Boolean domain: bounds 0 or 1 (a private record may be widened by setBounds).
class KivBoolVarDomainI : public KivVarDomainI {
public:
  KivBoolVarDomainI(KivInt lb, KivInt ub) : lb_(lb), ub_(ub) {}
  ~KivBoolVarDomainI() override;

  KivNum getLB() const override { return static_cast<KivNum>(lb_); }
  // The bound is v truncated toward zero.
  void setLB(KivNum v) override;
  KivNum getUB() const override { return static_cast<KivNum>(ub_); }
  void setUB(KivNum v) override;
  KivInt getType() const override { return KivVarTypeBool; }
  KivInt getIntLB() const override { return lb_; }
  KivInt getIntUB() const override { return ub_; }
  bool hasValues() const override { return false; }
  void* getAnyData() const override { return nullptr; }
  KivArrayI* getNumValues() const override { return nullptr; }
  KivArrayI* getIntValues() const override { return nullptr; }
  void setNumValues(KivArrayI*) override {}
  void setIntValues(KivArrayI*) override {}
  void release(KivEnvI* env) override;
  void display(std::ostream& os) const override;
  KivVarDomainI* copy(KivEnvI* env) const override;
  bool isBoolDomain() const override { return true; }

protected:
  KivInt lb_;
  KivInt ub_;
};

// The shared variants: owned by the environment's shared-domain tables.
class KivNumSharedVarDomainI : public KivNumVarDomainI {
public:
  using KivNumVarDomainI::KivNumVarDomainI;
  ~KivNumSharedVarDomainI() override;
  void release(KivEnvI* env) override;
  bool isShared() const override { return true; }
};

class KivIntSharedVarDomainI : public KivIntVarDomainI {
public:
  using KivIntVarDomainI::KivIntVarDomainI;
  ~KivIntSharedVarDomainI() override;
  void release(KivEnvI* env) override;
  bool isShared() const override { return true; }
};

class KivBoolSharedVarDomainI : public KivBoolVarDomainI {
public:
  using KivBoolVarDomainI::KivBoolVarDomainI;
  ~KivBoolSharedVarDomainI() override;
  void release(KivEnvI* env) override;
  bool isShared() const override { return true; }
};
