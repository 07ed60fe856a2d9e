// Parts of files as real clients ask for them: headless Chromium plays a
// short video, can seek in it and lands where it sought, and curl resumes an
// interrupted download of a file beyond 2 GiB byte for byte. The engine runs
// on a loopback socket of its own; the hits it reports are the hit list's.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "support/server_fixture.h"

namespace fs = std::filesystem;

namespace {

// data/seek.webm is 4 s of a test picture, 160x120 VP8 at 10 frames a second
// with a key frame every half second, made with
//   ffmpeg -f lavfi -i testsrc=duration=4:size=160x120:rate=10 -c:v libvpx -g 5 -b:v 40k seek.webm
// The page reports what the video says of itself, seeks to the middle, then
// plays from there; every fact goes into the page as "key=value;".
constexpr const char* kPage = R"HTML(<!DOCTYPE html>
<html><body>
<video id="v" src="seek.webm" muted preload="metadata"></video>
<pre id="out"></pre>
<script>
const v = document.getElementById('v'), out = document.getElementById('out');
const report = (key, value) => { out.textContent += key + '=' + value + ';'; };
v.addEventListener('error', () => report('error', v.error ? v.error.code : -1));
v.addEventListener('loadedmetadata', () => {
  report('duration', v.duration);
  report('seekable', v.seekable.length ? v.seekable.end(0) : 'none');
  v.addEventListener('seeked', () => {
    report('seeked', v.currentTime);
    v.addEventListener('timeupdate', function played() {
      if (v.currentTime <= v.duration / 2) return;
      v.removeEventListener('timeupdate', played);
      report('played', 'yes');
      v.pause();
    });
    v.play().catch(e => report('error', e));
  }, { once: true });
  v.currentTime = v.duration / 2;
});
</script>
</body></html>
)HTML";

// The value reported as "key=value;", or "" when it was not.
std::string Fact(const std::string& page, const std::string& key)
{
    size_t at = page.find(key + "=");
    if (at == std::string::npos)
        return {};
    at += key.size() + 1;
    return page.substr(at, page.find(';', at) - at);
}

class RangesInClients : public ServerFixture {
protected:
    int Shell(const std::string& command)
    {
        return WithClient([&] { return std::system(command.c_str()); });
    }
    std::string Url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(m_nPort) + path; }
};

TEST_F(RangesInClients, ChromiumSeeksInAVideoAndPlaysFromThere)
{
    ASSERT_EQ(std::system("command -v chromium >/dev/null"), 0) << "chromium is installed by scripts/setup.sh";
    fs::copy_file(std::string(OSTRELIN_SOURCE_DIR) + "/tests/e2e/data/seek.webm", m_site.Path() + "/seek.webm");
    m_site.Write("video.html", kPage);
    std::string dom = m_config.Path() + "/dom.html";
    int status = Shell("timeout 60 chromium --headless --no-sandbox --disable-gpu --disable-quic --no-first-run"
                       " --disable-background-networking --disable-component-update --disable-sync"
                       " --autoplay-policy=no-user-gesture-required --user-data-dir='"
        + m_config.Path() + "/profile' --virtual-time-budget=10000 --dump-dom " + Url("/video.html") + " > '" + dom
        + "' 2> '" + m_config.Path() + "/chromium.txt'");
    ASSERT_EQ(status, 0) << ReadFile(m_config.Path() + "/chromium.txt");

    std::string page = ReadFile(dom);
    EXPECT_EQ(Fact(page, "error"), "") << page;
    EXPECT_EQ(Fact(page, "duration"), "4") << page;
    EXPECT_EQ(Fact(page, "seekable"), "4") << "a server without ranges gives 0\n"
                                           << page;
    EXPECT_EQ(Fact(page, "seeked"), "2") << page;
    EXPECT_EQ(Fact(page, "played"), "yes") << page;

    // Chromium asks for media by ranges: the video's hits are parts of it,
    // all on the file's own row.
    int parts = 0;
    for (const CHitDoc& hit : m_hits.m_hits) {
        if (hit.m_strName != "seek.webm")
            continue;
        EXPECT_EQ(hit.m_nStatus, 206);
        EXPECT_TRUE(hit.IsDocument());
        ++parts;
    }
    EXPECT_GE(parts, 1);
}

// A sparse file just beyond 2 GiB with marks at its start, around the 2 GiB
// boundary and at its end; the first part of the download is taken as
// already there, and curl -C - fetches the rest.
TEST_F(RangesInClients, CurlResumesADownloadBeyondTwoGigabytes)
{
    ASSERT_EQ(std::system("command -v curl >/dev/null && command -v cmp >/dev/null"), 0);
    const off_t size = (off_t(2) << 30) + 3 * 1024 * 1024 + 5;
    const off_t had = (off_t(2) << 30) - 1024 * 1024 + 3; // what the interrupted download kept
    std::string path = m_site.Path() + "/big.iso";
    std::string partial = m_config.Path() + "/big.iso";
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(ftruncate(fd, size), 0);
    for (off_t at : { off_t(0), had - 10, off_t(2) << 30, size - 100 }) {
        std::string mark = "mark at " + std::to_string(at);
        ASSERT_EQ(pwrite(fd, mark.data(), mark.size(), at), static_cast<ssize_t>(mark.size()));
    }
    close(fd);
    ASSERT_EQ(std::system(("cp --sparse=always '" + path + "' '" + partial + "'").c_str()), 0);
    fs::resize_file(partial, static_cast<uintmax_t>(had));

    std::string headers = m_config.Path() + "/headers.txt";
    int status = Shell("curl -s -C - -D '" + headers + "' -o '" + partial + "' " + Url("/big.iso"));
    EXPECT_EQ(status, 0);
    std::string head = ReadFile(headers);
    EXPECT_EQ(head.rfind("HTTP/1.0 206 Partial Content\r\n", 0), 0u) << head;
    EXPECT_NE(head.find("\r\nContent-Range: bytes " + std::to_string(had) + "-" + std::to_string(size - 1) + "/"
                  + std::to_string(size) + "\r\n"),
        std::string::npos)
        << head;
    EXPECT_EQ(fs::file_size(partial), static_cast<uintmax_t>(size));
    EXPECT_EQ(Shell("cmp -s '" + path + "' '" + partial + "'"), 0) << "the resumed file is the served file";
}

} // namespace
