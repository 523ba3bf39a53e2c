// The solution manager of an algorithm: per modelling class (by dense type index) the solution
// operations object that says what storing, restoring and checking a saved element mean for that
// algorithm. Classes without an entry use the default operations, which call the saved element's
// own hooks. Solver bindings bring their operations objects through solution-manager add-ons.
#pragma once

#include <cstdint>

#include "kiv/memory.h"
#include "kiv/plugin.h"
#include "kiv/rtti.h"
#include "kiv/types.h"

class KivAlgorithmI;
class KivEnvI;
class KivSolutionElementI;

class KivSolutionOperationsI : public KivMemoryManagerObjectI {
public:
  // Bits of the flags: perform the operation also on elements whose extractable the algorithm has
  // not extracted.
  static constexpr std::uint32_t StoreUnextracted = 1;
  static constexpr std::uint32_t RestoreUnextracted = 2;
  static constexpr std::uint32_t CheckUnextracted = 4;

  KivSolutionOperationsI(KivGenAlloc* memoryManager, KivInt typeIndex, std::uint32_t flags = 0)
      : KivMemoryManagerObjectI(memoryManager), typeIndex_(typeIndex), flags_(flags) {}
  ~KivSolutionOperationsI() override;
  KivSolutionOperationsI(const KivSolutionOperationsI&) = delete;
  KivSolutionOperationsI& operator=(const KivSolutionOperationsI&) = delete;

  virtual KivSolutionOperationsI* makeClone(KivGenAlloc* allocator) const = 0;
  // Copies the algorithm's current value of the element's extractable into the element.
  virtual void store(KivAlgorithmI* algorithm, KivSolutionElementI* element) = 0;
  // Hands the element's stored value to the algorithm.
  virtual void restore(KivAlgorithmI* algorithm, KivSolutionElementI* element) = 0;
  virtual bool isFeasible(KivAlgorithmI* algorithm, KivSolutionElementI* element) = 0;

  KivInt getTypeIndex() const { return typeIndex_; }
  std::uint32_t getFlags() const { return flags_; }
  void setFlags(std::uint32_t flags) { flags_ = flags; }

protected:
  KivInt typeIndex_;
  std::uint32_t flags_;
};

// The operations of classes without an entry: the element's own store, restore and isFeasible.
class KivDefaultSolutionOperationsI : public KivSolutionOperationsI {
public:
  using KivSolutionOperationsI::KivSolutionOperationsI;
  ~KivDefaultSolutionOperationsI() override;
  KivSolutionOperationsI* makeClone(KivGenAlloc* allocator) const override;
  void store(KivAlgorithmI* algorithm, KivSolutionElementI* element) override;
  void restore(KivAlgorithmI* algorithm, KivSolutionElementI* element) override;
  bool isFeasible(KivAlgorithmI* algorithm, KivSolutionElementI* element) override;
};

class KivSolutionManagerI : public KivPlugIn {
  KIV_RTTI_DECLARE(KivSolutionManagerI)
public:
  // The manager of an algorithm: empty table, default operations (type index 0, flags 0) from the
  // environment's allocator.
  explicit KivSolutionManagerI(KivAlgorithmI* algorithm);
  // A manager owned by a solution: no algorithm, no table, no default operations.
  explicit KivSolutionManagerI(KivEnvI* env);
  // Deletes every owned entry once, the default operations, then gives the table back.
  ~KivSolutionManagerI() override;
  KivSolutionManagerI(const KivSolutionManagerI&) = delete;
  KivSolutionManagerI& operator=(const KivSolutionManagerI&) = delete;

  // Makes the table cover the index (doubling its length, new entries holding the default
  // operations), then stores the operations there. The previous entry is not deleted.
  void setOperations(KivInt typeIndex, KivSolutionOperationsI* operations);
  // Clones (on this manager's environment) every entry of the other manager that is not the
  // other's default operations, each stored at its own type index.
  void copyOperationsFrom(const KivSolutionManagerI* other);
  // The entry at the index when the table covers it, else the default operations.
  KivSolutionOperationsI* getOperations(KivInt typeIndex) const;
  // Sets the store-unextracted bit of the entry at the index; KivWrongUsage when the table does
  // not cover it.
  void setStoreUnextracted(KivInt typeIndex);

  KivAlgorithmI* getAlgorithm() const { return algorithm_; }
  KivInt getLength() const { return length_; }
  KivSolutionOperationsI* getDefaultOperations() const { return default_; }

  // A new manager for the algorithm, stored in the algorithm and filed in the environment's
  // plug-in registry under the name (where it receives the add-ons of that name).
  static KivSolutionManagerI* InstallSolutionManager(KivAlgorithmI* algorithm, const char* name);
  // Unless the environment is ending: unfiles the algorithm's manager from the name, deletes it and
  // clears the algorithm's field. Nothing when the algorithm has no manager.
  static void RemoveSolutionManager(KivAlgorithmI* algorithm, const char* name);

private:
  KivAlgorithmI* algorithm_ = nullptr;
  KivSolutionOperationsI** table_ = nullptr;
  KivInt length_ = 0;
  KivSolutionOperationsI* default_ = nullptr;
};

// An add-on carrying one operations object (owned) into every solution manager filed under its
// name: the manager receives a clone at the clone's type index.
class KivSolutionManagerPlugIn : public KivPlugInAddon {
  KIV_RTTI_DECLARE(KivSolutionManagerPlugIn)
public:
  explicit KivSolutionManagerPlugIn(KivEnvI* env) : KivPlugInAddon(env) {}
  // Deletes the operations it carries.
  ~KivSolutionManagerPlugIn() override;

  // A solution manager with an algorithm receives a clone of the operations (made on the
  // environment of the manager's algorithm); any other plug-in is ignored.
  void attachTo(KivPlugIn* plugIn) override;
  // Nothing.
  void detachFrom(KivPlugIn* plugIn) override;

  KivSolutionOperationsI* getOperations() const { return operations_; }
  // Takes the operations over (deleting those carried so far).
  void setOperations(KivSolutionOperationsI* operations);

private:
  KivSolutionOperationsI* operations_ = nullptr;
};

// Base of the objects through which a model evaluator reads the values of a solution.
class KivModelEvaluatorSolutionGetterBaseI : public KivRttiEnvObjectI {
  KIV_RTTI_DECLARE(KivModelEvaluatorSolutionGetterBaseI)
public:
  KivModelEvaluatorSolutionGetterBaseI(KivEnvI* env, void* object) : KivRttiEnvObjectI(env), object_(object) {}
  ~KivModelEvaluatorSolutionGetterBaseI() override;
  void* getObject() const { return object_; }

private:
  void* object_;
};
