// Element over arrays of integer variables: the expression elements[x] (bounds on demand), the
// constraint y == elements[x] with bounds reasoning over two trailed supports, and the same with
// domain reasoning over one supporting value per position and one supporting position per value.
// The element inference level chooses between them.
#pragma once

#include <cstdint>
#include <iosfwd>

#include "zovp/kernel/constraint.h"
#include "zovp/kernel/engine_arrays.h"
#include "zovp/vars/int_var.h"

struct ZovValueNumbering;

// Values of the element inference level (the solver's ElementInferenceLevel): 2 defers to the
// solver's default level, 3 Low, 4 Basic, 5 Medium, 6 Extended.
enum ZovElementLevel : int {
  ZovElementDefault = 2,
  ZovElementLow = 3,
  ZovElementBasic = 4,
  ZovElementMedium = 5,
  ZovElementExtended = 6
};
// The level in force for a maker: an explicit level as given; the default level without a solver
// object gives 0 (no level: the makers then choose as for a manager without solver).
int ZovElementInferenceLevel(ZovManagerI* manager, int level);

// elements[index] with bounds computed from the index's domain; not shared.
class ZovGenElem final : public ZovRealIntExpI {
public:
  ZovGenElem(ZovManagerI* manager, ZovKSRIntExpI** elements, std::int64_t n, ZovKSRIntVarI* index, int level)
      : ZovRealIntExpI(manager), e_(elements), n_(n), index_(index), level_(level) {}
  bool isActive() const override { return false; }
  std::int64_t getTypeInfo() const override { return ZovTypeIndexOf<ZovGenElem>(); }
  std::int64_t getMin() const override;
  std::int64_t getMax() const override;
  void setRange(std::int64_t a, std::int64_t b) override;
  void whenEvent(ZovKSRDemonI* demon) override;
  void display(std::ostream& os) const override;
  ZovKSRConstraintI* makeEqualConstraint(ZovKSRIntExpI* v) override;
  ZovKSRIntVarI* makeIntVar() override;

private:
  void clippedRange(std::int64_t& lo, std::int64_t& hi) const;
  ZovKSRIntExpI** e_;
  std::int64_t n_;
  ZovKSRIntVarI* index_;
  int level_;
};

// y == elements[x], bounds reasoning: the positions giving y's smallest and largest bounds are kept
// (trailed) and recomputed only when they leave x or their element's bound moves.
class ZovRangeGenElemI final : public ZovKSRConstraintI {
public:
  ZovRangeGenElemI(ZovKSRIntVarI* y, std::int64_t n, ZovKSRIntVarI** elements, ZovKSRIntVarI* x)
      : ZovKSRConstraintI(y->getManager()),
        y_(y),
        n_(n),
        e_(elements),
        x_(x),
        minSupport_(0),
        maxSupport_(0),
        elementDemons_(nullptr) {}
  void post() override;
  void propagate() override;
  bool isFalse() const override;
  void metaPostDemon(ZovKSRDemonI* demon) override;
  ZovKSRConstraintI* makeOpposite() override;
  std::int64_t getTypeInfo() const override { return ZovTypeIndexOf<ZovRangeGenElemI>(); }
  void propagateResult();
  void propagateIndex();
  void propagateElement(std::int64_t i);

private:
  void filterIndex(std::int64_t a, std::int64_t b);
  std::int64_t findMin();
  std::int64_t findMax();
  // x fixed to i: y and elements[i] take each other's bounds.
  void joinFixed(std::int64_t i);
  void deactivate(std::int64_t i);
  ZovKSRIntVarI* y_;
  std::int64_t n_;
  ZovKSRIntVarI** e_;
  ZovKSRIntVarI* x_;
  std::int64_t minSupport_;
  std::int64_t maxSupport_;
  ZovKSRDemonI** elementDemons_;
};

// y == elements[x], domain reasoning: each position keeps a value of y its element holds, each value
// of y a position holding it; reverse lists find the supports that a removal invalidates. Supports
// are not trailed: one chosen in a later state holds in every earlier one.
class ZovGenElemI final : public ZovKSRConstraintI {
public:
  ZovGenElemI(ZovKSRIntVarI* y, std::int64_t n, ZovKSRIntVarI** elements, ZovKSRIntVarI* x);
  void post() override;
  void propagate() override;
  std::int64_t getTypeInfo() const override { return ZovTypeIndexOf<ZovGenElemI>(); }
  void propagateIndex();
  void propagateResult();
  void propagateElement(std::int64_t p);

private:
  // A doubly linked list over the numbers 0 .. size-1 with one head per owner.
  struct Lists {
    std::int64_t* head;
    std::int64_t* next;
    std::int64_t* previous;
    std::int64_t* owner;
    void init(ZovManagerI* m, std::int64_t owners, std::int64_t size);
    void move(std::int64_t item, std::int64_t newOwner);
  };
  std::int64_t commonValue(std::int64_t p) const;
  std::int64_t firstPosition(std::int64_t k) const;
  void repairPosition(std::int64_t p);
  void repairValue(std::int64_t k);
  void positionLost(std::int64_t p);
  void valueLost(std::int64_t v);
  ZovKSRIntVarI* y_;
  ZovValueNumbering* numbering_;
  ZovKSRIntVarI* x_;
  ZovKSRIntVarI** e_;
  std::int64_t n_;
  // positionSupport is byValue.owner (positions listed under the value number supporting them),
  // valueSupport is byPosition.owner (value numbers listed under their supporting position).
  Lists byValue_;
  Lists byPosition_;
  ZovKSRDemonI** elementDemons_;
  std::int64_t useSupports_;
};

// y == elements[x], returned unposted: bounds reasoning at levels Low and Basic, domain reasoning
// otherwise (and without a solver object).
ZovKSRConstraintI* ZovKSRVarElementEq(ZovKSRIntExpI* y, const ZovKSRIntVarArray& elements, ZovKSRIntExpI* x,
                                      const char* name = nullptr, int level = ZovElementDefault);
