// A data handler registered in a model under a name: the data file's statements
// "<name>Connection", "<name>Read" and "<name>Publish" reach it, and an "invoke" after its
// statement goes to it. The registering code owns the handler; it outlives the model's loading.
#pragma once

#include <string>

class KivQelDataElementLoader;

class KivQelCustomDataHandler {
public:
  explicit KivQelCustomDataHandler(const char* name) : name_(name != nullptr ? name : "") {}
  virtual ~KivQelCustomDataHandler();
  KivQelCustomDataHandler(const KivQelCustomDataHandler&) = delete;
  KivQelCustomDataHandler& operator=(const KivQelCustomDataHandler&) = delete;

  const char* getName() const { return name_.c_str(); }
  // When false the loader turns an element-reference argument (marked with the byte 0x01) into
  // the element's text before the call.
  virtual bool wantsRawStrings() const { return false; }
  virtual void connect(const char* connection, const char* first, const char* second) = 0;
  // Fills the element through getLoader() (the loader's events of a data file).
  virtual void read(const char* connection, const char* element, const char* text) = 0;
  virtual void publish(const char* connection, const char* element, const char* text) = 0;
  // The answer of an "invoke" after this handler's statement.
  virtual bool invoke(const char* element, const char* function) = 0;
  // The element loader ends.
  virtual void end() {}

  // The loader during a read or an invoke, null otherwise.
  KivQelDataElementLoader* getLoader() const { return loader_; }
  void setLoader(KivQelDataElementLoader* loader) { loader_ = loader; }
  // Records an error; the loader raises "-CUSTOM_HANDLER_ERROR" (name, text) after the call.
  void setError(const char* text) {
    error_ = text != nullptr ? text : "";
    hasError_ = true;
  }
  // Raises the recorded error, if any, and clears it.
  void throwPendingError();

private:
  std::string name_;
  std::string error_;
  bool hasError_ = false;
  KivQelDataElementLoader* loader_ = nullptr;
};
