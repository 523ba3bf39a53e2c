// The evaluator's normaliser: establishes the scope of every generator index before nodes are
// evaluated. It keeps an index stack (the generators in scope, each with the filters detached from
// it while its comprehension is normalised) and a pattern stack (the names of tuple patterns
// defined by tuple generators), each with a mark below which entries belong to enclosing scopes.
// Normalising a comprehension declares its generators (an index declared twice is refused),
// normalises their filters again and gives each filter back to the innermost generator whose index
// it uses (the generator kinds decide what detaching, slicing and re-attaching mean, through the
// hooks of KivEvalGeneratorI). An unbound index met outside every scope is refused.
#pragma once

#include <cstdint>
#include <vector>

#include "kiv/types.h"
#include "kivqel/eval/eval_stacks.h"

class KivEvalComprehensionI;
class KivEvalConstraintI;
class KivEvalExprI;
class KivEvalGeneratorI;
class KivEvalTupleGeneratorI;
class KivEvalTuplePatternI;
class KivExtractableI;
class KivQelModelEvaluatorI;
class KivTuplePatternI;

class KivEvalNormalizer {
public:
  // The marks of the two stacks, saved by pushGenerators and given back to restoreMarks.
  struct Marks {
    KivInt index;
    KivInt pattern;
  };

  explicit KivEvalNormalizer(KivQelModelEvaluatorI* evaluator);
  KivEvalNormalizer(const KivEvalNormalizer&) = delete;
  KivEvalNormalizer& operator=(const KivEvalNormalizer&) = delete;

  // Starts the normalisation of a source: both stacks truncated to their marks, no current filter,
  // the flags cleared.
  void reset(KivExtractableI* source);
  // Empties both stacks and resets every field.
  void clear();
  // Opens a scope: the current marks are answered, the comprehension's generators pushed (index,
  // generator, no filters; tuple generators register their pattern names) and both marks moved
  // above them.
  Marks pushGenerators(KivEvalComprehensionI* comprehension);
  // Opens a scope for one generator already walking (the generators of the open iterations).
  Marks pushOpenGenerator(KivExtractableI* index, KivEvalExprI* generator);
  // Closes the scope: both marks back, every entry above them dropped.
  void restoreMarks(const Marks& marks);

  // Declares a generator of the comprehension being normalised: KivGenerator::MultipleDefinition
  // (source, index) when its index is defined in either stack; its filters are detached and kept
  // with its entry; the generator is normalised and its pattern sliced.
  void pushGenerator(KivEvalGeneratorI* generator);
  // Normalises the detached filters of every entry above the mark, from the top down, and gives
  // each filter not consumed by a slicer to the generator at max(depth, mark) (the innermost
  // generator it uses); then pops the stack to the mark.
  void popGenerators();

  // An unbound index was met: its index-stack position, else the position of the generator
  // defining it as a pattern name (the pattern item is remembered); ignored (-1) when free indexes
  // are tolerated; else KivGenerator::OutOfScope (source, index). The depth becomes the larger of
  // itself and the position.
  KivInt noteIndex(KivExtractableI* index);
  // The same lookup, always refusing a missing index.
  KivInt generatorPositionOf(KivExtractableI* index);
  // Whether the index is defined in either stack.
  bool isDefined(KivExtractableI* index) const;
  // Records a pattern name (or a sub-pattern) defined by a tuple generator, with its column path.
  void registerPatternName(KivExtractableI* item, KivEvalExprI* generator, KivInt count, const KivInt* path);
  // The index-stack position of a generator node (-1 when it is not in scope).
  KivInt positionOfGenerator(const KivEvalExprI* generator) const;

  // Equality slicing (the normalisation of equality and bound constraints hands its sides over):
  // both sides are normalised; when the constraint is the filter being normalised again and one
  // side is a field of the tuple (or a name of the pattern) of a tuple generator of this scope
  // deeper than every index the other side uses, the filter becomes a condition of that generator's
  // tuple request, whose key a slicer writes from the other side's node before every walk, and is
  // consumed. Sides of one depth, a value side that uses no index and is not bound, a field whose
  // column does not hold the value's kind, or a dummy or non-tuple generator: no slicing.
  void sliceEquality(KivEvalConstraintI* filter, KivEvalExprI* left, KivEvalExprI* right);
  // A field compared with a constant (mode 0 equality, 32 at least, 64 at most): the constant is
  // a condition of the request itself, without a slicer.
  void sliceEquality(KivEvalConstraintI* filter, KivEvalExprI* field, KivInt value, std::int32_t mode);
  void sliceEquality(KivEvalConstraintI* filter, KivEvalExprI* field, KivNum value, std::int32_t mode);
  // Selections of the generator's tuple request from its pattern (the column path extended by the
  // item's position): constant integers, floats, symbols and texts select their column (unless the
  // request holds that selection already); names defined by earlier generators of the scope, and
  // items bound already, get a slicer over their node; sub-patterns are walked with their path.
  // Names of this pattern, and items whose kind does not fit their column, select nothing.
  void makePatternSlicer(KivEvalTupleGeneratorI* generator, KivTuplePatternI* pattern, KivEvalTuplePatternI* node,
                         std::vector<KivInt>& path);
  // The generator of the top entry of the index stack when its index is a tuple pattern of the same
  // arity whose items are equal one by one; null otherwise.
  KivEvalGeneratorI* findPatternGenerator(KivTuplePatternI* pattern);

  // The filter being normalised again; consuming it (a slicer took its place) clears it.
  KivEvalConstraintI* getCurrentFilter() const { return currentFilter_; }
  void consumeCurrentFilter() { currentFilter_ = nullptr; }
  KivInt getDepth() const { return depth_; }
  void setDepth(KivInt depth) { depth_ = depth; }
  KivInt getPatternItem() const { return patternItem_; }
  void setPatternItem(KivInt item) { patternItem_ = item; }

  // Flags: an index defined nowhere is ignored (the extent of an extended comprehension); an
  // aggregate met normalises its body in the current scope (inside a homomorphism); a filter is
  // being normalised again; element selections normalise every element; a cumul aggregate.
  bool toleratesFreeIndexes() const { return toleratesFreeIndexes_ != 0; }
  bool normalizesNested() const { return normalizesNested_ != 0; }
  bool isNormalizingFilter() const { return normalizingFilter_ != 0; }
  bool normalizesAllElements() const { return normalizesAllElements_ != 0; }
  bool isCumul() const { return cumul_ != 0; }
  void setToleratesFreeIndexes(bool on) { toleratesFreeIndexes_ = on ? 1 : 0; }
  void setNormalizesNested(bool on) { normalizesNested_ = on ? 1 : 0; }
  void setNormalizesAllElements(bool on) { normalizesAllElements_ = on ? 1 : 0; }
  void setCumul(bool on) { cumul_ = on ? 1 : 0; }

  KivExtractableI* getSource() const { return source_; }
  KivQelModelEvaluatorI* getEvaluator() const { return evaluator_; }
  KivEvalIndexStack& getIndexStack() { return indexStack_; }
  KivEvalPatternStack& getPatternStack() { return patternStack_; }

private:
  struct SliceSide {
    KivInt depth;
    KivInt item;
  };
  // Normalises a side with the depth and the pattern item counted from -1; the running depth
  // becomes the larger of the two.
  SliceSide measure(KivEvalExprI* node);
  // The tuple generator a field side at that depth belongs to, with the field's column path;
  // null when the side is no field of a sliceable generator of this scope.
  // With `whole`, the generator's own tuple index is a field too (with an empty path).
  KivEvalTupleGeneratorI* fieldOf(KivEvalExprI* node, const SliceSide& side, std::vector<KivInt>& path,
                                  bool whole = false);
  // Adds a slicer over the node on the column path of the generator's request when the node's kind
  // fits the column; whether one was added.
  bool addSlicerFor(KivEvalTupleGeneratorI* generator, KivEvalExprI* node, const std::vector<KivInt>& path);
  // A tuple-valued field (a sub-tuple cell, a tuple-valued pattern name, the generator's own index,
  // or a tuple pattern whose items are fields of one generator) equal to a tuple value: one
  // condition per flat column of the field, keyed by a tuple slicer over the value; whether it was
  // sliced (the value's columns must be the field's, and the field's columns free of conditions).
  bool sliceTuple(KivEvalExprI* field, const SliceSide& side, KivEvalExprI* value);
  // One field of a tuple-valued side: its column path and the types of the flat columns it covers
  // (a sub-tuple, or the generator's whole tuple, covers every flat column below its path).
  struct TupleField {
    std::vector<KivInt> path;
    std::vector<std::int32_t> types;
    bool tuple = false;
  };
  // The fields the tuple-valued side covers, appended in order; the generator whose fields they
  // are, null when the side is no such field.
  KivEvalTupleGeneratorI* tupleColumnsOf(KivEvalExprI* field, const SliceSide& side, std::vector<TupleField>& fields);
  // The constant forms of sliceEquality.
  void sliceConstant(KivEvalConstraintI* filter, KivEvalExprI* field, bool integer, KivInt intValue, KivNum numValue,
                     std::int32_t mode);
  // Adds a constant condition when it fits the column; whether one was added (or was there).
  bool addConstantCondition(KivEvalTupleGeneratorI* generator, const std::vector<KivInt>& path, bool integer,
                            KivInt intValue, KivNum numValue, std::int32_t mode);
  // The index-stack position of the generator defining the name, other than the given generator;
  // -1 when none.
  KivInt definingPosition(KivExtractableI* name, const KivEvalExprI* except) const;
  // The position of the pattern-stack entry naming the index, -1 when none.
  KivInt findPatternName(const KivExtractableI* index) const;
  KivInt lookup(KivExtractableI* index, bool tolerant);

  KivQelModelEvaluatorI* evaluator_;
  KivExtractableI* source_ = nullptr;
  KivEvalIndexStack indexStack_;
  KivEvalPatternStack patternStack_;
  KivEvalConstraintI* currentFilter_ = nullptr;
  KivInt depth_ = 0;
  KivInt patternItem_ = -1;
  KivInt toleratesFreeIndexes_ = 0;
  KivInt normalizesNested_ = 0;
  KivInt normalizingFilter_ = 0;
  KivInt normalizesAllElements_ = 0;
  KivInt cumul_ = 0;
};
