/*
 * Feeds hand-made master server replies to the master socket and checks what reaches the
 * document's server list and the master directory. Nothing travels over a network: the fixture
 * copies the bytes into the socket's buffer and calls its handler directly. List replies arrive in
 * batches, each naming the next batch to ask for, with 0 ending the list. Directory replies count
 * only after the socket has been marked as having asked for one.
 */
#include <cstring>
#include <filesystem>
#include <fstream>

#include "browser/master_socket.h"
#include "browser/net_game_doc.h"
#include "base/launcher.h"
#include "browser_fixture.h"

namespace kv::test {
namespace {

class MasterReplyTest : public BrowserTest {
 protected:
  void SetUp() override {
    BrowserTest::SetUp();
    NewDoc();
  }
  void NewDoc() {
    // The socket is built on a pointer to the document, so it goes before the document is
    // replaced. The members are declared in matching order, which destroys the socket first at the
    // end too.
    sock.reset();
    DocOptions o;
    o.load_file = false;
    doc = std::make_unique<CNetGameDoc>(o, &masters);
    sock = std::make_unique<CKVMasterAsyncSocket>(doc.get());
  }
  void Feed(const std::string& bytes) {
    sock->buffer.Clear();
    std::memcpy(sock->buffer.Data(), bytes.data(), bytes.size());
    // The size is set to exactly what was copied, so the handler sees this datagram's length and
    // no remains of a longer one before it.
    sock->buffer.SetCurSize(static_cast<int>(bytes.size()));
    sock->HandleDatagram();
  }
  // Builds a 10-byte head (four 0xFF, the type, one filler byte, the next batch number with its
  // low byte first) and then 6 bytes per entry: address and port, high byte first. 0x69 0x87 is
  // 105 * 256 + 135 = 27015. Three entries and 5 extra bytes make 10 + 18 + 5 = 33 bytes.
  static std::string ListReply(int next, int entries, int extra_bytes = 0) {
    // The literal is split because "f" is a hex digit and would otherwise be read as part of the
    // escape before it.
    std::string d = "\xFF\xFF\xFF\xFF" "f?";
    for (int i = 0; i < 4; ++i) d += static_cast<char>((next >> (8 * i)) & 255);
    for (int i = 0; i < entries; ++i) d += std::string("\x0A\x00\x00", 3) + char(i + 1) + "\x69\x87";  // port 27015
    return d + std::string(static_cast<size_t>(extra_bytes), '\x01');
  }
  int Count() {
    int n = 0;
    for (CServerInfo* s = doc->servers; s; s = s->next) ++n;
    return n;
  }
  ListMasters masters;
  std::unique_ptr<CNetGameDoc> doc;
  std::unique_ptr<CKVMasterAsyncSocket> sock;
};

TEST_F(MasterReplyTest, ListReplyLengthsGiveWholeEntriesOnly) {
  // Each remainder is shorter than a 6-byte entry, so it must be dropped and not read as a fourth
  // server.
  for (int extra : {0, 1, 5}) {
    CNetGameDoc::DeleteList(doc->servers);
    sock->received_count = 0;
    Feed(ListReply(0, 3, extra));
    EXPECT_EQ(Count(), 3) << extra;
    EXPECT_EQ(sock->received_count, 3);
  }
  EXPECT_TRUE(sock->done);
  // The last entry of the reply heads the list, as new records are put in front.
  EXPECT_EQ(doc->servers->address, "10.0.0.3");
  EXPECT_EQ(doc->servers->port, 27015);
}

TEST_F(MasterReplyTest, EmptyLastBatchSetsDoneAndJunkIsIgnored) {
  // In turn: a reply cut off after its type, an unknown type, a wrong fourth header byte, and an
  // empty datagram.
  for (const std::string& junk : {std::string("\xFF\xFF\xFF\xFF" "f", 5), std::string("\xFF\xFF\xFF\xFF" "x??????", 11),
                                  std::string("\xFF\xFF\xFF\xFE" "f??????", 11), std::string()}) {
    Feed(junk);
    EXPECT_FALSE(sock->done);
  }
  Feed(ListReply(0, 0));
  EXPECT_TRUE(sock->done);
  EXPECT_EQ(Count(), 0);
}

TEST_F(MasterReplyTest, DirectoryReplyFillsSectionsOneAndTwo) {
  auto entry = [](int last, int port) { return std::string("\x7F\x00\x00", 3) + char(last) + char(port >> 8) + char(port & 255); };
  const std::string end("\xFF\xFF\xFF\xFF", 4);
  // Four 0xFF bytes close each section. The entry in the first section is stored in neither list,
  // and the pair repeated in the second is kept once.
  std::string d = std::string("\xFF\xFF\xFF\xFF" "w?", 6) + entry(9, 1) + end + entry(2, 6001) + entry(2, 6001) + end +
                  entry(3, 27010) + end;
  // Only the socket that asked for the directory reads a directory reply.
  Feed(d);
  EXPECT_FALSE(doc->directory_received);
  EXPECT_TRUE(masters.masters.empty());
  sock->directory_asked = true;
  Feed(d);
  EXPECT_TRUE(doc->directory_received);
  EXPECT_EQ(masters.lodestar, (std::vector<ListMasters::Entry>{{"127.0.0.2", 6001}}));
  EXPECT_EQ(masters.masters, (std::vector<ListMasters::Entry>{{"127.0.0.3", 27010}}));

  doc->directory_received = false;
  Feed(std::string("\xFF\xFF\xFF\xFF" "w?", 6) + end + end + end);  // 18 bytes: no entries
  EXPECT_TRUE(doc->directory_received);
  // An empty directory still counts as received but leaves the masters learned earlier in place.
  EXPECT_EQ(masters.masters.size(), 1u);
}

TEST_F(MasterReplyTest, OutOfDateAskedOncePerRun) {
  const std::filesystem::path updater = UpdaterPath();
  std::ofstream(updater) << "#!/bin/sh\n";
  std::filesystem::permissions(updater, std::filesystem::perms::owner_all);
  answer = kPromptYes;
  sock->directory_asked = true;
  const std::string ood = std::string("\xFF\xFF\xFF\xFF" "w?", 6) + "OutOfDate";
  Feed(ood);
  // The first notice brings two prompts; the same notice again adds none, so the count stays at 2.
  EXPECT_EQ(prompts.size(), 2u);
  EXPECT_TRUE(Launcher().run_updater);
  EXPECT_TRUE(doc->directory_received);
  Feed(ood);
  EXPECT_EQ(prompts.size(), 2u);
}

TEST_F(MasterReplyTest, OutOfDateWithoutAnUpdaterIsSaidOnceAndNothingIsStarted) {
  answer = kPromptYes;
  sock->directory_asked = true;
  Feed(std::string("\xFF\xFF\xFF\xFF" "w?", 6) + "OutOfDate");
  ASSERT_EQ(prompts.size(), 1u);
  EXPECT_NE(prompts[0].find(NoUpdaterText()), std::string::npos);
  EXPECT_FALSE(Launcher().run_updater);
  EXPECT_TRUE(doc->directory_received);
}

TEST_F(MasterReplyTest, QuickJoinListsAtMost200) {
  DocOptions o;
  o.quick_join = true;
  doc = std::make_unique<CNetGameDoc>(o, nullptr);
  sock = std::make_unique<CKVMasterAsyncSocket>(doc.get());
  // Every batch repeats the same 90 addresses, and repeats are listed too. All 270 entries are
  // counted as received, while the list stops growing at 200.
  for (int batch = 0; batch < 3; ++batch) Feed(ListReply(batch == 2 ? 0 : batch + 1, 90));
  EXPECT_EQ(Count(), 200);
  EXPECT_EQ(sock->received_count, 270);
}

TEST_F(MasterReplyTest, ABatchNumberAskedBeforeEndsTheList) {
  Feed(ListReply(1, 3));
  EXPECT_FALSE(sock->done);
  Feed(ListReply(1, 3));  // the master answers batch 1 with "next: 1" again
  EXPECT_TRUE(sock->done);
  EXPECT_EQ(sock->stop, MasterListStop::kRepeatedSequence);
  // The entries of the repeated reply are not added, or there would be six.
  EXPECT_EQ(Count(), 3);
  Feed(ListReply(0, 3));  // nothing is taken once the list has ended
  EXPECT_EQ(Count(), 3);
}

TEST_F(MasterReplyTest, OneLateCopyOfAReplyToARequestSentTwiceIsDropped) {
  sock->SendListRequest(0);
  sock->Resend();         // the first answer was slow: the request went twice
  Feed(ListReply(1, 3));  // answer to the first send
  Feed(ListReply(1, 3));  // answer to the resend, arriving after batch 1 was asked
  EXPECT_FALSE(sock->done);
  EXPECT_EQ(Count(), 3);
  Feed(ListReply(1, 3));  // a third time is no copy
  EXPECT_EQ(sock->stop, MasterListStop::kRepeatedSequence);
}

TEST_F(MasterReplyTest, BatchAndServerLimitsKeepWhatArrived) {
  // With 3 servers a batch, 3 batches give 9. A limit of 7 cuts the third batch after its first
  // entry (3 + 3 + 1), and a limit of 9 is met exactly at that batch's end and still counts as
  // reached. The last case runs all ten batches to the closing 0, giving 30.
  struct Case {
    int batches, servers, expect_count;
    MasterListStop stop;
  } cases[] = {{3, 1000, 9, MasterListStop::kBatchLimit}, {1000, 7, 7, MasterListStop::kServerLimit},
               {1000, 9, 9, MasterListStop::kServerLimit}, {1000, 1000, 30, MasterListStop::kNone}};
  for (const Case& c : cases) {
    NewDoc();
    sock->limits.batches = c.batches;
    sock->limits.servers = c.servers;
    for (int batch = 0; batch < 10 && !sock->done; ++batch) Feed(ListReply(batch == 9 ? 0 : batch + 1, 3));
    EXPECT_TRUE(sock->done);
    EXPECT_EQ(sock->stop, c.stop) << c.batches << " " << c.servers;
    EXPECT_EQ(Count(), c.expect_count) << c.batches << " " << c.servers;
  }
}

}  // namespace
}  // namespace kv::test
