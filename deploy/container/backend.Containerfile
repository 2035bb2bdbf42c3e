# orvane-backend in a container. From the repository's top:
#   podman build -f deploy/container/backend.Containerfile -t orvane-backend .
#   podman run -p 8080:8080 -v orvane-data:/var/lib/orvane-backend orvane-backend
# The metrics port (9464) is answered to any address inside the container's network; publish
# it only to the scraper (-p 127.0.0.1:9464:9464).

FROM debian:12 AS build
WORKDIR /src
COPY scripts/bootstrap scripts/bootstrap
RUN scripts/bootstrap && rm -rf /var/lib/apt/lists/*
COPY . .
RUN cmake -S . -B /build -G Ninja -DCMAKE_BUILD_TYPE=Release -DORVANE_BUILD_TESTS=OFF \
          -DORVANE_BUILD_BENCH=OFF -DORVANE_BUILD_DESKTOP=OFF \
 && cmake --build /build --target orvane-backend \
 && strip /build/backend/orvane-backend

FROM debian:12-slim
# The shared libraries orvane-backend links (a test checks this list against the binary).
# RUNTIME-PACKAGES: libmicrohttpd12 libespeak-ng1 libmp3lame0 libpq5 libsodium23 libsqlite3-0 libcurl4 libicu72
RUN apt-get update \
 && DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends \
      libmicrohttpd12 libespeak-ng1 libmp3lame0 libpq5 libsodium23 libsqlite3-0 libcurl4 libicu72 \
      ca-certificates \
 && rm -rf /var/lib/apt/lists/* \
 && useradd --system --uid 10001 --home-dir /var/lib/orvane-backend --create-home \
      --shell /usr/sbin/nologin orvane \
 && chmod 0700 /var/lib/orvane-backend
COPY --from=build /build/backend/orvane-backend /usr/local/bin/orvane-backend
COPY LICENSE /usr/share/doc/orvane-backend/LICENSE
USER orvane
WORKDIR /var/lib/orvane-backend
VOLUME /var/lib/orvane-backend
# 8080: the game's HTTP endpoints (TCP); 9464: /metrics.
EXPOSE 8080/tcp 9464/tcp
STOPSIGNAL SIGTERM
ENTRYPOINT ["/usr/local/bin/orvane-backend"]
CMD ["--listen", "0.0.0.0:8080", "--db", "sqlite:/var/lib/orvane-backend/backend.sqlite3", \
     "--metrics", "0.0.0.0:9464", "--metrics-allow-remote"]
