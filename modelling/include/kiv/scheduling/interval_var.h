// Interval variables: the decision variables of scheduling models. An interval [start, end) is
// present, absent or optional, with size and length ranges and an optional intensity function. The
// modelling layer stores the declared domain, announces every change before storing it, copies and
// displays the variable and computes its earliest placement.
#pragma once

#include <iosfwd>

#include "kiv/array_handles.h"
#include "kiv/extractable.h"
#include "kiv/scheduling/parameter.h"

// Bounds of every time value of scheduling objects: 2^52 - 2 and its negation.
inline constexpr KivInt KivIntervalMax = 4503599627370494LL;
inline constexpr KivInt KivIntervalMin = -4503599627370494LL;

// Root of interval-valued expressions.
class KivIntervalExprI : public KivExtractableI {
  KIV_RTTI_DECLARE(KivIntervalExprI)
public:
  explicit KivIntervalExprI(KivEnvI* env, const char* name = nullptr) : KivExtractableI(env, name) {}
  ~KivIntervalExprI() override;
  virtual bool isIntervalVar() const;
  KivExtractableI* makeClone(KivEnvI* env) const override = 0;
  void display(std::ostream& os) const override = 0;
};

class KivIntervalVarI : public KivIntervalExprI, public KivParameterUser {
  KIV_RTTI_DECLARE(KivIntervalVarI)
  KIV_EXTRACTABLE_HOOKS_DECLARE()
public:
  // Status bits.
  enum : KivInt { Present = 1, Absent = 2 };
  // Entries of bounds table A (start min, end max, size min, size max) and B (start max, end min,
  // length min, length max).
  enum : KivInt { StartMin = 0, EndMax = 1, SizeMin = 2, SizeMax = 3 };
  enum : KivInt { StartMax = 0, EndMin = 1, LengthMin = 2, LengthMax = 3 };
  static constexpr KivInt DefaultGranularity = 100;

  // Unnamed, optional, every bound at its default; makes sure the environment has its scheduling
  // global extractable.
  explicit KivIntervalVarI(KivEnvI* env);
  // Withdraws from the intensity function, gives back the record, the cache and the tables.
  ~KivIntervalVarI() override;

  // ---- status --------------------------------------------------------------------------------
  KivInt getStatus() const { return status_; }
  bool isDeclaredPresent() const { return (status_ & Present) != 0; }
  bool isAbsent() const { return (status_ & Absent) != 0; }
  bool isOptional() const { return (status_ & (Present | Absent)) == 0; }
  // Change kind 0, or 2 when the interval was absent; then present.
  void setPresent();
  // Change kind 2; then optional.
  void setOptional();
  // Used by copies and saved solutions; sends no change.
  void setStatusWord(KivInt status) { status_ = status; }

  // ---- bounds --------------------------------------------------------------------------------
  KivInt getBoundA(KivInt i) const;
  KivInt getBoundAOrMax(KivInt i) const;
  KivInt getBoundAOrZero(KivInt i) const;
  KivInt getBoundBOrMax(KivInt i) const;
  KivInt getBoundBOrMin(KivInt i) const;
  KivInt getBoundBOrZero(KivInt i) const;
  bool hasBoundsA() const { return !boundsA_.isEmpty(); }
  bool hasBoundsB() const { return !boundsB_.isEmpty(); }
  KivInt getStartMin() const { return getBoundA(StartMin); }
  KivInt getStartMax() const { return getBoundBOrMax(StartMax); }
  KivInt getEndMin() const { return getBoundBOrMin(EndMin); }
  KivInt getEndMax() const { return getBoundAOrMax(EndMax); }
  KivInt getSizeMin() const { return getBoundAOrZero(SizeMin); }
  KivInt getSizeMax() const { return getBoundAOrMax(SizeMax); }
  KivInt getLengthMin() const { return getBoundBOrZero(LengthMin); }
  KivInt getLengthMax() const { return getBoundBOrMax(LengthMax); }
  // Lower bounds (start min, size min): change kind 0 when the value narrows the domain, else 2.
  void setBoundMin(KivInt i, KivInt v);
  // Upper bounds (end max, size max): kind 0 when v is below the stored value, else 2.
  void setBoundMax(KivInt i, KivInt v);
  // A declared range a..b of start-to-end / of size.
  void setStartEndRange(KivInt a, KivInt b);
  void setSizeRange(KivInt a, KivInt b);

  // ---- intensity -----------------------------------------------------------------------------
  // Registers the interval as a user of fn (withdrawing from the previous function); change kind 0
  // for a first function, 2 for a replacement; nothing when neither fn nor the granularity change.
  void setIntensity(KivParameterI* fn, KivInt granularity);
  // Keeps the model's expression that is to become the intensity function; sends no change.
  void setIntensityExpr(KivExtractableI* expr, KivInt granularity);
  KivParameterI* getIntensity() const;
  KivInt getGranularity() const;
  KivExtractableI* getIntensityExpr() const;
  bool hasIntensityExpr() const { return getIntensityExpr() != nullptr; }
  // Change kind 2.
  void intensityChanged(KivParameterUserLink* link) override;
  // Forgets the function (granularity and expression stay); change kind 2.
  void intensityReleased(KivParameterUserLink* link) override;

  // ---- expression cache (start/end/length/size expressions by kind) ------------------------------
  KivExtractableI* getCachedExpr(KivInt kind) const;
  void setCachedExpr(KivInt kind, KivExtractableI* expr);

  // ---- earliest placement --------------------------------------------------------------------
  // The earliest end: start min + size min worked off through the intensity function.
  KivInt getObsoleteEndInternal() const;
  bool cannotFit() const;
  KivInt computeEarliestEnd() const;
  KivInt getEarliestLength() const;
  KivInt getSizeMinIfPresent() const;
  KivInt getStartMinIfPresent() const;
  bool isPresent() const;

  // ---- extractable operations ----------------------------------------------------------------
  bool isIntervalVar() const override;
  // Unnamed copy in env: status, tables and intensity function (the same function object).
  KivExtractableI* makeClone(KivEnvI* env) const override;
  // An interval uses no other extractable.
  void endIfUsingMarked() override;
  void visitSubExtractables(KivExtractableVisitor* visitor) override;
  // name (or "KivIntervalVar(" id ")") "[" ... "]": see the implementation.
  void display(std::ostream& os) const override;

private:
  struct IntensityRecord {
    KivParameterUserRegistration* registration;
    KivInt granularity;
    KivExtractableI* expr;
  };
  void sendChange(int kind);
  void ensureBounds();
  IntensityRecord* ensureRecord();

  KivInt status_ = 0;
  KivIntArray boundsA_;
  KivIntArray boundsB_;
  KivExtractableI** cache_ = nullptr;
  IntensityRecord* intensity_ = nullptr;
};

// The environment's scheduling global extractable: one per environment, made by its first
// interval variable; solvers key their scheduling data on its type.
class KivSchedGlobalExtractableI : public KivExtractableI {
  KIV_RTTI_DECLARE(KivSchedGlobalExtractableI)
  KIV_EXTRACTABLE_HOOKS_DECLARE()
public:
  explicit KivSchedGlobalExtractableI(KivEnvI* env) : KivExtractableI(env) {}
  ~KivSchedGlobalExtractableI() override;
  // Makes it when the environment has none (checked again under the environment's mutex).
  static KivSchedGlobalExtractableI* Ensure(KivEnvI* env);
  static KivSchedGlobalExtractableI* Get(KivEnvI* env);
  // A new empty one.
  KivExtractableI* makeClone(KivEnvI* env) const override;
  void visitSubExtractables(KivExtractableVisitor* visitor) override;
};

// The domain part of an interval's display, from "[" on: "[0]" when status has bit 1 (absent); else
// "[", "1: " (bit 0, present) or "0..1: ", start, " -- (", size, ")", length, " --> ", end, "]",
// each range as its minimum and, when different, ".." and its maximum.
void KivDisplayIntervalDomain(std::ostream& os, KivInt status, KivInt startMin, KivInt startMax, KivInt sizeMin,
                              KivInt sizeMax, KivInt lengthMin, KivInt lengthMax, KivInt endMin, KivInt endMax);

// Handle of an interval variable.
class KivIntervalVar : public KivExtractable {
public:
  KivIntervalVar(KivIntervalVarI* impl = nullptr) : KivExtractable(impl) {}
  // A present interval with default bounds and the name (stored without a change record).
  explicit KivIntervalVar(const KivEnv& env, const char* name = nullptr);
  KivIntervalVarI* getImpl() const { return static_cast<KivIntervalVarI*>(impl_); }
};
