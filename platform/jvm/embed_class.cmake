# Writes a C++ source that holds the bytes of one compiled Java class: cmake -DINPUT= -DOUTPUT= -DNAME= -P
file(READ ${INPUT} hex HEX)
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
string(REGEX REPLACE "(0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,)" "\\1\n  " bytes "${bytes}")
file(WRITE ${OUTPUT} "// Generated from ${NAME}.class: do not edit.
#include \"bundled_class.h\"

namespace {
const unsigned char Bytes[] = {
  ${bytes}
};
}  // namespace

const KivJvm::BundledClass KivJvm::BundledExternalCall{\"${NAME}\", Bytes, sizeof(Bytes)};
")
