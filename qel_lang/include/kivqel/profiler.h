// The section profiler: a tree of named sections with their times and memory figures, opened and
// closed by the model object around its phases and by the solvers around their own. Measurement
// providers on a stack give the figures; the profiler's own bookkeeping can be left out of them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "kiv/types.h"
#include "kivqel/settings.h"

class KivAlgorithmI;
class KivCPI;
class KivQelCPProfilerI;
class KivQelLocationI;
class KivSorvoI;

// Section kinds.
enum KivQelSectionKind : int {
  KivQelSectionReadDefinition = 0,
  KivQelSectionLoadModel = 1,
  KivQelSectionLoadData = 2,
  KivQelSectionPreProcessing = 3,
  KivQelSectionAssert = 4,
  KivQelSectionExtract = 5,
  KivQelSectionObjective = 6,
  KivQelSectionPostProcessing = 7,
  KivQelSectionPublishResults = 8,
  KivQelSectionForceUsage = 9,
  KivQelSectionUser = 10,
  KivQelSectionSorvo = 11,
  KivQelSectionCP = 12,
  KivQelSectionDosk = 13,
  KivQelSectionEnd = 14,
  KivQelSectionOther = 15,
  KivQelSectionInit = 16,
  KivQelSectionExecute = 17,
  KivQelSectionRoot = 18,
};

// The name of a section kind ("READ_DEFINITION" ... "ROOT"; "?" for any other kind).
const char* KivQelSectionName(int kind);

class KivQelSectionProfilerI : public KivQelProfilerI {
public:
  // Measures time and memory for the sections opened while it is on top of the stack.
  class InfoProvider {
  public:
    virtual ~InfoProvider();
    // now() minus the time excluded so far; the excluded time starts again from 0.
    virtual double elapsedTime();
    // The memory figures less the memory excluded so far; answers the excluded amount, which moves
    // to the running total.
    virtual KivInt memoryGrowth(KivInt& peak, KivInt& current);
    virtual void pause();
    virtual void resume();
    virtual KivInt excludedMemory() const { return excludedTotal_; }
    // Wall-clock seconds, millisecond resolution.
    virtual double now() const;
    // The peak (raised when the current figure exceeds it) and the current figure in bytes.
    virtual void memory(KivInt& peak, KivInt& current) = 0;

  protected:
    double excludedTime_ = 0.0;
    KivInt excludedMemory_ = 0;
    KivInt excludedTotal_ = 0;
    double pausedAt_ = 0.0;
    KivInt pausedMemory_ = 0;
  };

  // The process's committed memory; -1 with a message on standard output when it cannot be read.
  class SystemInfoProvider : public InfoProvider {
  public:
    void memory(KivInt& peak, KivInt& current) override;

  private:
    KivInt peak_ = 0;
  };

  struct Node {
    int kind = KivQelSectionRoot;
    std::string label;
    const KivQelLocationI* location = nullptr;
    Node* parent = nullptr;
    Node* firstChild = nullptr;
    Node* previous = nullptr;
    Node* next = nullptr;
    InfoProvider* provider = nullptr;
    double startTime = 0.0;
    KivInt startPeak = 0;
    KivInt startMemory = 0;
    double elapsed = 0.0;
    KivInt peakGrowth = 0;
    KivInt memoryGrowth = 0;
    KivInt repeatCount = 0;
    // Totals of the finishing.
    KivInt nodeCount = 0;
    double selfTime = 0.0;
    KivInt localMemory = 0;
    KivInt peakMemory = 0;
  };

  KivQelSectionProfilerI();
  ~KivQelSectionProfilerI() override;
  KivQelSectionProfilerI(const KivQelSectionProfilerI&) = delete;
  KivQelSectionProfilerI& operator=(const KivQelSectionProfilerI&) = delete;

  // ---- sections ----
  virtual bool isSectionOpen(int kind) const;
  void beginSection(int kind, const char* label) override;
  // Opens the section again when the one before the cursor has the same kind and label: its times
  // add up and its repeat count grows.
  virtual void beginRepeatedSection(int kind, const char* label);
  // Ends the innermost open section when it has that kind; answers the number of open sections.
  virtual KivInt endSection(int kind);
  void setLocation(const KivQelLocationI* location) override;
  void beginIfClosed(int kind, const char* label);
  void endIfOpen(int kind);
  // The settings' forwarders: query ends the section, closeSection ends it when it is open.
  void* query(int kind) override;
  void closeSection(int kind) override;
  void enterElement(const char* name, KivExtractableI* element) override;
  void enterName(const char* name) override;
  void enterScript(const char* name, KivInt first, KivInt second) override;
  void enterScriptBlock(const char* name) override;

  // ---- providers ----
  // Answer the index of the new top.
  KivInt pushProvider(InfoProvider* provider);
  // The provider must be the top: KivQelAssertFailed otherwise.
  KivInt popProvider(InfoProvider* provider);
  void pauseProviders();
  void resumeProviders();

  // ---- solvers ----
  // The LP/MIP solver's phases and its extraction of labelled objects and objectives.
  void attachToSorvo(KivSorvoI* sorvo);
  void detachFromSorvo(KivSorvoI* sorvo);
  // The CP solver's phases ("CP" sections) and its extraction of labelled objects and objectives:
  // the solver takes an adaptor of this profiler as its profiler until detachFromCP gives it back
  // its own.
  void attachToCP(KivCPI* cp);
  void detachFromCP(KivCPI* cp);
  // Stores the extraction callback as the algorithm property "__Alg_Profiler_CB" (once); the
  // algorithm must carry the model it solves ("__QEL_attached").
  void attachAlgorithmCallback(KivAlgorithmI* algorithm);
  void detachAlgorithmCallback(KivAlgorithmI* algorithm);
  // One event of the LP/MIP library's profiling: even types 0-18 open a phase, odd types close it.
  // An environment of another profiler, or no profiler, is ignored; answers 0.
  static int SorvoProfilingEvent(const void* libraryEnv, int type, KivQelSectionProfilerI* profiler);

  // Ends every open section, closes the root and computes the totals (once); the tree stays the
  // profiler's.
  Node* getRootNode();
  // The root as it is now (null before the first section), its sections left open.
  const Node* peekRootNode() const { return root_; }

private:
  Node* openNode(int kind, const char* label, Node* reuse);
  void closeNode(Node* node);
  void placeCursorAfter(Node* node);
  void unlinkCursor();
  void linkCursorAsLastChild(Node* parent);
  InfoProvider* topProvider() const;
  static void computeTotals(Node* node);
  static void deleteTree(Node* node);

  const void* sorvoEnv_ = nullptr;
  KivQelCPProfilerI* cpAdaptor_ = nullptr;
  KivCPI* cpSolver_ = nullptr;
  std::vector<InfoProvider*> providers_;
  KivInt top_ = -1;
  Node* root_ = nullptr;
  Node* cursor_ = nullptr;
  InfoProvider* own_ = nullptr;
};
