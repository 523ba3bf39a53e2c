// The genes of integer variables: an allele names a variable and a value through two codes, each
// read through its encoding (discrete, binary or Gray), and says how the variable relates to the
// value (equal, at most, at least, nearest); its factory over the tree encoding's integer variables.
#pragma once

#include <cstdint>
#include <iosfwd>

#include "zovp/multipoint/encoding/encoded_variables.h"
#include "zovp/multipoint/genomes/genomes.h"

class KivSavedNumVarI;
class KivEASavedIntVarDomainI;

class KivKSREAAssignmentFactoryI;

class KivKSREAAssignmentI : public KivAlleleI {
public:
  enum Relation : std::int32_t { Equal = 0, AtMost = 1, AtLeast = 2, Nearest = 3 };
  // Kinds word: bits 0-1 relation, 2-3 variable encoding, 4-5 value encoding.
  KivKSREAAssignmentI(KivKSREAAssignmentFactoryI* factory, std::int32_t relation, std::int32_t variableEncoding,
                      std::uint64_t variableCode, std::int32_t valueEncoding, std::uint64_t valueCode);
  ~KivKSREAAssignmentI() override;
  // The variable's encoding letter, ":", its name, the relation, the value's encoding letter, ":",
  // the value, " phase: " and the phase.
  void display(std::ostream& os) const override;
  KivAlleleI* mutate() override;
  int execute(int restore) override;
  bool holds(KivSolutionI* solution) const override;
  std::int64_t getPhase() const override;

  std::int32_t getRelation() const { return static_cast<std::int32_t>(kinds_ & 3); }
  std::int32_t getVariableEncoding() const { return static_cast<std::int32_t>((kinds_ >> 2) & 3); }
  std::int32_t getValueEncoding() const { return static_cast<std::int32_t>((kinds_ >> 4) & 3); }
  std::uint64_t getVariableCode() const { return variableCode_; }
  std::uint64_t getValueCode() const { return valueCode_; }
  // The decoded variable index and value.
  std::int64_t getVariableIndex() const;
  std::int64_t getValue() const;
  // The relation applied: equal for a variable whose initial domain has at most 2 values.
  std::int32_t getEffectiveRelation() const;

private:
  KivKSREAAssignmentFactoryI* assignments() const;
  std::uint64_t kinds_;
  std::uint64_t variableCode_;
  std::uint64_t valueCode_;
};

class KivKSREAAssignmentFactoryI : public KivAlleleFactoryI {
public:
  // Over the tree encoding's integer variables (their initial domains must be saved).
  KivKSREAAssignmentFactoryI(KivGenAlloc* memoryManager, KivCPI* solver, ZovEATreeEncodingI* encoding,
                             const KivEAEncodedIntVar* variables, std::int64_t count);
  ~KivKSREAAssignmentFactoryI() override;
  KivAlleleI* makeRandomAllele() override;
  void encode(void* pool, ZovEADoublingArray<KivGenomeI*>* forest, std::int64_t locus) override;
  void synthesize(KivSolutionI* solution, ZovEADoublingArray<KivGenomeI*>* forests, std::int64_t count,
                  std::int64_t locus) override;
  std::uint64_t getSize() const override { return static_cast<std::uint64_t>(count_); }
  // A leaf whose allele bounds variable i by the saved variable's maximum (type 1) or minimum
  // (types 0, 2, 3), with relation = type.
  virtual KivKSREALeafI* makeBoundAllele(std::int64_t locus, std::int64_t index, const KivSavedNumVarI* saved,
                                         std::int32_t type);

  std::int64_t valueOf(std::int64_t index, std::int32_t valueEncoding, std::uint64_t valueCode) const;
  std::uint64_t valueCodeOf(std::int64_t index, std::int64_t value, std::int32_t valueEncoding) const;
  std::int64_t getCount() const { return count_; }
  const KivEAEncodedIntVar& getVariable(std::int64_t index) const { return variables_[index]; }
  const KivEASavedIntVarDomainI* getDomain(std::int64_t index) const;
  std::int64_t getPhaseOf(std::int64_t index) const;
  bool hasPhases() const;
  std::uint64_t getVariableCodeBound() const { return variableCodeBound_; }
  std::uint64_t getValueCodeBound() const { return valueCodeBound_; }
  bool isApproximate() const { return approximate_; }

private:
  // The allele of (relation, random encodings, index, value), as encode and makeBoundAllele make it
  // (the variable encoding is drawn first unless valueEncodingFirst).
  KivKSREAAssignmentI* makeAllele(std::int32_t relation, std::int64_t index, std::int64_t value,
                                  bool valueEncodingFirst);
  const KivEAEncodedIntVar* variables_;
  std::int64_t count_;
  std::uint64_t variableCodeBound_;
  std::uint64_t valueCodeBound_;
  bool approximate_;
};
