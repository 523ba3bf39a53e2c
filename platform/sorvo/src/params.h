// The typed parameter table of an environment.
#pragma once

#include "sorvo/svodefs.h"

#include <string>
#include <vector>

namespace sorvo {

struct ParamDef {
  int id;
  const char* name;  // "SVO_PARAM_..."
  int type;          // SVO_PARAMTYPE_*
  double defval;     // numeric kinds
  double minval;
  double maxval;
  const char* defstr;  // string kind
};

// Definition of a parameter number, or nullptr.
const ParamDef* findParam(int id);
// Definition of a parameter name (case-insensitive), or nullptr.
const ParamDef* findParamByName(const char* name);

class ParamValues {
public:
  ParamValues();
  void reset();

  // Value access by number for the library's own use; the number must be in the table.
  long long getInt(int id) const;
  double getDouble(int id) const;
  const std::string& getString(int id) const;

  // Checked setters used by the entry points; return a result code.
  int setInteger(int id, long long value);
  int setDouble(int id, double value);
  int setString(int id, const char* value);

private:
  int index(int id) const;
  std::vector<long long> ints_;
  std::vector<double> doubles_;
  std::vector<std::string> strings_;
};

}  // namespace sorvo
