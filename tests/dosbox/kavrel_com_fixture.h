// What the KAVREL.COM cases share: a test folder of their own and a DOSBox session with the
// DOS programs on drive E:, or a skip that says why the cases cannot run here.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "tests/dosbox/dosbox_session.h"
#include "tests/support/temp_folder.h"

#ifndef KAVREL_COM_PROGRAM
#error "KAVREL_COM_PROGRAM must name KAVREL.COM (empty when it is not built)"
#endif
#ifndef KAVREL_INT21LOG_PROGRAM
#error "KAVREL_INT21LOG_PROGRAM must name INT21LOG.COM (empty when it is not built)"
#endif
#ifndef KAVREL_DOSBOX
#error "KAVREL_DOSBOX must name DOSBox (empty when it is not installed)"
#endif

namespace kavrel::testing {

class KavrelComFixture : public ::testing::Test {
 protected:
  // Starts the session with KAVREL.COM and `tools` on E:, or skips the case.
  void StartSession(const std::vector<std::filesystem::path>& tools = {}) {
    std::string unavailable = DosBoxUnavailable(KAVREL_DOSBOX, KAVREL_COM_PROGRAM);
    for (const std::filesystem::path& tool : tools) {
      if (unavailable.empty() && !std::filesystem::exists(tool)) {
        unavailable = tool.filename().string() + " was not built";
      }
    }
    if (!unavailable.empty()) GTEST_SKIP() << unavailable;
    std::vector<std::filesystem::path> programs = {KAVREL_COM_PROGRAM};
    programs.insert(programs.end(), tools.begin(), tools.end());
    session_ = std::make_unique<DosBoxSession>(KAVREL_DOSBOX, programs);
  }

  TempFolder folder_;
  std::unique_ptr<DosBoxSession> session_;
};

}  // namespace kavrel::testing
