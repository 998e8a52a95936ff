#include "kvx-run/claims.h"

#include <algorithm>
#include <utility>

#include "kvx-run/scratch.h"

namespace kvx::run {
namespace {

constexpr int64_t kNanoseconds = 1000000000;
// Rounds of link, judge and take-over before a claim is given up as
// impossible (each lost race starts a new round).
constexpr int kClaimRounds = 8;

std::string claimsFolder(const ClaimPlace& place) {
  return place.animationFolder + "/" + kStateFolder + "/claims/" + place.batchName;
}

std::string claimText(const ProcessIdentity& me, const std::string& ownName) {
  return "host " + me.host + "\nboot " + me.boot + "\nprocess " + std::to_string(me.process) +
         "\nstarted " + me.started + "\nname " + ownName + "\n";
}

// The value of the line "key value" of a claim, if it is there.
bool field(std::string_view text, std::string_view key, std::string& value) {
  size_t at = 0;
  while (at < text.size()) {
    const size_t lf = text.find('\n', at);
    if (lf == std::string_view::npos) return false;
    const std::string_view line = text.substr(at, lf - at);
    if (line.size() > key.size() && line.substr(0, key.size()) == key && line[key.size()] == ' ') {
      value = std::string(line.substr(key.size() + 1));
      return true;
    }
    at = lf + 1;
  }
  return false;
}

bool parseHolder(std::string_view text, Holder& holder) {
  std::string process;
  if (!field(text, "host", holder.host) || !field(text, "boot", holder.boot) ||
      !field(text, "process", process) || !field(text, "started", holder.started) ||
      !field(text, "name", holder.ownName) || process.empty() ||
      process.find_first_not_of("0123456789") != std::string::npos || process.size() > 18) {
    return false;
  }
  holder.process = std::stol(process);
  return holder.ownName.find('/') == std::string::npos;
}

// A name of this process's own in the claims folder, for a claim's file or
// a probe of the file server's clock: no other process can make it.
std::string ownName(Env& env, const ProcessIdentity& me, const std::string& what) {
  return "." + what + "." + me.host + "." + std::to_string(me.process) + "." +
         std::to_string(env.monotonic());
}

enum class Verdict { gone, live, stale };

struct Judged {
  Verdict verdict = Verdict::gone;
  Holder holder;
  std::string text;  // the claim's bytes as judged
  uint64_t volume = 0;
  uint64_t index = 0;
};

// Judges the claim at `path` against the file server's clock, which a
// touch of `probe` (a file of this process's own in the same folder)
// reads after the claim was looked at, so that a claim renewed meanwhile is
// never dated ahead of it.
Judged judge(Env& env, const std::string& path, const std::string& probe, const LeaseTimes& times,
             const ProcessIdentity& me) {
  Judged judged;
  const std::optional<FileLook> claim = env.look(path);
  if (!claim) return judged;
  judged.volume = claim->volume;
  judged.index = claim->index;
  const WholeFile read = env.readFile(path);
  if (!read.ok() && !read.notRegular) return judged;  // gone meanwhile
  judged.text = read.bytes;
  const bool parsed = read.ok() && parseHolder(read.bytes, judged.holder);
  std::string ignored;
  const bool touched = env.touch(probe, ignored);
  const std::optional<FileLook> clock = env.look(probe);
  if (!touched || !clock) {
    // The server's time is not known: the claim is taken for live.
    judged.verdict = Verdict::live;
    return judged;
  }
  const int64_t ago = clock->modified - claim->modified;
  judged.holder.renewedSecondsAgo = static_cast<long>(std::max<int64_t>(0, ago / kNanoseconds));
  bool stale = ago < 0 || (times.timeoutSeconds > 0 && ago > times.timeoutSeconds * kNanoseconds);
  if (parsed && judged.holder.host == me.host && !me.started.empty()) {
    // This host can tell whether the holder lives: the same boot, and a
    // process of its number that started when the holder did.
    stale = stale || (!me.boot.empty() && judged.holder.boot != me.boot) ||
            env.processStarted(judged.holder.process) != judged.holder.started;
  }
  judged.verdict = stale ? Verdict::stale : Verdict::live;
  return judged;
}

// Whether the file at `path` is the claim that was judged: the same file
// with the same bytes (a file number can come back for a new file).
bool isJudged(Env& env, const std::string& path, const Judged& judged) {
  const std::optional<FileLook> look = env.look(path);
  if (!look || look->volume != judged.volume || look->index != judged.index) return false;
  const WholeFile read = env.readFile(path);
  return read.ok() && read.bytes == judged.text;
}

}  // namespace

LeaseTimes leaseTimesFor(long timeoutSeconds) {
  LeaseTimes times;
  times.timeoutSeconds = timeoutSeconds;
  times.renewSeconds = timeoutSeconds > 0 && timeoutSeconds < 120
                           ? std::max<long>(1, timeoutSeconds / 4)
                           : 30;
  return times;
}

std::string holderText(const Holder& holder) {
  return "host " + (holder.host.empty() ? std::string("unknown") : holder.host) + " (renewed " +
         std::to_string(holder.renewedSecondsAgo) + " s ago)";
}

FrameClaim& FrameClaim::operator=(FrameClaim&& other) noexcept {
  if (this != &other) {
    release();
    env_ = std::exchange(other.env_, nullptr);
    path_ = std::move(other.path_);
    own_ = std::move(other.own_);
    volume_ = other.volume_;
    index_ = other.index_;
    renewedAt_ = other.renewedAt_;
    renewEvery_ = other.renewEvery_;
  }
  return *this;
}

Claimed FrameClaim::take(Env& env, const ClaimPlace& place, int frame, const LeaseTimes& times,
                         Holder& holder, std::string& error) {
  release();
  const std::string folder = claimsFolder(place);
  if (!env.makeFolders(folder, error)) return Claimed::failed;
  const ProcessIdentity me = env.self();
  const std::string path = folder + "/" + std::to_string(frame);
  const std::string name = ownName(env, me, std::to_string(frame));
  const std::string own = folder + "/" + name;
  if (!env.writeFile(own, claimText(me, name), NewFile::exclusive, error)) return Claimed::failed;
  for (int round = 0; round < kClaimRounds; ++round) {
    // The link's own answer may be lost on its way back from a file
    // server: the link count tells whether it was made.
    std::string ignored;
    (void)env.hardLink(own, path, ignored);
    const std::optional<FileLook> mine = env.look(own);
    if (!mine) break;
    if (mine->links >= 2) {
      env_ = &env;
      path_ = path;
      own_ = own;
      volume_ = mine->volume;
      index_ = mine->index;
      renewedAt_ = env.monotonic();
      renewEvery_ = times.renewSeconds * kNanoseconds;
      return Claimed::taken;
    }
    const Judged judged = judge(env, path, own, times, me);
    if (judged.verdict == Verdict::gone) continue;
    if (judged.verdict == Verdict::live) {
      env.remove(own);
      holder = judged.holder;
      return Claimed::elsewhere;
    }
    // Stale: moved aside first, so that of several takers one wins, and
    // then checked, since another claim may have come in its place.
    const std::string aside = own + ".stale";
    if (!env.rename(path, aside, ignored)) continue;
    if (isJudged(env, aside, judged)) {
      env.remove(aside);
      // The gone holder's own name for it goes too.
      const std::string theirs = folder + "/" + judged.holder.ownName;
      if (!judged.holder.ownName.empty() && isJudged(env, theirs, judged)) env.remove(theirs);
    } else {
      (void)env.hardLink(aside, path, ignored);
      env.remove(aside);
    }
  }
  env.remove(own);
  error = "cannot claim frame " + std::to_string(frame) + " in " + folder +
          ": other processes keep taking it";
  return Claimed::failed;
}

bool FrameClaim::renewIfDue() {
  if (env_ == nullptr) return false;
  const int64_t now = env_->monotonic();
  if (now - renewedAt_ < renewEvery_) return true;
  const std::optional<FileLook> there = env_->look(path_);
  if (!there || there->volume != volume_ || there->index != index_) {
    // Lapsed and taken over: the claim's place is another's now.
    env_->remove(own_);
    env_ = nullptr;
    return false;
  }
  std::string ignored;
  (void)env_->touch(own_, ignored);
  renewedAt_ = now;
  return true;
}

void FrameClaim::release() {
  if (env_ == nullptr) return;
  Env& env = *std::exchange(env_, nullptr);
  // Moved aside before it is removed, so that a claim that came in its
  // place meanwhile is put back rather than removed. While the own name
  // keeps the file, its number is no other file's.
  const std::optional<FileLook> there = env.look(path_);
  if (there && there->volume == volume_ && there->index == index_) {
    const std::string gone = own_ + ".gone";
    std::string ignored;
    if (env.rename(path_, gone, ignored)) {
      const std::optional<FileLook> moved = env.look(gone);
      if (!moved || moved->volume != volume_ || moved->index != index_) {
        (void)env.hardLink(gone, path_, ignored);
      }
      env.remove(gone);
    }
  }
  env.remove(own_);
}

std::optional<Holder> frameHolder(Env& env, const ClaimPlace& place, int frame,
                                  const LeaseTimes& times) {
  const std::string folder = claimsFolder(place);
  const std::string path = folder + "/" + std::to_string(frame);
  if (!env.look(path)) return std::nullopt;
  const ProcessIdentity me = env.self();
  const std::string probe = folder + "/" + ownName(env, me, "probe");
  std::string ignored;
  if (!env.writeFile(probe, "", NewFile::exclusive, ignored)) return std::nullopt;
  const Judged judged = judge(env, path, probe, times, me);
  env.remove(probe);
  if (judged.verdict != Verdict::live) return std::nullopt;
  return judged.holder;
}

bool frameClaimed(Env& env, const ClaimPlace& place, int frame) {
  return env.look(claimsFolder(place) + "/" + std::to_string(frame)).has_value();
}

}  // namespace kvx::run
