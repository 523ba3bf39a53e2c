// Generators: the parts of a comprehension that bind an index to the elements of a collection,
// optionally restricted by filter constraints. KivGeneratorI is the common base (reference count
// and filter list); the kinds by value (integer, float, symbol, tuple) hold their index, and the
// tuple-set generator also its tuple-set expression. Also the exceptions raised about generators.
#pragma once

#include <iosfwd>

#include "kiv/composed_message_exception.h"
#include "kiv/extractable.h"
#include "kiv/filter_list.h"
#include "kiv/types.h"

class KivDataIterator;
class KivDiscreteDataCollectionI;
class KivGenAlloc;
class KivIntIndexI;
class KivNumIndexI;
class KivSymbolIndexI;
class KivTupleIndexI;
class KivTupleSetExprI;

class KivGeneratorI : public KivExtractableI {
  KIV_RTTI_DECLARE(KivGeneratorI)
  KIV_EXTRACTABLE_HOOKS_DECLARE()
public:
  // Unnamed, registered, reference count 0, no filter.
  explicit KivGeneratorI(KivEnvI* env) : KivExtractableI(env) {}
  // Empties the filter list (the filters are not ended).
  ~KivGeneratorI() override;

  // Drops the ended filters (no change records), then the base sweep.
  void endIfUsingMarked() override;
  // visitChild for each filter; neither beginVisit nor endVisit.
  void visitSubExtractables(KivExtractableVisitor* visitor) override;
  // Releases one reference.
  void end() override;
  bool isEndedByRelease() const override;
  bool isNonground() const override;
  bool isGenerator() const override;
  bool isIndex() const override;
  void resetReferenceCount() override;
  KivInt getReferenceCount() const override;

  // ---- the generator family ----------------------------------------------------------------------
  // Whether the generator only stands for a value and does not really iterate (false here).
  virtual bool isPlaceholder() const;
  virtual KivExtractableI* getIndex() const = 0;
  // Whether the values the generator runs through can repeat.
  virtual KivBool hasRepeatedValues() const = 0;
  virtual KivDataIterator* iterator(KivGenAlloc* allocator) = 0;
  virtual KivDiscreteDataCollectionI* getDiscreteDataCollection() = 0;
  virtual bool isOverConstantCollection() const;

  void incrementReferenceCount() { ++referenceCount_; }
  // Appends a filter (not owned, not counted).
  void addFilter(KivExtractableI* filter) { filters_.add(filter); }
  const KivFilterList& getFilters() const { return filters_; }

protected:
  // The index's display, " in ", the collection's class name, " ", the collection, then the filters.
  void displayOver(std::ostream& os, const KivExtractableI* collection) const;

  KivInt referenceCount_ = 0;
  KivFilterList filters_;
};

// Generators by value kind. Each holds one reference on its index. Their iterator is refused, and
// so is their data collection unless a collection-expression generator runs over a constant.
class KivIntGeneratorI : public KivGeneratorI {
  KIV_RTTI_DECLARE(KivIntGeneratorI)
  KIV_EXTRACTABLE_HOOKS_DECLARE()
public:
  KivIntGeneratorI(KivEnvI* env, KivIntIndexI* index);
  ~KivIntGeneratorI() override;
  // The index, then each filter.
  void visitSubExtractables(KivExtractableVisitor* visitor) override;
  KivExtractableI* getIndex() const override;
  KivIntIndexI* getIntIndex() const { return index_; }
  // KivNotSupportedOperation "KivIntGeneratorI::iterator".
  KivDataIterator* iterator(KivGenAlloc* allocator) override;
  // KivNotSupportedOperation "KivIntGeneratorI::getDiscreteDataCollection".
  KivDiscreteDataCollectionI* getDiscreteDataCollection() override;

protected:
  KivIntIndexI* index_;
};

class KivNumGeneratorI : public KivGeneratorI {
  KIV_RTTI_DECLARE(KivNumGeneratorI)
  KIV_EXTRACTABLE_HOOKS_DECLARE()
public:
  KivNumGeneratorI(KivEnvI* env, KivNumIndexI* index);
  ~KivNumGeneratorI() override;
  void visitSubExtractables(KivExtractableVisitor* visitor) override;
  KivExtractableI* getIndex() const override;
  KivNumIndexI* getNumIndex() const { return index_; }
  // KivNotSupportedOperation "KivNumGeneratorI::iterator".
  KivDataIterator* iterator(KivGenAlloc* allocator) override;
  // KivNotSupportedOperation "KivNumGeneratorI::getDiscreteDataCollection".
  KivDiscreteDataCollectionI* getDiscreteDataCollection() override;

protected:
  KivNumIndexI* index_;
};

class KivSymbolGeneratorI : public KivGeneratorI {
  KIV_RTTI_DECLARE(KivSymbolGeneratorI)
  KIV_EXTRACTABLE_HOOKS_DECLARE()
public:
  KivSymbolGeneratorI(KivEnvI* env, KivSymbolIndexI* index);
  ~KivSymbolGeneratorI() override;
  void visitSubExtractables(KivExtractableVisitor* visitor) override;
  KivExtractableI* getIndex() const override;
  KivSymbolIndexI* getSymbolIndex() const { return index_; }
  // KivNotSupportedOperation "KivSymbolGeneratorI::iterator".
  KivDataIterator* iterator(KivGenAlloc* allocator) override;
  // KivNotSupportedOperation "KivSymbolGeneratorI::getDiscreteDataCollection".
  KivDiscreteDataCollectionI* getDiscreteDataCollection() override;

protected:
  KivSymbolIndexI* index_;
};

class KivTupleGeneratorI : public KivGeneratorI {
  KIV_RTTI_DECLARE(KivTupleGeneratorI)
  KIV_EXTRACTABLE_HOOKS_DECLARE()
public:
  // The index may be a tuple pattern.
  KivTupleGeneratorI(KivEnvI* env, KivTupleIndexI* index);
  ~KivTupleGeneratorI() override;
  void visitSubExtractables(KivExtractableVisitor* visitor) override;
  KivExtractableI* getIndex() const override;
  KivTupleIndexI* getTupleIndex() const { return index_; }
  // KivNotSupportedOperation "KivTupleGeneratorI::iterator".
  KivDataIterator* iterator(KivGenAlloc* allocator) override;
  // KivNotSupportedOperation "KivTupleGeneratorI::getDiscreteDataCollection".
  KivDiscreteDataCollectionI* getDiscreteDataCollection() override;

protected:
  KivTupleIndexI* index_;
};

// A tuple index (or pattern) over a tuple-set expression; holds one reference on each.
class KivTupleSetExprGeneratorI : public KivTupleGeneratorI {
  KIV_RTTI_DECLARE(KivTupleSetExprGeneratorI)
  KIV_EXTRACTABLE_HOOKS_DECLARE()
public:
  KivTupleSetExprGeneratorI(KivEnvI* env, KivTupleIndexI* index, KivTupleSetExprI* collection);
  // Releases the tuple-set expression, then the index.
  ~KivTupleSetExprGeneratorI() override;
  // A new generator over the copies of the index and of the tuple-set expression; the filters are
  // copied by the comprehension that owns the generator.
  KivExtractableI* makeClone(KivEnvI* env) const override;
  // beginVisit, the tuple-set expression, the index, each filter, endVisit.
  void visitSubExtractables(KivExtractableVisitor* visitor) override;
  void display(std::ostream& os) const override;
  KivBool hasRepeatedValues() const override;
  // True over a constant tuple set.
  bool isOverConstantCollection() const override;
  // The tuple set of a constant; otherwise KivNotSupportedOperation
  // "KivTupleSetExprGeneratorI::getDiscreteDataCollection".
  KivDiscreteDataCollectionI* getDiscreteDataCollection() override;
  KivTupleSetExprI* getCollection() const { return collection_; }

private:
  KivTupleSetExprI* collection_;
};

// Run-time type identities for which the evaluator's extractor table keeps an entry; no object of
// them is made.
class KivIntCollectionGeneratorI : public KivIntGeneratorI {
  KIV_RTTI_DECLARE(KivIntCollectionGeneratorI)
public:
  using KivIntGeneratorI::KivIntGeneratorI;
};
class KivNumCollectionGeneratorI : public KivNumGeneratorI {
  KIV_RTTI_DECLARE(KivNumCollectionGeneratorI)
public:
  using KivNumGeneratorI::KivNumGeneratorI;
};
class KivSymbolCollectionGeneratorI : public KivSymbolGeneratorI {
  KIV_RTTI_DECLARE(KivSymbolCollectionGeneratorI)
public:
  using KivSymbolGeneratorI::KivSymbolGeneratorI;
};
class KivTupleSetGeneratorI : public KivTupleGeneratorI {
  KIV_RTTI_DECLARE(KivTupleSetGeneratorI)
public:
  using KivTupleGeneratorI::KivTupleGeneratorI;
};

// Handle of a generator, and the exceptions raised about generators.
class KivGenerator : public KivExtractable {
public:
  // Base of the generator exceptions: the extractable (an aggregate, a comprehension) in whose scope
  // the fault was found, or null.
  class Exception : public KivComposedMessageException {
  public:
    explicit Exception(KivExtractableI* scope) : KivComposedMessageException(nullptr), scope_(scope) {}
    Exception(const Exception&) = default;
    Exception& operator=(const Exception&) = default;
    ~Exception() override;
    KivExtractableI* getScope() const { return scope_; }
    void setScope(KivExtractableI* scope) { scope_ = scope; }

  protected:
    KivExtractableI* scope_;
  };
  // "Unable to interpret filter: " filter, then " in: " scope when a scope is set.
  class InvalidFilter : public Exception {
  public:
    explicit InvalidFilter(KivExtractableI* filter) : Exception(nullptr), filter_(filter) {}
    InvalidFilter(const InvalidFilter&) = default;
    InvalidFilter& operator=(const InvalidFilter&) = default;
    ~InvalidFilter() override;
    void print(std::ostream& os) const override;
    KivExtractableI* getFilter() const { return filter_; }

  private:
    KivExtractableI* filter_;
  };
  // A line break, "Multiple definition of index " index, " in the scope of " scope.
  class MultipleDefinition : public Exception {
  public:
    MultipleDefinition(KivExtractableI* scope, KivExtractableI* index) : Exception(scope), index_(index) {}
    MultipleDefinition(const MultipleDefinition&) = default;
    MultipleDefinition& operator=(const MultipleDefinition&) = default;
    ~MultipleDefinition() override;
    void print(std::ostream& os) const override;
    KivExtractableI* getIndex() const { return index_; }

  private:
    KivExtractableI* index_;
  };
  // A line break, "Out of Scope Index " index, " out of scope in " scope.
  class OutOfScope : public Exception {
  public:
    OutOfScope(KivExtractableI* scope, KivExtractableI* index) : Exception(scope), index_(index) {}
    OutOfScope(const OutOfScope&) = default;
    OutOfScope& operator=(const OutOfScope&) = default;
    ~OutOfScope() override;
    void print(std::ostream& os) const override;
    KivExtractableI* getIndex() const { return index_; }

  private:
    KivExtractableI* index_;
  };

  KivGenerator(KivGeneratorI* impl = nullptr) : KivExtractable(impl) {}
  KivGeneratorI* getImpl() const { return static_cast<KivGeneratorI*>(impl_); }
};
