// The recent-file list: its order, and its life in the registry store.

#include <gtest/gtest.h>

#include <cstdlib>

#include "platform/recent_file_list.h"
#include "platform/registry_store.h"
#include "support/temp_dir.h"

namespace {

const char* kKey = "HKEY_CURRENT_USER\\Software\\CorvaneSystems\\Ostrelin\\Recent File List";

class RecentFiles : public testing::Test {
protected:
    // The store file is looked up through this variable, so setting it before a list is used keeps
    // the tests off the user's own registry file.
    void SetUp() override { setenv("OSTRELIN_REGISTRY", m_store.c_str(), 1); }
    void TearDown() override { unsetenv("OSTRELIN_REGISTRY"); }

    TempDir m_dir;
    // Built from m_dir, which must be declared first.
    std::string m_store { m_dir.Path() + "/registry.reg" };
};

TEST_F(RecentFiles, NewestFirstWithoutDuplicates)
{
    CRecentFileList list(kKey, 4);
    // Four places, six additions: after /d.hsc the list is d, c, b, a. /B.HSC matches b without
    // regard to case and moves to the front, giving B, d, c, a, and /e.hsc then pushes a out.
    for (const char* path : { "/a.hsc", "/b.hsc", "/c.hsc", "/d.hsc", "/B.HSC", "/e.hsc" })
        list.Add(path);
    EXPECT_EQ(list[0], "/e.hsc");
    EXPECT_EQ(list[1], "/B.HSC") << "the same file moves up, in its new spelling";
    EXPECT_EQ(list[2], "/d.hsc");
    EXPECT_EQ(list[3], "/c.hsc") << "the oldest dropped out";
    list.Remove(1);
    EXPECT_EQ(list[1], "/d.hsc");
    // The entries behind the removed one move up, and the freed last place reads as empty text.
    EXPECT_EQ(list[3], "");
}

TEST_F(RecentFiles, KeptInTheStoreUnderItsKey)
{
    {
        CRecentFileList list(kKey, 4);
        list.ReadList(); // nothing there yet
        EXPECT_EQ(list[0], "");
        EXPECT_EQ(list.WriteList(), 0u);
        EXPECT_EQ(ReadFile(m_store), "") << "an empty list does not create the key";
        list.Add("/srv/one.hsc");
        list.Add("/srv/two.hsc");
        ASSERT_EQ(list.WriteList(), 0u) << "the missing key is created";
    }
    CRegistryValue value;
    ASSERT_EQ(QueryRegistryValue(kKey, "File1", value), 0u);
    EXPECT_EQ(value.nType, static_cast<uint32_t>(REG_SZ));
    // File1 holds the newest entry, and the stored data includes the terminating zero.
    EXPECT_EQ(value.strData, std::string("/srv/two.hsc", 12) + '\0');

    CRecentFileList again(kKey, 4);
    again.ReadList();
    EXPECT_EQ(again[0], "/srv/two.hsc");
    EXPECT_EQ(again[1], "/srv/one.hsc");
    again.Remove(0);
    ASSERT_EQ(again.WriteList(), 0u);
    // The shorter list must also delete the File2 of the earlier write, or the removed file would
    // return with the next ReadList.
    EXPECT_EQ(QueryRegistryValue(kKey, "File2", value), static_cast<uint32_t>(ERROR_FILE_NOT_FOUND));
}

} // namespace
