// The start of the program with its browser, from outside: the host name in
// a (temporary) hosts file, the browser started at the server's URL with its
// options, and the server closing itself once that browser has gone.

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

#include "e2e/program_run.h"
#include "support/temp_dir.h"

namespace {

// A browser that writes down its argv and the hosts file as it saw them,
// then ends at once.
constexpr const char* kRecordingBrowser = R"SH(
cat > "$T/browser.sh" <<'EOS'
#!/bin/sh
for a in "$@"; do printf '[%s]\n' "$a"; done > "$T/argv.txt"
cp "$OSTRELIN_HOSTS_FILE" "$T/hosts.during"
EOS
sed -i "s|\$T|$T|g" "$T/browser.sh"
chmod +x "$T/browser.sh"
mkdir -p "$T/site"
printf '127.0.0.1 localhost\n# a comment\n' > "$T/hosts"
cp "$T/hosts" "$T/hosts.before"
)SH";

class BrowserLaunch : public ::testing::Test {
protected:
    std::string Out(const std::string& name) const { return ReadFile(m_dir.Path() + "/" + name); }
    // Each run has processes of its own: a browser of another test running
    // at the same moment would count as one that was open already.
    ProgramRun Run(const std::string& script)
    {
        return RunInNamespace(m_dir.Path(), std::string(kRecordingBrowser) + script, true);
    }
    TempDir m_dir;
};

TEST_F(BrowserLaunch, UrlAndOptionsReachTheBrowserAndItsEndClosesTheServer)
{
    ProgramRun run = Run(R"SH(
printf '[OPTIONS]\nhostName=mysite\nbrowserpath=%s/browser.sh --flag %%1\nbrowseroptions=--new-window\n' "$T" > "$T/site/ostrelin.ini"
cd "$T/site" && timeout 20 "$PROGRAM" 'docs/a b "q".html' > "$T/out.txt" 2>&1
echo "exit=$?"
)SH");
    EXPECT_NE(run.strOutput.find("exit=0"), std::string::npos) << run.strOutput << Out("out.txt");
    // The options follow the program, the command's own words stay in order,
    // and the URL with its page path is one word.
    EXPECT_EQ(Out("argv.txt"), "[--new-window]\n[--flag]\n[http://mysite/docs/a b \"q\".html]\n");
    EXPECT_NE(Out("hosts.during").find("\n127.0.0.1 mysite\n"), std::string::npos) << Out("hosts.during");
    EXPECT_EQ(Out("hosts"), Out("hosts.before")) << "the server's own line goes at exit";
    std::string out = Out("out.txt");
    EXPECT_NE(out.find("The browser the server started has ended, and the server ends with it.\n"), std::string::npos) << out;
}

TEST_F(BrowserLaunch, DefaultNameStaysRegisteredAndAUsersLineIsKept)
{
    ProgramRun run = Run(R"SH(
printf '[OPTIONS]\nbrowserpath=%s/browser.sh\n' "$T" > "$T/site/ostrelin.ini"
cd "$T/site" && timeout 20 "$PROGRAM" > "$T/out.txt" 2>&1; echo "exit=$?"
cp "$T/hosts" "$T/hosts.first"
# A line the user wrote for a name of their own is never taken out.
printf '[OPTIONS]\nhostName=mine\nbrowserpath=%s/browser.sh\n' "$T" > "$T/site/ostrelin.ini"
printf '127.0.0.1 mine\n' >> "$T/hosts"
cp "$T/hosts" "$T/hosts.mine"
cd "$T/site" && timeout 20 "$PROGRAM" > "$T/out2.txt" 2>&1; echo "exit=$?"
)SH");
    EXPECT_NE(run.strOutput.find("exit=0\nexit=0"), std::string::npos) << run.strOutput << Out("out.txt") << Out("out2.txt");
    EXPECT_EQ(Out("argv.txt"), "[http://mine/]\n");
    EXPECT_EQ(Out("hosts.first"), Out("hosts.before") + "127.0.0.1 Ostrelin\n");
    EXPECT_EQ(Out("hosts"), Out("hosts.mine"));
}

TEST_F(BrowserLaunch, EmptyNameKeepsTheMachinesOwnName)
{
    ProgramRun run = Run(R"SH(
printf '[OPTIONS]\nhostName=\nbrowserpath=%s/browser.sh\n' "$T" > "$T/site/ostrelin.ini"
cd "$T/site" && timeout 20 "$PROGRAM" > "$T/out.txt" 2>&1; echo "exit=$?"
hostname > "$T/name.txt"
)SH");
    EXPECT_NE(run.strOutput.find("exit=0"), std::string::npos) << run.strOutput << Out("out.txt");
    std::string name = Out("name.txt");
    ASSERT_FALSE(name.empty());
    name.pop_back();
    EXPECT_EQ(Out("argv.txt"), "[http://" + name + "/]\n");
    EXPECT_EQ(Out("hosts.during"), Out("hosts.before")) << "no line without a name";
    EXPECT_EQ(Out("hosts"), Out("hosts.before"));
}

TEST_F(BrowserLaunch, HeadlessChromiumLoadsTheHomePage)
{
    ASSERT_EQ(std::system("command -v chromium >/dev/null"), 0) << "chromium is installed by scripts/setup.sh";
    // The resolver reads /etc/hosts: inside a mount namespace of its own the
    // test binds its temporary hosts file there, so the name resolves for
    // the browser and the server edits that file (a bind mount, which cannot
    // be replaced by a rename).
    ProgramRun run = Run(std::string("SOURCE='") + OSTRELIN_SOURCE_DIR + "'\n" + R"SH(
mount --bind "$T/hosts" /etc/hosts
export OSTRELIN_HOSTS_FILE=/etc/hosts
cp -r "$SOURCE/examples/site/." "$T/site/"
sandbox=""; [ "$(id -u)" = 0 ] && sandbox="--no-sandbox"
printf '[OPTIONS]\nhostName=mysite\nbrowserpath=chromium --headless %s --disable-gpu --disable-quic --no-first-run --disable-background-networking --disable-component-update --disable-sync --user-data-dir=%s/profile --dump-dom %%1\n' "$sandbox" "$T" > "$T/site/ostrelin.ini"
cd "$T/site" && timeout 60 "$PROGRAM" > "$T/out.txt" 2> "$T/err.txt"; echo "exit=$?"
cp /etc/hosts "$T/hosts.after"
)SH");
    EXPECT_NE(run.strOutput.find("exit=0"), std::string::npos) << run.strOutput << Out("err.txt");
    EXPECT_NE(Out("out.txt").find("<body"), std::string::npos) << Out("out.txt").substr(0, 2000) << Out("err.txt");
    EXPECT_NE(Out("out.txt").find("Ostrelin"), std::string::npos);
    EXPECT_EQ(Out("hosts.after"), Out("hosts.before"));
}

} // namespace
