// Errors of map accesses: KivMapException names the map (for a multi-dimensional map, the level
// whose first indexer refused the key) and optionally the modelling object in whose evaluation the
// access failed; KivMapOutOfBoundException adds the key that was not found; KivMapsDimensionException
// reports two maps whose shapes should agree and do not.
#pragma once

#include <iosfwd>
#include <string>

#include "kiv/exception.h"
#include "kiv/qel_object.h"
#include "kiv/types.h"

class KivAbstractMapI;
class KivExtractableI;

class KivMapException : public KivException {
public:
  // The map and the context (null allowed); neither is owned.
  KivMapException(KivAbstractMapI* map, KivExtractableI* context);
  KivMapException(const KivMapException&) = default;
  KivMapException& operator=(const KivMapException&) = default;
  ~KivMapException() override;

  // "In " and the context's display, or "KivMapException: invalid exception because context is not
  // set"; then "Error when accessing the map:" and the map's display.
  void print(std::ostream& os) const override;

  KivAbstractMapI* getMap() const { return map_; }
  KivExtractableI* getContext() const { return context_; }

protected:
  // The display of the failed level's first indexer.
  void writeIndexer(std::ostream& os) const;

  KivAbstractMapI* map_;
  KivExtractableI* context_;
};

class KivMapOutOfBoundException : public KivMapException {
public:
  KivMapOutOfBoundException(KivAbstractMapI* map, const KivQelObject& key);
  KivMapOutOfBoundException(KivAbstractMapI* map, const KivQelObject& key, KivExtractableI* context);
  KivMapOutOfBoundException(const KivMapOutOfBoundException&) = default;
  KivMapOutOfBoundException& operator=(const KivMapOutOfBoundException&) = default;
  ~KivMapOutOfBoundException() override;

  // The text, built afresh at each call and kept by the exception.
  const char* getMessage() const override;
  void print(std::ostream& os) const override;

  const KivQelObject& getKey() const { return key_; }

private:
  KivQelObject key_;
  mutable std::string text_;
};

class KivMapsDimensionException : public KivException {
public:
  KivMapsDimensionException(KivInt firstSize, KivInt secondSize, const char* firstName, const char* secondName);
  KivMapsDimensionException(const KivMapsDimensionException&) = default;
  KivMapsDimensionException& operator=(const KivMapsDimensionException&) = default;
  ~KivMapsDimensionException() override;

  // "bad map sizes ", the first size, " ", the second size, a line end.
  const char* getMessage() const override;
  void print(std::ostream& os) const override;

  KivInt getFirstSize() const { return firstSize_; }
  const char* getFirstName() const { return firstName_; }
  KivInt getSecondSize() const { return secondSize_; }
  const char* getSecondName() const { return secondName_; }

private:
  KivInt firstSize_;
  const char* firstName_;
  KivInt secondSize_;
  const char* secondName_;
  mutable std::string text_;
};
