// The copies of small files kept for their answers: used while the file is
// as it was, read again as soon as a look at it finds it changed, and never
// kept while the file may still change unseen.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <functional>

#include "http/small_file_cache.h"
#include "platform/file_system.h"
#include "support/temp_dir.h"

namespace {

constexpr size_t kMax = 64;

std::string BytesAt(CSmallFileCache& cache, const std::string& path)
{
    std::shared_ptr<const CSmallFile> file = cache.Find(path);
    return file ? file->bytes : "(none)";
}

TEST(SmallFileCache, AChangedFileIsReadAgain)
{
    struct Row {
        const char* change;
        std::function<void(TempDir&, const std::string&)> apply;
        std::string expected;
    };
    const Row rows[] = {
        { "nothing", [](TempDir&, const std::string&) {}, "first" },
        { "longer", [](TempDir& dir, const std::string&) { dir.Write("page.html", "firsts"); }, "firsts" },
        { "replaced by a rename, same size",
            [](TempDir& dir, const std::string& path) {
                std::string other = dir.Write("other.html", "fresh");
                ASSERT_EQ(std::rename(other.c_str(), path.c_str()), 0);
            },
            "fresh" },
        { "same size, its change time set",
            [](TempDir&, const std::string& path) {
                int fd = open(path.c_str(), O_WRONLY);
                ASSERT_EQ(pwrite(fd, "F", 1, 0), 1);
                timespec times[2] = { { 0, UTIME_OMIT }, { 927500000, 0 } };
                ASSERT_EQ(futimens(fd, times), 0);
                close(fd);
            },
            "First" },
        { "removed", [](TempDir&, const std::string& path) { unlink(path.c_str()); }, "(none)" },
    };
    for (const Row& row : rows) {
        TempDir dir;
        CSmallFileCache cache(kMax, 8, 0);
        std::string path = dir.Write("page.html", "first");
        std::shared_ptr<const CSmallFile> before = cache.Find(path);
        ASSERT_TRUE(before);
        EXPECT_EQ(before->bytes, "first");
        EXPECT_EQ(cache.Find(path), before) << "an unchanged file is answered from its copy";
        row.apply(dir, path);
        EXPECT_EQ(BytesAt(cache, path), row.expected) << row.change;
        EXPECT_EQ(before->bytes, "first") << "an answer on its way keeps the bytes it has";
    }
}

TEST(SmallFileCache, OnlySettledSmallRegularFilesAreKept)
{
    TempDir dir;
    CSmallFileCache settled(kMax, 2, 0);
    EXPECT_EQ(BytesAt(settled, dir.Write("big.bin", std::string(kMax + 1, 'x'))), "(none)");
    EXPECT_EQ(BytesAt(settled, dir.Path()), "(none)") << "a folder";
    std::string fifo = dir.Path() + "/pipe";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    EXPECT_EQ(BytesAt(settled, fifo), "(none)");
    EXPECT_EQ(BytesAt(settled, dir.Write("edge.bin", std::string(kMax, 'x'))), std::string(kMax, 'x'));
    EXPECT_EQ(BytesAt(settled, dir.Write("empty.txt", "")), "");
    EXPECT_EQ(BytesAt(settled, dir.Write("third.txt", "3")), "3");
    EXPECT_EQ(settled.Count(), 2u) << "room for two files only";

    // A file changed a moment ago may change again within the same tick of
    // the file system's clock, unseen by its times: it is not kept.
    CSmallFileCache careful(kMax, 2, 60'000'000'000);
    EXPECT_EQ(BytesAt(careful, dir.Write("new.txt", "new")), "(none)");
    EXPECT_EQ(careful.Count(), 0u);
}

} // namespace
