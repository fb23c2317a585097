/*
 * Runs a chatroom server on the loopback address for tests, with faults that can be set for a
 * chosen log-on step. One thread accepts, and each connection gets a thread that takes the client
 * through banner, authentication, welcome and up record, then reads its messages until it leaves.
 * One lock guards the accounts, members, handles and recorded letters, and one condition variable
 * announces changes to waiting tests. Sends to members are made outside that lock, under a lock of
 * the member's own.
 */
#include "tests/common/chatroom_server.h"

#include <sys/socket.h>

#include <algorithm>
#include <chrono>
#include <cstring>

#include "app/peer_session.h"
#include "sessions/control/control_header.h"
#include "sessions/control/cscr.h"
#include "sessions/control/seal_core.h"
#include "sessions/control/wire_limits.h"
#include "support/text/little_endian.h"
#include "tests/common/loopback_helper.h"
#include "tests/common/std_text.h"

namespace {

constexpr int kMemberIdleSeconds = 3600;  // a member's silence between messages
constexpr uint32_t kBannerSize = 1500;
constexpr uint32_t kUpSize = 1781;
constexpr uint32_t kWelcomeFrameGuess = 300;  // a sealed header's frame, for the mid-frame close

vqString TextOf(const std::string& text) {
  return StringOfBytes(text.data(), static_cast<uint32_t>(text.size()));
}

void Put32(uint8_t* at, uint32_t value) {
  // The caller must have four bytes at this place. It need not be aligned, as the writes at 219
  // and 223 show.
  EncodeLittleEndian32(value, std::span<uint8_t, 4>(at, 4));
}

// A header sealed under `seal` and the sealed body behind it (no body when `body` is null).
bool SealMessage(const SealSettings& seal, const std::string& sender, char letter,
                 const std::string* body, vqByteBuffer* sealedHeader, vqByteBuffer* sealedBody) {
  // The body is sealed first because the header carries its sealed length. Without a body that
  // value is 0.
  vqCipherError code = vqCipherError::kOk;
  uint32_t value = 0;
  if (body != nullptr) {
    if (SealBlockWith(seal, reinterpret_cast<const uint8_t*>(body->data()),
                      static_cast<uint32_t>(body->size()), sealedBody, &code) != SealStatus::kOk) {
      return false;
    }
    value = sealedBody->Length();
  }
  ControlHeader header;
  header.Build(sender.c_str(), letter, value);
  return EncryptControlHeaderWith(seal, header, sealedHeader, &code) == SealStatus::kOk;
}

}  // namespace

// Held by shared pointer, so a relay or push that copied the pointer can finish with the object
// after the member has left the list.
struct ChatroomServer::Member {
  std::string name;
  SealSettings seal;  // the member's password
  int handle = -1;
  std::mutex sendLock;  // one message at a time on the member's connection
  vqSocket sender;      // the block layer of sends from other threads

  // Only the header is framed as a block. The body follows as bare bytes, since the header already
  // told its length. One lock spans both, so no other message can slip between them.
  bool Send(const vqByteBuffer& sealedHeader, const vqByteBuffer* sealedBody) {
    std::lock_guard<std::mutex> hold(sendLock);
    if (sender.SendBlock(handle, sealedHeader.Data(), sealedHeader.Length()) !=
        vqSocketError::kNoError) {
      return false;
    }
    if (sealedBody == nullptr || sealedBody->Length() == 0) return true;
    // A short send counts as a failure.
    return sender.Send(handle, sealedBody->Data(), sealedBody->Length()) ==
           static_cast<long>(sealedBody->Length());
  }
};

ChatroomServer::ChatroomServer(RoomServerSettings settings) : settings_(std::move(settings)) {
  app_.authTimeout = settings_.waitSeconds;
}

// Joins the threads before the members they use are destroyed. A second Stop finds nothing left to
// join.
ChatroomServer::~ChatroomServer() { Stop(); }

// A name added again replaces the earlier account. A non-zero answer is the refusal letter sent
// for that name; zero lets the password decide.
void ChatroomServer::AddAccount(const std::string& name, const std::string& password,
                                char answer) {
  std::lock_guard<std::mutex> hold(lock_);
  accounts_[name] = Account{password, answer};
}

bool ChatroomServer::Start(int port) {
  if (listener_.Open(kSocketKindTcp, port, "127.0.0.1") < 0) return false;
  if (listener_.Bind() != 0 || listener_.Listen(16) != 0) return false;
  // The port is read back from the socket, so a caller that passes 0 learns which one the system
  // chose.
  port_ = LocalPort(listener_.Handle());
  if (port_ == 0) return false;
  // Started last, so a failed Start leaves no thread behind.
  acceptThread_ = std::thread(&ChatroomServer::AcceptLoop, this);
  return true;
}

void ChatroomServer::Stop() {
  // Set before anything is woken, so each loop that comes back from a cut socket sees it and ends.
  stopping_ = true;
  listener_.Shutdown();
  {
    std::lock_guard<std::mutex> hold(lock_);
    // Serve closes a handle under this same lock, after taking it out of the set, so a number
    // already closed and used again is not shut down here.
    for (int handle : handles_) shutdown(handle, SHUT_RDWR);
  }
  changed_.notify_all();  // a held step gives up
  // The accepting thread goes first; after that no further connection thread can be added.
  if (acceptThread_.joinable()) acceptThread_.join();
  std::vector<std::thread> connections;
  {
    std::lock_guard<std::mutex> hold(lock_);
    // The threads are taken out under the lock but joined without it, because Serve needs the lock
    // to finish.
    connections.swap(connections_);
  }
  for (std::thread& connection : connections) connection.join();
  listener_.Close();
}

void ChatroomServer::AcceptLoop() {
  while (!stopping_) {
    if (listener_.Accept() < 0) {
      if (stopping_) break;
      // A short pause keeps an error that persists from turning the loop into a busy one.
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
      continue;
    }
    const int peerPort = listener_.PeerPort();
    int handle = listener_.ReleaseAccepted();
    ++accepted_;
    std::lock_guard<std::mutex> hold(lock_);
    // Asked again under the lock: Stop may already have gone through the handles, and one added
    // after that would not be shut down.
    if (stopping_) {
      vqSocket::CloseHandleRef(handle);
      break;
    }
    handles_.insert(handle);
    ++open_;
    connections_.emplace_back(&ChatroomServer::Serve, this, handle, peerPort);
  }
}

void ChatroomServer::Serve(int handle, int peerPort) {
  vqSocket io;
  io.SetSendWait(settings_.waitSeconds, 0);
  BlockHeader first;
  // The client must open with an empty 'N' 'V' block; anything else skips the whole log-on.
  const bool loggedOn =
      io.ReceiveBlockHeader(handle, &first, settings_.waitSeconds, 0) == vqSocketError::kNoError &&
      first.kind.Get() == BlockKind('N', 'V') && first.length.Get() == 0;
  // The steps are chained, so the first one that fails ends the log-on and control falls through
  // to StaySilent.
  if (loggedOn && SendBanner(io, handle) && Fault(io, handle, RoomStep::kAuth, 1282)) {
    PeerSession peer;
    peer.socketHandle = handle;
    peer.SetAddress("127.0.0.1");
    peer.peerPort = peerPort;
    peer.timeoutSeconds = settings_.waitSeconds;
    std::string password;
    CscrAcceptOptions options;
    // Runs within CscrAuthAccept, so the reference to the local password stays valid. The password
    // is filled in only for an accepted account and later seals the welcome and the member's
    // messages.
    options.userCheck = [this, &password](const vqString& opened) {
      CscrUserVerdict verdict;
      std::lock_guard<std::mutex> hold(lock_);
      const auto found = accounts_.find(Text(opened));
      if (found == accounts_.end()) {
        verdict.refusal = 'B';
      } else if (found->second.answer != 0) {
        verdict.refusal = found->second.answer;
      } else {
        password = found->second.password;
        verdict.key = TextOf(password);
      }
      return verdict;
    };
    if (CscrAuthAccept(app_, 1, io, peer, options) == 1 && SendWelcome(io, handle, password) &&
        SendUpRecord(io, handle)) {
      auto member = std::make_shared<Member>();
      member->name = Text(peer.UserName());
      member->seal.key = TextOf(password);
      member->seal.mode = settings_.sealMode;
      member->handle = handle;
      member->sender.SetSendWait(settings_.waitSeconds, 0);
      ServeMember(io, member);
    }
  }
  // Whatever ended the log-on, the client has the last word: its reads are not cut by a reset.
  StaySilent(io, handle);
  {
    // Leaving the set and closing happen under one lock, the counterpart of the shutdown loop in
    // Stop.
    std::lock_guard<std::mutex> hold(lock_);
    handles_.erase(handle);
    vqSocket::CloseHandleRef(handle);
    --open_;
  }
  changed_.notify_all();
}

// True means the step goes ahead. At a step that is not the chosen one, or with no fault set,
// nothing happens.
bool ChatroomServer::Fault(vqSocket& io, int handle, RoomStep step, uint32_t frameLength) {
  if (step != settings_.faultStep || settings_.fault == RoomFault::kNone) return true;
  if (settings_.fault == RoomFault::kHold) {
    std::unique_lock<std::mutex> hold(lock_);
    holding_ = true;
    changed_.notify_all();
    // The wait gives up the lock, so other connections go on. A release lets the step proceed as
    // usual; a stop makes it fail.
    changed_.wait(hold, [this] { return released_ || stopping_.load(); });
    return !stopping_.load();
  }
  if (settings_.fault == RoomFault::kCloseMidFrame) {
    BlockHeader header;
    vqSocket::InitBlockHeader(&header, 'S', 'V');
    header.length = frameLength;
    // The header promises the full length but half of it follows: for 1282 the client gets 641
    // bytes and then the close.
    std::vector<uint8_t> half(frameLength / 2, 0x5A);
    if (io.SendBlockHeader(handle, header) == vqSocketError::kNoError) {
      (void)io.Send(handle, half.data(), half.size());  // the connection is cut next either way
    }
    shutdown(handle, SHUT_RDWR);
  }
  return false;  // silent: the caller's StaySilent waits for the client to go
}

bool ChatroomServer::SendBanner(vqSocket& io, int handle) {
  if (!Fault(io, handle, RoomStep::kBanner, kBannerSize)) return false;
  const uint32_t length = settings_.bannerLength;
  // The buffer has at least 1500 bytes whatever length is sent. A length of 100 sends the first
  // 100, and one of 2000 sends zeros after the text.
  std::vector<uint8_t> packet(std::max<uint32_t>(length, kBannerSize), 0);
  packet[0] = 1;
  packet[1] = settings_.authMode;
  if (settings_.bannerWithoutNul) {
    std::fill(packet.begin() + 3, packet.end(), static_cast<uint8_t>('x'));
  } else {
    // At most 1496 bytes go in from offset 3, so the last lands at 1498 and byte 1499 stays zero.
    const size_t room = kBannerSize - 4;  // the NUL stays within the packet
    std::memcpy(packet.data() + 3, settings_.bannerText.data(),
                std::min(room, settings_.bannerText.size()));
  }
  return io.SendBlock(handle, packet.data(), length) == vqSocketError::kNoError;
}

bool ChatroomServer::SendWelcome(vqSocket& io, int handle, const std::string& password) {
  if (!Fault(io, handle, RoomStep::kWelcome, kWelcomeFrameGuess)) return false;
  SealSettings seal;
  seal.key = TextOf(password);
  seal.mode = settings_.sealMode;
  vqByteBuffer sealedHeader;
  vqByteBuffer sealedBody;
  // Sealed under the password that the user check just found, so only a client using the same one
  // can read it.
  if (!SealMessage(seal, settings_.roomName, settings_.welcomeLetter, &settings_.welcomeText,
                   &sealedHeader, &sealedBody)) {
    return false;
  }
  return io.SendBlock(handle, sealedHeader.Data(), sealedHeader.Length()) ==
             vqSocketError::kNoError &&
         io.Send(handle, sealedBody.Data(), sealedBody.Length()) ==
             static_cast<long>(sealedBody.Length());
}

bool ChatroomServer::SendUpRecord(vqSocket& io, int handle) {
  if (!Fault(io, handle, RoomStep::kUpRecord, kUpSize)) return false;
  if (settings_.upClosed) {
    BlockHeader closed;
    vqSocket::InitBlockHeader(&closed, 'L', 'V');
    closed.length = 0u;
    (void)io.SendBlockHeader(handle, closed);  // the client sees the close either way
    return false;
  }
  // The cleared record, built from its layout: signature, 1024, and -1 at 219 and 223.
  std::vector<uint8_t> record(std::max<uint32_t>(settings_.upLength, kUpSize), 0);
  // The bad signature is off by one, and the rest of the record stays as it should be.
  Put32(record.data(), settings_.upBadSignature ? 65279 : 65278);
  Put32(record.data() + 4, 1024);
  Put32(record.data() + 219, 0xFFFFFFFFu);
  Put32(record.data() + 223, 0xFFFFFFFFu);
  const bool sent =
      io.SendBlock(handle, record.data(), settings_.upLength) == vqSocketError::kNoError;
  // A record spoiled on purpose is still sent, but the result is false, so the client does not
  // become a member.
  return sent && !settings_.upBadSignature && settings_.upLength == kUpSize;
}

// Keeps the member listed exactly as long as its read loop runs. This thread alone reads the
// connection, while other threads may send on it.
void ChatroomServer::ServeMember(vqSocket& io, const std::shared_ptr<Member>& member) {
  {
    std::lock_guard<std::mutex> hold(lock_);
    members_.push_back(member);
  }
  changed_.notify_all();
  const int handle = member->handle;
  while (!stopping_) {
    BlockHeader header;
    if (io.ReceiveBlockHeader(handle, &header, kMemberIdleSeconds, 0) != vqSocketError::kNoError) {
      break;
    }
    const uint32_t length = header.length.Get();
    if (length == 0) continue;
    // The announced length is checked before memory is taken for it.
    if (length > kMaxSealedHeaderFrame) break;
    std::vector<uint8_t> frame(length);
    if (io.ReceiveBlockData(handle, frame.data(), length, header, settings_.waitSeconds, 0) !=
        vqSocketError::kNoError) {
      break;
    }
    vqByteBuffer sealed(frame.data(), length);
    ControlHeader received;
    vqCipherError code = vqCipherError::kOk;
    if (DecryptControlHeaderWith(member->seal, &received, &sealed, &code) != SealStatus::kOk ||
        received.Validate() != kHeaderValid) {
      // Once a header cannot be read, the length of what follows is unknown, so the connection is
      // given up.
      break;  // the stream cannot be followed any more
    }
    const char letter = received.Letter();
    {
      // Recorded before the message is acted on, so a letter that gets no answer still shows up in
      // Letters.
      std::lock_guard<std::mutex> hold(lock_);
      senderNames_[member->name].push_back(received.SenderName());
      letters_[member->name].push_back(letter);
    }
    changed_.notify_all();
    if (letter == 'D') break;
    if (letter == 's') {
      if (settings_.answerStats) Answer(*member, 's', StatsText());
      continue;
    }
    // Other letters are taken to have no body, and the next bytes are read as a new block.
    if (letter != 'S') continue;
    const uint32_t value = received.value.Get();
    // An 'S' must bring a body within the limit, or the loop ends.
    if (value == 0 || value > kMaxSealedBody) break;
    std::vector<uint8_t> body(value);
    if (io.Receive(handle, body.data(), value, 1, settings_.waitSeconds, 0) !=
        static_cast<long>(value)) {
      break;
    }
    vqByteBuffer text(body.data(), value);
    // The body's bytes have already been read in full, so one that does not unseal is dropped and
    // the next header is still in step.
    if (UnsealBlockWith(member->seal, &text, kMaxBodyPlain, &code) != SealStatus::kOk) continue;
    Relay(*member, std::string(reinterpret_cast<const char*>(text.Data()), text.Length()));
  }
  {
    std::lock_guard<std::mutex> hold(lock_);
    // Removed by pointer, so another log-on under the same name stays in the list.
    members_.erase(std::remove(members_.begin(), members_.end(), member), members_.end());
  }
  changed_.notify_all();
}

// Copies the list under the lock and sends without it, so a slow receiver does not hold up log-ons
// or other members. The text is sealed anew for each receiver under that member's password and
// carries the sender's log-on name.
void ChatroomServer::Relay(const Member& from, const std::string& text) {
  std::vector<std::shared_ptr<Member>> others;
  {
    std::lock_guard<std::mutex> hold(lock_);
    for (const auto& member : members_) {
      if (member.get() != &from) others.push_back(member);
    }
  }
  for (const auto& member : others) {
    vqByteBuffer sealedHeader;
    vqByteBuffer sealedBody;
    if (SealMessage(member->seal, from.name, 'S', &text, &sealedHeader, &sealedBody)) {
      // The result is dropped: one connection that fails does not keep the message from the rest.
      member->Send(sealedHeader, &sealedBody);
    }
  }
}

bool ChatroomServer::Answer(Member& member, char letter, const std::string& body) {
  vqByteBuffer sealedHeader;
  vqByteBuffer sealedBody;
  return SealMessage(member.seal, settings_.roomName, letter, &body, &sealedHeader,
                     &sealedBody) &&
         member.Send(sealedHeader, &sealedBody);
}

void ChatroomServer::StaySilent(vqSocket& io, int handle) {
  uint8_t discard[512];
  while (!stopping_) {
    // Waits at most 200000 microseconds at a time, so a stop is noticed within about a fifth of a
    // second. A timeout continues the loop; other errors end it.
    const long count = io.Receive(handle, discard, sizeof discard, 1, 0, 200000);
    if (count < 0 && io.LastError() != vqSocketError::kTimedOut) break;
  }
}

std::string ChatroomServer::StatsText() const {
  std::lock_guard<std::mutex> hold(lock_);
  // With Ada and Bob in room Lab this gives "Room Lab: 2 members online", then one name on each
  // line.
  std::string text = "Room " + settings_.roomName + ": " + std::to_string(members_.size()) +
                     " members online";
  for (const auto& member : members_) text += "\n" + member->name;
  return text;
}

bool ChatroomServer::PushAdmin(const std::string& text) {
  std::vector<std::shared_ptr<Member>> members;
  {
    std::lock_guard<std::mutex> hold(lock_);
    members = members_;
  }
  // With nobody in the room the result is false, since nothing was delivered.
  bool all = !members.empty();
  // Answer stands before the && so that it still runs for the remaining members after one has
  // failed.
  for (const auto& member : members) all = Answer(*member, 'a', text) && all;
  return all;
}

bool ChatroomServer::PushDisconnect(const std::string& name) {
  std::shared_ptr<Member> target;
  {
    std::lock_guard<std::mutex> hold(lock_);
    for (const auto& member : members_) {
      // There is no break, so of several members with this name the latest to join is chosen.
      if (member->name == name) target = member;
    }
  }
  vqByteBuffer sealedHeader;
  // An unknown name ends the chain here. A 'D' has no body, so SealMessage does not touch the null
  // buffer it gets. The member stays listed until its own read loop ends.
  return target != nullptr &&
         SealMessage(target->seal, settings_.roomName, 'D', nullptr, &sealedHeader, nullptr) &&
         target->Send(sealedHeader, nullptr);
}

std::vector<std::string> ChatroomServer::Members() const {
  std::lock_guard<std::mutex> hold(lock_);
  std::vector<std::string> names;
  for (const auto& member : members_) names.push_back(member->name);
  return names;
}

// Waits for exactly this count, so a room that already holds more does not satisfy it. False means
// the time ran out.
bool ChatroomServer::WaitForMembers(size_t count, int limitMs) const {
  std::unique_lock<std::mutex> hold(lock_);
  return changed_.wait_for(hold, std::chrono::milliseconds(limitMs),
                           [&] { return members_.size() == count; });
}

// Returns a copy, because the list may grow as soon as the lock is released. A name not heard from
// gives an empty one.
std::vector<std::string> ChatroomServer::SenderNames(const std::string& member) const {
  std::lock_guard<std::mutex> hold(lock_);
  const auto found = senderNames_.find(member);
  return found == senderNames_.end() ? std::vector<std::string>() : found->second;
}

// One character for each header received, in order: a message, a request for statistics and a
// leave read "SsD".
std::string ChatroomServer::Letters(const std::string& member) const {
  std::lock_guard<std::mutex> hold(lock_);
  const auto found = letters_.find(member);
  return found == letters_.end() ? std::string() : found->second;
}

bool ChatroomServer::WaitForNoConnection(int limitMs) const {
  std::unique_lock<std::mutex> hold(lock_);
  // The count falls only after the handle is closed, so true means the server's sockets to its
  // clients are gone.
  return changed_.wait_for(hold, std::chrono::milliseconds(limitMs),
                           [&] { return open_.load() == 0; });
}

bool ChatroomServer::WaitUntilHolding(int limitMs) const {
  std::unique_lock<std::mutex> hold(lock_);
  // The flag is not cleared on release, so this tells that a hold was reached, not that it still
  // lasts.
  return changed_.wait_for(hold, std::chrono::milliseconds(limitMs), [this] { return holding_; });
}

void ChatroomServer::ReleaseHold() {
  {
    std::lock_guard<std::mutex> hold(lock_);
    // Stays set, so a hold reached after this call passes straight through.
    released_ = true;
  }
  changed_.notify_all();
}
