// Name lookups (see host_lookup.h).
#include "support/platform/host_lookup.h"

#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <pthread.h>
#include <string.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <new>

namespace {

// Longest name handed to the resolver (NI_MAXHOST less its terminator).
constexpr size_t kMaxQueryName = 1024;

// Reads at most 255 bytes of the name, so the terminator has room: a 300-byte name keeps its first
// 255.
void CopyName(const char* name, HostEntry* out) {
  size_t length = strnlen(name, kHostNameSize - 1);
  memcpy(out->name, name, length);
  out->name[length] = '\0';
}

// Gathers the answer in a local entry and copies it out at the end, so a failed lookup leaves *out
// untouched.
bool ResolveName(const char* name, HostEntry* out) {
  addrinfo hints;
  memset(&hints, 0, sizeof(hints));
  hints.ai_family = AF_INET;
  // With no socket type given, getaddrinfo would list an address once for each type.
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_flags = AI_CANONNAME;
  addrinfo* list = nullptr;
  if (getaddrinfo(name, nullptr, &hints, &list) != 0 || list == nullptr) return false;
  HostEntry entry;
  memset(&entry, 0, sizeof(entry));
  // Only the first item of the list carries the canonical name; the queried name stands in when
  // there is none.
  CopyName(list->ai_canonname != nullptr ? list->ai_canonname : name, &entry);
  for (addrinfo* item = list; item != nullptr && entry.addressCount < kHostMaxAddresses;
       item = item->ai_next) {
    if (item->ai_family != AF_INET || item->ai_addrlen < sizeof(sockaddr_in)) continue;
    const sockaddr_in* address = reinterpret_cast<const sockaddr_in*>(item->ai_addr);
    uint8_t ip[4];
    memcpy(ip, &address->sin_addr.s_addr, 4);
    bool seen = false;
    for (int i = 0; i < entry.addressCount && !seen; ++i) {
      seen = memcmp(entry.addresses[i], ip, 4) == 0;
    }
    if (!seen) memcpy(entry.addresses[entry.addressCount++], ip, 4);
  }
  freeaddrinfo(list);
  if (entry.addressCount == 0) return false;
  *out = entry;
  return true;
}

bool ResolveAddress(const uint8_t ip[4], HostEntry* out) {
  sockaddr_in address;
  memset(&address, 0, sizeof(address));
  address.sin_family = AF_INET;
  memcpy(&address.sin_addr.s_addr, ip, 4);
  char name[kMaxQueryName + 1];
  // Without NI_NAMEREQD, an address that has no name would succeed with its numeric text as the
  // name.
  if (getnameinfo(reinterpret_cast<const sockaddr*>(&address), sizeof(address), name,
                  sizeof(name), nullptr, 0, NI_NAMEREQD) != 0) {
    return false;
  }
  HostEntry entry;
  memset(&entry, 0, sizeof(entry));
  CopyName(name, &entry);
  memcpy(entry.addresses[0], ip, 4);
  entry.addressCount = 1;
  *out = entry;
  return true;
}

// One lookup handed to a helper thread. Two owners (the caller and the helper); the last one to
// let go frees it, so a caller that gave up never leaves the helper writing into freed memory.
struct LookupJob {
  std::atomic<int> owners{2};
  std::atomic<bool> done{false};  // set (release) after `found` and `result` are final
  int doneFd = -1;                // eventfd the helper signals when it is done
  bool reverse = false;
  char name[kMaxQueryName + 1] = {};
  uint8_t ip[4] = {};
  bool found = false;
  HostEntry result;
};

void LetGo(LookupJob* job) {
  // fetch_sub returns the count before the subtraction: the first owner sees 2 and leaves, the
  // second sees 1 and frees. The acquire-release order makes the first owner's writes visible
  // before the delete.
  if (job->owners.fetch_sub(1, std::memory_order_acq_rel) == 1) {
    close(job->doneFd);
    delete job;
  }
}

bool RunJob(LookupJob* job) {
  return job->reverse ? ResolveAddress(job->ip, &job->result) : ResolveName(job->name, &job->result);
}

void* LookupHelper(void* argument) {
  LookupJob* job = static_cast<LookupJob*>(argument);
  job->found = RunJob(job);
  // Must come before the write below: the caller wakes on doneFd and then looks at this flag to
  // tell whether the result is ready.
  job->done.store(true, std::memory_order_release);
  uint64_t one = 1;
  ssize_t ignored = write(job->doneFd, &one, sizeof(one));
  (void)ignored;
  // Comes last, since the job may be gone and doneFd closed once this share is dropped.
  LetGo(job);
  return nullptr;
}

// Takes over the job on every path, so callers must not touch it afterwards. The result is copied
// to *out only by the calling thread, never by the helper.
HostLookupResult RunWatched(LookupJob* job, int wakeFd, HostEntry* out) {
  job->doneFd = eventfd(0, EFD_CLOEXEC);
  pthread_attr_t attributes;
  bool started = false;
  if (job->doneFd >= 0 && pthread_attr_init(&attributes) == 0) {
    // Nobody joins the helper, so it must be detached for its resources to be released when it
    // ends.
    pthread_attr_setdetachstate(&attributes, PTHREAD_CREATE_DETACHED);
    pthread_t helper;
    started = pthread_create(&helper, &attributes, LookupHelper, job) == 0;
    pthread_attr_destroy(&attributes);
  }
  if (!started) {
    // No helper to be had: look it up here; the caller waits as it would without a wake-up fd.
    bool found = RunJob(job);
    if (found) *out = job->result;
    if (job->doneFd >= 0) close(job->doneFd);
    // No helper ever took its share, so the job is deleted directly; LetGo would only lower the
    // count from 2 to 1 and leak it.
    delete job;
    return found ? HostLookupResult::kFound : HostLookupResult::kNotFound;
  }
  pollfd watched[2] = {{job->doneFd, POLLIN, 0}, {wakeFd, POLLIN, 0}};
  for (;;) {
    int result = poll(watched, 2, -1);
    if (result < 0 && errno == EINTR) continue;
    // Looked at before the wake-up descriptor, so a finished lookup wins when both fire together.
    if (job->done.load(std::memory_order_acquire)) break;
    // Any event on wakeFd, an error or hang-up included, ends the wait, and so does a poll failure
    // other than EINTR.
    if (result < 0 || watched[1].revents != 0) {
      // The helper may still be inside the resolver and using the job, so only the caller's share
      // is dropped.
      LetGo(job);
      return HostLookupResult::kCancelled;
    }
  }
  bool found = job->found;
  // Copied before LetGo, which may free the job.
  if (found) *out = job->result;
  LetGo(job);
  return found ? HostLookupResult::kFound : HostLookupResult::kNotFound;
}

}  // namespace

HostLookupResult LookupHostByName(const char* name, int wakeFd, HostEntry* out) {
  // Looks at no more than 1025 bytes. A name of 1024 passes and, with its terminator, exactly
  // fills the job's buffer, which the strcpy below relies on.
  if (name == nullptr || strnlen(name, kMaxQueryName + 1) > kMaxQueryName) {
    return HostLookupResult::kNotFound;
  }
  if (wakeFd < 0) {
    return ResolveName(name, out) ? HostLookupResult::kFound : HostLookupResult::kNotFound;
  }
  LookupJob* job = new (std::nothrow) LookupJob;
  if (job == nullptr) return HostLookupResult::kNotFound;
  strcpy(job->name, name);
  return RunWatched(job, wakeFd, out);
}

HostLookupResult LookupHostByAddress(const uint8_t ip[4], int wakeFd, HostEntry* out) {
  if (wakeFd < 0) {
    return ResolveAddress(ip, out) ? HostLookupResult::kFound : HostLookupResult::kNotFound;
  }
  LookupJob* job = new (std::nothrow) LookupJob;
  if (job == nullptr) return HostLookupResult::kNotFound;
  // Makes RunJob use the address and leave the empty name alone.
  job->reverse = true;
  memcpy(job->ip, ip, 4);
  return RunWatched(job, wakeFd, out);
}

bool LocalHostName(char* buffer, size_t size) {
  if (buffer == nullptr || size == 0) return false;
  if (gethostname(buffer, size) != 0) {
    buffer[0] = '\0';
    return false;
  }
  buffer[size - 1] = '\0';  // gethostname leaves a cut name unterminated
  return true;
}
