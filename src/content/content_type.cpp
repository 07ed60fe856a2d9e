/*
 * Maps a path's extension to a content type through one table shared by the whole process. Each
 * lookup cuts a lower-case key from the path and asks the table, which first checks whether its
 * source files have changed and, if so, rebuilds itself from all of them. Nothing here locks the
 * table, so lookups must not overlap between threads.
 */
#include "content/content_type.h"

#include <sys/stat.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <unordered_map>
#include <vector>

#include "platform/clock.h"
#include "platform/text.h"

namespace {

// A source file and its state when last looked at. Both -1 values stay when stat fails, so a
// missing file equals itself, and its appearing or vanishing counts as a change.
struct TableFile {
    std::string strPath;
    time_t timeModified { -1 };
    off_t nSize { -1 };
};

class CMimeTable {
public:
    // The pointer leads into the map and holds only until a later call reloads it.
    const std::string* Find(const std::string& extension)
    {
        Refresh();
        auto it = m_types.find(extension);
        return it == m_types.end() ? nullptr : &it->second;
    }

private:
    std::vector<TableFile> Sources() const
    {
        std::vector<TableFile> files;
        // Once set, even to nothing, the variable replaces both default files. Empty parts are
        // skipped: "a::b" gives two files.
        if (const char* list = std::getenv("OSTRELIN_MIME_TYPES")) {
            std::stringstream paths(list);
            std::string path;
            while (std::getline(paths, path, ':'))
                if (!path.empty())
                    files.push_back({ path });
            return files;
        }
        files.push_back({ "/etc/mime.types" });
        if (const char* home = std::getenv("HOME"))
            files.push_back({ std::string(home) + "/.mime.types" });
        return files;
    }

    // Looks at the tables at most once a second: a type registered while the
    // server runs applies within a second, and a busy server does not stat
    // them for every file it sends.
    void Refresh()
    {
        time_t now = CurrentTime();
        if (now == m_timeChecked)
            return;
        m_timeChecked = now;
        std::vector<TableFile> files = Sources();
        for (TableFile& file : files) {
            struct stat st {};
            if (stat(file.strPath.c_str(), &st) == 0) {
                file.timeModified = st.st_mtime;
                file.nSize = st.st_size;
            }
        }
        if (SameFiles(files))
            return;
        m_files = files;
        // Everything is reloaded in source order, so that removed entries disappear and later
        // files overwrite earlier ones.
        m_types.clear();
        for (const TableFile& file : m_files)
            Load(file.strPath);
    }

    bool SameFiles(const std::vector<TableFile>& files) const
    {
        if (files.size() != m_files.size())
            return false;
        for (size_t i = 0; i < files.size(); ++i)
            if (files[i].strPath != m_files[i].strPath || files[i].timeModified != m_files[i].timeModified
                || files[i].nSize != m_files[i].nSize)
                return false;
        return true;
    }

    // Lines of "type ext ext ..."; "#" starts a comment.
    void Load(const std::string& path)
    {
        std::ifstream in(path);
        std::string line;
        while (std::getline(in, line)) {
            size_t hash = line.find('#');
            if (hash != std::string::npos)
                line.resize(hash);
            std::istringstream words(line);
            std::string type, extension;
            if (!(words >> type))
                continue;
            // "text/html html HTM" stores ".html" and ".htm"; a type with no extensions stores
            // nothing.
            while (words >> extension)
                m_types["." + ToLower(extension)] = type;
        }
    }

    std::vector<TableFile> m_files;
    std::unordered_map<std::string, std::string> m_types;
    time_t m_timeChecked { -1 };
};

CMimeTable& Table()
{
    static CMimeTable s_table;
    return s_table;
}

} // namespace

std::string LookupContentType(std::string_view path)
{
    size_t dot = path.rfind('.');
    // Without a dot the key is the whole path, which matches nothing, since stored keys begin with
    // ".". For "/a.b/c" the key is ".b/c", refused below for its slash.
    std::string_view key = dot == std::string_view::npos ? path : path.substr(dot);
    if (key.find('/') != std::string_view::npos)
        return {}; // the last dot is in a folder name
    const std::string* type = Table().Find(ToLower(key));
    return type ? *type : std::string();
}
