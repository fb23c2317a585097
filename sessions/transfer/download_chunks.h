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
// reports. 1 when exactly `size` bytes arrived before the marker; 0 otherwise (reported): a block
// above kSppftChunkSize or past `size` (refused before it is read, answered with a failure
// status: the connection must then be dropped), a marker before `size` ("File check sum error"),
// a failed receive, decipher or write. `*bytes` counts the file bytes received.
int ReceiveFileChunks(AppGlobals& app, int lockFlag, vqSocket& socket, PeerSession& peer,
                      vqDiskFile& file, const vqString& path, uint64_t size, uint64_t* bytes);
