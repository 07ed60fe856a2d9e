/*
 * Runs a bash script in fresh namespaces and hands back its output and exit status. The script is
 * written to a file behind two variables and a prelude of shell functions, then run through a pipe
 * that is read to its end before the status is collected.
 */
#include "e2e/program_run.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>

std::string ProgramPath()
{
    return std::string(OSTRELIN_BINARY_DIR) + "/ostrelin";
}

const std::string& ScriptPrelude()
{
    // Here start polls up to 400 times, 0.05 s apart, so about 20 seconds, and fails early once
    // the process has gone.
    static const std::string prelude = R"SH(set -u
ip link set lo up
export HOME="$T/home" XDG_CONFIG_HOME="$T/home/.config" OSTRELIN_REGISTRY="$T/registry.reg" OSTRELIN_HOSTS_FILE="$T/hosts"
unset DISPLAY WAYLAND_DISPLAY OSTRELIN_LISTEN_ADDRESS
mkdir -p "$HOME"
start() {
  mkdir -p "$T/$1"
  rm -f "$T/$1.out" "$T/$1.err"
  [ -f "$T/$1/ostrelin.ini" ] || printf '[OPTIONS]\nhostName=default\nbrowser=none\n' > "$T/$1/ostrelin.ini"
  (cd "$T/$1" && exec setsid ${AS:-} "$PROGRAM" </dev/null >"$T/$1.out" 2>"$T/$1.err") &
  echo $! > "$T/$1.pid"
  for i in $(seq 400); do
    grep -q ' serving ' "$T/$1.out" 2>/dev/null && return 0
    kill -0 "$(cat "$T/$1.pid")" 2>/dev/null || return 1
    sleep 0.05
  done
  return 1
}
# The page at URL as headless Chromium builds it, into $T/dom-NAME.html:
# browse_dom URL NAME [VIRTUAL_TIME_MS]
browse_dom() {
  chromium --headless --no-sandbox --disable-gpu --disable-quic --no-first-run \
    --disable-background-networking --disable-component-update --disable-sync \
    --user-data-dir="$T/chromium-profile" --virtual-time-budget="${3:-5000}" --dump-dom "$1" \
    > "$T/dom-$2.html" 2>> "$T/chromium.txt"
}
fetch() {
  exec 3<>"/dev/tcp/127.0.0.1/$1" || return 1
  printf 'GET %s HTTP/1.0\r\n\r\n' "$2" >&3
  cat <&3
  exec 3<&-
}
)SH";
    return prelude;
}

std::string UnshareCommand(const std::string& options)
{
    return (geteuid() == 0 ? "unshare " : "unshare -r ") + options;
}

ProgramRun RunInNamespace(const std::string& tempDir, const std::string& script, bool privateMounts)
{
    std::string path = tempDir + "/script.sh";
    {
        // The inner scope closes the stream, so the whole script is on disk before bash opens it.
        std::ofstream out(path);
        // Both paths stand in single quotes, so neither may contain one.
        out << "T='" << tempDir << "'\nPROGRAM='" << ProgramPath() << "'\n"
            << ScriptPrelude() << script << "\n";
    }
    ProgramRun run;
    // With -pf bash is the first process of its namespace, and the kernel kills whatever it left
    // running when it ends.
    std::string command = UnshareCommand(privateMounts ? "-nm -pf --mount-proc" : "-n") + " bash '" + path + "' 2>&1 </dev/null";
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe)
        return run;
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, pipe)) > 0)
        run.strOutput.append(buf, n);
    int status = pclose(pipe);
    // A script ending with exit 2 gives 2; -1 means no normal exit.
    run.nExitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}
