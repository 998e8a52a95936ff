#include "kvx-run/claims.h"

#include <cstdio>
#include <ctime>
#include <utility>

#include "kvx-run/scratch.h"

namespace kvx::run {
namespace {

std::string claimsFolder(const std::string& animationFolder, const std::string& batchName) {
  return animationFolder + "/" + kStateFolder + "/claims/" + batchName;
}

std::string utcText(long seconds) {
  const std::time_t t = static_cast<std::time_t>(seconds);
  std::tm parts{};
  gmtime_r(&t, &parts);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S UTC", &parts);
  return text;
}

}  // namespace

FrameClaim& FrameClaim::operator=(FrameClaim&& other) noexcept {
  if (this != &other) {
    release();
    env_ = std::exchange(other.env_, nullptr);
    path_ = std::move(other.path_);
  }
  return *this;
}

Claimed FrameClaim::take(Env& env, const ClaimPlace& place, int frame, long timeoutSeconds,
                         std::string& holder, std::string& error) {
  release();
  const std::string folder = claimsFolder(place.animationFolder, place.batchName);
  if (!env.makeFolders(folder, error)) return Claimed::failed;
  const std::string path = folder + "/" + std::to_string(frame);
  const ProcessIdentity me = env.self();
  const long now = static_cast<long>(env.wallClock() / 1000000000);
  const std::string text = "host " + me.host + "\nprocess " + std::to_string(me.process) +
                           "\nstarted " + std::to_string(now) + "\n";
  for (int attempt = 0; attempt < 2; ++attempt) {
    std::string failed;
    if (env.writeFile(path, text, NewFile::exclusive, failed)) {
      env_ = &env;
      path_ = path;
      return Claimed::taken;
    }
    const WholeFile there = env.readFile(path);
    char host[256] = {};
    long process = 0;
    long started = 0;
    const bool readable =
        there.ok() && std::sscanf(there.bytes.c_str(), "host %255s\nprocess %ld\nstarted %ld",
                                  host, &process, &started) == 3;
    if (!there.ok() && !there.notRegular && attempt == 0) continue;  // gone meanwhile
    if (!readable && !there.ok() && !there.notRegular) {
      error = failed;
      return Claimed::failed;
    }
    const bool gone = readable && me.host == host && env.processStarted(process).empty();
    const bool old = !readable || (timeoutSeconds > 0 && now - started > timeoutSeconds);
    if (!gone && !old) {
      holder = std::string("host ") + host + ", process " + std::to_string(process) +
               ", since " + utcText(started);
      return Claimed::elsewhere;
    }
    // A stale claim: taken over.
    env.remove(path);
  }
  error = "cannot claim frame " + std::to_string(frame) + " in " + folder;
  return Claimed::failed;
}

void FrameClaim::release() {
  if (env_ != nullptr) env_->remove(path_);
  env_ = nullptr;
}

bool frameClaimed(Env& env, const std::string& animationFolder, const std::string& batchName,
                  int frame) {
  return env.readFile(claimsFolder(animationFolder, batchName) + "/" + std::to_string(frame)).ok();
}

}  // namespace kvx::run
