// Error reports by kind: each turns one exception class of the modelling layer and the solvers
// into a diagnostic of its own key, reported as an error, or as a warning when asked, through the
// counted entry points of the error handler.
#pragma once

#include <span>
#include <typeinfo>

#include "kiv/types.h"

class KivAlgorithmI;
class KivExtractableI;
class KivQelErrorHandlerI;
class KivQelLocationI;
class KivQuietException;

// The location property ("__QEL_location") of a generated object, or KivQelUnknownLocation.
const KivQelLocationI* KivQelGetLocation(const KivExtractableI* object);

class KivQelErrorReports {
public:
  // Reports the exception by its class when it is one of the reported classes; answers false
  // (nothing reported) for any other exception.
  static bool report(KivQelErrorHandlerI& handler, const KivQuietException& exception, const KivQelLocationI* location,
                     bool warning);
  // "GENERATE_103-LOADER_CANNOT_EXTRACT": the algorithm name ("QEL" when none) and the object,
  // at the object's location; nothing for a null object.
  static void reportCannotExtract(KivQelErrorHandlerI& handler, const KivExtractableI* object,
                                  const char* algorithmName, bool warning);
  // The name of an algorithm by its "__QEL_algorithm" mark: "QEL", "SORVO(default)", "SORVO", "CP".
  static const char* AlgorithmName(const KivAlgorithmI* algorithm);
};

// The table of the reports by exception class: one row a reported class, with the report of that
// class. An exception is reported by the row of its own class, else by the first row of a class it
// derives from; an exception of no reported class has no row.
class KivQelExceptionReports {
public:
  using Report = void (*)(KivQelErrorHandlerI& handler, const KivQuietException& exception,
                          const KivQelLocationI* location, bool warning);
  struct Row {
    const std::type_info* type;
    bool (*matches)(const KivQuietException& exception);
    Report report;
  };

  // The row of the class Exception reported by Reporter, a function of that class.
  template <class Exception, auto Reporter>
  static constexpr Row row() {
    return Row{&typeid(Exception),
               [](const KivQuietException& e) { return dynamic_cast<const Exception*>(&e) != nullptr; },
               [](KivQelErrorHandlerI& handler, const KivQuietException& e, const KivQelLocationI* location,
                  bool warning) { Reporter(handler, dynamic_cast<const Exception&>(e), location, warning); }};
  }

  static std::span<const Row> rows();
  // The row that reports the exception, or null.
  static const Row* find(const KivQuietException& exception);
};
