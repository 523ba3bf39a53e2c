// Generated names of maps and cells: the sanitising of a name, and the record of the names a
// generation gave so that two cells never share one; the map helper: keys and values of maps, the
// text of keys and names, access objects and the base of the array initializers.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "kiv/qel_object.h"
#include "kiv/rtti.h"
#include "kivqel/private/initializer.h"
#include "kivqel/value.h"

class KivAbstractMapI;
class KivAdvModelEvaluatorI;
class KivExtractableArray;
class KivExtractableCollectedMapI;
class KivIntArray;
class KivNumArray;
class KivQelLoader;
class KivQelLocationI;
class KivDiscreteDataCollectionI;
class KivEnvI;
class KivIntFixedArrayI;
class KivMapI;
class KivNumCollectedMapI;
class KivTupleI;
class KivTuplePatternI;

// At most 255 characters; ASCII letters and digits and the characters !"#$%&(),.;@_`'{}~ are
// kept, "+" becomes "#", "-" becomes "_", any other character ".".
std::string KivQelSanitizeName(const std::string& name);

// The names given during one generation. Sanitising can make two names equal (cut at 255
// characters, "a b" and "a.b"): a name already given gets the suffix "~" and the first free number,
// so that exported files can tell the objects apart. The search for that number starts after the
// last one given to the same name, so that many equal names cost no more than distinct ones.
class KivQelGeneratedNames {
public:
  KivQelGeneratedNames() = default;
  KivQelGeneratedNames(const KivQelGeneratedNames&) = delete;
  KivQelGeneratedNames& operator=(const KivQelGeneratedNames&) = delete;

  // The sanitised, unique form of the name. The text stays valid while this object lives (callers
  // copy it into the object they name); it is not interned: the environment's text hash spreads
  // the names of large arrays, which differ only in their digits, over few buckets.
  const char* make(std::string_view name);
  std::size_t size() const { return count_; }

private:
  // The slot of the text: where it is, else the empty slot where it goes.
  std::size_t slotOf(std::string_view text, std::size_t hash) const;
  // Copies the text into the blocks and records it.
  const char* add(std::string_view text, std::size_t hash);
  void grow();

  // An open-addressing table of the given texts (null: empty), at most half full, with the low
  // bits of each text's hash; the texts themselves sit, each after its 32-bit length and before
  // its terminating zero, in blocks that never move.
  struct Slot {
    const char* text;
    std::uint64_t hash;
  };
  std::vector<Slot> slots_;
  std::size_t count_ = 0;
  std::vector<std::unique_ptr<char[]>> blocks_;
  char* free_ = nullptr;
  std::size_t left_ = 0;
  std::string scratch_;
  // Per sanitised name that was given more than once, the last suffix number given to it.
  std::unordered_map<std::string, unsigned long> lastSuffix_;
};

// A key as generated cell names write it: integers in decimal, numbers in full precision, texts
// bare, tuples in their exact text (each field by its column's type, so that distinct keys give
// distinct texts); anything else as it displays.
void KivQelWriteCellKey(std::ostream& os, const KivQelObject& key);
// Appends the key as KivQelWriteCellKey writes it.
void KivQelAppendCellKey(std::string& out, const KivQelObject& key);

// ---- the map helper -----------------------------------------------------------------------------

// The part of a generated name before its first "(", else before its first "#"; "?" when there is
// neither.
std::string KivQelGetBaseName(const char* name);

// A generated name as messages and scripts show it: "(" ")" "{" "}" become "[" "]" "<" ">".
std::string KivQelDisplayedName(std::string name);

// What generation needs on top of the maps: keys of language values and values of map items, the
// text of keys, tuples and patterns, the generated names of maps and cells, the access objects that
// fix a map's keys one dimension at a time, and the base of the array initializers.
class KivQelMapHelper {
public:
  // The map key of a value: numbers, integers, texts (symbols of the environment when one is
  // given, plain texts without), tuples, collections and expressions by their own tags;
  // "unsupported map index" for anything else.
  static KivQelObject makeMapIndex(const KivQelValue& value, KivEnvI* env);
  // The language value of a map item (no type).
  static KivQelValue makeValue(const KivQelObject& item);
  // Names the map and, with subMaps, every sub-map after its keys (key form), or its positions when
  // the map's total size reaches the threshold (-1: never).
  static void setMapName(KivAbstractMapI* map, const char* name, KivInt threshold, bool subMaps);
  // The sanitised name (KivQelSanitizeName) in a 256-byte buffer.
  static void sanitizeName(const char* name, char* buffer);
  // Text forms: a key, the key an indexer holds at a position, a tuple "{...}", a tuple pattern.
  static void printKey(std::ostream& os, const KivQelObject& key);
  static void printPositionKey(std::ostream& os, KivDiscreteDataCollectionI* indexer, KivInt position);
  static void printTuple(std::ostream& os, const KivTupleI* tuple);
  static void printTuplePattern(std::ostream& os, const KivTuplePatternI* pattern);
  // The name followed by "(" key ")" per key, or by "#" key per key; nothing without a name.
  static void printKeyedName(std::ostream& os, const char* name, const KivQelObjectArray& keys);
  static void printIndexedName(std::ostream& os, const char* name, const KivQelObjectArray& keys);
  // Stores every item of the collected map, read through the evaluator, at its integer key in the
  // one-dimensional map: its value in a map of integers or numbers, its variable in a map of
  // objects. A key the map does not hold raises the map's out-of-bound error.
  static void copyNumCollectedMap(KivNumCollectedMapI* collected, KivMapI* target, KivAdvModelEvaluatorI* evaluator);

  // ---- arrays defined by comprehension, and transfers ----
  // For every combination of the generators (in the environment's default evaluator): the keys
  // (one index expression per dimension) and the value are evaluated and the cell is stored; a map
  // of modelling objects left partly filled raises GENERATE_214. Runs under the loader's error
  // handler: a failure is reported at the location, then GENERATE_118 names the cell.
  static void InitMapComprehension(KivQelLoader& loader, const KivQelLocationI* location, KivAbstractMapI* map,
                                   const KivExtractableArray& generators, const KivQelObjectArray& indexes,
                                   const KivQelObject& value);
  // Each item of the collected map at its integer key in the one-dimensional map, whose size it
  // must fill.
  static void copyExtractableCollectedMap(KivExtractableCollectedMapI* collected, KivMapI* target);
  // Each item appended (integer values only for the numeric form).
  static void appendExtractableCollectedMap(KivExtractableCollectedMapI* collected, KivExtractableArray& array);
  static void appendNumCollectedMap(KivNumCollectedMapI* collected, KivIntArray& array);
  static void copyMapContent(KivAbstractMapI* source, KivAbstractMapI* target);
  // Every item of the map appended in row-major order.
  static void flattenExtractables(KivAbstractMapI* map, KivExtractableArray& array);
  static void flattenValues(KivAbstractMapI* map, KivIntArray& array);
  static void flattenValues(KivAbstractMapI* map, KivNumArray& array);

  class AccessI;
  class AbsoluteAccessI;
  class CellCursor;
  class Initializer;
};

// Fixes the keys of a map one dimension at a time; attached to the map while it lives.
class KivQelMapHelper::AccessI : public KivRttiEnvObjectI {
  KIV_RTTI_DECLARE(KivQelMapHelper::AccessI)
public:
  AccessI(KivEnvI* env, KivAbstractMapI* map);
  // The parent's keys with the key at the parent's count.
  AccessI(const AccessI& parent, const KivQelObject& key);
  ~AccessI() override;
  AccessI& operator=(const AccessI&) = delete;

  // The item at the fixed keys and this last key; a plain data collection gains one reference.
  KivQelObject get(const KivQelObject& key);
  KivAbstractMapI* getMap() const { return map_; }
  KivInt getCount() const { return count_; }

private:
  void store(const KivQelObject& key);

  KivAbstractMapI* map_;
  KivQelObjectArray keys_;
  KivInt count_ = 0;
};

// The same by absolute positions; a map of tuples answers tuples.
class KivQelMapHelper::AbsoluteAccessI : public KivRttiEnvObjectI {
  KIV_RTTI_DECLARE(KivQelMapHelper::AbsoluteAccessI)
public:
  AbsoluteAccessI(KivEnvI* env, KivAbstractMapI* map);
  AbsoluteAccessI(const AbsoluteAccessI& parent, KivInt position);
  ~AbsoluteAccessI() override;
  AbsoluteAccessI& operator=(const AbsoluteAccessI&) = delete;

  KivQelObject get(KivInt position);
  KivAbstractMapI* getMap() const { return map_; }
  // Stores the value at the fixed positions and this last one.
  void set(KivInt position, const KivQelObject& value);
  // The integer item at the positions (the row of a map of tuples); "Can not use
  // KivQelMapHelper::AbsoluteAccessI::getAbsoluteIndex" without a map.
  KivInt getAbsoluteIndex(KivInt position);
  // The map's name followed by "(" key ")" for each fixed dimension.
  void print(std::ostream& os) const;
  KivInt getCount() const { return count_; }

private:
  void store(KivInt position);

  KivAbstractMapI* map_;
  KivIntFixedArrayI* positions_;
  KivInt count_ = 0;
};

// Walks the cells of a map in row order (last dimension fastest) and names the current cell.
class KivQelMapHelper::CellCursor {
public:
  // threshold: the total size from which names take the index form (-1: never).
  CellCursor(KivAbstractMapI* map, std::int32_t threshold, KivInt startCell = -1, KivInt cellCount = -1);
  ~CellCursor();
  CellCursor(const CellCursor&) = delete;
  CellCursor& operator=(const CellCursor&) = delete;

  void start(KivInt startCell, KivInt cellCount);
  bool isActive() const { return active_; }
  // The sanitised key-form name of the current cell (index form for big maps or names that would
  // hold multi-byte characters); valid until the next name.
  const char* getName(const char* base);
  // The base followed by "#" position per dimension, at most 256 characters.
  const char* getIndexName(const char* base);
  void next();
  // The position in the last dimension.
  KivInt getPosition() const;
  // The position in dimension d.
  KivInt getPosition(KivInt d) const;
  // The last-level sub-map holding the current cell.
  KivMapI* getSubMap();
  // Puts the cursor on the cell of that row-major number.
  void seek(KivInt cell);
  KivInt getDimensionCount() const { return last_ + 1; }

private:
  KivDiscreteDataCollectionI* indexerOf(KivInt d);
  void increment(KivInt d, KivInt limit);

  KivAbstractMapI* map_;
  std::int32_t threshold_;
  KivInt last_;
  bool indexForm_ = false;
  bool active_ = false;
  std::string name_;
  char buffer_[256] = {};
  KivMapI* subMap_ = nullptr;
  std::vector<KivInt> positions_;
  KivInt remaining_ = 0;
};

// The base of the array initializers: makes the map and initializes it cell by cell.
class KivQelMapHelper::Initializer : public KivQelInitializer {
  KIV_RTTI_DECLARE(KivQelMapHelper::Initializer)
public:
  using KivQelInitializer::KivQelInitializer;
  ~Initializer() override;

  // Walks every cell of makeMap (initializeCell per cell), or of getTargetMap (initializeCellAt
  // with the whole position array); the result holds the map.
  void initialize(KivQelValue& out) override;
  void release() override {}
  // The generated name of the cell being initialized; outside a walk an assertion failure.
  const char* getCurrentName(const char* base);

protected:
  virtual KivInt getBigMapThreshold() const = 0;
  virtual KivMapI* makeMap() = 0;
  virtual void initializeCellAt(KivAbstractMapI* map, const std::vector<KivInt>& positions);
  virtual void initializeCell(KivMapI* subMap, KivInt position) = 0;
  virtual KivAbstractMapI* getTargetMap();
  KivInt getCellCount() const { return cells_; }
  // The cursor of the walk under way, else null.
  const CellCursor* getCursor() const { return cursor_; }

private:
  CellCursor* cursor_ = nullptr;
  KivInt cells_ = 0;
};
