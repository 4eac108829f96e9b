/*
 * Runs the chat tool on the process's standard streams and returns its exit code.
 */
#include <iostream>

#include "chat_tool.h"

int main(int argc, char** argv) { return kv::RunChatTool(argc, argv, std::cout, std::cerr, 0); }
