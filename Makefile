# SPDX-License-Identifier: GPL-3.0-or-later
# The two commands a newcomer needs: `make play` and `make test`.
JOBS ?= $(shell nproc)
BIN := build/default/bin/ballchain
PREFIX ?= /usr/local

.PHONY: setup build play test asan tsan release bench install package fuzz fuzz-long kill-test \
	format check-format clean web web-setup serve-web web-test

setup:
	./scripts/setup

# The game alone; tests and benchmarks build with `make test` and `make bench`.
build: setup
	cmake --preset default
	cmake --build --preset default -j $(JOBS) --target ballchain

play: build
	$(BIN) play

test: setup
	cmake --preset default
	cmake --build --preset default -j $(JOBS)
	ctest --preset default -j $(JOBS)

asan: setup
	cmake --preset asan
	cmake --build --preset asan -j $(JOBS)
	ctest --preset asan -j $(JOBS)

tsan: setup
	cmake --preset tsan
	cmake --build --preset tsan -j $(JOBS)
	ctest --test-dir build/tsan -j $(JOBS) --output-on-failure

release: setup
	cmake --preset release
	cmake --build --preset release -j $(JOBS) --target ballchain

bench: setup
	cmake --preset release
	cmake --build --preset release -j $(JOBS) --target benches
	for b in build/release/bench/bench_*; do $$b; done

# Installs the release build under PREFIX (sudo may be needed for /usr/local).
install: release
	cmake --install build/release --prefix $(PREFIX)

# A Debian package of the release build in build/release/package/.
package: release
	cd build/release && cpack -G DEB

# Bounded fuzz run over the committed corpus (CI), and the long one, which also tries inputs of
# up to 4 MiB (large scenes and bundles).
fuzz:
	JOBS=$(JOBS) ./scripts/fuzz 30

fuzz-long:
	JOBS=$(JOBS) FUZZ_MAX_LEN=4194304 ./scripts/fuzz 1800

# The store's crash test at length: 2,000 SIGKILLs of a writer mid-write, none may lose or
# corrupt an acknowledged value.
kill-test: build
	BALLCHAIN_KILLS=2000 build/default/tests/tests_engine --gtest_filter=StoreSqlite.SurvivesBeingKilledMidWrite

# The game as a web page in build/web/: Debian's emscripten, and the libraries built from Debian's
# source packages into WEB_CACHE (once; minutes the first time).
WEB_CACHE ?= $(HOME)/.cache/ballchain/web
WEB_PORT ?= 8080
web-setup:
	./scripts/setup web

web: web-setup
	JOBS=$(JOBS) ./scripts/web-deps $(WEB_CACHE)
	JOBS=$(JOBS) ./scripts/web-build $(WEB_CACHE)

# Serves build/web/ on all addresses, for a phone on the same network or a desktop browser.
serve-web: web
	python3 -m http.server $(WEB_PORT) --directory build/web

# The page in headless Chromium with touch: level 1 won and kept across a reload, level 5's frames.
web-test: web
	cd web/test && npm install --no-audit --no-fund --silent && node --test page.test.js

format:
	find src tests bench fuzz -name '*.cpp' -o -name '*.h' | xargs clang-format -i

check-format:
	find src tests bench fuzz -name '*.cpp' -o -name '*.h' | xargs clang-format --dry-run -Werror

clean:
	rm -rf build
