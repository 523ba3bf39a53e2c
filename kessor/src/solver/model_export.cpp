// Export and dump of the model in the CP model text format: the file name check, the engine
// brought up to date, and the write under the process-wide engine mutex, every failure turned into
// one of the four export errors.
#include <cstring>
#include <fstream>

#include "zovp/la/la_model.h"
#include "zovp/solver/cp.h"
#include "zovp/solver/solver.h"

void KivCP::exportModel(const char* fileName) const { checked()->writeModelFile(fileName, true); }

void KivCP::dumpModel(const char* fileName) const { checked()->writeModelFile(fileName, false); }

void KivCPI::writeModelFile(const char* fileName, bool exportFlag) {
  std::size_t length = fileName ? std::strlen(fileName) : 0;
  if (length < 4 || std::strcmp(fileName + length - 4, ".ksr") != 0)
    throw KivErrorFileNameNotKSR("File name must have .ksr extension.");
  std::ofstream file(fileName, std::ios::out | std::ios::trunc);
  if (!file) throw KivErrorOpeningFileForExport("Error opening file for export");
  writeModel(file, exportFlag);
}

void KivCPI::writeModel(std::ostream& os, bool exportFlag) {
  if (!hasModel()) throw KivErrorNoModel("No model specified");
  if (laModel_ && (stage_ == Extracted || stage_ == Searched)) {
    // Phases set since the extraction are converted so that the search part shows them.
    const KivArrayI* inForce = searchPhasesAlt_ && searchPhasesAlt_->getSize() > 0 ? searchPhasesAlt_ : searchPhases_;
    if (inForce && inForce->getSize() > 0 && phaseList_.size == 0 && !isTimeLimitReached()) convertSearchPhases();
  } else {
    extractAll();
  }
  if (!os) throw KivIOErrorWritingModel("I/O error while writing model.");
  if (!laModel_) throw KivErrorNoModel("No model specified");
  {
    ZovGlobalMutexLock();
    struct Unlock {
      ~Unlock() { ZovGlobalMutexUnlock(); }
    } unlock;
    laModel_->write(os, this, exportFlag ? 2 : 0, searchState_ != 0);
  }
  if (!os) throw KivIOErrorWritingModel("I/O error while writing model.");
}
