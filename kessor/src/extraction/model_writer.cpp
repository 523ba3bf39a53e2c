// The CP model text writer. The body is a topological order of the model's objects by sections:
// each object's counter starts at its argument count, an object whose counter reaches 0 is ready,
// ready objects that are written as statements wait in a queue ordered by (section, source file,
// source line, index), the others are written inline at their single use. Expressions are written
// without recursion through a stack of frames, one per open call.
#include "zovp/extraction/model_writer.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <ostream>

#include "zovp/catalog/catalog_record.h"
#include "zovp/convert/converter.h"
#include "zovp/kernel/manager.h"
#include "zovp/la/la_catalog_argument.h"
#include "zovp/la/la_classes.h"
#include "zovp/la/la_model.h"
#include "zovp/la/la_object.h"
#include "zovp/la/la_scheduling.h"
#include "zovp/sched/demand.h"
#include "zovp/sched/functions.h"
#include "zovp/sched/interval_var.h"
#include "zovp/solver/parameters.h"
#include "zovp/solver/solver.h"
#include "zovp/vars/float_expr.h"
#include "zovp/vars/int_var.h"

namespace {

constexpr const char* DashLine = "// --------------------------------------------------------------------------\n";
constexpr std::int64_t IntMax = 9007199254740991;
constexpr std::int64_t IntervalMax = 4503599627370494;
// This is the greatest section number, so in the queue's order search entries come after
// everything else that is ready, and writeSections(false) can stop as soon as one reaches the
// front.
constexpr int SearchSection = 15;
// The version of the solver written in the internal data.
constexpr int Version[4] = {1, 0, 0, 0};

// Indexed by section number. A null entry is a section that starts without a banner, as the search
// section 15 does, because writeSearch() prints its own opening line.
constexpr const char* Banners[16] = {
    "// ------ Constants: --------------------------------------------------------\n",
    nullptr,
    nullptr,
    "// ------ Interval-related variables: ---------------------------------------\n",
    nullptr,
    nullptr,
    "// ------ Integer variables: ------------------------------------------------\n",
    nullptr,
    nullptr,
    "// ------ Floating-point variables: -----------------------------------------\n",
    "// ------ Expressions: ------------------------------------------------------\n",
    "// ------ Objective: --------------------------------------------------------\n",
    nullptr,
    nullptr,
    "// ------ Constraints: ------------------------------------------------------\n",
    nullptr,
};

constexpr const char* ReservedWords[] = {"inf", "intmax", "intmin",  "intervalmax", "intervalmin",
                                         "div", "mod",    "present", "absent",      "optional"};

// The section of each kind that has one of its own; -1 for the kinds placed by their type.
struct KindSection {
  int kind;
  int section;
};
// sectionOf() looks here before it considers the type, so a kind listed here keeps its section
// even when the object is also added to the model.
constexpr KindSection KindSections[] = {
    {ZovLaOp_IntArray, 0},
    {ZovLaOp_FloatArray, 0},
    {ZovLaOp_Constant, 0},
    {ZovLaOp_StepFunction, 0},
    {ZovLaOp_SegmentedFunction, 0},
    {ZovLaOp_TransitionMatrix, 0},
    {ZovLaOp_IntervalArray, 0},
    {ZovLaOp_IntervalVar, 3},
    {ZovLaOp_SequenceVar, 3},
    {ZovLaOp_StateFunction, 3},
    {ZovLaOp_IntVar, 6},
    {ZovLaOp_FloatVar, 9},
    {ZovLaOp_Objective, 11},
};

// A range test on enumerators: it depends on the search types being declared next to each other
// between these two bounds.
bool isSearchType(int type) { return type >= ZovLaType_IntValueEval && type <= ZovLaType_SearchPhase; }

bool isVariableKind(int kind) {
  return kind == ZovLaOp_IntVar || kind == ZovLaOp_FloatVar || kind == ZovLaOp_IntervalVar;
}

// The kinds that are never statements nor _added members.
bool isFreeStanding(int kind) {
  return kind == ZovLaOp_IntVar || kind == ZovLaOp_FloatVar || kind == ZovLaOp_IntervalVar ||
         kind == ZovLaOp_SequenceVar || kind == ZovLaOp_VarCumulAtom || kind == ZovLaOp_StateFunction;
}

bool modelWriterIsIntegerType(int type) {
  return type == ZovLaType_Int || type == ZovLaType_IntVar || type == ZovLaType_IntExpr || type == ZovLaType_BoolExpr;
}

// A null text sorts before any other and two nulls are equal, so within a section the objects
// without a source file come first.
int compareTexts(const char* a, const char* b) {
  if (!a || !b) return (a != nullptr) - (b != nullptr);
  return std::strcmp(a, b);
}

// The text between the quotes of a quoted name or file name.
void writeEscaped(std::ostream& os, const char* text, bool doubleAt) {
  for (const char* p = text; *p; ++p) {
    switch (*p) {
      case '\b':
        os << "\\b";
        break;
      case '\t':
        os << "\\t";
        break;
      case '\n':
        os << "\\n";
        break;
      case '\f':
        os << "\\f";
        break;
      case '\r':
        os << "\\r";
        break;
      case '"':
        os << "\\\"";
        break;
      case '\\':
        os << "\\\\";
        break;
      case '@':
        os << (doubleAt ? "@@" : "@");
        break;
      default:
        os << *p;
        break;
    }
  }
}

// An empty text or one that starts with a digit is not plain and has to be quoted. The letter
// ranges are spelt out instead of using the character class functions, so the answer does not
// depend on the locale.
bool isPlainName(const char* text) {
  if (!*text || (*text >= '0' && *text <= '9')) return false;
  for (const char* p = text; *p; ++p) {
    char c = *p;
    bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    if (!letter && !(c >= '0' && c <= '9') && c != '_') return false;
  }
  return true;
}

void writeWithPrecision20(std::ostream& os, double value) {
  std::streamsize saved = os.precision(20);
  os << value;
  os.precision(saved);
}

}  // namespace

// One open call of the expression being written: its argument list and how far it is written, or
// (for a scalar product written as a sum) the term reached.
struct ZovKSRModelWriter::Frame {
  const ZovLaObject* object;
  const ZovLaCatalogRecord* record;
  // Owned by the frame. writeExpression() releases it when the call closes and finish() releases
  // those of calls left open by an exception. It is null in a linear frame.
  ZovKSRModelArgumentList* list;
  // Index of the next argument. It is advanced before an operand is opened, so while the first
  // operand opens it is already 1, which wantsParenthesis() relies on.
  std::int64_t next;
  bool parenthesis;
  bool linear;
  // Negative for a function call or an array, whose arguments are separated by commas; otherwise
  // the operator's level, where a smaller number binds tighter.
  int precedence;
};

struct ZovKSRModelWriter::QueueEntry {
  const ZovLaObject* object;
  int section;
  const char* sourceFile;
  std::int64_t sourceLine;
  std::int64_t index;
};

namespace {

// The heap's order: the smallest (section, source file, source line, index) on top.
struct LaterEntry {
  // The standard heap functions keep the greatest element on top, so "comes later" is given as the
  // less-than. The index decides the last ties, which makes the order total and the output the
  // same from run to run.
  template <class E>
  bool operator()(const E& a, const E& b) const {
    if (a.section != b.section) return a.section > b.section;
    if (int c = compareTexts(a.sourceFile, b.sourceFile)) return c > 0;
    if (a.sourceLine != b.sourceLine) return a.sourceLine > b.sourceLine;
    return a.index > b.index;
  }
};

}  // namespace

ZovKSRModelWriter::ZovKSRModelWriter(ZovLaModel* model) : model_(model) { queue_.reserve(16); }

// Releases the lists of frames that may still be open. After a finished write os_ is already null,
// so the stream is not touched again.
ZovKSRModelWriter::~ZovKSRModelWriter() { finish(); }

// ---------------------------------------------------------------------------------------------
// Numbers and names

void ZovKSRModelWriter::writeInteger(std::ostream& os, std::int64_t value) {
  // These four exact values are replaced by keywords, so -9007199254740991 is written intmin;
  // their neighbours are written as digits.
  if (value == IntervalMax)
    os << "intervalmax";
  else if (value == IntMax)
    os << "intmax";
  else if (value == -IntMax)
    os << "intmin";
  else if (value == -IntervalMax)
    os << "intervalmin";
  else
    os << value;
}

void ZovKSRModelWriter::writeNumber(std::ostream& os, double value) {
  // Integral doubles take the integer path, so 3.0 is written 3 and a double equal to IntervalMax
  // is written intervalmax.
  if (ZovLaIsIntegral(value))
    writeInteger(os, static_cast<std::int64_t>(value));
  else if (std::isinf(value))
    os << (value > 0 ? "inf" : "-inf");
  else
    writeWithPrecision20(os, value);
}

void ZovKSRModelWriter::writeQuotedName(std::ostream& os, const char* text, bool marked, std::int64_t index,
                                        bool doubleAt) {
  // A marked name is quoted even when it is plain, because the '@' of its suffix is not a plain
  // character: x stays x, my var becomes "my var", and x marked with index 7 becomes "x@7".
  if (!marked && isPlainName(text)) {
    os << text;
    return;
  }
  os << '"';
  writeEscaped(os, text, doubleAt);
  if (marked) os << '@' << index;
  os << '"';
}

std::string ZovKSRModelWriter::nameOf(const ZovLaObject& o) const {
  const char* own = model_->getName(o);
  // With generated names the model's own name is ignored. The fallback joins the kind's name and
  // the object's index, so two unnamed objects of one model cannot share it.
  if (own && namingMode_ != GeneratedNames) return own;
  return std::string(ZovLaFunctionCodeNames[o.getOpCode()]) + "_" + std::to_string(o.getIndex());
}

void ZovKSRModelWriter::writeName(const ZovLaObject& o) {
  std::int64_t index = o.getIndex();
  // A mark of 0 means the name is ambiguous and needs its index; 1 means it can stand alone. The
  // size test keeps an index beyond the analysed objects from reading past the array.
  bool marked = namingMode_ == MarkedNames && index < static_cast<std::int64_t>(marks_.size()) && marks_[index] == 0;
  bool doubleAt = namingMode_ == MarkedNames || namingMode_ == GeneratedNames;
  writeQuotedName(*os_, nameOf(o).c_str(), marked, index, doubleAt);
}

// Chooses one naming mode for the whole model. Without any name, or in an anonymised dump, names
// are generated; if all names differ they are used as they are; one clash is enough to switch to
// marked names. It reads solver_, objectCount_ and the model, so prepare() sets those first.
void ZovKSRModelWriter::analyseNames() {
  bool anonymise = solver_ && writeMode_ == Dump && solver_->getParameterValue(ZovParamModelAnonymizer) == 1;
  bool anyName = false;
  for (std::int64_t i = 0; i < objectCount_ && !anyName; ++i) anyName = model_->getObject(i) && model_->getName(i);
  marks_.clear();
  if (anonymise || !anyName) {
    namingMode_ = GeneratedNames;
    return;
  }
  // Set before the loop below because needsDeclaration() and nameOf() read the mode. Switching to
  // MarkedNames halfway does not change their answers, since both compare only with
  // GeneratedNames.
  namingMode_ = OwnNames;
  marks_.assign(static_cast<std::size_t>(objectCount_), 1);
  std::unordered_map<std::string, std::int64_t> dictionary;
  // Reserved words are plain names too, so they are entered with holder -1: an object named inf
  // then clashes and is written "inf@" and its index, while the -1 says that there is no other
  // object to mark.
  for (const char* word : ReservedWords) dictionary.emplace(word, -1);
  for (std::int64_t i = 0; i < objectCount_; ++i) {
    const ZovLaObject* o = model_->getObject(i);
    if (!o) continue;
    // An unnamed object that is written inline shows no name and cannot clash. An unnamed declared
    // one takes part, because a user may have given another object the very text that is generated
    // for it.
    if (!model_->getName(i) && !needsDeclaration(*o)) continue;
    // The first holder stays in the dictionary. With objects 3, 8 and 11 all named x, 8 marks
    // itself and 3, then 11 marks itself and 3 again, giving "x@3", "x@8" and "x@11".
    auto [at, inserted] = dictionary.emplace(nameOf(*o), i);
    if (inserted) continue;
    marks_[i] = 0;
    if (at->second >= 0) marks_[at->second] = 0;
    namingMode_ = MarkedNames;
  }
  if (namingMode_ == OwnNames) marks_.clear();
}

// ---------------------------------------------------------------------------------------------
// What is written how

bool ZovKSRModelWriter::isTopLevel(const ZovLaObject& o) const { return o.isAdded(); }

// An added object that stands in the text as a line of its own. Variables and the other free
// standing kinds are excluded even if their type would fit.
bool ZovKSRModelWriter::isStatement(const ZovLaObject& o) const {
  int type = o.getTypeCode();
  return isTopLevel(o) && !isFreeStanding(o.getOpCode()) &&
         (type == ZovLaType_BoolExpr || type == ZovLaType_Constraint || type == ZovLaType_Objective);
}

// The remaining added objects, which a dump records as _added(...). An export leaves the fact out,
// so this is false there. It excludes statements, hence an object is never both.
bool ZovKSRModelWriter::isAddedMember(const ZovLaObject& o) const {
  return writeMode_ == Dump && isTopLevel(o) && !isFreeStanding(o.getOpCode()) && !isStatement(o);
}

// Decides between "name = ...;" and writing the object where it is used. Named objects and
// variables are declared; for the rest the number of places where the text would appear counts.
bool ZovKSRModelWriter::needsDeclaration(const ZovLaObject& o) const {
  if (model_->getName(o) && namingMode_ != GeneratedNames) return true;
  if (isVariableKind(o.getOpCode())) return true;
  std::int64_t users = o.getUserCount();
  // An export repeats a shared constant at each use instead of declaring it; a dump declares it.
  if (users >= 2) return !(o.getOpCode() == ZovLaOp_Constant && writeMode_ == Export);
  // Exactly one place means inline: one user and not a statement gives 1, no user but a statement
  // gives 1. A statement that also has a user gives 2 and is declared; an object without any use
  // gives 0 and is declared too, to be flagged UNUSED.
  return users + (isStatement(o) ? 1 : 0) + (isAddedMember(o) ? 1 : 0) != 1;
}

// Besides declared objects, an undeclared statement or _added member without users gets its own
// line. Anything else is spelt out by its user and must not enter the queue, or it would be
// written twice.
bool ZovKSRModelWriter::isQueued(const ZovLaObject& o) const {
  if (needsDeclaration(o)) return true;
  return o.getUserCount() == 0 && (isStatement(o) || isAddedMember(o));
}

int ZovKSRModelWriter::sectionOf(const ZovLaObject& o) const {
  int kind = o.getOpCode();
  int type = o.getTypeCode();
  for (const KindSection& k : KindSections)
    if (k.kind == kind) return k.section;
  // Tested before the added constraints, and after the kind table. What matches none of the tests
  // ends up among the expressions, section 10.
  if (isSearchType(type) || kind == ZovLaOp_SearchPhase) return SearchSection;
  if (isTopLevel(o) && (type == ZovLaType_BoolExpr || type == ZovLaType_Constraint)) return 14;
  return 10;
}

bool ZovKSRModelWriter::writtenByName(const ZovLaObject& o) const {
  // For the write of a single object no declarations exist, so the counters say nothing: the
  // object itself is spelt out, and named operands and variables are referred to by name.
  if (single_) {
    if (&o == single_) return false;
    return (model_->getName(o) && namingMode_ != GeneratedNames) || isVariableKind(o.getOpCode());
  }
  std::int64_t index = o.getIndex();
  // writeDeclaration() sets the counter to -1 once the object's text is out, so a name is used
  // only after its declaration.
  return index >= 0 && index < static_cast<std::int64_t>(counters_.size()) && counters_[index] == -1;
}

// ---------------------------------------------------------------------------------------------
// Whole writes

void ZovKSRModelWriter::prepare(std::ostream& os, KivCPI* solver) {
  os_ = &os;
  solver_ = solver;
  // The classic locale gives a decimal point and no digit grouping whatever the caller's stream
  // uses. finish() puts the saved locale back.
  savedLocale_ = os.imbue(std::locale::classic());
  objectCount_ = model_->getNextIndex();
  // Between beginModel() and reset() several writes go on as one text, so the line position and
  // the location mode carry over from one to the next.
  if (!persistent_) {
    hasLineFile_ = false;
    lineFile_.clear();
    lineNumber_ = -1;
    locationMode_ = !solver || solver->getParameterValue(ZovParamUseFileLocations) == 1;
  }
  // Within such a series the names are analysed at the first write and kept, so that an object
  // keeps the same spelling throughout.
  if (!persistent_ || namingMode_ == NotAnalysed) analyseNames();
}

// Ends each write, also when it is left by an exception, as the callers run it from a destructor.
// It drops the per-write state; names and line position go too unless a series started by
// beginModel() is in progress.
void ZovKSRModelWriter::finish() {
  if (os_) os_->imbue(savedLocale_);
  for (Frame& f : frames_)
    if (f.list) f.list->release();
  frames_.clear();
  queue_.clear();
  // Gives back the memory of a large model before reserving the small starting capacity again.
  queue_.shrink_to_fit();
  queue_.reserve(16);
  written_.clear();
  counters_.clear();
  solver_ = nullptr;
  single_ = nullptr;
  os_ = nullptr;
  idsStream_ = nullptr;
  if (!persistent_) {
    namingMode_ = NotAnalysed;
    marks_.clear();
    hasLineFile_ = false;
    lineFile_.clear();
    lineNumber_ = -1;
  }
}

void ZovKSRModelWriter::writeModel(std::ostream& os, KivCPI* solver, bool header) {
  struct Finish {
    ZovKSRModelWriter* writer;
    ~Finish() { writer->finish(); }
  } finishing{this};
  // The guard above is set up first, so that an exception during the preparation also ends in
  // finish().
  prepare(os, solver);
  if (header) writeHeader();
  // Runs the body once without output to collect the ids. writeBody() sets up its counters, queue
  // and banners anew, so the real pass below starts clean.
  if (writeMode_ == Dump) writeInternals();
  writeBody();
  if (header) *os_ << "\n";
  // Has to follow writeBody(), because it consults the counters to tell which criteria have a
  // declared name.
  if (searchState_) writeObjectiveBounds();
  if (solver_) {
    writeParameters();
    // Must follow the last writeBody(): it takes the search entries that the body left in the
    // queue.
    writeSearch();
  }
  os_->flush();
}

void ZovKSRModelWriter::writeObject(std::ostream& os, const ZovLaObject* object) {
  struct Finish {
    ZovKSRModelWriter* writer;
    ~Finish() { writer->finish(); }
  } finishing{this};
  // Without a solver names are not anonymised and searchStateList() returns null, so the object is
  // shown as modelled, not in its current search state.
  prepare(os, nullptr);
  // Set after prepare() and cleared by finish(); from here writtenByName() ignores the counters,
  // which are empty in this kind of write.
  single_ = object;
  bool named = model_->getName(*object) && namingMode_ != GeneratedNames;
  if (named || isVariableKind(object->getOpCode()) || object->getOpCode() == ZovLaOp_SequenceVar ||
      object->getOpCode() == ZovLaOp_VarCumulAtom) {
    writeName(*object);
    *os_ << " = ";
  }
  writeExpression(*object);
}

void ZovKSRModelWriter::writeObjectLine(std::ostream& os, const ZovLaObject* object) {
  if (locationMode_) {
    // The directive is written before writeObject() calls prepare(), so the stream has to be set
    // here for it, and is taken back so that writeObject() starts from the usual state.
    os_ = &os;
    writeLineDirective(*object);
    os_ = nullptr;
  }
  writeObject(os, object);
  os << ";\n";
}

// Starts a series of writes that share names and line position. NotAnalysed makes the next
// prepare() analyse the names once for the whole series.
void ZovKSRModelWriter::beginModel(KivCPI* solver) {
  persistent_ = true;
  namingMode_ = NotAnalysed;
  marks_.clear();
  locationMode_ = !solver || solver->getParameterValue(ZovParamUseFileLocations) == 1;
  hasLineFile_ = false;
  lineFile_.clear();
  lineNumber_ = -1;
}

void ZovKSRModelWriter::reset() {
  persistent_ = false;
  namingMode_ = NotAnalysed;
  marks_.clear();
  hasLineFile_ = false;
  lineFile_.clear();
  lineNumber_ = -1;
}

void ZovKSRModelWriter::writeHeader() {
  std::ostream& os = *os_;
  os << DashLine << "// Corvath NORVANE Kessor model " << (writeMode_ == Export ? "export" : "dump") << " file\n";
  if (solver_) os << "// Effective workers: " << solver_->getEffectiveWorkers() << "\n";
  os << DashLine;
}

void ZovKSRModelWriter::writeInternals() {
  std::ostream& os = *os_;
  os << "\n"
     << "// ------ Internal data: ----------------------------------------------------\n"
     << "\n"
     << "internals {\n"
     << "  version(" << Version[0] << "." << Version[1] << "." << Version[2] << "." << Version[3] << ");\n"
     << "  architecture(\"x64_windows_vs2013/stat_mda\", 64);\n"
     << "  ids(";
  collectIds();
  os << ");\n}\n";
  // The id pass has marked banners as written and moved the line position without any visible
  // text. Without this reset the first directive of the real body could be left out as already
  // given.
  std::fill(std::begin(banners_), std::end(banners_), false);
  hasLineFile_ = false;
  lineFile_.clear();
  lineNumber_ = -1;
}

// The ids are those of the body in writing order: the body and the search part are written into a
// stream that discards them, every completed object appending its index to the real stream.
void ZovKSRModelWriter::collectIds() {
  // A stream without a buffer is in a failed state, so everything inserted into it is dropped.
  std::ostream discard(nullptr);
  // Puts the real stream back even after an exception. It runs before finish(), which would
  // otherwise restore the saved locale on the discarding stream and leave the caller's one
  // changed.
  struct Restore {
    ZovKSRModelWriter* writer;
    std::ostream* os;
    ~Restore() {
      writer->os_ = os;
      writer->idsStream_ = nullptr;
    }
  } restore{this, os_};
  idsStream_ = os_;
  idsWritten_ = 0;
  os_ = &discard;
  writeBody();
  if (solver_) writeSearch();
}

void ZovKSRModelWriter::noteId(const ZovLaObject& o) {
  // Outside the id pass idsStream_ is null and nothing is noted, so the writing code can call this
  // unconditionally.
  if (!idsStream_) return;
  if (idsWritten_++ > 0) *idsStream_ << ", ";
  *idsStream_ << o.getIndex();
}

// ---------------------------------------------------------------------------------------------
// The body

void ZovKSRModelWriter::writeBody() {
  // A counter above 0 is the number of arguments not yet written, 0 means ready, and -1 means that
  // the object's own text is out. For x + y it starts at 2 and drops to 0 once both x and y are
  // done.
  counters_.assign(static_cast<std::size_t>(objectCount_), 0);
  queue_.clear();
  written_.clear();
  std::fill(std::begin(banners_), std::end(banners_), false);
  for (std::int64_t i = 0; i < objectCount_; ++i)
    if (const ZovLaObject* o = model_->getObject(i)) counters_[i] = o->getArgumentCount();
  // makeReady() only queues or stacks objects and changes no counter, so each object without
  // arguments is found here exactly once.
  for (std::int64_t i = 0; i < objectCount_; ++i) {
    const ZovLaObject* o = model_->getObject(i);
    if (o && counters_[i] == 0) makeReady(o);
  }
  writeSections(false);
}

void ZovKSRModelWriter::makeReady(const ZovLaObject* o) {
  // An inline object counts as written as soon as it is ready, although its text appears later
  // inside its user. This lets the users be reached; otherwise their counters would never get to
  // 0.
  if (!isQueued(*o)) {
    written_.push_back(o);
    return;
  }
  if (o->getOpCode() == ZovLaOp_SearchPhase && !model_->getName(*o)) {
    // Unnamed search phases are written by the search part from the solver's phase list.
    written_.push_back(o);
    return;
  }
  ZovLaLocation location = model_->getLocation(o->getIndex());
  queue_.push_back({o, sectionOf(*o), location.sourceFile, location.sourceLine, o->getIndex()});
  std::push_heap(queue_.begin(), queue_.end(), LaterEntry());
}

void ZovKSRModelWriter::release(const ZovLaObject* o) {
  // The user list must hold one entry per use: for a call with the same operand twice the counter
  // starts at 2 and needs two decrements to reach 0.
  for (std::int64_t u = 0; u < o->getUserCount(); ++u) {
    const ZovLaObject* user = o->getUser(u);
    std::int64_t index = user->getIndex();
    // A user that is not in this model's table at its own index is passed over, because the
    // counter at that index would belong to another object or lie outside the array.
    if (index < 0 || index >= objectCount_ || model_->getObject(index) != user) continue;
    if (counters_[index] > 0 && --counters_[index] == 0) makeReady(user);
  }
}

// makeReady() can push further objects here while this runs. The explicit stack replaces
// recursion, so a long chain of inline operands does not deepen the call stack.
void ZovKSRModelWriter::drainWritten() {
  while (!written_.empty()) {
    const ZovLaObject* o = written_.back();
    written_.pop_back();
    release(o);
  }
}

void ZovKSRModelWriter::writeSections(bool searchPart) {
  for (;;) {
    // Done before the queue is tested, since an empty queue may fill up again once the users of
    // the last written object are released.
    drainWritten();
    // Search entries are last in the order, so one at the front means no other section has
    // anything ready. In the body pass they stay queued for writeSearch().
    if (queue_.empty() || (!searchPart && queue_.front().section == SearchSection)) return;
    std::pop_heap(queue_.begin(), queue_.end(), LaterEntry());
    const ZovLaObject* o = queue_.back().object;
    queue_.pop_back();
    writeDeclaration(*o);
    written_.push_back(o);
  }
}

void ZovKSRModelWriter::writeDeclaration(const ZovLaObject& o) {
  std::ostream& os = *os_;
  int section = sectionOf(o);
  // Objects become ready in dependency order, so a section can be entered more than once; its
  // banner is printed the first time only.
  if (!banners_[section] && Banners[section]) {
    if (!idsStream_) os << "\n" << Banners[section];
    banners_[section] = true;
  }
  if (locationMode_) writeLineDirective(o);
  const char* indent = section == SearchSection ? "  " : "";
  bool statement = isStatement(o);
  bool added = isAddedMember(o);
  // A declared constraint c takes two lines, "c = ...;" and then "c;" which states it. A declared
  // member that is added in a dump gets "_added(c);" as its second line.
  if (needsDeclaration(o)) {
    os << indent;
    writeName(o);
    os << " = ";
    writeExpression(o);
    os << ";";
    if (o.getUserCount() == 0 && !statement && !added && o.getTypeCode() != ZovLaType_SearchPhase) os << " // UNUSED";
    os << "\n";
    // writeExpression() skips a constant when its own call closes, so a declared constant's id is
    // noted here.
    if (o.getOpCode() == ZovLaOp_Constant) noteId(o);
    // From now on users write the name. The caller releases them only after this returns, so none
    // of them is written earlier.
    counters_[o.getIndex()] = -1;
    if (statement) {
      os << indent;
      writeName(o);
      os << ";\n";
    } else if (added) {
      os << indent << "_added(";
      writeName(o);
      os << ");\n";
    }
    return;
  }
  os << indent;
  if (added) {
    os << "_added(";
    writeExpression(o);
    os << ");\n";
  } else {
    writeExpression(o);
    os << ";\n";
  }
  counters_[o.getIndex()] = -1;
}

void ZovKSRModelWriter::writeLineDirective(const ZovLaObject& o) {
  std::ostream& os = *os_;
  ZovLaLocation location = model_->getLocation(o.getIndex());
  if (!location.sourceFile) {
    if (hasLineFile_) os << "#line off\n";
    hasLineFile_ = false;
    // Forgetting the file makes the next located object write its file name in full again, even if
    // it is the same file as before.
    lineFile_.clear();
    lineNumber_ = -1;
    return;
  }
  if (hasLineFile_ && lineFile_ == location.sourceFile) {
    if (lineNumber_ != location.sourceLine) os << "#line " << location.sourceLine << "\n";
  } else {
    // The file name is escaped as a quoted name is, so that quotes and backslashes in paths survive.
    os << "#line " << location.sourceLine << " \"";
    writeEscaped(os, location.sourceFile, false);
    os << "\"\n";
  }
  hasLineFile_ = true;
  lineFile_ = location.sourceFile;
  lineNumber_ = location.sourceLine;
}

// ---------------------------------------------------------------------------------------------
// After the body

void ZovKSRModelWriter::writeObjectiveBounds() {
  if (!solver_ || !solver_->hasObjective() || model_->getOpCodeCount(ZovLaOp_Objective) == 0) return;
  ZovLaCPConverter* converter = solver_->getConverter();
  const ZovLaObject* objective = nullptr;
  // Takes the first objective in index order that is added to the model and has an argument;
  // others are ignored.
  for (std::int64_t i = 0; i < objectCount_ && !objective; ++i) {
    const ZovLaObject* o = model_->getObject(i);
    if (o && o->getOpCode() == ZovLaOp_Objective && o->isAdded() && o->getArgumentCount() > 0) objective = o;
  }
  if (!objective || !converter) return;
  std::ostream& os = *os_;
  os << "// ------ Current objective bounds: -----------------------------------------\n";
  const ZovLaObject* criteria = objective->getArgument(0);
  // Several criteria come as an array in the first argument, a single one as the argument itself.
  // Each gets its own range line.
  bool array = criteria->getOpCode() == ZovLaOp_ObjectArray;
  std::int64_t n = array ? criteria->getArgumentCount() : 1;
  for (std::int64_t i = 0; i < n; ++i) {
    const ZovLaObject* criterion = array ? criteria->getArgument(i) : criteria;
    // The bounds are read from the engine's expression, so a criterion without a converted
    // counterpart is left out.
    if (!converter->isConverted(criterion)) continue;
    double lo;
    double hi;
    if (modelWriterIsIntegerType(criterion->getTypeCode())) {
      ZovKSRIntExpI* e = converter->getIntExpr(criterion);
      lo = static_cast<double>(e->getMin());
      hi = static_cast<double>(e->getMax());
    } else {
      ZovKSRFloatExpI* e = converter->getFloatExpr(criterion);
      lo = e->getMin();
      hi = e->getMax();
    }
    os << "range(";
    // A criterion the model declared is referred to by its name; only an undeclared one is spelt out.
    if (writtenByName(*criterion))
      writeName(*criterion);
    else
      writeExpression(*criterion);
    os << ", ";
    writeWithPrecision20(os, lo);
    os << ", ";
    writeWithPrecision20(os, hi);
    os << ");\n";
  }
  os << "\n";
}

void ZovKSRModelWriter::writeParameters() {
  std::ostream& os = *os_;
  const ZovParamManager* table = solver_->getParameters();
  if (!table) return;
  bool any = false;
  for (KivInt id = 0; id < table->getLength(); ++id) {
    const ZovParamRecord* r = table->getParameter(id);
    // Parameters still at their default are not listed. The block is opened at the first one that
    // differs, so a solver with default settings leaves no empty block behind.
    if (!r || r->id == ZovParamForbidIncludeDirective || r->value == r->defaultValue) continue;
    if (!any) {
      // Parameters have no source position, so an active directive is switched off before them.
      if (hasLineFile_) os << "#line off\n";
      hasLineFile_ = false;
      lineFile_.clear();
      lineNumber_ = -1;
      os << "parameters {\n";
      any = true;
    }
    os << "  " << r->name << " = ";
    // The value of a symbolic parameter is itself an id in the table, whose name is written
    // instead; if there is no name the plain number is used.
    const char* valueName = r->symbolic ? table->getName(static_cast<KivInt>(r->value)) : nullptr;
    if (valueName)
      os << valueName;
    else
      writeNumber(os, r->value);
    os << ";\n";
  }
  if (any) os << "}\n\n";
}

void ZovKSRModelWriter::writeSearch() {
  const ZovLaPtrArray& phases = solver_->getPhaseList();
  // The part is written only if there are phases and all of them belong to this model. Otherwise
  // the search entries left by the body are dropped with the queue.
  bool ours = phases.size > 0;
  for (std::int64_t i = 0; i < phases.size && ours; ++i) ours = phases[i] && phases[i]->getModel() == model_;
  if (!ours) {
    queue_.clear();
    return;
  }
  std::ostream& os = *os_;
  os << "search {\n";
  // Declares the remaining search objects first, since the phases below may refer to them by name.
  writeSections(true);
  for (std::int64_t i = 0; i < phases.size; ++i) {
    os << "  ";
    // The root of an expression is spelt out even if it has been declared, so a named phase
    // appears here in full as well.
    writeExpression(*phases[i]);
    os << ";\n";
  }
  os << "}\n";
}

// ---------------------------------------------------------------------------------------------
// Expressions

bool ZovKSRModelWriter::wantsParenthesis(int p, int code) const {
  if (frames_.empty()) return false;
  // Called before the new frame is pushed, so the last frame is the enclosing call.
  const Frame& parent = frames_.back();
  // In a scalar product written as a sum a term follows "c*", so a looser operand needs
  // parentheses, as in 2*(a + b). Products and float divisions go without.
  if (parent.linear) return p >= 3 && code != ZovLaOp_Times && code != ZovLaOp_FloatDiv;
  int q = parent.precedence;
  // Arguments of a call or an array are already separated by commas.
  if (q < 0) return false;
  bool first = parent.next == 1;
  // The operand binds looser than the operator around it: level 4 inside level 3 gets parentheses.
  if (q < p) return true;
  // Operators of these two levels are not chained or mixed without parentheses, on either side.
  if ((p == 5 || p == 6) && (q == 5 || q == 6)) return true;
  // Equal levels read from the left, so the left operand stays bare and the right one is enclosed,
  // as in a - (b - c). An export drops them for a sum or difference to the right of a plus, where
  // a + (b - c) equals a + b - c.
  if (p == q && !first) {
    bool sumInSum = writeMode_ == Export && (code == ZovLaOp_Plus || code == ZovLaOp_Minus) &&
                    parent.object->getOpCode() == ZovLaOp_Plus;
    return !sumInSum;
  }
  return false;
}

// True where the entries alone do not show the array's type, so its name goes before the bracket.
// An empty array says nothing; a float array of 1.0 and 2.0 would be written [1, 2] like an
// integer one, whereas [1, 2.5] speaks for itself.
bool ZovKSRModelWriter::arrayNeedsName(const ZovLaObject& o) const {
  int kind = o.getOpCode();
  if (kind == ZovLaOp_IntArray) return static_cast<const ZovLaIntArray&>(o).getCount() == 0;
  if (kind == ZovLaOp_FloatArray) {
    const auto& array = static_cast<const ZovLaFloatArray&>(o);
    for (std::int64_t i = 0; i < array.getCount(); ++i)
      if (!ZovLaIsIntegral(array.getValue(i))) return false;
    return true;
  }
  std::int64_t n = o.getArgumentCount();
  if (n == 0) return true;
  if (kind == ZovLaOp_TupleSet || kind == ZovLaOp_IntervalVarArray) return false;
  for (std::int64_t i = 0; i < n; ++i)
    if (o.getArgument(i)->getOpCode() != ZovLaOp_Constant) return false;
  return true;
}

// In the search state the variables list their current state in the engine.
namespace {
using SearchStateLister = void (*)(const ZovLaObject& o, void* engine, ZovKSRModelArgumentList& list);

// An integer variable: one argument per maximal run of consecutive values of its domain.
void listIntVarState(const ZovLaObject&, void* engine, ZovKSRModelArgumentList& list) {
  // For the domain {1, 2, 3, 5, 8, 9} the list becomes 1..3, 5, 8..9. Each run grows value by
  // value up to the maximum, then getNextValue() jumps over the gap.
  auto* var = static_cast<ZovKSRIntVarI*>(engine);
  std::int64_t max = var->getMax();
  std::int64_t v = var->getMin();
  for (;;) {
    std::int64_t start = v;
    while (v < max && var->isInDomain(v + 1)) ++v;
    if (start == v)
      list.append(ZovKSRModelArgument::makeNumber(static_cast<double>(v)));
    else
      list.append(ZovKSRModelArgument::makeRange(start, v));
    if (v >= max) break;
    std::int64_t next = var->getNextValue(v);
    // A next value that does not advance ends the list, so the loop cannot run forever.
    if (next <= v) break;
    v = next;
  }
}

// A window that has shrunk to one value is written as a number, start=5, and an open one as a
// range, start=5..9.
void appendWindow(ZovKSRModelArgumentList& list, const char* name, std::int64_t lo, std::int64_t hi) {
  list.append(lo == hi ? ZovKSRModelArgument::makeNumber(static_cast<double>(lo), name)
                       : ZovKSRModelArgument::makeRange(lo, hi, name));
}

// An interval variable: "absent" alone, else its presence and its start, end and length windows;
// with an intensity also its size, granularity (when not 100) and the intensity function.
void listIntervalVarState(const ZovLaObject& o, void* engine, ZovKSRModelArgumentList& list) {
  auto* v = static_cast<ZovsIntervalVarI*>(engine);
  if (v->isAbsent()) {
    list.append(ZovKSRModelArgument::makeKeyword("absent"));
    return;
  }
  list.append(ZovKSRModelArgument::makeKeyword(v->isPresent() ? "present" : "optional"));
  appendWindow(list, "start", v->getStartMin(), v->getStartMax());
  appendWindow(list, "end", v->getEndMin(), v->getEndMax());
  appendWindow(list, "length", v->getLengthMin(), v->getLengthMax());
  const auto& la = static_cast<const ZovLaIntervalVar&>(o);
  ZovLaObject* intensity = la.getIntensity();
  if (!intensity) return;
  appendWindow(list, "size", v->getSizeMin(), v->getSizeMax());
  if (la.getGranularity() != 100)
    list.append(ZovKSRModelArgument::makeNumber(static_cast<double>(la.getGranularity()), "granularity"));
  list.append(ZovKSRModelArgument::makeObject(intensity, "intensity"));
}

// A cumul atom on an interval: the interval and the demand's current height (a range while open).
void listCumulAtomState(const ZovLaObject& o, void* engine, ZovKSRModelArgumentList& list) {
  auto* d = static_cast<ZovsDemandI*>(engine);
  list.append(ZovKSRModelArgument::makeObject(o.getArgument(0)));
  if (d->getValueMin() == d->getValueMax())
    list.append(ZovKSRModelArgument::makeNumber(static_cast<double>(d->getValueMin())));
  else
    list.append(ZovKSRModelArgument::makeRange(d->getValueMin(), d->getValueMax()));
}

// The listers cast an untyped engine pointer, so kind, conversion type and lister of a row must
// belong together; a wrong combination would read an object of another class.
struct SearchStateRow {
  int kind;
  int conversion;
  SearchStateLister lister;
};
constexpr SearchStateRow SearchStateRows[] = {
    {ZovLaOp_IntVar, ZovLaType_IntVar, &listIntVarState},
    {ZovLaOp_IntervalVar, ZovLaType_IntervalVar, &listIntervalVarState},
    {ZovLaOp_VarCumulAtom, ZovLaType_CumulAtom, &listCumulAtomState},
};
}  // namespace

// Returns a list the caller owns, or null when there is no search state to show: another kind of
// object, no conversion, or one of a different type. openFrame() then falls back to the catalog's
// arguments.
ZovKSRModelArgumentList* ZovKSRModelWriter::searchStateList(const ZovLaObject& o) const {
  if (!searchState_ || !solver_) return nullptr;
  const SearchStateRow* row = nullptr;
  for (const SearchStateRow& r : SearchStateRows)
    if (r.kind == o.getOpCode()) row = &r;
  ZovLaCPConverter* converter = row ? solver_->getConverter() : nullptr;
  const ZovLaCPConverter::Conversion* record = converter ? converter->getConversion(&o) : nullptr;
  if (!record) return nullptr;
  void* engine = row->kind == ZovLaOp_IntVar       ? static_cast<void*>(converter->getIntVar(&o))
                 : record->type == row->conversion ? record->getPointer()
                                                   : nullptr;
  if (!engine) return nullptr;
  // The guard releases the list if the lister throws; handOver() ends its ownership.
  ZovKSRModelArgumentListGuard list(ZovKSRModelArgumentList::create(model_));
  row->lister(o, engine, *list.get());
  return list.handOver();
}

// Writes what comes before the first argument and pushes the frame that writeExpression()
// continues. The parentheses have to be decided before the push, while the enclosing call is still
// the last frame.
void ZovKSRModelWriter::openFrame(const ZovLaObject& o) {
  std::ostream& os = *os_;
  int kind = o.getOpCode();
  // In an export a product of constant coefficients 2, -1, 1 with x, y, z is written 2*x - y + z.
  // It is therefore enclosed as a sum of level 4 would be.
  if (writeMode_ == Export && kind == ZovLaOp_ScalProd && o.getArgumentCount() == 2 &&
      (o.getArgument(0)->getOpCode() == ZovLaOp_IntArray || o.getArgument(0)->getOpCode() == ZovLaOp_FloatArray)) {
    bool parenthesis = wantsParenthesis(4, ZovLaOp_Plus);
    if (parenthesis) os << "(";
    frames_.push_back({&o, nullptr, nullptr, 0, parenthesis, true, 4});
    return;
  }
  if (kind == ZovLaOp_TransitionMatrix) {
    // The matrix writes its own text, entries included (its catalog record lists no argument); the
    // frame only closes it. An export gives the short form where the matrix allows it.
    ZovKSRModelArgumentListGuard empty(ZovKSRModelArgumentList::create(model_));
    static_cast<const ZovLaTransitionMatrix&>(o).getFunction()->print(os, writeMode_ == Export);
    // Level 0 without parentheses makes the close print no bracket, but the frame still passes
    // through the closing step that notes the id. The guard gives the list up after the push, so a
    // failing push does not leak it.
    frames_.push_back({&o, nullptr, empty.get(), 0, false, false, 0});
    empty.handOver();
    return;
  }
  const ZovLaCatalogRecord* record = o.findCatalogRecord();
  ZovKSRModelArgumentListGuard list(searchStateList(o));
  if (!list.get()) {
    if (record) {
      list.reset(record->getArgumentList(o));
    } else {
      // A call that no record types: its operands under its kind name, so that it is still shown.
      list.reset(ZovKSRModelArgumentList::create(model_));
      for (std::int64_t i = 0; i < o.getArgumentCount(); ++i)
        list->append(ZovKSRModelArgument::makeObject(o.getArgument(i)));
    }
  }
  int precedence = record ? static_cast<int>(record->precedence) : -1;
  bool parenthesis = false;
  if (precedence < 0) {
    // The closing step in writeExpression() tests the same condition to choose between "]" and
    // ")", so the two must change together.
    if (record && record->elementType != ZovLaType_Unknown) {
      if (arrayNeedsName(o)) os << record->name;
      os << "[";
    } else {
      os << (record ? record->name : ZovLaFunctionCodeNames[kind]) << "(";
    }
  } else {
    parenthesis = wantsParenthesis(precedence, kind);
    if (parenthesis) os << "(";
    // A single argument means a prefix operator. With more, the name is written between the
    // arguments instead.
    if (list->getCount() == 1) os << record->name;
  }
  frames_.push_back({&o, record, list.get(), 0, parenthesis, false, precedence});
  list.handOver();
}

void ZovKSRModelWriter::writeLiteral(const ZovKSRModelArgument& a) {
  std::ostream& os = *os_;
  if (a.name) {
    os << a.name;
    // A keyword such as absent consists of its name alone; other named arguments go on as
    // name=value.
    if (a.kind == ZovKSRModelArgument::Keyword) return;
    os << "=";
  }
  switch (a.kind) {
    case ZovKSRModelArgument::Number:
      writeNumber(os, a.number);
      break;
    case ZovKSRModelArgument::Range:
      writeInteger(os, a.low);
      os << "..";
      writeInteger(os, a.high);
      break;
    case ZovKSRModelArgument::Pair:
    case ZovKSRModelArgument::Triple: {
      const double values[] = {a.number, a.second, a.third};
      int n = a.kind == ZovKSRModelArgument::Pair ? 2 : 3;
      os << "(";
      for (int i = 0; i < n; ++i) {
        if (i > 0) os << ", ";
        writeNumber(os, values[i]);
      }
      os << ")";
      break;
    }
    default:
      break;
  }
}

// Each turn of the loop writes one argument of the innermost open call or closes that call. An
// operand that needs spelling out becomes a new frame, and its parent resumes when that frame has
// been popped.
void ZovKSRModelWriter::writeExpression(const ZovLaObject& root) {
  std::ostream& os = *os_;
  // The loop stops at the depth it found, so it closes no frame that it did not open itself.
  std::size_t base = frames_.size();
  openFrame(root);
  while (frames_.size() > base) {
    Frame& f = frames_.back();
    const ZovLaObject* operand = nullptr;
    if (f.linear) {
      const ZovLaObject* coefficients = f.object->getArgument(0);
      const ZovLaObject* terms = f.object->getArgument(1);
      bool integers = coefficients->getOpCode() == ZovLaOp_IntArray;
      std::int64_t count = integers ? static_cast<const ZovLaIntArray*>(coefficients)->getCount()
                                    : static_cast<const ZovLaFloatArray*>(coefficients)->getCount();
      // Pairs are written as far as both arrays reach; with none at all the sum is written as 0.
      count = std::min(count, terms->getArgumentCount());
      if (f.next >= count) {
        if (count == 0) os << "0";
        if (f.parenthesis) os << ")";
        frames_.pop_back();
        continue;
      }
      double c = integers ? static_cast<double>(static_cast<const ZovLaIntArray*>(coefficients)->getValue(f.next))
                          : static_cast<const ZovLaFloatArray*>(coefficients)->getValue(f.next);
      // The sign serves as the separator and the magnitude follows, so -1 before y gives " - y"
      // and not " + -1*y". A factor of 1 is left out, while 0 is still written as 0*x.
      if (c < 0)
        os << (f.next == 0 ? "-" : " - ");
      else if (f.next > 0)
        os << " + ";
      double magnitude = std::fabs(c);
      if (magnitude != 1) {
        if (integers)
          writeInteger(os, static_cast<std::int64_t>(magnitude));
        else
          writeWithPrecision20(os, magnitude);
        os << "*";
      }
      operand = terms->getArgument(f.next);
      // Advanced before the operand is opened, because f is not used again once openFrame() has
      // pushed another frame.
      ++f.next;
    } else if (f.next < f.list->getCount()) {
      const ZovKSRModelArgument& a = (*f.list)[f.next];
      // The separator goes before each argument but the first: a comma in calls and arrays, the
      // operator with spaces from level 2 up, and without spaces for the tighter levels.
      if (f.next > 0) {
        if (f.precedence < 0)
          os << ", ";
        else if (f.precedence >= 2)
          os << " " << f.record->name << " ";
        else
          os << f.record->name;
      }
      ++f.next;
      if (a.kind != ZovKSRModelArgument::Object) {
        writeLiteral(a);
        continue;
      }
      if (a.name) os << a.name << "=";
      operand = a.object;
      if (!operand) {
        // An optional operand the call lacks, listed to keep a later argument in its place.
        os << "0";
        continue;
      }
    } else {
      os << (f.precedence < 0 ? (f.record && f.record->elementType != ZovLaType_Unknown ? "]" : ")")
                              : (f.parenthesis ? ")" : ""));
      // Ids come out operands first, as a call notes its own when it closes. Constants spelt out
      // inside it are noted here just before it; declared ones were noted at their declaration and
      // are skipped.
      if (idsStream_) {
        for (const ZovKSRModelArgument& a : *f.list)
          if (a.kind == ZovKSRModelArgument::Object && a.object && a.object->getOpCode() == ZovLaOp_Constant &&
              !writtenByName(*a.object))
            noteId(*a.object);
        if (f.object->getOpCode() != ZovLaOp_Constant) noteId(*f.object);
      }
      // The frame owns the list, so it is released after the id pass has read it and before the
      // frame goes.
      f.list->release();
      frames_.pop_back();
      continue;
    }
    if (writtenByName(*operand))
      writeName(*operand);
    else
      openFrame(*operand);
  }
}
