#include "app/printable_name.h"

vqString PrintableName(const vqString& name) {
  vqString printable(name);
  if (printable.Length() != name.Length()) return vqString();  // memory ran out
  char* bytes = const_cast<char*>(printable.c_str());
  for (uint32_t i = 0; i < printable.Length(); ++i) {
    const unsigned char byte = static_cast<unsigned char>(bytes[i]);
    if (byte < 0x20 || byte == 0x7F) bytes[i] = '?';
  }
  return printable;
}

vqString PrintableName(const char* name) { return PrintableName(vqString(name)); }
