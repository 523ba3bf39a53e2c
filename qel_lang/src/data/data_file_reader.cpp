#include <fstream>

#include "kivqel/data_handler.h"
#include "kivqel/data_source.h"
#include "kivqel/private/data_parser.h"

void KivQelDataFileReaderI::read(KivQelErrorHandlerI* errorHandler, KivQelDataHandlerI* handler) {
  {
    // The stream closes the file when the parse ends, also by an exception.
    std::ifstream file(getName(), std::ios::in | std::ios::binary);
    KivQelDataParser parser(errorHandler, handler);
    parser.parse(file, getName());
  }
  handler->endDataSource(this);
}
