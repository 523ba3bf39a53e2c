// The normaliser's slicing: equality filters on the fields of a tuple generator's tuples, and the
// constant or outer-bound items of its tuple pattern, become conditions of the generator's tuple
// request (see KivEvalTupleGeneratorI).
#include <algorithm>
#include <cmath>

#include "../eval_nodes.h"
#include "generator_nodes.h"
#include "kiv/array_handles.h"
#include "kiv/env.h"
#include "kiv/exception.h"
#include "kiv/qel_object.h"
#include "kiv/scope_guard.h"
#include "kiv/symbol_table.h"
#include "kiv/tuple_cell.h"
#include "kiv/tuple_pattern.h"
#include "kiv/tuple_request.h"
#include "kiv/tuple_schema.h"
#include "kivqel/eval/model_evaluator.h"
#include "kivqel/eval/normalizer.h"
#include "kivqel/eval/slicers.h"
#include "tuple_cell_nodes.h"
#include "tuple_pattern_nodes.h"

namespace {

// A path as the tuple layer takes it (made on the environment; the caller ends it or hands it
// over).
KivIntArray pathArray(KivEnvI* env, const std::vector<KivInt>& path) {
  KivIntArray array(KivEnv(env), static_cast<KivInt>(path.size()));
  for (std::size_t i = 0; i < path.size(); ++i) array[static_cast<KivInt>(i)] = path[i];
  return array;
}

// What the column at the path holds.
enum class ColumnKind { Int, Num, Symbol, Other };

ColumnKind columnKind(KivEnvI* env, KivTupleSchemaI* schema, const std::vector<KivInt>& path) {
  // An empty path names the whole tuple and a negative step names no column, so both give Other,
  // for which addSlicerFor and addConstantCondition make no condition.
  if (schema == nullptr || path.empty()) return ColumnKind::Other;
  for (KivInt p : path)
    if (p < 0) return ColumnKind::Other;
  KivIntArray array = pathArray(env, path);
  // The array from pathArray has to be ended by its holder; the scope exit does this on each
  // return below and also when a schema query throws.
  KivAtScopeExit end([&array] { array.end(); });
  try {
    if (schema->isIntColumnByPath(array)) return ColumnKind::Int;
    if (schema->isNumColumnByPath(array)) return ColumnKind::Num;
    if (schema->isSymbolColumnByPath(array)) return ColumnKind::Symbol;
  } catch (const KivException&) {
    // A path the schema does not have.
  }
  return ColumnKind::Other;
}

bool isSymbolNode(KivEvalExprI* node) { return node->isAny() && !node->isSetNode() && node->getValueKind() == 2; }

// Whether the node has one value now (a refresh that cannot be made answers no).
bool isBoundNode(KivEvalExprI* node) {
  KivEvalIndexExprI* index = KivEvalAsIndex(node);
  if (index == nullptr || node->isSetNode()) return false;
  try {
    return index->isBound();
  } catch (const KivException&) {
    return false;
  }
}

// Cells compare as integers, numbers or objects (symbols and texts); -1 for the columns that hold
// collections or tuples.
std::int32_t columnClass(std::int32_t type) {
  // Int and Num stay separate classes, so in sliceTuple an integer column facing a number column
  // does not match and the equality stays a filter. Any and Symbol fold into one class and do
  // match.
  if (type == KivColumnInt || type == KivColumnNum) return type;
  if (type == KivColumnAny || type == KivColumnSymbol) return KivColumnAny;
  return -1;
}

bool isTupleValue(KivEvalExprI* node) { return node->isAny() && !node->isSetNode() && node->getValueKind() <= 1; }

// The schema of a tuple value's tuples, when it is known before the walk.
KivTupleSchemaI* tupleSchemaOf(KivEvalExprI* node) {
  // Null means that the schema is not known from the node itself; sliceTuple then looks for it
  // through the index stack.
  try {
    if (node->isType(KivEvalTuplePatternI::GetTypeInfo()))
      return static_cast<KivEvalTuplePatternI*>(node)->getPatternSchema();
    if (node->isType(KivEvalTupleExprI::GetTypeInfo())) return static_cast<KivEvalTupleExprI*>(node)->getSchema();
  } catch (const KivException&) {
    // Known only once the node has a value.
  }
  return nullptr;
}

bool isTupleGenerator(KivEvalExprI* node) {
  return node != nullptr && node->isType(KivEvalTupleGeneratorI::GetTypeInfo()) &&
         !static_cast<KivEvalGeneratorI*>(node)->isDummyGenerator();
}

}  // namespace

// Normalises the node and reports what this node alone reached. depth_ and patternItem_ are
// running values shared by the whole normalisation, so they are set to -1 first and merged back
// afterwards. With depth_ at 1 before and a node that reaches 0, the side returned has depth 0 and
// depth_ ends at 1 again.
KivEvalNormalizer::SliceSide KivEvalNormalizer::measure(KivEvalExprI* node) {
  const KivInt depth = depth_;
  const KivInt item = patternItem_;
  depth_ = -1;
  patternItem_ = -1;
  node->normalize(this);
  SliceSide side{depth_, patternItem_};
  depth_ = std::max(depth, depth_);
  // Unlike the depth, the item is not a maximum: the one seen last wins, and the earlier one is
  // kept only when this node saw none.
  patternItem_ = side.item >= 0 ? side.item : item;
  return side;
}

// Finds the tuple generator the node is a field of and writes the field's column path, counted
// from the root of the generator's tuples. Null means that no slice can be made; the path may have
// been written by then and must not be used. With whole set, the generator's own index is accepted
// too and gives an empty path.
KivEvalTupleGeneratorI* KivEvalNormalizer::fieldOf(KivEvalExprI* node, const SliceSide& side, std::vector<KivInt>& path,
                                                   bool whole) {
  // This must come before at(): the depth is still -1 when normalising the node reached no index.
  if (side.depth < indexStack_.getMark() || side.depth > indexStack_.getTop()) return nullptr;
  KivEvalExprI* generatorNode = indexStack_.at(side.depth).node;
  if (!isTupleGenerator(generatorNode)) return nullptr;
  auto* generator = static_cast<KivEvalTupleGeneratorI*>(generatorNode);
  // The root: the generator's index, or a name of its pattern (with the name's column path).
  std::vector<KivInt> base;
  KivEvalTupleCellLink* cell = KivEvalAsTupleCell(node);
  KivEvalExprI* root = cell != nullptr ? cell->getRootNode() : node;
  if (cell != nullptr && !cell->isIndexPath()) return nullptr;
  if (root->getSource() == nullptr) return nullptr;
  // The recorded item counts only if it is still on the stack, carries the root's name and belongs
  // to this generator. Otherwise the root has to be the generator's own index.
  if (side.item >= 0 && side.item <= patternStack_.getTop() && patternStack_.at(side.item).key == root->getSource() &&
      patternStack_.at(side.item).node == generator) {
    // The items are copied into base before unlock(), after which the buffer is no longer read.
    KivEvalIntBufferI* levels = evaluator_->collectLevels(side.item);
    base.assign(levels->getItems(), levels->getItems() + levels->getSize());
    levels->unlock();
  } else if (root->getSource() != generator->getIndexLink() || (cell == nullptr && !whole)) {
    return nullptr;
  }
  KivTupleRequestI* request = generator->getTupleRequest();
  if (request == nullptr || request->getSchema() == nullptr) return nullptr;
  KivTupleSchemaI* schema = request->getSchema();
  // A cell under a pattern name counts its columns from the sub-tuple the name stands for, so the
  // schema is walked down along base first. A step that is no tuple column clears only the schema:
  // a name for a plain column is still a valid field, with base as its path.
  for (KivInt p : base) {
    if (schema == nullptr || p < 0 || p >= schema->getColumnCount() || !schema->isTupleColumn(p)) {
      schema = nullptr;
      break;
    }
    schema = schema->getSubSchema(p);
  }
  path = base;
  if (cell != nullptr) {
    std::vector<KivInt> own;
    cell->makeTuplePath(0, schema, own);
    // For a name at {1} and a cell whose own path is {0}, the result is {1, 0}.
    path.insert(path.end(), own.begin(), own.end());
  }
  if (path.empty() && !whole) return nullptr;
  for (KivInt p : path)
    if (p < 0) return nullptr;
  return generator;
}

// Ties the column at the path to the value of the node. It answers true only when the generator
// has a slicer for the pair, which is what allows sliceEquality to drop the filter. The kinds must
// agree exactly: an integer node on a Num column gets no slicer here.
bool KivEvalNormalizer::addSlicerFor(KivEvalTupleGeneratorI* generator, KivEvalExprI* node,
                                     const std::vector<KivInt>& path) {
  KivTupleRequestI* request = generator->getTupleRequest();
  if (request == nullptr) return false;
  KivEnvI* env = evaluator_->getEnv();
  const ColumnKind column = columnKind(env, request->getSchema(), path);
  KivInt n = static_cast<KivInt>(path.size());
  // A pair that is sliced already counts as success, so meeting the same equality again adds no
  // second condition and still lets its filter be consumed.
  if (generator->hasSlicerFor(node, n, path.data())) return true;
  if (column == ColumnKind::Int && node->isInt()) {
    // The node's value is not read here. The condition enters the request with 0, and the slicer
    // receives it together with the node; the Num and Symbol cases do the same with 0.0 and null.
    KivTuplePath* condition = request->addInt(n, path.data(), 0, KivRequestEqual);
    generator->addSlicer(evaluator_->makeNode<KivEvalIntSlicerI>(condition, node));
    return true;
  }
  if (column == ColumnKind::Num && node->isNum()) {
    KivTuplePath* condition = request->addNum(n, path.data(), 0.0, KivRequestEqual);
    generator->addSlicer(evaluator_->makeNode<KivEvalNumSlicerI>(condition, node));
    return true;
  }
  if (column == ColumnKind::Symbol && isSymbolNode(node)) {
    KivTuplePath* condition = request->addAny(n, path.data(), nullptr);
    generator->addSlicer(evaluator_->makeNode<KivEvalSymbolSlicerI>(condition, node));
    return true;
  }
  return false;
}

// Adds a condition whose value is known now, so no slicer is needed. Only one of intValue and
// numValue is meaningful, as told by integer. False means that nothing was added and the caller
// must keep its filter.
bool KivEvalNormalizer::addConstantCondition(KivEvalTupleGeneratorI* generator, const std::vector<KivInt>& path,
                                             bool integer, KivInt intValue, KivNum numValue, std::int32_t mode) {
  KivTupleRequestI* request = generator->getTupleRequest();
  if (request == nullptr) return false;
  const ColumnKind column = columnKind(evaluator_->getEnv(), request->getSchema(), path);
  const KivInt n = static_cast<KivInt>(path.size());
  if (column == ColumnKind::Int) {
    if (!integer) {
      // A float bound on an integer column is rounded inward (cost >= 2.5 selects cost >= 3); an
      // equality with a fraction, or a value beyond the integers, is left to the filter.
      const KivNum rounded = mode == KivRequestAtLeast  ? std::ceil(numValue)
                             : mode == KivRequestAtMost ? std::floor(numValue)
                                                        : numValue;
      // With 2.5, at-least gives 3 and at-most gives 2, while an equality keeps 2.5 and fails the
      // second test. The first test is written as a negation so that a NaN, for which every
      // comparison is false, is refused as well; it also has to precede the cast, which is
      // undefined for values out of range.
      if (!(std::fabs(rounded) <= static_cast<KivNum>(KivEvalIntMax)) || rounded != std::floor(rounded)) return false;
      intValue = static_cast<KivInt>(rounded);
    }
    // Only equalities are checked for duplicates; a bound is added each time.
    if (mode == KivRequestEqual && request->hasIntCondition(n, path.data(), intValue)) return true;
    request->addInt(n, path.data(), intValue, mode);
    return true;
  }
  if (column == ColumnKind::Num) {
    // Widening comes first, so that the duplicate test looks for the same value that addNum would
    // store.
    KivNum value = integer ? static_cast<KivNum>(intValue) : numValue;
    if (mode == KivRequestEqual && request->hasNumCondition(n, path.data(), value)) return true;
    request->addNum(n, path.data(), value, mode);
    return true;
  }
  return false;
}

// Tries to move the equality of left and right out of the filter and into the request of the
// generator that makes the deeper side. The deeper side becomes the field, the other one the value
// that selects it.
void KivEvalNormalizer::sliceEquality(KivEvalConstraintI* filter, KivEvalExprI* left, KivEvalExprI* right) {
  // Outside every scope operands are left as they are (top-level queries).
  if (indexStack_.getTop() < 0) return;
  // Measuring is also what normalises the operands, so both calls must come before the tests
  // below; a return placed ahead of them would leave an operand not normalised.
  const SliceSide l = measure(left);
  const SliceSide r = measure(right);
  if (filter == nullptr || filter != currentFilter_ || l.depth == r.depth) return;
  // With left at depth 0 and right at depth 2, right is the field and left the value. With left at
  // 1 and right at -1, left is the field, and right is accepted only if it is bound. Equal depths
  // were sent back above, as neither side is then known before the other.
  const bool rightDeeper = r.depth > l.depth;
  KivEvalExprI* field = rightDeeper ? right : left;
  KivEvalExprI* value = rightDeeper ? left : right;
  const SliceSide& fieldSide = rightDeeper ? r : l;
  const SliceSide& valueSide = rightDeeper ? l : r;
  // The value is known when the generator starts: it uses outer indexes only, or is bound; a
  // field or name of an outer pattern on the left is taken as it is.
  const bool outerField = rightDeeper && (KivEvalAsTupleCell(left) != nullptr || l.item >= 0);
  if (valueSide.depth < 0 && !outerField && !isBoundNode(value)) return;
  if (isTupleValue(value)) {
    // A tuple value facing a field that is no tuple is left to the filter, as is a tuple that
    // sliceTuple refuses.
    if (isTupleValue(field) && sliceTuple(field, fieldSide, value)) consumeCurrentFilter();
    return;
  }
  std::vector<KivInt> path;
  KivEvalTupleGeneratorI* generator = fieldOf(field, fieldSide, path);
  if (generator == nullptr || !addSlicerFor(generator, value, path)) return;
  // Reached only once the request carries the condition. On each earlier return the filter stays
  // and goes on deciding the equality.
  consumeCurrentFilter();
}

// The shared path of the two constant overloads. The constant needs no measuring, so only the
// field is normalised, and again before any test that may return after the scope check.
void KivEvalNormalizer::sliceConstant(KivEvalConstraintI* filter, KivEvalExprI* field, bool integer, KivInt intValue,
                                      KivNum numValue, std::int32_t mode) {
  if (indexStack_.getTop() < 0) return;
  const SliceSide side = measure(field);
  if (filter == nullptr || filter != currentFilter_ || side.depth < 0) return;
  std::vector<KivInt> path;
  KivEvalTupleGeneratorI* generator = fieldOf(field, side, path);
  if (generator == nullptr || !addConstantCondition(generator, path, integer, intValue, numValue, mode)) return;
  consumeCurrentFilter();
}

void KivEvalNormalizer::sliceEquality(KivEvalConstraintI* filter, KivEvalExprI* field, KivInt value,
                                      std::int32_t mode) {
  sliceConstant(filter, field, true, value, 0.0, mode);
}

void KivEvalNormalizer::sliceEquality(KivEvalConstraintI* filter, KivEvalExprI* field, KivNum value,
                                      std::int32_t mode) {
  sliceConstant(filter, field, false, 0, value, mode);
}

// Lists the columns of a tuple-valued field, one entry per item, each with its path and the types
// of its flat columns. The entries stand in the order in which the tuple is written, because
// sliceTuple pairs them with the value's flat columns by position. On null the list may hold
// entries of items already visited.
KivEvalTupleGeneratorI* KivEvalNormalizer::tupleColumnsOf(KivEvalExprI* field, const SliceSide& side,
                                                          std::vector<TupleField>& fields) {
  TupleField entry;
  KivEvalTupleGeneratorI* generator = fieldOf(field, side, entry.path, true);
  if (generator == nullptr) {
    // A pattern written in the filter: each item a field of the same generator, in order.
    if (!field->isType(KivEvalTuplePatternI::GetTypeInfo())) return nullptr;
    auto* pattern = static_cast<KivEvalTuplePatternI*>(field);
    // Items may be patterns themselves, so the walk recurses and flattens them into the same list.
    // All must come from one generator, since a slicer is attached to just one request. A pattern
    // without items finds no owner and gives null.
    for (KivInt i = 0; i < pattern->getComponentCount(); ++i) {
      KivEvalExprI* item = pattern->getComponent(i);
      const SliceSide itemSide = measure(item);
      KivEvalTupleGeneratorI* owner = tupleColumnsOf(item, itemSide, fields);
      if (owner == nullptr || (generator != nullptr && owner != generator)) return nullptr;
      generator = owner;
    }
    return generator;
  }
  // The schema holding the field's column (the root for the generator's own index).
  const std::vector<KivInt>& path = entry.path;
  KivTupleSchemaI* schema = generator->getTupleRequest()->getSchema();
  // Stops one step short of the end, at the schema that holds the last column. Writing k + 1 <
  // size() rather than subtracting 1 keeps an empty path from wrapping the unsigned size.
  for (std::size_t k = 0; k + 1 < path.size(); ++k) {
    if (!schema->isTupleColumn(path[k])) return nullptr;
    schema = schema->getSubSchema(path[k]);
  }
  if (!path.empty() && path.back() >= schema->getColumnCount()) return nullptr;
  // A plain column contributes one type. A sub-tuple, or the whole tuple for an empty path,
  // contributes one type per flat column, and its tuple flag makes sliceTuple expand it later.
  if (!path.empty() && !schema->isTupleColumn(path.back())) {
    entry.types.push_back(schema->getColumn(path.back())->getType());
  } else {
    entry.tuple = true;
    KivTupleSchemaI* tuple = path.empty() ? schema : schema->getSubSchema(path.back());
    for (KivInt f = 0; f < tuple->getFlatSize(); ++f) entry.types.push_back(tuple->getFlatColumn(f)->getType());
  }
  fields.push_back(std::move(entry));
  return generator;
}

// Slices a whole tuple by the value's tuple. All checks come before the first change to the
// request, so a false answer leaves it as it was and the equality can remain a filter.
bool KivEvalNormalizer::sliceTuple(KivEvalExprI* field, const SliceSide& side, KivEvalExprI* value) {
  std::vector<TupleField> fields;
  KivEvalTupleGeneratorI* generator = tupleColumnsOf(field, side, fields);
  KivTupleSchemaI* valueSchema = tupleSchemaOf(value);
  if (valueSchema == nullptr) {
    // An index of an outer tuple generator, or a sub-tuple cell of one: the generator's schema.
    KivEvalTupleCellLink* cell = KivEvalAsTupleCell(value);
    KivEvalExprI* root = cell != nullptr ? cell->getRootNode() : value;
    // findLevel is asked only for a root with a source. A level that belongs to something other
    // than a tuple generator, or no level at all, leaves the schema unknown and the slice is
    // refused.
    const KivInt level = root->getSource() != nullptr ? indexStack_.findLevel(root->getSource()) : -1;
    if (level >= 0 && isTupleGenerator(indexStack_.at(level).node)) {
      valueSchema = static_cast<KivEvalTupleGeneratorI*>(indexStack_.at(level).node)->getTupleSchema();
      if (cell != nullptr && valueSchema != nullptr) {
        std::vector<KivInt> path;
        valueSchema = cell->isIndexPath() ? cell->makeTuplePath(0, valueSchema, path) : nullptr;
      }
    }
  }
  if (generator == nullptr || valueSchema == nullptr || fields.empty()) return false;
  // The value's flat columns must be the field's, kind by kind: tuples of other shapes are never
  // equal, which the filter tells.
  KivInt flat = 0;
  // flat runs over the value's columns while the loops run over the field's. Fields of types Int
  // and Any match a value with flat columns Int and Symbol; they do not match Int and Num, nor a
  // value of one column.
  for (const TupleField& f : fields) {
    for (std::int32_t type : f.types) {
      const std::int32_t kind = columnClass(type);
      if (flat >= valueSchema->getFlatSize() || kind < 0 ||
          kind != columnClass(valueSchema->getFlatColumn(flat)->getType()))
        return false;
      ++flat;
    }
  }
  // The loop catches a value with too few columns; this catches one with columns left over.
  if (flat != valueSchema->getFlatSize()) return false;
  // A column selected already (a constant item, another slice) keeps its own condition: the
  // equality then stays a filter.
  KivTupleRequestI* request = generator->getTupleRequest();
  // A condition is in the way when its positions begin with a field's path. For the field {1}, a
  // condition at {1, 0} stops the slice and one at {2} does not. The whole index has an empty
  // path, which begins every position list, so any condition stops it.
  for (KivInt c = 0; c < request->getSize(); ++c) {
    const KivIntArray& selected = request->getCondition(c)->getPositions();
    for (const TupleField& f : fields) {
      bool prefix = selected.getSize() >= static_cast<KivInt>(f.path.size());
      for (std::size_t k = 0; prefix && k < f.path.size(); ++k) prefix = selected[static_cast<KivInt>(k)] == f.path[k];
      if (prefix) return false;
    }
  }
  // One key cell per flat column: a sub-tuple's from the request (in flat order), a single
  // column's added with its kind.
  auto** keys = static_cast<KivTuplePath**>(evaluator_->allocateNodeMemory(sizeof(KivTuplePath*) * flat));
  // The key array lies in the evaluator's node memory and is handed to the slicer below, so it is
  // not released here. Its order has to follow the value's flat columns.
  KivInt count = 0;
  for (const TupleField& f : fields) {
    const auto n = static_cast<KivInt>(f.path.size());
    if (f.tuple) {
      KivArray expanded = request->expandSubTuple(request->getSchema(), n, f.path.data());
      // Only the array is ended; the condition pointers copied from it go on being used as keys.
      KivAtScopeExit end([&expanded] { expanded.end(); });
      for (KivInt i = 0; i < expanded.getSize(); ++i) keys[count++] = static_cast<KivTuplePath*>(expanded[i]);
    } else if (columnClass(f.types[0]) == KivColumnInt) {
      keys[count++] = request->addInt(n, f.path.data(), 0, KivRequestEqual);
    } else if (columnClass(f.types[0]) == KivColumnNum) {
      keys[count++] = request->addNum(n, f.path.data(), 0.0, KivRequestEqual);
    } else {
      keys[count++] = request->addAny(n, f.path.data(), nullptr);
    }
  }
  generator->addSlicer(evaluator_->makeNode<KivEvalTupleSlicerI>(value, count, keys));
  return true;
}

// Tells at which index stack position a name gets its value, or -1 if nowhere. Both stacks are
// searched from the top, so the innermost definition wins, and index entries go before pattern
// names. Entries of the except node are skipped, so that a generator does not find its own names.
KivInt KivEvalNormalizer::definingPosition(KivExtractableI* name, const KivEvalExprI* except) const {
  for (KivInt i = indexStack_.getTop(); i >= 0; --i) {
    auto& entry = const_cast<KivEvalIndexStack&>(indexStack_).at(i);
    if (entry.key == name && entry.node != except) return i;
  }
  for (KivInt i = patternStack_.getTop(); i >= 0; --i) {
    auto& entry = const_cast<KivEvalPatternStack&>(patternStack_).at(i);
    if (entry.key == name && entry.node != except) return positionOfGenerator(entry.node);
  }
  return -1;
}

// Walks the pattern and its component nodes side by side and adds a condition for each item whose
// value is known before the generator runs. The path is shared with the recursive calls and holds
// the columns from the root pattern to the current item.
void KivEvalNormalizer::makePatternSlicer(KivEvalTupleGeneratorI* generator, KivTuplePatternI* pattern,
                                          KivEvalTuplePatternI* node, std::vector<KivInt>& path) {
  if (pattern == nullptr || node == nullptr) return;
  const KivInt self = positionOfGenerator(generator);
  const KivInt n = std::min(pattern->getItemCount(), node->getComponentCount());
  for (KivInt i = 0; i < n; ++i) {
    const KivQelObject item = pattern->getItem(i);
    const std::int32_t tag = item.getTag();
    KivEvalExprI* component = node->getComponent(i);
    path.push_back(i);
    // The pop is tied to the scope because the loop body leaves through several continue
    // statements; a missed pop would shift the paths of all later items.
    KivAtScopeExit pop([&path] { path.pop_back(); });
    if ((tag & KivTagTuplePattern) != 0 && component->isType(KivEvalTuplePatternI::GetTypeInfo())) {
      KivExtractableI* sub = pattern->getItemExpr(i);
      // The nested pattern passes the same generator on, so an item 0 inside item 2 becomes a
      // condition on column {2, 0} of the same request.
      if (sub != nullptr && sub->isType(KivTuplePatternI::GetTypeInfo()))
        makePatternSlicer(generator, static_cast<KivTuplePatternI*>(sub), static_cast<KivEvalTuplePatternI*>(component),
                          path);
      continue;
    }
    if ((tag & KivTagObject) == 0) {
      // A constant item.
      if (tag == KivTagInt) {
        addConstantCondition(generator, path, true, item.getWord(), 0.0, KivRequestEqual);
      } else if (tag == KivTagNum) {
        addConstantCondition(generator, path, false, 0, item.getNum(), KivRequestEqual);
      } else if (tag == KivTagSymbol || tag == KivTagString) {
        KivTupleRequestI* request = generator->getTupleRequest();
        KivEnvI* env = evaluator_->getEnv();
        if (request != nullptr && columnKind(env, request->getSchema(), path) == ColumnKind::Symbol) {
          // A text is made a symbol first, as the column holds symbols. The check for an equal
          // condition keeps a repeated walk from adding it twice.
          KivSymbolI* symbol = tag == KivTagSymbol ? item.getSymbol() : env->makeSymbol(item.getString());
          const KivInt count = static_cast<KivInt>(path.size());
          if (!request->hasAnyCondition(count, path.data(), symbol)) request->addAny(count, path.data(), symbol);
        }
      }
      continue;
    }
    // A name or an expression: sliced when its value comes from an earlier generator or is bound
    // now; a name this pattern defines selects nothing.
    KivExtractableI* expression = pattern->getItemExpr(i);
    const KivInt defining = expression != nullptr ? definingPosition(expression, generator) : -1;
    // Position 0 for a generator at 2 means that the value is there when this generator starts. A
    // definition at the same or a deeper position comes too late to select by.
    if (defining >= 0 && defining < self) {
      addSlicerFor(generator, component, path);
      continue;
    }
    const bool name =
        tag == KivTagIntIndex || tag == KivTagNumIndex || tag == KivTagSymbolIndex || tag == KivTagTupleIndex;
    if (name) {
      // A name defined at this position or deeper is skipped even if it happens to be bound at the
      // moment.
      if (defining < 0 && isBoundNode(component)) addSlicerFor(generator, component, path);
      continue;
    }
    const KivInt depth = depth_;
    const KivInt itemSeen = patternItem_;
    // An expression has no single defining position, so it is normalised with depth_ cleared to
    // see the deepest index it uses. Free indexes are tolerated meanwhile, and the scope exit puts
    // back all three values, so the item leaves no trace in the enclosing measurement, even after
    // an exception.
    depth_ = -1;
    const bool tolerant = toleratesFreeIndexes_ != 0;
    toleratesFreeIndexes_ = 1;
    KivAtScopeExit restore([this, depth, itemSeen, tolerant] {
      depth_ = depth;
      patternItem_ = itemSeen;
      toleratesFreeIndexes_ = tolerant ? 1 : 0;
    });
    component->normalize(this);
    // An expression that reaches depth 1 can slice a generator at 2 but not one at 1. One that
    // uses no index must be bound now.
    if ((depth_ >= 0 && depth_ < self) || (depth_ < 0 && isBoundNode(component)))
      addSlicerFor(generator, component, path);
  }
}

// Looks only at the innermost generator, and returns it when its index is the given pattern or one
// with equal items.
KivEvalGeneratorI* KivEvalNormalizer::findPatternGenerator(KivTuplePatternI* pattern) {
  if (pattern == nullptr || indexStack_.getTop() < 0) return nullptr;
  KivEvalExprI* top = indexStack_.at(indexStack_.getTop()).node;
  if (top == nullptr || !top->isType(KivEvalGeneratorI::GetTypeInfo())) return nullptr;
  auto* generator = static_cast<KivEvalGeneratorI*>(top);
  KivExtractableI* index = generator->getIndexLink();
  if (index == nullptr || !index->isType(KivTuplePatternI::GetTypeInfo())) return nullptr;
  auto* other = static_cast<KivTuplePatternI*>(index);
  // The identity test spares the comparison for the same object. Otherwise the item counts are
  // compared first, which keeps the loop below within both patterns.
  if (other == pattern) return generator;
  if (other->getItemCount() != pattern->getItemCount()) return nullptr;
  for (KivInt i = 0; i < pattern->getItemCount(); ++i)
    if (!(other->getItem(i) == pattern->getItem(i))) return nullptr;
  return generator;
}

// ---- the tuple generator's side -----------------------------------------------------------------

void KivEvalTupleGeneratorI::slicePattern(KivEvalNormalizer* normalizer) {
  // The casts below rely on these tests: the generator must have a pattern, and index_ must
  // already be a pattern node. The walk starts with an empty path, the root of the tuple.
  if (!hasPattern() || !index_->isType(KivEvalTuplePatternI::GetTypeInfo())) return;
  std::vector<KivInt> path;
  normalizer->makePatternSlicer(this, static_cast<KivTuplePatternI*>(getIndexLink()),
                                static_cast<KivEvalTuplePatternI*>(index_), path);
}
