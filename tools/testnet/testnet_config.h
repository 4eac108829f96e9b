// The korvane-testnet config file. Sections of words, "//" comments,
// double quotes around words with blanks:
//
//   seed 7
//   master    { port 27010 batch 50 duplicates 0 outofdate 0 silent 0 listing 90
//               stuck 0 endless 0 modloop 0 dirflood 0
//               extra 10.0.0.9:27015 lodestar 10.0.0.2:6001 master 10.0.0.3:27010 }
//   server    { name "Harbor Nights" map harbor dir opl description "Outpost Legion"
//               max 16 protocol 45 type d os l password 0 secure 0 port 0 lan 0
//               latency 0 loss 0 silent 0 twice 0 rules 1 playersreply 1 announced -1
//               player "Vex" 12 301.5 arrives 0 leaves 20
//               rule mp_timelimit 20   copies 1 }
//   directory { port 6001 status 0 silent 0 entry S /Korvane/Public "Room" "Display" 127.0.0.1 6200 }
//   factory   { port 6002 status 2 started 6100 }
//   modserver { port 27011 perpage 2 silent 0 stuck 0 cut 0 mod "Hammer Fall" hammer }
//   room      { name "Lobby" port 6200 password "" max 128 path /Korvane/Public legacy 0 }
//
// "password WORD" sets the password joins must give ("0": none). "lan 1"
// makes a LAN server: it answers the LAN broadcast on 127.255.255.255 and
// the master does not list it. "loss" is the share of requests a server
// drops, a fraction from 0 to 1 (0.2 drops one in five). "latency" is in
// milliseconds; "twice 1" sends every reply twice. "listing" is how many
// seconds the master keeps a server that announced itself with a heartbeat.
// A master with "stuck N" names batch N as the next one in every list reply,
// and one with "endless 1" never names a last batch (both for trying a
// client's bounds); "modloop 1" answers every mod information request
// with the first page and "more-in-list"; "dirflood N" sends N unasked
// directory replies of 1,362 new masters each after every list reply.
// A "modserver" serves its "mod" entries as the catalogue; "stuck N" names
// page N as the next in every reply and "cut N" drops the last N bytes of
// each reply (both for trying a client's bounds).
// "arrives" and "leaves" give the player before them a schedule, in seconds
// after the network started (a full server that frees a slot; a player who
// moves to another server).
// A "copies N" server stands for N servers named "<name> #1" ... on
// consecutive ports when a port is given, ephemeral ports otherwise.
// "legacy 1" puts an older launcher in a room: every new user hears of it with a
// sign-extended Latin-1 name, gets its Latin-1 line and a server error text with a
// terminal control sequence.
// A room is a chat server registered with the directory; korvane-testnet
// runs each as a kvchatserv process, and its factory starts one more for
// every room a client creates ("status" and "started" then go unused).
#pragma once
#include <string>
#include <string_view>

#include "test_network.h"

namespace kv {

inline constexpr int kTestnetMaxServers = 20000;

// False with a message naming the offending word; `plan` then holds what
// was read before it.
bool ParseTestnetConfig(std::string_view text, TestNetworkSpec* plan, std::string* error);

}  // namespace kv
