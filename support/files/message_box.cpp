/*
 * Joins up to three pieces into one text and passes it to the current handler, kept in an atomic
 * pointer so that it can be replaced while other threads show messages.
 */
#include "support/files/message_box.h"

#include <atomic>
#include <cstdio>

#include "support/text/vq_string.h"

namespace {

void WriteToStandardError(const char* text) {
  std::fprintf(stderr, "%s: %s\n", kMessageBoxCaption, text);
}

std::atomic<vqMessageHandler> gHandler{WriteToStandardError};

}  // namespace

void vqMessageBox::Show(const char* message, const char* text1, const char* text2) {
  vqString text;
  text << message << text1 << text2;  // a null piece appends nothing
  const vqMessageHandler handler = gHandler.load();
  handler(text.c_str());
}

vqMessageHandler vqMessageBox::SetHandler(vqMessageHandler handler) {
  // Null never gets stored, so Show calls the handler unchecked.
  return gHandler.exchange(handler != nullptr ? handler : WriteToStandardError);
}
