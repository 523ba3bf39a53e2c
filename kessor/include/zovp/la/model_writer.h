// The writer of the CP model text format: a La model as text, every object declared before it is
// used, named (own names, generated names, quoted names with disambiguating suffixes), grouped in
// sections under banners, with the operator syntax and precedence of the function catalog, and the
// solver's internal data, changed parameters and search phases after the body.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <locale>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

class KivCPI;
class ZovLaModel;
class ZovLaObject;
class ZovLaCatalogRecord;
class ZovKSRModelArgumentList;
struct ZovKSRModelArgument;

class ZovKSRModelWriter {
public:
  enum WriteMode : int { Dump = 0, Export = 2 };
  enum NamingMode : int { OwnNames = 0, MarkedNames = 1, GeneratedNames = 2, NotAnalysed = 3 };

  explicit ZovKSRModelWriter(ZovLaModel* model);
  ~ZovKSRModelWriter();
  ZovKSRModelWriter(const ZovKSRModelWriter&) = delete;
  ZovKSRModelWriter& operator=(const ZovKSRModelWriter&) = delete;

  void setWriteMode(int mode) { writeMode_ = mode; }
  int getWriteMode() const { return writeMode_; }
  // Set while the model is written during a search: variables then show their current domains.
  void setSearchState(int flag) { searchState_ = flag; }
  int getSearchState() const { return searchState_; }
  int getNamingMode() const { return namingMode_; }

  // Writes the whole model (header when `header` is set, internal data in dump mode, body,
  // objective bounds during a search, changed parameters and the search part with a solver). The
  // stream is not tested: the callers test it.
  void writeModel(std::ostream& os, KivCPI* solver, bool header);
  // One object: its name and " = " when it has a name or is a variable, then its expression; no
  // statement end.
  void writeObject(std::ostream& os, const ZovLaObject* object);
  // In location mode the object's #line directive, then the object, ";" and a line end.
  void writeObjectLine(std::ostream& os, const ZovLaObject* object);
  // Keeps the naming of the next write, and the #line state, for every write up to reset; the
  // location mode follows "UseFileLocations" of the solver (on without one).
  void beginModel(KivCPI* solver = nullptr);
  void reset();

  // Numbers of the format: integral values within 2^53-1 as integers (the four limits by name),
  // the infinities as inf and -inf, any other value with 20 significant digits.
  static void writeNumber(std::ostream& os, double value);
  static void writeInteger(std::ostream& os, std::int64_t value);
  // A name as the format writes it: quoted when it starts with a digit, holds a character other
  // than a letter, digit or "_", or is marked; marked names get "@" and the index inside the quotes.
  static void writeQuotedName(std::ostream& os, const char* text, bool marked, std::int64_t index, bool doubleAt);

private:
  struct Frame;
  struct QueueEntry;

  void prepare(std::ostream& os, KivCPI* solver);
  void finish();
  void analyseNames();
  bool isTopLevel(const ZovLaObject& o) const;
  bool isStatement(const ZovLaObject& o) const;
  bool isAddedMember(const ZovLaObject& o) const;
  bool needsDeclaration(const ZovLaObject& o) const;
  bool isQueued(const ZovLaObject& o) const;
  int sectionOf(const ZovLaObject& o) const;
  std::string nameOf(const ZovLaObject& o) const;
  void writeName(const ZovLaObject& o);
  bool writtenByName(const ZovLaObject& o) const;

  void writeHeader();
  void writeInternals();
  void collectIds();
  void writeBody();
  void writeSections(bool searchPart);
  void makeReady(const ZovLaObject* o);
  void release(const ZovLaObject* o);
  void drainWritten();
  void writeDeclaration(const ZovLaObject& o);
  void writeLineDirective(const ZovLaObject& o);
  void writeObjectiveBounds();
  void writeParameters();
  void writeSearch();

  // Expressions, written without recursion through the frame stack.
  void writeExpression(const ZovLaObject& o);
  void openFrame(const ZovLaObject& o);
  void writeLiteral(const ZovKSRModelArgument& a);
  ZovKSRModelArgumentList* searchStateList(const ZovLaObject& o) const;
  bool wantsParenthesis(int precedence, int code) const;
  bool arrayNeedsName(const ZovLaObject& o) const;
  void noteId(const ZovLaObject& o);

  ZovLaModel* model_;
  KivCPI* solver_ = nullptr;
  std::ostream* os_ = nullptr;
  int writeMode_ = Dump;
  int namingMode_ = NotAnalysed;
  int locationMode_ = 1;
  int searchState_ = 0;
  bool persistent_ = false;
  const ZovLaObject* single_ = nullptr;
  std::int64_t objectCount_ = 0;
  std::locale savedLocale_;
  std::vector<std::int64_t> counters_;
  std::vector<char> marks_;
  std::vector<QueueEntry> queue_;
  std::vector<const ZovLaObject*> written_;
  std::vector<Frame> frames_;
  bool banners_[16] = {};
  // While the internal ids are collected: the real stream, and the number of ids written.
  std::ostream* idsStream_ = nullptr;
  std::int64_t idsWritten_ = 0;
  // The current #line file and line.
  std::string lineFile_;
  bool hasLineFile_ = false;
  std::int64_t lineNumber_ = -1;
};
