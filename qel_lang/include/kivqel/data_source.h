// Data sources of a model object.
#pragma once

#include "kiv/rtti.h"

class KivQelDataHandlerI;
class KivQelErrorHandlerI;

// A source of data for the elements of a model.
class KivQelDataSourceI : public KivRttiEnvObjectI {
  KIV_RTTI_DECLARE(KivQelDataSourceI)
public:
  // The name is copied into the environment.
  KivQelDataSourceI(KivEnvI* env, const char* name);
  ~KivQelDataSourceI() override;

  const char* getName() const { return name_; }

private:
  const char* name_;
};

// A data source that reads a QEL data file.
class KivQelDataFileReaderI : public KivQelDataSourceI {
  KIV_RTTI_DECLARE(KivQelDataFileReaderI)
public:
  KivQelDataFileReaderI(KivEnvI* env, const char* fileName);
  ~KivQelDataFileReaderI() override;

  // Parses the file into the handler's events and then sends it endDataSource; diagnostics go to
  // the error handler. The file is closed however the parse ends.
  void read(KivQelErrorHandlerI* errorHandler, KivQelDataHandlerI* handler);
};
