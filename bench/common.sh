# What the benchmark scripts share; sourced, not run.

# Builds TARGETS... into build-release/ (release, no tests), quietly unless
# the build fails.
build_release() { # root target...
  local root=$1 log
  shift
  cmake -S "$root" -B "$root/build-release" -G Ninja -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF >/dev/null
  log=$(mktemp)
  if ! cmake --build "$root/build-release" -j "${JOBS:-$(nproc)}" --target "$@" >"$log" 2>&1; then
    tail -50 "$log"
    rm -f "$log"
    return 1
  fi
  rm -f "$log"
}

# ON_SERVER and ON_CLIENT: the commands that pin a server to SERVER_CPUS
# (default 0-1) and the load tools to CLIENT_CPUS (default 2-5); empty on
# machines with fewer than 6 CPUs, or when the first argument is "unpinned".
pin_cpus() { # [pinned|unpinned]
  if [ "$(nproc)" -ge 6 ] && [ "${1:-pinned}" = pinned ]; then
    SERVER_CPUS=${SERVER_CPUS:-0-1}
    CLIENT_CPUS=${CLIENT_CPUS:-2-5}
    ON_SERVER=(taskset -c "$SERVER_CPUS")
    ON_CLIENT=(taskset -c "$CLIENT_CPUS")
  else
    SERVER_CPUS=""
    CLIENT_CPUS=""
    ON_SERVER=()
    ON_CLIENT=()
  fi
}

wait_listening() { # port
  for _ in $(seq 1 400); do
    (exec 3<>"/dev/tcp/127.0.0.1/$1") 2>/dev/null && return 0
    sleep 0.05
  done
  echo "nothing listens on port $1" >&2
  return 1
}

# The process that listens on the port.
server_pid() { # port
  ss -Hltnp "sport = :$1" | grep -o 'pid=[0-9]*' | head -1 | cut -d= -f2
}
