/*
 * Hands over the standard streams and returns the tool's exit code.
 */
#include <iostream>

#include "mods_tool.h"

int main(int argc, char** argv) { return kv::RunModsTool(argc, argv, std::cout, std::cerr); }
