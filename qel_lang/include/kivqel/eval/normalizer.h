// The evaluator's normaliser: establishes the scope of every generator index before nodes are
// evaluated. It keeps an index stack (the generators in scope, each with the filters detached from
// it while its comprehension is normalised) and a pattern stack (the names of tuple patterns
// defined by tuple generators), each with a mark below which entries belong to enclosing scopes.
// Normalising a comprehension declares its generators (an index declared twice is refused),
// normalises their filters again and gives each filter back to the innermost generator whose index
// it uses (the generator kinds decide what detaching, slicing and re-attaching mean, through the
// hooks of KivEvalGeneratorI). An unbound index met outside every scope is refused.
#pragma once

#include "kiv/types.h"
#include "kivqel/eval/eval_stacks.h"

class KivEvalComprehensionI;
class KivEvalConstraintI;
class KivEvalExprI;
class KivEvalGeneratorI;
class KivExtractableI;
class KivQelModelEvaluatorI;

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
