# The two commands: `make run` starts Kelvaro, `make test` passes the tests.
# Both install what is missing first.
.PHONY: deps test test-asan test-tsan run bench fuzz clean

deps:
	scripts/install-deps.sh

test: deps test-asan test-tsan

test-asan:
	cmake --preset asan
	cmake --build --preset asan
	ctest --preset asan

test-tsan:
	cmake --preset tsan
	cmake --build --preset tsan
	ctest --preset tsan

run: deps
	cmake --preset release
	cmake --build --preset release --target kelvaro
	build/release/kelvaro

bench:
	scripts/install-deps.sh bench
	bench/run.sh all

fuzz:
	scripts/install-deps.sh fuzz
	fuzz/run.sh

clean:
	rm -rf build
