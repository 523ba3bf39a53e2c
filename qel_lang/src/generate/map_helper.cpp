/*
 * Turns collected data and indexed maps into named, readable and printable cells. Names pass
 * through a compile-time character table, and KivQelGeneratedNames makes them unique by adding a
 * numbered suffix. KivQelMapHelper converts between KivQelValue and KivQelObject, names maps level
 * by level, and prints keys, tuples and patterns. AccessI and AbsoluteAccessI gather one key or
 * position per dimension before they reach a cell. Initializer::initialize obtains a map, walks it
 * with a CellCursor and hands each cell to a subclass, which may ask for the cell's name during
 * that walk.
 */
#include "kivqel/private/map_helper.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <ostream>
#include <sstream>

#include "kiv/collected_map.h"
#include "kiv/collected_map_iterators.h"
#include "kiv/data_collection.h"
#include "kiv/env.h"
#include "kiv/exact_text.h"
#include "kiv/exception.h"
#include "kiv/extractable.h"
#include "kiv/index_expr.h"
#include "kiv/map.h"
#include "kiv/scope_guard.h"
#include "kiv/symbol_table.h"
#include "kiv/tuple.h"
#include "kiv/tuple_map.h"
#include "kiv/tuple_pattern.h"
#include "kiv/tuple_schema.h"
#include "kivqel/exception.h"
#include "kivqel/refcount.h"
#include "kivqel/stream_locale.h"

namespace {

constexpr std::size_t MaxNameLength = 255;
constexpr const char* KeptPunctuation = "!\"#$%&(),.;@_`'{}~";

// The sanitised form of every character (see KivQelSanitizeName).
struct SanitizedChars {
  // Indexed by the character's unsigned value and filled at compile time, so sanitising costs one
  // lookup per byte.
  char map[256];
  constexpr SanitizedChars() : map() {
    for (int i = 0; i < 256; ++i) {
      const char c = static_cast<char>(i);
      // Whatever no rule below matches becomes a dot, including spaces, square brackets and bytes
      // from 0x80 up. For example "x[1]-a b" becomes "x.1._a.b".
      char out = '.';
      if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) out = c;
      if (c == '+') out = '#';
      if (c == '-') out = '_';
      for (const char* k = KeptPunctuation; *k != '\0'; ++k)
        if (*k == c) out = c;
      map[i] = out;
    }
  }
};
constexpr SanitizedChars Sanitized;

// The cast matters where char is signed: a byte such as 0xE9 would otherwise give a negative
// index.
char sanitizedChar(char c) { return Sanitized.map[static_cast<unsigned char>(c)]; }

// Sanitises into out (replacing its contents).
void sanitizeInto(std::string_view name, std::string& out) {
  // The limit counts bytes. Longer names are cut silently, so two long names that differ only
  // after byte 255 come out equal.
  const std::size_t n = name.size() < MaxNameLength ? name.size() : MaxNameLength;
  out.resize(n);
  for (std::size_t i = 0; i < n; ++i) out[i] = sanitizedChar(name[i]);
}

}  // namespace

std::string KivQelSanitizeName(const std::string& name) {
  std::string out;
  sanitizeInto(name, out);
  return out;
}

namespace {

// Reads the length that add() stores just in front of the characters. It is copied with memcpy
// because texts are packed one after another and the prefix may be unaligned.
std::uint32_t lengthOf(const char* text) {
  std::uint32_t n;
  std::memcpy(&n, text - sizeof n, sizeof n);
  return n;
}

}  // namespace

// Linear probing: returns the slot that holds the text, or the free slot where it belongs. The
// table must not be empty and its size must be a power of two for the mask to work. The loop ends
// because add() keeps at least half of the slots free.
std::size_t KivQelGeneratedNames::slotOf(std::string_view text, std::size_t hash) const {
  const std::size_t mask = slots_.size() - 1;
  for (std::size_t at = hash & mask;; at = (at + 1) & mask) {
    const Slot& slot = slots_[at];
    if (slot.text == nullptr) return at;
    // The stored hash and length are compared first, so the bytes are read only for a likely
    // match, and memcmp never runs past the stored text.
    if (slot.hash == hash && lengthOf(slot.text) == text.size() &&
        std::memcmp(slot.text, text.data(), text.size()) == 0)
      return at;
  }
}

// Starts with 1024 slots and then doubles, which keeps the size a power of two. Only slots move;
// the characters stay in their blocks, so pointers already handed out remain valid.
void KivQelGeneratedNames::grow() {
  std::vector<Slot> old(slots_.empty() ? 1024 : 2 * slots_.size(), Slot{nullptr, 0});
  old.swap(slots_);
  const std::size_t mask = slots_.size() - 1;
  for (const Slot& slot : old) {
    if (slot.text == nullptr) continue;
    // Stored hashes are reused, and no texts are compared because the entries are already
    // distinct.
    std::size_t at = slot.hash & mask;
    while (slots_[at].text != nullptr) at = (at + 1) & mask;
    slots_[at] = slot;
  }
}

// Stores a text that the caller has already found to be absent; there is no test for a duplicate
// here. The returned pointer lives as long as the blocks of this object.
const char* KivQelGeneratedNames::add(std::string_view text, std::size_t hash) {
  // Growing must come before slotOf, since it moves the slots and would make an earlier position
  // stale. With 1024 slots, the 513th text triggers it: 2 * 513 is 1026.
  if (2 * (count_ + 1) > slots_.size()) grow();
  const std::size_t at = slotOf(text, hash);
  const std::uint32_t length = static_cast<std::uint32_t>(text.size());
  // Length prefix, characters and closing zero: a text of 3 characters takes 4 + 3 + 1 = 8 bytes.
  const std::size_t need = sizeof length + text.size() + 1;
  if (left_ < need) {
    // The unused tail of the previous block is given up. A text larger than 64 KiB gets a block of
    // its exact size.
    const std::size_t size = std::max<std::size_t>(64 * 1024, need);
    blocks_.push_back(std::make_unique<char[]>(size));
    free_ = blocks_.back().get();
    left_ = size;
  }
  std::memcpy(free_, &length, sizeof length);
  char* copy = free_ + sizeof length;
  std::memcpy(copy, text.data(), text.size());
  copy[text.size()] = '\0';
  free_ += need;
  left_ -= need;
  slots_[at] = Slot{copy, hash};
  ++count_;
  return copy;
}

// The first request for a name returns its sanitised form and later ones add a suffix: three
// requests for "a" give "a", "a~1" and "a~2". Uniqueness is judged after sanitising, so "a-b" and
// "a_b" compete for the same name.
const char* KivQelGeneratedNames::make(std::string_view name) {
  sanitizeInto(name, scratch_);
  std::hash<std::string_view> hasher;
  std::size_t hash = hasher(scratch_);
  // The empty test must come first, because slotOf cannot probe a table without slots.
  if (slots_.empty() || slots_[slotOf(scratch_, hash)].text == nullptr) return add(scratch_, hash);
  const std::string base = scratch_;
  // Every number up to the last one given to this name is taken.
  unsigned long& last = lastSuffix_[base];
  // The loop is still needed with the remembered number, as a candidate may have been taken as a
  // plain name. If "a~1" was requested directly, the second "a" becomes "a~2".
  for (unsigned long k = last + 1;; ++k) {
    last = k;
    const std::string suffix = "~" + std::to_string(k);
    // The base gives way to the suffix so that the result stays within 255 bytes: with "~12", at
    // most 252 bytes of the base are kept.
    const std::string candidate = base.substr(0, MaxNameLength - suffix.size()) + suffix;
    hash = hasher(candidate);
    if (slots_[slotOf(candidate, hash)].text == nullptr) return add(candidate, hash);
  }
}

// Writes text keys without quotes and numbers through the exact writer, unlike printKey, which
// quotes text and uses the stream's own number format.
void KivQelWriteCellKey(std::ostream& os, const KivQelObject& key) {
  const std::int32_t tag = key.getTag();
  if (tag == KivTagInt) {
    os << key.getWord();
  } else if (tag == KivTagNum) {
    KivWriteExactNumber(os, key.getNumWord());
  } else if (tag == KivTagSymbol || tag == KivTagString) {
    const char* text = tag == KivTagString ? static_cast<const char*>(key.getPointer())
                                           : static_cast<KivSymbolI*>(key.getPointer())->getName();
    os << (text != nullptr ? text : "");
  } else if (tag == KivTagTuple) {
    KivWriteExactTupleText(os, static_cast<KivTupleI*>(static_cast<KivRttiEnvObjectI*>(key.getPointer())));
  } else {
    key.display(os);
  }
}

void KivQelAppendCellKey(std::string& out, const KivQelObject& key) {
  // Integer and text keys, the common ones, are appended directly; the others as they print.
  const std::int32_t tag = key.getTag();
  if (tag == KivTagInt) {
    // The longest 64-bit integer, "-9223372036854775808", takes 20 characters, so 24 are enough.
    // No closing zero is written; the end pointer from to_chars sets the length.
    char digits[24];
    out.append(digits, std::to_chars(digits, digits + sizeof digits, key.getWord()).ptr);
  } else if (tag == KivTagSymbol && key.getPointer() != nullptr) {
    const char* text = static_cast<KivSymbolI*>(key.getPointer())->getName();
    if (text != nullptr) out += text;
  } else {
    std::ostringstream text;
    KivQelWriteCellKey(text, key);
    out += text.str();
  }
}

// ---- the map helper -----------------------------------------------------------------------------

void KivQelMapHelper::copyNumCollectedMap(KivNumCollectedMapI* collected, KivMapI* target,
                                          KivAdvModelEvaluatorI* evaluator) {
  // Copies item by item into a target indexed by one key. An empty collected map leaves the target
  // untouched.
  KivNumCollectedMap::Iterator it(collected, evaluator);
  // Ends the iterator when an exception leaves the loop, for instance from setAt or from the throw
  // below; the normal path ends it explicitly after the loop.
  KivOnUnwind close([&it] { it.end(); });
  KivQelObjectArray key(target->getEnv(), 1);
  KivAtScopeExit freeKey([&key] { key.end(); });
  const bool variables =
      collected->getType() == KivNumCollectedMap::IntVars || collected->getType() == KivNumCollectedMap::NumVars;
  for (; it.getImpl()->ok(); it.getImpl()->next()) {
    key.set(0, KivQelObject(it.getImpl()->getKey()));
    KivQelObject item;
    // The target's level tag decides how each item is read: as an integer, as a number, or, for a
    // map of objects, as the variable behind it.
    if (target->getLevelTag() == KivTagInt) {
      item = KivQelObject(it.getImpl()->getIntValue());
    } else if (target->getLevelTag() == KivTagNum) {
      item = KivQelObject(it.getImpl()->getNumValue());
    } else if (variables) {
      KivExtractableI* variable = collected->getType() == KivNumCollectedMap::IntVars ? it.getIntVar() : it.getNumVar();
      item = KivQelObject(KivTagObject, reinterpret_cast<KivInt>(variable));
    } else {
      // Raised at the first item, so an empty collection of data passes without an error even when
      // the target holds objects.
      throw KivWrongUsage("KivQelMapHelper::copyNumCollectedMap: items of data in a map of objects");
    }
    target->setAt(key, item);
  }
  it.end();
}

KIV_RTTI_DEFINE(KivQelMapHelper::AccessI, KivRttiEnvObjectI)
KIV_RTTI_DEFINE(KivQelMapHelper::AbsoluteAccessI, KivRttiEnvObjectI)
KIV_RTTI_DEFINE(KivQelMapHelper::Initializer, KivQelInitializer)

namespace {

constexpr const char* mapHelperUnit = "src/maphelper";

[[noreturn]] void notAnInteger() { throw KivWrongUsage("ASSERT FAILED: Map Item is not an integer."); }

// Tags are combined from bits. One with the object bit counts as an expression whatever else it
// carries, while the pattern tag is compared as a whole.
bool isExpressionTag(std::int32_t tag) { return (tag & KivTagObject) != 0 || tag == KivTagTuplePattern; }

// A symbol's or a plain text's characters.
const char* textOf(const KivObjectBase& item) {
  if (item.getTag() == KivTagString) return static_cast<const char*>(item.getPointer());
  auto* symbol = static_cast<KivSymbolI*>(item.getPointer());
  if (symbol == nullptr) throw KivWrongUsage("ASSERT FAILED: accessing KivSymbol through 0 handle");
  return symbol->getName();
}

// A plain data collection read from a map gains one reference for its reader (when the
// environment counts references).
void referenceRead(const KivQelObject& item) {
  // Scalars, expressions and null pointers leave here, and the next test drops symbols, texts and
  // single tuples. Past both, the pointer is a non-null collection and can be asked for its
  // environment.
  const std::int32_t tag = item.getTag();
  if (isExpressionTag(tag) || tag == KivTagInt || tag == KivTagNum || item.getPointer() == nullptr) return;
  if ((tag & (KivTagIntCollection | KivTagNumCollection | KivTagAnyCollection | KivTagTupleCollection)) == 0) return;
  auto* object = static_cast<KivRttiEnvObjectI*>(item.getPointer());
  if (object->getEnv()->getSlot(KivEnvSlotRefCountManager) != nullptr) KivQelAddRefOrRegister(object);
}

// Accepts 0 to size - 1, so with size 0 every index fails.
void checkIndex(KivInt index, KivInt size) {
  if (index < 0) throw KivWrongUsage("ASSERT FAILED: Index out of bounds operation: negative index");
  if (index >= size)
    throw KivWrongUsage(
        "ASSERT FAILED: X& KivArray::operator[] (KivInt i) : Out of bounds operation: index superior to size of array");
}

std::string positionKeyText(KivDiscreteDataCollectionI* indexer, KivInt position) {
  std::ostringstream out;
  KivQelMapHelper::printPositionKey(out, indexer, position);
  return out.str();
}

}  // namespace

// Works on its own copy and swaps bracket styles one for one, so the length stays the same:
// "x(1)({2})" becomes "x[1][<2>]".
std::string KivQelDisplayedName(std::string name) {
  for (char& c : name) {
    if (c == '(') c = '[';
    if (c == ')') c = ']';
    if (c == '{') c = '<';
    if (c == '}') c = '>';
  }
  return name;
}

std::string KivQelGetBaseName(const char* name) {
  const std::string text = name != nullptr ? name : "";
  // An opening parenthesis wins even when a '#' stands before it: "a#1(2)" gives "a#1". Otherwise
  // "x(1)(2)" and "x#0#3" both give "x". A name with neither mark, or a null one, gives "?".
  std::size_t cut = text.find('(');
  if (cut == std::string::npos) cut = text.find('#');
  if (cut == std::string::npos) return "?";
  return text.substr(0, cut);
}

// Chooses the key's form from the value's kind. Text becomes a symbol when an environment is given
// and stays a plain text pointer otherwise. Objects are tried against one type after another, so
// the order of the casts decides when an object fits several.
KivQelObject KivQelMapHelper::makeMapIndex(const KivQelValue& value, KivEnvI* env) {
  switch (value.getKind()) {
    case KivQelValue::Number:
      return KivQelObject(value.getNum());
    case KivQelValue::Integer:
      return KivQelObject(value.getInt());
    case KivQelValue::Text:
      return env != nullptr ? KivQelObject(env->makeSymbol(value.getText())) : KivQelObject(value.getText());
    case KivQelValue::Object:
      break;
  }
  // A null object makes each cast below yield null, so it ends in the exception at the bottom.
  auto* object = value.getObject() != nullptr ? static_cast<KivRtti*>(value.getObject()) : nullptr;
  if (auto* tuple = dynamic_cast<KivTupleI*>(object)) return KivQelObject(KivTuple(tuple));
  if (auto* collection = dynamic_cast<KivDiscreteDataCollectionI*>(object))
    return KivQelObject(KivDiscreteDataCollection(collection));
  // A pattern keeps its pattern tag, which the fills and the evaluator dispatch on.
  if (auto* pattern = dynamic_cast<KivTuplePatternI*>(object)) return KivQelObject(KivTupleExprArg(pattern));
  // Any other tuple expression (item of a set, a tuple read from an array) stands for a tuple.
  if (auto* tuple = dynamic_cast<KivTupleExprI*>(object)) return KivQelObject(KivTupleExprArg(tuple));
  if (auto* extractable = dynamic_cast<KivExtractableI*>(object)) {
    // Number expressions, piecewise and cumul functions carry their kind; the other expressions
    // need the language type that says what they stand for.
    const bool numeric = extractable->isType(KivNumExprI::GetTypeInfo());
    const std::int32_t tag = KivQelObject::getTagOf(extractable);
    if (numeric || tag == KivTagPiecewiseFunctionExpr || tag == KivTagCumulFunctionExpr ||
        (value.getType() != nullptr && tag != KivTagNone))
      return KivQelObject(extractable);
  }
  throw KivQelInternal("unsupported map index", mapHelperUnit, __LINE__);
}

// The expression test has to come first: the later tests look at single bits, and an expression's
// tag may carry the integer or number bit too.
KivQelValue KivQelMapHelper::makeValue(const KivQelObject& item) {
  KivQelValue value;
  const std::int32_t tag = item.getTag();
  if (isExpressionTag(tag) || (tag & KivTagTuplePattern) != 0) {
    value.setObject(item.getPointer());
  } else if ((tag & KivTagInt) != 0) {
    // The integer bit together with other bits is not a plain integer, and reading its word as one
    // would give a meaningless number.
    if (tag != KivTagInt) notAnInteger();
    value.setInt(item.getWord());
  } else if ((tag & KivTagNum) != 0) {
    value.setNum(item.getNumWord());
  } else if ((tag & (KivTagString | KivTagSymbol)) != 0) {
    value.setText(textOf(item));
  } else {
    value.setObject(item.getPointer());
  }
  return value;
}

namespace {

// Names this map and then descends. In index form the sub-map at position 2 of "x" is "x#2"; in
// key form it is "x(7)" if the key there is 7. The recursion stops at maps of one dimension, so
// single cells get no name here.
void nameStep(KivAbstractMapI* map, const std::string& name, bool indexForm, bool subMaps) {
  KivEnvI* env = map->getEnv();
  map->setName(env->intern(name.c_str()));
  auto* plain = dynamic_cast<KivMapI*>(map);
  // Maps that are not KivMapI, such as tuple maps, have no sub-maps to visit and only receive
  // their own name.
  if (plain == nullptr || map->getNbDim() == 1 || !subMaps) return;
  for (KivInt i = 0; i < plain->getSize(); ++i) {
    auto* sub = static_cast<KivMapI*>(plain->getAtAbsoluteIndex(i).getPointer());
    // An empty position is skipped but still counts, so its neighbours keep their numbers.
    if (sub == nullptr) continue;
    if (indexForm) {
      nameStep(sub, name + "#" + std::to_string(i), true, subMaps);
    } else {
      nameStep(sub, KivQelSanitizeName(name + "(" + positionKeyText(plain->getIndexer(0), i) + ")"), false, subMaps);
    }
  }
}

}  // namespace

void KivQelMapHelper::setMapName(KivAbstractMapI* map, const char* name, KivInt threshold, bool subMaps) {
  // Tested before the map is, so a null name is a quiet no-op even with a null map.
  if (name == nullptr) return;
  KIV_QEL_ASSERT(map != nullptr, mapHelperUnit, __LINE__);
  // Decided once from the total size, so all levels use the same form. With a threshold of 1000, a
  // map of 1000 cells gets indexes and one of 999 gets keys; -1 means keys at any size.
  const bool indexForm = threshold != -1 && map->getTotalSize() >= threshold;
  nameStep(map, name, indexForm, subMaps);
}

// The buffer must hold at least 256 characters: up to 255 for the name and one for the closing
// zero.
void KivQelMapHelper::sanitizeName(const char* name, char* buffer) {
  const std::string sanitized = KivQelSanitizeName(name != nullptr ? name : "");
  std::copy(sanitized.begin(), sanitized.end(), buffer);
  buffer[sanitized.size()] = '\0';
}

// Text goes between double quotes, which keeps the text "1" apart from the number 1. Numbers
// follow the stream's current format and locale.
void KivQelMapHelper::printKey(std::ostream& os, const KivQelObject& key) {
  const std::int32_t tag = key.getTag();
  if ((tag & KivTagInt) != 0) {
    if (tag != KivTagInt) notAnInteger();
    os << key.getWord();
  } else if ((tag & KivTagNum) != 0) {
    os << key.getNumWord();
  } else if ((tag & (KivTagString | KivTagSymbol)) != 0) {
    os << '"' << textOf(key) << '"';
  } else if (tag == KivTagTuple) {
    printTuple(os, static_cast<const KivTupleI*>(static_cast<KivRttiEnvObjectI*>(key.getPointer())));
  } else if (tag == KivTagTuplePattern) {
    printTuplePattern(os, key.getTuplePattern());
  } else {
    // Expressions and collections are written by their address.
    os << "%" << key.getPointer();
  }
}

void KivQelMapHelper::printPositionKey(std::ostream& os, KivDiscreteDataCollectionI* indexer, KivInt position) {
  const KivObjectBase item = indexer->getValueAt(position);
  const std::int32_t tag = item.getTag();
  // The indexer's kind is tested before the item's tag. An item that is neither tuple, number nor
  // text is written by its position, such as "%4".
  if (indexer->isTupleCollection()) {
    printTuple(os, static_cast<const KivTupleI*>(static_cast<KivRttiEnvObjectI*>(item.getPointer())));
  } else if (tag == KivTagInt) {
    os << item.getWord();
  } else if (tag == KivTagNum) {
    os << item.getNumWord();
  } else if (tag == KivTagSymbol || tag == KivTagString) {
    os << '"' << textOf(item) << '"';
  } else {
    os << "%" << position;
  }
}

void KivQelMapHelper::printTuple(std::ostream& os, const KivTupleI* tuple) {
  KivTupleSchemaI* schema = tuple->getSchema();
  bool keys = false;
  // If the schema has a key column, only key columns are printed. With columns id and cost, the
  // tuple (3, 10) prints "{3}" when id is a key and "{3,10}" when there is no key.
  for (KivInt i = 0; i < schema->getNbColumns(); ++i) keys = keys || schema->isKeyColumn(i);
  os << "{";
  bool first = true;
  for (KivInt i = 0; i < schema->getNbColumns(); ++i) {
    if (keys && !schema->isKeyColumn(i)) continue;
    // The comma depends on whether a column was written, not on i, because leading columns may
    // have been skipped.
    if (!first) os << ",";
    first = false;
    switch (schema->getColumn(i)->getType()) {
      case KivColumnInt:
        os << tuple->getIntValue(i);
        break;
      case KivColumnNum:
        os << tuple->getNumValue(i);
        break;
      case KivColumnSymbol: {
        const char* text = tuple->getStringValue(i);
        if (text == nullptr) throw KivWrongUsage("ASSERT FAILED: accessing KivSymbol through 0 handle");
        os << '"' << text << '"';
        break;
      }
      case KivColumnIntCollection:
      case KivColumnNumCollection:
      case KivColumnSymbolCollection:
        os << "$" << tuple->getAnyValue(i);
        break;
      case KivColumnTuple: {
        KivTupleI* sub = tuple->makeTupleValue(i);
        // makeTupleValue returns a tuple that this function owns. The destructor deletes it even
        // when printing it throws.
        struct Release {
          KivTupleI* tuple;
          ~Release() { delete tuple; }
        } release{sub};
        printTuple(os, sub);
        break;
      }
      default:
        break;
    }
  }
  os << "}";
}

void KivQelMapHelper::printTuplePattern(std::ostream& os, const KivTuplePatternI* pattern) {
  // Only constants and generator indexes are written.
  for (KivInt i = 0; i < pattern->getItemCount(); ++i) {
    const std::int32_t tag = pattern->getItem(i).getTag();
    const bool plain = !isExpressionTag(tag) || (tag & KivTagIndex) != 0 || tag == KivTagTuplePattern;
    KIV_QEL_ASSERT(plain, mapHelperUnit, __LINE__);
  }
  os << "{";
  for (KivInt i = 0; i < pattern->getItemCount(); ++i) {
    if (i > 0) os << ",";
    const KivQelObject item = pattern->getItem(i);
    const std::int32_t tag = item.getTag();
    if (tag == KivTagTuplePattern || tag == KivTagVarTuplePattern) {
      printTuplePattern(os, item.getTuplePattern());
    } else if (isExpressionTag(tag)) {
      // A generator index: its text between double quotes.
      std::ostringstream text;
      item.getExtractable()->display(text);
      os << '"' << text.str() << '"';
    } else if ((tag & KivTagInt) != 0) {
      if (tag != KivTagInt) notAnInteger();
      os << item.getWord();
    } else if ((tag & (KivTagIntCollection | KivTagNumCollection | KivTagAnyCollection)) != 0) {
      os << "$";
    } else if ((tag & KivTagNum) != 0) {
      os << item.getNumWord();
    } else if ((tag & (KivTagSymbol | KivTagString)) != 0) {
      os << '"' << textOf(item) << '"';
    } else if ((tag & KivTagTuple) != 0) {
      printTuple(os, static_cast<const KivTupleI*>(static_cast<KivRttiEnvObjectI*>(item.getPointer())));
    } else {
      os << "\"\"";
    }
  }
  os << "}";
}

// Adds one pair of parentheses per key, such as x(1)("a"). A null name prints nothing, not even
// the keys.
void KivQelMapHelper::printKeyedName(std::ostream& os, const char* name, const KivQelObjectArray& keys) {
  if (name == nullptr) return;
  os << name;
  for (KivInt i = 0; i < keys.getSize(); ++i) {
    os << "(";
    printKey(os, keys.get(i));
    os << ")";
  }
}

void KivQelMapHelper::printIndexedName(std::ostream& os, const char* name, const KivQelObjectArray& keys) {
  if (name == nullptr) return;
  os << name;
  for (KivInt i = 0; i < keys.getSize(); ++i) {
    os << "#";
    printKey(os, keys.get(i));
  }
}

// ---- access objects -------------------------------------------------------------------------------

KivQelMapHelper::AccessI::AccessI(KivEnvI* env, KivAbstractMapI* map)
    : KivRttiEnvObjectI(env), map_(map), keys_(env, map->getNbDim()) {
  // Registers this object with the map; the destructor takes the registration back.
  map_->attach(this);
}

KivQelMapHelper::AccessI::AccessI(const AccessI& parent, const KivQelObject& key)
    : KivRttiEnvObjectI(parent.getEnv()), map_(parent.map_), keys_(parent.getEnv(), parent.map_->getNbDim()) {
  // The child copies the parent's keys instead of changing them, so several children can branch
  // from one parent.
  for (KivInt i = 0; i < parent.count_; ++i) keys_.set(i, parent.keys_.get(i));
  count_ = parent.count_;
  // store() writes at count_, so count_ must still be the parent's here and is raised only
  // afterwards.
  store(key);
  count_ = parent.count_ + 1;
  map_->attach(this);
}

KivQelMapHelper::AccessI::~AccessI() {
  // While the environment is ending the map is left alone; at other times the object must be
  // detached before it goes away.
  if (!getEnv()->isEnding()) map_->detach(this);
  keys_.end();
}

// Does not advance count_. Repeated get() calls on one object overwrite the same slot, which lets
// one access serve many last keys.
void KivQelMapHelper::AccessI::store(const KivQelObject& key) {
  checkIndex(count_, keys_.getSize());
  keys_.set(count_, key);
}

// Expects the other dimensions to be filled already: for a map of three dimensions, two chained
// children hold the first two keys and this call supplies the third.
KivQelObject KivQelMapHelper::AccessI::get(const KivQelObject& key) {
  store(key);
  KivQelObject item = map_->getAt(keys_);
  referenceRead(item);
  return item;
}

KivQelMapHelper::AbsoluteAccessI::AbsoluteAccessI(KivEnvI* env, KivAbstractMapI* map)
    : KivRttiEnvObjectI(env), map_(map), positions_(KivIntFixedArray(env, map->getNbDim()).getImpl()) {
  KivIntFixedArray positions(positions_);
  for (KivInt i = 0; i < map->getNbDim(); ++i) positions[i] = 0;
  map_->attach(this);
}

KivQelMapHelper::AbsoluteAccessI::AbsoluteAccessI(const AbsoluteAccessI& parent, KivInt position)
    : AbsoluteAccessI(parent.getEnv(), parent.map_) {
  KivIntFixedArray mine(positions_);
  KivIntFixedArray theirs(parent.positions_);
  // The delegated constructor has already made the zeroed array and attached this object, so
  // attach must not be repeated here.
  for (KivInt i = 0; i < parent.count_; ++i) mine[i] = theirs[i];
  count_ = parent.count_;
  store(position);
  count_ = parent.count_ + 1;
}

KivQelMapHelper::AbsoluteAccessI::~AbsoluteAccessI() {
  if (!getEnv()->isEnding()) map_->detach(this);
  KivIntFixedArray(positions_).end();
}

void KivQelMapHelper::AbsoluteAccessI::store(KivInt position) {
  KivIntFixedArray positions(positions_);
  checkIndex(count_, positions.getSize());
  positions[count_] = position;
}

KivQelObject KivQelMapHelper::AbsoluteAccessI::get(KivInt position) {
  store(position);
  // A map of tuples answers the tuple of the cell's row.
  KivQelObject item = map_->getAt(KivIntFixedArray(positions_));
  referenceRead(item);
  return item;
}

void KivQelMapHelper::AbsoluteAccessI::set(KivInt position, const KivQelObject& value) {
  store(position);
  map_->setAt(KivIntFixedArray(positions_), value);
}

KivInt KivQelMapHelper::AbsoluteAccessI::getAbsoluteIndex(KivInt position) {
  if (map_ == nullptr) throw KivWrongUsage("Can not use KivQelMapHelper::AbsoluteAccessI::getAbsoluteIndex");
  store(position);
  if (auto* tuples = dynamic_cast<KivTupleMapI*>(map_)) {
    // The row of the cell: rows are numbered in row order, the last dimension fastest.
    KivIntFixedArray positions(positions_);
    // With dimensions of 3 and 4, the positions (2, 1) give 0 * 3 + 2 = 2 and then 2 * 4 + 1 = 9.
    KivInt row = 0;
    for (KivInt d = 0; d < tuples->getNbDim(); ++d) row = row * tuples->getIndexer(d)->getSize() + positions[d];
    return row;
  }
  // In other maps the cell itself holds the index, so its word is returned as it is.
  return map_->getAt(KivIntFixedArray(positions_)).getWord();
}

void KivQelMapHelper::AbsoluteAccessI::print(std::ostream& os) const {
  // Numbers in the keys are written with the "C" locale, so the text does not depend on the
  // stream's settings.
  KivQelStreamLocale locale(os, "C");
  const char* name = map_->getName();
  if (name == nullptr) return;
  os << name;
  KivIntFixedArray positions(positions_);
  // Only positions fixed by the chain of children are printed; one stored by get() or set() is not
  // counted.
  for (KivInt d = 0; d < count_; ++d) {
    os << "(";
    printKey(os, KivQelObject(map_->getIndexer(d)->getValueAt(positions[d])));
    os << ")";
  }
}

// ---- the cell cursor ------------------------------------------------------------------------------

KivQelMapHelper::CellCursor::CellCursor(KivAbstractMapI* map, std::int32_t threshold, KivInt startCell,
                                        KivInt cellCount)
    : map_(map), threshold_(threshold), last_(map->getNbDim() - 1) {
  start(startCell, cellCount);
}

KivQelMapHelper::CellCursor::~CellCursor() = default;

KivDiscreteDataCollectionI* KivQelMapHelper::CellCursor::indexerOf(KivInt d) { return map_->getIndexer(d); }

void KivQelMapHelper::CellCursor::start(KivInt startCell, KivInt cellCount) {
  const KivInt total = map_->getTotalSize();
  indexForm_ = threshold_ != -1 && total >= threshold_;
  // A map without dimensions or cells never becomes active, so callers can loop on isActive()
  // without a separate test.
  active_ = indexerOf(0)->getSize() >= 1 && last_ >= 0 && total >= 1;
  subMap_ = nullptr;
  if (!active_) return;
  positions_.assign(static_cast<std::size_t>(last_ + 1), 0);
  remaining_ = total;
  // seek() may switch the cursor off when the start lies past the end. A count of zero or less
  // keeps the total as the limit, and the walk then stops when the first dimension runs out.
  if (startCell > 0) seek(startCell);
  if (cellCount > 0) remaining_ = cellCount;
}

void KivQelMapHelper::CellCursor::seek(KivInt cell) {
  active_ = cell >= 0 && cell < map_->getTotalSize();
  subMap_ = nullptr;
  if (!active_) return;
  // Splits a cell number from the last dimension upwards, the reverse of the row formula in
  // getAbsoluteIndex: with sizes 3 and 4, cell 9 gives 9 % 4 = 1 and 9 / 4 = 2, so (2, 1).
  for (KivInt d = last_; d >= 1; --d) {
    const KivInt size = indexerOf(d)->getSize();
    positions_[static_cast<std::size_t>(d)] = cell % size;
    cell /= size;
  }
  positions_[0] = cell;
}

// Counts like an odometer: with 4 as the last size, (0, 3) moves to (1, 0). Overflow in dimension
// 0 ends the walk.
void KivQelMapHelper::CellCursor::increment(KivInt d, KivInt limit) {
  if (++positions_[static_cast<std::size_t>(d)] < limit) return;
  if (d == 0) {
    active_ = false;
    return;
  }
  for (KivInt k = d; k <= last_; ++k) positions_[static_cast<std::size_t>(k)] = 0;
  // The cached sub-map depends on all positions but the last, so it is dropped only when a carry
  // reaches an outer dimension.
  subMap_ = nullptr;
  increment(d - 1, indexerOf(d - 1)->getSize());
}

void KivQelMapHelper::CellCursor::next() {
  if (!active_) return;
  increment(last_, indexerOf(last_)->getSize());
  if (--remaining_ < 1) active_ = false;
}

KivInt KivQelMapHelper::CellCursor::getPosition() const { return getPosition(last_); }

KivInt KivQelMapHelper::CellCursor::getPosition(KivInt d) const {
  checkIndex(d, static_cast<KivInt>(positions_.size()));
  return positions_[static_cast<std::size_t>(d)];
}

// Descends from the root through all but the last dimension and keeps the result, so neighbouring
// cells share one descent. A map of one dimension is its own sub-map.
KivMapI* KivQelMapHelper::CellCursor::getSubMap() {
  if (subMap_ != nullptr) return subMap_;
  auto* level = dynamic_cast<KivMapI*>(map_);
  if (level == nullptr) throw KivWrongUsage("Wrong dimension");
  for (KivInt d = 0; d < last_; ++d) {
    if (level == nullptr) throw KivWrongUsage("ASSERT FAILED: Empty Handle in KivMap::getAtAbsoluteIndex");
    level = static_cast<KivMapI*>(level->getAtAbsoluteIndex(positions_[static_cast<std::size_t>(d)]).getPointer());
  }
  subMap_ = level;
  return subMap_;
}

const char* KivQelMapHelper::CellCursor::getIndexName(const char* base) {
  std::ostringstream out;
  out << (base != nullptr ? base : "");
  for (KivInt position : positions_) out << "#" << position;
  // Kept in a member so the returned pointer outlives the call; the next call replaces it.
  name_ = out.str().substr(0, 256);
  return name_.c_str();
}

const char* KivQelMapHelper::CellCursor::getName(const char* base) {
  if (indexForm_) return getIndexName(base);
  std::ostringstream out;
  out << (base != nullptr ? base : "");
  for (KivInt d = 0; d <= last_; ++d)
    out << "(" << positionKeyText(indexerOf(d), positions_[static_cast<std::size_t>(d)]) << ")";
  // The test for high bytes looks at the name before sanitising, which would turn each such byte
  // into a dot and make different keys look alike.
  const std::string name = out.str();
  // A name that would hold multi-byte characters takes the index form.
  if (std::any_of(name.begin(), name.end(), [](char c) { return static_cast<unsigned char>(c) >= 0x80; }))
    return getIndexName(base);
  sanitizeName(name.c_str(), buffer_);
  return buffer_;
}

// ---- the base of the array initializers ---------------------------------------------------------------

KivQelMapHelper::Initializer::~Initializer() = default;

// Reached when makeMap() gives no map. Such a subclass must override this and getTargetMap(); one
// that builds a KivMapI needs neither.
void KivQelMapHelper::Initializer::initializeCellAt(KivAbstractMapI*, const std::vector<KivInt>&) {
  throw KivQelInternal("pure virtual", mapHelperUnit, __LINE__);
}

KivAbstractMapI* KivQelMapHelper::Initializer::getTargetMap() {
  throw KivQelInternal("pure virtual", mapHelperUnit, __LINE__);
}

const char* KivQelMapHelper::Initializer::getCurrentName(const char* base) {
  // The cursor exists only while initialize() walks the cells, so a name can be asked for only
  // from within a cell's initialisation.
  KIV_QEL_ASSERT(cursor_ != nullptr, mapHelperUnit, __LINE__);
  return cursor_->getName(base);
}

void KivQelMapHelper::Initializer::initialize(KivQelValue& out) {
  // Counts finished cells: if the fifth cell throws, it stays at 4.
  cells_ = 0;
  KivMapI* map = makeMap();
  KivAbstractMapI* walked = map;
  if (walked == nullptr) {
    walked = getTargetMap();
    KIV_QEL_ASSERT(walked != nullptr, mapHelperUnit, __LINE__);
  }
  {
    CellCursor cursor(walked, static_cast<std::int32_t>(getBigMapThreshold()));
    // The cursor is this initializer's while the walk lasts, also when a cell fails.
    struct Walk {
      CellCursor*& slot;
      ~Walk() { slot = nullptr; }
    } walk{cursor_};
    cursor_ = &cursor;
    std::vector<KivInt> positions;
    while (cursor.isActive()) {
      if (map != nullptr) {
        // A map built here is filled through its innermost sub-map and one position; a target map
        // gets the full list of positions instead.
        initializeCell(cursor.getSubMap(), cursor.getPosition());
      } else {
        positions.clear();
        for (KivInt d = 0; d < cursor.getDimensionCount(); ++d) positions.push_back(cursor.getPosition(d));
        initializeCellAt(walked, positions);
      }
      // Advances after the cell is done, so getCurrentName() names the cell being filled.
      cursor.next();
      ++cells_;
    }
  }
  out.setObject(walked);
  out.setType(nullptr);
  // Runs last, when out already holds the filled map; an empty map gets here too, without any cell
  // call.
  KivQelInitializer::initialize(out);
}
