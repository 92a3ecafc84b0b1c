// The core's version as the browser control reports and registers it:
// major 2, minor 0, and build and revision from the core's build code.
#pragma once

struct CoreVersion {
  int major;
  int minor;
  int build;     // (year - 2000) x 100 + week; -1 when the code does not read
  int revision;  // the code's last digit; -1 likewise
};

// The version of a build code text ("%04d%02d%1d": year, week, digit).
// Without all three numbers build and revision are -1.
CoreVersion getCoreVersionOf(const char* build_code);
// The version of this core (its build code from vyk_build_code).
CoreVersion getCoreVersion();

// "%d.%d.%d.%d" of the version of a build code into out (size bytes);
// false and out empty when the code does not give a version.
bool getCoreVersionTextOf(const char* build_code, char* out, int size);
// This core's version text, made once into one buffer per process; null
// when the build code gives none.
const char* getCoreVersionText();
