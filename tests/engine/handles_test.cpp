/*
 * Checks that a handle counts as live only between its add and its removal, and only under the
 * kind it was added with. Addresses of local ints stand in for handles.
 */
#include "engine/handles.h"

#include <gtest/gtest.h>

namespace kiv {
namespace {

TEST(Handles, OnlyLiveHandlesOfTheirKindPass) {
    int record = 0;
    EXPECT_FALSE(HandleLive(HandleKind::Image, nullptr));
    EXPECT_FALSE(HandleLive(HandleKind::Image, &record));
    HandleAdd(HandleKind::Image, &record);
    EXPECT_TRUE(HandleLive(HandleKind::Image, &record));
    EXPECT_FALSE(HandleLive(HandleKind::Sound, &record));
    HandleRemove(HandleKind::Image, &record);
    EXPECT_FALSE(HandleLive(HandleKind::Image, &record));
}

TEST(Handles, ScopedHandleLeavesAnOwnedHandleLive) {
    int callbackImage = 0;
    int hostImage = 0;
    HandleAdd(HandleKind::Image, &hostImage);
    {
        const ScopedHandle lent(HandleKind::Image, &callbackImage);
        // hostImage is already live, so leaving this scope must not remove it; callbackImage was
        // made live by its scope alone, so it goes.
        const ScopedHandle again(HandleKind::Image, &hostImage);
        EXPECT_TRUE(HandleLive(HandleKind::Image, &callbackImage));
    }
    EXPECT_FALSE(HandleLive(HandleKind::Image, &callbackImage));
    EXPECT_TRUE(HandleLive(HandleKind::Image, &hostImage));
}

}  // namespace
}  // namespace kiv
