// libcurl, libzip and SDL_mixer are opened at their first call and every
// call is passed on with its arguments as they are. Each test runs in a
// process of its own, so "not loaded yet" is what the process has done.
#define CURL_DISABLE_TYPECHECK 1
#include "platform/optional_libs.h"

#include <SDL_mixer.h>
#include <curl/curl.h>
#include <gtest/gtest.h>
#include <zip.h>

#include <string>

#include "platform/temp_dir.h"

namespace kv {
namespace {

TEST(OptionalLibraries, EachIsOpenedAtItsFirstCall) {
  for (auto which : {OptionalLibrary::kCurl, OptionalLibrary::kZip, OptionalLibrary::kMixer})
    ASSERT_FALSE(OptionalLibraryLoaded(which)) << OptionalLibraryName(which);
  char* escaped = curl_easy_escape(nullptr, "a b/c", 5);
  ASSERT_NE(escaped, nullptr);
  EXPECT_STREQ(escaped, "a%20b%2Fc");
  curl_free(escaped);
  EXPECT_TRUE(OptionalLibraryLoaded(OptionalLibrary::kCurl));
  EXPECT_FALSE(OptionalLibraryLoaded(OptionalLibrary::kZip));
  EXPECT_TRUE(zip_compression_method_supported(ZIP_CM_DEFLATE, 0));
  EXPECT_TRUE(OptionalLibraryLoaded(OptionalLibrary::kZip));
  EXPECT_FALSE(OptionalLibraryLoaded(OptionalLibrary::kMixer));
  Mix_Init(0);
  EXPECT_TRUE(OptionalLibraryLoaded(OptionalLibrary::kMixer));
  Mix_Quit();
}

struct Received {
  std::string body;
  static size_t Write(char* data, size_t size, size_t count, void* self) {
    static_cast<Received*>(self)->body.append(data, size * count);
    return size * count;
  }
};

// One local file transfer through the multi interface, as the downloads run.
CURLcode Transfer(CURL* easy) {
  CURLM* multi = curl_multi_init();
  EXPECT_EQ(curl_multi_add_handle(multi, easy), CURLM_OK);
  CURLcode result = CURLE_OK;
  bool done = false;
  for (int i = 0; i < 500 && !done; ++i) {
    int running = 0;
    curl_multi_perform(multi, &running);
    int left = 0;
    while (CURLMsg* m = curl_multi_info_read(multi, &left))
      if (m->msg == CURLMSG_DONE) {
        result = m->data.result;
        done = true;
      }
    if (!done) curl_multi_poll(multi, nullptr, 0, 10, nullptr);
  }
  EXPECT_TRUE(done);
  curl_multi_remove_handle(multi, easy);
  curl_multi_cleanup(multi);
  return result;
}

// Options of each kind (number, text, callback, object, large number) and a
// large-number information item reach libcurl as they were given.
TEST(OptionalLibraries, TransferOptionsOfEveryKindArePassedOn) {
  test::TempDir dir;
  std::string content(1000, '\0');
  for (size_t i = 0; i < content.size(); ++i) content[i] = static_cast<char>('a' + i % 26);
  const std::string url = "file://" + dir.Write("data.bin", content).string();
  ASSERT_EQ(curl_global_init(CURL_GLOBAL_DEFAULT), CURLE_OK);
  CURL* easy = curl_easy_init();
  ASSERT_NE(easy, nullptr);
  struct Case {
    const char* what;
    curl_off_t resume_large;  // a large number
    long resume;              // a number
    const char* range;        // a text
    long no_body;
    size_t received;
  };
  for (const Case& c : {Case{"whole file", 0, 0, nullptr, 0, 1000}, Case{"from byte 300", 300, 0, nullptr, 0, 700},
                        Case{"from byte 100", 0, 100, nullptr, 0, 900}, Case{"bytes 10 to 19", 0, 0, "10-19", 0, 10},
                        Case{"no body", 0, 0, nullptr, 1, 0}}) {
    SCOPED_TRACE(c.what);
    Received t;
    curl_easy_reset(easy);
    EXPECT_EQ(curl_easy_setopt(easy, CURLOPT_URL, url.c_str()), CURLE_OK);
    EXPECT_EQ(curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "file"), CURLE_OK);
    EXPECT_EQ(curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &Received::Write), CURLE_OK);
    EXPECT_EQ(curl_easy_setopt(easy, CURLOPT_WRITEDATA, &t), CURLE_OK);
    EXPECT_EQ(curl_easy_setopt(easy, CURLOPT_NOBODY, c.no_body), CURLE_OK);
    if (c.resume_large) {
      EXPECT_EQ(curl_easy_setopt(easy, CURLOPT_RESUME_FROM_LARGE, c.resume_large), CURLE_OK);
    }
    if (c.resume) {
      EXPECT_EQ(curl_easy_setopt(easy, CURLOPT_RESUME_FROM, c.resume), CURLE_OK);
    }
    if (c.range) {
      EXPECT_EQ(curl_easy_setopt(easy, CURLOPT_RANGE, c.range), CURLE_OK);
    }
    EXPECT_EQ(Transfer(easy), CURLE_OK);
    EXPECT_EQ(t.body.size(), c.received);
    if (c.received) {
      EXPECT_EQ(t.body, content.substr(c.range ? 10 : content.size() - c.received, c.received));
      curl_off_t length = -1;
      EXPECT_EQ(curl_easy_getinfo(easy, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length), CURLE_OK);
      EXPECT_EQ(length, static_cast<curl_off_t>(c.received));
    }
  }
  curl_easy_cleanup(easy);
}

}  // namespace
}  // namespace kv
