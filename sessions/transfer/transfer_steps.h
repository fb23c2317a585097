// The steps of a file transfer that both transfer threads run (the file server and the process
// thread): the opening and closing blocks and the files in between. The sender of the files runs
// BeginUpload, UploadFile for each file with a marker between them, the "Sending last file" marker
// and EndUpload; the receiver BeginDownload, DownloadFile and ReceiveFileMarker until the last
// marker, then EndDownload. See FORMAT.md for the bytes.
//
// Every step works on the transfer peer record's connection as the messages do
// (transfer_messages.h), reports with `lockFlag` (peer lines once the peer is known), and keeps
// the status record (transfer_status.h) up to date; the status lock is never held across socket
// or file work.
//
// Results: 1 success; 0 a failure that was reported (and answered where the peer waits); -1 the
// connection failed.
//
// The file cipher (AppGlobals::fileCipher) belongs to the running transfer: the sender starts it
// for encryption with the session key before BeginUpload; BeginDownload starts the receiver's.
//
// Thread safety: the transfer thread of its side.
#pragma once

#include <cstdint>

#include "sessions/transfer/download_batch.h"
#include "sessions/transfer/transfer_wire.h"
#include "support/text/vq_string.h"

class AppGlobals;
class PeerSession;
class vqDiskFile;
class vqSocket;

// ---- Sender ----

// Resets the status record for an upload starting now, fills `block` with random bytes and the
// file cipher's mode, salt and verifier, and sends it sealed as "SPPFT cert". 0 when the cipher is
// not started or the block cannot be sealed ("Cannot start file transfer SPPFT cert encryption
// error": an error notice goes instead) or sent ("Cannot start file transfer SPPFT cert send
// error").
int BeginUpload(AppGlobals& app, int lockFlag, vqSocket& socket, PeerSession& peer,
                uint8_t block[kSppftCertSize]);

// Adds `path` to the status record's names, runs UploadOneFile and refreshes the record's byte
// counts; "File upload successful" when the file went.
int UploadFile(AppGlobals& app, int lockFlag, vqSocket& socket, PeerSession& peer,
               const vqString& path);

// Sends the file at `path`: it is checked and opened first, and a file that cannot be sent is
// refused in place of the header ("Bad file name" for a missing file or a folder, "Access
// Violation" for one that cannot be read or opened, "File size error"), without waiting for a
// reply. Otherwise the header (base name, size, last-write time), the receiver's reply and, after
// "Transfer OK", the data (SendFileChunks). 1 also when the receiver's copy is current ("File
// up2date": nothing is sent). `*bytes` gets the file bytes sent.
int UploadOneFile(AppGlobals& app, int lockFlag, vqSocket& socket, PeerSession& peer,
                  const vqString& path, uint64_t* bytes);

// The data of one file: `size` bytes of `file` from its current position in enciphered chunks of
// kSppftChunkSize, each answered by the receiver's status, then the end-of-file marker. Up to
// AppGlobals::transferSendWindow chunks go before their answers are waited for (the bytes sent are
// those of lock-step); every answer is taken before the end-of-file marker. A file
// that ends early or cannot be read ends with an error notice, which the receiver takes as a short
// file. 1 all sent and acknowledged; 0 reported (also a failure status from the receiver); -1
// the connection failed. `*bytes` counts the file bytes sent.
int SendFileChunks(AppGlobals& app, int lockFlag, vqSocket& socket, PeerSession& peer,
                   vqDiskFile& file, const vqString& path, uint64_t size, uint64_t* bytes);

// Fills `block` with random bytes and the file cipher's MAC (the cipher is finished), and sends it
// sealed as "SPPFT ecert"; the status record's end time is set. 0 when the cipher cannot be
// finished or the block sealed ("Cannot complete file transfer SPPFT ecert encryption error") or
// sent ("Cannot complete file transfer SPPFT ecert send error").
int EndUpload(AppGlobals& app, int lockFlag, vqSocket& socket, PeerSession& peer,
              uint8_t block[kSppftCertSize]);

// ---- Receiver ----

// Resets the status record for a download starting now, receives "SPPFT cert" and starts the file
// cipher for decryption with the session key and the cert's mode, salt and verifier. 0 when the
// cert does not come ("Cannot start file transfer SPPFT cert receive error"), cannot be unsealed
// ("... SPPFT cert decryption error"), is not 1055 bytes ("... bad SPPFT cert"), or its verifier
// does not match ("Cannot start file transfer file decryption init error" and the cipher code).
int BeginDownload(AppGlobals& app, int lockFlag, vqSocket& socket, PeerSession& peer);

// Receives one file header and runs DownloadOneFile with it (a file that arrived is called
// downloaded only once the closing block proved it: EndDownload). AppGlobals::lastReceivedFile is
// emptied first (EndDownload sets it).
// `*shownName` gets the file's name as it may be shown: its path in the downloads folder, or the
// name the sender gave when that was refused; empty for a list marker and a sender's refusal.
// DownloadOneFile's result; -1 also when the header did not arrive as a sealed text.
int DownloadFile(AppGlobals& app, int lockFlag, vqSocket& socket, PeerSession& peer,
                 DownloadBatch& batch, vqString* shownName);

// Receives the file the header text announces into a temporary file that joins `batch`.
// `*path` gets the path in the downloads folder (the header itself for a list marker, which gives
// 1 and no file), `*bytes` the file bytes received.
//   1: the file arrived (or a copy here is current: a copy with the announced size and time,
//      without "Overwrite", is answered "File up2date" and nothing is sent).
//   0: the file is not taken, and the two sides are still in step: the next message is the
//      sender's marker. Refusals are answered with their reply text: a bad name, size, an
//      existing folder or unwritable file of that name, too little free space, a missing
//      downloads folder, a file that cannot be created. A header text without a name (the
//      sender's refusal) gets no reply. An end-of-file marker before the size is reached ("File
//      check sum error"), a write the disk refuses in the middle of the data ("Out of disk
//      space" when it is full) and a file that cannot be written back at its end give 0 too.
//  -1: the sides are out of step: the connection failed, a reply did not go out, or the data went
//      wrong (a block above kSppftChunkSize or past the announced size, refused before it is
//      read; a failed decipher).
int DownloadOneFile(AppGlobals& app, int lockFlag, vqSocket& socket, PeerSession& peer,
                    const vqString& header, vqString* path, uint64_t* bytes,
                    DownloadBatch& batch);

// Receives "SPPFT ecert" and finishes the file cipher with its MAC. Only when the MAC matches
// are the batch's files saved and called downloaded (DownloadBatch::Commit, which reports each as
// "File download successful"); otherwise "Cannot complete file transfer
// bad SPPFT MAC" and the cipher code, and no file of the transfer is kept. The status record's
// end time is set. 0 for every failure (receive, unseal, length as BeginDownload; MAC; a file
// that could not be saved, the only one after which the batch is Committed()).
int EndDownload(AppGlobals& app, int lockFlag, vqSocket& socket, PeerSession& peer,
                DownloadBatch& batch);

// ---- Files ----

// Sets `path`'s access and write times to `time` (seconds since 1970). 1 done, 0 failed.
int RestoreFileTimes(const char* path, int64_t time);

// The per-user access check before every upload and download: every file is granted (1).
int CheckUserFileAccess(AppGlobals& app, int lockFlag, const PeerSession& peer,
                        const vqString& path);
