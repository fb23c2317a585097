/*
 * Maps a numeric result code to fixed text by indexing a static table, after folding codes outside
 * the table onto entry 1.
 */
#include "support/crypto/cipher_error.h"

const char* CipherErrorName(int code) {
  static const char* const kNames[] = {
      "Clib exception error code 55000", "Clib exception error code 55001",
      "Clib exception error code 55002", "Clib exception error code 55003",
      "Clib exception error code 55004", "Clib exception error code 55005",
      "Clib exception error code 55006", "Clib exception error code 55007",
      "Clib exception error code 55008", "Clib exception error code 55009",
      "Clib exception error code 55010", "Clib exception error code 55011",
      "Clib exception error code 55012", "Clib exception error code 55013",
      "Clib exception error code 55014", "Clib exception error code 55015",
      "Clib exception error code 55016",
  };
  // The table has 17 entries, so 16 is the last usable index; -1 and 17 both give the text ending
  // in 55001.
  if (code < 0 || code > 16) code = 1;
  return kNames[code];
}
