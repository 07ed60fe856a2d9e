// One settings file, two readers: the Perl folder that the server starts a
// site's Perl programs with, and the one ssi.exe starts a page's programs
// with, come out the same for each ostrelin.ini. The server reads the file of
// its working folder, ssi.exe the one of the root folder it runs in; here
// they are one file.
#include <unistd.h>

#include <climits>

#include <gtest/gtest.h>

#include "cgi/cgi_command.h"
#include "site_settings.h"
#include "support/temp_dir.h"

namespace {

TEST(SiteSettings, TheServerAndTheSsiProgramReadThePerlFolderAlike)
{
    TempDir site;
    const std::string& root = site.Path();
    char old[PATH_MAX];
    ASSERT_NE(getcwd(old, sizeof old), nullptr);
    ASSERT_EQ(chdir(root.c_str()), 0);
    // With a Perl of the site's own, the default does not depend on the
    // machine's PATH.
    site.Write("perl/bin/perl", "");

    struct {
        const char* what;
        std::string ini;
        std::string expected;
    } cases[] = {
        { "plain", "[OPTIONS]\nperlDirectory=/usr\n", "/usr" },
        { "names without regard to case, blanks, CR LF", "[options]\r\n PERLDIRECTORY = tools/perl \r\n",
            root + "/tools/perl" },
        { "quotes removed", "[OPTIONS]\nperlDirectory=\"/opt/perl\"\n", "/opt/perl" },
        { "an empty value is no setting", "[OPTIONS]\nperlDirectory=\n", root + "/perl" },
        { "first key wins", "[OPTIONS]\nperlDirectory=/first\nperlDirectory=/second\n", "/first" },
        { "other section", "[OTHER]\nperlDirectory=/usr\n", root + "/perl" },
        { "only the first section of a name counts", "[OPTIONS]\nhostName=x\n[OPTIONS]\nperlDirectory=/second\n",
            root + "/perl" },
        { "a header without its bracket still names the section", "[OPTIONS\nperlDirectory=/usr\n", "/usr" },
        { "one CR of CR CR LF stays with the value", "[OPTIONS]\r\r\nperlDirectory=/usr\r\r\n", "/usr\r" },
        { "comment", "[OPTIONS]\n;perlDirectory=/usr\n", root + "/perl" },
    };
    for (const auto& c : cases) {
        site.Write("ostrelin.ini", c.ini);
        EXPECT_EQ(CgiPerlDirectory(root), c.expected) << "server: " << c.what;
        EXPECT_EQ(ssi::PerlDirectory(root), c.expected) << "ssi.exe: " << c.what;
    }
    EXPECT_EQ(chdir(old), 0);
}

} // namespace
