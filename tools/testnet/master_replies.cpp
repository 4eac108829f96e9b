#include <arpa/inet.h>

#include <algorithm>
#include <cstring>

#include "online/message_buffer.h"
#include "test_replies.h"

namespace kv {

namespace {

void WriteAddress(CMessageBuffer& out, uint32_t address_net, uint16_t port) {
  out.WriteBuf(&address_net, 4);  // already in network order
  out.WriteByte(port >> 8);
  out.WriteByte(port & 0xFF);
}

void WriteSection(CMessageBuffer& out, const std::vector<TestServerAddress>& list) {
  for (const auto& a : list) {
    in_addr ip{};
    // A host that is not a dotted IPv4 address is left out, and the section goes on with the next
    // one.
    if (inet_pton(AF_INET, a.host.c_str(), &ip) == 1) WriteAddress(out, ip.s_addr, a.port);
  }
  out.WriteLong(-1);
}

std::vector<const TestListedServer*> ListFor(const TestMasterSpec& master,
                                             const std::vector<TestListedServer>& servers,
                                             const std::string& filter, size_t batch) {
  std::vector<const TestListedServer*> passed;
  // A server without a plan has nothing to test the filter against, so it passes every filter.
  for (const auto& s : servers)
    if (!s.plan || ServerPassesMasterFilter(*s.plan, filter)) passed.push_back(&s);
  if (!master.duplicates || passed.empty()) return passed;
  // Each batch after the first starts with the previous batch's last
  // address, and the first server comes round once more at the end.
  std::vector<const TestListedServer*> out;
  size_t i = 0;
  while (i < passed.size()) {
    if (!out.empty()) out.push_back(passed[i - 1]);
    size_t take = out.empty() ? batch : batch - 1;
    for (size_t n = 0; n < take && i < passed.size(); ++n) out.push_back(passed[i++]);
  }
  out.push_back(passed.front());
  return out;
}

}  // namespace

void BuildDirectoryFlood(int index, CMessageBuffer& out) {
  out.Clear();
  out.ResetOverflowed();
  out.WriteLong(-1);
  out.WriteByte('w');
  out.WriteByte(0);
  out.WriteLong(-1);
  out.WriteLong(-1);
  for (int i = 0; i < 1362; ++i) {
    const uint32_t host = (10u << 24) | (static_cast<uint32_t>(index & 0xFF) << 16) | static_cast<uint32_t>(i + 1);
    WriteAddress(out, htonl(host), 27010);
  }
  out.WriteLong(-1);
}

bool BuildMasterReply(const TestMasterSpec& master, const std::vector<TestListedServer>& servers,
                      const std::vector<TestServerAddress>& lodestar, const std::vector<TestServerAddress>& masters,
                      const uint8_t* request, size_t length, CMessageBuffer& out, MasterRequestKind* kind) {
  if (kind) *kind = MasterRequestKind::kNone;
  if (master.silent) return false;
  // Requests are bare: the type byte comes first. One with a -1 header in
  // front is not a request a master knows, and gets no answer.
  if (length < 1) return false;
  out.Clear();
  out.ResetOverflowed();
  out.WriteLong(-1);
  if (request[0] == 'v') {
    if (kind) *kind = MasterRequestKind::kDirectory;
    out.WriteByte('w');
    out.WriteByte(0);
    if (master.out_of_date) {
      out.WriteString("outofdate");
      return true;
    }
    // The first of the three sections stays empty, but its end mark must still be written to keep
    // the other two in place.
    WriteSection(out, {});
    WriteSection(out, lodestar);
    WriteSection(out, masters);
    return true;
  }
  // Five bytes are the type and a four-byte sequence, low byte first.
  if ((request[0] != '1' && request[0] != 'e') || length < 5) return false;
  if (kind) *kind = MasterRequestKind::kList;
  uint32_t seq = request[1] | (request[2] << 8) | (request[3] << 16) | (static_cast<uint32_t>(request[4]) << 24);
  std::string filter;
  // The filter may arrive without a closing zero, so strnlen stops at the end of the datagram. An
  // 'e' request leaves it empty.
  if (request[0] == '1') filter.assign(reinterpret_cast<const char*>(request + 5), strnlen(reinterpret_cast<const char*>(request + 5), length - 5));

  // The lower bound of 1 keeps the batch arithmetic below from dividing by zero.
  size_t batch = static_cast<size_t>(std::clamp(master.batch_size, 1, 1000));
  auto list = ListFor(master, servers, filter, batch);
  if ((master.stuck_sequence != 0 || master.endless) && !list.empty()) {
    out.WriteByte('f');
    out.WriteByte(0);
    out.WriteLong(master.stuck_sequence != 0 ? master.stuck_sequence : static_cast<int32_t>(seq + 1));
    // The modulo makes the list go round without end. With 3 servers and a batch of 2, sequence 1
    // starts at 2 and sends servers 2 and 0.
    const size_t from = static_cast<size_t>(seq) * batch;
    for (size_t i = 0; i < batch; ++i) {
      const TestListedServer* s = list[(from + i) % list.size()];
      WriteAddress(out, s->address_net, s->port);
    }
    return true;
  }
  // Rounded up, and at least 1 so that an empty list still gets a reply: 25 servers in batches of
  // 10 make 3.
  size_t batches = std::max<size_t>(1, (list.size() + batch - 1) / batch);
  size_t index = seq < batches ? seq : batches;  // past the end: an empty last batch
  bool last = index + 1 >= batches;
  out.WriteByte('f');
  out.WriteByte(0);
  // A next sequence of 0 ends the list. With 3 batches, sequence 1 answers 2, and sequence 2
  // answers 0.
  out.WriteLong(last ? 0 : static_cast<int32_t>(index + 1));
  for (size_t i = index * batch; i < list.size() && i < (index + 1) * batch; ++i)
    WriteAddress(out, list[i]->address_net, list[i]->port);
  return true;
}

}  // namespace kv
