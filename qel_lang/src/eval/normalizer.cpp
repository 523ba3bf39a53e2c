/*
 * Tracks which generators are in scope during normalisation, on one stack of generator indexes and
 * one of names from tuple patterns. Each stack's mark is the first level of the current scope;
 * opening a scope returns the old marks, which restoreMarks puts back. pushGenerator parks a
 * generator's filters on its stack level, and popGenerators normalises them and hands them to the
 * generators. lookup steers that placement by raising depth_ to the deepest level a filter uses.
 */
#include "kivqel/eval/normalizer.h"

#include <vector>

#include "eval_nodes.h"
#include "kiv/eval_node_scope.h"
#include "kiv/generator.h"
#include "kiv/scope_guard.h"
#include "kivqel/eval/model_evaluator.h"

KivEvalNormalizer::KivEvalNormalizer(KivQelModelEvaluatorI* evaluator)
    : evaluator_(evaluator), indexStack_(evaluator), patternStack_(evaluator) {
  // The hook reports whether any generator is on the index stack; an empty stack has top -1.
  KivEvalOperandScope = [](KivEvalNormalizer* normalizer) { return normalizer->getIndexStack().getTop() >= 0; };
}

void KivEvalNormalizer::reset(KivExtractableI* source) {
  source_ = source;
  // Only levels from the mark upwards are dropped: with mark 2 the top becomes 1, and enclosing
  // levels 0 and 1 stay.
  indexStack_.setTop(indexStack_.getMark() - 1);
  patternStack_.popTo(patternStack_.getMark() - 1);
  currentFilter_ = nullptr;
  toleratesFreeIndexes_ = 0;
  normalizesNested_ = 0;
  normalizingFilter_ = 0;
  normalizesAllElements_ = 0;
  cumul_ = 0;
}

void KivEvalNormalizer::clear() {
  // The stacks are reset first because reset() computes their tops from the marks.
  indexStack_.reset();
  patternStack_.reset();
  depth_ = 0;
  patternItem_ = -1;
  reset(nullptr);
}

KivEvalNormalizer::Marks KivEvalNormalizer::pushGenerators(KivEvalComprehensionI* comprehension) {
  Marks saved{indexStack_.getMark(), patternStack_.getMark()};
  for (KivInt i = 0; i < comprehension->getCount(); ++i) {
    auto* generator = static_cast<KivEvalGeneratorI*>(comprehension->getGenerator(i));
    indexStack_.push(generator->getIndexLink(), generator);
    generator->registerPatternItems(this);
  }
  // Moving the mark past the new levels keeps them visible to lookups but out of reach of
  // popGenerators. Two generators pushed from mark 0 occupy levels 0 and 1, and the mark becomes
  // 2.
  indexStack_.setMark(indexStack_.getTop() + 1);
  patternStack_.setMark(patternStack_.getTop() + 1);
  return saved;
}

KivEvalNormalizer::Marks KivEvalNormalizer::pushOpenGenerator(KivExtractableI* index, KivEvalExprI* generator) {
  Marks saved{indexStack_.getMark(), patternStack_.getMark()};
  indexStack_.push(index, generator);
  static_cast<KivEvalGeneratorI*>(generator)->registerPatternItems(this);
  indexStack_.setMark(indexStack_.getTop() + 1);
  patternStack_.setMark(patternStack_.getTop() + 1);
  return saved;
}

void KivEvalNormalizer::restoreMarks(const Marks& marks) {
  indexStack_.setMark(marks.index);
  indexStack_.setTop(marks.index - 1);
  patternStack_.setMark(marks.pattern);
  patternStack_.popTo(marks.pattern - 1);
}

KivInt KivEvalNormalizer::findPatternName(const KivExtractableI* index) const { return patternStack_.findLevel(index); }

bool KivEvalNormalizer::isDefined(KivExtractableI* index) const {
  return indexStack_.findLevel(index) >= 0 || findPatternName(index) >= 0;
}

void KivEvalNormalizer::pushGenerator(KivEvalGeneratorI* generator) {
  KivExtractableI* index = generator->getIndexLink();
  // The check must precede the push, or the index would find itself. A generator without an index
  // skips it.
  if (index != nullptr && isDefined(index)) throw KivGenerator::MultipleDefinition(source_, index);
  indexStack_.push(index, generator, generator->detachFilters());
  // The names of its tuple pattern are in scope for what follows (later generators, filters).
  generator->registerPatternItems(this);
  generator->normalize(this);
  generator->slicePattern(this);
}

void KivEvalNormalizer::popGenerators() {
  KivInt mark = indexStack_.getMark();
  KivInt savedNormalizingFilter = normalizingFilter_;
  // Normalising a filter can throw, for example OutOfScope from lookup, and the flag must be
  // restored then too.
  KivAtScopeExit restoreFlag([this, savedNormalizingFilter] { normalizingFilter_ = savedNormalizingFilter; });
  for (KivInt level = indexStack_.getTop(); level >= mark; --level) {
    auto* filters = static_cast<KivEvalNodeCell*>(indexStack_.at(level).list);
    // The level gives up its list before the filters are redistributed through appendFilter.
    indexStack_.at(level).list = nullptr;
    for (KivEvalNodeCell* c = filters; c != nullptr; c = c->next) {
      auto* filter = static_cast<KivEvalConstraintI*>(c->item);
      currentFilter_ = filter;
      // Cleared for each filter, so that a previous filter's depth does not decide where this one
      // goes.
      depth_ = 0;
      patternItem_ = -1;
      normalizingFilter_ = 1;
      filter->normalize(this);
      // If normalisation left currentFilter_ null, the filter is not appended to any generator.
      if (currentFilter_ == nullptr) continue;
      currentFilter_ = nullptr;
      // With mark 1 and generators at levels 1 to 3, a filter that uses level 2 goes to level 2;
      // one that uses only level 0, or no index, goes to level 1.
      KivInt target = depth_ > mark ? depth_ : mark;
      static_cast<KivEvalGeneratorI*>(indexStack_.at(target).node)->appendFilter(filter);
    }
  }
  // Levels are dropped only after the loop, since filters of outer levels may refer to inner
  // generators.
  indexStack_.setTop(mark - 1);
  patternStack_.popTo(patternStack_.getMark() - 1);
}

KivInt KivEvalNormalizer::positionOfGenerator(const KivEvalExprI* generator) const {
  for (KivInt i = indexStack_.getTop(); i >= 0; --i)
    if (const_cast<KivEvalIndexStack&>(indexStack_).at(i).node == generator) return i;
  return -1;
}

KivInt KivEvalNormalizer::lookup(KivExtractableI* index, bool tolerant) {
  KivInt position = indexStack_.findLevel(index);
  if (position < 0) {
    KivInt item = findPatternName(index);
    if (item >= 0) {
      patternItem_ = item;
      // A pattern name counts as a use of the generator that binds it, so it takes that
      // generator's level.
      position = positionOfGenerator(patternStack_.at(item).node);
    }
  }
  if (position < 0) {
    // A tolerated free index leaves depth_ unchanged and so does not affect where a filter goes.
    if (tolerant) return -1;
    throw KivGenerator::OutOfScope(source_, index);
  }
  if (position > depth_) depth_ = position;
  return position;
}

KivInt KivEvalNormalizer::noteIndex(KivExtractableI* index) { return lookup(index, toleratesFreeIndexes_ != 0); }

KivInt KivEvalNormalizer::generatorPositionOf(KivExtractableI* index) { return lookup(index, false); }

void KivEvalNormalizer::registerPatternName(KivExtractableI* item, KivEvalExprI* generator, KivInt count,
                                            const KivInt* path) {
  // Records: the path length, then the positions from the last one down (collectLevels writes
  // them back in order).
  std::vector<KivInt> words(static_cast<std::size_t>(count + 1));
  words[0] = count;
  // A path {4, 1, 7} is recorded as {3, 7, 1, 4}.
  for (KivInt i = 0; i < count; ++i) words[1 + i] = path[count - 1 - i];
  patternStack_.pushRecords(item, generator, words.data(), count + 1);
}
