// The claims on frames as leases, on the fake door (tests/support/fake_env.h):
// one clock for the file server that only the test moves, so that a lease's
// age is exact and nothing sleeps. Races are made at the moment they matter
// through the door's seam, and many runners are interleaved a call at a
// time in every order a seed picks.
#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <random>
#include <thread>

#include "kvx-run/claims.h"
#include "tests/support/fake_env.h"

namespace kvx::run {
namespace {

using fake::FakeDisk;
using fake::FakeEnv;

const std::string kFolder = "/farm/anim";
const ClaimPlace kPlace{kFolder, "ANIM.BAT"};
const std::string kClaims = kFolder + "/.kvx-run/claims/ANIM.BAT";
const std::string kClaim = kClaims + "/7";

class Claims : public ::testing::Test {
 protected:
  void SetUp() override { disk.addFolder(kFolder); }

  Claimed take(FakeEnv& env, FrameClaim& claim, Holder* holder = nullptr) {
    Holder ignored;
    std::string error;
    const Claimed claimed =
        claim.take(env, kPlace, 7, leaseTimesFor(120), holder ? *holder : ignored, error);
    EXPECT_EQ(error, "");
    return claimed;
  }
  std::string holderOf(const std::string& path) {
    const std::string bytes = disk.bytesOf(path);
    return bytes.substr(0, bytes.find('\n'));
  }

  FakeDisk disk;
  FakeEnv n1{disk, "n1", 100};
  FakeEnv n2{disk, "n2", 200};
  FakeEnv n3{disk, "n3", 300};
};

// The claim is linked into place whole, named by a file of the holder's
// own, and goes with its holder's object.
TEST_F(Claims, MadeWholeAndReleasedWithItsHolder) {
  {
    FrameClaim claim;
    ASSERT_EQ(take(n1, claim), Claimed::taken);
    const std::string bytes = disk.bytesOf(kClaim);
    EXPECT_EQ(bytes.substr(0, bytes.find("name ")),
              "host n1\nboot boot-n1\nprocess 100\nstarted 1000\n");
    const std::string own = bytes.substr(bytes.find("name ") + 5);
    EXPECT_EQ(disk.entriesOf(kClaims),
              (std::set<std::string>{"7", own.substr(0, own.size() - 1)}));
    EXPECT_EQ(n1.calls["write"], 1) << "one file written, none rewritten";
  }
  EXPECT_TRUE(disk.entriesOf(kClaims).empty());
}

// Two runners claiming at once: the one whose link lands first holds the
// frame, the other sees a whole claim of the first.
TEST_F(Claims, OfTwoAtOnceOneWins) {
  FrameClaim first, second;
  Claimed secondClaimed = Claimed::failed;
  n1.before = [&](const std::string& call, const std::string&) {
    if (call == "link" && !second.held()) secondClaimed = take(n2, second);
  };
  Holder holder;
  EXPECT_EQ(take(n1, first, &holder), Claimed::elsewhere);
  EXPECT_EQ(secondClaimed, Claimed::taken);
  EXPECT_EQ(holderText(holder), "host n2 (renewed 0 s ago)");
}

// A lease renewed every 30 s is never taken, whatever the hosts' own
// clocks say; one left unrenewed lapses after 120 s by the server's clock.
TEST_F(Claims, HeldWhileRenewedTakenOnceLapsed) {
  n1.wallOffset = -3600LL * 1000000000;
  n2.wallOffset = 7200LL * 1000000000;
  FrameClaim held, other;
  ASSERT_EQ(take(n1, held), Claimed::taken);
  disk.advanceSeconds(12);
  Holder holder;
  EXPECT_EQ(take(n2, other, &holder), Claimed::elsewhere);
  EXPECT_EQ(holderText(holder), "host n1 (renewed 12 s ago)");
  for (int second = 12; second < 600; ++second) {
    disk.advanceSeconds(1);
    EXPECT_TRUE(held.renewIfDue());
  }
  EXPECT_EQ(n1.calls["touch"], 20) << "renewed every 30 s, no more";
  EXPECT_EQ(take(n2, other), Claimed::elsewhere);
  disk.advanceSeconds(120);
  EXPECT_EQ(take(n2, other, &holder), Claimed::elsewhere) << "120 s is not yet lapsed";
  disk.advanceSeconds(1);
  EXPECT_EQ(take(n2, other), Claimed::taken);
  EXPECT_EQ(holderOf(kClaim), "host n2");
  // The old holder finds out at its next renewal, and removes nothing.
  EXPECT_FALSE(held.renewIfDue());
  held.release();
  EXPECT_EQ(holderOf(kClaim), "host n2");
  disk.advanceSeconds(30);
  EXPECT_TRUE(other.renewIfDue());
}

// Released after it lapsed and was taken over: the release leaves the new
// claim, even when the takeover happens in the middle of it.
TEST_F(Claims, ReleaseLeavesAClaimNoLongerItsOwn) {
  for (bool midway : {false, true}) {
    FrameClaim old, taker;
    ASSERT_EQ(take(n1, old), Claimed::taken);
    disk.advanceSeconds(121);
    if (midway) {
      n1.before = [&](const std::string& call, const std::string&) {
        if (call == "rename" && !taker.held()) {
          EXPECT_EQ(take(n2, taker), Claimed::taken);
        }
      };
    } else {
      ASSERT_EQ(take(n2, taker), Claimed::taken);
    }
    old.release();
    n1.before = nullptr;
    EXPECT_EQ(holderOf(kClaim), "host n2") << midway;
    disk.advanceSeconds(30);
    EXPECT_TRUE(taker.renewIfDue()) << midway;
    taker.release();
    EXPECT_TRUE(disk.entriesOf(kClaims).empty()) << midway;
  }
}

// Of two runners taking over one stale claim, one wins: the other's move
// catches the winner's fresh claim, sees that it is not the one it judged,
// and puts it back.
TEST_F(Claims, OfTwoTakersOneWins) {
  FrameClaim dead, second, third;
  ASSERT_EQ(take(n1, dead), Claimed::taken);
  disk.advanceSeconds(200);
  n2.before = [&](const std::string& call, const std::string&) {
    if (call == "rename" && !third.held()) {
      EXPECT_EQ(take(n3, third), Claimed::taken);
    }
  };
  Holder holder;
  EXPECT_EQ(take(n2, second, &holder), Claimed::elsewhere);
  EXPECT_EQ(holder.host, "n3");
  EXPECT_EQ(holderOf(kClaim), "host n3");
  disk.advanceSeconds(30);
  EXPECT_TRUE(third.renewIfDue());
  EXPECT_FALSE(dead.renewIfDue());
}

// What makes a claim stale besides its age: a stamp ahead of the server's
// clock, and a holder of this host that no longer runs (gone, its process
// number given to another process, or a boot ago).
TEST_F(Claims, StaleClaims) {
  struct Case {
    const char* name;
    std::function<void(FakeDisk& disk, FakeEnv& here)> change;
    Claimed claimed;
  };
  for (const Case& c : std::vector<Case>{
           {"live holder on this host", [](FakeDisk&, FakeEnv&) {}, Claimed::elsewhere},
           {"dated ahead",
            [](FakeDisk& disk, FakeEnv&) { disk.setModified(kClaim, disk.clock + 1); },
            Claimed::taken},
           {"holder gone", [](FakeDisk&, FakeEnv& here) { here.processes.erase(100); },
            Claimed::taken},
           {"process number reused",
            [](FakeDisk&, FakeEnv& here) { here.processes[100] = "2000"; }, Claimed::taken},
           {"a boot ago", [](FakeDisk&, FakeEnv& here) { here.identity.boot = "boot-2"; },
            Claimed::taken},
       }) {
    FakeDisk fresh;
    fresh.addFolder(kFolder);
    FakeEnv holder(fresh, "n1", 100);
    FakeEnv here(fresh, "n1", 400);
    here.processes[100] = "1000";
    FrameClaim held, claim;
    Holder ignored;
    std::string error;
    ASSERT_EQ(held.take(holder, kPlace, 7, leaseTimesFor(120), ignored, error), Claimed::taken);
    c.change(fresh, here);
    EXPECT_EQ(claim.take(here, kPlace, 7, leaseTimesFor(120), ignored, error), c.claimed)
        << c.name;
  }
}

// A claim file that is no claim (another program's, or an older kvx-run's)
// is judged by its age alone; so is one whose holder's host cannot be
// asked.
TEST_F(Claims, UnreadableClaimsLapseByAge) {
  disk.addFolder(kClaims);
  std::string error;
  ASSERT_TRUE(n1.writeFile(kClaim, "host n1\nprocess 1\nstarted 5\n", NewFile::exclusive, error));
  FrameClaim claim;
  EXPECT_EQ(take(n2, claim), Claimed::elsewhere);
  disk.advanceSeconds(121);
  EXPECT_EQ(take(n2, claim), Claimed::taken);
}

// --list: a live lease of another process is shown, a stale one is not.
TEST_F(Claims, HolderForTheList) {
  FrameClaim claim;
  ASSERT_EQ(take(n1, claim), Claimed::taken);
  disk.advanceSeconds(40);
  const std::optional<Holder> holder = frameHolder(n2, kPlace, 7, leaseTimesFor(120));
  ASSERT_TRUE(holder.has_value());
  EXPECT_EQ(holderText(*holder), "host n1 (renewed 40 s ago)");
  disk.advanceSeconds(100);
  EXPECT_FALSE(frameHolder(n2, kPlace, 7, leaseTimesFor(120)).has_value());
  EXPECT_FALSE(frameHolder(n2, kPlace, 8, leaseTimesFor(120)).has_value());
  EXPECT_EQ(disk.entriesOf(kClaims).size(), 2u) << "no probe left behind";
}

// Runners interleaved one door call at a time, in the order a seed picks:
// only one runs between two calls, and at every call the turn passes to
// a random runner. Slowing any call of one runner is the same as letting
// the others run meanwhile, so every ordering a slow file server allows
// comes up among the seeds.
class Turns {
 public:
  Turns(int runners, unsigned seed) : live_(static_cast<size_t>(runners), true), random_(seed) {}
  void wait(int runner) {
    std::unique_lock<std::mutex> lock(mutex_);
    ready_.wait(lock, [&] { return turn_ == runner; });
  }
  void pass(int runner) {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      pick();
    }
    ready_.notify_all();
    wait(runner);
  }
  void leave(int runner) {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      live_[static_cast<size_t>(runner)] = false;
      pick();
    }
    ready_.notify_all();
  }

 private:
  void pick() {
    std::vector<int> live;
    for (size_t i = 0; i < live_.size(); ++i) {
      if (live_[i]) live.push_back(static_cast<int>(i));
    }
    turn_ = live.empty() ? -1
                         : live[std::uniform_int_distribution<size_t>(0, live.size() - 1)(random_)];
  }
  std::mutex mutex_;
  std::condition_variable ready_;
  std::vector<bool> live_;
  std::mt19937 random_;
  int turn_ = 0;
};

// Three runners on six frames, over 200 orderings; in some, one runner
// dies in the middle of a frame and leaves its claim. No frame is ever
// rendered by two at once, no renewal finds its lease lost, every frame is
// rendered to the end exactly once, and no claim is left behind.
TEST(ClaimRaces, NoFrameTwiceUnderAnyOrdering) {
  constexpr int kRunners = 3;
  constexpr int kFrames = 6;
  for (unsigned seed = 1; seed <= 200; ++seed) {
    FakeDisk disk;
    disk.addFolder(kFolder);
    disk.addFolder(kFolder + "/done");
    std::vector<std::unique_ptr<FakeEnv>> envs;
    for (int r = 0; r < kRunners; ++r) {
      envs.push_back(std::make_unique<FakeEnv>(disk, "n" + std::to_string(r + 1), 100 + r));
    }
    Turns turns(kRunners, seed);
    const int dying = seed % 4 == 0 ? static_cast<int>(seed / 4 % kRunners) : -1;
    std::map<int, int> rendering, completed;
    int overlaps = 0, lost = 0, failures = 0;
    auto run = [&](int r) {
      FakeEnv& env = *envs[static_cast<size_t>(r)];
      env.before = [&turns, r](const std::string&, const std::string&) { turns.pass(r); };
      turns.wait(r);
      for (int i = 0; i < kFrames; ++i) {
        const int frame = (i + r * 2) % kFrames + 1;
        const std::string done = kFolder + "/done/" + std::to_string(frame);
        while (!env.look(done)) {
          FrameClaim claim;
          Holder holder;
          std::string error;
          const Claimed claimed = claim.take(env, kPlace, frame, leaseTimesFor(120), holder, error);
          if (claimed == Claimed::failed) ++failures;
          if (claimed != Claimed::taken) {
            env.pause(5000);
            continue;
          }
          if (env.look(done)) break;  // rendered meanwhile: released
          if (++rendering[frame] > 1) ++overlaps;
          for (int step = 0; step < 4; ++step) {
            env.pause(1000);
            if (!claim.renewIfDue()) ++lost;
            if (r == dying && frame == 3 && step == 2) {
              // Dies: nothing it does reaches the disk from now on, and
              // its claim stays there, unrenewed.
              env.dead = true;
              --rendering[frame];
              env.before = nullptr;
              turns.leave(r);
              return;
            }
          }
          --rendering[frame];
          ++completed[frame];
          std::string ignored;
          env.writeFile(done, "", NewFile::exclusive, ignored);
          break;
        }
      }
      env.before = nullptr;
      turns.leave(r);
    };
    std::vector<std::thread> threads;
    for (int r = 0; r < kRunners; ++r) threads.emplace_back(run, r);
    for (std::thread& t : threads) t.join();
    ASSERT_EQ(overlaps, 0) << "seed " << seed;
    ASSERT_EQ(lost, 0) << "seed " << seed;
    ASSERT_EQ(failures, 0) << "seed " << seed;
    for (int frame = 1; frame <= kFrames; ++frame) {
      ASSERT_EQ(completed[frame], 1) << "seed " << seed << " frame " << frame;
    }
    const std::set<std::string> left = disk.entriesOf(kClaims);
    ASSERT_LE(left.size(), dying >= 0 ? 2u : 0u) << "seed " << seed;
  }
}

}  // namespace
}  // namespace kvx::run
