/*
 * Checks that Get and Peek follow the calling thread's current record, that threads do not share
 * records, and that a record being deleted is no longer handed out.
 */
#include "engine/foundation/threads/thread_global_data.h"

#include <gtest/gtest.h>

#include <thread>

namespace {

// What the converter-map releaser saw when the ending thread's record was
// being deleted.
CThreadGlobalData* g_dying = nullptr;
CThreadGlobalData* g_seenByReleaser = nullptr;

// Runs inside the record's destructor on the ending thread, where Get has to make a new record.
void RecordWhatGetGives(CIConvHandlesMap*) { g_seenByReleaser = CThreadGlobalData::Get(); }

}  // namespace

TEST(CThreadGlobalData, GetFollowsTheRecordInitStoresAndEachThreadHasItsOwn) {
  std::thread([] {
    CThreadGlobalData* first = CThreadGlobalData::Get();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(CThreadGlobalData::Get(), first);
    EXPECT_EQ(CThreadGlobalData::Peek(), first);
    CThreadGlobalData* fresh = CThreadGlobalData::Init();
    ASSERT_NE(fresh, nullptr);
    EXPECT_NE(fresh, first);
    EXPECT_EQ(CThreadGlobalData::Get(), fresh);
    EXPECT_EQ(CThreadGlobalData::Peek(), fresh);
    delete first;  // Init replaces a record without deleting it
    CThreadGlobalData* other = nullptr;
    std::thread([&other] { other = CThreadGlobalData::Get(); }).join();
    EXPECT_NE(other, nullptr);
    EXPECT_NE(other, fresh);
  }).join();
}

TEST(CThreadGlobalData, WhatTheRecordReleasesWhenItsThreadEndsNeverGetsTheRecordBeingDeleted) {
  CThreadGlobalData::SetIconvHandlesReleaser(RecordWhatGetGives);
  static int fakeMap = 0;
  std::thread([] {
    g_dying = CThreadGlobalData::Get();
    // The address only stands for a non-null map, which is what makes the destructor call the
    // releaser; nothing reads through it.
    g_dying->SetIconvHandles(reinterpret_cast<CIConvHandlesMap*>(&fakeMap));
  }).join();
  CThreadGlobalData::SetIconvHandlesReleaser(nullptr);
  EXPECT_NE(g_seenByReleaser, nullptr);
  // The old record's memory is still allocated while its destructor runs, so a new record cannot
  // have the same address.
  EXPECT_NE(g_seenByReleaser, g_dying);
}
