// The data of one file as the receiver takes it off the wire (the download step's inner loop).
// Thread safety: the transfer thread of its side.
#pragma once

#include <cstdint>

#include "support/text/vq_string.h"

class AppGlobals;
class PeerSession;
class vqDiskFile;
class vqSocket;

// Receives `size` bytes of enciphered chunks, deciphers each and writes it to `file`, answering
// every chunk with its status, until the sender's end-of-file marker. `path` names the file in
// reports. `*bytes` counts the file bytes received.
//   1: exactly `size` bytes arrived before the marker.
//   0: the file is incomplete, but the two sides are still in step (the sender's marker is the
//      next block): the marker came before `size` ("File check sum error"), because the sender
//      could not read on; or the disk refused a write ("Out of disk space" for a full disk, else
//      "Download failed file system write error"), answered with a failure status, after which
//      the chunks the sender still had on the way were read and dropped.
//  -1: the sides are out of step, and the transfer cannot go on (reported): a block above
//      kSppftChunkSize or past `size` (refused before it is read, answered with a failure
//      status), a failed receive or decipher, an answer that did not go out.
int ReceiveFileChunks(AppGlobals& app, int lockFlag, vqSocket& socket, PeerSession& peer,
                      vqDiskFile& file, const vqString& path, uint64_t size, uint64_t* bytes);
