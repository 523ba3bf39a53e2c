// The strong transformer: groups of integer variables enumerated by the engine under propagation
// of the whole model, the constraints over a group alone replaced by one equivalent constraint.
#include <algorithm>
#include <bit>
#include <cstdint>
#include <limits>

#include "kiv/number.h"
#include "pass_support.h"
#include "zovp/convert/converter.h"
#include "zovp/kernel/constraint.h"
#include "zovp/kernel/manager.h"
#include "zovp/kernel/propagation_queue.h"
#include "zovp/kernel/search.h"
#include "zovp/presolve/passes.h"
#include "zovp/vars/int_var.h"
#include "zovp/vars/int_var_goals.h"

using namespace zov_presolve;

namespace {

constexpr KivInt StrongMaxTuplesId = 76;
constexpr KivInt StrongMinReductionId = 1014;
// Compared for equality: at this presolve level the added table constraints are taken as groups
// too, at other levels only the strong annotations are.
constexpr double ExtendedLevel = 6;

// The four search limits lifted for the time of a scope, each through its parameter's setter so
// that a running search's limits follow; set back however the scope ends.
class LiftedLimits {
public:
  explicit LiftedLimits(ZovPresolveContext* solver) : solver_(solver) {
    // The exchange hands back the value it replaces, so saved_[i] belongs to Ids[i] and the
    // destructor can restore each limit from the same index.
    for (int i = 0; i < 4; ++i)
      saved_[i] =
          solver_->presolveExchangeParameter(Ids[i], static_cast<double>(std::numeric_limits<std::int64_t>::max()));
  }
  LiftedLimits(const LiftedLimits&) = delete;
  LiftedLimits& operator=(const LiftedLimits&) = delete;
  ~LiftedLimits() {
    for (int i = 0; i < 4; ++i) solver_->presolveExchangeParameter(Ids[i], saved_[i]);
  }

private:
  static constexpr KivInt Ids[4] = {ZovParamFailLimit, ZovParamChoicePointLimit, ZovParamBranchLimit,
                                    ZovParamSolutionLimit};
  ZovPresolveContext* solver_;
  double saved_[4];
};

// Converts the model, propagates it and then calls strengthen, so the groups are enumerated from
// domains that the whole model has already narrowed. The goal ends in failure even when all went
// well: its results are in the model, not in an engine solution, and the propagated flag is what
// tells transform the two cases apart.
class ZovLaStrongTransformerGoalI : public ZovKSRGoalI {
public:
  ZovLaStrongTransformerGoalI(ZovManagerI* manager, ZovLaStrongTransformer* pass, ZovLaModel* model)
      : ZovKSRGoalI(manager), pass_(pass), model_(model) {}
  ZovKSRGoalI* execute() override {
    ZovLaCPConverter& c = *pass_->getConverter();
    ZovPropagationQueue* queue = manager_->getQueue();
    if (!convertFrozen(manager_, c, *model_)) {
      // The false constraint goes in before the queue is unfrozen, because unfreezing may itself
      // fail and leave the goal.
      model_->addObject(ZovLaFalse::make(model_));
      queue->unfreeze();
      pass_->getManager()->fail();
    }
    // Unfreezing propagates; a failure there ends the goal with the pass's flag still down.
    queue->unfreeze();
    pass_->setPropagated(true);
    pass_->strengthen(*model_);
    return manager_->getFailGoal();
  }
  void display(std::ostream& os) const override {
    if (getName())
      os << getName();
    else
      os << "ZovLaStrongTransformerGoal";
  }

private:
  ZovLaStrongTransformer* pass_;
  ZovLaModel* model_;
};

// Float, interval and sequence variables count as well. They are not among the integer columns, so
// a constraint that touches one is kept.
bool isVariable(int op) {
  return op == ZovLaOp_IntVar || op == ZovLaOp_FloatVar || op == ZovLaOp_IntervalVar || op == ZovLaOp_SequenceVar;
}

// The engine integer expression of a converted object whose type is an integer value; a Boolean
// expression stands by the 0-1 variable of its truth when it has one.
ZovKSRIntExpI* engineExpr(ZovLaCPConverter& c, const ZovLaObject* o) {
  int type = o->getTypeCode();
  if (!c.isConverted(o)) return nullptr;
  if (type == ZovLaType_IntVar || type == ZovLaType_IntExpr) return c.getIntExpr(o);
  if (type == ZovLaType_BoolExpr) {
    ZovKSRConstraintI* k = c.getConstraint(o);
    // A constraint without a truth variable has no 0-1 value to record, so it cannot become a
    // column.
    return k ? k->getTruthVar() : nullptr;
  }
  return nullptr;
}

}  // namespace

// One column of the solution table. Entry t of values belongs to tuple t in each column, so the
// vectors stay equally long and must not be reordered one by one. The engine expression is read
// only during the enumeration; apply may exchange object for the constant or variable that takes
// its place.
struct ZovLaStrongTransformer::Column {
  ZovLaObject* object;
  ZovKSRIntExpI* expr;
  std::vector<std::int64_t> values;
};

ZovLaStrongTransformer::ZovLaStrongTransformer(ZovLaModelPresolver* presolver)
    : ZovLaModelTransformer(presolver, "ZovLaStrongTransformer"),
      annotations_(&getAllocator()),
      group_(&getAllocator()),
      work_(&getAllocator()) {}

ZovLaStrongTransformer::~ZovLaStrongTransformer() = default;

// Once a variable outside the set has been met, included_ is 0 and further objects are refused, so
// a later variable cannot turn the answer back. Below the root, members of the set are not
// entered.
bool ZovLaStrongTransformer::InclusionTraverser::visit(ZovLaObject* object, ZovLaObject* parent) {
  if (included_ == 0) return false;
  if (!parent) return true;
  return !set_.contains(object);
}

void ZovLaStrongTransformer::InclusionTraverser::process(ZovLaObject* object) {
  // Only variables decide the answer; operators and constants leave it as it was.
  if (isVariable(object->getOpCode())) included_ = set_.contains(object) ? 1 : 0;
}

// The tuple count is cleared together with the columns because it gives the length of their value
// vectors.
void ZovLaStrongTransformer::releaseColumns() {
  columns_.clear();
  columns_.shrink_to_fit();
  tupleCount_ = 0;
}

// Collects the annotations, runs one engine search in which the goal calls strengthen, then frees
// the working memory. The annotations must be gathered before the search starts, since strengthen
// works from that list and the model changes under it.
void ZovLaStrongTransformer::transform(ZovLaModel& model) {
  if (model.getOpCodeCount(ZovLaOp_Strong) == 0 && model.getOpCodeCount(ZovLaOp_AllowedAssignments) == 0) return;
  double started = KivCpuTime();
  annotations_.clear();
  bool extended = getParameterValue(ZovParamPresolveLevel, 0) == ExtendedLevel;
  for (ZovLaModel::AddedObjectIterator it(model); it.ok(); ++it) {
    int op = (*it)->getOpCode();
    if (op == ZovLaOp_Strong || (extended && op == ZovLaOp_AllowedAssignments)) annotations_.push(*it);
  }
  if (annotations_.empty()) return;
  releaseColumns();
  propagated_ = false;
  {
    LiftedLimits lifted(getPresolver()->getContext());
    ZovManagerI* manager = getManager();
    // The result is not used: the goal fails in the end whether or not the groups were handled.
    runPropagation(manager->make<ZovLaStrongTransformerGoalI>(manager, this, &model));
  }
  releaseColumns();
  annotations_.release();
  group_.release();
  work_.release();
  // The flag is still down, so conversion or the first propagation failed and the model is taken
  // as having no solution. The count is tested because the goal may have added the false
  // constraint already.
  if (!propagated_ && model.getAddedFalseCount() == 0) model.addObject(ZovLaFalse::make(&model));
  // The field holds the bits of a double, not a rounded number of seconds, so a reader has to cast
  // them back.
  getStatistics().fields[1] = std::bit_cast<std::int64_t>(KivCpuTime() - started);
}

// Handles the groups one after another: collect the variables, enumerate their solutions, write
// the result into the model. The conversion is made once for all groups, so enumerate has to cope
// with variables that earlier groups created.
void ZovLaStrongTransformer::strengthen(ZovLaModel& model) {
  ZovLaCPConverter& c = *getConverter();
  // Groups with more array entries come first; equal ones keep their model order, which makes the
  // result repeatable.
  std::stable_sort(annotations_.begin(), annotations_.end(), [](const ZovLaObject* a, const ZovLaObject* b) {
    return a->getArgument(0)->getArgumentCount() > b->getArgument(0)->getArgumentCount();
  });
  ZovLaPresolveStatistics& statistics = getStatistics();
  for (ZovLaObject* annotation : annotations_) {
    if (isTimeLimitReached()) break;
    // An earlier group may have removed this annotation along with the other constraints over its
    // columns.
    if (!annotation->isAdded()) continue;
    if (model.getAddedFalseCount() > 0) break;
    // A set, because a variable may be listed twice or occur both by itself and inside an
    // expression, and it should give one column.
    ZovLaObjectSet members;
    ZovLaObject* array = annotation->getArgument(0);
    for (std::int64_t k = 0; k < array->getArgumentCount(); ++k) {
      ZovLaObject* e = array->getArgument(k);
      if (e->getOpCode() == ZovLaOp_IntVar) {
        members.add(e);
      } else {
        ZovLaAllVarSeeker seeker(&model);
        seeker.seek(e);
        members.addSet(seeker);
      }
    }
    group_.clear();
    for (ZovLaObjectSet::Iterator it(members); it.ok(); ++it) group_.push(*it);
    if (group_.empty()) {
      model.removeObject(annotation);
      continue;
    }
    Outcome outcome = enumerate(model, c);
    if (outcome == Outcome::Rejected) {
      model.removeObject(annotation);
      ++statistics.fields[4];
      releaseColumns();
      continue;
    }
    // No assignment of the group survives propagation of the whole model, so the model itself has
    // no solution and the remaining groups need no work.
    if (outcome == Outcome::NoSolution) {
      model.addObject(ZovLaFalse::make(&model));
      ++statistics.fields[4];
      releaseColumns();
      break;
    }
    apply(model);
    // No column is left when, for example, a single tuple turned them all into constants; then
    // there is nothing to post.
    if (!columns_.empty()) postReplacement(model);
    releaseColumns();
  }
}

// Searches all assignments of the group and records one value per column and tuple. Besides the
// group, it keeps as extra columns those other objects that propagation fixes in each solution, as
// they are functions of the group and let more constraints be absorbed.
ZovLaStrongTransformer::Outcome ZovLaStrongTransformer::enumerate(ZovLaModel& model, ZovLaCPConverter& c) {
  ZovManagerI* m = getManager();
  ZovLaObjectSet inGroup;
  for (ZovLaObject* g : group_) inGroup.add(g);
  // Candidates for the extra columns: converted integer-valued objects outside the group that are
  // not fixed yet.
  work_.clear();
  for (std::int64_t i = 0; i < model.getNextIndex(); ++i) {
    ZovLaObject* o = model.getObject(i);
    if (!o || inGroup.contains(o)) continue;
    ZovKSRIntExpI* e = engineExpr(c, o);
    if (e && !e->isFixed()) work_.push(o);
  }
  releaseColumns();
  // A variable made by an earlier group's replacement has no engine variable in this search.
  for (ZovLaObject* g : group_)
    if (!c.isConverted(g)) return Outcome::Rejected;
  std::vector<ZovKSRIntVarI*> vars;
  // Group columns are pushed first and in the order of vars, so an index below groupSize means a
  // group column.
  for (ZovLaObject* g : group_) {
    ZovKSRIntVarI* v = c.getIntVar(g);
    vars.push_back(v);
    columns_.push_back(Column{g, v, {}});
  }
  auto groupSize = static_cast<std::int64_t>(vars.size());
  auto maxTuples = static_cast<std::int64_t>(getParameterValue(StrongMaxTuplesId, 0));
  double minReduction = getParameterValue(StrongMinReductionId, 0);
  ZovKSRSearchI* search =
      m->startNewSearch(ZovKSRGenerate(ZovMakeIntVarArray(m, groupSize, vars.data()), &ZovChooseMinSizeInt));
  // Ends the search on each way out of the function. Later steps read only the recorded values,
  // not the engine expressions.
  struct End {
    ZovKSRSearchI* search;
    ~End() { search->end(); }
  } end{search};
  if (!search->next()) return Outcome::NoSolution;
  // Only what the first solution fixes can be fixed in all of them, so later solutions can only
  // take extra columns away.
  for (ZovLaObject* o : work_) {
    ZovKSRIntExpI* e = engineExpr(c, o);
    if (e->isFixed()) columns_.push_back(Column{o, e, {}});
  }
  std::int64_t firstBranches = m->getNumberOfBranches();
  bool tooMany = false;
  do {
    // Tested before recording: with a limit of 3, three tuples are stored and finding a fourth
    // solution rejects the group.
    if (tupleCount_ >= maxTuples) {
      tooMany = true;
      break;
    }
    std::size_t kept = 0;
    for (std::size_t k = 0; k < columns_.size(); ++k) {
      Column& col = columns_[k];
      // The group is fixed in each solution by the search itself. An extra column not fixed in
      // this one is dropped with its earlier values. With columns g, e1, e2 and e1 unfixed, e2
      // moves to index 1 and the size becomes 2.
      bool stays = static_cast<std::int64_t>(k) < groupSize || col.expr->isFixed();
      if (!stays) continue;
      col.values.push_back(col.expr->getMin());
      if (kept != k) columns_[kept] = std::move(col);
      ++kept;
    }
    columns_.resize(kept);
    ++tupleCount_;
  } while (search->next());
  // Acceptance: at most StrongMaxTuples tuples, and a table whose size c = 2t - 2 saves at least the
  // share StrongMinReduction of the branches the enumeration needed after its first solution.
  if (tooMany) return Outcome::Rejected;
  std::int64_t branches = m->getNumberOfBranches() - firstBranches;
  double size = tupleCount_ >= 2 ? static_cast<double>(2 * tupleCount_ - 2) : 0.0;
  // With 5 tuples the size is 8; against 40 branches the reduction is 1 - 8/40 = 0.8. A single
  // tuple counts as a full reduction, and two or more tuples found without further branches as
  // none.
  double reduction = size == 0 ? 1.0 : (branches > 0 ? 1.0 - size / static_cast<double>(branches) : 0.0);
  if (minReduction > 0 && reduction < minReduction) return Outcome::Rejected;
  return Outcome::Accepted;
}

// Writes the enumeration into the model: tightens domains, gives non-variable columns a variable
// or constant, removes the constraints that the tuples now cover and drops columns the replacement
// need not mention. It expects at least one tuple, since it takes the minimum and maximum of each
// column.
void ZovLaStrongTransformer::apply(ZovLaModel& model) {
  newEqualities_ = 0;
  for (Column& col : columns_) {
    auto [lo, hi] = std::minmax_element(col.values.begin(), col.values.end());
    std::int64_t low = *lo, high = *hi;
    if (ZovLaIntVar* x = asIntVar(col.object)) {
      // Only the bounds are tightened here. For values 1, 4, 9 the domain becomes 1 to 9; the gaps
      // are left to the replacement constraint.
      domainOf(x).setMin(low);
      domainOf(x).setMax(high);
      if (low == high) {
        ZovLaObject* k = ZovLaConstant::make(&model, static_cast<double>(low));
        model.replaceWhereAccepted(x, k, nullptr);
        col.object = k;
      }
      continue;
    }
    ZovLaObject* e = col.object;
    ZovLaObject* fresh = low == high ? static_cast<ZovLaObject*>(ZovLaConstant::make(&model, static_cast<double>(low)))
                                     : ZovLaIntVar::make(&model, low, high);
    // The uses are replaced before the equality is made; otherwise the equality's own use of e
    // would be open to the same replacement and the link to e could be lost.
    model.replaceWhereAccepted(e, fresh, nullptr);
    model.addObject(ZovLaEqual::makeInOrder(&model, fresh, e));
    col.object = fresh;
    ++newEqualities_;
  }
  // The included constraints: added objects above the columns whose variables are all columns.
  ZovLaObjectSet columnSet, reached, tops;
  // Built after the replacements, so it holds the constants and fresh variables that now stand in
  // the constraints.
  for (Column& col : columns_) columnSet.add(col.object);
  ZovLaReachUp up(&model, reached, tops);
  for (Column& col : columns_) up.seed(col.object);
  up.process();
  work_.clear();
  for (const ZovLaObjectSet* set : {&reached, &tops})
    for (ZovLaObjectSet::Iterator it(*set); it.ok(); ++it) {
      ZovLaObject* o = *it;
      int op = o->getOpCode();
      // Variables and the objective stay even when all their variables are columns, because the
      // tuples do not state them.
      if (!o->isAdded() || op == ZovLaOp_IntVar || op == ZovLaOp_Objective) continue;
      InclusionTraverser inclusion(&model, columnSet);
      inclusion.traverse(o, false, false);
      if (inclusion.isIncluded()) work_.push(o);
    }
  // Removal waits until the walks are over, so each inclusion test sees the same model.
  for (ZovLaObject* o : work_) model.removeObject(o);
  // The equalities added above can be among the removed objects, so they are deducted. With 5
  // removals and 2 new equalities, 3 constraints are saved.
  std::int64_t saved = static_cast<std::int64_t>(work_.size) - newEqualities_;
  if (saved > 0) {
    addEliminated(saved);
    getStatistics().fields[3] += saved;
  }
  // Constants leave the columns, and so do internal variables that nothing but the removed
  // constraints used.
  auto usedElsewhere = [&model](ZovLaObject* v) {
    ZovLaObjectSet above, roots;
    ZovLaReachUp reach(&model, above, roots);
    reach.seed(v);
    reach.process();
    for (const ZovLaObjectSet* set : {&above, &roots})
      for (ZovLaObjectSet::Iterator it(*set); it.ok(); ++it)
        if (*it != v && ((*it)->isAdded() || (*it)->isKept())) return true;
    return v->isKept();
  };
  std::erase_if(columns_, [&](const Column& col) {
    int op = col.object->getOpCode();
    if (op == ZovLaOp_Constant) return true;
    return op == ZovLaOp_IntVar && col.object->getSubKind() != 0 && !usedElsewhere(col.object);
  });
}

// Tries to state two columns as Y = X + k or Y = X * d instead of a table. Both forms are guessed
// from one tuple and tested on all of them; false means that neither held and nothing was changed.
bool ZovLaStrongTransformer::postRelation(ZovLaModel& model) {
  const std::vector<std::int64_t>& a = columns_[0].values;
  const std::vector<std::int64_t>& b = columns_[1].values;
  // A leading pair 0, 0 says nothing about a ratio, so the guess uses the next tuple. For (0,0),
  // (2,6), (3,9) it takes 2 and 6: d = 3 holds throughout, while k = 4 fails on the first pair.
  std::size_t first = a[0] == 0 && b[0] == 0 && a.size() > 1 ? 1 : 0;
  // The column with the smaller value becomes X, so that (6,2) is read as a factor of 3 from 2 to
  // 6.
  std::size_t xi = a[first] <= b[first] ? 0 : 1;
  const std::vector<std::int64_t>& xs = columns_[xi].values;
  const std::vector<std::int64_t>& ys = columns_[1 - xi].values;
  std::int64_t x0 = xs[first], y0 = ys[first];
  bool ratio = x0 != 0, offset = true;
  std::int64_t d = ratio ? y0 / x0 : 0;
  std::int64_t k = y0 - x0;
  for (std::size_t t = 0; t < xs.size() && (ratio || offset); ++t) {
    std::int64_t x = xs[t], y = ys[t];
    // The quotient is compared as a double because integer division would hide a remainder: 5 and
    // 2 give 2.5, not 2. A zero X fits only a zero Y.
    if (ratio &&
        !((x != 0 && static_cast<double>(y) / static_cast<double>(x) == static_cast<double>(d)) || (x == 0 && y == 0)))
      ratio = false;
    if (offset && y - x != k) offset = false;
  }
  if (!ratio && !offset) return false;
  // The relation gives Y from X; X keeps only its recorded values, so that no pair outside the
  // tuples satisfies it.
  restrictToValues(columns_[xi]);
  ZovLaObject* x = columns_[xi].object;
  ZovLaObject* y = columns_[1 - xi].object;
  ZovLaObject* rhs =
      offset
          ? static_cast<ZovLaObject*>(ZovLaPlus::make(&model, x, ZovLaConstant::make(&model, static_cast<double>(k))))
          : ZovLaTimes::make(&model, x, ZovLaConstant::make(&model, static_cast<double>(d)));
  model.addObject(ZovLaEqual::makeInOrder(&model, y, rhs));
  return true;
}

void ZovLaStrongTransformer::restrictToValues(const Column& column) {
  // Works on a copy, since sorting the column itself would break its pairing with the others.
  // Values 3, 1, 3 become the domain 1, 3.
  std::vector<std::int64_t> values = column.values;
  std::sort(values.begin(), values.end());
  values.erase(std::unique(values.begin(), values.end()), values.end());
  if (ZovLaIntVar* x = asIntVar(column.object))
    domainOf(x).setValues(static_cast<std::int64_t>(values.size()), values.data());
}

// Posts the cheapest form that states the tuples: a domain for one column, a relation for two
// where one fits, else a table. Only the table is counted as a generated constraint.
void ZovLaStrongTransformer::postReplacement(ZovLaModel& model) {
  std::size_t n = columns_.size();
  if (n == 1) {
    restrictToValues(columns_[0]);
    return;
  }
  if (n == 2 && postRelation(model)) return;
  work_.clear();
  std::vector<std::int64_t> tuple(n);
  for (std::int64_t t = 0; t < tupleCount_; ++t) {
    // Turns the columns into rows: columns 1, 2 and 3, 5 give the tuples (1,3) and (2,5).
    for (std::size_t k = 0; k < n; ++k) tuple[k] = columns_[k].values[static_cast<std::size_t>(t)];
    work_.push(ZovLaIntArray::make(&model, static_cast<std::int64_t>(n), tuple.data()));
  }
  ZovLaObject* tuples = ZovLaTupleSet::make(&model, work_.size, work_.begin());
  // The scratch vector can be reused for the variables only now that the tuple set has been made
  // from it. The variables follow the column order, as the values in each tuple do.
  work_.clear();
  for (Column& col : columns_) work_.push(col.object);
  ZovLaObject* vars = ZovLaObjectArray::make(&model, work_.size, work_.begin());
  model.addObject(ZovLaAllowedAssignments::make(&model, vars, tuples));
  ++getStatistics().counters[0];
  addGenerated(1);
}
