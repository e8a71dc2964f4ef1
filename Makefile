# The two commands of the README: `make demo` and `make test`. Both set up the machine first.
BUILD   ?= build
JOBS    ?= $(shell nproc)
HOST    := $(BUILD)/host
WIN32   := $(BUILD)/win32

.PHONY: all bootstrap host win32 test demo clean

all: host win32

bootstrap:
	@scripts/bootstrap.sh

$(WIN32)/CMakeCache.txt: | bootstrap
	cmake -S . -B $(WIN32) -G Ninja -DCMAKE_TOOLCHAIN_FILE=$(CURDIR)/cmake/mingw-i686.cmake -DCMAKE_BUILD_TYPE=Release

$(HOST)/CMakeCache.txt: | bootstrap
	cmake -S . -B $(HOST) -G Ninja -DCMAKE_BUILD_TYPE=Release -DKEZ_WIN32_DIR=$(CURDIR)/$(WIN32)

win32: bootstrap $(WIN32)/CMakeCache.txt
	cmake --build $(WIN32) -j $(JOBS)

host: bootstrap $(HOST)/CMakeCache.txt
	cmake --build $(HOST) -j $(JOBS)

# Every test: host unit tests natively, win32 unit tests and end-to-end tests under Wine.
test: host win32
	scripts/run-tests.sh $(HOST) $(WIN32)

demo: host win32
	scripts/demo.sh $(HOST) $(WIN32)

clean:
	rm -rf $(BUILD)
