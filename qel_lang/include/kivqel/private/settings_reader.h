// Settings and project files. A settings file's categories give values to the language's settings
// ("language"), its run settings ("run"), the LP/MIP solver's parameters ("sorvo") and the CP
// solver's parameters ("cp"); a project
// file names the model, data and settings files of its run configurations. A reader holds one
// document; a settings handler applies one category of it.
#pragma once

#include <iosfwd>
#include <string>
#include <vector>

#include "kiv/types.h"
#include "kivxml/xml_document.h"

class KivEnvI;
class KivQelSettingTable;
class KivSorvoI;
class KivCPI;

// One XML document read from a stream, named after its file.
class XmlBaseConstI {
public:
  XmlBaseConstI(KivEnvI* env, const char* fileName);
  virtual ~XmlBaseConstI();
  XmlBaseConstI(const XmlBaseConstI&) = delete;
  XmlBaseConstI& operator=(const XmlBaseConstI&) = delete;

  // Parses the stream into the document (under the library-wide mutex); a text that is not
  // well-formed XML raises "INTERFACE_051-XML_ERROR" (error name, its number, file name, line).
  void readDocument(std::istream& in);
  // The attribute's value decoded as KivQelDecodeProjectText does; valid until the next decoding.
  // Null when the element has no such attribute.
  const char* getDecodedAttribute(const KivXmlElementI* element, const char* name);
  const KivXmlDocument& getDocument() const { return document_; }
  const char* getFileName() const { return fileName_.c_str(); }
  KivEnvI* getEnv() const { return env_; }

private:
  KivEnvI* env_;
  KivXmlDocument document_;
  std::string fileName_;
  std::string decoded_;
};

// "&amp;" and decimal character references ("&#233;") expanded; the text, cut to its first 1,023
// characters, in the multi-byte encoding of the process's locale (other bytes are read in that
// encoding too). Digits of a reference not closed by ";" raise KivQelAssertFailed; a character the
// encoding cannot hold raises KivQelInternal "INTERNAL_002-INTERNAL_ERROR1" ("multi-byte error,
// wrong encoding?" and the name of the global locale).
std::string KivQelDecodeProjectText(const char* text);

// A project file of format 1: configurations in "configs", their "ref" elements naming elements of
// the document by a path of folder names joined by "#"; a configuration without "category" counts.
class XmlProjectConstI : public XmlBaseConstI {
public:
  using XmlBaseConstI::XmlBaseConstI;
  // The "configs" child of the root element, or null.
  const KivXmlElementI* getConfigs() const;
  // The first configuration of this language with that name ("name" decoded), or null.
  virtual const KivXmlElementI* findConfig(const char* name);
  // The first configuration of this language whose "default" is "true", or null.
  virtual const KivXmlElementI* findDefaultConfig();
  // Appends the elements of that kind ("model", "data", "setting") the configuration refers to.
  virtual void collectRefs(const KivXmlElementI* config, const char* kind, std::vector<const KivXmlElementI*>& list);
  // The element a format-1 path names below the parent, or null.
  const KivXmlElementI* findNamedElement(const KivXmlElementI* parent, const char* path) const;

protected:
  // Whether the configuration is one of this language's.
  virtual bool isOwnCategory(const KivXmlElementI* config) const;
};

// A project file of format 2 (".qelproject"): configurations must say category "qel", and their
// "ref" elements carry the kind in "type" and the file in "name".
class XmlProject2ConstI : public XmlProjectConstI {
public:
  using XmlProjectConstI::XmlProjectConstI;
  void collectRefs(const KivXmlElementI* config, const char* kind, std::vector<const KivXmlElementI*>& list) override;

protected:
  bool isOwnCategory(const KivXmlElementI* config) const override;
};

class XmlSettingsConstI : public XmlBaseConstI {
public:
  // Applies the settings of one category.
  class Handler {
  public:
    virtual ~Handler();
    virtual const char* getCategory() const = 0;
    virtual void setBool(const char* name, bool value) = 0;
    virtual void setInt(const char* name, KivInt value) = 0;
    virtual void setDouble(const char* name, KivNum value) = 0;
    virtual void setString(const char* name, const char* value) = 0;
    // A setting written without type.
    virtual void setUntyped(const char* name, const char* value) = 0;

  protected:
    // "-MODEL_SETTING_EXCEPTION": the category, the reason, the setting's name and its value.
    [[noreturn]] void raiseStringError(const char* name, const char* value, const char* reason) const;
    [[noreturn]] void raiseNumError(const char* name, KivNum value, const char* reason) const;
    [[noreturn]] void raiseIntError(const char* name, KivInt value, const char* reason) const;
  };

  using XmlBaseConstI::XmlBaseConstI;
  // The first "category" child of the root element with that name, or null.
  const KivXmlElementI* findCategory(const char* name) const;
  // Applies every "setting" of the handler's category, in document order.
  void applySettings(Handler& handler);
  // Applies every "setting" child of the category element, in document order (one pass over its
  // children).
  void applyCategory(const KivXmlElementI* category, Handler& handler);
};

// The "language" category on the settings table.
class SettingsHandlerQel : public XmlSettingsConstI::Handler {
public:
  explicit SettingsHandlerQel(KivQelSettingTable* table) : table_(table) {}
  const char* getCategory() const override { return "language"; }
  void setBool(const char* name, bool value) override;
  void setInt(const char* name, KivInt value) override;
  void setDouble(const char* name, KivNum value) override;
  void setString(const char* name, const char* value) override;
  void setUntyped(const char* name, const char* value) override;

private:
  KivQelSettingTable* table_;
};

// The "run" category, on the same table.
class RunSettingsHandlerQel : public SettingsHandlerQel {
public:
  using SettingsHandlerQel::SettingsHandlerQel;
  const char* getCategory() const override { return "run"; }
};

// The "cp" category on the CP solver's parameters, named as in its parameter table in any case;
// a name that is not a parameter is passed over.
class SettingsHandlerCP : public XmlSettingsConstI::Handler {
public:
  explicit SettingsHandlerCP(KivCPI* cp) : cp_(cp) {}
  const char* getCategory() const override { return "cp"; }
  void setBool(const char* name, bool value) override;
  void setInt(const char* name, KivInt value) override;
  void setDouble(const char* name, KivNum value) override;
  void setString(const char* name, const char* value) override;
  void setUntyped(const char* name, const char* value) override;

private:
  // Sets the parameter of that name when there is one; the solver's refusal is the settings error,
  // reported with the value as raise writes it.
  template <class Raise>
  void set(const char* name, double value, Raise raise);
  KivCPI* cp_;
};

// The "sorvo" category on the LP/MIP solver's parameters, named as after "SVO_PARAM_" in any case.
class SettingsHandlerSorvo : public XmlSettingsConstI::Handler {
public:
  explicit SettingsHandlerSorvo(KivSorvoI* sorvo) : sorvo_(sorvo) {}
  const char* getCategory() const override { return "sorvo"; }
  void setBool(const char* name, bool value) override;
  void setInt(const char* name, KivInt value) override;
  void setDouble(const char* name, KivNum value) override;
  void setString(const char* name, const char* value) override;
  void setUntyped(const char* name, const char* value) override;

  void setStringParameter(int id, const char* value);
  void setNumParameter(int id, KivNum value);
  void setLongParameter(int id, KivInt value);
  void setIntParameter(int id, int value);
  // A number given to the parameter of that name: truncated toward zero for integer parameters;
  // "unknown" for a name that is no numeric parameter.
  void setNumericParameter(const char* name, KivNum value);

private:
  KivSorvoI* sorvo_;
};
