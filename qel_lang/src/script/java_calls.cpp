// "KivQelCallJava" and "KivQelImportJava": calls from scripts into Java through the external-call
// class, the conversions of values both ways, and the script values that hold Java objects.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "kivqel/error_handler.h"
#include "kivqel/exception.h"
#include "kivqel/globals.h"
#include "kivqel/message.h"
#include "kivqel/script/context.h"
#include "kivqel/script/extras.h"
#include "kivqel/script/scripting.h"
#include "wuxscript/array.h"
#include "wuxscript/hostproxy.h"
#include "wuxscript/message.h"
#include "wuxscript/primitives.h"
#include "wuxscript/symbol.h"
#include "wuxscript/vm.h"

#if KIV_HAVE_JNI
#include "kivjvm/strings.h"
#endif

namespace {

constexpr const char* ExternalCallClass = "norvane/qel/KivQelExternalCall";
// The most further arguments of "KivQelCallJava".
constexpr int MaxJavaArguments = 1310;

struct UtilsDeleter {
  void operator()(KivQelUtilsMT* utils) const { delete utils; }
};

class CallJavaFunction : public WuxHostProxyFunction {
public:
  ~CallJavaFunction() override { cleanUp(); }
  const char* getName() override { return "KivQelCallJava"; }
  WuxStatus call(WuxHSymbol* name, int argc, const WuxHValuePtr* argv, WuxHValuePtr& result) override;
  // Starts Java on the first call; later calls answer at once. WUX_STAT_OK when Java is available;
  // WUX_STAT_NOT_FOUND when the first call's fatal report was taken (nothing pending: the call
  // answers nothing); WUX_STAT_ERROR with the script error pending otherwise.
  WuxStatus ensureAvailable(const char* function);
  WuxStatus importPath(const WuxHValuePtr& path);
  // The answer of a call that found Java unavailable: nothing (undefined) when the first call's
  // report was taken, else the pending error.
  WuxStatus unavailable(WuxStatus status, WuxHValuePtr& result) {
    if (status != WUX_STAT_NOT_FOUND) return WUX_STAT_ERROR;
    result = vm_->undefinedValue();
    return WUX_STAT_OK;
  }

private:
  void cleanUp();
  bool available_ = true;
  bool initialised_ = false;
#if KIV_HAVE_JNI
  void* external_ = nullptr;  // global reference to the external-call object
  void* class_ = nullptr;     // global reference to its class
#endif
};

class ImportJavaFunction : public WuxHostProxyFunction {
public:
  explicit ImportJavaFunction(CallJavaFunction* callJava) : callJava_(callJava) {}
  const char* getName() override { return "KivQelImportJava"; }
  WuxStatus call(WuxHSymbol* name, int argc, const WuxHValuePtr* argv, WuxHValuePtr& result) override {
    if (const WuxStatus status = callJava_->ensureAvailable(getName()); status != WUX_STAT_OK)
      return callJava_->unavailable(status, result);
    if (checkArgCount(name, argc, 1, 1) != WUX_STAT_OK) return WUX_STAT_ERROR;
    return callJava_->importPath(argv[0]);
  }

private:
  CallJavaFunction* callJava_;
};

WuxStatus CallJavaFunction::ensureAvailable(const char* function) {
  if (KivQelGetCloudMode())
    return KivQelScriptRaiseMessage(vm_, nullptr, "-CLOUD_UNSUPPORTED_JAVA_OP", {std::string(function)});
  if (initialised_) {
    if (available_) return WUX_STAT_OK;
    return KivQelScriptRaiseMessage(vm_, nullptr, "SCRIPT_032-SCRIPTING_JAVA_UNAVAILABLE", {});
  }
  initialised_ = true;
  available_ = false;  // until Java has started: a fatal report that ends this call leaves it off
  KivQelScriptContext* context = KivQelScriptCurrentContext(vm_);
  KivQelErrorHandlerI* handler = context->getErrorHandler();
  std::unique_ptr<KivQelUtilsMT, UtilsDeleter> utils(handler->createUtilsMT());
  const KivQelLocationI* location = KivQelScriptCurrentLocation(vm_, context->getEnv());
  utils->setLocation(location);
  // Java is reached only from a runtime loaded as a library. A handler that takes the report lets
  // the script go on: this call then does nothing and later ones find Java unavailable.
  if (!KivQelIsRunningAsSharedLibMT()) {
    KivQelMessageImpl message(KivQelKeyId::SCRIPT_034_SCRIPTING_NOT_SHARED_LIB);
    handler->reportFatal(message, location);
    return WUX_STAT_NOT_FOUND;
  }
  utils->createJVM();
#if KIV_HAVE_JNI
  auto* env = static_cast<JNIEnv*>(utils->getJVM());
  if (env == nullptr) return KivQelScriptRaiseMessage(vm_, nullptr, "SCRIPT_032-SCRIPTING_JAVA_UNAVAILABLE", {});
  jclass found = KivJvm::FindBundledClass(env, ExternalCallClass);
  jmethodID make = found != nullptr ? env->GetMethodID(found, "<init>", "()V") : nullptr;
  jobject external = make != nullptr ? env->NewObject(found, make) : nullptr;
  env->ExceptionClear();
  if (external == nullptr) {
    if (found != nullptr) env->DeleteLocalRef(found);
    return vm_->raise(RT_OTHER,
                      std::string("Can't find norvane.qel.KivQelExternalCall class: java call from script will be "
                                  "unavailable"));
  }
  external_ = env->NewGlobalRef(external);
  class_ = env->NewGlobalRef(found);
  env->DeleteLocalRef(external);
  env->DeleteLocalRef(found);
  available_ = true;
  return WUX_STAT_OK;
#else
  return KivQelScriptRaiseMessage(vm_, nullptr, "SCRIPT_032-SCRIPTING_JAVA_UNAVAILABLE", {});
#endif
}

#if KIV_HAVE_JNI

// The Java object a script value holds.
class JavaRef : public WuxHObject {
public:
  JavaRef(WuxVM* vm, JNIEnv* env, jobject object, CallJavaFunction* function)
      : WuxHObject(vm), object_(env->NewGlobalRef(object)), function_(function) {}
  ~JavaRef() override {
    if (auto* env = static_cast<JNIEnv*>(KivQelGetJVMQuietly())) env->DeleteGlobalRef(object_);
  }
  const char* getClassName() const override { return "WuxHJavaRef"; }
  WuxStatus getNamedProperty(WuxHSymbol* name, WuxHValuePtr& result) override;
  WuxStatus setNamedProperty(WuxHSymbol*, const WuxHValuePtr&) override { return WUX_STAT_NOT_FOUND; }
  WuxStatus putNamedProperty(WuxHSymbol*, const WuxHValuePtr&) override { return WUX_STAT_NOT_FOUND; }
  WuxStatus deleteNamedProperty(WuxHSymbol*) override { return WUX_STAT_NOT_FOUND; }
  WuxStatus getPropertyIterator(WuxHValuePtr&) override { return WUX_STAT_NOT_FOUND; }
  WuxStatus defaultString(WuxHValuePtr& result) override {
    getVM()->makeString("WuxHJavaRef", result);
    return WUX_STAT_OK;
  }
  WuxStatus toStringValue(WuxHValuePtr& result) override { return defaultString(result); }
  jobject object() const { return object_; }
  CallJavaFunction* function() const { return function_; }

private:
  jobject object_;
  CallJavaFunction* function_;
};

// A method name read from a Java object: calling it calls that method of the object. Holds the
// object, so that it stays alive as long as the value can be called.
class JavaRefProperty : public WuxHFunction {
public:
  JavaRefProperty(WuxVM* vm, const WuxHValuePtr& ref, const WuxHValuePtr& name)
      : WuxHFunction(vm), ref_(ref), name_(name) {}
  const char* getClassName() const override { return "WuxHJavaRefProperty"; }
  void markReferences(WuxRefVisitor& visitor) override {
    visitor.visit(ref_);
    visitor.visit(name_);
  }
  WuxStatus defaultString(WuxHValuePtr& result) override {
    getVM()->makeString("WuxHJavaRefProperty", result);
    return WUX_STAT_OK;
  }
  WuxStatus call(const WuxHValuePtr&, int argc, const WuxHValuePtr* argv, WuxHValuePtr& result) override {
    std::vector<WuxHValuePtr> args;
    args.reserve(static_cast<std::size_t>(argc) + 3);
    args.push_back(ref_);
    args.push_back(name_);
    WuxHValuePtr empty;
    getVM()->makeString("", empty);
    args.push_back(empty);
    for (int i = 0; i < argc; ++i) args.push_back(argv[i]);
    WuxHValuePtr symbol;
    getVM()->makeSymbol("KivQelCallJava", symbol);
    return ref_.as<JavaRef>()->function()->call(symbol.as<WuxHSymbol>(), static_cast<int>(args.size()), args.data(),
                                                result);
  }

private:
  WuxHValuePtr ref_;
  WuxHValuePtr name_;
};

WuxStatus JavaRef::getNamedProperty(WuxHSymbol* name, WuxHValuePtr& result) {
  WuxHValuePtr text;
  getVM()->makeString(name->getName(), text);
  result = new JavaRefProperty(getVM(), WuxHValuePtr(this), text);
  return WUX_STAT_OK;
}

// Nested arrays deeper than this are refused (a script array may hold itself).
constexpr int MaxNesting = 64;
// The local references a call, or one level of a nested array, makes at most at once.
constexpr jint FrameCapacity = 16;

class Converter {
public:
  Converter(WuxVM* vm, JNIEnv* env, CallJavaFunction* function, jclass externalClass)
      : vm_(vm), env_(env), function_(function), externalClass_(externalClass) {}

  // Script value to Java object; false with the error raised.
  bool toJava(const WuxHValuePtr& value, jobject& out, int depth = 0) {
    out = nullptr;
    if (!value) return true;
    switch (value->getType()) {
      case WUX_TYPE_UNDEFINED:
      case WUX_TYPE_NULL:
        return true;
      case WUX_TYPE_BOOLEAN:
        return box("java/lang/Boolean", "(Z)V", "can't create java.lang.Boolean", out, value->isTrue());
      case WUX_TYPE_NUMBER: {
        double x = 0;
        value->toNumber(x);
        return box("java/lang/Double", "(D)V", "can't create java.lang.Double", out, x);
      }
      case WUX_TYPE_STRING: {
        std::string text;
        if (!KivQelScriptValueText(value, text)) return false;
        out = KivJvm::KivNativeToJavaString(env_, text);
        return out != nullptr || !failed("can't create java.lang.String");
      }
      case WUX_TYPE_ARRAY: {
        if (depth >= MaxNesting) return !failed("arrays nested too deeply for a Java call");
        // Each level has a frame of its own: deep nesting keeps few references of each level.
        LocalFrame frame(this);
        if (!frame.pushed) return false;
        auto* array = value.as<WuxHArray>();
        jobjectArray items = newObjectArray(static_cast<jsize>(array->getLength()));
        if (items == nullptr) return false;
        for (unsigned i = 0; i < array->getLength(); ++i) {
          WuxHValuePtr item;
          array->getAt(i, item);
          jobject converted = nullptr;
          if (!toJava(item, converted, depth + 1)) return false;
          env_->SetObjectArrayElement(items, static_cast<jsize>(i), converted);
          if (converted != nullptr) env_->DeleteLocalRef(converted);
        }
        out = frame.keep(items);
        return true;
      }
      case WUX_TYPE_DATE:
        return string("UNKNOWN", out);
      case WUX_TYPE_HOST: {
        std::string text;
        if (!KivQelScriptValueText(value, text)) return false;
        return string(text, out);
      }
      default:
        break;
    }
    if (auto* ref = dynamic_cast<JavaRef*>(value.get())) {
      out = env_->NewLocalRef(ref->object());
      return true;
    }
    if (value->getType() == WUX_TYPE_OBJECT && dynamic_cast<JavaRefProperty*>(value.get()) == nullptr) {
      WuxHValuePtr symbol;
      vm_->makeSymbol("_javaRef", symbol);
      WuxHValuePtr held;
      const WuxStatus status = value->getNamedProperty(symbol.as<WuxHSymbol>(), held);
      if (status == WUX_STAT_ERROR) vm_->disposePendingException();
      if (status == WUX_STAT_OK && held) {
        if (auto* ref = dynamic_cast<JavaRef*>(held.get())) {
          out = env_->NewLocalRef(ref->object());
          return true;
        }
      }
    }
    return string("UNKNOWN", out);
  }

  // Java object to script value; false with the error raised (an exception thrown in Java on the
  // way is the error).
  bool fromJava(jobject object, WuxHValuePtr& result, int depth = 0) {
    if (object == nullptr) {
      result = vm_->nullValue();
      return true;
    }
    if (isA(object, "java/lang/Number")) {
      const double x = callDouble(object, "java/lang/Number", "doubleValue");
      if (reportException()) return false;
      vm_->makeNumber(x, result);
      return true;
    }
    if (isA(object, "java/lang/Boolean")) {
      jclass c = env_->FindClass("java/lang/Boolean");
      const bool flag = env_->CallBooleanMethod(object, env_->GetMethodID(c, "booleanValue", "()Z")) != JNI_FALSE;
      env_->DeleteLocalRef(c);
      if (reportException()) return false;
      result = flag ? vm_->trueValue() : vm_->falseValue();
      return true;
    }
    if (isA(object, "java/lang/String")) {
      std::optional<std::string> text = KivJvm::KivJavaToNativeString(env_, static_cast<jstring>(object));
      if (!text) {
        result = vm_->nullValue();
        return true;
      }
      vm_->makeString(text->c_str(), static_cast<int>(text->size()), result);
      return true;
    }
    if (isA(object, "[Ljava/lang/Object;")) {
      if (depth >= MaxNesting) return !failed("Java arrays nested too deeply for a script");
      LocalFrame frame(this);
      if (!frame.pushed) return false;
      auto array = static_cast<jobjectArray>(object);
      const jsize n = env_->GetArrayLength(array);
      WuxHValuePtr made = new WuxHArray(vm_, 0, 1.5);
      for (jsize i = 0; i < n; ++i) {
        jobject item = env_->GetObjectArrayElement(array, i);
        WuxHValuePtr converted;
        const bool ok = fromJava(item, converted, depth + 1);
        if (item != nullptr) env_->DeleteLocalRef(item);
        if (!ok) return false;
        if (made.as<WuxHArray>()->setAt(static_cast<unsigned>(i), converted) != WUX_STAT_OK) return false;
      }
      result = made;
      return true;
    }
    if (isA(object, "[I")) return primitives(object, result, &JNIEnv::GetIntArrayRegion, false);
    if (isA(object, "[D")) return primitives(object, result, &JNIEnv::GetDoubleArrayRegion, false);
    if (isA(object, "[Z")) return primitives(object, result, &JNIEnv::GetBooleanArrayRegion, true);
    result = new JavaRef(vm_, env_, object, function_);
    return true;
  }

  // A pending Java exception becomes the script's error; true when there was one.
  bool reportException() {
    if (!env_->ExceptionCheck()) return false;
    jthrowable e = env_->ExceptionOccurred();
    env_->ExceptionClear();
    std::optional<std::string> text;
    jmethodID describe =
        env_->GetStaticMethodID(externalClass_, "exceptionToString", "(Ljava/lang/Throwable;)Ljava/lang/String;");
    jobject s = nullptr;
    if (describe != nullptr) {
      s = env_->CallStaticObjectMethod(externalClass_, describe, e);
    } else {
      env_->ExceptionClear();
      jclass throwable = env_->FindClass("java/lang/Throwable");
      s = env_->CallObjectMethod(e, env_->GetMethodID(throwable, "toString", "()Ljava/lang/String;"));
      env_->DeleteLocalRef(throwable);
    }
    if (env_->ExceptionCheck()) {
      env_->ExceptionClear();
    } else if (s != nullptr) {
      text = KivJvm::KivJavaToNativeString(env_, static_cast<jstring>(s));
    }
    if (s != nullptr) env_->DeleteLocalRef(s);
    env_->DeleteLocalRef(e);
    const std::string message = text ? *text : "exception in Java, can't get message";
    KivQelJavaTraceMT(message.c_str());
    vm_->raise(RT_OTHER, message);
    return true;
  }

  jobjectArray newObjectArray(jsize n) {
    jclass object = env_->FindClass("java/lang/Object");
    jobjectArray array = object != nullptr ? env_->NewObjectArray(n, object, nullptr) : nullptr;
    if (object != nullptr) env_->DeleteLocalRef(object);
    if (array == nullptr) {
      env_->ExceptionClear();
      failed("can't create object array");
    }
    return array;
  }

private:
  // A frame of local references for one level of a nested conversion; a failure to make it is
  // raised. The reference kept goes on to the frame below.
  struct LocalFrame {
    explicit LocalFrame(Converter* converter) : env(converter->env_) {
      pushed = env->PushLocalFrame(FrameCapacity) == JNI_OK;
      if (!pushed) {
        env->ExceptionClear();
        converter->failed("can't create object array");
      }
    }
    ~LocalFrame() {
      if (pushed) env->PopLocalFrame(nullptr);
    }
    jobject keep(jobject object) {
      pushed = false;
      return env->PopLocalFrame(object);
    }
    JNIEnv* env;
    bool pushed = false;
  };

  template <class T>
  bool box(const char* className, const char* signature, const char* error, jobject& out, T value) {
    jclass c = env_->FindClass(className);
    jmethodID make = c != nullptr ? env_->GetMethodID(c, "<init>", signature) : nullptr;
    out = make != nullptr ? env_->NewObject(c, make, value) : nullptr;
    if (c != nullptr) env_->DeleteLocalRef(c);
    if (out != nullptr) return true;
    env_->ExceptionClear();
    return !failed(error);
  }
  bool string(const std::string& text, jobject& out) {
    out = KivJvm::KivNativeToJavaString(env_, text);
    return out != nullptr || !failed("can't create java.lang.String");
  }
  bool failed(const char* text) {
    vm_->raise(RT_OTHER, std::string(text));
    return true;
  }
  bool isA(jobject object, const char* className) {
    jclass c = env_->FindClass(className);
    if (c == nullptr) {
      env_->ExceptionClear();
      return false;
    }
    const bool answer = env_->IsInstanceOf(object, c) != JNI_FALSE;
    env_->DeleteLocalRef(c);
    return answer;
  }
  double callDouble(jobject object, const char* className, const char* method) {
    jclass c = env_->FindClass(className);
    const double x = env_->CallDoubleMethod(object, env_->GetMethodID(c, method, "()D"));
    env_->DeleteLocalRef(c);
    return x;
  }
  template <class Array, class T>
  bool primitives(jobject object, WuxHValuePtr& result, void (JNIEnv::*read)(Array, jsize, jsize, T*), bool booleans) {
    auto array = static_cast<Array>(object);
    const jsize n = env_->GetArrayLength(array);
    std::vector<T> values(static_cast<std::size_t>(n));
    if (n > 0) (env_->*read)(array, 0, n, values.data());
    WuxHValuePtr made = new WuxHArray(vm_, 0, 1.5);
    for (jsize i = 0; i < n; ++i) {
      WuxHValuePtr item;
      if (booleans) {
        item = values[static_cast<std::size_t>(i)] ? vm_->trueValue() : vm_->falseValue();
      } else {
        vm_->makeNumber(static_cast<double>(values[static_cast<std::size_t>(i)]), item);
      }
      if (made.as<WuxHArray>()->setAt(static_cast<unsigned>(i), item) != WUX_STAT_OK) return false;
    }
    result = made;
    return true;
  }

  WuxVM* vm_;
  JNIEnv* env_;
  CallJavaFunction* function_;
  jclass externalClass_;
};

// The instance method of the external-call object, with its descriptor; null with the error raised.
jmethodID externalMethod(WuxVM* vm, JNIEnv* env, jclass c, const char* name, const char* descriptor,
                         const char* missing) {
  jmethodID method = env->GetMethodID(c, name, descriptor);
  if (method == nullptr) {
    env->ExceptionClear();
    vm->raise(RT_OTHER, std::string(missing));
  }
  return method;
}

#endif

}  // namespace

#if KIV_HAVE_JNI

WuxStatus CallJavaFunction::call(WuxHSymbol* name, int argc, const WuxHValuePtr* argv, WuxHValuePtr& result) {
  if (const WuxStatus status = ensureAvailable(getName()); status != WUX_STAT_OK) return unavailable(status, result);
  if (checkArgCount(name, argc, 3, 3 + MaxJavaArguments) != WUX_STAT_OK) return WUX_STAT_ERROR;
  auto* env = static_cast<JNIEnv*>(KivQelGetJVMQuietly());
  if (env == nullptr) return KivQelScriptRaiseMessage(vm_, nullptr, "SCRIPT_032-SCRIPTING_JAVA_UNAVAILABLE", {});
  // Every local reference of the call goes with its frame.
  if (env->PushLocalFrame(FrameCapacity) != JNI_OK) {
    env->ExceptionClear();
    return vm_->raise(RT_OTHER, std::string("can't create object array"));
  }
  struct Frame {
    JNIEnv* env;
    ~Frame() { env->PopLocalFrame(nullptr); }
  } frame{env};
  auto externalClass = static_cast<jclass>(class_);
  Converter convert(vm_, env, this, externalClass);
  jobjectArray args = convert.newObjectArray(argc - 3);
  if (args == nullptr) return WUX_STAT_ERROR;
  for (int i = 3; i < argc; ++i) {
    jobject item = nullptr;
    if (!convert.toJava(argv[i], item)) return WUX_STAT_ERROR;
    env->SetObjectArrayElement(args, i - 3, item);
    if (item != nullptr) env->DeleteLocalRef(item);
  }
  std::string method;
  std::string signature;
  if (!KivQelScriptValueText(argv[1], method) || !KivQelScriptValueText(argv[2], signature)) return WUX_STAT_ERROR;
  jstring javaMethod = KivJvm::KivNativeToJavaString(env, method);
  jstring javaSignature = KivJvm::KivNativeToJavaString(env, signature);
  jobject answer = nullptr;
  const int type = argv[0] ? argv[0]->getType() : WUX_TYPE_UNDEFINED;
  if (type == WUX_TYPE_HOST || type == WUX_TYPE_OBJECT) {
    jmethodID callJava =
        externalMethod(vm_, env, externalClass, "callJava",
                       "(Ljava/lang/Object;Ljava/lang/String;Ljava/lang/String;[Ljava/lang/Object;)Ljava/lang/Object;",
                       "can't find java method KivQelExternalCall.callMethod");
    if (callJava == nullptr) return WUX_STAT_ERROR;
    jobject target = nullptr;
    if (!convert.toJava(argv[0], target)) return WUX_STAT_ERROR;
    answer = env->CallObjectMethod(static_cast<jobject>(external_), callJava, target, javaMethod, javaSignature, args);
  } else {
    jmethodID callStatic =
        externalMethod(vm_, env, externalClass, "callStaticJava",
                       "(Ljava/lang/String;Ljava/lang/String;Ljava/lang/String;[Ljava/lang/Object;)Ljava/lang/Object;",
                       "can't find java method KivQelExternalCall.callStaticJava");
    if (callStatic == nullptr) return WUX_STAT_ERROR;
    std::string className;
    if (!KivQelScriptValueText(argv[0], className)) return WUX_STAT_ERROR;
    jstring javaClass = KivJvm::KivNativeToJavaString(env, className);
    answer =
        env->CallObjectMethod(static_cast<jobject>(external_), callStatic, javaClass, javaMethod, javaSignature, args);
  }
  if (convert.reportException()) return WUX_STAT_ERROR;
  if (!convert.fromJava(answer, result)) return WUX_STAT_ERROR;
  return convert.reportException() ? WUX_STAT_ERROR : WUX_STAT_OK;
}

WuxStatus CallJavaFunction::importPath(const WuxHValuePtr& path) {
  std::string name;
  if (!KivQelScriptValueText(path, name)) return WUX_STAT_ERROR;
  const std::string resolved = KivQelScriptCurrentContext(vm_)->resolvePath(name.c_str());
  auto* env = static_cast<JNIEnv*>(KivQelGetJVMQuietly());
  if (env == nullptr) return KivQelScriptRaiseMessage(vm_, nullptr, "SCRIPT_032-SCRIPTING_JAVA_UNAVAILABLE", {});
  auto externalClass = static_cast<jclass>(class_);
  jmethodID add = env->GetMethodID(externalClass, "addToClasspath", "(Ljava/lang/String;)V");
  if (add == nullptr) {
    env->ExceptionClear();
    return vm_->raise(RT_OTHER, std::string("can't get KivQelExternalCall.addToClasspath"));
  }
  jstring javaPath = KivJvm::KivNativeToJavaString(env, resolved.empty() ? KivQelNativePath(name.c_str()) : resolved);
  env->CallVoidMethod(static_cast<jobject>(external_), add, javaPath);
  if (javaPath != nullptr) env->DeleteLocalRef(javaPath);
  Converter convert(vm_, env, this, externalClass);
  return convert.reportException() ? WUX_STAT_ERROR : WUX_STAT_OK;
}

void CallJavaFunction::cleanUp() {
  if (external_ == nullptr) return;
  KivQelJavaTraceMT("KivQelScriptCallJavaFunction::cleanUp");
  if (auto* env = static_cast<JNIEnv*>(KivQelGetJVMQuietly())) {
    env->DeleteGlobalRef(static_cast<jobject>(external_));
    env->DeleteGlobalRef(static_cast<jobject>(class_));
  }
  external_ = class_ = nullptr;
}

#else

WuxStatus CallJavaFunction::call(WuxHSymbol* name, int argc, const WuxHValuePtr*, WuxHValuePtr& result) {
  if (const WuxStatus status = ensureAvailable(getName()); status != WUX_STAT_OK) return unavailable(status, result);
  return checkArgCount(name, argc, 3, 3 + MaxJavaArguments);
}

WuxStatus CallJavaFunction::importPath(const WuxHValuePtr&) { return WUX_STAT_OK; }

void CallJavaFunction::cleanUp() {}

#endif

WuxHostProxyFunction* KivQelScriptMakeCallJava() { return new CallJavaFunction(); }

WuxHostProxyFunction* KivQelScriptMakeImportJava(WuxHostProxyFunction* callJava) {
  return new ImportJavaFunction(static_cast<CallJavaFunction*>(callJava));
}
