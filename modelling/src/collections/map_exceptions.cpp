/*
 * Builds the messages for failed map accesses and mismatched map sizes. The text depends on
 * whether a context was given: with one, the message starts from the display of that context, and
 * without one the out-of-bound error describes the key and the map's first indexer instead.
 * getMessage() formats through a local stream and keeps the result in text_, so the returned
 * pointer stays good until the next getMessage() on the same exception or its destruction.
 */
#include "kiv/map_exceptions.h"

#include <ostream>
#include <sstream>

#include "kiv/data_collection.h"
#include "kiv/extractable.h"
#include "kiv/map.h"

KivMapException::KivMapException(KivAbstractMapI* map, KivExtractableI* context)
    : KivException("KivMapException"), map_(map), context_(context) {}

KivMapException::~KivMapException() = default;

void KivMapException::writeIndexer(std::ostream& os) const {
  // With no map or no first indexer nothing is written, so callers can use this without testing
  // either.
  KivDiscreteDataCollectionI* indexer = map_ ? map_->getFirstIndexer() : nullptr;
  if (indexer) indexer->display(os);
}

void KivMapException::print(std::ostream& os) const {
  if (context_) {
    os << "In ";
    context_->display(os);
    os << std::endl;
  } else {
    os << "KivMapException: invalid exception because context is not set" << std::endl;
  }
  os << "Error when accessing the map:" << std::endl;
  if (map_) map_->display(os);
}

// The null context passed to the base is what later makes getMessage() choose the key and indexer
// wording.
KivMapOutOfBoundException::KivMapOutOfBoundException(KivAbstractMapI* map, const KivQelObject& key)
    : KivMapException(map, nullptr), key_(key) {}

KivMapOutOfBoundException::KivMapOutOfBoundException(KivAbstractMapI* map, const KivQelObject& key,
                                                     KivExtractableI* context)
    : KivMapException(map, context), key_(key) {}

KivMapOutOfBoundException::~KivMapOutOfBoundException() = default;

const char* KivMapOutOfBoundException::getMessage() const {
  std::ostringstream os;
  // print() without a context would report an invalid exception, so that case is worded here
  // instead.
  if (context_) {
    print(os);
  } else {
    os << "KivMapOutOfBoundException: Out of bounds when accessing element in the map indexed with" << std::endl;
    writeIndexer(os);
    os << " with the following mapIndex: ";
    key_.display(os);
  }
  os << std::endl;
  // The characters must live in a member, because a pointer into the temporary returned by
  // os.str() would dangle once this method returns.
  text_ = os.str();
  return text_.c_str();
}

void KivMapOutOfBoundException::print(std::ostream& os) const {
  if (context_) {
    os << "In ";
    context_->display(os);
    os << std::endl;
    key_.display(os);
    os << " is out of bounds when accessing element in the map indexed with" << std::endl;
    writeIndexer(os);
    return;
  }
  os << "KivMapOutOfBoundException: invalid exception because context is not set" << std::endl;
  os << "Out of bounds when accessing element in the map indexed with" << std::endl;
  writeIndexer(os);
  os << " with the following mapIndex: ";
  key_.display(os);
}

KivMapsDimensionException::KivMapsDimensionException(KivInt firstSize, KivInt secondSize, const char* firstName,
                                                     const char* secondName)
    : KivException(), firstSize_(firstSize), firstName_(firstName), secondSize_(secondSize), secondName_(secondName) {}

KivMapsDimensionException::~KivMapsDimensionException() = default;

const char* KivMapsDimensionException::getMessage() const {
  std::ostringstream os;
  print(os);
  text_ = os.str();
  return text_.c_str();
}

// Sizes 3 and 5 give "bad map sizes 3 5".
void KivMapsDimensionException::print(std::ostream& os) const {
  os << "bad map sizes " << firstSize_ << " " << secondSize_ << std::endl;
}
