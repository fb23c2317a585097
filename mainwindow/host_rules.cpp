/*
 * Decides whether hosting may start and builds the texts that describe the host, working from the
 * arguments alone. ListHostAddresses asks ClassifyAddress twice, first to drop addresses and then
 * to label those kept, so a change to its ranges moves both the filter and the labels.
 * DescribeOpeningHost stands apart and joins names only.
 */
#include "mainwindow/host_rules.h"

#include <algorithm>

namespace {

vqString DottedText(const Ipv4Octets& address) {
  vqString text;
  text << static_cast<unsigned>(address[0]) << "." << static_cast<unsigned>(address[1]) << "."
       << static_cast<unsigned>(address[2]) << "." << static_cast<unsigned>(address[3]);
  return text;
}

}  // namespace

// Only the value 1 counts as running. Hosting is tested first, so its text wins when both are 1.
const char* HostRefusal(int hosting, int connected) {
  if (hosting == 1) return "You are currently hosting a chat session\n";
  if (connected == 1) return "You are currently connected to a chat server\n";
  return nullptr;
}

AddressKind ClassifyAddress(const Ipv4Octets& address) {
  const unsigned first = address[0];
  const unsigned second = address[1];
  if (first == 127 || (first == 169 && second == 254)) return AddressKind::kNotListed;
  if (first == 10 || (first == 172 && second >= 16 && second <= 31) ||
      (first == 192 && second == 168)) {
    return AddressKind::kPrivate;
  }
  return AddressKind::kPublic;
}

HostAddresses ListHostAddresses(const std::vector<Ipv4Octets>& lookedUp,
                                const std::vector<Ipv4Octets>& interfaces) {
  std::vector<Ipv4Octets> listed;
  auto consider = [&listed](const Ipv4Octets& address) {
    if (ClassifyAddress(address) == AddressKind::kNotListed) return;
    if (std::find(listed.begin(), listed.end(), address) != listed.end()) return;
    listed.push_back(address);
  };
  for (const Ipv4Octets& address : lookedUp) consider(address);
  for (const Ipv4Octets& address : interfaces) consider(address);

  HostAddresses result;
  for (const Ipv4Octets& address : listed) {
    const bool isPrivate = ClassifyAddress(address) == AddressKind::kPrivate;
    const vqString dotted = DottedText(address);
    vqString line(isPrivate ? "Private Address: " : "Public Internet Address: ");
    line << dotted;
    result.listText << line << "\n";
    result.lines.push_back(line);
    (isPrivate ? result.privateAddress : result.publicAddress) = dotted;
  }
  return result;
}

OpeningHostLine DescribeOpeningHost(const vqString& hostName, const vqString& domainName) {
  OpeningHostLine line;
  line.conversation << "Opening chat server on host " << hostName;
  line.report << "Opening SPPC server on host " << hostName;
  // Host "alpha" with domain "alpha" stays "alpha" instead of becoming "alpha.alpha".
  if (domainName.Length() != 0 && !(domainName == hostName)) {
    line.conversation << "." << domainName;
    line.report << "." << domainName;
  }
  line.conversation << "\n";
  return line;
}
