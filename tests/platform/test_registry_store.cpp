/*
 * Checks a registry kept as REGEDIT4 text at two levels. The first tests work in memory on a
 * CRegistryImage, which they parse, format, search and edit without a file. The later ones call
 * the free functions, which find the store file through environment variables, so the fixture has
 * to point those at its temporary folder before a test makes its first call. Results are compared
 * both with what the functions return and with the bytes, mode and surroundings of the file. The
 * last tests write from two processes and from two threads at once, then read the combined result
 * through ReadRegistryStore.
 */
#include "platform/registry_store.h"
#include "support/scoped_environment.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

namespace {

// The store tests also reach this key in other letter case: the parts after the hive compare
// without regard to case, while the hive name in front has to match exactly.
const char kKey[] = "HKEY_CURRENT_USER\\Software\\Ostrelin Test";

// Binary mode keeps line ends as given. The stream is a temporary that closes at the end of the
// statement, so the content has left its buffer before the caller goes on to rename or read the
// file.
void WriteFile(const std::string& path, const std::string& content)
{
    std::ofstream(path, std::ios::binary) << content;
}

// A failed parse is recorded with EXPECT, since ASSERT can only be used in functions that return
// nothing. The caller then goes on with an empty image, so its own checks have to cope with keys
// that are not there.
CRegistryImage ParseOk(const std::string& text)
{
    CRegistryParseError error;
    std::optional<CRegistryImage> image = CRegistryImage::Parse(text, error);
    EXPECT_TRUE(image) << "line " << error.nLine << ": " << error.strReason;
    return image ? *image : CRegistryImage();
}

// ---- The file format ---------------------------------------------------------

TEST(RegistryImage, EveryTypeSurvivesFormatAndParse)
{
    std::string binary;
    // The product passes 255 at i = 37 (259, kept as 3), so the bytes mix low and high values. As
    // hex, 100 bytes take 299 characters with their commas, which forces continued lines.
    for (int i = 0; i < 100; ++i)
        binary += static_cast<char>(i * 7);
    // The data are raw bytes with the closing zero included, hence the explicit lengths: a plain
    // literal would end at its first zero. "default" has 7 letters and is given as 8 bytes. The
    // value with the empty name is the key's default one, written as @.
    const CRegistryValue values[] = {
        { "", REG_SZ, std::string("default\0", 8) },
        { "Text", REG_SZ, std::string("a\\b \"c\" \xc3\xa9") + '\0' },
        { "Empty", REG_SZ, std::string("\0", 1) },
        { "NoTerminator", REG_SZ, "ab" },
        { "InnerZero", REG_SZ, std::string("a\0b\0", 4) },
        { "Lines", REG_SZ, std::string("a\r\nb\0", 5) },
        { "Expand", REG_EXPAND_SZ, std::string("%HOME%\0", 7) },
        { "Binary", REG_BINARY, binary },
        { "NoBytes", REG_BINARY, "" },
        { "Dword", REG_DWORD, std::string("\x01\x00\x00\x80", 4) },
        { "ShortDword", REG_DWORD, std::string("\x01\x02", 2) },
        { "Multi", REG_MULTI_SZ, std::string("a\0b\0\0", 5) },
        { "Qword", 11, std::string(8, '\xff') },
        { "Odd type", 0x1234, "x" },
    };
    CRegistryImage image;
    ASSERT_EQ(image.CreateKey(kKey), ERROR_SUCCESS);
    for (const CRegistryValue& value : values)
        ASSERT_EQ(image.SetValue(kKey, value.strName, value.nType, value.strData), ERROR_SUCCESS);

    std::string text = image.Format();
    CRegistryImage again = ParseOk(text);
    for (const CRegistryValue& value : values) {
        const CRegistryValue* pValue = again.FindValue(kKey, value.strName);
        ASSERT_NE(pValue, nullptr) << value.strName;
        EXPECT_EQ(pValue->nType, value.nType) << value.strName;
        EXPECT_EQ(pValue->strData, value.strData) << value.strName;
    }
    // Writing what was just read changes nothing, so a file in the written form does not drift
    // when it is loaded and saved again.
    EXPECT_EQ(again.Format(), text);
    // The form depends on the bytes as well as on the type. Text without its closing zero and a
    // dword of two bytes fall back to hex with the type number, because the short forms could not
    // bring them back unchanged. Dword bytes count from the lowest: 01 00 00 80 gives
    // dword:80000001. The type number in brackets is hex too.
    for (std::string_view line : { "@=\"default\"\n", "\"Text\"=\"a\\\\b \\\"c\\\" \xc3\xa9\"\n", "\"Empty\"=\"\"\n",
             "\"NoTerminator\"=hex(1):61,62\n", "\"Expand\"=hex(2):25,48,4f,4d,45,25,00\n", "\"NoBytes\"=hex:\n",
             "\"Dword\"=dword:80000001\n", "\"ShortDword\"=hex(4):01,02\n", "\"Odd type\"=hex(1234):78\n" })
        EXPECT_NE(text.find(line), std::string::npos) << line;
    // Long hex data is continued over lines that stay within 80 columns.
    std::istringstream lines(text);
    // getline drops the line end, so the limit counts the backslash that continues a line but not
    // the line feed.
    for (std::string line; std::getline(lines, line);)
        EXPECT_LE(line.size(), 80u) << line;
}

// Hand-written files may be looser than the written form: CR LF ends, comments, short dwords and
// blanks around hex bytes are accepted. The two sections differ only in case and become one key,
// in which the later "twice" replaces the data of "Twice".
TEST(RegistryImage, ReadsHandWrittenFiles)
{
    CRegistryImage image = ParseOk("REGEDIT4\r\n"
                                   "\r\n"
                                   "; settings of the test\r\n"
                                   "[HKEY_CURRENT_USER\\Software\\A]\r\n"
                                   "\"Small\"=dword:1\r\n"
                                   "\"Long\"=hex:01,02,\\\r\n"
                                   "    03 , 04\r\n"
                                   "\"Twice\"=\"first\"\r\n"
                                   "[hkey_current_user\\software\\a]\r\n"
                                   "\"twice\"=\"second\"\r\n");
    const char* key = "HKEY_CURRENT_USER\\SOFTWARE\\a";
    ASSERT_EQ(image.Keys().size(), 1u);
    ASSERT_NE(image.FindValue(key, "SMALL"), nullptr);
    // A dword of one digit is still stored as four bytes, lowest first: 1 becomes 01 00 00 00.
    EXPECT_EQ(image.FindValue(key, "small")->strData, std::string("\x01\0\0\0", 4));
    EXPECT_EQ(image.FindValue(key, "Long")->strData, "\x01\x02\x03\x04");
    EXPECT_EQ(image.FindValue(key, "Twice")->strData, std::string("second\0", 7));
    EXPECT_EQ(image.FindValue(key, "Missing"), nullptr);
    // A text with nothing in it needs no header; it is an empty registry and not an error.
    EXPECT_EQ(ParseOk("").Keys().size(), 0u);
}

TEST(RegistryImage, ReportsTheLineOfWhatItCannotParse)
{
    const struct {
        std::string strText;
        size_t nLine;
    } cases[] = {
        { "Windows Registry Editor Version 5.00\n", 1 },
        { "\nREGEDIT4\n", 1 },
        { "REGEDIT4\n\n\"a\"=\"b\"\n", 3 },
        { "REGEDIT4\n[HKEY_USERS\\x\n", 2 },
        { "REGEDIT4\n[]\n", 2 },
        { "REGEDIT4\n[-HKEY_USERS\\x]\n", 2 },
        { "REGEDIT4\n[HKEY_USERS\\x]\n\"a\"=-\n", 3 },
        { "REGEDIT4\n[HKEY_USERS\\x]\na=\"b\"\n", 3 },
        { "REGEDIT4\n[HKEY_USERS\\x]\n\"a\"\"b\"\n", 3 },
        { "REGEDIT4\n[HKEY_USERS\\x]\n\"a\"=\"b\n", 3 },
        { "REGEDIT4\n[HKEY_USERS\\x]\n\"a\"=\"C:\\perl\"\n", 3 },
        { "REGEDIT4\n[HKEY_USERS\\x]\n\"a\"=\"b\" c\n", 3 },
        { "REGEDIT4\n[HKEY_USERS\\x]\n\"a\"=dword:123456789\n", 3 },
        { "REGEDIT4\n[HKEY_USERS\\x]\n\"a\"=dword:\n", 3 },
        { "REGEDIT4\n[HKEY_USERS\\x]\n\"a\"=hex:1,xy\n", 3 },
        { "REGEDIT4\n[HKEY_USERS\\x]\n\"a\"=hex:100\n", 3 },
        { "REGEDIT4\n[HKEY_USERS\\x]\n\"a\"=hex:01,\n", 3 },
        { "REGEDIT4\n[HKEY_USERS\\x]\n\"a\"=hex(zz):01\n", 3 },
        { "REGEDIT4\n[HKEY_USERS\\x]\n\"a\"=hex:01,\\\n", 3 },
        { "REGEDIT4\n[HKEY_USERS\\x]\n\"a\"=hex:01,\\\n02,\\\n  q\n", 5 },
        { "REGEDIT4\n[HKEY_USERS\\x]\n\"a\"=42\n", 3 },
    };
    // Only the line is compared exactly; of the reason it is enough that there is one, so its
    // wording can change without touching the table.
    for (const auto& c : cases) {
        CRegistryParseError error;
        EXPECT_FALSE(CRegistryImage::Parse(c.strText, error)) << c.strText;
        EXPECT_EQ(error.nLine, c.nLine) << c.strText;
        EXPECT_FALSE(error.strReason.empty());
    }
}

TEST(RegistryImage, ParentsExistThroughTheirSubkeys)
{
    // Nothing here has a section for Users or the keys above it; they exist because longer paths
    // run through them. UsersToo begins with the same letters as Users and would be listed under
    // it if paths were matched without regard to the backslash.
    CRegistryImage image = ParseOk("REGEDIT4\n\n"
                                   "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Netscape\\Users\\bob\\Deep]\n"
                                   "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Netscape\\Users\\Alice]\n"
                                   "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Netscape\\Users\\BOB]\n"
                                   "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Netscape\\UsersToo]\n");
    const char* users = "HKEY_LOCAL_MACHINE\\software\\netscape\\users";
    EXPECT_TRUE(image.KeyExists(users));
    EXPECT_TRUE(image.KeyExists("HKEY_LOCAL_MACHINE\\SOFTWARE"));
    // A hive exists even when no section mentions it.
    EXPECT_TRUE(image.KeyExists("HKEY_USERS"));
    // The path stops in the middle of a name, so being the start of a longer path is not enough to
    // exist.
    EXPECT_FALSE(image.KeyExists("HKEY_LOCAL_MACHINE\\SOFTWARE\\Netscape\\User"));
    // Only the next level is listed, so Deep is absent. Each subkey comes once, in the order and
    // spelling of its first appearance: bob is taken from the path to Deep, and the later BOB adds
    // nothing.
    EXPECT_EQ(image.Subkeys(users), (std::vector<std::string> { "bob", "Alice" }));
    EXPECT_EQ(image.Subkeys("HKEY_LOCAL_MACHINE\\SOFTWARE\\Netscape"), (std::vector<std::string> { "Users", "UsersToo" }));
    EXPECT_TRUE(image.Subkeys("HKEY_LOCAL_MACHINE\\SOFTWARE\\Netscape\\Users\\Alice").empty());
}

TEST(RegistryImage, NewSectionsKeepTheTreeTogether)
{
    CRegistryImage image = ParseOk("REGEDIT4\n\n[HKEY_USERS\\A\\B]\n[HKEY_USERS\\C]\n");
    // A value of a key that so far exists only through its subkey goes into a
    // section before the subkey's; a new subkey goes after its siblings.
    ASSERT_EQ(image.SetValue("HKEY_USERS\\A", "v", REG_SZ, std::string("1\0", 2)), ERROR_SUCCESS);
    // The key D in between gets no section of its own; it exists through E, as the expected order
    // shows.
    ASSERT_EQ(image.CreateKey("HKEY_USERS\\A\\D\\E"), ERROR_SUCCESS);
    // Creating a key that already has a section succeeds and adds no second one.
    ASSERT_EQ(image.CreateKey("HKEY_USERS\\A"), ERROR_SUCCESS);
    std::vector<std::string> order;
    for (const CRegistryKey& key : image.Keys())
        order.push_back(key.strPath);
    EXPECT_EQ(order, (std::vector<std::string> { "HKEY_USERS\\A", "HKEY_USERS\\A\\B", "HKEY_USERS\\A\\D\\E", "HKEY_USERS\\C" }));

    // An empty part, a backslash at the end and a line end are refused before they can reach the
    // text, where a section has to fit on one line.
    for (const char* bad : { "HKEY_USERS\\A\\\\B", "HKEY_USERS\\A\\", "HKEY_USERS\\A\nB" })
        EXPECT_EQ(image.CreateKey(bad), ERROR_BAD_PATHNAME) << bad;
    // A value name is held to one line as well, but is answered with a different error than a bad
    // path.
    EXPECT_EQ(image.SetValue("HKEY_USERS\\A", "two\nlines", REG_SZ, ""), ERROR_INVALID_PARAMETER);
    EXPECT_EQ(image.DeleteValue("HKEY_USERS\\a", "V"), ERROR_SUCCESS);
    EXPECT_EQ(image.DeleteValue("HKEY_USERS\\A", "v"), ERROR_FILE_NOT_FOUND);
}

// Only the hive name is checked, letter for letter, and it has to be followed by a backslash. With
// nothing after that backslash the location means the hive itself, so "HKEY_USERS\" gives the path
// without it, while the bare "HKEY_CURRENT_USER" is refused.
TEST(RegistryLocation, HiveNamesAreExact)
{
    const struct {
        const char* pszLocation;
        std::optional<std::string> path;
    } cases[] = {
        { "HKEY_CURRENT_USER\\Software\\X", "HKEY_CURRENT_USER\\Software\\X" },
        { "HKEY_CLASSES_ROOT\\.htm", "HKEY_CLASSES_ROOT\\.htm" },
        { "HKEY_LOCAL_MACHINE\\SOFTWARE", "HKEY_LOCAL_MACHINE\\SOFTWARE" },
        { "HKEY_USERS\\", "HKEY_USERS" },
        { "HKEY_CURRENT_CONFIG\\Software", std::nullopt },
        { "hkey_current_user\\Software", std::nullopt },
        { "HKEY_CURRENT_USER", std::nullopt },
        { "\\HKEY_CURRENT_USER\\Software", std::nullopt },
        { "", std::nullopt },
    };
    for (const auto& c : cases)
        EXPECT_EQ(SplitRegistryLocation(c.pszLocation), c.path) << c.pszLocation;
}

// ---- The store file ----------------------------------------------------------

// Points the store, HOME and XDG_CONFIG_HOME at a folder of the test's own and
// puts the environment back afterwards.
class RegistryStore : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_strDir = m_dir.Path();
        // With an empty folder name the store would be /registry.reg. A fatal failure in SetUp
        // keeps the test body from running, so nothing is written there.
        ASSERT_FALSE(m_strDir.empty());
        m_strStore = m_strDir + "/registry.reg";
        m_environment.Set("OSTRELIN_REGISTRY", m_strStore);
        m_environment.Set("HOME", m_strDir + "/home");
        m_environment.Set("XDG_CONFIG_HOME", m_strDir + "/config");
    }
    void TearDown() override { m_environment.Restore(); }

    TempDir m_dir;
    ScopedEnvironment m_environment;
    std::string m_strDir;
    std::string m_strStore;
};

// The places are tried in a fixed order: the variable naming the file itself, then the
// configuration folder, then .config under HOME. A relative configuration folder counts as if it
// were not set, so the path does not depend on the working folder.
TEST_F(RegistryStore, PathComesFromTheEnvironment)
{
    EXPECT_EQ(RegistryStorePath(), m_strStore);
    unsetenv("OSTRELIN_REGISTRY");
    EXPECT_EQ(RegistryStorePath(), m_strDir + "/config/ostrelin/registry.reg");
    setenv("XDG_CONFIG_HOME", "relative/config", 1);
    EXPECT_EQ(RegistryStorePath(), m_strDir + "/home/.config/ostrelin/registry.reg");
    unsetenv("XDG_CONFIG_HOME");
    EXPECT_EQ(RegistryStorePath(), m_strDir + "/home/.config/ostrelin/registry.reg");

    // The folders of the default place are made by the first write.
    ASSERT_EQ(CreateRegistryKey(kKey), ERROR_SUCCESS);
    EXPECT_TRUE(std::filesystem::exists(m_strDir + "/home/.config/ostrelin/registry.reg"));
}

TEST_F(RegistryStore, MissingFileIsAnEmptyRegistry)
{
    CRegistryValue value;
    std::vector<std::string> names;
    EXPECT_EQ(QueryRegistryValue(kKey, "Name", value), ERROR_FILE_NOT_FOUND);
    // The hive itself is there even without a file, so listing it succeeds with no names, while a
    // key below it is reported as not found.
    EXPECT_EQ(ListRegistrySubkeys("HKEY_CURRENT_USER\\", names), ERROR_SUCCESS);
    EXPECT_TRUE(names.empty());
    EXPECT_EQ(ListRegistrySubkeys(kKey, names), ERROR_FILE_NOT_FOUND);
    // Writing under a key that does not exist creates nothing at all.
    EXPECT_EQ(SetRegistryValue(kKey, "Name", REG_SZ, std::string("x\0", 2)), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(DeleteRegistryValue(kKey, "Name"), ERROR_FILE_NOT_FOUND);
    // The folder has to be quite empty: neither a store nor a lock may be left by writes that
    // failed.
    EXPECT_TRUE(std::filesystem::is_empty(m_strDir));
}

TEST_F(RegistryStore, ChangesGoToTheFile)
{
    ASSERT_EQ(CreateRegistryKey(kKey), ERROR_SUCCESS);
    ASSERT_EQ(SetRegistryValue(kKey, "Count", REG_DWORD, std::string("\x05\0\0\0", 4)), ERROR_SUCCESS);
    ASSERT_EQ(SetRegistryValue(kKey, "Gone", REG_SZ, std::string("x\0", 2)), ERROR_SUCCESS);
    // The name is found in another letter case, so "Gone" is missing from the file compared next.
    ASSERT_EQ(DeleteRegistryValue(kKey, "gone"), ERROR_SUCCESS);
    EXPECT_EQ(ReadFile(m_strStore), "REGEDIT4\n\n[HKEY_CURRENT_USER\\Software\\Ostrelin Test]\n\"Count\"=dword:00000005\n");
    struct stat st {};
    ASSERT_EQ(stat(m_strStore.c_str(), &st), 0);
    // The mask drops the file type and keeps the permission bits. A store that is made new is for
    // its owner only.
    EXPECT_EQ(st.st_mode & 07777, 0600u);

    // A file changed behind the store's back is read again, and the
    // permissions its owner gave it are kept by the next write.
    std::string edited = m_strStore + ".edited";
    WriteFile(edited, "REGEDIT4\n\n[HKEY_CURRENT_USER\\Software\\Ostrelin Test]\n\"Count\"=dword:00000007\n");
    chmod(edited.c_str(), 0640);
    // The rename puts a different file in the store's place, with its own mode, so the old one is
    // not merely rewritten.
    ASSERT_EQ(rename(edited.c_str(), m_strStore.c_str()), 0);
    CRegistryValue value;
    ASSERT_EQ(QueryRegistryValue("HKEY_CURRENT_USER\\software\\OSTRELIN TEST", "count", value), ERROR_SUCCESS);
    EXPECT_EQ(value.nType, REG_DWORD);
    EXPECT_EQ(value.strData, std::string("\x07\0\0\0", 4));
    ASSERT_EQ(SetRegistryValue(kKey, "Other", REG_BINARY, "\x01"), ERROR_SUCCESS);
    ASSERT_EQ(stat(m_strStore.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    // The write of "Other" has to build on the edited file: 7 shows that it did, while 5 would
    // mean that an older copy was written back over the edit.
    ASSERT_EQ(QueryRegistryValue(kKey, "Count", value), ERROR_SUCCESS);
    EXPECT_EQ(value.strData, std::string("\x07\0\0\0", 4));
}

// The key exists under its proper location, so a lookup that ignored the hive's spelling would
// find it and the write would change the file. The comparison at the end shows that no call did.
TEST_F(RegistryStore, BadLocationsTouchNothing)
{
    ASSERT_EQ(CreateRegistryKey(kKey), ERROR_SUCCESS);
    std::string before = ReadFile(m_strStore);
    for (const char* location : { "HKEY_CURRENT_CONFIG\\Software\\Ostrelin Test", "hkey_current_user\\Software\\Ostrelin Test",
             "HKEY_CURRENT_USER", "Software\\Ostrelin Test" }) {
        CRegistryValue value;
        std::vector<std::string> names;
        EXPECT_EQ(CreateRegistryKey(location), ERROR_FILE_NOT_FOUND) << location;
        EXPECT_EQ(SetRegistryValue(location, "v", REG_SZ, std::string("1\0", 2)), ERROR_FILE_NOT_FOUND) << location;
        EXPECT_EQ(QueryRegistryValue(location, "v", value), ERROR_FILE_NOT_FOUND) << location;
        EXPECT_EQ(ListRegistrySubkeys(location, names), ERROR_FILE_NOT_FOUND) << location;
    }
    EXPECT_EQ(ReadFile(m_strStore), before);
}

TEST_F(RegistryStore, UnparseableFileIsReportedOnceAndNeverWritten)
{
    // "Good" is well formed and stands before the bad line, but a file is taken as a whole or not
    // at all. Readers then see an empty registry, while writers get ERROR_BADDB: saving from that
    // empty state would wipe out what the owner has in the file.
    const std::string broken = "REGEDIT4\n\n[HKEY_CURRENT_USER\\Software\\Ostrelin Test]\n\"Good\"=\"yes\"\n\"Bad\"=what\n";
    WriteFile(m_strStore, broken);

    // Capturing has to begin before the first call, as that is the one that reports.
    testing::internal::CaptureStderr();
    CRegistryValue value;
    EXPECT_EQ(QueryRegistryValue(kKey, "Good", value), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(QueryRegistryValue(kKey, "Good", value), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(SetRegistryValue(kKey, "Good", REG_SZ, std::string("no\0", 3)), ERROR_BADDB);
    EXPECT_EQ(CreateRegistryKey("HKEY_CURRENT_USER\\Software\\New"), ERROR_BADDB);
    EXPECT_EQ(DeleteRegistryValue(kKey, "Good"), ERROR_BADDB);
    std::string report = testing::internal::GetCapturedStderr();

    EXPECT_EQ(ReadFile(m_strStore), broken);
    EXPECT_NE(report.find(m_strStore), std::string::npos) << report;
    EXPECT_NE(report.find("line 5"), std::string::npos) << report;
    // The first and the last place of the path in the output are the same, so five calls on the
    // same broken file gave one message.
    EXPECT_EQ(report.find(m_strStore), report.rfind(m_strStore)) << "reported more than once: " << report;
    // Nothing is left beside the file but the lock.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(m_strDir), std::filesystem::directory_iterator()), 2);
}

// A FIFO in the store's place must not hold the reader (the server's
// start-up) until someone writes to it; it is reported and left where it is.
TEST_F(RegistryStore, StoreThatIsNotARegularFileIsReportedAndLeftAlone)
{
    ASSERT_EQ(mkfifo(m_strStore.c_str(), 0600), 0);

    testing::internal::CaptureStderr();
    CRegistryValue value;
    EXPECT_EQ(QueryRegistryValue(kKey, "Good", value), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(CreateRegistryKey(kKey), ERROR_BADDB);
    std::string report = testing::internal::GetCapturedStderr();

    struct stat st {};
    // lstat looks at the name itself and does not follow it, so a link put in the FIFO's place
    // would not pass.
    ASSERT_EQ(lstat(m_strStore.c_str(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));
    EXPECT_NE(report.find(m_strStore + " is not a regular file"), std::string::npos) << report;
    EXPECT_EQ(report.find(m_strStore), report.rfind(m_strStore)) << "reported more than once: " << report;
}

// Writers and the final check count to the same number, so two writers have to leave 400 values.
constexpr int kValuesPerWriter = 200;

// Used as a thread's body. A failed ASSERT leaves only this function, which ends that writer and
// lets the other go on.
void WriteValues(const std::string& prefix)
{
    for (int i = 0; i < kValuesPerWriter; ++i) {
        std::string name = prefix + std::to_string(i);
        ASSERT_EQ(SetRegistryValue(kKey, name, REG_SZ, name + '\0'), ERROR_SUCCESS);
    }
}

void ExpectAllValues(const std::vector<std::string>& prefixes)
{
    // The image is fetched once and held for the whole check, since the values found below are
    // pointers into it.
    std::shared_ptr<const CRegistryImage> pImage = ReadRegistryStore();
    for (const std::string& prefix : prefixes) {
        for (int i = 0; i < kValuesPerWriter; ++i) {
            std::string name = prefix + std::to_string(i);
            const CRegistryValue* pValue = pImage->FindValue(kKey, name);
            ASSERT_NE(pValue, nullptr) << name;
            EXPECT_EQ(pValue->strData, name + '\0');
        }
    }
}

TEST_F(RegistryStore, TwoProcessesLoseNoChange)
{
    // The key has to be there before the writers start, because SetRegistryValue does not create a
    // missing one.
    ASSERT_EQ(CreateRegistryKey(kKey), ERROR_SUCCESS);
    pid_t children[2];
    // Both children are started before either is waited for, so that their writes can overlap.
    for (int n = 0; n < 2; ++n) {
        children[n] = fork();
        ASSERT_GE(children[n], 0);
        // The child reports through its exit status: an ASSERT would return into its copy of the
        // test run and carry on with it. _exit also skips the exit handlers and the buffered
        // output inherited from the parent.
        if (children[n] == 0) {
            std::string prefix = "process" + std::to_string(n) + "-";
            for (int i = 0; i < kValuesPerWriter; ++i) {
                std::string name = prefix + std::to_string(i);
                if (SetRegistryValue(kKey, name, REG_SZ, name + '\0') != ERROR_SUCCESS)
                    _exit(1);
            }
            _exit(0);
        }
    }
    for (pid_t child : children) {
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        // Status 0 means that each of the child's writes claimed success, so a value missing below
        // was overwritten by the other process.
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    ExpectAllValues({ "process0-", "process1-" });
}

TEST_F(RegistryStore, TwoThreadsLoseNoChange)
{
    ASSERT_EQ(CreateRegistryKey(kKey), ERROR_SUCCESS);
    std::thread first(WriteValues, "thread0-");
    std::thread second(WriteValues, "thread1-");
    // Both threads have to end before the store is read; a std::thread destroyed while still
    // joinable would also end the program.
    first.join();
    second.join();
    ExpectAllValues({ "thread0-", "thread1-" });
}

} // namespace
