// Texts of vqSocketError. The words are the program's own and appear in reports and logs; some
// end in a blank, as they always have.
#include "support/net/socket.h"

namespace {

// Turns error codes into fixed message texts by using the code as an index into one table. Both
// lookups send a code outside the table to the kInvalidCode entry, so they can be called with
// whatever number is at hand. The order of the strings must follow the values of vqSocketError:
// code 0 gives the first line, code 1 the second, and an entry inserted in the middle shifts the
// texts of all codes after it. A missing string at the end would leave a null pointer there.
const char* const kSocketErrorTexts[kSocketErrorCount] = {
    "Socket exception: No exception reported",
    "Socket exception: Invalid exception code",
    "Socket exception: Error accepting remote socket",
    "Socket exception: Could not bind socket",
    "Socket exception: Buffer overflow error",
    "Socket exception: Could not connect socket",
    "Socket exception: Socket has been disconnected",
    "Socket exception: File length does not match expected value",
    "Socket exception: File modification time dates do not match",
    "Socket exception: A file system error occurred",
    "Socket exception: Error getting socket option",
    "Socket exception: Could not resolve hostname",
    "Socket exception: Initialization error",
    "Socket exception: Listen error",
    "Socket exception: Get peer name error",
    "Socket exception: Unsupported protocol requested",
    "Socket exception: Receive error",
    "Socket exception: Request timed out",
    "Socket exception: Unsupported service requested",
    "Socket exception: Error setting socket option",
    "Socket exception: Get socket name error",
    "Socket exception: Unsupported socket type requested",
    "Socket exception: Transmit error",
    "WinSock exception: WSACleanup operation failed",
    "WinSock exception: Version specified is not supported by this DLL",
    "WinSock exception: Could not initialize Winsock",
    "WinSock exception: Network subsystem is not ready",
    "WinSock exception: Requested version in not supported",
    "Socket exception: Database block acknowledgment error",
    "Socket exception: Bad database block header",
    "Socket exception: Bad database block size",
    "Socket exception: Database block synchronization error",
    "Embedded protocol reported an error condition",
    "FTP protocol reported an error condition",
    "HTTP protocol reported an error condition",
    "HTTP document status code error condition",
    "POP3 protocol reported an error condition",
    "SMTP protocol reported an error condition",
    "Telent protocol reported an error condition",
    "Crypto error",
    "DNS protocol reported error condition",
    "HTTPS protocol reported error condition",
    "IMAP protocol reported an error condition ",
    "LDAP protocol reported error condition",
    "Line printer reported error condition",
    "NFS protocol reported error condition",
    "NIS protocol reported error condition",
    "NTP protocol reported error condition",
    "RPC protocol reported error condition ",
    "Rsync protocol reported error condition ",
    "SFTP protocol reported an error condition",
    "SCP protocol reported an error condition",
    "SSH protocol reported an error condition",
    "SNMP protocol reported an error condition",
    "SSL protocol reported an error condition",
    "Syslog protocol reported an error condition",
    "TFTP protocol reported an error condition",
    "Socket application reported an error",
};

}  // namespace

// Works on the number passed in and touches no socket state. The text is a string literal: it
// lives as long as the program and must not be freed.
const char* SocketErrorText(int code) {
  // The highest usable index is kSocketErrorCount - 1, so -1 and kSocketErrorCount itself both end
  // at kInvalidCode.
  if (code < 0 || code >= kSocketErrorCount) code = static_cast<int>(vqSocketError::kInvalidCode);
  return kSocketErrorTexts[code];
}

// Gives the text for the error last stored in this socket. Unlike SocketErrorText it can change
// state, because a code out of range is also corrected in lastError_.
const char* vqSocket::ErrorText() {
  // One load into a local: the range test and the index then use the same value even if another
  // thread stores a new error in between.
  int code = lastError_.load(std::memory_order_relaxed);
  if (code < 0 || code >= kSocketErrorCount) {
    code = static_cast<int>(vqSocketError::kInvalidCode);
    // Later readers of lastError_ then see kInvalidCode, in agreement with the text returned here.
    lastError_.store(code, std::memory_order_relaxed);
  }
  return kSocketErrorTexts[code];
}
