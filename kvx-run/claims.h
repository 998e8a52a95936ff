// The claims on frames being rendered, for processes on several hosts
// sharing one animation folder: a claim is a lease.
//
// A frame being rendered is claimed by the file
// .kvx-run/claims/<batch file name>/<frame>. It is made whole before it
// exists: written under a name of its holder's own beside it, then linked
// into place (link is atomic on a local disk and on NFS alike), and taken
// only when the own name's link count says the link was made. The holder
// keeps its own name while it holds the claim and renews the lease through
// it (every 30 s by default) by setting its modification time, which the
// file system stamps by its own clock: on NFS, the server's. A claim
// lapses when it was not renewed for the claim timeout (120 s by default),
// judged against a stamp the same file system just gave a file of the
// judge's own, so that no two hosts' clocks are ever compared; a claim
// dated ahead of that stamp is stale too, as is one whose holder (host,
// boot id, process number and the process's start time) is gone from this
// host. A stale claim is taken over by renaming it to a name of the
// taker's own first, so that of several takers one wins; the taker then
// checks that what it moved is the claim it judged, and puts back anything
// else. A holder releases its claim the same way, so that it never removes
// a claim that is no longer its own.
//
// A FrameClaim holds one claim and releases it when it goes, so that no
// path through a frame's start can leave it behind.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "kvx-run/env.h"

namespace kvx::run {

// Where the claims on a batch file's frames lie.
struct ClaimPlace {
  std::string animationFolder;
  std::string batchName;
};

// How long a lease lasts, and how often its holder renews it.
struct LeaseTimes {
  long timeoutSeconds = 120;  // 0: a claim never lapses (only a gone holder's is stale)
  long renewSeconds = 30;
};

// The lease times for --claim-timeout: renewed every 30 s, or four times
// within a shorter timeout.
LeaseTimes leaseTimesFor(long timeoutSeconds);

// Who holds a claim, as its file says, and how long ago the file server
// last saw it renewed.
struct Holder {
  std::string host;
  std::string boot;
  long process = 0;
  std::string started;
  std::string ownName;  // the holder's own name for the claim file
  long renewedSecondsAgo = 0;
};

// "host n2 (renewed 12 s ago)".
std::string holderText(const Holder& holder);

enum class Claimed {
  taken,      // the claim is held now
  elsewhere,  // a live lease of another process holds it: `holder` says whose
  failed,     // it cannot be claimed: `error` says why
};

// A claim on one frame, released when it goes (or by release()).
class FrameClaim {
 public:
  FrameClaim() = default;
  ~FrameClaim() { release(); }
  FrameClaim(FrameClaim&& other) noexcept { *this = std::move(other); }
  FrameClaim& operator=(FrameClaim&& other) noexcept;
  FrameClaim(const FrameClaim&) = delete;
  FrameClaim& operator=(const FrameClaim&) = delete;

  // Claims `frame`, taking over a stale claim.
  Claimed take(Env& env, const ClaimPlace& place, int frame, const LeaseTimes& times,
               Holder& holder, std::string& error);
  bool held() const { return env_ != nullptr; }
  // Renews the lease once its renewal is due by the monotonic clock; false
  // when the claim is no longer its own (it lapsed and was taken over).
  bool renewIfDue();
  // Removes the claim while it is still its own; then holds nothing.
  void release();

 private:
  Env* env_ = nullptr;
  std::string path_;     // the claim's place
  std::string own_;      // the holder's own name for it
  uint64_t volume_ = 0;  // which file it is
  uint64_t index_ = 0;
  int64_t renewedAt_ = 0;  // monotonic nanoseconds
  int64_t renewEvery_ = 0;
};

// The live lease on `frame` of another process, if there is one (for
// --list): a stale claim or none is nullopt.
std::optional<Holder> frameHolder(Env& env, const ClaimPlace& place, int frame,
                                  const LeaseTimes& times);

// Whether a claim file for `frame` is there, live or not.
bool frameClaimed(Env& env, const ClaimPlace& place, int frame);

}  // namespace kvx::run
