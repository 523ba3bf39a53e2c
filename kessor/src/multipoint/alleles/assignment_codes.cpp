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

namespace {
// The position of the value among the domain's ascending values (the nearest one above when it is
// not one of them, the last one above them all).
std::uint64_t assignmentCodesPosition(const KivEASavedIntVarDomainI* domain, std::int64_t value) {
  std::int64_t lo = 0;
  std::int64_t hi = domain->getSize() - 1;
  while (lo < hi) {
    const std::int64_t mid = lo + (hi - lo) / 2;
    if (domain->getValue(mid) < value)
      lo = mid + 1;
    else
      hi = mid;
  }
  return static_cast<std::uint64_t>(lo);
}
}  // namespace

std::uint64_t KivAssignmentValueCodeOf(KivCPI* solver, const KivEASavedIntVarDomainI* domain, std::int64_t value,
                                       int encoding, std::uint64_t bound) {
  const std::uint64_t lo = static_cast<std::uint64_t>(domain->getMin());
  std::uint64_t span = static_cast<std::uint64_t>(domain->getMax()) - lo + 1;
  std::uint64_t code = static_cast<std::uint64_t>(value) - lo;
  // A domain with holes is read by position modulo its size: the code is the value's position.
  const auto size = static_cast<std::uint64_t>(domain->getSize());
  if (size != span) {
    span = size;
    code = assignmentCodesPosition(domain, value);
  }
  const std::uint64_t quotient = span ? bound / span : 0;
  if (quotient > 1)
    code += span * static_cast<std::uint64_t>(KivAlleleRandom(solver, static_cast<std::int64_t>(quotient)));
  return encoding == 2 ? KivGenomeAllocatorI::grayEncode(code) : code;
}
