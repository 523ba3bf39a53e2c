// Change records about objectives (sense, constant, several coefficients, a quadratic
// coefficient, a variable entering), a variable entering a range or a special ordered set, and a
// new variable given with its column (the objective and the ranges it enters). Solver bindings key
// their change callbacks on these classes.
#pragma once

#include <vector>

#include "kiv/change.h"

class KivObjectiveI;
class KivSOS1I;
class KivSOS2I;

// The sense of an objective changed (1 minimise, -1 maximise).
class KivSetObjSenseChange : public KivChange {
  KIV_RTTI_DECLARE(KivSetObjSenseChange)
  KIV_CHANGE_HOOK_DECLARE()
public:
  KivSetObjSenseChange(KivObjectiveI* objective, KivInt sense) : objective_(objective), sense_(sense) {}
  ~KivSetObjSenseChange() override;
  void forwardTo(KivEnvI* env, KivExtractableI* context, KivChangeReceiver* receiver) override;
  KivExtractableI* getChangedExtractable() const override;
  KivObjectiveI* getObjective() const { return objective_; }
  KivInt getSense() const { return sense_; }

private:
  KivObjectiveI* objective_;
  KivInt sense_;
};

// The constant of an objective's expression changed.
class KivSetObjConstantChange : public KivChange {
  KIV_RTTI_DECLARE(KivSetObjConstantChange)
  KIV_CHANGE_HOOK_DECLARE()
public:
  KivSetObjConstantChange(KivObjectiveI* objective, KivNum value) : objective_(objective), value_(value) {}
  ~KivSetObjConstantChange() override;
  void forwardTo(KivEnvI* env, KivExtractableI* context, KivChangeReceiver* receiver) override;
  KivExtractableI* getChangedExtractable() const override;
  KivObjectiveI* getObjective() const { return objective_; }
  KivNum getValue() const { return value_; }

private:
  KivObjectiveI* objective_;
  KivNum value_;
};

// New objective coefficients of several variables: vars[i] gets coefs[i] in place of previous[i].
class KivSetObjCoefsChange : public KivChange {
  KIV_RTTI_DECLARE(KivSetObjCoefsChange)
  KIV_CHANGE_HOOK_DECLARE()
public:
  KivSetObjCoefsChange(KivObjectiveI* objective, const KivExtractableArray& vars, const KivNumArray& coefs,
                       const KivNumArray& previous)
      : objective_(objective), vars_(vars), coefs_(coefs), previous_(previous) {}
  ~KivSetObjCoefsChange() override;
  void forwardTo(KivEnvI* env, KivExtractableI* context, KivChangeReceiver* receiver) override;
  KivExtractableI* getChangedExtractable() const override;
  KivObjectiveI* getObjective() const { return objective_; }
  const KivExtractableArray& getVars() const { return vars_; }
  const KivNumArray& getCoefs() const { return coefs_; }
  const KivNumArray& getPreviousCoefs() const { return previous_; }

private:
  KivObjectiveI* objective_;
  KivExtractableArray vars_;
  KivNumArray coefs_;
  KivNumArray previous_;
};

// The quadratic objective coefficient of a pair of variables changed.
class KivSetObjQuadCoefChange : public KivChange {
  KIV_RTTI_DECLARE(KivSetObjQuadCoefChange)
  KIV_CHANGE_HOOK_DECLARE()
public:
  KivSetObjQuadCoefChange(KivObjectiveI* objective, KivNumVarI* first, KivNumVarI* second, KivNum coef, KivNum previous)
      : objective_(objective), first_(first), second_(second), coef_(coef), previous_(previous) {}
  ~KivSetObjQuadCoefChange() override;
  void forwardTo(KivEnvI* env, KivExtractableI* context, KivChangeReceiver* receiver) override;
  KivExtractableI* getChangedExtractable() const override;
  KivObjectiveI* getObjective() const { return objective_; }
  KivNumVarI* getFirst() const { return first_; }
  KivNumVarI* getSecond() const { return second_; }
  KivNum getCoef() const { return coef_; }
  KivNum getPreviousCoef() const { return previous_; }

private:
  KivObjectiveI* objective_;
  KivNumVarI* first_;
  KivNumVarI* second_;
  KivNum coef_;
  KivNum previous_;
};

// A variable enters an objective (through its column) with a coefficient; the base of the records
// of a variable entering a range or a special ordered set as well.
template <class Target>
class KivAddVarChange : public KivChange {
public:
  KivAddVarChange(Target* target, KivNumVarI* var, KivNum value) : target_(target), var_(var), value_(value) {}
  Target* getTarget() const { return target_; }
  KivNumVarI* getVar() const { return var_; }

protected:
  Target* target_;
  KivNumVarI* var_;
  KivNum value_;
};

#define KIV_ADD_VAR_CHANGE(Class, Target, Getter, ValueGetter)                                    \
  class Class : public KivAddVarChange<Target> {                                                  \
    KIV_RTTI_DECLARE(Class)                                                                       \
    KIV_CHANGE_HOOK_DECLARE()                                                                     \
  public:                                                                                         \
    Class(Target* target, KivNumVarI* var, KivNum value) : KivAddVarChange(target, var, value) {} \
    ~Class() override;                                                                            \
    /* The receiver's add step (target, variable). */                                             \
    void forwardTo(KivEnvI* env, KivExtractableI* context, KivChangeReceiver* receiver) override; \
    KivExtractableI* getChangedExtractable() const override;                                      \
    Target* Getter() const { return target_; }                                                    \
    KivNum ValueGetter() const { return value_; }                                                 \
  };

KIV_ADD_VAR_CHANGE(KivAddToObjectiveChange, KivObjectiveI, getObjective, getCoef)
KIV_ADD_VAR_CHANGE(KivAddToRangeChange, KivRangeI, getRange, getCoef)
KIV_ADD_VAR_CHANGE(KivAddToSOS1Change, KivSOS1I, getSOS, getWeight)
KIV_ADD_VAR_CHANGE(KivAddToSOS2Change, KivSOS2I, getSOS, getWeight)

#undef KIV_ADD_VAR_CHANGE

// A new variable given with its column: changes to re-apply (each with its target, null for a
// broadcast one; the record does not own them) and (coefficient, range) entries for the ranges it
// enters. Broadcast.
class KivNumVarColumnChange : public KivChange {
  KIV_RTTI_DECLARE(KivNumVarColumnChange)
  KIV_CHANGE_HOOK_DECLARE()
public:
  struct SubChange {
    KivChange* change;
    KivExtractableI* target;
  };
  struct Entry {
    KivNum coef;
    KivExtractableI* range;
  };

  explicit KivNumVarColumnChange(KivNumVarI* var) : var_(var) {}
  ~KivNumVarColumnChange() override;
  // Nothing to replay.
  void forwardTo(KivEnvI* env, KivExtractableI* context, KivChangeReceiver* receiver) override;
  KivExtractableI* getChangedExtractable() const override;
  KivNumVarI* getVar() const { return var_; }
  void addSubChange(KivChange* change, KivExtractableI* target) { subChanges_.push_back({change, target}); }
  void addEntry(KivNum coef, KivExtractableI* range) { entries_.push_back({coef, range}); }
  const std::vector<SubChange>& getSubChanges() const { return subChanges_; }
  const std::vector<Entry>& getEntries() const { return entries_; }

private:
  KivNumVarI* var_;
  std::vector<SubChange> subChanges_;
  std::vector<Entry> entries_;
};
