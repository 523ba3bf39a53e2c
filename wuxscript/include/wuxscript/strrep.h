// Text of strings and messages: reference-counted representations, single-byte or 16-bit.
#pragma once

#include <string>

// Keeps a text as a heap object shared through counted handles, behind one interface that hides
// whether its characters take one byte or 16 bits. The common storage class can hold both forms of
// the same text, while its two subclasses decide in which form length() and charAt() count.
// Operations such as substring and concat hand back a handle, so their results are counted from
// the start. The machine makes its texts through the free functions at the end, which go to the
// process's factory.
class WuxStringRep;

// A counted reference to a representation.
class WuxStrRef {
public:
  WuxStrRef() = default;
  explicit WuxStrRef(WuxStringRep* rep);  // adopts a new representation (count 0) or adds one reference
  WuxStrRef(const WuxStrRef& other);
  WuxStrRef& operator=(const WuxStrRef& other);
  ~WuxStrRef();
  WuxStringRep* get() const { return rep_; }
  WuxStringRep* operator->() const { return rep_; }
  WuxStringRep& operator*() const { return *rep_; }
  explicit operator bool() const { return rep_ != nullptr; }

private:
  WuxStringRep* rep_ = nullptr;
};

class WuxStringRep {
public:
  virtual ~WuxStringRep() = default;
  virtual char* copyChars() = 0;
  virtual const char* chars() = 0;
  virtual int byteLength() = 0;
  virtual char16_t* copyWideChars() = 0;
  virtual const char16_t* wideChars() = 0;
  virtual int length() = 0;
  virtual int charAt(int i) = 0;
  virtual WuxStrRef substring(int start, int end) = 0;
  virtual WuxStrRef substringFrom(int start) = 0;
  virtual int indexOf(WuxStringRep& other, int start) = 0;
  virtual int lastIndexOf(WuxStringRep& other, int start) = 0;
  virtual WuxStrRef concat(WuxStringRep& other) = 0;
  virtual WuxStrRef toLowerCase() = 0;
  virtual WuxStrRef toUpperCase() = 0;
  virtual bool equals(WuxStringRep& other) = 0;
  virtual int compare(WuxStringRep& other) = 0;
  virtual WuxStrRef format(const WuxStrRef* args, int n) = 0;
  virtual int getFormatArity() = 0;
  virtual bool isWide() const = 0;
  virtual long long byteSize() const = 0;

  // Passes the byte length along, so a text with NUL bytes inside is copied whole.
  std::string str() { return std::string(chars(), byteLength()); }
  int refCount() const { return refCount_; }

private:
  // The count is private and this friend is the one class that may change it; refCount() is for
  // reading.
  friend class WuxStrRef;
  int refCount_ = 0;
};

// Common storage: the multibyte form and the 16-bit form, each made on first need and kept.
class WuxGenericStringRep : public WuxStringRep {
public:
  char* copyChars() override;
  const char* chars() override;
  int byteLength() override;
  char16_t* copyWideChars() override;
  const char16_t* wideChars() override;
  // The end is length() in the subclass's own units, which for 16-bit text may first build the
  // wide form.
  WuxStrRef substringFrom(int start) override { return substring(start, length()); }
  WuxStrRef substring(int start, int end) override;
  int indexOf(WuxStringRep& other, int start) override;
  int lastIndexOf(WuxStringRep& other, int start) override;
  WuxStrRef concat(WuxStringRep& other) override;
  WuxStrRef toLowerCase() override;
  WuxStrRef toUpperCase() override;
  bool equals(WuxStringRep& other) override;
  int compare(WuxStringRep& other) override;
  WuxStrRef format(const WuxStrRef* args, int n) override;
  int getFormatArity() override;
  long long byteSize() const override { return byteSize_; }

protected:
  WuxGenericStringRep(std::string bytes, bool haveBytes, std::u16string wide, bool haveWide);
  std::string mb_;
  // Tells whether mb_ is filled in. An empty mb_ cannot serve as that sign, because the empty text
  // is a valid value; haveWide_ does the same for wide_.
  bool haveMb_;
  std::u16string wide_;
  bool haveWide_;
  long long byteSize_;
};

class WuxSBStringRep : public WuxGenericStringRep {
public:
  explicit WuxSBStringRep(std::string bytes);
  // Reads mb_ without asking haveMb_, so the bytes must be present from construction on.
  int length() override { return static_cast<int>(mb_.size()); }
  // The cast keeps high bytes positive: 0xE9 gives 233, not -23 where char is signed. The index is
  // not checked.
  int charAt(int i) override { return static_cast<unsigned char>(mb_[i]); }
  bool isWide() const override { return false; }
};

class WuxMBStringRep : public WuxGenericStringRep {
public:
  static WuxMBStringRep* fromWide(std::u16string wide);
  static WuxMBStringRep* fromMultibyte(std::string bytes);
  // wideChars() is called first for its effect of filling wide_, whose size is then the count in
  // 16-bit units; a character stored as a surrogate pair counts as two.
  int length() override { return static_cast<int>(wideChars() ? wide_.size() : 0); }
  int charAt(int i) override { return wideChars()[i]; }
  bool isWide() const override { return true; }

private:
  using WuxGenericStringRep::WuxGenericStringRep;
};

class WuxStringRepFactory {
public:
  virtual ~WuxStringRepFactory() = default;
  virtual WuxStrRef fromChar(int code) = 0;
  virtual WuxStrRef fromWide(std::u16string text) = 0;
  virtual WuxStrRef fromBytes(std::string text) = 0;
  virtual WuxStrRef concatAll(const WuxStrRef* reps, int n) = 0;
};

// The process's factory: single-byte when the locale's characters take one byte, multibyte otherwise.
WuxStringRepFactory& WuxGetStringRepFactory();
void WuxDeleteStringRepFactory();

// String makers of the machine (they use the process's factory).
WuxStrRef WuxMakeStringRep(const char* text);
WuxStrRef WuxMakeStringRep(const char* text, int length);
WuxStrRef WuxMakeStringRep(const char16_t* text, int count);
WuxStrRef WuxMakeCharRep(int code);
WuxStrRef WuxConcatReps(const WuxStrRef* reps, int n);
// The concatenation of a few representations (three or five for the message builders).
template <class... Reps>
WuxStrRef WuxConcat(const Reps&... reps) {
  // The array holds a counted copy of each handle until the call returns. It needs at least one
  // argument, since an array cannot have zero elements.
  const WuxStrRef parts[] = {reps...};
  return WuxConcatReps(parts, static_cast<int>(sizeof...(Reps)));
}
