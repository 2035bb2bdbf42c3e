# orvane-server (a battle) in a container; also the image of the Agones fleet
# (deploy/agones/). From the repository's top:
#   podman build -f deploy/container/server.Containerfile -t orvane-server .
#   podman run -p 7777:7777/udp orvane-server

FROM debian:12 AS build
WORKDIR /src
COPY scripts/bootstrap scripts/bootstrap
RUN scripts/bootstrap && rm -rf /var/lib/apt/lists/*
COPY . .
RUN cmake -S . -B /build -G Ninja -DCMAKE_BUILD_TYPE=Release -DORVANE_BUILD_TESTS=OFF \
          -DORVANE_BUILD_BENCH=OFF -DORVANE_BUILD_DESKTOP=OFF \
 && cmake --build /build --target orvane-server \
 && strip /build/src/app/server/orvane-server

FROM debian:12-slim
# The shared libraries orvane-server links (a test checks this list against the binary).
# RUNTIME-PACKAGES: libenet7 libbullet3.24 libsodium23 libmicrohttpd12 libicu72
RUN apt-get update \
 && DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends \
      libenet7 libbullet3.24 libsodium23 libmicrohttpd12 libicu72 \
 && rm -rf /var/lib/apt/lists/* \
 && useradd --system --uid 10002 --no-create-home --shell /usr/sbin/nologin orvane
COPY --from=build /build/src/app/server/orvane-server /usr/local/bin/orvane-server
COPY LICENSE /usr/share/doc/orvane-server/LICENSE
USER orvane
# The battle (UDP).
EXPOSE 7777/udp
STOPSIGNAL SIGTERM
ENTRYPOINT ["/usr/local/bin/orvane-server"]
CMD ["--port", "7777", "--max-players", "16"]
