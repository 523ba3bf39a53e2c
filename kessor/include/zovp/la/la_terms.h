// Small operations on La objects that presolve and the converter share: numbers of integer and
// float arrays, comparisons and utilities of object arrays, the third argument of a call, the
// search for an added equality, and a buffer of integers from the model.
#pragma once

#include <cstdint>

#include "zovp/la/la_array.h"

class ZovLaModel;
class ZovLaObject;

// The element count of an integer or float array, the argument count of any other object.
std::int64_t ZovLaElementCount(const ZovLaObject* array);
// Value i of an integer or float array, as a double.
double ZovLaNumberAt(const ZovLaObject* array, std::int64_t i);
// Whether x times each of the first n values of the array keeps its value in a double (no
// overflow to infinity, no fall below the normal doubles): a scaled array may then be spread.
bool ZovLaScaledNumbersKeepValues(double x, const ZovLaObject* array, std::int64_t n);
// Whether the expression may have no value at some values of its variables: it requires something
// of them (an exact conversion of a fraction, a quotient or remainder by a decision, an element at
// an index a decision chooses). A product by 0 keeps such a factor, whose requirement still holds.
// Constants, variables and sums and products of them always have a value; every other expression
// is taken to have none somewhere.
bool ZovLaMayHaveNoValue(const ZovLaObject* e);
// The factor a product (Times) scales by its constant factor, and that constant: null when neither
// factor is a constant, or when the constant is 0 and the other factor may have no value (the
// product then stays whole, a term of its own).
ZovLaObject* ZovLaScaledFactor(const ZovLaObject* times, double& constant);
// A double truncated toward zero to a 64-bit integer, clamped to ±(2^63-1); 0 for NaN.
std::int64_t ZovLaTruncate(double value);

// -1, 0 or 1 by index.
int ZovLaCompareIndex(const ZovLaObject* a, const ZovLaObject* b);
// -1, 0 or 1: by argument count, then by the indexes of the arguments in order.
int ZovLaCompareArrays(const ZovLaObject* a, const ZovLaObject* b);
// No object occurs twice among the arguments (true for none).
bool ZovLaAllDistinct(const ZovLaObject* array);
// Every argument of a is an argument of b.
bool ZovLaContainsAll(const ZovLaObject* a, const ZovLaObject* b);
// The same argument count and every argument of a in b.
bool ZovLaSameElements(const ZovLaObject* a, const ZovLaObject* b);
// Removes repeated objects, each replaced by the array's last element (the order is not kept);
// returns the new size.
std::int64_t ZovLaRemoveDuplicates(ZovLaPtrArray& array);
// Ascending by index; ascending integers.
void ZovLaSortByIndex(ZovLaObject** objects, std::int64_t n);
void ZovLaSortIntegers(std::int64_t* values, std::int64_t n);

// Argument 2 of a call as a bound: a constant's value truncated, an integer variable's max (min);
// otherwise 2^63-1 (0).
std::int64_t ZovLaThirdArgumentMax(const ZovLaObject* call);
std::int64_t ZovLaThirdArgumentMin(const ZovLaObject* call);
// With at least three arguments and a constant third, its value truncated; otherwise 1.
std::int64_t ZovLaThirdArgumentValue(const ZovLaObject* call);
// Fewer than three arguments, or a constant third one.
bool ZovLaHasConstantThirdArgument(const ZovLaObject* call);

// Whether an added equality holds `object` equal to a constant of the given value.
bool ZovLaHasAddedEqualityTo(const ZovLaObject* object, double value);
// The bounds of a float expression as far as the model knows them: minus and plus infinity.
void ZovLaFloatBounds(const ZovLaObject* object, double& min, double& max);
// The name of an op code ("No", "IntVar", ...); null outside 0 to 138.
const char* ZovLaOpCodeName(int opCode);

// A buffer of 64-bit words from the model's storage.
class ZovLaIntBuffer {
public:
  explicit ZovLaIntBuffer(ZovLaModel* model) : model_(model) {}
  ZovLaIntBuffer(const ZovLaIntBuffer&) = delete;
  ZovLaIntBuffer& operator=(const ZovLaIntBuffer&) = delete;
  ~ZovLaIntBuffer() { resize(0); }
  // Replaces the buffer by a new, uninitialised one of `count` words (none for 0).
  void resize(std::int64_t count);
  std::int64_t size() const { return count_; }
  std::int64_t* data() { return words_; }
  std::int64_t& operator[](std::int64_t i) { return words_[i]; }

private:
  ZovLaModel* model_;
  std::int64_t count_ = 0;
  std::int64_t* words_ = nullptr;
};
