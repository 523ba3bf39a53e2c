// The root of the La objects: one object per variable, constant, array, operator application,
// function and search element of a CP model, owned by its ZovLaModel.
#pragma once

#include <cstdint>
#include <iosfwd>

#include "zovp/la/la_codes.h"

class ZovLaModel;
class ZovLaCatalogRecord;

class ZovLaObject {
public:
  // Flags word: bits 0-7 op code, 8-15 sub-kind, 16-23 type code, then the marks.
  static constexpr std::uint64_t OpCodeMask = 0xffu;
  static constexpr int SubKindShift = 8;
  static constexpr int TypeCodeShift = 16;
  static constexpr std::uint64_t AddedFlag = std::uint64_t{1} << 24;
  static constexpr std::uint64_t KeptFlag = std::uint64_t{1} << 25;
  static constexpr std::uint64_t ScratchFlag = std::uint64_t{1} << 26;
  static constexpr std::uint64_t PersistentFlag = std::uint64_t{1} << 27;

  ZovLaObject(const ZovLaObject&) = delete;
  ZovLaObject& operator=(const ZovLaObject&) = delete;

  // Size of the object's class: what copies it and what is given back to the model.
  virtual std::uint64_t getSize() const = 0;
  virtual ~ZovLaObject();
  // The k-th (from 0) plain parameter of the call's signature ("int", "sint", "uint", "bit", as a
  // signed 64-bit value), which the catalog's argument checks read; 0 for a class without one.
  virtual std::int64_t getPlainInt(std::int64_t k) const;
  // The k-th (from 0) plain "float" parameter of the call's signature; 0 for a class without one.
  virtual double getPlainFloat(std::int64_t k) const;
  // Deep copy of the blocks the class owns, for a copy of this object made in `target` (the copy
  // holds this object's bytes): a class that owns a block allocates a new one from `target` and
  // points the copy at it. Nothing for a class that owns nothing.
  virtual void copyOwnedBlocks(ZovLaObject& copy, ZovLaModel& target) const;

  ZovLaModel* getModel() const { return model_; }
  std::int64_t getIndex() const { return index_; }
  std::int64_t getArgumentCount() const { return argumentCount_; }
  // The largest value of the third argument: a constant's truncated value, an integer variable's
  // maximum, otherwise 2^63 - 1.
  std::int64_t thirdArgumentMax() const;
  ZovLaObject* getArgument(std::int64_t i) const { return arguments_[i]; }
  ZovLaObject* const* getArguments() const { return arguments_; }
  std::int64_t getUserCount() const { return userCount_; }
  ZovLaObject* getUser(std::int64_t i) const { return users_[i]; }
  ZovLaObject* const* getUsers() const { return users_; }

  std::uint64_t getFlags() const { return flags_; }
  int getOpCode() const { return static_cast<int>(flags_ & OpCodeMask); }
  int getSubKind() const { return static_cast<int>((flags_ >> SubKindShift) & 0xffu); }
  int getTypeCode() const { return static_cast<int>((flags_ >> TypeCodeShift) & 0xffu); }
  void setTypeCode(int type) {
    flags_ = static_cast<std::uint32_t>((flags_ & ~(std::uint64_t{0xff} << TypeCodeShift)) |
                                        (static_cast<std::uint64_t>(type & 0xff) << TypeCodeShift));
  }
  void setSubKind(int subKind) {
    flags_ = static_cast<std::uint32_t>((flags_ & ~(std::uint64_t{0xff} << SubKindShift)) |
                                        (static_cast<std::uint64_t>(subKind & 0xff) << SubKindShift));
  }
  bool isAdded() const { return (flags_ & AddedFlag) != 0; }
  bool isKept() const { return (flags_ & KeptFlag) != 0; }
  bool isPersistent() const { return (flags_ & PersistentFlag) != 0; }
  // The scratch mark of the passes that walk a list once; whoever sets it clears it again.
  bool hasScratchMark() const { return (flags_ & ScratchFlag) != 0; }
  void setScratchMark(bool on) {
    flags_ = static_cast<std::uint32_t>(on ? flags_ | ScratchFlag : flags_ & ~ScratchFlag);
  }

  // The catalog record that types this call, or null after reporting why none fits.
  const ZovLaCatalogRecord* findCatalogRecord() const;
  // The name of the catalog record (the function that error 112 names); null without one.
  const char* getFunctionName() const;
  // Whether the record accepts a value of `type` at operand position `position` (from 0): the
  // record's element type for arrays, else the type of that operand descriptor, or a type usable
  // as it. False without a record.
  bool acceptsType(std::int64_t position, int type) const;
  // Hash and order of the call's own data, through the catalog record (0 without one).
  std::uint64_t hashData() const;
  int compareData(const ZovLaObject& other) const;
  // Hash and order of the whole call: function code, sub-kind, operand count, the operands'
  // indices in order, then the call's own data. Two calls that compare 0 are interchangeable.
  std::uint64_t hash() const;
  int compare(const ZovLaObject& other) const;
  // Writes the object in the CP model text format (through the model's writer context).
  void display(std::ostream& os) const;

  // Replaces argument `position` by `argument` (users lists follow).
  void setArgument(std::int64_t position, ZovLaObject* argument);
  // An object with at most one argument: with `argument` non-null it becomes the only argument (an
  // argument array is made when there was none); with null the argument is dropped (count 0).
  void setOptionalArgument(ZovLaObject* argument);
  // Removes every entry, or the first entry, of `user` from the users list.
  void removeUser(ZovLaObject* user);
  void removeOneUser(ZovLaObject* user);
  // Appends the users of `other` to this object's users (other's list is unchanged).
  void takeUsers(const ZovLaObject& other);

  // An array of the n operands allocated from the model (n at least 1), for a constructor.
  static ZovLaObject** makeArgumentArray(ZovLaModel* model, std::int64_t n, const ZovLaObject* const* operands);
  template <class... Operands>
  static ZovLaObject** makeArgumentArray(ZovLaModel* model, Operands*... operands) {
    const ZovLaObject* list[] = {operands...};
    return makeArgumentArray(model, static_cast<std::int64_t>(sizeof...(Operands)), list);
  }

protected:
  // The four base constructors: they take an index, enter the object into the model, name it and
  // give it the model's current location.
  ZovLaObject(ZovLaModel* model, int opCode, const char* name);
  ZovLaObject(ZovLaModel* model, int opCode, std::int64_t argumentCount, ZovLaObject* const* arguments,
              const char* name);
  ZovLaObject(ZovLaModel* model, int opCode, int subKind, const char* name);
  ZovLaObject(ZovLaModel* model, int opCode, int subKind, std::int64_t argumentCount, ZovLaObject* const* arguments,
              const char* name);

  // Types a constructed call (after its own fields are stored): the type code becomes the found
  // record's result type when its argument check accepts the call, else 0.
  void resolveType();

private:
  friend class ZovLaModel;
  void addUser(ZovLaObject* user);
  void setUsersCapacity(std::int64_t capacity);
  void releaseUsers();
  void releaseArgumentArray();
  void setFlag(std::uint64_t flag, bool on) {
    flags_ = static_cast<std::uint32_t>(on ? (flags_ | flag) : (flags_ & ~flag));
  }
  void initialise(ZovLaModel* model, int opCode, int subKind, std::int64_t argumentCount, ZovLaObject* const* arguments,
                  const char* name);

  // The index, the counts and the flags are held in 32 bits (the flags use 28): a model has an
  // object a variable or constraint, at least one, and each pays for these words twice while
  // presolve works on its copy. More than 2^31 - 1 objects in a model, or operands or users of one
  // object, are refused as memory. The last 4 bytes are left to the first field of a class.
  ZovLaModel* model_;
  ZovLaObject** arguments_;
  ZovLaObject** users_ = nullptr;
  std::int32_t index_;
  std::int32_t argumentCount_;
  std::int32_t userCount_ = 0;
  std::int32_t userCapacity_ = 0;
  std::uint32_t flags_;
};
