// The test network's custom-game peers: the mod server (catalogue pages and
// download reports) and the master's answer to mod information requests
// (how many of the network's game servers run each mod, with their players).
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "test_network.h"

namespace kv {

class CMessageBuffer;

enum class ModRequestKind { kNone, kList, kReport };

// Answers a datagram sent to the mod server: 'n' with a page key gets that
// page of the catalogue; 'p' with a unique id is a download report (no
// answer; *report gets the id).
bool BuildModServerReply(const TestModServerSpec& mods, const uint8_t* request, size_t length, CMessageBuffer& out,
                         ModRequestKind* kind, int32_t* report);

// True when the datagram is a mod information request ("x\r\nKEY\r\n").
bool IsModInfoRequest(const uint8_t* request, size_t length);

// Answers a mod information request with the triples of `servers` (game
// directory, server count, player count), sorted by directory, `batch`
// triples per reply; a reply that does not hold the rest ends with
// "more-in-list" and the next request names the last directory sent.
// With `loop` every request gets the first page, ended by "more-in-list".
bool BuildModInfoReply(const std::vector<TestGameServerSpec>& servers, int batch, const uint8_t* request,
                       size_t length, CMessageBuffer& out, bool loop = false);

}  // namespace kv
