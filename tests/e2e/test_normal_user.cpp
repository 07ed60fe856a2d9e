// The first hour of a normal user, end to end: a user made for the test,
// with no capability, runs the installed program (bin/ostrelin, with the SSI
// program in libexec/ostrelin/) on a site exported from Windows, in
// namespaces of its own where /etc/hosts is read-only and has no line for
// the server. The program has to choose port 8080 and the name
// ostrelin.localhost by itself; headless Chromium then loads the home page,
// follows the lower-case links to Images/Logo.GIF and About.htm, runs the
// Windows Perl program through a lower-case link, shows the include page
// (the site has no ssi.exe) and the listing of names that are not ASCII.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "e2e/program_run.h"
#include "e2e/windows_site.h"
#include "support/temp_dir.h"

namespace fs = std::filesystem;

namespace {

constexpr const char* kScript = R"SH(
U="$T/user"
chmod 755 "$T"
mkdir -p "$U/home" "$U/prefix/bin" "$U/prefix/libexec/ostrelin"
cp "$PROGRAM" "$U/prefix/bin/ostrelin"
cp "$(dirname "$PROGRAM")/ssi.exe" "$U/prefix/libexec/ostrelin/ssi.exe"
printf '[OPTIONS]\nbrowser=none\n' > "$U/site/ostrelin.ini"
[ ! -e "$U/site/ssi.exe" ] || exit 3

# The system's hosts file: read-only, and nothing in it for the server.
printf '127.0.0.1 localhost\n::1 localhost\n' > "$T/etc-hosts"
mount --bind "$T/etc-hosts" /etc/hosts && mount -o remount,bind,ro /etc/hosts || exit 2
export OSTRELIN_HOSTS_FILE=/etc/hosts HOME="$U/home" XDG_CONFIG_HOME="$U/home/.config" \
  XDG_CACHE_HOME="$U/home/.cache" OSTRELIN_REGISTRY="$U/home/.config/ostrelin/registry.reg"

# Real root makes a user of its own; a normal user running the tests is one
# already (uid 0 of its user namespace), and only gives up the capabilities.
if [ "$(awk '{print $2}' /proc/self/uid_map)" = 0 ]; then
  cp /etc/passwd "$T/passwd" && cp /etc/group "$T/group"
  echo "ostrelin-test:x:54321:54321:Ostrelin test user:$U/home:/bin/sh" >> "$T/passwd"
  echo "ostrelin-test:x:54321:" >> "$T/group"
  mount --bind "$T/passwd" /etc/passwd && mount --bind "$T/group" /etc/group || exit 2
  chown -R ostrelin-test:ostrelin-test "$U"
  AS="setpriv --reuid=ostrelin-test --regid=ostrelin-test --init-groups --inh-caps=-all --bounding-set=-all"
else
  AS="setpriv --inh-caps=-all --bounding-set=-all"
fi
$AS sh -c 'echo "127.0.0.1 Ostrelin" >> /etc/hosts' 2>/dev/null && echo "the hosts file is writable"

(cd "$U/site" && exec setsid $AS "$U/prefix/bin/ostrelin" </dev/null >"$T/user.out" 2>"$T/user.err") &
pid=$!
for i in $(seq 400); do grep -q ' serving ' "$T/user.out" 2>/dev/null && break; sleep 0.05; done
cat "$T/user.err" "$T/user.out"
grep -E '^(Uid|CapEff):' "/proc/$pid/status" | tr -s '\t' ' '
url=$(sed -n 's/.* at \(http[^ ]*\)$/\1/p' "$T/user.out")
browse() { browse_dom "$url$2" "$1" 5000; }
browse home ""
browse listing fotos/
browse probe probe.html
kill -TERM $pid; wait $pid; echo "exit=$?"
cat "$T/user.err"
cat /etc/hosts
)SH";

class NormalUser : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(fs::exists(ProgramPath())) << ProgramPath();
        ASSERT_EQ(std::system("command -v chromium >/dev/null && command -v setpriv >/dev/null"), 0)
            << "chromium and setpriv are installed by scripts/setup.sh";
        BuildWindowsSite(m_dir.Path() + "/user/site");
        m_dir.Write("user/site/probe.html", WindowsSiteProbePage({ "about.htm", "images/logo.gif", "cgi-bin/counter.pl", "news.shtml", "fotos/" }));
    }
    std::string Out(const std::string& name) const { return ReadFile(m_dir.Path() + "/" + name); }

    TempDir m_dir;
};

TEST_F(NormalUser, WindowsSiteWithoutRootOnPort8080AsOstrelinLocalhost)
{
    ProgramRun run = RunInNamespace(m_dir.Path(), kScript, true);
    ASSERT_EQ(run.nExitCode, 0) << run.strOutput;
    const std::string& out = run.strOutput;
    EXPECT_FALSE(Contains(out, "the hosts file is writable")) << out;
    EXPECT_TRUE(Contains(out, "\nCapEff: 0000000000000000\n")) << out;
    EXPECT_FALSE(Contains(out, "\nUid: 0 ") && Contains(out, "/proc/self/uid_map")) << out;
    EXPECT_TRUE(Contains(out, "Ostrelin Server: Ports 80 to 89 need root or the capability CAP_NET_BIND_SERVICE; "
                              "serving on 8080 instead.\n"))
        << out;
    EXPECT_TRUE(Contains(out, "Ostrelin Server: The hosts file /etc/hosts cannot be written: the server is reached "
                              "as ostrelin.localhost instead.\n"))
        << out;
    EXPECT_TRUE(Contains(out, " at http://ostrelin.localhost:8080/\n")) << out;
    EXPECT_TRUE(Contains(out, "exit=0")) << out;
    EXPECT_FALSE(Contains(out, "Cannot run")) << out;
    EXPECT_TRUE(Contains(out, "127.0.0.1 localhost\n::1 localhost\n")) << out;
    EXPECT_FALSE(Contains(out, "127.0.0.1 Ostrelin")) << out;

    std::string home = Out("dom-home.html");
    EXPECT_TRUE(Contains(home, "<title>Home of the Windows site</title>")) << home << Out("chromium.txt");
    std::string listing = Out("dom-listing.html");
    for (const std::string& name : WindowsSiteListedNames())
        EXPECT_TRUE(Contains(listing, ">" + name + "</a>")) << name << "\n"
                                                            << listing;

    std::string probe = Out("dom-probe.html");
    EXPECT_TRUE(Contains(probe, "<title>done</title>")) << probe;
    for (const char* line : { "logo 16\n", "about.htm 200 &lt;HTML&gt; &lt;HEAD&gt;&lt;TITLE&gt;About",
             "images/logo.gif 200 \n",
             "cgi-bin/counter.pl 200 &lt;HTML&gt;&lt;BODY&gt;&lt;P ID=\"counter\"&gt;Counter of ostrelin.localhost "
             "on port 8080, by Perl 5.",
             "news.shtml 200 &lt;HTML&gt; &lt;BODY&gt; &lt;H1 ID=\"news\"&gt;News of News.shtml&lt;/H1&gt; "
             "&lt;P ID=\"footer\"&gt;Included footer&lt;/P&gt;",
             "fotos/ 200 ", "listed Tom &amp; Jerry.txt 200 cat and mouse", "listed caf\xef\xbf\xbd.txt 200 latin-1",
             "listed \xe6\x97\xa5\xe6\x9c\xac\xe8\xaa\x9e.txt 200 nihongo" })
        EXPECT_TRUE(Contains(probe, line)) << line << "\n"
                                           << probe;
}

} // namespace
