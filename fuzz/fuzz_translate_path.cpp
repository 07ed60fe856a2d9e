// TranslatePath on any URL path: the result is the root itself, a path
// inside the root, or a failure, and a path it gives back is normalised
// (no ".", "..", or empty component) and fits the full-path limit.

#include <cstdint>
#include <string>

#include "content/url_mapping.h"
#include "fuzz_check.h"
#include "platform/file_system.h"

namespace {

bool InsideRoot(const std::string& path, const std::string& root)
{
    return path == root || (path.size() > root.size() && path.compare(0, root.size(), root) == 0 && path[root.size()] == '/');
}

void CheckNormalised(const std::string& path)
{
    FUZZ_CHECK(!path.empty() && path[0] == '/');
    FUZZ_CHECK(path.size() + 1 <= MAX_PATH);
    // Components between slashes; the last one may be empty (a trailing "/").
    size_t start = 1;
    while (start < path.size()) {
        size_t slash = path.find('/', start);
        std::string part = path.substr(start, slash == std::string::npos ? std::string::npos : slash - start);
        FUZZ_CHECK(part != "." && part != "..");
        FUZZ_CHECK(!part.empty() || slash == std::string::npos);
        if (slash == std::string::npos)
            break;
        start = slash + 1;
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const std::string kRoots[] = { "/srv/www/site", "/srv/www/site/deep/er" };
    std::string url(reinterpret_cast<const char*>(data), size);
    for (const std::string& root : kRoots) {
        std::string path = url;
        if (!TranslatePath(root, path))
            continue;
        FUZZ_CHECK(InsideRoot(path, root) || path == root + "/");
        CheckNormalised(path);
        // The result lies inside the root, so translating its own tail again
        // gives it back.
        std::string again = path.substr(root.size());
        FUZZ_CHECK(TranslatePath(root, again) && again == path);
    }
    return 0;
}
