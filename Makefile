# Quorin: set up a Debian machine, build, start, test.
#   make run    install what is missing to build and run Quorin, build it, start it
#               (ARGS=other.ini for another configuration file); needs a graphical session
#   make test   install what is missing for the tests too, build, run every test (the window
#               tests on a virtual display)
#   make test-e2e  build, then run the program's instances end to end on a virtual display as
#               keyboard users (screenshots and logs in build/e2e/)
# Helpers: deps, build, build-asan, build-tsan, test-asan, test-tsan, bench, fuzz-build, fuzz, clean.
#   (bench installs openssh-server, which on Debian starts the system's SSH server at once and at
#   every boot; the transfer benchmark runs an SSH server of its own on 127.0.0.1 while it runs.)

# The Debian packages by purpose; each target installs the lists it needs (install-packages).
# Building and running the program (xdg-open opens documents and the help page; GIO, from
# libglib2.0-dev, types received files with the shared MIME database of shared-mime-info and opens
# them with the desktop's application for their type; ICU, from libicu-dev, gives the Unicode
# character properties by which a partner's text is shown).
RUN_PACKAGES := cmake g++ make ninja-build mold pkg-config libwxgtk3.2-dev zlib1g-dev xdg-utils \
                libglib2.0-dev shared-mime-info libicu-dev
# The tests: the test framework, OpenSSL as an independent reference, the virtual display, the
# test mail server, every locale, valgrind for the constant-time check; the end-to-end run types
# on the virtual display and reads its clipboard, and the window tests read its pixels (Xlib).
TEST_PACKAGES := libgtest-dev libgmock-dev libssl-dev xvfb xauth python3-aiosmtpd locales-all \
                 valgrind xdotool xclip libx11-dev
# The libFuzzer targets.
FUZZ_PACKAGES := clang libclang-rt-14-dev
# The benchmarks, beside their references (OpenSSL, SQLite, and scp to an sshd of its own), and a
# virtual display for the one that floods the conversation pane, with the display's test extension
# through which it types keys beside the pane. Never part of `make run` or `make test` (on a
# desktop the package would start a system SSH server).
BENCH_PACKAGES := libbenchmark-dev libssl-dev libsqlite3-dev openssh-server openssh-client xvfb \
                  xauth libx11-dev libxtst-dev

JOBS      ?= $(shell nproc)
BUILD_TYPE ?= RelWithDebInfo
SUDO      := $(shell [ "$$(id -u)" = 0 ] || echo sudo)
# Seconds each fuzz target runs under `make fuzz`.
FUZZ_SECONDS ?= 60
# Seconds one input may take before libFuzzer reports it as a hang (its default is 20 minutes).
# The harnesses' own waits on a silent peer end after 5 s each.
FUZZ_INPUT_TIMEOUT ?= 30
# Test labels that exercise threads and sockets, run again under ThreadSanitizer. The window
# tests (label gui) are not among them: the toolkit's libraries are not instrumented.
TSAN_LABELS ?= threads|net|app|sessions|windows_common|mainwindow|dialogs
# The window tests need a display: every ctest run gets a virtual one of its own.
XVFB_RUN  := xvfb-run -a -s "-screen 0 1280x1024x24"
# Leaks inside the toolkit's system libraries are theirs; ours are still reported.
LSAN_SUPPRESSIONS := $(CURDIR)/.ci/lsan-toolkit.supp

.PHONY: deps run-deps fuzz-deps bench-deps install-packages build build-asan build-tsan run test \
        test-e2e test-asan test-tsan bench fuzz fuzz-build clean

# What building and testing need (CI runs this).
deps:
	@$(MAKE) --no-print-directory install-packages LIST="$(RUN_PACKAGES) $(TEST_PACKAGES)"

run-deps:
	@$(MAKE) --no-print-directory install-packages LIST="$(RUN_PACKAGES)"

fuzz-deps:
	@$(MAKE) --no-print-directory install-packages LIST="$(RUN_PACKAGES) $(FUZZ_PACKAGES)"

bench-deps:
	@$(MAKE) --no-print-directory install-packages LIST="$(RUN_PACKAGES) $(BENCH_PACKAGES)"

# Installs the packages of LIST that are missing. One query asks for all of them, so that a
# machine that has everything is done at once.
install-packages:
	@installed=" $$(dpkg-query -W -f='$${db:Status-Abbrev} $${Package}\n' $(LIST) 2>/dev/null | \
	  sed -n 's/^.i. *//p' | tr '\n' ' ')"; \
	missing=""; for p in $(LIST); do \
	  case "$$installed" in *" $$p "*) ;; *) missing="$$missing $$p" ;; esac; \
	done; \
	if [ -n "$$missing" ]; then \
	  echo "installing:$$missing"; \
	  $(SUDO) env DEBIAN_FRONTEND=noninteractive apt-get update -q && \
	  $(SUDO) env DEBIAN_FRONTEND=noninteractive apt-get install -y -q $$missing; \
	fi

# configure DIR [extra cmake args]: a new build folder gets Ninja; one made before keeps the
# generator it was made with.
define configure
	cmake -S . -B $(1) $(if $(wildcard $(1)/CMakeCache.txt),,-G Ninja) \
	  -DCMAKE_BUILD_TYPE=$(BUILD_TYPE) $(2) >/dev/null
endef

# Non-empty when DIR holds a finished configuration: a configure that failed leaves the cache but
# no build file.
configured = $(and $(wildcard $(1)/CMakeCache.txt),$(wildcard $(1)/build.ninja $(1)/Makefile))

build: deps
	$(call configure,build,-DQUORIN_TESTS=ON)
	cmake --build build -j $(JOBS)

# Configures only a build folder that has no configuration yet (without the tests, whose packages
# it does not install); after that the build step configures again by itself when a CMake file
# changed.
run:
	@if [ -z "$$DISPLAY" ] && [ -z "$$WAYLAND_DISPLAY" ]; then \
	  echo "make run: Quorin needs a graphical session (neither DISPLAY nor WAYLAND_DISPLAY is set)"; \
	  exit 1; \
	fi
	@$(MAKE) --no-print-directory run-deps
	$(if $(call configured,build),,$(call configure,build,-DQUORIN_TESTS=OFF))
	cmake --build build -j $(JOBS) --target quorin
	./build/quorin $(ARGS)

test: build
	cd build && $(XVFB_RUN) ctest --output-on-failure -j $(JOBS)

test-e2e: build
	$(XVFB_RUN) python3 tests/e2e/run_e2e.py build

build-asan: deps
	$(call configure,build-asan,-DQUORIN_SANITIZE=address)
	cmake --build build-asan -j $(JOBS)

test-asan: build-asan
	cd build-asan && ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 \
	  LSAN_OPTIONS=suppressions=$(LSAN_SUPPRESSIONS):print_suppressions=0 \
	  UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 $(XVFB_RUN) ctest --output-on-failure -j $(JOBS)

build-tsan: deps
	$(call configure,build-tsan,-DQUORIN_SANITIZE=thread -DQUORIN_TEST_LABELS='$(TSAN_LABELS)')
	cmake --build build-tsan -j $(JOBS)

# GLib's own small-block allocator passes blocks between threads under its futex-based locks,
# which the thread sanitizer cannot see into (it then reports GLib's worker touching a block
# another thread had); with G_SLICE=always-malloc those blocks come from malloc, which it follows.
test-tsan: build-tsan
	cd build-tsan && TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1 G_SLICE=always-malloc \
	  ctest --output-on-failure -j $(JOBS) -L '$(TSAN_LABELS)'

bench: bench-deps
	$(call configure,build-bench,-DCMAKE_BUILD_TYPE=Release -DQUORIN_BENCH=ON -DQUORIN_TESTS=OFF)
	cmake --build build-bench -j $(JOBS)
	@status=0; for b in build-bench/bench/*_bench; do \
	  [ -x "$$b" ] || continue; echo "== $$b"; $(XVFB_RUN) "$$b" || status=1; \
	done; exit $$status

fuzz-build: fuzz-deps
	CC=clang CXX=clang++ cmake -S . -B build-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUORIN_FUZZ=ON >/dev/null
	cmake --build build-fuzz -j $(JOBS)

# Runs every libFuzzer target for FUZZ_SECONDS, starting from (and adding to) a scratch copy of
# its seed corpus. A sanitizer report (undefined behaviour included), or an input that takes longer
# than FUZZ_INPUT_TIMEOUT, ends the run and keeps the input that caused it.
fuzz: fuzz-build
	@for f in build-fuzz/fuzz/*_fuzz; do [ -x "$$f" ] || continue; \
	  name=$$(basename $$f _fuzz); mkdir -p build-fuzz/corpus/$$name; \
	  cp -n fuzz/corpus/$$name/* build-fuzz/corpus/$$name/ 2>/dev/null; \
	  echo "== $$name"; UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 \
	    $$f -max_total_time=$(FUZZ_SECONDS) -timeout=$(FUZZ_INPUT_TIMEOUT) \
	    build-fuzz/corpus/$$name || exit 1; \
	done

clean:
	rm -rf build build-asan build-tsan build-bench build-fuzz
