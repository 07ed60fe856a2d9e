// Parts of static files: a Range header of one byte range gets 206 with
// exactly those bytes, one past the end gets 416, anything else the whole file
// as without the header; If-Range and If-Modified-Since decide first.

#include <gtest/gtest.h>

#include <string>

#include "http/byte_range.h"
#include "http/small_file_cache.h"
#include "support/server_fixture.h"

namespace {

// Each test sends a raw HTTP request to a running server and compares the reply with text built
// here. SetUp writes a 1025-byte file and an empty one. The helpers then predict the complete
// reply for a whole file, a part or a refusal, so a changed header order fails as surely as a
// wrong byte. The date below must match the time SetUp gives the file, since it is both expected
// in replies and sent back in conditional requests.
constexpr const char* kLastModified = "Sun, 23 May 1999 22:53:20 GMT";

class RangeTest : public ServerFixture {
protected:
    void SetUp() override
    {
        ServerFixture::SetUp();
        // The i / 251 term shifts the pattern by one letter every 251 bytes, so it does not simply
        // repeat every 26: byte 251 is 'q', where i * 7 alone would give 'p'. A part cut at a
        // wrong offset therefore shows.
        for (size_t i = 0; i < 1025; ++i)
            m_strFile += static_cast<char>('a' + (i * 7 + i / 251) % 26);
        m_site.Write("part.txt", m_strFile);
        m_site.Touch("part.txt", 927500000); // kLastModified
        m_site.Write("empty.txt", "");
    }
    void TearDown() override
    {
        // The switch is global, so it is put back here for the tests that follow, even when an
        // expectation failed.
        g_bByteRanges = true;
        ServerFixture::TearDown();
    }

    // Every line in headers must bring its own CRLF; the one added last is the blank line that
    // ends the request head.
    std::string Ask(const std::string& method, const std::string& path, const std::string& headers)
    {
        return ServerFixture::Ask(method + " " + path + " HTTP/1.0\r\n" + headers + "\r\n").strAnswer;
    }

    // The whole file's answer, byte for byte as without ranges.
    std::string Whole() const
    {
        return StatusHead("200 OK") + "Content-type: text/plain\r\nContent-length: 1025\r\nLast-Modified: " + kLastModified
            + "\r\n\r\n" + m_strFile;
    }
    std::string PartHead(size_t first, size_t last) const
    {
        // Both ends are inclusive, hence the + 1: bytes 10 to 19 give a Content-length of 10.
        return StatusHead("206 Partial Content") + "Content-type: text/plain\r\nContent-Range: bytes " + std::to_string(first)
            + "-" + std::to_string(last) + "/1025\r\nContent-length: " + std::to_string(last - first + 1)
            + "\r\nLast-Modified: " + kLastModified + "\r\nAccept-Ranges: bytes\r\n\r\n";
    }
    std::string Part(size_t first, size_t last) const { return PartHead(first, last) + m_strFile.substr(first, last - first + 1); }
    // The size is that of the whole file, and a HEAD request gets the same head without the line
    // of text.
    std::string Unsatisfiable(const std::string& size, bool head = false) const
    {
        return StatusHead("416 Range Not Satisfiable") + "Content-Range: bytes */" + size + "\r\nContent-type: text/plain\r\n\r\n"
            + (head ? "" : "416 Range Not Satisfiable\r\n");
    }

    std::string m_strFile;
};

TEST_F(RangeTest, RangeHeadersOfAFileOf1025Bytes)
{
    struct Row {
        std::string headers;
        std::string expected;
    };
    // An end past the file is cut to its last byte, so 1000-5000 yields the 25 bytes 1000 to 1024,
    // and a suffix of 5000 yields all 1025, still as a 206. A start of 99999999999 is a valid
    // number past the end and gets 416, while the 23-digit one does not fit 64 bits and counts as
    // no range. With a stale If-Range even 1025- gets the whole file, because the range is dropped
    // before it is held against the size.
    const Row rows[] = {
        { "Range: bytes=0-0\r\n", Part(0, 0) },
        { "Range: bytes=1024-1024\r\n", Part(1024, 1024) },
        { "Range: bytes=-1\r\n", Part(1024, 1024) },
        { "Range: bytes=0-\r\n", Part(0, 1024) },
        { "Range: bytes=1024-\r\n", Part(1024, 1024) },
        { "Range: bytes=100-199\r\n", Part(100, 199) },
        { "Range: bytes=1000-5000\r\n", Part(1000, 1024) },
        { "Range: bytes=-5000\r\n", Part(0, 1024) },
        { "Range: Bytes=7-8\r\n", Part(7, 8) },
        { "Range: bytes=1025-\r\n", Unsatisfiable("1025") },
        { "Range: bytes=99999999999-\r\n", Unsatisfiable("1025") },
        { "Range: bytes=-0\r\n", Unsatisfiable("1025") },
        // Not one valid range: the whole file, as a server without ranges.
        { "Range: bytes=5-2\r\n", Whole() },
        { "Range: bytes=0-1,5-6\r\n", Whole() },
        { "Range: garbage\r\n", Whole() },
        { "Range: bytes=\r\n", Whole() },
        { "Range: bytes=a-b\r\n", Whole() },
        { "Range: bytes=--1\r\n", Whole() },
        { "Range: bytes=1-2-3\r\n", Whole() },
        { "Range: items=0-1\r\n", Whole() },
        { "Range: bytes=99999999999999999999999-\r\n", Whole() },
        // If-Range: the part only while the client's copy is the file's.
        { "Range: bytes=100-199\r\nIf-Range: " + std::string(kLastModified) + "\r\n", Part(100, 199) },
        { "Range: bytes=100-199\r\nIf-Range: Sun, 23 May 1999 22:53:19 GMT\r\n", Whole() },
        { "Range: bytes=100-199\r\nIf-Range: \"an-entity-tag\"\r\n", Whole() },
        { "Range: bytes=1025-\r\nIf-Range: Sat, 01 Jan 2000 00:00:00 GMT\r\n", Whole() },
        // If-Modified-Since is decided first.
        { "Range: bytes=100-199\r\nIf-Modified-Since: " + std::string(kLastModified) + "\r\n",
            StatusHead("304 Not Modified") + "\r\n" },
        { "Range: bytes=100-199\r\nIf-Modified-Since: Sat, 22 May 1999 00:00:00 GMT\r\n", Part(100, 199) },
        { "", Whole() },
    };
    // From the file, and from the copy of it kept in memory.
    int64_t settle = SmallFiles().SettleTime();
    // The normal settle time goes first; with 0 a file may be kept as soon as it is read, so the
    // second round can be answered from the copy.
    for (int64_t settleNs : { settle, int64_t { 0 } }) {
        SmallFiles().SetSettleTime(settleNs);
        for (const Row& row : rows)
            EXPECT_EQ(Ask("GET", "/part.txt", row.headers), row.expected) << row.headers << (settleNs ? "" : "from memory");
    }
    // The cache is shared, so its settle time is restored. The loop uses EXPECT rather than
    // ASSERT, so a failed row cannot skip this.
    SmallFiles().SetSettleTime(settle);
}

TEST_F(RangeTest, HeadAnswersCarryTheHeadOnly)
{
    EXPECT_EQ(Ask("HEAD", "/part.txt", "Range: bytes=10-19\r\n"), PartHead(10, 19));
    EXPECT_EQ(Ask("HEAD", "/part.txt", "Range: bytes=2000-\r\n"), Unsatisfiable("1025", true));
}

TEST_F(RangeTest, AnEmptyFileHasNoPart)
{
    // With a size of 0 even the first byte lies past the end, and a suffix of one byte finds
    // nothing to send.
    EXPECT_EQ(Ask("GET", "/empty.txt", "Range: bytes=0-\r\n"), Unsatisfiable("0"));
    EXPECT_EQ(Ask("GET", "/empty.txt", "Range: bytes=-1\r\n"), Unsatisfiable("0"));
}

TEST_F(RangeTest, HitsOfPartsAreTheDocumentsAndRefusalsAStatus)
{
    Ask("GET", "/part.txt", "Range: bytes=0-\r\n");
    Ask("GET", "/part.txt", "Range: bytes=500-\r\n");
    Ask("GET", "/part.txt", "Range: bytes=5000-\r\n");
    // Stops the test here if a hit is absent, since the lines below index all three.
    ASSERT_EQ(m_hits.m_hits.size(), 3u);
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(m_hits.m_hits[i].m_nStatus, 206);
        EXPECT_TRUE(m_hits.m_hits[i].IsDocument());
        EXPECT_EQ(m_hits.m_hits[i].m_strName, "part.txt");
    }
    EXPECT_TRUE(m_hits.m_hits[0].SameRow(m_hits.m_hits[1])) << "a file sought twice stays one row";
    EXPECT_EQ(m_hits.m_hits[2].m_nStatus, 416);
    // A refusal is recorded under its status text instead of the file's name.
    EXPECT_EQ(m_hits.m_hits[2].m_strName, "416 Range Not Satisfiable");
}

// Only a static file has parts: a listing and an error are answered as
// without the header.
TEST_F(RangeTest, ListingsAndErrorsIgnoreTheHeader)
{
    m_site.MakeDir("docs");
    // The two answers are compared with each other, so the listing's own layout does not matter
    // here.
    EXPECT_EQ(Ask("GET", "/docs/", "Range: bytes=0-9\r\n"), Ask("GET", "/docs/", ""));
    EXPECT_EQ(Ask("GET", "/missing.txt", "Range: bytes=0-9\r\n"),
        StatusHead("404 Not Found") + "Content-type: text/plain\r\n\r\n404 Not Found\r\n");
}

TEST_F(RangeTest, RangesTurnedOffSendTheWholeFile)
{
    g_bByteRanges = false;
    EXPECT_EQ(Ask("GET", "/part.txt", "Range: bytes=0-0\r\n"), Whole());
    // A start past the end shows that the header is not even judged: no 416 comes back.
    EXPECT_EQ(Ask("GET", "/part.txt", "Range: bytes=5000-\r\n"), Whole());
}

// A part far into a file and larger than the buffer arrives byte for byte.
TEST_F(RangeTest, LargePartsArriveByteExact)
{
    std::string big;
    // The values repeat every 251 bytes, a length that does not divide powers of two, so a block
    // sent twice or left out at a buffer boundary shifts the rest visibly.
    for (size_t i = 0; i < 300 * 1024 + 3; ++i)
        big += static_cast<char>(i * 131 % 251);
    m_site.Write("big.bin", big);
    std::string answer = ServerFixture::Ask("GET /big.bin HTTP/1.0\r\nRange: bytes=70001-250000\r\n\r\n").strAnswer;
    size_t end = answer.find("\r\n\r\n");
    // Without a blank line, end + 4 would wrap round to a small offset and the body check would
    // mean nothing.
    ASSERT_NE(end, std::string::npos);
    EXPECT_NE(answer.find("\r\nContent-Range: bytes 70001-250000/307203\r\nContent-length: 180000\r\n"), std::string::npos)
        << answer.substr(0, end);
    // Compared inside EXPECT_TRUE so that a failure prints the size instead of 180000 raw bytes.
    EXPECT_TRUE(answer.substr(end + 4) == big.substr(70001, 180000)) << "body of " << answer.size() - end - 4 << " bytes";
}

} // namespace
