/*
 * Runs the query tool on the standard streams, ending the process without cleanup after a normal
 * query.
 */
#include <iostream>

#include "query_tool.h"

int main(int argc, char** argv) { return kv::RunQueryTool(argc, argv, std::cout, std::cerr, true); }
