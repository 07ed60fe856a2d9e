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

# Starts nginx under ON_SERVER with one worker, its files below DIR/nginx,
# serving ROOT on 127.0.0.1:PORT. HTTP_LINES go into its http block (the
# content types), SERVER_LINES into its server block. Its master process
# goes into PIDS; NGINX_WORKER is the worker, whose time is the serving.
start_nginx_on() { # dir port root http_lines server_lines
  local dir=$1/nginx
  mkdir -p "$dir/logs" "$dir/tmp"
  cat >"$dir/nginx.conf" <<CONF
worker_processes 1;
worker_rlimit_nofile 20000;
pid $dir/nginx.pid;
error_log $dir/logs/error.log;
events { worker_connections 16384; }
http {
  $4
  access_log off;
  sendfile on;
  client_body_temp_path $dir/tmp/body;
  proxy_temp_path $dir/tmp/proxy;
  fastcgi_temp_path $dir/tmp/fastcgi;
  uwsgi_temp_path $dir/tmp/uwsgi;
  scgi_temp_path $dir/tmp/scgi;
  server {
    listen 127.0.0.1:$2;
    root $3;
    $5
  }
}
CONF
  "${ON_SERVER[@]}" nginx -p "$dir" -c "$dir/nginx.conf" -e "$dir/logs/error.log" -g 'daemon off;' \
    >"$dir/logs/stdout" 2>&1 &
  PIDS+=($!)
  wait_listening "$2"
  NGINX_WORKER=$(pgrep -P "$(cat "$dir/nginx.pid")" | head -1)
}

# Builds the program when BINARY is the release build's, then runs SCRIPT
# again with BINARY in a network namespace of its own (loopback only), with
# OSTRELIN_COST_INSIDE=1 to tell it is there.
build_and_isolate() { # root script binary
  if [ "$3" = "$1/build-release/ostrelin" ]; then
    build_release "$1" ostrelin
  fi
  exec unshare -n env OSTRELIN_COST_INSIDE=1 bash -c 'ip link set lo up && exec bash "$0" "$@"' "$2" "$3"
}
