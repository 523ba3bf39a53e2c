// One argument of a call in the CP model text format, and the growable list of them: what a
// catalog record lists for the model-file writer, and what a record's build turns into a call.
#pragma once

#include <cstdint>

#include "zovp/diagnostics/messages.h"

class ZovLaObject;
class ZovLaModel;

struct ZovKSRModelArgument {
  enum Kind : std::int32_t { Object = 0, Number = 1, Range = 2, Pair = 3, Triple = 4, Keyword = 5 };
  std::int32_t kind = Object;
  // Object: the referenced object; Number, Pair, Triple: the first number; Range: the lower end.
  union {
    ZovLaObject* object;
    double number;
    std::int64_t low;
    std::int64_t word = 0;
  };
  // Range: the upper end; Pair, Triple: the second number.
  union {
    double second;
    std::int64_t high = 0;
  };
  // Triple: the third number.
  double third = 0;
  // The keyword name of the argument; null for a positional argument.
  const char* name = nullptr;
  // Where the argument stands in the model text (for a pair, its first component), and where the
  // second component of a pair stands; empty when the argument has no source position.
  ZovLaLocation location;
  ZovLaLocation secondLocation;

  static ZovKSRModelArgument makeObject(ZovLaObject* object, const char* name = nullptr) {
    ZovKSRModelArgument a;
    a.kind = Object;
    a.object = object;
    a.name = name;
    return a;
  }
  static ZovKSRModelArgument makeNumber(double value, const char* name = nullptr) {
    ZovKSRModelArgument a;
    a.kind = Number;
    a.number = value;
    a.name = name;
    return a;
  }
  static ZovKSRModelArgument makeRange(std::int64_t lo, std::int64_t hi, const char* name = nullptr) {
    ZovKSRModelArgument a;
    a.kind = Range;
    a.low = lo;
    a.high = hi;
    a.name = name;
    return a;
  }
  static ZovKSRModelArgument makePair(double first, double second) {
    ZovKSRModelArgument a;
    a.kind = Pair;
    a.number = first;
    a.second = second;
    return a;
  }
  static ZovKSRModelArgument makeTriple(double first, double second, double third) {
    ZovKSRModelArgument a;
    a.kind = Triple;
    a.number = first;
    a.second = second;
    a.third = third;
    return a;
  }
  static ZovKSRModelArgument makeKeyword(const char* name) {
    ZovKSRModelArgument a;
    a.kind = Keyword;
    a.name = name;
    return a;
  }

  // The La object the argument stands for: the object itself (kind 0); a new constant of the
  // number (kind 1), located at the argument's location when that is set; null otherwise.
  ZovLaObject* toObject(ZovLaModel* model) const;
  // The type name of the argument in messages: its object's type, "int" or "float" for a number,
  // "Range", "Pair", "Triplet"; "null" for a null reference and a bare keyword.
  const char* typeName() const;
};
using ZovLaCatalogArgument = ZovKSRModelArgument;

// The arguments of one call, held by value in an array from the La model's allocator that doubles
// when full. Made by create and given back by release (array first, then the list).
class ZovKSRModelArgumentList {
public:
  static constexpr std::int64_t InitialCapacity = 5;

  // A new empty list on the model's allocator; throws the model's out-of-memory failure when the
  // allocator has no storage.
  static ZovKSRModelArgumentList* create(ZovLaModel* model);
  // Gives the array and then the list back to the allocator.
  void release();

  // Copies the argument to the end, doubling the array when it is full.
  void append(const ZovKSRModelArgument& argument);
  // One number per value of a float array, in order.
  void appendNumbers(const ZovLaObject& floatArray);
  // The values in stored order, every run of three or more consecutive ascending integers as one
  // range, the others as numbers.
  void appendIntegers(const std::int64_t* values, std::int64_t count);
  // Drops the last argument.
  void removeLast() { --count_; }

  std::int64_t getCount() const { return count_; }
  std::int64_t getCapacity() const { return capacity_; }
  const ZovKSRModelArgument& operator[](std::int64_t i) const { return arguments_[i]; }
  const ZovKSRModelArgument* begin() const { return arguments_; }
  const ZovKSRModelArgument* end() const { return arguments_ + count_; }
  const ZovLaLocation& getLocation() const { return location_; }

  // The checks of the literal builds: true when no argument is named (error 26 naming `function`),
  // none is a pair or triple (error 263), none is an integer range (error 21 naming `function`);
  // otherwise the first offender is reported at its location and the answer is false.
  bool checkUnnamed(ZovMessageManager* diagnostics, const char* function) const;
  bool checkNoPairs(ZovMessageManager* diagnostics) const;
  bool checkNoRanges(ZovMessageManager* diagnostics, const char* function) const;
  // The values of an array literal, one per argument, in a block from the list's allocator that the
  // caller gives back with giveBack (null for an empty list); false after the report of the first
  // argument that does not fit (the block is then already given back). Objects: each argument's
  // object (a number becomes a constant) of a type usable as `elementType`. Floats: numbers and
  // constants. Integers: integer numbers and constants, ranges expanded (`count` values).
  bool collectObjects(ZovLaModel* model, int elementType, const char* function, ZovLaObject**& objects) const;
  bool collectFloats(ZovLaModel* model, const char* function, double*& values) const;
  bool collectIntegers(ZovLaModel* model, const char* function, std::int64_t*& values, std::int64_t& count) const;
  void giveBack(void* block, std::uint64_t bytes) const;

private:
  explicit ZovKSRModelArgumentList(ZovLaModel* model);

  ZovLaModel* allocator_;
  ZovKSRModelArgument* arguments_;
  std::int64_t count_ = 0;
  std::int64_t capacity_ = InitialCapacity;
  ZovLaLocation location_;
};
using ZovLaCatalogArgumentList = ZovKSRModelArgumentList;

// Owns a list until it is handed over: releases it on every path out of the owner's scope.
class ZovKSRModelArgumentListGuard {
public:
  explicit ZovKSRModelArgumentListGuard(ZovKSRModelArgumentList* list) : list_(list) {}
  ZovKSRModelArgumentListGuard(const ZovKSRModelArgumentListGuard&) = delete;
  ZovKSRModelArgumentListGuard& operator=(const ZovKSRModelArgumentListGuard&) = delete;
  ~ZovKSRModelArgumentListGuard() {
    if (list_) list_->release();
  }
  ZovKSRModelArgumentList* get() const { return list_; }
  ZovKSRModelArgumentList* operator->() const { return list_; }
  // Releases the list held and takes `list` instead.
  void reset(ZovKSRModelArgumentList* list) {
    if (list_) list_->release();
    list_ = list;
  }
  ZovKSRModelArgumentList* handOver() {
    ZovKSRModelArgumentList* list = list_;
    list_ = nullptr;
    return list;
  }

private:
  ZovKSRModelArgumentList* list_;
};
