// Tuple patterns: tuple indexes written as a list of items between angle brackets, each item a
// constant value, an index, an expression or a nested pattern. Bound to a tuple set by a generator,
// a pattern selects the tuples whose cells match its constant items and binds its other items.
#pragma once

#include <cstdint>
#include <iosfwd>

#include "kiv/array_handles.h"
#include "kiv/exception.h"
#include "kiv/index_expr.h"
#include "kiv/qel_object.h"
#include "kiv/types.h"

class KivAdvModelEvaluatorI;
class KivColumnDefinitionI;
class KivTupleSchemaI;

class KivTuplePatternI : public KivTupleIndexI {
  KIV_RTTI_DECLARE(KivTuplePatternI)
  KIV_EXTRACTABLE_HOOKS_DECLARE()
public:
  // One item: a tag word and one value word.
  struct Item {
    std::int32_t tag;
    KivInt word;
  };
  // Kinds: every item constant, some item not constant, not yet known (constructor argument only).
  enum Kind : std::int32_t { Constant = 0, NotConstant = 1, Unknown = 2 };

  // Adopts the item array (environment memory of `count` items); computes the kind when it is 2;
  // takes one reference on every expression item.
  KivTuplePatternI(KivEnvI* env, std::int32_t kind, KivInt count, Item* items);
  // Gives the expression items back, then the item array.
  ~KivTuplePatternI() override;

  std::int32_t getKind() const { return kind_; }
  KivInt getItemCount() const { return count_; }
  // The item at a position; KivWrongUsage "ASSERT FAILED: Index out of bound." outside the items.
  KivQelObject getItem(KivInt position) const;
  // The expression (or nested pattern) of an item; KivWrongUsage "Index out of bound." outside the
  // items, "Access key of const pattern item." for a constant item.
  KivExtractableI* getItemExpr(KivInt position) const;
  // Appends the name of every item (texts), depth first through nested patterns; KivWrongUsage
  // "Can not get names from pattern with constant items" for a constant item and "Pattern has no
  // name" for an expression item without a name (names already appended stay).
  void getNames(KivArray& names) const;
  // Appends one value per item, depth first through nested patterns: the evaluator's values of
  // the expression items (a symbol's text as a text value), the constant items themselves;
  // collection and constraint items append nothing.
  void collectValues(KivAdvModelEvaluatorI* evaluator, KivQelObjectArray& values) const;

  // Matches the items against the columns (or, when the counts differ, the key columns) of the
  // schema; raises the pattern exceptions at the first mismatch. Nothing when the pattern's schema
  // is that schema or equal to it. Does not store the schema.
  void checkSchema(KivTupleSchemaI* schema) override;
  // Nothing when the pattern has a schema; otherwise stores it and gives nested patterns and tuple
  // expression items the schema of their sub-tuple column (or null).
  void setSchema(KivTupleSchemaI* schema) override;
  // Stores the flag and passes it to nested patterns, tuple index items and tuple cell items.
  void setKey(KivInt flag) override;

  // The items copied (expression items replaced by their copies, a copied symbol constant by its
  // symbol); the schema is passed on when it has a name, the key flag as 1.
  KivExtractableI* makeClone(KivEnvI* env) const override;
  // beginVisit, every expression item in order, endVisit.
  void visitSubExtractables(KivExtractableVisitor* visitor) override;
  // "key:" when the key flag is set, then "<", the items separated by ", ", ">".
  void display(std::ostream& os) const override;
  bool isTupleIndex() const override;
  bool isTuplePattern() const override;

  // Whether an item holds a modelling object (expression bit, or a nested pattern).
  static bool IsExpressionItem(const Item& item) { return (item.tag & 1) != 0 || item.tag == 64; }

private:
  std::int32_t computeKind() const;
  void checkItem(KivInt position, const Item& item, KivColumnDefinitionI* column);
  KivQelObject valueOf(const Item& item) const { return KivQelObject(item.tag, item.word); }
  KivExtractableI* objectOf(const Item& item) const;

  std::int32_t kind_;
  KivInt count_;
  Item* items_;
};

// Handle of a tuple pattern, and the exceptions of patterns.
class KivTuplePattern : public KivTupleIndex {
public:
  // "Arity of tuple pattern and tuple set are different"; print: "Different arities between
  // pattern " pattern " and schema " schema.
  class NoArityMatching : public KivException {
  public:
    NoArityMatching(KivTuplePatternI* pattern, KivTupleSchemaI* schema);
    NoArityMatching(const NoArityMatching&) = default;
    NoArityMatching& operator=(const NoArityMatching&) = default;
    ~NoArityMatching() override;
    void print(std::ostream& os) const override;

  private:
    KivTuplePatternI* pattern_;
    KivTupleSchemaI* schema_;
  };
  // "Invalid matching between tuple pattern and tuple set."; print: "Invalid matching between item "
  // item " of pattern " pattern ", and column " column name " at position " position.
  class NoColumnMatching : public KivException {
  public:
    NoColumnMatching(KivTuplePatternI* pattern, const KivQelObject& item, KivColumnDefinitionI* column,
                     KivInt position);
    NoColumnMatching(const NoColumnMatching&) = default;
    NoColumnMatching& operator=(const NoColumnMatching&) = default;
    ~NoColumnMatching() override;
    void print(std::ostream& os) const override;
    KivInt getPosition() const { return position_; }

  private:
    KivTuplePatternI* pattern_;
    KivQelObject item_;
    KivColumnDefinitionI* column_;
    KivInt position_;
  };
  // "Invalid pattern item."; print: "Invalid pattern item: " item " in " pattern.
  class InvalidPatternItem : public KivException {
  public:
    InvalidPatternItem(KivTuplePatternI* pattern, const KivQelObject& item);
    InvalidPatternItem(const InvalidPatternItem&) = default;
    InvalidPatternItem& operator=(const InvalidPatternItem&) = default;
    ~InvalidPatternItem() override;
    void print(std::ostream& os) const override;

  private:
    KivTuplePatternI* pattern_;
    KivQelObject item_;
  };

  KivTuplePattern(KivTuplePatternI* impl = nullptr) : KivTupleIndex(impl) {}
  // A new pattern in the environment over copies of the values (its kind computed); the handle
  // holds one reference.
  KivTuplePattern(const KivEnv& env, const KivQelObjectArray& items);
  KivTuplePatternI* getImpl() const { return static_cast<KivTuplePatternI*>(impl_); }
};
