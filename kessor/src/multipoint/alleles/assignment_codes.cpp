#include "zovp/multipoint/alleles/assignment_codes.h"

#include "zovp/multipoint/alleles/allele_rules.h"
#include "zovp/multipoint/genomes/genomes.h"
#include "zovp/multipoint/model/ea_solution_data.h"

std::uint64_t KivAssignmentReadCode(int encoding, std::uint64_t code) {
  return encoding == 2 ? KivGenomeAllocatorI::grayDecode(code) : code;
}

std::int64_t KivAssignmentValueOf(const KivEASavedIntVarDomainI* domain, int encoding, std::uint64_t code) {
  const auto size = static_cast<std::uint64_t>(domain->getSize());
  return domain->getValue(static_cast<std::int64_t>(KivAssignmentReadCode(encoding, code) % size));
}

std::uint64_t KivAssignmentValueCodeOf(KivCPI* solver, const KivEASavedIntVarDomainI* domain, std::int64_t value,
                                       int encoding, std::uint64_t bound) {
  const std::uint64_t lo = static_cast<std::uint64_t>(domain->getMin());
  const std::uint64_t span = static_cast<std::uint64_t>(domain->getMax()) - lo + 1;
  const std::uint64_t quotient = bound / span;
  std::uint64_t code = static_cast<std::uint64_t>(value) - lo;
  if (quotient > 1)
    code += span * static_cast<std::uint64_t>(KivAlleleRandom(solver, static_cast<std::int64_t>(quotient)));
  return encoding == 2 ? KivGenomeAllocatorI::grayEncode(code) : code;
}
