#pragma once
// Running the built program from outside, as a person or CI would: in a
// network namespace of its own (so the real ports 80 to 89 can be searched
// without touching the machine's), with every file it may change pointed at a
// temporary folder, with no display and no terminal.

#include <string>

// Whether the text holds the part: for the output and pages the scripts leave.
inline bool Contains(const std::string& text, const std::string& part)
{
    return text.find(part) != std::string::npos;
}

struct ProgramRun {
    int nExitCode { -1 };
    std::string strOutput; // standard output and error of the script
};

// The path of build/ostrelin.
std::string ProgramPath();

// "unshare" with the given namespace options. A normal user also gets a user
// namespace, in which it may make the others. Root needs none, and must not
// ask for one: the kernel refuses user namespaces inside a chroot, where a
// fresh machine's build is often tried.
std::string UnshareCommand(const std::string& options);

// Runs a bash script in a network namespace of its own with loopback up. The script sees
// $T (the temporary folder, with home/, registry.reg and hosts below it),
// $PROGRAM, and two functions:
//   start NAME   starts the program in $T/NAME (made, with an ostrelin.ini of
//                hostName=default unless one is there) and waits until it
//                serves; its output goes to $T/NAME.out and $T/NAME.err and
//                its pid to $T/NAME.pid; $AS, when set, is a command the
//                program is run under (for instance setpriv dropping a
//                capability)
//   fetch PORT PATH   prints the raw answer of a GET for PATH
std::string const& ScriptPrelude();
// With privateMounts the script also gets a mount namespace of its own, in
// which it may bind a temporary file over /etc/hosts for the resolver, and a
// process namespace of its own, so that the program sees no browser that
// other tests (or the user) are running.
ProgramRun RunInNamespace(const std::string& tempDir, const std::string& script, bool privateMounts = false);
