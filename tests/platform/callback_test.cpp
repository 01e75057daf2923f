#include "platform/Callback.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <thread>

namespace {

using gh::Callback;

TEST(Callback, CombinedCallbackRunsAllAndReturnsLast) {
  std::string trace;
  Callback<int(int)> a = [&](int x) { trace += "a"; return x + 1; };
  Callback<int(int)> b = [&](int x) { trace += "b"; return x * 10; };
  Callback<int(int)> both = a;
  both += b;
  // Each entry gets the 2 itself, not the result before it; a's 3 is dropped and b's 20 returned.
  EXPECT_EQ(both(2), 20);
  EXPECT_EQ(trace, "ab");

  both -= a;
  EXPECT_EQ(both.entryCount(), 1u);
  EXPECT_EQ(both, b);
  both -= b;
  EXPECT_FALSE(both);
  EXPECT_THROW(both(1), std::bad_function_call);
}

TEST(Callback, IdentityComesFromTheTarget) {
  auto target = std::make_shared<int>(7);
  auto one = Callback<void()>::withTarget(target, [] {});
  auto two = Callback<void()>::withTarget(target, [] {});
  Callback<void()> lambda = [] {};
  EXPECT_EQ(one, two);
  EXPECT_FALSE(one == lambda);

  Callback<void()> list = lambda;
  list += one;
  list -= two;  // removes the entry made from the same target
  EXPECT_EQ(list, lambda);
}

TEST(Callback, EntryMayClearItsOwnCallback) {
  Callback<void()> cb;
  int calls = 0;
  // The assignment drops the entry while its lambda is still running.
  cb = [&] { ++calls; cb = nullptr; };
  cb();
  EXPECT_EQ(calls, 1);
  EXPECT_FALSE(cb);
}

// An entry that clears or replaces the callback running it, or frees the
// object holding it, keeps its captures for its call, nested or not; then
// they go. (Under ASan a freed entry still running is an error.)
TEST(Callback, ARunningEntryOutlivesItsCallbackForItsCall) {
  auto token = std::make_shared<int>(1);
  const std::weak_ptr<int> watch = token;
  auto holder = std::make_unique<Callback<int()>>();
  bool aliveInside = false;
  Callback<void()> outer;
  *holder = [&, token = std::move(token)] {
    holder.reset();  // frees the callback object and its only reference
    aliveInside = !watch.expired() && *token == 1;
    return *token + 1;
  };
  outer = [&] { EXPECT_EQ((*holder)(), 2); };
  outer();
  EXPECT_TRUE(aliveInside);
  EXPECT_TRUE(watch.expired()) << "freed after the call";

  // Replaced while it runs, on another thread with no call running: freed
  // when its own call returns there.
  auto second = std::make_shared<int>(2);
  const std::weak_ptr<int> watchSecond = second;
  Callback<void()> replaced;
  replaced = [&, second = std::move(second)] { replaced = [] {}; };
  std::thread([&] { replaced(); }).join();
  EXPECT_TRUE(watchSecond.expired());
  EXPECT_TRUE(replaced);
}

}  // namespace
