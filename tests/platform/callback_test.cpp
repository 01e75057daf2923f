/*
 * Checks a callback that holds a list of entries run in order: joining, removal by identity, and
 * an entry that clears the list it runs from.
 */
#include "platform/Callback.h"

#include <gtest/gtest.h>

#include <string>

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

}  // namespace
