#include "platform/registry_store.h"

#include "platform/file_system.h"
#include "platform/text.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <unordered_set>

namespace {

constexpr std::string_view kHeader = "REGEDIT4";
constexpr std::string_view kHives[] = { "HKEY_CLASSES_ROOT", "HKEY_CURRENT_USER", "HKEY_LOCAL_MACHINE", "HKEY_USERS" };
// Hex data lines are continued with a backslash before they grow past this.
constexpr size_t kHexLineWidth = 77;

bool IsHiveName(std::string_view name)
{
    for (std::string_view hive : kHives) {
        if (name == hive)
            return true;
    }
    return false;
}

// True when the path names a key below the ancestor (not the ancestor itself).
bool IsBelow(std::string_view path, std::string_view ancestor)
{
    return path.size() > ancestor.size() && path[ancestor.size()] == '\\'
        && EqualsNoCase(path.substr(0, ancestor.size()), ancestor);
}

bool HasLineEnd(std::string_view text)
{
    return text.find_first_of("\r\n") != std::string_view::npos;
}

int HexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    c = ToLowerAscii(c);
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

// A number of 1 to maxDigits hex digits, the whole text.
std::optional<uint32_t> ParseHexNumber(std::string_view text, size_t maxDigits)
{
    if (text.empty() || text.size() > maxDigits)
        return std::nullopt;
    uint32_t value = 0;
    for (char c : text) {
        int digit = HexDigit(c);
        if (digit < 0)
            return std::nullopt;
        value = value << 4 | static_cast<uint32_t>(digit);
    }
    return value;
}

// ---- Parsing -------------------------------------------------------------

// Reads a store file line by line; a line is the text before LF, without a CR
// before it. The end of the text after a final LF is not a line of its own.
class CLineReader {
public:
    explicit CLineReader(std::string_view text) : m_rest(text) {}

    bool Next(std::string_view& line)
    {
        if (m_bDone || (m_rest.empty() && m_nLine > 0))
            return false;
        size_t end = m_rest.find('\n');
        line = m_rest.substr(0, end);
        if (end == std::string_view::npos)
            m_bDone = true;
        else
            m_rest.remove_prefix(end + 1);
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        ++m_nLine;
        return true;
    }

    size_t Line() const { return m_nLine; }

private:
    std::string_view m_rest;
    size_t m_nLine { 0 };
    bool m_bDone { false };
};

// Takes a quoted text ("..." with \\ and \" as its only escapes) off the front
// of the input. False when it is not closed or has another escape.
bool TakeQuoted(std::string_view& input, std::string& text)
{
    if (input.empty() || input.front() != '"')
        return false;
    for (size_t i = 1; i < input.size(); ++i) {
        char c = input[i];
        if (c == '"') {
            input.remove_prefix(i + 1);
            return true;
        }
        if (c == '\\') {
            if (i + 1 == input.size() || (input[i + 1] != '\\' && input[i + 1] != '"'))
                return false;
            c = input[++i];
        }
        text += c;
    }
    return false;
}

// Comma-separated hex bytes ("01,a0,ff"); the empty text is no bytes.
bool ParseHexBytes(std::string_view list, std::string& bytes)
{
    list = TrimBlanks(list);
    while (!list.empty()) {
        size_t comma = list.find(',');
        std::optional<uint32_t> byte = ParseHexNumber(TrimBlanks(list.substr(0, comma)), 2);
        if (!byte)
            return false;
        bytes += static_cast<char>(*byte);
        if (comma == std::string_view::npos)
            break;
        list.remove_prefix(comma + 1);
        if (TrimBlanks(list).empty())
            return false;
    }
    return true;
}

class CRegistryParser {
public:
    explicit CRegistryParser(std::string_view text) : m_lines(text) {}

    // Calls the visitor for every section line and every value line, in order.
    bool Run(const std::function<void(std::string_view)>& onKey,
        const std::function<void(CRegistryValue&&)>& onValue, CRegistryParseError& error);

private:
    bool Fail(const char* reason, CRegistryParseError& error)
    {
        error.nLine = m_lines.Line();
        error.strReason = reason;
        return false;
    }
    bool ParseData(std::string_view data, CRegistryValue& value, CRegistryParseError& error);
    bool ParseHexData(std::string_view data, CRegistryValue& value, CRegistryParseError& error);

    CLineReader m_lines;
};

bool CRegistryParser::Run(const std::function<void(std::string_view)>& onKey,
    const std::function<void(CRegistryValue&&)>& onValue, CRegistryParseError& error)
{
    std::string_view line;
    if (!m_lines.Next(line) || line != kHeader)
        return Fail("the first line is not REGEDIT4", error);
    bool inKey = false;
    while (m_lines.Next(line)) {
        line = TrimBlanks(line);
        if (line.empty() || line.front() == ';')
            continue;
        if (line.front() == '[') {
            if (line.size() < 3 || line.back() != ']' || line[1] == '-')
                return Fail("a key line is not of the form [path]", error);
            onKey(line.substr(1, line.size() - 2));
            inKey = true;
            continue;
        }
        if (!inKey)
            return Fail("a value comes before the first key", error);
        CRegistryValue value;
        if (line.front() == '@')
            line.remove_prefix(1);
        else if (!TakeQuoted(line, value.strName))
            return Fail("a value name is not a quoted text or @", error);
        line = TrimBlanks(line);
        if (line.empty() || line.front() != '=')
            return Fail("a value name is not followed by =", error);
        if (!ParseData(TrimBlanks(line.substr(1)), value, error))
            return false;
        onValue(std::move(value));
    }
    return true;
}

bool CRegistryParser::ParseData(std::string_view data, CRegistryValue& value, CRegistryParseError& error)
{
    if (!data.empty() && data.front() == '"') {
        value.nType = REG_SZ;
        if (!TakeQuoted(data, value.strData) || !TrimBlanks(data).empty())
            return Fail("a text value is not closed or has a bad escape", error);
        value.strData += '\0';
        return true;
    }
    if (StartsWith(data, "dword:")) {
        std::optional<uint32_t> number = ParseHexNumber(data.substr(6), 8);
        if (!number)
            return Fail("a dword value is not 1 to 8 hex digits", error);
        value.nType = REG_DWORD;
        for (int shift = 0; shift < 32; shift += 8)
            value.strData += static_cast<char>(*number >> shift & 0xFF);
        return true;
    }
    if (StartsWith(data, "hex"))
        return ParseHexData(data.substr(3), value, error);
    return Fail("a value is neither text, dword nor hex", error);
}

// "hex:..." or "hex(N):...", where the list may go on over lines that end in
// a backslash.
bool CRegistryParser::ParseHexData(std::string_view data, CRegistryValue& value, CRegistryParseError& error)
{
    value.nType = REG_BINARY;
    if (!data.empty() && data.front() == '(') {
        size_t close = data.find(')');
        std::optional<uint32_t> type = close == std::string_view::npos ? std::nullopt : ParseHexNumber(data.substr(1, close - 1), 8);
        if (!type)
            return Fail("the type of a hex value is not a hex number", error);
        value.nType = *type;
        data.remove_prefix(close + 1);
    }
    if (data.empty() || data.front() != ':')
        return Fail("a hex value has no colon", error);
    std::string list(TrimBlanks(data.substr(1)));
    while (!list.empty() && list.back() == '\\') {
        list.pop_back();
        std::string_view next;
        if (!m_lines.Next(next))
            return Fail("a hex value is continued past the end of the file", error);
        list.append(TrimBlanks(next));
    }
    if (!ParseHexBytes(list, value.strData))
        return Fail("a hex value has a bad byte", error);
    return true;
}

// ---- Formatting ----------------------------------------------------------

void AppendQuoted(std::string& out, std::string_view text)
{
    out += '"';
    for (char c : text) {
        if (c == '\\' || c == '"')
            out += '\\';
        out += c;
    }
    out += '"';
}

// A REG_SZ can be written as a quoted text when its bytes are exactly a text
// without line ends and one terminating zero; any other bytes go out as
// hex(1) so that they come back unchanged.
bool IsPlainText(const CRegistryValue& value)
{
    std::string_view data(value.strData);
    return value.nType == REG_SZ && !data.empty() && data.find('\0') == data.size() - 1 && !HasLineEnd(data);
}

void AppendHex(std::string& out, std::string_view bytes, size_t column)
{
    static const char kDigits[] = "0123456789abcdef";
    for (size_t i = 0; i < bytes.size(); ++i) {
        if (i > 0) {
            out += ',';
            ++column;
            if (column + 3 > kHexLineWidth) {
                out += "\\\n  ";
                column = 2;
            }
        }
        unsigned char byte = static_cast<unsigned char>(bytes[i]);
        out += kDigits[byte >> 4];
        out += kDigits[byte & 0x0F];
        column += 2;
    }
}

void AppendValue(std::string& out, const CRegistryValue& value)
{
    size_t lineStart = out.size();
    if (value.strName.empty())
        out += '@';
    else
        AppendQuoted(out, value.strName);
    out += '=';
    const std::string& data = value.strData;
    if (IsPlainText(value)) {
        AppendQuoted(out, std::string_view(data).substr(0, data.size() - 1));
    } else if (value.nType == REG_DWORD && data.size() == 4) {
        uint32_t number = 0;
        for (int i = 3; i >= 0; --i)
            number = number << 8 | static_cast<unsigned char>(data[static_cast<size_t>(i)]);
        out += FormatString("dword:%08x", number);
    } else {
        out += value.nType == REG_BINARY ? std::string("hex:") : FormatString("hex(%x):", value.nType);
        AppendHex(out, data, out.size() - lineStart);
    }
    out += '\n';
}

// ---- The file ------------------------------------------------------------

// What tells one state of the file from another without reading it. Every
// write renames a new file into place, so the inode changes with the content.
struct CFileIdentity {
    dev_t dev { 0 };
    ino_t ino { 0 };
    off_t size { 0 };
    long mtimeSec { 0 }, mtimeNsec { 0 }, ctimeSec { 0 }, ctimeNsec { 0 };
    bool operator==(const CFileIdentity&) const = default;
};

CFileIdentity IdentityOf(const struct stat& st)
{
    return CFileIdentity { st.st_dev, st.st_ino, st.st_size, st.st_mtim.tv_sec, st.st_mtim.tv_nsec, st.st_ctim.tv_sec,
        st.st_ctim.tv_nsec };
}

enum class ELoad { Missing, Parsed, Broken, Failed };

// One read of the store file.
struct CLoad {
    ELoad eResult { ELoad::Missing };
    int nErrno { 0 };
    CFileIdentity identity;
    mode_t mode { 0600 };
    CRegistryImage image;
};

// The last state of the file this process has read or written, so that reads
// of an unchanged file skip the parse, and the state last reported as broken,
// so that a broken file is reported once and not at every read.
struct CStoreCache {
    std::mutex mutex;
    std::string strPath;
    CFileIdentity identity;
    std::shared_ptr<const CRegistryImage> pImage;
    bool bBroken { false };
    std::string strReportedPath;
    CFileIdentity reportedIdentity;
};

CStoreCache& Cache()
{
    static CStoreCache cache;
    return cache;
}

const std::shared_ptr<const CRegistryImage>& EmptyImage()
{
    static const std::shared_ptr<const CRegistryImage> empty = std::make_shared<const CRegistryImage>();
    return empty;
}

uint32_t ErrorFromErrno(int error)
{
    return (error == EACCES || error == EPERM || error == EROFS) ? ERROR_ACCESS_DENIED : ERROR_REGISTRY_IO_FAILED;
}

bool ReadDescriptor(int fd, std::string& content)
{
    char buffer[16384];
    for (;;) {
        ssize_t n = read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return false;
        if (n == 0)
            return true;
        content.append(buffer, static_cast<size_t>(n));
    }
}

// A file that cannot be used is reported once per state of it, not at every
// read.
void ReportUnusable(const std::string& path, const CFileIdentity& identity, const std::string& why)
{
    CStoreCache& cache = Cache();
    {
        std::lock_guard<std::mutex> lock(cache.mutex);
        if (cache.strReportedPath == path && cache.reportedIdentity == identity)
            return;
        cache.strReportedPath = path;
        cache.reportedIdentity = identity;
    }
    fprintf(stderr, "Ostrelin: the registry store %s %s. It is left as it is; "
        "the registry reads as empty and changes to it are refused until the file is mended.\n",
        path.c_str(), why.c_str());
}

// Reads and parses the file. A missing file is not an error: it is an empty
// registry. Only a regular file is read: the open does not wait (a FIFO in
// its place would otherwise hold the start-up until someone writes to it),
// and anything else is reported and left alone like a file that cannot be
// parsed.
CLoad LoadStore(const std::string& path)
{
    CLoad load;
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) {
        load.eResult = errno == ENOENT ? ELoad::Missing : ELoad::Failed;
        load.nErrno = errno;
        return load;
    }
    struct stat st {};
    if (fstat(fd, &st) != 0) {
        load.eResult = ELoad::Failed;
        load.nErrno = errno;
        close(fd);
        return load;
    }
    load.identity = IdentityOf(st);
    load.mode = st.st_mode & 07777;
    if (!S_ISREG(st.st_mode)) {
        close(fd);
        load.eResult = ELoad::Broken;
        ReportUnusable(path, load.identity, "is not a regular file");
        return load;
    }
    std::string content;
    if (!ReadDescriptor(fd, content)) {
        load.eResult = ELoad::Failed;
        load.nErrno = errno;
        close(fd);
        return load;
    }
    close(fd);
    CRegistryParseError error;
    std::optional<CRegistryImage> image = CRegistryImage::Parse(content, error);
    if (!image) {
        load.eResult = ELoad::Broken;
        ReportUnusable(path, load.identity,
            FormatString("cannot be read, line %zu: %s", error.nLine, error.strReason.c_str()));
        return load;
    }
    load.eResult = ELoad::Parsed;
    load.image = std::move(*image);
    return load;
}

void Remember(const std::string& path, const CFileIdentity& identity, std::shared_ptr<const CRegistryImage> pImage,
    bool bBroken)
{
    CStoreCache& cache = Cache();
    std::lock_guard<std::mutex> lock(cache.mutex);
    cache.strPath = path;
    cache.identity = identity;
    cache.pImage = std::move(pImage);
    cache.bBroken = bBroken;
}

struct CSnapshot {
    std::shared_ptr<const CRegistryImage> pImage;
    bool bBroken { false };
};

CSnapshot TakeSnapshot()
{
    std::string path = RegistryStorePath();
    struct stat st {};
    if (path.empty() || stat(path.c_str(), &st) != 0)
        return CSnapshot { EmptyImage(), false };
    {
        CStoreCache& cache = Cache();
        std::lock_guard<std::mutex> lock(cache.mutex);
        if (cache.pImage && cache.strPath == path && cache.identity == IdentityOf(st))
            return CSnapshot { cache.pImage, cache.bBroken };
    }
    // The identity that is remembered is the one of the bytes actually read,
    // which may be newer than the stat above.
    CLoad load = LoadStore(path);
    if (load.eResult == ELoad::Missing || load.eResult == ELoad::Failed)
        return CSnapshot { EmptyImage(), false };
    bool bBroken = load.eResult == ELoad::Broken;
    auto pImage = bBroken ? EmptyImage() : std::make_shared<const CRegistryImage>(std::move(load.image));
    Remember(path, load.identity, pImage, bBroken);
    return CSnapshot { pImage, bBroken };
}

// Creates the folders of a path that are missing, as private folders.
void CreateParentFolders(const std::string& path)
{
    for (size_t slash = path.find('/', 1); slash != std::string::npos; slash = path.find('/', slash + 1))
        mkdir(path.substr(0, slash).c_str(), 0700);
}

void SyncFolderOf(const std::string& path)
{
    size_t slash = path.rfind('/');
    std::string folder = slash == std::string::npos ? "."
        : slash == 0                                ? "/"
                                                    : path.substr(0, slash);
    int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        fsync(fd);
        close(fd);
    }
}

// Puts the text in place of the store file in one step, with the old file's
// permissions, and makes the rename itself durable.
uint32_t ReplaceStoreFile(const std::string& path, std::string_view text, mode_t mode)
{
    if (ReplaceFile(path, text, mode) != EReplace::Done)
        return ErrorFromErrno(errno);
    SyncFolderOf(path);
    return ERROR_SUCCESS;
}

// Holds the store's exclusive lock for as long as it lives. Every holder opens
// the lock file afresh, so threads of one process exclude each other as well.
class CStoreLock {
public:
    explicit CStoreLock(const std::string& storePath)
    {
        CreateParentFolders(storePath);
        std::string lockPath = storePath + ".lock";
        m_fd = open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        if (m_fd < 0) {
            m_nError = ErrorFromErrno(errno);
            return;
        }
        while (flock(m_fd, LOCK_EX) != 0) {
            if (errno != EINTR) {
                m_nError = ErrorFromErrno(errno);
                return;
            }
        }
    }
    ~CStoreLock()
    {
        if (m_fd >= 0)
            close(m_fd);
    }
    CStoreLock(const CStoreLock&) = delete;
    CStoreLock& operator=(const CStoreLock&) = delete;

    uint32_t Error() const { return m_nError; }

private:
    int m_fd { -1 };
    uint32_t m_nError { ERROR_SUCCESS };
};

// A change can be refused before taking the lock when the key is plainly
// missing; a broken file is left to UpdateRegistryStore, which reports it.
bool KeyPlainlyMissing(const std::string& path)
{
    CSnapshot snapshot = TakeSnapshot();
    return !snapshot.bBroken && !snapshot.pImage->KeyExists(path);
}

} // namespace

// ---- CRegistryImage --------------------------------------------------------

std::optional<CRegistryImage> CRegistryImage::Parse(std::string_view text, CRegistryParseError& error)
{
    CRegistryImage image;
    if (text.empty())
        return image;
    CRegistryKey* pKey = nullptr;
    // Where each value already read sits, by key and name in lower case (a
    // path holds no line end, so "\n" separates them): a later value of a
    // name replaces an earlier one without a search through the key.
    std::unordered_map<std::string, size_t> valueIndex;
    std::string keyPrefix;
    auto onKey = [&](std::string_view path) {
        pKey = image.FindSection(path);
        if (!pKey) {
            image.m_sectionIndex.emplace(ToLower(path), image.m_keys.size());
            pKey = &image.m_keys.emplace_back(CRegistryKey { std::string(path), {} });
        }
        keyPrefix = ToLower(path) + '\n';
    };
    auto onValue = [&](CRegistryValue&& value) {
        auto [it, added] = valueIndex.emplace(keyPrefix + ToLower(value.strName), pKey->values.size());
        if (!added) {
            CRegistryValue& existing = pKey->values[it->second];
            existing.nType = value.nType;
            existing.strData = std::move(value.strData);
            return;
        }
        pKey->values.push_back(std::move(value));
    };
    if (!CRegistryParser(text).Run(onKey, onValue, error))
        return std::nullopt;
    return image;
}

std::string CRegistryImage::Format() const
{
    std::string out(kHeader);
    out += '\n';
    for (const CRegistryKey& key : m_keys) {
        out += "\n[";
        out += key.strPath;
        out += "]\n";
        for (const CRegistryValue& value : key.values)
            AppendValue(out, value);
    }
    return out;
}

CRegistryKey* CRegistryImage::FindSection(std::string_view path)
{
    auto it = m_sectionIndex.find(ToLower(path));
    return it == m_sectionIndex.end() ? nullptr : &m_keys[it->second];
}

void CRegistryImage::IndexSections()
{
    m_sectionIndex.clear();
    for (size_t i = 0; i < m_keys.size(); ++i)
        m_sectionIndex.emplace(ToLower(m_keys[i].strPath), i);
}

const CRegistryKey* CRegistryImage::FindSection(std::string_view path) const
{
    return const_cast<CRegistryImage*>(this)->FindSection(path);
}

bool CRegistryImage::KeyExists(std::string_view path) const
{
    if (IsHiveName(path))
        return true;
    for (const CRegistryKey& key : m_keys) {
        if (EqualsNoCase(key.strPath, path) || IsBelow(key.strPath, path))
            return true;
    }
    return false;
}

const CRegistryValue* CRegistryImage::FindValue(std::string_view path, std::string_view name) const
{
    const CRegistryKey* pKey = FindSection(path);
    if (!pKey)
        return nullptr;
    for (const CRegistryValue& value : pKey->values) {
        if (EqualsNoCase(value.strName, name))
            return &value;
    }
    return nullptr;
}

std::vector<std::string> CRegistryImage::Subkeys(std::string_view path) const
{
    std::vector<std::string> names;
    std::unordered_set<std::string> seen; // in lower case
    for (const CRegistryKey& key : m_keys) {
        if (!IsBelow(key.strPath, path))
            continue;
        std::string_view rest = std::string_view(key.strPath).substr(path.size() + 1);
        std::string_view child = rest.substr(0, rest.find('\\'));
        if (!child.empty() && seen.insert(ToLower(child)).second)
            names.emplace_back(child);
    }
    return names;
}

// The section of an existing key, made when only its subkeys have sections.
// A new section goes where it keeps the file in tree order: before the first
// subkey's section, else after the last section inside the nearest existing
// key above it.
CRegistryKey& CRegistryImage::SectionFor(std::string_view path)
{
    if (CRegistryKey* pKey = FindSection(path))
        return *pKey;
    size_t position = m_keys.size();
    for (size_t i = 0; i < m_keys.size(); ++i) {
        if (IsBelow(m_keys[i].strPath, path)) {
            position = i;
            break;
        }
    }
    if (position == m_keys.size()) {
        std::string_view ancestor = path;
        while (ancestor.find('\\') != std::string_view::npos) {
            ancestor = ancestor.substr(0, ancestor.rfind('\\'));
            if (!IsHiveName(ancestor) && !KeyExists(ancestor))
                continue;
            for (size_t i = 0; i < m_keys.size(); ++i) {
                if (EqualsNoCase(m_keys[i].strPath, ancestor) || IsBelow(m_keys[i].strPath, ancestor))
                    position = i + 1;
            }
            break;
        }
    }
    m_keys.insert(m_keys.begin() + static_cast<std::ptrdiff_t>(position), CRegistryKey { std::string(path), {} });
    IndexSections();
    return m_keys[position];
}

uint32_t CRegistryImage::SetValue(std::string_view path, std::string_view name, uint32_t type, std::string_view data)
{
    if (HasLineEnd(name))
        return ERROR_INVALID_PARAMETER;
    CRegistryKey& key = SectionFor(path);
    for (CRegistryValue& value : key.values) {
        if (EqualsNoCase(value.strName, name)) {
            value.nType = type;
            value.strData = data;
            return ERROR_SUCCESS;
        }
    }
    key.values.push_back(CRegistryValue { std::string(name), type, std::string(data) });
    return ERROR_SUCCESS;
}

uint32_t CRegistryImage::DeleteValue(std::string_view path, std::string_view name)
{
    CRegistryKey* pKey = FindSection(path);
    if (!pKey)
        return ERROR_FILE_NOT_FOUND;
    for (auto it = pKey->values.begin(); it != pKey->values.end(); ++it) {
        if (EqualsNoCase(it->strName, name)) {
            pKey->values.erase(it);
            return ERROR_SUCCESS;
        }
    }
    return ERROR_FILE_NOT_FOUND;
}

uint32_t CRegistryImage::CreateKey(std::string_view path)
{
    if (HasLineEnd(path) || path.find("\\\\") != std::string_view::npos || path.empty() || path.back() == '\\')
        return ERROR_BAD_PATHNAME;
    if (!KeyExists(path))
        SectionFor(path);
    return ERROR_SUCCESS;
}

// ---- Locations and the store file --------------------------------------------

std::optional<std::string> SplitRegistryLocation(std::string_view location)
{
    size_t slash = location.find('\\');
    if (slash == std::string_view::npos)
        return std::nullopt;
    std::string_view hive = location.substr(0, slash);
    if (!IsHiveName(hive))
        return std::nullopt;
    if (slash + 1 == location.size())
        return std::string(hive);
    return std::string(location);
}

std::string RegistryStorePath()
{
    const char* explicitPath = getenv("OSTRELIN_REGISTRY");
    if (explicitPath && *explicitPath)
        return explicitPath;
    // Only an absolute XDG_CONFIG_HOME counts; a relative one is to be ignored.
    const char* config = getenv("XDG_CONFIG_HOME");
    if (config && config[0] == '/')
        return std::string(config) + "/ostrelin/registry.reg";
    const char* home = getenv("HOME");
    if (home && *home)
        return std::string(home) + "/.config/ostrelin/registry.reg";
    return "";
}

std::shared_ptr<const CRegistryImage> ReadRegistryStore()
{
    return TakeSnapshot().pImage;
}

uint32_t UpdateRegistryStore(const std::function<uint32_t(CRegistryImage&)>& change)
{
    std::string path = RegistryStorePath();
    if (path.empty())
        return ERROR_REGISTRY_IO_FAILED;
    CStoreLock lock(path);
    if (lock.Error() != ERROR_SUCCESS)
        return lock.Error();
    // Read afresh under the lock: the cache may be older than another
    // writer's change.
    CLoad load = LoadStore(path);
    if (load.eResult == ELoad::Failed)
        return ErrorFromErrno(load.nErrno);
    if (load.eResult == ELoad::Broken)
        return ERROR_BADDB;
    uint32_t result = change(load.image);
    if (result != ERROR_SUCCESS)
        return result;
    result = ReplaceStoreFile(path, load.image.Format(), load.mode);
    struct stat st {};
    if (result == ERROR_SUCCESS && stat(path.c_str(), &st) == 0)
        Remember(path, IdentityOf(st), std::make_shared<const CRegistryImage>(std::move(load.image)), false);
    return result;
}

uint32_t QueryRegistryValue(std::string_view location, std::string_view name, CRegistryValue& value)
{
    std::optional<std::string> path = SplitRegistryLocation(location);
    if (!path)
        return ERROR_FILE_NOT_FOUND;
    std::shared_ptr<const CRegistryImage> pImage = ReadRegistryStore();
    const CRegistryValue* pValue = pImage->FindValue(*path, name);
    if (!pValue)
        return ERROR_FILE_NOT_FOUND;
    value = *pValue;
    return ERROR_SUCCESS;
}

uint32_t UpdateRegistryKey(std::string_view location,
    const std::function<uint32_t(CRegistryImage&, const std::string& path)>& change)
{
    std::optional<std::string> path = SplitRegistryLocation(location);
    if (!path || KeyPlainlyMissing(*path))
        return ERROR_FILE_NOT_FOUND;
    return UpdateRegistryStore([&](CRegistryImage& image) {
        if (!image.KeyExists(*path))
            return static_cast<uint32_t>(ERROR_FILE_NOT_FOUND);
        return change(image, *path);
    });
}

uint32_t SetRegistryValue(std::string_view location, std::string_view name, uint32_t type, std::string_view data)
{
    return UpdateRegistryKey(location,
        [&](CRegistryImage& image, const std::string& path) { return image.SetValue(path, name, type, data); });
}

uint32_t DeleteRegistryValue(std::string_view location, std::string_view name)
{
    return UpdateRegistryKey(location,
        [&](CRegistryImage& image, const std::string& path) { return image.DeleteValue(path, name); });
}

uint32_t CreateRegistryKey(std::string_view location)
{
    std::optional<std::string> path = SplitRegistryLocation(location);
    if (!path)
        return ERROR_FILE_NOT_FOUND;
    CSnapshot snapshot = TakeSnapshot();
    if (!snapshot.bBroken && snapshot.pImage->KeyExists(*path))
        return ERROR_SUCCESS;
    return UpdateRegistryStore([&](CRegistryImage& image) { return image.CreateKey(*path); });
}

uint32_t ListRegistrySubkeys(std::string_view location, std::vector<std::string>& names)
{
    std::optional<std::string> path = SplitRegistryLocation(location);
    if (!path)
        return ERROR_FILE_NOT_FOUND;
    std::shared_ptr<const CRegistryImage> pImage = ReadRegistryStore();
    if (!pImage->KeyExists(*path))
        return ERROR_FILE_NOT_FOUND;
    names = pImage->Subkeys(*path);
    return ERROR_SUCCESS;
}
