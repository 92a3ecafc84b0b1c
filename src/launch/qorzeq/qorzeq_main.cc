// The launcher program: qorzeq <location>.
#include <string>

#include "launch/qorzeq/launcher.h"

int main(int argc, char** argv) {
  std::string command_line;
  for (int i = 0; i < argc; ++i) {
    if (i) command_line += ' ';
    command_line += argv[i];
  }
  return WinMain(command_line.c_str(), argc > 1 ? argv[1] : "");
}
