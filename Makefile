# The two commands of the README: `make run` and `make test`.
JOBS ?= $(shell nproc)
GEN := $(shell command -v ninja >/dev/null 2>&1 && echo -G Ninja)
# ccache, when the machine has it, shares compiled objects between checkouts.
GEN += $(shell command -v ccache >/dev/null 2>&1 && echo -DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)

.PHONY: all run test test-clang bench deps clean fuzz-smoke install

all:
	cmake -S . -B build/release $(GEN) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVELM_TESTS=OFF
	cmake --build build/release -j $(JOBS)

# velm and velmcfg in PREFIX/bin, their command processor, DOS front ends and
# help file in PREFIX/lib/velm (DESTDIR for staging).
PREFIX ?= $(HOME)/.local
install: all
	DESTDIR=$(DESTDIR) cmake --install build/release --prefix $(PREFIX)

deps:
	@bash .ci/install-packages

# Tests run under AddressSanitizer and UndefinedBehaviorSanitizer.
test: deps
	cmake -S . -B build/test $(GEN) -DCMAKE_BUILD_TYPE=Debug -DVELM_SANITIZE=ON
	cmake --build build/test -j $(JOBS)
	cd build/test && ctest --output-on-failure -j $(JOBS)
	$(MAKE) test-clang
	$(MAKE) fuzz-smoke

# The same build and tests with clang, whose warnings differ from gcc's
# (without the sanitizers: the gcc run has them, and this keeps it quick).
test-clang:
	cmake -S . -B build/clang $(GEN) -DCMAKE_BUILD_TYPE=Debug -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++
	cmake --build build/clang -j $(JOBS)
	cd build/clang && ctest --output-on-failure -j $(JOBS)

# The directory-reader fuzzers (clang, libFuzzer), each for a few seconds.
fuzz-smoke:
	cmake -S . -B build/fuzz $(GEN) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_C_COMPILER=clang \
	  -DCMAKE_CXX_COMPILER=clang++ -DVELM_TESTS=OFF -DVELM_FUZZ=ON
	cmake --build build/fuzz -j $(JOBS) --target velm_fuzzers
	bash fuzz/smoke.sh build/fuzz 4

bench: deps
	cmake -S . -B build/bench $(GEN) -DCMAKE_BUILD_TYPE=Release -DVELM_TESTS=OFF -DVELM_BENCH=ON
	cmake --build build/bench -j $(JOBS)
	@for b in $$(find build/bench/bench -maxdepth 2 -type f -executable -name '*_bench'); do echo "== $$b"; $$b; done

run: deps all
	@bash data/run-demo.sh

clean:
	rm -rf build
