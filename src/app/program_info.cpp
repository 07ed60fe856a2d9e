#include "app/program_info.h"

#include <cstdlib>
#include <cstring>
#include <string_view>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include "platform/registry_store.h"

#ifdef OSTRELIN_HAVE_X11
#include <X11/Xlib.h>
#endif

namespace {

// A variable set to the empty text counts as not set, so an empty DISPLAY means no display.
bool IsSet(const char* name)
{
    const char* value = std::getenv(name);
    return value && *value;
}

} // namespace

std::string HelpText(const std::string& programName)
{
    std::string registry = RegistryStorePath();
    const char* hosts = std::getenv("OSTRELIN_HOSTS_FILE");
    // clang-format off
    std::string text = "Usage: " + programName + " [switch...] [page]\n"
        "\n"
        "Serves the current folder as a web site on the first free port from 80 to 89\n"
        "(8080 to 8089 when those need a right the user lacks).\n"
        "\n"
        "Switches (each with or without a leading - or /):\n"
        "  show_gui        show the main window (needs a display)\n"
        "  show_cgi        CGI programs write to this terminal instead of the client\n"
        "  debug_cgi       send every CGI program's output to the client as plain text\n"
        "  browser=NAME    the browser to start: none, ie, iexplore, netscape;\n"
        "                  empty for the desktop's default browser\n"
        "  root=PATH       serve PATH, as if started there; empty: ask for a folder\n"
        "  page            a path appended to the server's URL for the browser\n"
        "  --help          print this text and exit\n"
        "  --version       print the version and exit\n"
        "\n"
        "Settings, section [OPTIONS] of ./ostrelin.ini (then of the ostrelin.ini beside\n"
        "the program for keys the first lacks; the program never writes either):\n"
        "  hostName=Ostrelin       name the server is reached under; \"default\" (or an\n"
        "                          empty value) keeps the machine's host name and\n"
        "                          changes no system file\n"
        "  browser=                browser when no browser= switch is given\n"
        "  browserpath=            full browser command instead of the default browser;\n"
        "                          %1 stands for the URL\n"
        "  browseroptions=         extra options for the browser's command line\n"
        "  browserinstance=own     own: a Chromium- or Firefox-family browser (the\n"
        "                          desktop's default, or browser=) is started as an\n"
        "                          instance of its own on a profile kept for the site\n"
        "                          (cookies and storage stay from run to run), and the\n"
        "                          server ends when its window is closed; it has none\n"
        "                          of the user's bookmarks, extensions or logins.\n"
        "                          shared: the user's profile; a browser already open\n"
        "                          shows the site, and the server runs until every\n"
        "                          browser of that name is closed. browserpath= always\n"
        "                          runs as written\n"
        "  disableAutodial=1       1 lets the start-up switch dial-up autodial off\n"
        "  perlDirectory=ROOT/perl folder of the Perl interpreter (bin/perl); relative\n"
        "                          to the site's root folder unless absolute; unset\n"
        "                          and without ROOT/perl/bin/perl, the perl on PATH\n"
        "  maxPrograms=4 per CPU   CGI programs at once; further requests wait in\n"
        "                          arrival order (up to 4096), then are answered 503\n"
        "  ranges=1                1 answers requests for a part of a static file\n"
        "                          (seeking in audio and video, resumed downloads);\n"
        "                          0 sends every file whole\n"
        "\n"
        "Files the program may change:\n"
        "  hosts file      " + std::string(hosts && *hosts ? hosts : "/etc/hosts")
        + "  (unless hostName=default; set by OSTRELIN_HOSTS_FILE)\n"
          "  registry store  "
        + (registry.empty() ? std::string("(none: HOME is not set)") : registry)
        + "\n"
          "                  (recent files and browser proxy settings; set by\n"
          "                  OSTRELIN_REGISTRY, else XDG_CONFIG_HOME)\n"
          "  NAME Log YYYYMMDD.hsl   daily hit logs in the current folder, when logging is on\n"
          "  *.hsc           server configurations, when saved from the window\n"
          "  browser profiles  $XDG_CACHE_HOME/ostrelin/browser/SITE/PROGRAM\n"
          "                  (~/.cache/...), one per site and browser, with\n"
          "                  browserinstance=own\n"
          "\n"
          "Environment:\n"
          "  OSTRELIN_LISTEN_ADDRESS  listen on this IPv4 address only (default: all)\n"
          "  OSTRELIN_MIME_TYPES      content-type table instead of /etc/mime.types\n"
          "  OSTRELIN_SEND_STALL_SECONDS  seconds an answer may send nothing before its\n"
          "                           connection is dropped (default 300)\n"
          "\n"
          "Ports below 1024 need root or the capability CAP_NET_BIND_SERVICE:\n"
          "  sudo setcap cap_net_bind_service=+ep " + programName + "\n"
          "\n"
          "The manual page tells all of it in full: man ostrelin\n";
    // clang-format on
    return text;
}

std::string VersionText()
{
    return std::string("Ostrelin Server ") + OSTRELIN_VERSION + "\n";
}

namespace {

// The compositor's socket: WAYLAND_DISPLAY, a path or a name in
// XDG_RUNTIME_DIR. Only a socket that accepts a connection counts, as Qt's
// Wayland plugin ends the program when it cannot connect.
bool WaylandCompositorAnswers()
{
    const char* name = std::getenv("WAYLAND_DISPLAY");
    if (!name || !*name)
        return false;
    std::string path = name;
    if (path[0] != '/') {
        const char* runtime = std::getenv("XDG_RUNTIME_DIR");
        if (!runtime || !*runtime)
            return false;
        path = std::string(runtime) + "/" + path;
    }
    sockaddr_un address {};
    if (path.size() >= sizeof address.sun_path)
        return false;
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;
    bool answers = connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    close(fd);
    return answers;
}

bool X11DisplayAnswers()
{
    if (!IsSet("DISPLAY"))
        return false;
#ifdef OSTRELIN_HAVE_X11
    // A named display that cannot be reached would end the toolkit's start
    // with an abort: then the program runs without a window instead.
    Display* display = XOpenDisplay(nullptr);
    if (!display)
        return false;
    XCloseDisplay(display);
#endif
    return true;
}

} // namespace

EDisplay FindDisplay()
{
    const char* platform = std::getenv("QT_QPA_PLATFORM");
    if (platform) {
        std::string_view name(platform);
        if (name.starts_with("offscreen") || name.starts_with("minimal"))
            return EDisplay::NONE;
    }
    if (X11DisplayAnswers())
        return EDisplay::X11;
    if (WaylandCompositorAnswers())
        return EDisplay::WAYLAND;
    return EDisplay::NONE;
}

bool IsHelpSwitch(const char* arg)
{
    std::string_view text(arg);
    return text == "-h" || text == "--help" || text == "-help" || text == "/?";
}

bool IsVersionSwitch(const char* arg)
{
    std::string_view text(arg);
    return text == "-v" || text == "--version";
}

bool WantsWindow(int argc, const char* const* argv)
{
    for (int i = 1; i < argc; ++i) {
        std::string_view arg(argv[i]);
        // Only one leading character is dropped: "/show_gui" and "-show_gui" match, while
        // "--show_gui" becomes "-show_gui" and does not.
        if (!arg.empty() && (arg[0] == '-' || arg[0] == '/'))
            arg.remove_prefix(1);
        if (arg == "show_gui")
            return true;
    }
    return false;
}
