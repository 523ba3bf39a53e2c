// The two solution elements of the modelling layer: the saved value of a numeric, integer, Boolean
// or any-typed variable (a pair of bounds, or an explicit saved domain), and the saved values of an
// objective (one per criterion).
#pragma once

#include <iosfwd>

#include "kiv/solution.h"
#include "kiv/types.h"

class KivIntSet;
class KivNumSet;
class KivNumVarI;
class KivObjectiveI;
class KivSavedIntDomainI;
class KivSavedNumDomainI;

class KivSavedNumVarI : public KivSolutionElementI {
public:
  // Integer bounds -(2^53-1) .. 2^53-1 for integer and Boolean variables, -infinity .. +infinity
  // for float variables.
  KivSavedNumVarI(KivGenAlloc* memoryManager, KivNumVarI* var);
  // Deletes the saved domains.
  ~KivSavedNumVarI() override;

  KivNumVarI* getVar() const;
  // Integer-typed: an integer domain, or a variable of type 1 or 3. Float-typed: a number domain,
  // or a variable of type 2. Any-typed: a variable whose domain carries an associated object.
  bool isIntTyped() const;
  bool isFloatTyped() const;
  bool isAnyTyped() const;

  // The value of a bound variable; KivSolution::Exception "KivSolution::getValue - saved domain not
  // bound" otherwise.
  KivInt getIntValue() const;
  // The numeric value: the mean of bounds near within the tolerance; KivSolution::Exception
  // "KivSavedNumVarI::getValue - saved domain not bound" otherwise.
  KivNum getValue(KivNum tolerance = 1e-10) const;
  bool isBound(KivNum tolerance = 1e-10) const;
  // Integer domain of size 1, or bounds equal as 64-bit words.
  bool isBoundExactly() const;
  // The bounds as numbers.
  KivNum getMin() const;
  KivNum getMax() const;
  KivInt getSize() const;
  bool contains(KivNum x) const;

  void setBounds(KivNum min, KivNum max);
  void setValue(KivNum x);
  void setValue(KivInt v);
  void setValue(int v) { setValue(static_cast<KivInt>(v)); }
  void setMin(KivNum m);
  void setMax(KivNum m);

  // The integer domain, made empty on first use from the element's allocator.
  KivSavedIntDomainI* getIntDomain();
  KivSavedIntDomainI* getIntDomainIfAny() const { return intDomain_; }
  KivSavedNumDomainI* getNumDomain() const { return numDomain_; }
  // Replace the explicit domains (the element takes them over; null drops them). For solvers.
  void setIntDomain(KivSavedIntDomainI* domain);
  void setNumDomain(KivSavedNumDomainI* domain);
  // A new set on the allocator's environment holding the saved integer values ascending;
  // KivSolution::Exception "KivSolution::getDomain(KivIntVar) - domain is too large to build".
  KivIntSet getIntDomainSet() const;
  // For a variable with an explicit value set only: the saved values ascending;
  // KivSolution::Exception "KivSolution::getDomain not supported for variables with non-discrete
  // domain" otherwise.
  KivNumSet getNumDomainSet() const;

  // Raw bounds, for solvers: integer words or doubles as the element's type says.
  KivInt getIntLower() const { return lower_.i; }
  KivInt getIntUpper() const { return upper_.i; }
  KivNum getNumLower() const { return lower_.n; }
  KivNum getNumUpper() const { return upper_.n; }
  void storeIntBounds(KivInt lower, KivInt upper) {
    lower_.i = lower;
    upper_.i = upper;
  }
  void storeNumBounds(KivNum lower, KivNum upper) {
    lower_.n = lower;
    upper_.n = upper;
  }

  void copyFrom(const KivSolutionElementI* other) override;
  void display(std::ostream& os) const override;
  // null when inactive; (var >= lower) && (var <= upper), or var == lower when they are equal.
  KivConstraintI* makeConstraint() const override;
  bool isEqual(const KivSolutionElementI* other) const override;
  KivSolutionElementI* makeClone(KivGenAlloc* allocator) const override;

  // near(a, b, t) of saved values: equal, both beyond the largest finite double on the same side,
  // or within t (absolutely below 1, relatively above).
  static bool Near(KivNum a, KivNum b, KivNum tolerance);

private:
  union Word {
    KivInt i;
    KivNum n;
  };
  void dropDomains();
  void initBounds();
  bool wordsEqual() const { return lower_.i == upper_.i; }

  Word lower_;
  Word upper_;
  KivSavedNumDomainI* numDomain_ = nullptr;
  KivSavedIntDomainI* intDomain_ = nullptr;
};

class KivSavedObjectiveI : public KivSolutionElementI {
public:
  // One zero value per criterion of the objective.
  KivSavedObjectiveI(KivGenAlloc* memoryManager, KivObjectiveI* objective);
  ~KivSavedObjectiveI() override;

  KivObjectiveI* getObjective() const;
  KivInt getCount() const { return count_; }
  // The single value; KivNotAllowedWithMultiCriterionException "KivSavedObjective::getValue" for
  // several criteria.
  KivNum getValue() const;
  // KivNotAllowedWithMultiCriterionException "KivSavedObjective::setValue" for several criteria.
  void setObjectiveValue(KivNum x);
  // Value of criterion i (no bounds test).
  KivNum getValue(KivInt i) const { return values_[i]; }
  void setValue(KivInt i, KivNum x) { values_[i] = x; }

  void copyFrom(const KivSolutionElementI* other) override;
  // name (or "KivSavedObjective") "{Min}" / "{Max}" " [" values separated by ", " "]".
  void display(std::ostream& os) const override;
  bool isEqual(const KivSolutionElementI* other) const override;
  KivSolutionElementI* makeClone(KivGenAlloc* allocator) const override;
  // A saved objective is only stored: never active.
  bool isActive() const override;
  void activate() override;
  void deactivate() override;

private:
  KivInt count_;
  KivNum* values_ = nullptr;
};
