// Names without regard to case: the folding itself, and the per-folder cache
// that keeps a flood of misses from reading a large folder again and again.

#include <gtest/gtest.h>

#include <ctime>
#include <string>
#include <thread>

#include "rules/folder_names.h"
#include "rules/utf8.h"
#include "support/temp_dir.h"

namespace {

TEST(FoldName, SameWithoutRegardToCaseExactlyWhenTheFoldedFormsAreEqual)
{
    struct Case {
        const char* a;
        const char* b;
        bool same;
    } cases[] = {
        // clang-format off
        { "Index.HTM", "index.htm", true },
        { "Caf\xc3\xa9", "CAF\xc3\x89", true },  // é, É
        { "\xce\xa3\xce\xb9\xcf\x83", "\xcf\x83\xce\xb9\xcf\x82", true },  // Σισ, σις: final sigma folds too
        { "\xe2\x84\xaa" "elvin", "kelvin", true },  // the Kelvin sign is a K
        { "\xd0\x9c\xd0\xbe\xd1\x81\xd0\xba\xd0\xb2\xd0\xb0", "\xd0\x9c\xd0\x9e\xd0\xa1\xd0\x9a\xd0\x92\xd0\x90", true },  // Москва
        { "\xe2\x85\xab", "\xe2\x85\xbb", true },  // Roman numeral twelve, both cases
        { "Stra\xc3\x9f" "e", "STRASSE", false },  // one character for one: ß is not ss
        { "\xc4\xb0", "i", false },  // İ folds to itself
        { "\xc4\xb1", "I", false },  // and ı too
        { "caf\xe9", "CAF\xe9", true },  // Latin-1 bytes stay, the ASCII around them folds
        { "caf\xe9", "caf\xc9", false },
        // clang-format on
        { "cut\xe2\x82", "CUT\xe2\x82", true },
        { "a.b", "a_b", false },
    };
    for (const Case& c : cases)
        EXPECT_EQ(FoldName(c.a) == FoldName(c.b), c.same) << c.a << " / " << c.b;
}

class FolderNamesTest : public ::testing::Test {
protected:
    // A folder last changed an hour ago, as a copied site is.
    std::string OldFolder(const std::string& name, std::initializer_list<const char*> files)
    {
        for (const char* file : files)
            m_dir.Write(name + "/" + file, "x");
        m_dir.Touch(name, time(nullptr) - 3600);
        return m_dir.Path() + "/" + name;
    }

    TempDir m_dir;
};

TEST_F(FolderNamesTest, ExactNameFirstThenTheFirstVariantInByteOrder)
{
    std::string folder = OldFolder("f", { "Readme.txt", "readme.txt", "README.TXT", "Other" });
    CFolderNameCache cache;
    EXPECT_EQ(cache.Find(folder, "readme.txt"), "readme.txt");
    EXPECT_EQ(cache.Find(folder, "Readme.txt"), "Readme.txt");
    EXPECT_EQ(cache.Find(folder, "ReadMe.Txt"), "README.TXT");
    EXPECT_EQ(cache.Find(folder, "other"), "Other");
    EXPECT_EQ(cache.Find(folder, "missing"), "");
    EXPECT_EQ(cache.Find(folder, "."), "") << "the folder's own entries are no names";
    EXPECT_EQ(cache.Find(folder, ".."), "");
    EXPECT_EQ(cache.Find(folder + "/Other", "x"), std::nullopt) << "a file is no folder";
    EXPECT_EQ(cache.Find(m_dir.Path() + "/none", "x"), std::nullopt);
}

TEST_F(FolderNamesTest, ReadOnceUntilTheFolderChanges)
{
    std::string folder = OldFolder("big", { "a.txt", "b.txt", "c.txt" });
    CFolderNameCache cache;
    for (int i = 0; i < 100; ++i)
        EXPECT_EQ(cache.Find(folder, "miss" + std::to_string(i)), "");
    EXPECT_EQ(cache.Find(folder, "A.TXT"), "a.txt");
    EXPECT_EQ(cache.Reads(), 1u);

    m_dir.Write("big/New.txt", "x");
    EXPECT_EQ(cache.Find(folder, "new.txt"), "New.txt") << "a new entry changes the folder's time";
    EXPECT_EQ(cache.Reads(), 2u);
    // Just changed, the folder could change again within the same tick of
    // the file system's clock without its time moving: it is not trusted.
    EXPECT_EQ(cache.Find(folder, "new.txt"), "New.txt");
    EXPECT_EQ(cache.Reads(), 3u);
}

TEST_F(FolderNamesTest, MemoryStaysWithinTheBudget)
{
    CFolderNameCache cache(2048);
    for (int i = 0; i < 30; ++i) {
        std::string folder = OldFolder("d" + std::to_string(i), { "One.txt", "Two.txt", "Three.txt" });
        EXPECT_EQ(cache.Find(folder, "TWO.TXT"), "Two.txt");
        EXPECT_LE(cache.Bytes(), 2048u);
    }
    EXPECT_GT(cache.Bytes(), 0u);

    std::string large = m_dir.Path() + "/large";
    for (int i = 0; i < 200; ++i)
        m_dir.Write("large/Entry" + std::to_string(i), "x");
    EXPECT_EQ(cache.Find(large, "entry150"), "Entry150") << "a folder larger than the budget is still searched";
    EXPECT_LE(cache.Bytes(), 2048u);
    EXPECT_EQ(cache.Find(m_dir.Path() + "/d29", "one.txt"), "One.txt");
    EXPECT_EQ(cache.Reads(), 31u) << "the folders kept before stay kept";
}

// Names read on another thread and handed to the cache serve as if the cache
// had read them, a folder too large to keep included (once), so that the
// cache's own thread need not read the folder again.
TEST_F(FolderNamesTest, NamesReadElsewhereAreKept)
{
    std::string small = OldFolder("small", { "Index.HTM", "b.txt" });
    std::string large = OldFolder("large", {});
    for (int i = 0; i < 200; ++i)
        m_dir.Write("large/Entry" + std::to_string(i), "x");
    m_dir.Touch("large", time(nullptr) - 3600);
    CFolderNameCache cache(2048);
    EXPECT_FALSE(cache.NeedsRead(m_dir.Path() + "/none")) << "what is no folder has no names to read";

    for (const std::string& folder : { small, large }) {
        SCOPED_TRACE(folder);
        EXPECT_TRUE(cache.NeedsRead(folder));
        CFolderNameCache::Folder read;
        bool ok = false;
        std::thread([&] { ok = CFolderNameCache::ReadFolder(folder, read); }).join();
        ASSERT_TRUE(ok);
        cache.Keep(folder, std::move(read));
        EXPECT_FALSE(cache.NeedsRead(folder));
        unsigned reads = cache.Reads();
        if (folder == small)
            EXPECT_EQ(cache.Find(folder, "index.htm"), "Index.HTM");
        else
            EXPECT_EQ(cache.Find(folder, "ENTRY7"), "Entry7");
        EXPECT_EQ(cache.Reads(), reads) << "answered from the names handed in";
    }
    EXPECT_TRUE(cache.NeedsRead(large)) << "one too large to keep is dropped once used";
    EXPECT_FALSE(cache.NeedsRead(small));
    m_dir.Write("small/New.txt", "x");
    EXPECT_TRUE(cache.NeedsRead(small)) << "a change makes what is kept out of date";
    CFolderNameCache::Folder read;
    EXPECT_FALSE(CFolderNameCache::ReadFolder(m_dir.Path() + "/none", read));
}

TEST_F(FolderNamesTest, PathsTakeTheCaseOfTheirEntriesFromTheRootDown)
{
    m_dir.Write("site/Images/Logo.GIF", "g");
    m_dir.Write("site/Prog.PL", "p");
    m_dir.Write("site/.Git/config", "c");
    std::string root = m_dir.Path() + "/site";
    CFolderNameCache cache;
    struct Case {
        const char* path;
        bool changed;
        const char* after;
    } cases[] = {
        { "/images/logo.gif", true, "/Images/Logo.GIF" },
        { "/Images/Logo.GIF", false, "/Images/Logo.GIF" },
        { "/IMAGES/", true, "/Images/" },
        { "/prog.pl/Extra/PATH", true, "/Prog.PL/Extra/PATH" },           // nothing below a file
        { "/images/missing/LOGO.GIF", true, "/Images/missing/LOGO.GIF" }, // nothing below a miss
        { "/.GIT/CONFIG", true, "/.Git/config" },
        { "/nothing", false, "/nothing" },
    };
    for (const Case& c : cases) {
        std::string path = root + c.path;
        EXPECT_EQ(MatchNamesNoCase(root, path, cache), c.changed) << c.path;
        EXPECT_EQ(path, root + c.after);
    }
    std::string outside = m_dir.Path() + "/SITE/images";
    EXPECT_FALSE(MatchNamesNoCase(root, outside, cache)) << "only below the root";
}

// A walk that is to leave large folders to another thread stops at the first
// whose names are not kept, and goes through once they are.
TEST_F(FolderNamesTest, WalkStopsAtALargeFolderNotRead)
{
    for (int i = 0; i < 4000; ++i)
        m_dir.Write("site/Big/Entry" + std::to_string(i), "x");
    m_dir.Touch("site/Big", time(nullptr) - 3600);
    m_dir.Write("site/small.txt", "s");
    std::string root = m_dir.Path() + "/site";
    CFolderNameCache cache;
    std::string path = root + "/big/ENTRY7";
    std::string folder;
    EXPECT_FALSE(MatchNamesNoCase(root, path, cache, 0, &folder));
    EXPECT_EQ(folder, root + "/Big") << "the small root on the way is read in place";
    CFolderNameCache::Folder read;
    ASSERT_TRUE(CFolderNameCache::ReadFolder(folder, read));
    cache.Keep(folder, std::move(read));
    path = root + "/big/ENTRY7";
    folder.clear();
    EXPECT_TRUE(MatchNamesNoCase(root, path, cache, 0, &folder));
    EXPECT_EQ(path, root + "/Big/Entry7");
    EXPECT_EQ(folder, "");
}

} // namespace
