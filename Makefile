# `make run` builds and starts rankscout; `make test` builds and runs every test,
# then the same suite built with AddressSanitizer and UndefinedBehaviorSanitizer.
# Both install the Debian packages they need first.

BUILD_DIR    ?= build
SANITIZE_DIR ?= build-sanitize
CMAKE_FLAGS  ?=
JOBS         ?= $(shell nproc)

PACKAGES := build-essential cmake ninja-build pkg-config \
            qt6-base-dev qt6-base-private-dev qt6-qpa-plugins \
            libpcre2-dev libgtest-dev libgmock-dev libbenchmark-dev \
            fonts-wqy-microhei

SUDO := $(if $(filter 0,$(shell id -u)),,sudo)

.PHONY: all deps build run test test-plain test-sanitize clean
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
	cmake -S . -B $(BUILD_DIR) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo $(CMAKE_FLAGS)
	cmake --build $(BUILD_DIR) -j $(JOBS)

run: build
	./$(BUILD_DIR)/app/rankscout

test-plain: build
	cd $(BUILD_DIR) && ctest --output-on-failure -j $(JOBS)

test-sanitize: deps
	cmake -S . -B $(SANITIZE_DIR) -G Ninja -DCMAKE_BUILD_TYPE=Debug \
	    -DRANKSCOUT_SANITIZE=ON -DRANKSCOUT_BUILD_BENCH=OFF $(CMAKE_FLAGS)
	cmake --build $(SANITIZE_DIR) -j $(JOBS)
	cd $(SANITIZE_DIR) && ctest --output-on-failure -j $(JOBS)

test: test-plain test-sanitize

clean:
	rm -rf $(BUILD_DIR) $(SANITIZE_DIR)
