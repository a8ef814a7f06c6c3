# `make run` builds rankscout and starts it against the stand-in service of
# tools/standin; `make test` builds and runs every test, then the same suite
# built with AddressSanitizer and UndefinedBehaviorSanitizer, then the fuzz
# targets for a bounded time. Both install the Debian packages they need first.

BUILD_DIR    ?= build
SANITIZE_DIR ?= build-sanitize
CMAKE_FLAGS  ?=
JOBS         ?= $(shell nproc)
FUZZ_DIR     ?= build-fuzz
FUZZ_SECONDS ?= 60

# The stand-in service on 127.0.0.1 that `make run` starts. The program is built
# to send everything to it unless SERVICE_HOST names a real service: then the
# engines' hosts are the real engines' unless given too, and `make run` starts
# the program alone (see the README). The program reaches the stand-in by name,
# as it reaches a real service, so that name may have several addresses.
STANDIN_PORT ?= 8642
STANDIN_HOST := localhost:$(STANDIN_PORT)
SERVICE_HOST ?= $(STANDIN_HOST)
ON_STANDIN   := $(filter $(STANDIN_HOST),$(SERVICE_HOST))
GOOGLE_HOST  ?= $(if $(ON_STANDIN),$(STANDIN_HOST),www.google.com)
BAIDU_HOST   ?= $(if $(ON_STANDIN),$(STANDIN_HOST),www.baidu.com)
MAKER_HOST   ?= $(if $(ON_STANDIN),$(STANDIN_HOST),www.rankscout.invalid)
HOST_FLAGS := -DRANKSCOUT_SERVICE_HOST=$(SERVICE_HOST) -DRANKSCOUT_GOOGLE_HOST=$(GOOGLE_HOST) \
              -DRANKSCOUT_BAIDU_HOST=$(BAIDU_HOST) -DRANKSCOUT_MAKER_HOST=$(MAKER_HOST)

PACKAGES := build-essential cmake ninja-build pkg-config \
            qt6-base-dev qt6-base-private-dev qt6-qpa-plugins \
            libpcre2-dev libgtest-dev libgmock-dev libbenchmark-dev \
            fonts-wqy-microhei \
            libcpp-httplib-dev libsqlite3-dev libsodium-dev \
            clang libclang-rt-14-dev \
            xvfb libxcb1-dev

SUDO := $(if $(filter 0,$(shell id -u)),,sudo)

.PHONY: all deps build run screenshot test test-plain test-sanitize test-fuzz clean
# One step after the other: the builds run their own jobs in parallel.
.NOTPARALLEL:

all: build

deps:
	@missing=""; \
	for package in $(PACKAGES); do \
	    dpkg-query -W -f='$${Status}' $$package 2>/dev/null | grep -q 'install ok installed' \
	        || missing="$$missing $$package"; \
	done; \
	if [ -n "$$missing" ]; then \
	    echo "Installing:$$missing"; \
	    $(SUDO) apt-get update && \
	    $(SUDO) env DEBIAN_FRONTEND=noninteractive apt-get install -y $$missing; \
	fi

build: deps
	cmake -S . -B $(BUILD_DIR) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo $(HOST_FLAGS) $(CMAKE_FLAGS)
	cmake --build $(BUILD_DIR) -j $(JOBS)

run: build
ifneq ($(ON_STANDIN),)
	tools/run-with-standin $(BUILD_DIR)/tools/standin/rankscout-standin $(STANDIN_PORT) \
	    $(BUILD_DIR)/standin $(BUILD_DIR)/app/rankscout
else
	./$(BUILD_DIR)/app/rankscout
endif

# The README's picture of the main window, from the real windows against the stand-in.
screenshot: build
	tools/screenshot $(BUILD_DIR) docs/main-window.png

test-plain: build
	cd $(BUILD_DIR) && ctest --output-on-failure -j $(JOBS)

test-sanitize: deps
	cmake -S . -B $(SANITIZE_DIR) -G Ninja -DCMAKE_BUILD_TYPE=Debug \
	    -DRANKSCOUT_SANITIZE=ON -DRANKSCOUT_BUILD_BENCH=OFF $(HOST_FLAGS) $(CMAKE_FLAGS)
	cmake --build $(SANITIZE_DIR) -j $(JOBS)
	cd $(SANITIZE_DIR) && ctest --output-on-failure -j $(JOBS)

# The byte parsers under libFuzzer, all targets at once for FUZZ_SECONDS each.
test-fuzz: deps
	cmake -S . -B $(FUZZ_DIR) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DRANKSCOUT_FUZZ=ON \
	    -DCMAKE_CXX_COMPILER=clang++ -DRANKSCOUT_BUILD_BENCH=OFF
	cmake --build $(FUZZ_DIR) -j $(JOBS)
	fuzz/run $(FUZZ_DIR) $(FUZZ_SECONDS)

test: test-plain test-sanitize test-fuzz

clean:
	rm -rf $(BUILD_DIR) $(SANITIZE_DIR) $(FUZZ_DIR)
