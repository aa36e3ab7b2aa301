// The few names the launcher's macOS branches use that only Apple's headers
// declare, so that those branches can be compiled (syntax and types only) on
// a host without a macOS SDK. Values are Apple's.
#ifndef VELLOMIR_TESTS_MACOS_APPLE_NAMES_H_
#define VELLOMIR_TESTS_MACOS_APPLE_NAMES_H_

#include <spawn.h>

#ifndef POSIX_SPAWN_CLOEXEC_DEFAULT
#define POSIX_SPAWN_CLOEXEC_DEFAULT 0x4000
#endif

#endif  // VELLOMIR_TESTS_MACOS_APPLE_NAMES_H_
