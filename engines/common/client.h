// The substitute engine's client: the status record the launcher reads,
// joining a server with the game's handshake (game_protocol.h), staying in
// its game, and a local game.
//
// What the launcher sees in the client status record (engine_api.h):
//   joining      state 2, message "Connecting to ADDRESS...", then state 3
//                and "Joining ADDRESS..." once the server has answered;
//                the server's IPv4 address at byte 48
//   accepted     state 4 for one frame with "Loading MAP...", then state 5
//                with the in-game flag, the server's player slots at byte 8
//                and an empty message
//   failed       state 1 and the reason, always "Headline: details" so the
//                launcher's failure report can show the text after the
//                colon; a refused password reads "BADPASSWORD: ..."
//                Connection failed: bad server address "..."
//                Connection failed: nothing is listening at ADDRESS.
//                Connection failed: ADDRESS did not answer as a game server.
//                Connection rejected: <the server's reason>
//                BADPASSWORD: <the server's reason>
//   dropped      state 1 after a game, with
//                Disconnected: <the server's reason>
//                Disconnected: the server at ADDRESS stopped answering.
//   local game   state 5, the in-game flag, byte 44 set, the player slots
//                at byte 8 and 127.0.0.1 as the server
// The last failure also stays in notice() for the engine's own screen.
//
// A joined game outlives the frames: while the engine is behind the
// launcher's menus no frame runs, so a thread of the client's own keeps the
// session alive (alive datagrams, the server's answers and drops) whenever
// frames have stopped; what it learnt comes out of the next Poll. Every
// member locks, so the thread and the frames never meet.
//
// The scoreboard: while it is wanted, the frames' network step asks the
// server for its players with the server query the browser uses, on the
// game's own socket, every kPlayersInterval seconds; the answer is read
// with the game's datagrams. Nothing waits for it.
#pragma once
#include <netinet/in.h>

#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "engine/engine_api.h"
#include "server_replies.h"

namespace kv::eng {

class Client {
 public:
  Client() = default;
  ~Client();
  Client(const Client&) = delete;
  Client& operator=(const Client&) = delete;

  // Starts joining "host[:port]" (default port 27015) as `name`, giving
  // `password` when it is not empty. False (and the reason in the record)
  // when the address cannot be used.
  bool Connect(const std::string& address, const std::string& name, const std::string& password, double now,
               double timeout);
  // Leaves a server (telling it) or ends a local game.
  void Disconnect();
  // Starts a local game on `map`.
  void StartMap(const std::string& map, int max_players);
  // Follows the handshake and the game; returns a line for the console when
  // something happened.
  std::string Poll(double now);
  // Records a failure that did not come from a server (a missing map).
  void Fail(const std::string& message);

  ClientStatus status() const;
  std::string map() const;
  std::string hostname() const;
  std::string address() const;
  std::string notice() const;
  bool connecting() const;
  bool remote() const;
  // Round trip of the last alive the server answered, in ms (<0: none yet).
  double ping_ms() const;

  static constexpr double kPlayersInterval = 1.5;
  // Seconds without a players reply after which the server is said silent.
  static constexpr double kPlayersSilent = 3.5;
  struct PlayerList {
    std::vector<ReplyPlayer> players;  // as the server listed them, names cleaned
    int own = -1;                      // the player's own row; -1 when not listed
    bool listed = false;               // a list came in this game
    bool silent = false;               // no answer for kPlayersSilent seconds
  };
  void WantPlayers(bool want, double now);
  PlayerList players(double now) const;
  void Reset();

 private:
  enum Phase { kIdle, kJoining, kLoading, kPlaying, kLocal };
  // The network part of Poll; `frame` is false for the keep-alive thread,
  // which leaves the step from loading to the game to a frame.
  std::string Step(double now, bool frame);
  void DisconnectLocked();
  void StartKeeper();
  void Keep();
  void CloseSocket();
  void SetMessage(const std::string& text);
  void Send(const std::string& bytes);
  std::string End(const std::string& message);

  static ClientStatus Fresh();
  ClientStatus status_ = Fresh();
  Phase phase_ = kIdle;
  int socket_ = -1;
  sockaddr_in peer_{};
  std::string address_, name_, password_, map_, hostname_, notice_;
  uint32_t challenge_ = 0, session_ = 0;
  double started_ = 0, last_send_ = 0, last_heard_ = 0, timeout_ = 4;
  double last_frame_ = 0;    // when a frame last polled
  double last_alive_ = 0;    // when the last alive went out (wall clock)
  double ping_ms_ = -1;
  double accepted_at_ = 0;   // when the server took the player
  bool want_players_ = false;
  double players_wanted_ = 0, players_asked_ = -1e9, players_heard_ = -1e9;
  std::vector<ReplyPlayer> players_;
  bool players_listed_ = false;
  std::string pending_;      // console lines the keep-alive thread produced
  mutable std::mutex mutex_;
  std::condition_variable wake_;
  std::thread keeper_;
  bool stop_ = false;
};

}  // namespace kv::eng
