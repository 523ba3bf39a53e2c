/*
 * Gives expressions their plain fallbacks, such as printing the address and matching no key, along
 * with type numbering and the printing of integer bounds.
 */
#include "zovp/kernel/int_expr.h"

#include <atomic>
#include <ostream>

#include "zovp/kernel/linear_row.h"
#include "zovp/kernel/manager.h"

// The first index is 1, and the atomic counter keeps indices distinct across threads.
std::int64_t ZovNewTypeIndex() {
  static std::atomic<std::int64_t> counter{0};
  return ++counter;
}

ZovKSRExprI::~ZovKSRExprI() = default;

void ZovKSRExprI::display(std::ostream& os) const { os << static_cast<const void*>(this); }

bool ZovKSRExprI::represents(const void*) const { return false; }

std::int64_t ZovKSRExprI::getExistsHashCode() const {
  manager_->getErrorReporter()->reportExpr(25, "internal error", "getExistsHashCode", nullptr);
  return 0;
}

std::ostream& operator<<(std::ostream& os, const ZovKSRExprI& expr) {
  expr.display(os);
  return os;
}

void ZovPrintIntBound(std::ostream& os, std::int64_t value) {
  if (value == ZovIntMax)
    os << "+IntMax";
  else if (value == -ZovIntMax)
    os << "-IntMax";
  else
    os << value;
}

const char* ZovKSRIntExpI::getName() const { return name_ ? name_->name : nullptr; }

// The expression enters the row as one term with factor k.
void ZovKSRIntExpI::addLinearTerms(ZovLinearRow& row, __int128 k) const { row.addTerm(this, k); }
