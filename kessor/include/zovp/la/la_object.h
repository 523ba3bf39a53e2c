// The root of the La objects: one object per variable, constant, array, operator application,
// function and search element of a CP model, owned by its ZovLaModel.
#pragma once

#include <cstdint>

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

  ZovLaModel* getModel() const { return model_; }
  std::int64_t getIndex() const { return index_; }
  std::int64_t getArgumentCount() const { return argumentCount_; }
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
    flags_ =
        (flags_ & ~(std::uint64_t{0xff} << TypeCodeShift)) | (static_cast<std::uint64_t>(type & 0xff) << TypeCodeShift);
  }
  bool isAdded() const { return (flags_ & AddedFlag) != 0; }
  bool isKept() const { return (flags_ & KeptFlag) != 0; }
  bool isPersistent() const { return (flags_ & PersistentFlag) != 0; }

  // The catalog record that types this call, or null after reporting why none fits.
  const ZovLaCatalogRecord* findCatalogRecord() const;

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

  ZovLaModel* model_;
  std::int64_t index_;
  std::int64_t argumentCount_;
  ZovLaObject** arguments_;
  std::int64_t userCount_ = 0;
  std::int64_t userCapacity_ = 0;
  ZovLaObject** users_ = nullptr;
  std::uint64_t flags_;
};
