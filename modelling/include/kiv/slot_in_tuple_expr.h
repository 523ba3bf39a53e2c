// Integer and float values read at a key in a set or a map that a tuple field holds: the
// container is the set or map expression addressed, the key a language value (a plain value or an
// expression). They have no evaluation of their own: only the model evaluator computes them, and
// eval raises KivWrongUsage "<class>::eval".
#pragma once

#include <iosfwd>

#include "kiv/expr.h"
#include "kiv/qel_object.h"

// Common part (not a run-time class of its own). The container is not owned; the object the key
// holds, when it holds one, is counted once for the extractable's lifetime.
template <class Derived, class Base>
class KivEvaluableSlotInTupleI : public Base {
public:
  KivExtractableI* getContainer() const { return container_; }
  const KivQelObject& getSlotValue() const { return slot_; }
  // The modelling object of an expression key (tags 5, 7, 9, 11, 17, 19, 33, 35, 67); null for a
  // plain key (integer, float, symbol, tuple, constant pattern, text).
  KivExtractableI* getHeldExtractable() const;

  void visitSubExtractables(KivExtractableVisitor* visitor) override;
  // Over env's copy of the container and the key's copy for env.
  KivExtractableI* makeClone(KivEnvI* env) const override;
  // container "[" key "]".
  void display(std::ostream& os) const override;
  KivNum eval(KivAlgorithmI* algorithm) override;

protected:
  KivEvaluableSlotInTupleI(KivEnvI* env, KivExtractableI* container, const KivQelObject& slot);
  ~KivEvaluableSlotInTupleI() override;
  KivEvaluableSlotInTupleI(const KivEvaluableSlotInTupleI&) = delete;
  KivEvaluableSlotInTupleI& operator=(const KivEvaluableSlotInTupleI&) = delete;

private:
  KivExtractableI* container_;
  KivQelObject slot_;
};

#define KIV_SLOT_IN_TUPLE_CLASS(Class, Base)                                  \
  class Class : public KivEvaluableSlotInTupleI<Class, Base> {                \
    KIV_RTTI_DECLARE(Class)                                                   \
    KIV_EXTRACTABLE_HOOKS_DECLARE()                                           \
  public:                                                                     \
    static constexpr const char* EvalRefusal = #Class "::eval";               \
    Class(KivEnvI* env, KivExtractableI* container, const KivQelObject& slot) \
        : KivEvaluableSlotInTupleI(env, container, slot) {}                   \
    static void InitTypeIndex() { (void)GetTypeIndex(); }                     \
  };

// An integer set (collection) or an integer map held in a tuple field, read at the key.
KIV_SLOT_IN_TUPLE_CLASS(KivEvaluableIntCollectionSlotInTuple, KivIntExprI)
KIV_SLOT_IN_TUPLE_CLASS(KivEvaluableIntMapSlotInTuple, KivIntExprI)
// A float set (collection) or a float map held in a tuple field, read at the key.
KIV_SLOT_IN_TUPLE_CLASS(KivEvaluableNumCollectionSlotInTuple, KivNumExprI)
KIV_SLOT_IN_TUPLE_CLASS(KivEvaluableNumMapSlotInTuple, KivNumExprI)

#undef KIV_SLOT_IN_TUPLE_CLASS
