/*
 * Writes to disk a small site whose stored names differ in letter case from the links in its
 * pages, and supplies what a test needs to check how it is served. One function writes the tree,
 * one gives the names expected in the listing of Fotos, and one makes a page whose script fetches
 * addresses and that listing from inside a browser. They share no state but must agree: a file
 * added to Fotos also belongs in the expected names, and the page's logo address must match the
 * copied picture but for case.
 */
#include "e2e/windows_site.h"

#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;

namespace {

// The parent folders come first because an ofstream does not make them. Binary mode keeps the CR
// LF pairs as given, and the temporary stream closes the file when its statement ends.
void WriteFile(const fs::path& path, const std::string& content)
{
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary | std::ios::trunc) << content;
}

} // namespace

void BuildWindowsSite(const std::string& folder)
{
    fs::path root(folder);
    WriteFile(root / "Index.HTM",
        "<HTML>\r\n<HEAD><TITLE>Home of the Windows site</TITLE></HEAD>\r\n<BODY>\r\n"
        "<H1 ID=\"home\">Welcome</H1>\r\n"
        "<IMG ID=\"logo\" SRC=\"images/logo.gif\" WIDTH=16 HEIGHT=16 ALT=\"logo\">\r\n"
        "<P><A ID=\"about\" HREF=\"about.htm\">About us</A> | <A HREF=\"fotos/\">Fotos</A> | "
        "<A HREF=\"cgi-bin/counter.pl\">Counter</A> | <A HREF=\"news.shtml\">News</A></P>\r\n"
        "</BODY>\r\n</HTML>\r\n");
    WriteFile(root / "About.htm",
        "<HTML>\r\n<HEAD><TITLE>About</TITLE></HEAD>\r\n<BODY>\r\n"
        "<H1 ID=\"about\">About this site</H1>\r\n<P><A HREF=\"index.htm\">Home</A></P>\r\n"
        "</BODY>\r\n</HTML>\r\n");
    fs::create_directories(root / "Images");
    // Overwriting lets the site be built again in the same folder; without it copy_file fails on
    // an existing target.
    fs::copy_file(std::string(OSTRELIN_SOURCE_DIR) + "/examples/site/SvrAdmin/Folder.gif", root / "Images" / "Logo.GIF",
        fs::copy_options::overwrite_existing);
    WriteFile(root / "Fotos" / "Caf\xc3\xa9.htm", "<HTML><BODY>Caf\xc3\xa9</BODY></HTML>\r\n");
    WriteFile(root / "Fotos" / "\xe6\x97\xa5\xe6\x9c\xac\xe8\xaa\x9e.txt", "nihongo\r\n");
    // clang-format off
    WriteFile(root / "Fotos" / "\xc3\x9c" "ber uns.txt", "about us\r\n");
    // clang-format on
    WriteFile(root / "Fotos" / "Tom & Jerry.txt", "cat and mouse\r\n");
    // A lone E9 byte before a dot is not valid UTF-8, which is why the expected names hold EF BF
    // BD, the replacement character, in its place.
    WriteFile(root / "Fotos" / "caf\xe9.txt", "latin-1\r\n");
    // A Perl program as Windows keeps it: the interpreter's Windows path in
    // the first line, CR LF line ends, not marked executable.
    WriteFile(root / "Cgi-Bin" / "Counter.PL",
        "#!c:/perl/bin/perl.exe\r\n"
        "use strict;\r\n"
        "print \"Content-type: text/html\\r\\n\\r\\n\";\r\n"
        "print \"<HTML><BODY><P ID=\\\"counter\\\">Counter of $ENV{SERVER_NAME} on port $ENV{SERVER_PORT}, \";\r\n"
        "print \"by Perl $]</P></BODY></HTML>\\n\";\r\n");
    WriteFile(root / "News.shtml",
        "<HTML>\r\n<BODY>\r\n<H1 ID=\"news\">News of <!--#echo var=\"DOCUMENT_NAME\" --></H1>\r\n"
        "<!--#include file=\"parts/footer.htm\" -->\r\n</BODY>\r\n</HTML>\r\n");
    WriteFile(root / "Parts" / "Footer.htm", "<P ID=\"footer\">Included footer</P>\r\n");
}

// The literal for the Ü name is split after \x9c because the "be" that follows are hex digits and
// would be read into the escape.
std::vector<std::string> WindowsSiteListedNames()
{
    // clang-format off
    return { "Caf\xc3\xa9.htm", "caf\xef\xbf\xbd.txt", "Tom &amp; Jerry.txt", "\xc3\x9c" "ber uns.txt",
             "\xe6\x97\xa5\xe6\x9c\xac\xe8\xaa\x9e.txt" };
    // clang-format on
}

std::string WindowsSiteProbePage(std::initializer_list<const char*> urls)
{
    // Builds the items of a script array: "a" and "b" become 'a', 'b', and no addresses leave an
    // empty array. They go in unescaped, so an address must hold no single quote or backslash.
    std::string list;
    for (const char* url : urls)
        list += std::string(list.empty() ? "" : ", ") + "'" + url + "'";
    // clang-format off
    return R"HTML(<!DOCTYPE html><html><head><meta charset="utf-8"></head><body>
<img id="logo" src="images/logo.gif">
<pre id="result"></pre>
<script>
async function probe() {
  const lines = ['logo ' + document.getElementById('logo').naturalWidth];
  for (const url of [)HTML" + list + R"HTML(]) {
    const answer = await fetch(url);
    const text = url.endsWith('.gif') ? '' : (await answer.text()).replace(/\s+/g, ' ');
    lines.push(url + ' ' + answer.status + ' ' + text);
  }
  const listing = await (await fetch('fotos/')).text();
  const doc = new DOMParser().parseFromString(listing, 'text/html');
  for (const link of doc.querySelectorAll('pre a')) {
    const answer = await fetch(link.getAttribute('href'));
    lines.push('listed ' + link.textContent + ' ' + answer.status + ' ' + (await answer.text()).trim());
  }
  document.getElementById('result').textContent = lines.join('\n');
  document.title = 'done';
}
window.onload = probe;
</script></body></html>
)HTML";
    // clang-format on
}
