/*
 * Formats, stores and echoes diagnostics. A report looks up its id in the catalogue, expands the
 * row's format with the arguments and files the text in the error or warning store, where a count
 * per id limits repeats. Stored errors stay silent until raiseErrors hands them over in an
 * exception.
 */
#include "zovp/diagnostics/messages.h"

#include <algorithm>
#include <ostream>
#include <sstream>

#include "zovp/kernel/cp_exceptions.h"
#include "zovp/kernel/solver_link.h"

ZovFormatter::~ZovFormatter() = default;
ZovMessageSubjectI::~ZovMessageSubjectI() = default;

void ZovLaIntervalFormatter::print(std::ostream& os) const { os << '[' << a_ << ", " << b_ << ')'; }

// Equal ends print as one number: 3 and 3 give 3, while 3 and 5 give 3..5.
void ZovLaIntRangeFormatter::print(std::ostream& os) const {
  os << a_;
  if (b_ != a_) os << ".." << b_;
}

// The source position comes first, with the other position in parentheses when both are present.
// With neither file set nothing is printed.
void ZovPrintLocation(std::ostream& os, const ZovLaLocation& location) {
  if (location.sourceFile) {
    os << location.sourceFile << ':' << location.sourceLine;
    if (location.file) os << '(' << location.file << ':' << location.line << ':' << location.column << ')';
  } else if (location.file) {
    os << location.file << ':' << location.line << ':' << location.column;
  }
}

// The letter after the percent sign only marks a place; the argument's own kind decides how it
// prints, so a text passed for %d still prints as text. Places beyond the last argument print
// nothing, and surplus arguments are ignored.
void ZovStreamPrintf(std::ostream& os, const char* format, std::initializer_list<ZovPrintfArg> args) {
  if (!format) return;
  const ZovPrintfArg* next = args.begin();
  auto take = [&]() -> const ZovPrintfArg* { return next != args.end() ? next++ : nullptr; };
  for (const char* p = format; *p; ++p) {
    if (*p != '%') {
      os << *p;
      continue;
    }
    char c = p[1];
    if (c == '\0') {
      os << '%';
      return;
    }
    ++p;
    switch (c) {
      case 'd':
      case 'f':
      case 's':
      case 'w':
        if (const ZovPrintfArg* a = take()) {
          switch (a->kind) {
            case ZovPrintfArg::Int:
              os << a->i;
              break;
            case ZovPrintfArg::Float: {
              // The stream belongs to the caller, so its precision is put back after the number.
              std::streamsize precision = os.precision(20);
              os << a->f;
              os.precision(precision);
              break;
            }
            case ZovPrintfArg::Text:
              if (a->s) os << a->s;
              break;
            case ZovPrintfArg::Formatter:
              a->w->print(os);
              break;
          }
        }
        break;
      case '%':
        os << '%';
        break;
      // An unknown letter is copied with its percent sign and uses up no argument.
      default:
        os << '%' << c;
    }
  }
}

// ---------------------------------------------------------------------------------------------
// Catalogue

const ZovMessageRow* ZovMessageTable::begin() { return ZovMessageCatalogue; }
const ZovMessageRow* ZovMessageTable::end() { return ZovMessageCatalogue + Size; }

// The binary search needs the catalogue sorted by ascending id. An id without a row gives null.
const ZovMessageRow* ZovMessageTable::find(std::int64_t id) {
  const ZovMessageRow* row =
      std::lower_bound(begin(), end(), id, [](const ZovMessageRow& r, std::int64_t key) { return r.id < key; });
  return row != end() && row->id == id ? row : nullptr;
}

// ---------------------------------------------------------------------------------------------
// Stores

void ZovMessageStore::add(std::int64_t id, const ZovLaLocation& location, const KivExtractableI* object,
                          std::string text) {
  records_.push_back(ZovMessageRecord{id, location, object, std::move(text)});
  // Counters are indexed directly by id, so ids must not be negative, and the vector grows to the
  // largest id seen.
  if (id >= static_cast<std::int64_t>(counters_.size())) counters_.resize(static_cast<std::size_t>(id) + 1, 0);
  ++counters_[static_cast<std::size_t>(id)];
}

std::string ZovMessageStore::makeText() const {
  std::ostringstream os;
  for (const ZovMessageRecord& r : records_) {
    if (r.location.isKnown()) {
      ZovPrintLocation(os, r.location);
      os << ": ";
    }
    os << r.text << '\n';
  }
  return os.str();
}

// ---------------------------------------------------------------------------------------------
// Manager

const char* const ZovMessageManager::WarningsSuppressed =
    "   Too many warnings of this type. Suppressing further warnings of this type.";
const char* const ZovMessageManager::ErrorsSuppressed =
    "   Too many errors of this type. Suppressing further errors of this type.";

ZovMessageManager::ZovMessageManager(ZovKernelSolverI* owner, std::uint64_t warningLevel)
    : owner_(owner), warningLevel_(warningLevel), errors_(new ZovMessageStore), warnings_(nullptr) {
  // The destructor does not run when a constructor throws, so the first store has to be freed
  // here.
  try {
    warnings_ = new ZovMessageStore;
  } catch (...) {
    delete errors_;
    throw;
  }
}

ZovMessageManager::~ZovMessageManager() {
  delete errors_;
  delete warnings_;
}

// Unknown ids and warnings above the current level are dropped silently. Either a subject or a
// location must be given: location is dereferenced when subject is null.
void ZovMessageManager::reportRow(std::int64_t id, const ZovLaLocation* location, const ZovMessageSubjectI* subject,
                                  std::initializer_list<ZovPrintfArg> args) {
  const ZovMessageRow* row = ZovMessageTable::find(id);
  if (!row) return;
  if (row->warning && warningLevel_ < static_cast<std::uint64_t>(row->level)) return;
  ZovMessageStore& store = row->warning ? *warnings_ : *errors_;
  // The suppression notice is stored under the same id. Were Limit 3, the third message would
  // bring the count to 3 and the notice to 4, and from then on this test drops the id.
  if (store.getCount(id) > Limit) return;
  std::ostringstream text;
  ZovStreamPrintf(text, row->format, args);
  ZovLaLocation where = subject ? subject->getLocation() : *location;
  const KivExtractableI* object = subject ? subject->getSourceObject() : nullptr;
  std::string message = text.str();
  // Echoing comes before storing because add takes the message by move.
  if (row->warning && echoWarnings_) printWarning(where, subject, message);
  store.add(id, where, object, std::move(message));
  if (store.getCount(id) == Limit) {
    store.add(id, ZovLaLocation{}, nullptr, row->warning ? WarningsSuppressed : ErrorsSuppressed);
    if (row->warning && echoWarnings_ && owner_) owner_->kernelWarning() << WarningsSuppressed << std::endl;
  }
}

void ZovMessageManager::printWarning(const ZovLaLocation& location, const ZovMessageSubjectI* subject,
                                     const std::string& text) {
  if (!owner_) return;
  std::ostringstream prefix;
  if (location.isKnown()) {
    ZovPrintLocation(prefix, location);
    prefix << ": ";
  }
  prefix << "Warning"
         << ": ";
  std::ostream& os = owner_->kernelWarning();
  os << prefix.str() << text << std::endl;
  if (printObjects_ && subject) {
    // Indents the object by the width of the prefix plus two, placing it under the warning text.
    os << std::string(prefix.str().size() + 2, ' ');
    subject->writeObject(os);
    os << std::endl;
  }
}

// The new store is made before the throw, so the manager can go on collecting. The old one leaves
// with the exception and is no longer freed by this manager.
void ZovMessageManager::raiseErrors() {
  ZovMessageStore* taken = errors_;
  errors_ = new ZovMessageStore;
  throw ZovCPExceptions::PresolveException(taken);
}
