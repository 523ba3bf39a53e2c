#include <fstream>

#include "kivqel/data_handler.h"
#include "kivqel/data_source.h"
#include "kivqel/location.h"
#include "kivqel/private/data_parser.h"

const KivQelLocationI* KivQelDataFileReaderI::getLocation() const {
  if (activeParser_ == nullptr) return &KivQelUnknownLocation;
  return activeParser_->getScanner().makeLocation(nullptr);
}

void KivQelDataFileReaderI::read(KivQelErrorHandlerI* errorHandler, KivQelDataHandlerI* handler) {
  // The elements read keep their locations in the file after the read: the reader is one more
  // holder of them (given back by the destructor when the read does not complete).
  KivQelRetainLocations(getEnv(), getName());
  {
    // The stream closes the file when the parse ends, also by an exception.
    std::ifstream file(getName(), std::ios::in | std::ios::binary);
    KivQelDataParser parser(errorHandler, handler);
    // The parser answers the reader's location while it reads; a read that raises is incomplete.
    struct Active {
      KivQelDataFileReaderI& reader;
      ~Active() { reader.activeParser_ = nullptr; }
    } active{*this};
    activeParser_ = &parser;
    incomplete_ = true;
    parser.parse(file, getName());
    incomplete_ = false;
  }
  handler->endDataSource(this);
}
