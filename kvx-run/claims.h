// The claims on frames being rendered, for processes on several hosts
// sharing one animation folder.
//
// A frame being rendered is claimed by a file under
// .kvx-run/claims/<batch file name>/<frame>, holding the host, the process
// and the start time. A FrameClaim holds it: the claim goes when the
// object does, so that no path through a frame's start can leave it
// behind. A claim whose process is gone (on this host) or that is older
// than the claim timeout is taken over.
#pragma once

#include <string>

#include "kvx-run/env.h"

namespace kvx::run {

// Where the claims on a batch file's frames lie.
struct ClaimPlace {
  std::string animationFolder;
  std::string batchName;
};

enum class Claimed {
  taken,      // the claim is held now
  elsewhere,  // another live process holds it: `holder` says which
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

  // Claims `frame`, taking over a stale claim; `holder` reads as "host vm,
  // process 1234, since 2027-01-04 08:10:03 UTC".
  Claimed take(Env& env, const ClaimPlace& place, int frame, long timeoutSeconds,
               std::string& holder, std::string& error);
  bool held() const { return env_ != nullptr; }
  void release();

 private:
  Env* env_ = nullptr;
  std::string path_;
};

// Whether the frame is claimed by anyone now.
bool frameClaimed(Env& env, const std::string& animationFolder, const std::string& batchName,
                  int frame);

}  // namespace kvx::run
