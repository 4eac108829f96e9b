/*
 * Hands the command line to kv::KorvaneMain and returns its result as the exit status.
 */
#include "shell/app.h"

int main(int argc, char** argv) { return kv::KorvaneMain(argc, argv); }
