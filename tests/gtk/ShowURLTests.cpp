// ShowURL on the real desktop path: only http and https addresses reach the
// default browser, exactly as given. The default browser here is a script
// that records each address it is handed.

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <memory>

#include "GtkTestSupport.h"
#include "framework/Backend.h"
#include "framework/Report.h"
#include "framework/Values.h"
#include "tests/AddressCases.h"

namespace {

std::vector<std::string> RecordedAddresses() {
  std::ifstream log(gtktest::BrowserLogPath());
  std::vector<std::string> lines;
  for (std::string line; std::getline(log, line);) lines.push_back(line);
  return lines;
}

using tambourin::test::AddressCase;
using tambourin::test::kAddressCases;

TEST(ShowURL, OnlyHttpAndHttpsReachTheDefaultBrowserUnchanged) {
  std::remove(gtktest::BrowserLogPath().c_str());
  std::vector<std::string> expected;
  for (const AddressCase& address : kAddressCases) {
    fw::ShowURL(address.url);
    if (address.leaves) expected.push_back(address.url);
  }
  // A last address that does leave marks the end: once it is recorded,
  // everything sent before it has had its chance to arrive.
  const std::string marker = "https://127.0.0.1/last";
  fw::ShowURL(marker);
  expected.push_back(marker);
  ASSERT_TRUE(gtktest::SpinUntil([&] {
    auto got = RecordedAddresses();
    return std::find(got.begin(), got.end(), marker) != got.end();
  })) << "the stand-in browser never got an address";
  gtktest::SpinFor(std::chrono::milliseconds(500));

  auto got = RecordedAddresses();
  std::sort(got.begin(), got.end());
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(got, expected);
}

// The real desktop's answers when the browser is missing, cannot start, or
// ends with an error: each told in one plain line, the last one once the
// browser has ended.
TEST(ShowURL, TheDefaultBrowsersTroubleIsToldInPlainWords) {
  using Kind = fw::BrowserTrouble::Kind;
  // Shared with the handler, which a browser's end may call after the test.
  auto heard = std::make_shared<std::vector<fw::BrowserTrouble>>();
  auto hear = [heard](const fw::BrowserTrouble& trouble) { heard->push_back(trouble); };

  fw::TheBackend().OpenInDefaultBrowser("x-tambourin-none://a.test/", hear);
  ASSERT_EQ(heard->size(), 1u);
  EXPECT_EQ(heard->at(0).kind, Kind::NoBrowser);
  EXPECT_EQ(heard->at(0).detail, "x-tambourin-none");

  // GIO starts a desktop entry's program through a small launcher of its own,
  // so a program that cannot be run shows as the launcher's failing end.
  heard->clear();
  fw::TheBackend().OpenInDefaultBrowser("x-tambourin-broken://a.test/", hear);
  ASSERT_TRUE(gtktest::SpinUntil([&] { return !heard->empty(); }));
  ASSERT_EQ(heard->size(), 1u);
  EXPECT_EQ(heard->at(0).browser, "Broken browser");
  if (heard->at(0).kind == Kind::Ended) {
    EXPECT_EQ(heard->at(0).detail.rfind("exit status ", 0), 0u) << heard->at(0).detail;
  } else {
    EXPECT_EQ(heard->at(0).kind, Kind::NotStarted);
    EXPECT_NE(heard->at(0).detail.find("/nonexistent/interpreter"), std::string::npos)
        << heard->at(0).detail;
  }

  // Started, it takes the address, then fails: told once it has ended.
  fw::ClearReports();
  const std::string failing = "https://127.0.0.1/exit-status-3";
  fw::ShowURL(failing);
  EXPECT_TRUE(fw::Reports().empty()) << "nothing is known before the browser ends";
  const std::string line = fw::BrowserTroubleLine(
      failing, fw::BrowserTrouble{Kind::Ended, "Recording browser", "exit status 3"});
  ASSERT_TRUE(gtktest::SpinUntil([&] { return !fw::Reports().empty(); }))
      << "no word of the browser's failure";
  EXPECT_EQ(fw::Reports(), std::vector<std::string>{line});

  // One that ends well is not talked about.
  fw::ClearReports();
  const std::string fine = "https://127.0.0.1/fine";
  fw::ShowURL(fine);
  ASSERT_TRUE(gtktest::SpinUntil([&] {
    auto got = RecordedAddresses();
    return std::find(got.begin(), got.end(), fine) != got.end();
  }));
  gtktest::SpinFor(std::chrono::milliseconds(500));
  EXPECT_TRUE(fw::Reports().empty()) << fw::Reports().front();
}

}  // namespace
