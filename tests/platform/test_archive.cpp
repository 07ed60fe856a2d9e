// The archive format of saved documents: the three string prefixes at their
// boundaries, little-endian numbers, and reads that run short.

#include <gtest/gtest.h>

#include "platform/archive.h"

namespace {

using namespace std::string_literals;

TEST(Archive, StringPrefixesAtTheirBoundaries)
{
    struct Case {
        size_t length;
        std::string prefix;
    };
    const Case cases[] = {
        { 0, "\x00"s },
        { 254, "\xFE"s },
        { 255, "\xFF\xFF\x00"s },
        { 0xFFFD, "\xFF\xFD\xFF"s },
        { 0xFFFE, "\xFF\xFF\xFF\xFE\xFF\x00\x00"s },
        { 0x12345, "\xFF\xFF\xFF\x45\x23\x01\x00"s },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.length);
        std::string text(c.length, 'x');
        CArchive out;
        out.WriteString(text);
        ASSERT_EQ(out.Bytes().size(), c.prefix.size() + c.length);
        EXPECT_EQ(out.Bytes().substr(0, c.prefix.size()), c.prefix);

        CArchive in(out.Bytes());
        EXPECT_EQ(in.ReadString(), text);
        EXPECT_FALSE(in.IsFailed());
        EXPECT_EQ(in.Remaining(), 0u);
    }
}

TEST(Archive, NumbersAreLittleEndian)
{
    CArchive out;
    out.WriteInt32(0x01020304);
    out.WriteInt32(-2);
    EXPECT_EQ(out.Bytes(), "\x04\x03\x02\x01\xFE\xFF\xFF\xFF"s);
    CArchive in(out.Bytes());
    EXPECT_EQ(in.ReadInt32(), 0x01020304);
    EXPECT_EQ(in.ReadInt32(), -2);
    EXPECT_FALSE(in.IsFailed());
}

// A read past the end fails the archive for good and yields nothing; a
// length larger than what is left is never allocated.
TEST(Archive, ShortReadsFail)
{
    const std::string cases[] = {
        ""s,
        // clang-format off
        "\x05" "abc"s,
        // clang-format on
        "\xFF\x10"s,
        "\xFF\xFF\xFF\xFF\xFF\xFF\xFF"s,
    };
    for (const std::string& bytes : cases) {
        SCOPED_TRACE(testing::PrintToString(bytes));
        CArchive in(bytes);
        EXPECT_EQ(in.ReadString(), "");
        EXPECT_TRUE(in.IsFailed());
        EXPECT_EQ(in.ReadInt32(), 0);
    }
    CArchive in("\x01\x02\x03"s);
    EXPECT_EQ(in.ReadInt32(), 0);
    EXPECT_TRUE(in.IsFailed());
}

} // namespace
