// Quadratic expressions: sums of coefficient x variable x variable cells. Each cell keeps the
// variable with the larger identity first, so x*y and y*x give the same pair.
#pragma once

#include <iosfwd>

#include "kiv/env.h"
#include "kiv/expr.h"
#include "kiv/types.h"

class KivNumVarI;

// The cell list of a quadratic expression.
class KivQuadTermList {
public:
  KivQuadTermCell* getFirst() const { return first_; }
  KivQuadTermCell* getLast() const { return last_; }
  bool isEmpty() const { return first_ == nullptr; }
  KivInt getSize() const;
  // Links a cell at the end (no merging).
  void append(KivQuadTermCell* cell);
  // Sorts the cells (first variable's id, then second's, both decreasing) and merges repeated
  // pairs; pairs whose coefficients sum to zero disappear.
  void normalize(KivEnvI* env);
  // Unlinks and returns to the pool every cell that uses a removed variable.
  void purgeRemoved(KivEnvI* env);
  // Multiplies every coefficient; a zero factor empties the list.
  void scale(KivEnvI* env, KivNum factor);
  // Returns every cell to the pool.
  void clear(KivEnvI* env);
  // Copies of the cells with a non-zero coefficient, in order, appended to `target`.
  void copyNonZeroInto(KivEnvI* env, KivQuadTermList& target) const;
  // "0*0" when empty, else "(" c " * " x " * " y " + " ... ")".
  void display(std::ostream& os) const;
  KivNum eval(KivAlgorithmI* algorithm) const;

private:
  KivQuadTermCell* first_ = nullptr;
  KivQuadTermCell* last_ = nullptr;
};

class KivNumQuadExprI : public KivNumExprI {
  KIV_RTTI_DECLARE(KivNumQuadExprI)
  KIV_EXTRACTABLE_HOOKS_DECLARE()
public:
  explicit KivNumQuadExprI(KivEnvI* env);
  // An expression holding that one cell (on the environment of the cell's first variable).
  explicit KivNumQuadExprI(KivQuadTermCell* cell);
  // Returns every cell to the pool.
  ~KivNumQuadExprI() override;

  static void InitTypeIndex() { (void)GetTypeIndex(); }
  // A new numeric expression holding copies of the non-zero cells of an integer one.
  static KivNumQuadExprI* FromInt(const class KivIntQuadExprI* source);

  KivExtractableI* makeClone(KivEnvI* env) const override;
  void endIfUsingMarked() override;
  void visitSubExtractables(KivExtractableVisitor* visitor) override;
  void display(std::ostream& os) const override;
  KivNumExprI* copyForUpdate() override;
  bool isIntegerValued() const override;
  KivNum eval(KivAlgorithmI* algorithm) override;
  KivNum getConstant() const override;

  void normalize() { cells_.normalize(env_); }
  void scale(KivNum factor) { cells_.scale(env_, factor); }
  void addCell(KivQuadTermCell* cell) { cells_.append(cell); }
  KivQuadTermList& getCells() { return cells_; }
  const KivQuadTermList& getCells() const { return cells_; }

private:
  KivQuadTermList cells_;
};

class KivIntQuadExprI : public KivIntExprI {
  KIV_RTTI_DECLARE(KivIntQuadExprI)
  KIV_EXTRACTABLE_HOOKS_DECLARE()
public:
  explicit KivIntQuadExprI(KivEnvI* env);
  explicit KivIntQuadExprI(KivQuadTermCell* cell);
  ~KivIntQuadExprI() override;

  static void InitTypeIndex() { (void)GetTypeIndex(); }

  KivExtractableI* makeClone(KivEnvI* env) const override;
  void endIfUsingMarked() override;
  void visitSubExtractables(KivExtractableVisitor* visitor) override;
  void display(std::ostream& os) const override;
  KivIntExprI* copyForUpdateInt() override;
  KivNum eval(KivAlgorithmI* algorithm) override;
  KivNum getConstant() const override;

  void normalize() { cells_.normalize(env_); }
  // Multiplies every coefficient by the integer (as a number); 0 empties the list.
  void scale(KivInt factor) { cells_.scale(env_, static_cast<KivNum>(factor)); }
  void addCell(KivQuadTermCell* cell) { cells_.append(cell); }
  KivQuadTermList& getCells() { return cells_; }
  const KivQuadTermList& getCells() const { return cells_; }

private:
  KivQuadTermList cells_;
};

// Whether a variable or expression has been removed (id -1 or the end marker in its slot).
bool KivIsRemoved(const KivExtractableI* extractable);
