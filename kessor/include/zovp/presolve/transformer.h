// Presolve of the CP solver's intermediate (La) model: the statistics record presolve fills, the
// base of every presolve pass, the factories that make and destroy the passes, and the presolver
// that clones a model and runs the passes over the clone in rounds.
#pragma once

#include <cstdint>
#include <iosfwd>

#include "zovp/kernel/allocators.h"
#include "zovp/kernel/parameter_ids.h"
#include "zovp/la/la_model.h"
#include "zovp/presolve/presolve_context.h"

class KivCPI;
class ZovKSRGoalI;
class ZovLaCPConverter;
class ZovLaModelPresolver;
class ZovLaModelTransformer;
class ZovManagerI;

// What a model under presolve tells of the presolve: the name of the pass that runs.
class ZovLaModel::Context {
public:
  virtual ~Context();
  virtual const char* get() const = 0;
};

// Counters and results of one presolve. The presolve part (what reset clears) is the third and
// fourth counters, the first four further fields and the value table; the value table holds the
// degree of every La object by index after the degree pass.
struct ZovLaPresolveStatistics {
  std::int64_t counters[5] = {0, 0, 0, 0, 0};
  std::int64_t fields[5] = {0, 0, 0, 0, 0};
  std::int64_t valueCount = 0;
  std::int64_t* values = nullptr;

  ZovLaPresolveStatistics() = default;
  ZovLaPresolveStatistics(const ZovLaPresolveStatistics&) = delete;
  ZovLaPresolveStatistics& operator=(const ZovLaPresolveStatistics&) = delete;
  ~ZovLaPresolveStatistics() { releaseValues(); }

  // The model elements the passes eliminated and the constraints they generated.
  std::int64_t& eliminated() { return counters[2]; }
  std::int64_t& generated() { return counters[3]; }
  std::int64_t getEliminated() const { return counters[2]; }
  std::int64_t getGenerated() const { return counters[3]; }
  // The sum of the five transformation counters.
  std::int64_t getTransformationCount() const;
  // The degree of the object of an index, 0 beyond the table.
  std::int64_t getDegree(std::int64_t index) const { return index >= 0 && index < valueCount ? values[index] : 0; }

  void reset();
  // Resets the presolve part of the other record and copies this record's into it.
  void copyTo(ZovLaPresolveStatistics& other) const;
  // Replaces the value table by n zeroed values, returned for the caller to fill.
  std::int64_t* resizeValues(std::int64_t n);
  void releaseValues();
  // The search-log line: " ! Presolve      : 1 extractable eliminated, 3 constraints generated".
  void printSummary(std::ostream& os) const;
};

// Base of every presolve pass: its own pooled memory, the presolver that made it, a copy of its
// name, the model it works on while it runs, and the two counts the presolver adds to the
// statistics after its run.
class ZovLaModelTransformer {
public:
  ZovLaModelTransformer(ZovLaModelPresolver* presolver, const char* name);
  ZovLaModelTransformer(const ZovLaModelTransformer&) = delete;
  ZovLaModelTransformer& operator=(const ZovLaModelTransformer&) = delete;
  virtual ~ZovLaModelTransformer();
  // One pass over the model.
  virtual void transform(ZovLaModel& model) = 0;

  ZovLaModelPresolver* getPresolver() const { return presolver_; }
  KivCPI* getSolver() const;
  // The solver's engine manager and converter.
  ZovManagerI* getManager() const;
  ZovLaCPConverter* getConverter() const;
  // The engine's precision (1e-10 without a solver): the tolerance of rounded constants.
  double getPrecision() const;
  ZovLaPresolveStatistics& getStatistics() const;
  // The value of a solver parameter by id, `absent` without a solver.
  double getParameterValue(std::int64_t id, double absent) const;
  bool isTimeLimitReached() const;
  const char* getName() const { return name_; }
  ZovLaModel* getModel() const { return model_; }
  void setModel(ZovLaModel* model) { model_ = model; }
  std::int64_t getEliminated() const { return eliminated_; }
  std::int64_t getGenerated() const { return generated_; }
  ZovFastAllocator& getAllocator() { return allocator_; }

  // Engine propagation inside presolve: with the solver's converter emptied, one worker and a
  // quiet log, a fresh search executes the goal (made on the manager's heap by the pass); the
  // converter is emptied again and both parameters are set back however the search ends. True
  // when the goal reached a solution.
  bool runPropagation(ZovKSRGoalI* goal);

protected:
  void addEliminated(std::int64_t n) { eliminated_ += n; }
  void addGenerated(std::int64_t n) { generated_ += n; }

private:
  ZovFastAllocator allocator_;
  ZovLaModelPresolver* presolver_;
  char* name_ = nullptr;
  ZovLaModel* model_ = nullptr;
  std::int64_t eliminated_ = 0;
  std::int64_t generated_ = 0;
};

// Makes and destroys the passes of one transformer class; its memory and the passes' memory come
// from the presolver's allocator.
class ZovLaTransformerFactoryBase {
public:
  virtual ~ZovLaTransformerFactoryBase();
  virtual ZovLaModelTransformer* create() = 0;
  virtual void destroy(ZovLaModelTransformer* transformer) = 0;
  virtual std::uint64_t getSize() const = 0;
};

// The presolver of one presolve, which is also the list of passes the solver registers for it:
// the solver (its presolve context: parameters and time limit; none may be given), the statistics
// record and the factories in run order.
class ZovLaModelPresolver : public ZovFastAllocator {
public:
  ZovLaModelPresolver(ZovPresolveContext* solver, ZovLaPresolveStatistics* statistics);
  ZovLaModelPresolver(const ZovLaModelPresolver&) = delete;
  ZovLaModelPresolver& operator=(const ZovLaModelPresolver&) = delete;
  // Gives the factories' memory and the list back.
  ~ZovLaModelPresolver() override;

  KivCPI* getSolver() const { return solver_ ? solver_->presolveSolver() : nullptr; }
  ZovPresolveContext* getContext() const { return solver_; }
  ZovLaPresolveStatistics& getStatistics() const { return *statistics_; }
  std::int64_t getFactoryCount() const { return count_; }
  ZovLaTransformerFactoryBase* getFactory(std::int64_t i) const { return factories_[i]; }
  // Appends a factory made from this presolver's memory.
  void add(ZovLaTransformerFactoryBase* factory);
  // Makes room for one more factory, so that appending a made factory cannot fail.
  void reserveOne();
  // Makes the factory of T and appends it.
  template <class T>
  void add();
  bool isTimeLimitReached() const;

  // A new presolved model allocated from the allocator: a clone of the model over which the passes
  // ran in rounds; the given model is left as it was. With no factory the clone is returned as it
  // is. An exception out of a pass destroys the pass and the clone and goes on to the caller.
  ZovLaModel* presolve(ZovLaModel& model, ZovAllocator& allocator);

  // The context of the clone while presolve runs: the running pass.
  class DefaultContext : public ZovLaModel::Context {
  public:
    const char* get() const override;
    ZovLaModelTransformer* running = nullptr;
  };

private:
  ZovPresolveContext* solver_;
  ZovLaPresolveStatistics* statistics_;
  std::int64_t count_ = 0;
  std::int64_t capacity_ = 0;
  ZovLaTransformerFactoryBase** factories_ = nullptr;
};
// The solver's transformer registry is the presolver itself.
using ZovLaTransformerRegistry = ZovLaModelPresolver;

template <class T>
class ZovLaTransformerFactory final : public ZovLaTransformerFactoryBase {
public:
  explicit ZovLaTransformerFactory(ZovLaModelPresolver* presolver) : presolver_(presolver) {}
  ZovLaModelTransformer* create() override {
    void* block = presolver_->allocate(sizeof(T));
    struct Guard {
      ZovLaModelPresolver* presolver;
      void* block;
      ~Guard() {
        if (block) presolver->free(block, sizeof(T));
      }
    } guard{presolver_, block};
    T* transformer = new (block) T(presolver_);
    guard.block = nullptr;
    return transformer;
  }
  void destroy(ZovLaModelTransformer* transformer) override {
    T* t = static_cast<T*>(transformer);
    t->~T();
    presolver_->free(t, sizeof(T));
  }
  std::uint64_t getSize() const override { return sizeof(ZovLaTransformerFactory); }

private:
  ZovLaModelPresolver* presolver_;
};

template <class T>
void ZovLaModelPresolver::add() {
  reserveOne();
  void* block = allocate(sizeof(ZovLaTransformerFactory<T>));
  add(new (block) ZovLaTransformerFactory<T>(this));
}

// The solver's presolve: the factories of the selected table rows whose pass exists, a presolver
// over them, the presolved clone; the engine's search counters are reset afterwards.
ZovLaModel* ZovLaPresolve(ZovPresolveContext& solver, ZovLaPresolveStatistics& statistics, ZovLaModel& model,
                          ZovAllocator& allocator);

// One row of the transformer table: the class, its bit in "PresolveTransformers", whether it
// needs "Presolve" on and "PresolveLevel" at least Medium, the name the pass carries, and the
// registration of its factory (null while the pass is not built).
struct ZovLaTransformerRow {
  const char* className;
  std::int64_t bit;
  bool needsPresolve;
  bool needsMedium;
  const char* name;
  void (*registerFactory)(ZovLaModelPresolver& presolver);
};
// The 27 rows in run order.
inline constexpr int ZovLaTransformerRowCount = 27;
extern const ZovLaTransformerRow ZovLaTransformerRows[ZovLaTransformerRowCount];
// Whether a row is chosen by the three parameter values.
bool ZovLaSelectsRow(const ZovLaTransformerRow& row, std::int64_t presolve, std::int64_t level, std::int64_t mask);
// Appends to the presolver the factory of every chosen row whose pass exists; the number of chosen
// rows (built or not) is returned.
int ZovLaRegisterTransformers(ZovLaModelPresolver& presolver, std::int64_t presolve, std::int64_t level,
                              std::int64_t mask);
