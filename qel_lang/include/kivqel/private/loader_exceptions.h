// The exceptions of the loader's walk and the order property it puts on set expressions.
#pragma once

#include <iosfwd>

#include "kiv/exception.h"
#include "kiv/properties.h"
#include "kivqel/exception.h"

class KivExtractableI;

// A name that is neither bound nor a visible element where it is read ("GENERATE_210").
class ElementNotAvailable : public KivQelExceptionImpl {
public:
  ElementNotAvailable(const char* name, const KivQelLocationI* location);
  ElementNotAvailable(const ElementNotAvailable& other) = default;
  ElementNotAvailable& operator=(const ElementNotAvailable&) = delete;
  ~ElementNotAvailable() override;
};

// Ends the loader's walk right after the data is loaded when only the data is wanted; not an error.
class DataOnlyException : public KivException {
public:
  DataOnlyException() = default;
  DataOnlyException(const DataOnlyException&) = default;
  DataOnlyException& operator=(const DataOnlyException&) = default;
  ~DataOnlyException() override;
};

// The order a sorted or reversed set declaration asks of its set expression: 11 ascending, 12
// descending (10 plain). Named "SortSet"; it is never cloned with its expression.
class KivSortSetPropertyI : public KivNamedPropertyI {
  KIV_RTTI_DECLARE(KivSortSetPropertyI)
public:
  KivSortSetPropertyI(KivGenAlloc* memoryManager, std::int32_t order);
  ~KivSortSetPropertyI() override;
  KivSortSetPropertyI(const KivSortSetPropertyI&) = delete;
  KivSortSetPropertyI& operator=(const KivSortSetPropertyI&) = delete;

  // "SortSet"
  const char* getName() const override;
  // KivWrongUsage "can not clone this property".
  KivNamedPropertyI* makeClone(KivGenAlloc* memoryManager) const override;
  std::int32_t getOrder() const { return order_; }

private:
  std::int32_t order_;
};

// Attaches the order (11 or 12) to a set expression, replacing an order it had.
void KivQelSetSortOrder(KivExtractableI* expression, std::int32_t order);
