// The linearizer: a graph of nodes mirroring the objective and the constraints of a scheduling model,
// with their bounds on the current domains, the side of the relaxation each needs, and their linear
// relaxation in an LP sub-problem.
#pragma once

#include <cstdint>

class ZovAllocator;
class ZovKernelSolverI;
class ZovManagerI;
class ZovKSRConstraintI;
class ZovKSRFloatExpI;
class ZovKSRIntExpI;
class ZovsIntervalVarI;
class ZovsLPSubProblemI;
class ZovsOverlapLengthExpI;
class ZovsIntervalFloatEvalRootExpI;

// What a relaxation offers the nodes it linearizes: its LP sub-problem and, per interval, the keys
// of the columns it made for it and the values its time columns take when the interval is absent.
class ZovsLinearizerContextI {
public:
  virtual ZovsLPSubProblemI* getSubProblem() = 0;
  // Kinds of an interval's columns.
  enum ColumnKind : int { Start = 0, End = 1, Length = 2, Presence = 3 };
  virtual const void* getIntervalKey(ZovsIntervalVarI* interval, ColumnKind kind) = 0;
  // The absent default of the interval's start (Start) or end (End) time column.
  virtual double getAbsentDefault(ZovsIntervalVarI* interval, ColumnKind kind) = 0;

protected:
  ~ZovsLinearizerContextI() = default;
};

class ZovsLinearizerI {
public:
  static constexpr std::uint64_t NonDecreasing = 0x1;
  static constexpr std::uint64_t NonIncreasing = 0x2;
  static constexpr std::uint64_t InvolvesLength = 0x4;
  static constexpr std::uint64_t InvolvesPresence = 0x8;
  static constexpr std::uint64_t InvolvesNonTemporal = 0x10;
  static constexpr std::uint64_t LowerFirst = 0x20;
  static constexpr std::uint64_t UpperFirst = 0x40;
  static constexpr std::uint64_t FirstPass = 0x80;
  static constexpr std::uint64_t MayDecrease = 0x400;
  static constexpr std::uint64_t MayIncrease = 0x800;
  static constexpr std::uint64_t FeatureLength = 0x1000;
  static constexpr std::uint64_t FeaturePresence = 0x2000;
  static constexpr std::uint64_t FeatureNonTemporal = 0x4000;
  static constexpr std::uint64_t FromObjective = 0x8000;
  static constexpr std::uint64_t FeatureTime = 0x10000;
  static constexpr std::uint64_t LowerSecond = 0x20000;
  static constexpr std::uint64_t UpperSecond = 0x40000;
  static constexpr std::uint64_t Visiting = 0x100000;
  static constexpr std::uint64_t Visited = 0x200000;
  static constexpr std::uint64_t Selected = 0x400000;
  // The feature bits a node takes over from its operands.
  static constexpr std::uint64_t FeatureBits = 0x1f000;
  static constexpr std::uint64_t ConstructorBits = 0x1f;

  class TermI;
  class ConstraintI;
  // A cell of the node lists (constraints, selected, dependents).
  struct Cell {
    TermI* node;
    Cell* next;
  };

  class NodeI {
  public:
    NodeI() = default;
    NodeI(const NodeI&) = delete;
    NodeI& operator=(const NodeI&) = delete;
    virtual ~NodeI() = default;
    virtual bool isTerm() const { return false; }
    const void* datum = nullptr;
    NodeI* next = nullptr;
  };

  class TermI : public NodeI {
  public:
    TermI() { column = &column; }
    bool isTerm() const override { return true; }
    // The term's value is constant + x(column); a null column: the constant alone.
    virtual void linearize(ZovsLinearizerContextI* context, double& constant, const void*& column) = 0;
    virtual double getMin();
    virtual double getMax();
    virtual void requireLower();
    virtual void requireUpper();
    virtual void computeFeatures() {}
    virtual void propagateRequirements() = 0;

    bool has(std::uint64_t bits) const { return (flags & bits) != 0; }
    bool lowerNeeded() const { return has(has(FirstPass) ? LowerFirst : LowerSecond); }
    bool upperNeeded() const { return has(has(FirstPass) ? UpperFirst : UpperSecond); }
    // The cached linearization; linearize runs on the first call after a reset.
    void getLinearized(ZovsLinearizerContextI* context, double& c, const void*& u);
    void resetLinearization() {
      constant = 0;
      column = &column;
    }

    std::uint64_t flags = 0;
    double constant = 0;
    const void* column;
    Cell* dependents = nullptr;
  };

  // ---- leaves
  class ConstExpI;
  class UnboundExpI;
  class IntExpI;
  class FloatExpI;
  // ---- scheduling terms
  class StartExpI;
  class EndExpI;
  class LengthExpI;
  class OverlapLengthExpI;
  class IntervalVarEvalI;
  class StartEvalI;
  class EndEvalI;
  class LengthEvalI;
  class AlternativeExprI;
  // ---- arithmetic
  class TimesCstI;
  class IntDivCstI;
  class MinCstI;
  class MaxCstI;
  class PlusCstI;
  class OppI;
  class MinI;
  class MaxI;
  class PlusI;
  class MinusI;
  class SumI;
  class LinTermI;
  class MinArrayI;
  class MaxArrayI;
  class AbsI;
  class SquareI;
  class ExpI;
  class LogI;
  class RecDivCstI;
  class TimesI;
  class PowerIntCstI;
  // ---- constraints
  class EqI;
  class LowerEqI;
  class LowerThanI;
  class RangeI;
  class ExecuteI;
  class IntervalVarI;
  // Mirrors of an engine expression: the node reads its bounds from it.
  template <class Base>
  class IntMirrorI;
  template <class Base>
  class NumMirrorI;

  struct NodeArrayI {
    std::int64_t count;
    NodeI** elements;
  };
  struct FloatArrayI {
    std::int64_t count;
    double* values;
  };

  // The manager whose heap receives the nodes, the solver object it serves (may be null: no
  // marking option, relaxation level 0) and the allocator of the conversion arrays.
  ZovsLinearizerI(ZovManagerI* manager, ZovKernelSolverI* solver, ZovAllocator* persistent);

  // ---- conversion
  void beginModel(std::int64_t objectCount);
  void endModel();
  void addConstraint(TermI* node);
  void analyze();
  static void visitFeatures(TermI* node);
  // The effective temporal relaxation level: 0 when the relaxation is off.
  std::int64_t getRelaxationLevel() const;

  // ---- makers
  TermI* makeConst(double value);
  TermI* makeUnbound();
  TermI* makeIntExp(ZovKSRIntExpI* e, bool involvesLength = false);
  TermI* makeFloatExp(ZovKSRFloatExpI* e);
  TermI* makeConstraint(ZovKSRConstraintI* ct);
  TermI* makeEq(ZovKSRConstraintI* ct, TermI* a, TermI* b);
  TermI* makeLe(ZovKSRConstraintI* ct, TermI* a, TermI* b);
  TermI* makeLt(ZovKSRConstraintI* ct, TermI* a, TermI* b);
  TermI* makeRange(ZovKSRConstraintI* ct, double lo, TermI* e, double hi);
  TermI* makeExecute(ZovKSRConstraintI* presence, ZovsIntervalVarI* interval);
  // kind 0 start, 1 end, 2 length, 3 size; e the engine expression of the interval's attribute.
  TermI* makeIntervalExp(int kind, ZovsIntervalVarI* interval, ZovKSRIntExpI* e, std::int64_t absentValue);
  TermI* makeIntervalEval(int kind, ZovsIntervalFloatEvalRootExpI* e);
  TermI* makeOverlapLength(ZovsOverlapLengthExpI* e);
  TermI* makeIntAlternative(NodeI** intervals, const double* values, std::int64_t count, ZovKSRIntExpI* e);
  TermI* makeNumAlternative(NodeI** intervals, const double* values, std::int64_t count, ZovKSRFloatExpI* e);
  TermI* makeIntSum(TermI** operands, std::int64_t count, ZovKSRIntExpI* e, std::int64_t constant);
  TermI* makeNumSum(TermI** operands, std::int64_t count, ZovKSRFloatExpI* e, double constant);
  TermI* makeIntLinTerm(TermI** operands, const double* coefficients, std::int64_t count, ZovKSRIntExpI* e,
                        std::int64_t constant);
  TermI* makeNumLinTerm(TermI** operands, const double* coefficients, std::int64_t count, ZovKSRFloatExpI* e,
                        double constant);
  TermI* makeIntDotProduct(TermI** a, TermI** b, std::int64_t count, ZovKSRIntExpI* e);
  TermI* makeNumDotProduct(TermI** a, TermI** b, std::int64_t count, ZovKSRFloatExpI* e);
  TermI* makeIntMinArray(TermI** operands, std::int64_t count, ZovKSRIntExpI* e);
  TermI* makeIntMaxArray(TermI** operands, std::int64_t count, ZovKSRIntExpI* e);
  TermI* makeNumMinArray(TermI** operands, std::int64_t count, ZovKSRFloatExpI* e);
  TermI* makeNumMaxArray(TermI** operands, std::int64_t count, ZovKSRFloatExpI* e);
  TermI* makeIntPlus(TermI* a, TermI* b, ZovKSRIntExpI* e);
  TermI* makeNumPlus(TermI* a, TermI* b, ZovKSRFloatExpI* e);
  TermI* makeIntMinus(TermI* a, TermI* b, ZovKSRIntExpI* e);
  TermI* makeNumMinus(TermI* a, TermI* b, ZovKSRFloatExpI* e);
  TermI* makeIntPlusCst(TermI* x, double c, ZovKSRIntExpI* e);
  TermI* makeNumPlusCst(TermI* x, double c, ZovKSRFloatExpI* e);
  TermI* makeIntOpp(double c, TermI* x, ZovKSRIntExpI* e);
  TermI* makeNumOpp(double c, TermI* x, ZovKSRFloatExpI* e);
  TermI* makeMin(TermI* a, TermI* b);
  TermI* makeMax(TermI* a, TermI* b);
  TermI* makeMinCst(TermI* x, double c);
  TermI* makeMaxCst(TermI* x, double c);
  TermI* makeAbs(TermI* x);
  TermI* makeSquare(TermI* x);
  TermI* makeExp(TermI* x);
  TermI* makeLog(TermI* x);
  TermI* makeTimes(TermI* a, TermI* b);
  TermI* makeTimesCst(TermI* x, double c);
  TermI* makeDivCst(TermI* x, double c);
  TermI* makeDiv(TermI* x, TermI* y);
  TermI* makeRecDivCst(double k, TermI* x);
  TermI* makeIntDivCst(TermI* x, double d);
  TermI* makePowerInt(TermI* x, std::int64_t n);
  TermI* makePower(TermI* x, double e);

  // ---- the catalog's entry points. An argument of a call is a numeric constant or the node made
  // for an expression; the catalog side resolves it through getNode.
  struct Argument {
    TermI* node = nullptr;
    double value = 0;
    bool constant = false;
  };
  // The node stored for an object index; for a constant, a constant node made on first use.
  TermI* getNode(std::int64_t index);
  TermI* getConstantNode(std::int64_t index, double value);
  void setNode(std::int64_t index, NodeI* node);
  FloatArrayI* makeFloatArray(const double* values, std::int64_t count);
  FloatArrayI* makeFloatArrayFromInts(const std::int64_t* values, std::int64_t count);
  NodeArrayI* makeNodeArray(NodeI* const* elements, std::int64_t count);
  TermI* linearizeDivision(const Argument& x, const Argument& y);
  TermI* linearizeIntDivision(const Argument& x, const Argument& y, ZovKSRIntExpI* e);
  TermI* linearizeMax(const Argument& x, const Argument& y);
  TermI* linearizeMin(const Argument& x, const Argument& y);
  TermI* linearizeFloatMinus(const Argument& x, const Argument& y, ZovKSRFloatExpI* e);
  TermI* linearizeIntMinus(const Argument& x, const Argument& y, ZovKSRIntExpI* e);
  TermI* linearizeFloatPlus(const Argument& x, const Argument& y, ZovKSRFloatExpI* e);
  TermI* linearizeIntPlus(const Argument& x, const Argument& y, ZovKSRIntExpI* e);
  TermI* linearizeTimes(const Argument& x, const Argument& y);
  TermI* linearizePower(const Argument& x, const Argument& y);
  // endBeforeEnd: a delay that is not a constant involves a presence. Returns null.
  TermI* markEndBeforeEndDelay(const Argument* delay);
  // The objective of an objective call: minimised for kind codes 1, 3 and 5. Returns null.
  TermI* setObjectiveFromCall(int kind, TermI* node);
  // A constraint of the model with a node: it may be posted by the relaxation.
  void addEngineConstraint(TermI* node) {
    if (node) addConstraint(node);
  }

  // ---- objective and posting
  void setObjective(int direction, TermI* node);
  void linearizeObjective(ZovsLinearizerContextI* context, double& constant, const void*& column, bool skipConstraints);
  bool objectiveInvolvesLength() const;
  bool objectiveInvolvesNonTemporal() const;
  bool objectiveInvolvesPresence() const;

  ZovManagerI* getManager() const { return manager_; }

  ZovKernelSolverI* solver;
  TermI* objective = nullptr;
  NodeI* nodes = nullptr;
  int minimize = 1;
  int objectiveMonotone = 0;
  int markingOption = 0;
  Cell* constraints = nullptr;
  Cell* selected = nullptr;
  NodeI** nodeOfIndex = nullptr;
  std::int64_t indexCount = 0;

private:
  template <class T, class... Args>
  T* make(Args&&... args);
  Cell* cell(TermI* node, Cell* next);
  void registerComparison(TermI* node, TermI* a, TermI* b);
  TermI* orUnbound(TermI* x) { return x ? x : makeUnbound(); }
  void secondPass(TermI* node);

  ZovManagerI* manager_;
  ZovAllocator* persistent_;
};

// Plain function: the node of an engine interval, neither listed nor marked.
ZovsLinearizerI::IntervalVarI* ZovsMakeIntervalVar(ZovManagerI* manager, ZovsIntervalVarI* interval);
